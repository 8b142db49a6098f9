// The run session around each play: its facts for the run-report centre, the notice when it
// ends and the "How did it run?" question when the centre asks it.
#include "model/app_model.h"
#include "model/diagnostics_export.h"
#include "model/run_settings_summary.h"
#include "model/view/game_rows.h"
#include "model/view/game_settings_snapshot.h"

namespace ombrel {

// The session's engine wins when it differs from the installed one or when nothing is installed;
// otherwise the installed version is shown. With session "2.1" and installed "2.0" the text is
// "2.1"; with both "2.0" and usingPrevious set it is "2.0 (previous)". The suffix belongs to the
// installed engine, so a differing session engine never gets it.
std::string RunContext::engineText(const std::optional<std::string>& session,
                                   const std::optional<std::string>& installed,
                                   bool usingPrevious) {
  if (session && (!installed || *installed != *session)) return *session;
  if (!installed) return "Not installed";
  return *installed + (usingPrevious ? " (previous)" : "");
}

std::string AppModel::reportAppVersion() const {
  return setup_.appVersion && !setup_.appVersion->empty() ? *setup_.appVersion
                                                          : Diagnostics::versionLine();
}

// Gathers the facts as they stand at the moment of the call, and gives none in a demo or for a
// game the library doesn't hold. The engine comes from sessionEngines, so a call made after
// endRunSession has forgotten that entry reports the installed engine instead.
std::optional<RunContext> AppModel::runContext(const std::string& gameID) {
  if (isDemo) return std::nullopt;
  const Game* game = library->game(GameID{gameID});
  if (!game) return std::nullopt;
  const Date now = setup_.now();
  RunContext context{
      .gameID = game->id.rawValue, .steamAppID = GameRows::reportSteamAppID(*game), .started = now};
  context.title = game->title;
  if (game->profile) context.catalogID = game->profile->id;
  const auto session = sessionEngines.find(context.gameID);
  context.engine = RunContext::engineText(
      session == sessionEngines.end() ? std::nullopt : std::optional(session->second),
      engineInfo->version, engineInfo->usingPrevious);
  context.appVersion = reportAppVersion();
  // The machine check may have no value yet, and its fields may be blank. A chip "M2" with 16 GB
  // gives "M2, 16 GB"; a size below 1 is left out, and an empty chip falls back to "Computer".
  if (const auto& check = mac.get()) {
    context.mac = check->chip.empty() ? "Computer" : check->chip;
    if (check->memoryGB >= 1) context.mac += ", " + std::to_string(check->memoryGB) + " GB";
    context.macOS = check->macOS.starts_with("macOS ") ? check->macOS.substr(6) : check->macOS;
  } else {
    context.mac = "Computer";
  }
  const auto played = playtime->seconds.find(context.gameID);
  context.settings = RunSettingsSummary::lines(GameSettingsSnapshots::build(context.gameID, *this));
  // Both records must agree: no last-played date, and a playtime that is missing or zero.
  context.firstSession =
      !lastPlayed(context.gameID) && (played == playtime->seconds.end() || played->second == 0);
  // A game already being played keeps its real start; otherwise the time of this call stands.
  if (const auto since = playingSince->find(context.gameID); since != playingSince->end())
    context.started = since->second;
  if (const auto check = recentReadyCheck(context.gameID, now))
    context.conditions = check->detailLines();
  return context;
}

// The frame rate session begins before the early returns, so it also starts in a demo or without a
// report centre.
void AppModel::beginRunSession(const std::string& gameID, const Date& now) {
  beginFrameRateSession(gameID, now);
  if (isDemo) return;
  const auto& centre = setup_.ports.runReports;
  if (!centre) return;
  std::optional<RunContext> context = runContext(gameID);
  if (!context) return;
  // runContext may have taken an earlier start from playingSince; the new session has to begin at
  // the time passed in.
  context->started = now;
  const auto played = playtime->seconds.find(context->gameID);
  centre->beginSession(*context, played == playtime->seconds.end() ? 0 : played->second);
  // A new play withdraws the question still waiting from an earlier one, and the end notice stops
  // offering it, whichever game they were about.
  if (runQuestion.get()) runQuestion.set(std::nullopt);
  if (sessionEnd.get() && sessionEnd.get()->offersReport)
    sessionEnd.modify([](auto& end) { end->offersReport = false; });
}

// Replaces the end notice, or clears it when the start is unknown, the game closed at its start or
// the play was shorter than the minimum. The offer starts as false and recordRun raises it, so for
// the same play this must run before recordRun, or the offer would be overwritten.
void AppModel::endRunSession(const std::string& gameID, const std::optional<Date>& started,
                             const Date& now, bool closedAtStart) {
  if (isDemo) return;
  if (started && !closedAtStart && now.secondsSince(*started) >= SessionEnd::minimumPlayed)
    sessionEnd.set(SessionEnd{.gameID = gameID,
                              .played = now.secondsSince(*started),
                              .ended = now,
                              .offersReport = false});
  else
    sessionEnd.set(std::nullopt);
  forgetSessionEngine(gameID);
  retireBatteryTip(gameID);
}

void AppModel::recordRun(const std::string& gameID, const std::optional<Date>&, const Date& now,
                         bool closedAtStart, bool stopped) {
  endFrameRateSession(gameID, now, closedAtStart);
  if (isDemo) return;
  const auto& centre = setup_.ports.runReports;
  if (!centre) return;
  const Game* game = library->game(GameID{gameID});
  // A game that has left the library counts as not unsure, while a game without a profile is
  // judged by isUnsure with no support value.
  const bool unsure =
      game && RunReportCenter::isUnsure(game->profile ? std::optional(game->profile->support)
                                                      : std::nullopt);
  const bool ask = uiPreferences().askHowItRan();
  // Without a returned question, runQuestion keeps what it had.
  if (auto question = centre->endSession(gameID, now, closedAtStart, stopped, unsure, ask))
    runQuestion.set(std::move(question));
  // The notice may be about another game or be absent altogether, so the offer is raised only when
  // the IDs match and it isn't raised yet.
  if (centre->offeredQuestion(gameID, now) && sessionEnd.get() &&
      sessionEnd.get()->gameID == gameID && !sessionEnd.get()->offersReport)
    sessionEnd.modify([](auto& end) { end->offersReport = true; });
}

std::optional<RunQuestion> AppModel::offeredRunQuestion(const std::string& gameID) {
  if (isDemo || !setup_.ports.runReports) return std::nullopt;
  return setup_.ports.runReports->offeredQuestion(gameID, setup_.now());
}

std::optional<RunQuestion> AppModel::recentSessionQuestion(const std::string& gameID) {
  if (isDemo || !setup_.ports.runReports) return std::nullopt;
  return setup_.ports.runReports->recentSessionQuestion(gameID, setup_.now());
}

}  // namespace ombrel
