// Clearing what interrupted bring-overs and folder copies left in the app's bottles: their
// working folders and files are found by their hidden prefixes, renamed aside at once, so
// that a new attempt finds its working name free, and deleted in the background, so that the
// app's start never waits for a large folder to go.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/file_handle.h"

namespace ombrel::ImportSources {

// A bring-over's staging folder (and its lock) beside the destination.
inline constexpr std::string_view stagingPrefix = ".ombrel-import-";
// A bring-over's copy of Steam's app manifest beside the final one.
inline constexpr std::string_view stagedManifestPrefix = ".ombrel-appmanifest";
// Follows the prefix in the name of a leftover marked for deletion.
inline constexpr std::string_view removingMark = "removing-";

// Moves the entry `from` to `to` inside the held searched folder without replacing anything;
// 0 or an errno.
using LeftoverMove =
    std::function<int(const FileHandle& folder, const std::string& from, const std::string& to)>;

// Marks every leftover by renaming it to its prefix, "removing-" and a new upper-case UUID,
// and returns the marked entries (and those marked by an earlier start) in search order.
// Looks in the Steam bottle's "common" and "steamapps" folders, the Program Files (x86)
// folder of both Battle.net bottles and the drive_c/Games folder of every bottle whose real
// path lies inside the bottles folder. An entry that can't be renamed stays where it is for
// the next start: deleting it now would keep the start waiting, and deleting it later could
// meet a new attempt working under the same name. Every failure is silent.
std::vector<std::filesystem::path> leftovers(const std::filesystem::path& bottles,
                                             const LeftoverMove& move = {});

// leftovers(), then a thread of utility priority that deletes the marked entries one after
// the other, ignoring failures (whatever is left keeps its marked name for the next start).
// Asking the thread to stop ends it after the entry it is deleting.
[[nodiscard]] std::jthread clearLeftovers(const std::filesystem::path& bottles);

}  // namespace ombrel::ImportSources
