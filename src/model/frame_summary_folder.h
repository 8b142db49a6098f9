// The frame-summary files that the engine's graphics layer writes, one small JSON file per
// game process, rewritten while the game runs: which of them the app reads, in what order,
// and what it accepts of one. Nothing here fails: a file the app can't take is skipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "compat/game_page_sources.h"

namespace ombrel {

namespace FrameSummaryFile {

inline constexpr const char* format = "ombrel-frame-summary";
inline constexpr int version = 1;
// A summary is a few hundred bytes; anything this large is not one.
inline constexpr std::uint64_t sizeCap = 64 * 1024;

// The summary one file holds; none when it is no JSON object of the format and version, or
// lacks its program, process id or start.
std::optional<FrameSummary> parse(std::string_view bytes);

// The folder's ".json" files (any case, hidden ones left out), newest modification first,
// then by file name; a file without a date counts as the oldest. Empty when the folder
// can't be listed.
std::vector<std::filesystem::path> files(const std::filesystem::path& folder);

}  // namespace FrameSummaryFile

// Reads the newest summary files of a folder from disk. Safe from any thread.
class FrameSummaryFolder final : public FrameSummaries {
 public:
  // The first `limit` files of the listing, decoded; an unreadable or unacceptable file is
  // left out but still counts towards the limit, so older files never stand in for it.
  std::vector<FrameSummary> recent(const std::filesystem::path& folder,
                                   std::int64_t limit) const override;
};

}  // namespace ombrel
