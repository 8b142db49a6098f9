#include "support/unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <optional>
#include <system_error>
#include <utility>

namespace ombrel::testing {

namespace fs = std::filesystem;

namespace {

void handOver(const fs::path& folder, uid_t user, gid_t group) {
  ::lchown(folder.c_str(), user, group);
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    ::lchown(it->path().c_str(), user, group);
  }
}

}  // namespace

std::string asUnprivilegedUser(const fs::path& workFolder,
                               const std::function<std::string()>& body) {
  std::optional<std::pair<uid_t, gid_t>> become;
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) return "there is no user nobody to become";
    become = std::pair(nobody->pw_uid, nobody->pw_gid);
    handOver(workFolder, nobody->pw_uid, nobody->pw_gid);
  }
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(fds[0]);
    std::string answer;
    if (become && (::setgroups(0, nullptr) != 0 || ::setgid(become->second) != 0 ||
                   ::setuid(become->first) != 0)) {
      answer = "could not become nobody";
    } else {
      try {
        answer = body();
      } catch (const std::exception& error) {
        answer = std::string("threw: ") + error.what();
      } catch (...) {
        answer = "threw something";
      }
    }
    std::size_t written = 0;
    while (written < answer.size()) {
      ssize_t count = ::write(fds[1], answer.data() + written, answer.size() - written);
      if (count <= 0) break;
      written += static_cast<std::size_t>(count);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char buffer[512];
  ssize_t count;
  while ((count = ::read(fds[0], buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR)) {
    if (count > 0) answer.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "the child ended with status " + std::to_string(status) + answer;
  }
  return answer;
}

}  // namespace ombrel::testing
