#include "compat/game_page_sources.h"

#include <algorithm>
#include <set>

#include "base/unicode.h"

namespace ombrel {

std::shared_ptr<const PlaytimeRecords> PlaytimeRecords::shared() { return sharedHolder().get(); }

// The function-local static is built on the first call, so it is ready even for callers that run
// during static initialization.
Shared<const PlaytimeRecords>& PlaytimeRecords::sharedHolder() {
  static Shared<const PlaytimeRecords> holder(
      [] { return std::make_shared<const NoPlaytimeRecords>(); });
  return holder;
}

std::shared_ptr<const FrameSummaries> FrameSummaries::shared() { return sharedHolder().get(); }

Shared<const FrameSummaries>& FrameSummaries::sharedHolder() {
  static Shared<const FrameSummaries> holder(
      [] { return std::make_shared<const NoFrameSummaries>(); });
  return holder;
}

std::shared_ptr<const SteamScreenshotLister> SteamScreenshotLister::shared() {
  return sharedHolder().get();
}

Shared<const SteamScreenshotLister>& SteamScreenshotLister::sharedHolder() {
  static Shared<const SteamScreenshotLister> holder(
      [] { return std::make_shared<const NoSteamScreenshots>(); });
  return holder;
}

std::string FrameSummary::programName(std::string_view exe) {
  // Accepts both separators. Lower-casing comes before the suffix test, so "C:\Games\Foo.EXE"
  // gives "foo".
  const auto slash = exe.find_last_of("/\\");
  if (slash != std::string_view::npos) exe.remove_prefix(slash + 1);
  std::string name = Unicode::lowercased(exe);
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  return name;
}

std::optional<FrameSummary> FrameSummary::match(const std::vector<FrameSummary>& summaries,
                                                const std::vector<std::string>& exes, Date from,
                                                Date to, double slackSeconds) {
  std::set<std::string> names;
  for (const auto& exe : exes) {
    std::string name = programName(exe);
    // A path ending in a separator, or a bare ".exe", leaves no name and must not match summaries
    // that have none either.
    if (!name.empty()) names.insert(std::move(name));
  }
  if (names.empty() || to < from) return std::nullopt;
  const Date earliest = from.adding(-slackSeconds);
  const Date latest = to.adding(slackSeconds);
  std::optional<FrameSummary> best;
  for (const auto& summary : summaries) {
    if (!names.contains(programName(summary.exe))) continue;
    if (summary.started < earliest || summary.started > latest) continue;
    // More frames win, then the later update; on a full tie the earlier entry stays.
    if (!best || summary.frames > best->frames ||
        (summary.frames == best->frames && summary.updated > best->updated)) {
      best = summary;
    }
  }
  return best;
}

}  // namespace ombrel
