// Where the installed program and the data files it carries live, with a replaceable
// resources folder.
#pragma once

#include <filesystem>
#include <optional>

namespace ombrel::AppBundle {

// The folder holding the running program, nullopt when the system can't say.
std::optional<std::filesystem::path> executableFolder();

// The folder of the data files the app carries (engines.json, the engine archive): the one
// set with setResourcesFolder() when there is one (nullopt while it doesn't exist), else
// the platform's resource folder for the product.
std::optional<std::filesystem::path> resourcesFolder();

// Replaces the lookup above; nullopt restores it.
void setResourcesFolder(std::optional<std::filesystem::path> folder);

// The folder that plays the part of a Mac app's Contents folder, where the app's helper
// programs sit: the program folder's parent.
std::optional<std::filesystem::path> contentsFolder();

}  // namespace ombrel::AppBundle
