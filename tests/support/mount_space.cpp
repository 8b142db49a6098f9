/*
 * Prepares mounts and an optional system call filter in a fresh process, runs a test body there
 * and carries its answer back as one string. The first character of that string tells a body that
 * ran from a setup that wasn't possible, and inMountSpace turns it into text or nullopt. The
 * remaining helpers serve such bodies: one binds a folder midway, others check that a player's
 * folder is unchanged and that the log names the one mount left behind.
 */
#include "support/mount_space.h"

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <exception>

#include "support/fresh_run.h"
#include "support/logged_events.h"

namespace ombrel::testing {

namespace {

// The first character of a copy's answer: the body's answer follows, or why no mount was made.
constexpr char answered = '=';
constexpr char cantMount = '!';

// Makes the mounts in list order, so a later step can mount inside an earlier one. The first
// failure ends the work and its reason is returned; an empty string means all were made.
std::string mountAll(const MountSpace& space) {
  if (std::string why = bodyMountSpace(); !why.empty()) return why;
  for (const MountStep& step : space.mounts) {
    const int made =
        step.kind == MountStep::Kind::bind
            ? ::mount(step.from.c_str(), step.onto.c_str(), nullptr, MS_BIND, nullptr)
            : ::mount("none", step.onto.c_str(), "tmpfs", 0, "size=16m");
    if (made != 0) {
      const std::string why = "couldn't mount onto " + step.onto.string() + ": " +
                              std::strerror(errno);
      // In a namespace of its own, as root, a mount that fails is the test's fault.
      if (mountSpacesAreGivenHere()) ADD_FAILURE() << "The body " << why << ".";
      return why;
    }
  }
  return "";
}

bool refuseOpenat2(int error) {
  // Loads the system call's number and compares it with openat2. A match falls through to the
  // return that fails the call with the given errno; any other number skips one instruction and is
  // allowed.
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  // The kernel takes a filter from a process without CAP_SYS_ADMIN only once no_new_privs is set,
  // hence the order below. Neither can be undone, so this belongs in the copy and not in the main
  // test process.
  struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                               filter};
  // Every thread of the copy, the fixture's too, meets the filter.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) == 0;
}

}  // namespace

std::optional<std::string> inMountSpace(const MountSpace& space,
                                        const std::function<std::string()>& body) {
  const std::optional<std::string> answer = answerFromFreshProcess(
      [&]() -> std::string {
        if (std::string why = mountAll(space); !why.empty()) return cantMount + why;
        // The filter comes after the mounts, just before the body, and a refusal is reported in
        // the same way as a failed mount.
        if (space.openat2Error != 0 && !refuseOpenat2(space.openat2Error)) {
          if (mountSpacesAreGivenHere())
            ADD_FAILURE() << "No filter of openat2 could be set, though this machine gives root "
                             "mounts of its own: the test would be skipped.";
          return cantMount + std::string("no filter of openat2 could be set");
        }
        try {
          return answered + body();
        } catch (const std::exception& error) {
          // Marked as an answer, so an exception reads as a failed body and not as a machine that
          // can't mount.
          return answered + std::string("threw: ") + error.what();
        }
      },
      {.ownMountSpace = true});
  if (!answer || answer->empty()) return "the fresh copy of the test gave no answer";
  if ((*answer)[0] == cantMount) return std::nullopt;
  // Drops the mark: "=" alone becomes "", meaning all is well, and "=x changed" becomes "x
  // changed".
  return answer->substr(1);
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
  // Names are compared before contents, so a missing file is reported as a lost entry and never
  // read.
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
  // The size is tested first, so told[0] is reached only when there is exactly one entry.
  if (told.size() != 1 || told[0].value("path", "") != left.string())
    return "the log told of what stayed at:" + paths + ", not " + left.string();
  return "";
}

}  // namespace ombrel::testing
