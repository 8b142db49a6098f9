// The two bounded walks of a game folder before it is judged: a shallow one for the files
// and folders anti-cheat systems leave, and a deeper one for the DLSS runtime library. Game
// folders can hold hundreds of thousands of files, so both stop at a depth and a count.
// Given a fence, every folder of the walks is opened below its root with no link on the way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/scan_fence.h"
#include "core/compat_report.h"

namespace ombrel::CompatScanner {

struct Marker {
  AntiCheat antiCheat;
  // Relative to the walked folder, "/" between parts, with a trailing "/" for a folder.
  std::string path;
  // "dir:" or "file:", the name's prefix, and "*" with the suffix when there is one.
  std::string pattern;

  bool operator==(const Marker&) const = default;
};

// What the scan passes.
inline constexpr int markerDepth = 3;
inline constexpr int dlssDepth = 9;
inline constexpr std::int64_t walkLimit = 50000;

// At most one marker per anti-cheat system, in the order found. Items down to maxDepth are
// looked at (a folder at maxDepth is matched but not entered), hidden ones never, and the
// walk returns what it has once `limit` items were looked at.
std::vector<Marker> markers(const std::filesystem::path& folder, int maxDepth = markerDepth,
                            std::int64_t limit = walkLimit,
                            const std::optional<ScanFence>& fence = std::nullopt);

// The relative path of the first file named "nvngx_dlss.dll" in any letter case; none when
// the walk passes `limit` items first.
std::optional<std::string> dlssPath(const std::filesystem::path& folder, int maxDepth = dlssDepth,
                                    std::int64_t limit = walkLimit,
                                    const std::optional<ScanFence>& fence = std::nullopt);

}  // namespace ombrel::CompatScanner
