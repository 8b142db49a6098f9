// Windows paths in a bottle's drive C: the shared folders that stand for no single game,
// and a Windows path turned into a path on this machine.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

// Whether the folder with these parts relative to a bottle's drive_c is one of the drive's
// own or shared folders (compared without regard to case): the drive root, "windows",
// "program files", "program files (x86)", "programdata", "users", a user's folder,
// "common files" under the program-files folders, "programdata/microsoft", and a user's
// appdata, documents, desktop and saved-games folders with their first-level children.
bool isSharedWindowsFolder(const std::vector<std::string>& parts);

namespace AddGame {

// The path on this machine of a Windows path, written with a drive letter, in the bottle
// whose drive C is `driveC`: drive C is `driveC`, drive Z the root folder, any other drive
// the destination of the link dosdevices/<letter>: beside drive_c. Spaces, tabs and double
// quotes around the text are ignored, "." is dropped and ".." never climbs above the
// drive's root. Nothing for a text without a drive letter (network and relative paths)
// and for a drive whose link can't be read. The result need not exist.
std::optional<std::filesystem::path> hostURL(std::string_view windowsPath,
                                             const std::filesystem::path& driveC);

}  // namespace AddGame

}  // namespace ombrel
