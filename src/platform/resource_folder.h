// The folder of data files the app carries (catalog/, help/, engines.json, …). Linux has no
// application bundle, so it is looked for beside the executable and in the installed share
// folder. The install rule puts it in the second place; the build tree links it into the
// first, beside the programs it builds.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace ombrel::ResourceFolder {

// The folder holding the running executable; nullopt when the system won't say.
std::optional<std::filesystem::path> executableFolder();

// The first folder that exists of <executable folder>/resources and
// <executable folder>/../share/<shareName>/resources; nullopt when none does. Worked out on
// every call.
std::optional<std::filesystem::path> find(std::string_view shareName);
// The same, for a program in `programFolder`.
std::optional<std::filesystem::path> find(std::string_view shareName,
                                          const std::filesystem::path& programFolder);

}  // namespace ombrel::ResourceFolder
