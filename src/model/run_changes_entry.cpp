// The game page's questions about what changed since a game last ran well, answered from the
// report centre's log, and the one-click fixes of a change card.
#include <cmath>
#include <variant>

#include "base/enum_text.h"
#include "base/log.h"
#include "model/app_model.h"
#include "model/run_settings_summary.h"
#include "model/view/game_settings_snapshot.h"

namespace ombrel {

// Asks the report centre what changed since a game's earlier runs, giving it the engine versions
// and settings as they stand now, and carries out the fix or dismissal chosen on the card. The
// queries give no answer in demo mode or without a centre. failedStartChanges is the one that
// leaves the main thread: it reads file facts in a spawned job and posts back before it touches
// the model.
RunChangesNow AppModel::runChangesNow(const std::string& gameID) const {
  const EngineInfo& engine = engineInfo.get();
  return RunChangesNow{
      .engine = engine.version,
      .previousEngine = engine.previousVersion,
      .usingPrevious = engine.usingPrevious,
      .settings = RunSettingsSummary::lines(GameSettingsSnapshots::build(gameID, *this))};
}

std::optional<RunChangesReport> AppModel::runChanges(const std::string& gameID,
                                                     const std::vector<LastRun>& history) const {
  if (isDemo || !setup_.ports.runReports) return std::nullopt;
  return setup_.ports.runReports->changesReport(gameID, history, std::nullopt,
                                                runChangesNow(gameID));
}

void AppModel::failedStartChanges(const std::string& gameID, const std::vector<LastRun>& history,
                                  std::stop_token stop,
                                  std::function<void(std::optional<RunChangesReport>)> done) {
  assertMain();
  const std::shared_ptr<RunReportCenter> centre = setup_.ports.runReports;
  std::optional<RunContext> context = isDemo || !centre ? std::nullopt : runContext(gameID);
  if (!context) return done(std::nullopt);
  // A start that failed has no play time, so the session is put together here with its end equal
  // to the context's start.
  RunSession failing{.context = *context,
                     .extras = centre->startExtras(*context),
                     .ended = context->started,
                     .outcome = RunSession::Outcome::didntStart};
  // The job gets copies and a weak pointer, and fileFacts() is called before it starts, so it
  // doesn't reach into the model from its own thread.
  spawn([weak = weak_from_this(), main = setup_.main, files = centre->fileFacts(), history,
         stop, done = std::move(done), failing = std::move(failing)](std::stop_token) mutable {
    if (files) {
      try {
        failing.extras.fill(files(failing.context));
      } catch (const std::exception&) {
        // Facts that can't be read stay unmeasured; the comparison goes on without them.
      }
    }
    main->post([weak, history = std::move(history), stop, done = std::move(done),
                failing = std::move(failing)] {
      // A stopped request ends without calling done, unlike the other exits, which answer with
      // nullopt. A caller that waits for done must allow for this.
      if (stop.stop_requested()) return;
      const auto self = weak.lock();
      if (!self || !self->setup_.ports.runReports) return done(std::nullopt);
      const std::string& game = failing.context.gameID;
      done(self->setup_.ports.runReports->changesReport(game, history, failing,
                                                       self->runChangesNow(game)));
    });
  });
}

std::optional<std::vector<std::string>> AppModel::loggedSettingsEndedNear(
    const std::string& gameID, const Date& near) const {
  if (isDemo || !setup_.ports.runReports) return std::nullopt;
  // The first session in the log's order that ended within 120 seconds either side wins, not the
  // closest: an end at 20:00:00 matches 20:02:00 but not 20:02:01.
  for (const RunSession& session : setup_.ports.runReports->loggedSessions(gameID))
    if (session.ended && std::fabs(session.ended->secondsSince(near)) <= 120)
      return session.context.settings;
  return std::nullopt;
}

std::optional<std::vector<std::string>> AppModel::loggedSettingsAt(const std::string& gameID,
                                                                   const Date& at) const {
  if (isDemo || !setup_.ports.runReports) return std::nullopt;
  for (const RunSession& session : setup_.ports.runReports->loggedSessions(gameID)) {
    if (!session.ended) continue;
    // A session from 20:00 to 21:00 covers 19:55 to 21:02, both ends included.
    const Date from = session.started().adding(-300);
    const Date to = session.ended->adding(120);
    if (at.secondsSince(from) >= 0 && to.secondsSince(at) >= 0) return session.context.settings;
  }
  return std::nullopt;
}

void AppModel::applyRunFix(const RunFix& fix, const std::string& gameID) {
  if (isDemo) return;
  std::string named;
  if (std::holds_alternative<RunFix::UsePreviousEngine>(fix.value)) {
    Preferences changed = settings();
    changed.usePreviousEngine = true;
    setSettings(std::move(changed));
    named = "usePreviousEngine";
  } else {
    // With two kinds of fix this is the other one; for a further kind std::get would throw before
    // anything is changed or logged.
    const GameSettingKey key = std::get<RunFix::ResetSetting>(fix.value).key;
    setGameSetting(key, GameSettingValue::useDefault(), gameID);
    named = "resetSetting(" + std::string(rawValue(key)) + ")";
  }
  Log::info("model", "run-changes.fix", {{"game", gameID}, {"fix", named}});
  notifyChanged();
  scheduleViewUpdate();
}

void AppModel::dismissRunChanges(const RunChangesReport& report) {
  if (isDemo) return;
  if (setup_.ports.runReports) setup_.ports.runReports->dismissChanges(report.gameID, report.badEnded);
  notifyChanged();
  scheduleViewUpdate();
}

}  // namespace ombrel
