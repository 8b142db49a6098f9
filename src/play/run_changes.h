// What changed between a game's last good play and a bad one: the walk over its logged plays
// that finds the bad play and the good one to set beside it, and the list of differences with
// the fixes that apply now. Pure functions of their arguments.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "compat/game_page_facts.h"
#include "model/ports/run_reports.h"

namespace ombrel::RunChanges {

inline constexpr double minimumSeconds = 300;
inline constexpr double slowerRatio = 0.75;
inline constexpr double slowerDrop = 10;
inline constexpr double goodSeconds = 600;
inline constexpr double matchSeconds = 120;

struct Step {
  RunSession session;
  std::optional<RunTrouble> trouble;
  std::optional<RunSession> good;
  bool operator==(const Step&) const = default;
};

std::optional<RunChangesReport> report(const std::vector<RunSession>& sessions,
                                       const std::vector<LastRun>& history,
                                       const std::optional<RunSession>& failing,
                                       const RunChangesNow& now,
                                       const std::optional<Date>& dismissed);
// Position in `sessions` to the frame summary of the recent run that ended nearest it.
std::map<std::size_t, FrameSummary> framesBySession(const std::vector<RunSession>& sessions,
                                                    const std::vector<LastRun>& history);
std::optional<FrameSummary> frames(const RunSession& session, const std::vector<LastRun>& history);
std::optional<RunTrouble> trouble(const RunSession& session,
                                  const std::optional<FrameSummary>& frames,
                                  const std::optional<double>& best);
bool isGood(const RunSession& session);
std::optional<double> averageFPS(const std::optional<FrameSummary>& summary);

// The change list, ordered by kind.
std::vector<RunChange> changes(const RunSession& good, const RunSession& bad,
                               const RunChangesNow& now);
std::vector<RunChange> settingChanges(const std::vector<std::string>& good,
                                      const std::vector<std::string>& bad,
                                      const std::optional<std::vector<std::string>>& now);
bool isSettled(const std::string& name, const std::optional<std::string>& goodValue,
               const std::optional<std::vector<std::pair<std::string, std::string>>>& now,
               bool nowTruncated);
std::vector<RunChange> conditionChanges(const std::vector<std::string>& good,
                                        const std::vector<std::string>& bad);

}  // namespace ombrel::RunChanges

namespace ombrel::RunChangesText {

// "512 1500": the size and the whole milliseconds.
std::string stamp(const ProgramStamps::Stamp& stamp);
// The version without " (previous)"; empty for "Not installed".
std::string engine(const std::string& text);
// The app's version as a report holds it; empty for "dev", which names none.
std::string appVersion(const std::string& text);
std::string display(bool builtIn, std::int64_t width, std::int64_t height, std::int64_t refresh);
// What a pre-play condition line is about, without its measurement: "Busy:Editor".
std::optional<std::string> conditionKey(const std::string& line);
std::optional<GameSettingKey> settingKey(const std::string& name);

}  // namespace ombrel::RunChangesText
