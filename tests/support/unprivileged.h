// Work that must meet the file permissions an ordinary user meets. Permissions stop nothing
// for the superuser, who runs CI, so there the work runs in a fresh copy of the test
// (support/fresh_run.h) that has become the unprivileged user "nobody", every thread of it,
// after the folder it works in was handed to that user. Under any other user it runs in a
// fresh copy as that user.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace ombrel::testing {

// Runs body in the copy and returns its answer: empty for success, else what went wrong; or
// that the copy itself failed (the test has failed then too). What body does to files is seen
// only inside it: checks of it belong in body.
std::string asUnprivilegedUser(const std::filesystem::path& workFolder,
                               const std::function<std::string()>& body);

}  // namespace ombrel::testing
