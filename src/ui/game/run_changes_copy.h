// The words of what changed since a game last ran well: a sentence for each change, the
// trouble of the bad play, the heading and the one-line summary that name the good play's
// day, the texts of the two fixes, and which changes a short list shows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "model/ports/run_reports.h"

namespace ombrel::RunChangesCopy {

inline constexpr const char* title = "What changed since it last ran well";
inline constexpr const char* footnote =
    "These changed since then. That doesn’t mean they caused it.";
inline constexpr const char* closeHelp = "Hide until something new goes wrong";
inline constexpr const char* seeWhatChanged = "See What Changed…";
inline constexpr const char* showFewer = "Show Fewer";
inline constexpr const char* backAsBefore = "Back as before";

// The change in one sentence; an engine change is told against `now`.
std::string sentence(const RunChange& change, Date now);
// "ombrel-20261103.4 to ombrel-20261124.2" for an engine change between two builds; none for
// every other change.
std::optional<std::string> detail(const RunChange& change);
std::string trouble(const RunTrouble& trouble);
// "Since your good session yesterday:", after the trouble sentence when asked; days of the
// time zone (the system's when empty).
std::string heading(const RunChangesReport& report, Date now, bool saysTrouble,
                    std::string_view timeZone = {});
// "2 things changed since your good session on Monday."
std::string summary(const RunChangesReport& report, Date now, std::string_view timeZone = {});
std::string nothingRecorded();
std::string fixTitle(const RunFix& fix);
std::string fixDone(const RunFix& fix);
std::string fixHelp(const RunFix& fix);
// "Show All 6", "See All 2 Changes…".
std::string showAll(std::size_t count);
std::string seeAll(std::size_t count);
std::string closeLabel();

// The changes a list of at most `limit` rows shows: unsettled ones with a fix first, then the
// rest, kept in report order; changes sharing an id come and go together.
std::vector<RunChange> pick(const std::vector<RunChange>& changes, int limit);

}  // namespace ombrel::RunChangesCopy
