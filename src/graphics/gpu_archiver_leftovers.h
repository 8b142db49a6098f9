// The working folders ("gpuarchiver-" and a hexadecimal suffix) that the system's GPU
// archiver leaves in "com.apple.gpuarchiver" of the user caches folder while programs the
// app starts compile Metal shaders. The app notes the folders that appeared while its
// programs ran and deletes a noted folder once no process holds or maps a file in it, nothing
// in it changed in the last 30 seconds and its "PersistentState-lock" is not locked. Notes
// that can't be acted on yet stay in gpuarchiver-leftovers.json in the data root for a later
// run. Linux has no such archiver, so the folder is normally absent and nothing happens; the
// rules still hold wherever the folder exists.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/open_files.h"

namespace ombrel::MetalArchiverLeftovers {

using Clock = std::chrono::system_clock;

inline constexpr std::chrono::seconds grace{30};
inline constexpr std::size_t maxEntries = 200'000;
inline constexpr int maxDepth = 31;
inline constexpr std::string_view lockFileName = "PersistentState-lock";

// A time window, both ends included.
struct Window {
  Clock::time_point from;
  Clock::time_point to;
};

// <user caches>/com.apple.gpuarchiver; nullopt without a user caches folder.
std::optional<std::filesystem::path> archiverRoot();
// <data root>/gpuarchiver-leftovers.json
std::filesystem::path recordFile();

// "gpuarchiver-" followed by 1 to 32 of "0"-"9" and "a"-"f".
bool isArchiverFolderName(std::string_view name);
// lstat says a folder (not a link) owned by this user.
bool isOwnFolder(const std::filesystem::path& path);

std::set<std::string> folderNames(const std::optional<std::filesystem::path>& root);
// The names not seen before, within the window by their creation date when one is given.
std::set<std::string> newFolders(const std::set<std::string>& before,
                                 const std::optional<Window>& window,
                                 const std::optional<std::filesystem::path>& root);
void remember(const std::set<std::string>& before, const std::optional<Window>& window,
              const std::optional<std::filesystem::path>& root,
              const std::filesystem::path& record);
std::vector<std::string> removeNew(const std::set<std::string>& before,
                                   const std::optional<Window>& window,
                                   const std::optional<std::filesystem::path>& root,
                                   const std::filesystem::path& record, Clock::time_point now);
std::vector<std::string> removeStale(const std::optional<std::filesystem::path>& root,
                                     const std::filesystem::path& record, Clock::time_point now);

// Every doubt counts as in use: an item that can't be examined, too many items, too deep a
// nesting, a lock file that can't be opened.
bool isInUse(const std::filesystem::path& folder,
             const std::optional<std::set<OpenFiles::FileID>>& openFiles, Clock::time_point now);

// The noted names of a record file; a missing or unreadable file gives none.
std::set<std::string> readRecord(const std::filesystem::path& record);

}  // namespace ombrel::MetalArchiverLeftovers
