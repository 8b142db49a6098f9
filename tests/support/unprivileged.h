// Work that must meet the file permissions an ordinary user meets. Permissions stop nothing
// for the superuser, who runs CI, so there the work runs in a forked child that has become
// the unprivileged user "nobody", after the folder it works in was handed to that user.
// Under any other user it runs in a forked child as that user.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace ombrel::testing {

// Runs body in the child and returns its answer: empty for success, else what went wrong;
// or how the child itself failed. The child has only the calling thread of this process, so
// body should stick to the code under test.
std::string asUnprivilegedUser(const std::filesystem::path& workFolder,
                               const std::function<std::string()>& body);

}  // namespace ombrel::testing
