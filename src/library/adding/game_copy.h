// Copying a game folder the player chose into the bottle that will run it: the folder lands
// in drive_c/Games under a slug of its own, built under a hidden working name and moved into
// place in one step, so an interrupted copy never looks like a finished game.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "bottles/bottle.h"
#include "platform/disk_space.h"
#include "platform/folder_copy.h"

namespace ombrel::AddGame {

inline constexpr std::string_view copyPrefix = ".ombrel-copy-";
inline constexpr std::string_view copyLog = "add-game-copy.log";
inline constexpr std::chrono::seconds copyLimit{10'800};
inline const std::string copyLabel = "Copying the game";

// drive_c/Games/<slug of name> of the bottle, unique against the entries already there
// (compared in lower case). Creates nothing.
std::filesystem::path copyDestination(std::string_view name, const Bottle& bottle);

// Copies the folder to `destination` through a hidden working folder beside it and returns
// the destination. Throws OmbrelError when something is already at the destination (also
// when it appears during the copy: the move never replaces anything) or the copy program
// fails, the runner's errors (cancellation through `stop`, the three-hour limit), and
// std::filesystem::filesystem_error for the folder steps. The working folder is removed on
// every failure.
std::filesystem::path copyFolder(const std::filesystem::path& source,
                                 const std::filesystem::path& destination,
                                 std::stop_token stop = {},
                                 const std::filesystem::path& program = FolderCopy::copyProgram);

// The most a file name may hold on the file systems games live on.
inline constexpr std::size_t nameLimit = 255;

// `prefix` followed by `text` as one file name: when that would pass `limit` bytes, the text
// is cut (at a character boundary) and ends in "-" and 16 hexadecimal digits of a hash of the
// whole text, so long names stay distinct and every working name can be made.
std::string stagingName(std::string_view prefix, std::string_view text,
                        std::size_t limit = nameLimit);

// Whether this process may write at the path.
bool isWritable(const std::filesystem::path& path);

// What copying the folder will take: 0 when it can be cloned to the destination, otherwise
// the allocated size of its regular files.
std::int64_t bytesToCopy(const std::filesystem::path& source,
                         const std::optional<std::filesystem::path>& destination,
                         const DiskSpace& disk = DiskSpace());

// True when a copy from `from` to `to` (which need not exist yet) can be cloned: both on
// one volume that makes reflinks.
bool canClone(const std::filesystem::path& from, const std::filesystem::path& to,
              const DiskSpace& disk = DiskSpace());

}  // namespace ombrel::AddGame
