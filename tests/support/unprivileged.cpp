/*
 * Runs a test's work in a fresh process, which gives up superuser rights first if it has them, and
 * brings the outcome back as text.
 */
#include "support/unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <exception>
#include <optional>
#include <system_error>
#include <utility>

#include "support/fresh_run.h"

namespace ombrel::testing {

namespace fs = std::filesystem;

namespace {

void handOver(const fs::path& folder, uid_t user, gid_t group) {
  ::lchown(folder.c_str(), user, group);
  // Neither the walk nor lchown follows symbolic links, so a link inside the folder doesn't carry
  // the change of owner outside it.
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    ::lchown(it->path().c_str(), user, group);
  }
}

}  // namespace

std::string asUnprivilegedUser(const fs::path& workFolder,
                               const std::function<std::string()>& body) {
  const std::optional<std::string> answer = answerFromFreshProcess([&]() -> std::string {
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      if (nobody == nullptr) return "there is no user nobody to become";
      const uid_t user = nobody->pw_uid;
      const gid_t group = nobody->pw_gid;
      // The folder changes hands while the process is still the superuser, who alone may give
      // files away. For the same reason setuid comes last below: after it the groups could no
      // longer be changed.
      handOver(workFolder, user, group);
      // glibc changes the ids of every thread of the process, not the caller's alone.
      if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
        return "could not become nobody";
    }
    try {
      return body();
    } catch (const std::exception& error) {
      return std::string("threw: ") + error.what();
    }
  });
  return answer ? *answer : "the fresh copy of the test gave no answer";
}

}  // namespace ombrel::testing
