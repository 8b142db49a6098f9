#include "support/mount_space.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <exception>

#include "support/logged_events.h"

namespace ombrel::testing {

namespace {

constexpr int cantMount = 77;

bool mountAll(const MountSpace& space) {
  // Root makes its own mount namespace; anyone else first needs a user namespace for it.
  const int spaces = ::geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
  if (::unshare(spaces) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return false;
  }
  for (const MountStep& step : space.mounts) {
    const int made =
        step.kind == MountStep::Kind::bind
            ? ::mount(step.from.c_str(), step.onto.c_str(), nullptr, MS_BIND, nullptr)
            : ::mount("none", step.onto.c_str(), "tmpfs", 0, "size=16m");
    if (made != 0) return false;
  }
  return true;
}

bool refuseOpenat2(int error) {
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                               filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace

std::optional<std::string> inMountSpace(const MountSpace& space,
                                        const std::function<std::string()>& body) {
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no child";
  if (child == 0) {
    ::close(channel[0]);
    if (!mountAll(space) || (space.openat2Error != 0 && !refuseOpenat2(space.openat2Error))) ::_exit(cantMount);
    std::string answer;
    try {
      answer = body();
    } catch (const std::exception& error) {
      answer = std::string("threw: ") + error.what();
    }
    const ssize_t sent = ::write(channel[1], answer.data(), answer.size());
    ::_exit(sent == static_cast<ssize_t>(answer.size()) ? 0 : 1);
  }
  ::close(channel[1]);
  std::string answer;
  char buffer[512];
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == cantMount) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
  return answer;
}

std::string bindNow(const std::filesystem::path& from, const std::filesystem::path& onto) {
  if (::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0) return "";
  return "couldn't bind " + from.string() + " onto " + onto.string();
}

PlayersFolder::PlayersFolder() {
  writeFile(folder_ / "Saves" / "slot1.sav", "the player's");
  writeFile(folder_ / "readme.txt", "the player's");
}

std::string PlayersFolder::changes() const {
  if (folderNames(path()) != std::vector<std::string>{"Saves", "readme.txt"} ||
      folderNames(folder_ / "Saves") != std::vector<std::string>{"slot1.sav"})
    return "the player's folder lost or gained entries";
  for (const std::filesystem::path& file :
       {folder_ / "Saves" / "slot1.sav", folder_ / "readme.txt"})
    if (readFile(file) != "the player's")
      return "the player's " + file.filename().string() + " changed";
  return "";
}

std::string leftOnlyAt(const std::filesystem::path& left) {
  const std::vector<nlohmann::json> told = loggedEvents("storage", "removal.left-another-mount");
  std::string paths;
  for (const nlohmann::json& each : told) paths += " " + each.value("path", "");
  if (told.size() != 1 || told[0].value("path", "") != left.string())
    return "the log told of what stayed at:" + paths + ", not " + left.string();
  return "";
}

}  // namespace ombrel::testing
