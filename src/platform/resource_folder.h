// The folder of data files the app carries (catalog/, help/, engines.json, …). Linux has no
// application bundle, so it is looked for beside the executable, in the installed share
// folder, and, for builds run from the build tree, in the checkout.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace ombrel::ResourceFolder {

// The folder holding the running executable; nullopt when the system won't say.
std::optional<std::filesystem::path> executableFolder();

// The first folder that exists of <executable folder>/resources,
// <executable folder>/../share/<shareName>/resources and $OMBREL_SOURCE_DIR/resources;
// nullopt when none does. Worked out on every call.
std::optional<std::filesystem::path> find(std::string_view shareName);

}  // namespace ombrel::ResourceFolder
