// Where the app runs from. What `cmake --install` writes is the app's whole installed copy:
// the program in `<prefix>/bin` and its data files in `<prefix>/share/ombrel`.
#pragma once

#include <filesystem>
#include <optional>

namespace ombrel::AppLocation {

// The install prefix of a program in `programFolder`: the folder's parent when the folder is
// named "bin" and the parent holds share/ombrel; none for a program run from its build tree.
std::optional<std::filesystem::path> installPrefix(const std::filesystem::path& programFolder);
// The running program's.
std::optional<std::filesystem::path> installPrefix();

}  // namespace ombrel::AppLocation
