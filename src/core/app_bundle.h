// Where the installed program and the data files it carries live.
#pragma once

#include <filesystem>
#include <optional>

namespace ombrel::AppBundle {

// The folder holding the running program, nullopt when the system can't say.
std::optional<std::filesystem::path> executableFolder();

// The folder of the data files the app carries (engines.json, the engine archive, the
// catalog): the folder set with setResourcesFolder() when there is one; else
// <program folder>/../share/<product>/resources of an installed copy; else the source
// tree's resources folder (OMBREL_SOURCE_DIR, then the nearest folder above the program
// that holds CMakeLists.txt and resources/) of a copy run from its build folder. nullopt
// when none of them exists.
std::optional<std::filesystem::path> resourcesFolder();

// Replaces the lookup above; nullopt restores it.
void setResourcesFolder(std::optional<std::filesystem::path> folder);

// The folder that plays the part of a Mac app's Contents folder, where the app's helper
// programs sit: the program folder's parent.
std::optional<std::filesystem::path> contentsFolder();

}  // namespace ombrel::AppBundle
