/*
 * Picks a free folder name in the bottle's games folder, copies a game there through an outside
 * copy program, and tells beforehand how many bytes that takes. copyDestination() only proposes a
 * name and reserves nothing, so copyFolder() checks the destination again before the copy and
 * relies on the final move to refuse one that appeared meanwhile. Until that move the data sits
 * under a random working name, which each failure path after the copy starts removes before
 * throwing. stagingName() stands apart and fits long names into the file name limit.
 */
#include "library/adding/game_copy.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <system_error>

#include "base/error.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/shell.h"
#include "base/unicode.h"
#include "base/uuid.h"
#include "core/identifiers.h"
#include "core/localizer.h"

namespace ombrel::AddGame {

namespace fs = std::filesystem;

namespace {

OmbrelError alreadyThere(const std::string& name) {
  return OmbrelError(localized("A folder named %@ is already there.",
                               "Why a game's folder couldn't be copied", {name}));
}

fs::path gamesFolder(const Bottle& bottle) { return bottle.prefix() / "drive_c" / "Games"; }

// Through the bottle's held folders, never leaving their mount: a folder of the player's bound
// inside the working copy is left whole (and logged).
void removeQuietly(const fs::path& path) {
  // The error is dropped so that a failed cleanup doesn't hide the failure that led to it.
  std::error_code ignored;
  Paths::removeOwnEntry(path, ignored);
}

}  // namespace

fs::path copyDestination(std::string_view name, const Bottle& bottle) {
  std::set<std::string> taken;
  // A bottle without a Games folder yet sets the error, the loop is skipped and no name counts as
  // taken.
  std::error_code error;
  // by-path: Wine's tree inside a bottle
  for (fs::directory_iterator it(gamesFolder(bottle), error), end; !error && it != end;
       it.increment(error)) {
    // Windows programs don't tell names apart by case, so an existing "Doom" must also block
    // "doom".
    taken.insert(Unicode::lowercased(it->path().filename().string()));
  }
  return gamesFolder(bottle) / Slug::make(name, taken);
}

fs::path copyFolder(const fs::path& source, const fs::path& destination, std::stop_token stop,
                    const fs::path& program) {
  const std::string name = destination.filename().string();
  std::error_code error;
  // The link itself is looked at, not its target, so even a dangling link at the destination
  // counts as taken.
  if (fs::symlink_status(destination, error).type() != fs::file_type::not_found) {
    throw alreadyThere(name);
  }
  const fs::path parent = destination.parent_path();
  fs::create_directories(parent);  // by-path: Wine's tree inside a bottle
  // Beside the destination, so the move into place needn't cross file systems. The random part
  // keeps two copies running at once, or a leftover of an earlier one, from sharing a folder.
  const fs::path working = parent / (std::string(copyPrefix) + UUID::random().lowercasedText());

  Shell::Options options;
  options.arguments = FolderCopy::copyProgramArguments(source, working);
  // Stopped, it ends with everything it started before the working folder goes: nothing of
  // it writes there after. It ends with the app too.
  options.lifetime = ChildLifetime::endsWithApp;
  std::int32_t status = 0;
  // Cancellation and the time limit arrive as exceptions, a failed copy program as a non-zero
  // status; both ways out have to remove the working folder.
  try {
    status = Shell::run(program, options, copyLog,
                        std::chrono::duration_cast<std::chrono::milliseconds>(copyLimit), copyLabel,
                        stop);
  } catch (...) {
    removeQuietly(working);
    throw;
  }
  if (status != 0) {
    removeQuietly(working);
    throw OmbrelError(localized("Couldn’t copy %@. Check free space and try again.",
                                "Why a game's folder couldn't be copied",
                                {source.filename().string()}));
  }
  // The result is an errno value, 0 once moved. EEXIST and ENOTEMPTY mean that something took the
  // destination during the copy, which may last hours.
  if (const std::int32_t moved = FolderCopy::moveIntoPlace(working, destination)) {
    removeQuietly(working);
    if (moved == EEXIST || moved == ENOTEMPTY) {
      throw alreadyThere(name);
    }
    throw fs::filesystem_error("Couldn’t move the copy into place", working, destination,
                               std::error_code(moved, std::generic_category()));
  }
  Log::info("addgame", "copy.done", {{"folder", name}});
  return destination;
}

std::string stagingName(std::string_view prefix, std::string_view text, std::size_t limit) {
  if (prefix.size() + text.size() <= limit) return std::string(prefix) + std::string(text);
  // FNV-1a: stable across runs and builds, which std::hash is not required to be.
  std::uint64_t hash = 14695981039346656037ull;
  // Read as unsigned: a signed char above 0x7F would be sign-extended and change the hash.
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  const std::string tail = std::string("-") + digits;
  // With the 13-byte copyPrefix, a 300-byte text and limit 255, the tail takes 17 bytes and 255 -
  // 13 - 17 = 225 bytes of text stay. The comparison comes first because the unsigned subtraction
  // would wrap around when prefix and tail alone pass the limit.
  std::size_t keep = limit > prefix.size() + tail.size() ? limit - prefix.size() - tail.size() : 0;
  keep = std::min(keep, text.size());
  // Bytes of the form 10xxxxxx continue a UTF-8 character. If byte 225 is the second half of a
  // two-byte character, keep drops to 224 and the whole character goes.
  while (keep > 0 && keep < text.size() &&
         (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) {
    --keep;
  }
  return std::string(prefix) + std::string(text.substr(0, keep)) + tail;
}

// False for a missing path too; access() asks for the real user and group, not the effective ones.
bool isWritable(const fs::path& path) { return ::access(path.c_str(), W_OK) == 0; }

std::int64_t bytesToCopy(const fs::path& source, const std::optional<fs::path>& destination,
                         const DiskSpace& disk) {
  // Without a destination cloning can't be judged, so the full allocated size is given.
  if (destination && canClone(source, *destination, disk)) return 0;
  return DiskSpace::allocatedSize(source);
}

bool canClone(const fs::path& from, const fs::path& to, const DiskSpace& disk) {
  return disk.canClone(from, to);
}

}  // namespace ombrel::AddGame
