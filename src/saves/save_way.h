// The way from a bottle's drive_c to a save folder, walked by held descriptors so a folder on
// the way swapped for a link mid-way changes nothing outside. Each step is opened without
// following a link; the one link taken is Wine's own: a user's Documents, Desktop, Downloads,
// Music, Pictures or Videos at users/<user>/<name>, leading to the engine's home itself or to
// the folder of the same name in it. Anything else that leads away from drive_c is outside.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/file_handle.h"

namespace ombrel::SaveWay {

enum class Reached {
  folder,     // every component opened as a folder
  missing,    // a component doesn't exist (nothing made)
  outside,    // a link that isn't Wine's own into the home, or a link on the way into it
  notFolder,  // a file or another entry where a folder is wanted
};

struct Opened {
  Reached reached = Reached::missing;
  // The last folder opened: the wanted one when `reached` is folder, else the deepest one
  // reached on the way.
  FileHandle folder{};
  // How many components were opened.
  std::size_t depth = 0;
};

// The bottle's drive_c, itself no link, with its prefix opened as the app's own: below the
// data root every folder on the way is held, none of them a link.
struct Bottle {
  FileHandle prefix;
  FileHandle driveC;
};
std::optional<Bottle> openBottle(const std::filesystem::path& prefix);
// The same, saying why not: ENOENT for a bottle that isn't there, ELOOP, ENOTDIR or EPERM for
// one that leads elsewhere.
std::optional<Bottle> openBottle(const std::filesystem::path& prefix, std::error_code& error);

// The user folders Wine links into its home, as it names them.
const std::vector<std::string>& linkedUserFolders();

// Walks `components` from `driveC`. `home` is the engine's home folder, the one place a
// link on the way may lead. With `create`, missing folders are made (mode 0755).
Opened open(const FileHandle& driveC, const std::vector<std::string>& components,
            const std::filesystem::path& home, bool create = false);

// Opens a regular file below the held folder, refusing every link on the way and at the
// end; the path is relative, of plain components.
FileHandle openFileBeneath(const FileHandle& folder, const std::string& relative, int flags);

// The pieces of a "/"-joined relative path, empty pieces kept (so they can be refused).
std::vector<std::string> split(std::string_view path);

}  // namespace ombrel::SaveWay
