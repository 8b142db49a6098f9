// What happens to the player's verdict on a play: it becomes a run report, waits out a short
// undo window, goes to the report service with the masked logs the player chose to attach,
// and waits for the next refresh when the service can't take it yet.
#include <fstream>
#include <variant>

#include "base/log.h"
#include "base/own_folders.h"
#include "base/paths.h"
#include "core/paths.h"
#include "launch/direct_launcher.h"
#include "model/app_model.h"
#include "platform/own_folder.h"
#include "model/view/game_rows.h"

namespace ombrel {

namespace {

// Takes a verdict from the player's answer to the report service. report() stores it through
// recordReport(), which also starts the log package, and then either waits out the undo window or
// calls sendReport() at once; refreshReports() later sends what is still waiting. Packages under
// way sit in reportLogHolds and running undo timers in undoWaits, both under the report id's
// lowercase text. A send is claimed with beginSending() and given back with endSending(), so the
// timer and a refresh can't both send the same report.
std::string key(const UUID& id) { return id.lowercasedText(); }

// The timelines are looked up here and not in reportLogSources(), which leaves them empty, so the
// folder is searched in the spawned job and not on the main thread.
std::optional<ReportLogs::Package> livePackage(const ReportLogs::Sources& given,
                                               const std::string& appVersion,
                                               const ReportLogs::Machine& machine) {
  ReportLogs::Sources sources = given;
  sources.timelines =
      ReportLogs::timelines(sources.gameID, Paths::sessionLogs(), ReportLogs::timelineLimit);
  return ReportLogs::zip(
      ReportLogs::package(sources, appVersion, machine.redaction(), machine.ids()));
}

}  // namespace

// ---- Report logs.

bool AppModel::canAttachLogs(const std::string& gameID) const {
  if (isDemo) return false;
  const Game* game = library->game(GameID{gameID});
  if (!game) return false;
  return reportList->canSend(GameRows::reportSteamAppID(*game)) && reportList->canSendLogs();
}

std::optional<ReportLogs::Sources> AppModel::reportLogSources(const std::string& gameID) const {
  if (isDemo) return std::nullopt;
  const Game* game = library->game(GameID{gameID});
  if (!game) return std::nullopt;
  ReportLogs::Sources sources{.gameID = game->id, .appLog = Log::fileURL()};
  // A game without a store has its own launch log, which goes into the package under a fixed name
  // instead of its name on disk. For a store game the client's log is taken, and its file name
  // serves as both.
  if (!game->store) {
    sources.sessionLog = Paths::logs() / DirectLauncher::gameLogPath(*game, "launch");
    sources.sessionName = std::string(ReportLogs::directLaunchLogName);
  } else {
    sources.sessionName = std::string(rawValue(*game->store)) + "-client.log";
    sources.sessionLog = Paths::logs() / sources.sessionName;
  }
  return sources;
}

std::shared_ptr<ReportLogsTask> AppModel::holdReportLogs(const std::string& gameID,
                                                         const UUID& reportID) {
  // The preview and the sending step ask with the same report id and so share one task, and the
  // player sees the very package that is sent. The game must match too; for another game a new
  // task takes the entry's place.
  if (auto held = reportLogHolds.find(key(reportID));
      held != reportLogHolds.end() && held->second.gameID == gameID)
    return held->second.package;
  const Date now = setup_.now();
  // Old holds are swept only when a new package is about to be built. One made at 12:00:00 is
  // dropped from 13:00:00 on.
  std::erase_if(reportLogHolds, [&](const auto& entry) {
    return now.secondsSince(entry.second.made) >= ReportLogs::holdLifetime;
  });
  std::optional<ReportLogs::Sources> sources = reportLogSources(gameID);
  if (!sources) return nullptr;
  auto task = std::make_shared<ReportLogsTask>();
  auto work = makeReportLogs;
  // A makeReportLogs that is set takes the place of the real reading, masking and zipping.
  if (!work)
    work = [machine = reportLogMachine](const ReportLogs::Sources& given,
                                        const std::string& version) {
      return livePackage(given, version, machine);
    };
  spawn([weak = weak_from_this(), main = setup_.main, work, sources = *sources,
         version = reportAppVersion(), task](std::stop_token) {
    std::optional<ReportLogs::Package> package;
    try {
      package = work(sources, version);
    } catch (...) {
      // A package that can't be built goes as no logs.
    }
    // ReportLogsTask has no lock, so it is finished on the main thread. This is reached after a
    // failed build as well, with an empty package, so whoever waits on the task still gets an
    // answer.
    main->post(
        [weak, task, package = std::move(package)]() mutable { task->finish(std::move(package)); });
  });
  reportLogHolds[key(reportID)] = ReportLogs::Hold{.gameID = gameID, .made = now, .package = task};
  return task;
}

std::filesystem::path AppModel::reportLogsPreviewFolder() const {
  return Paths::tmp() / std::string(ReportLogs::previewFolderName);
}

void AppModel::previewReportLogs(const std::string& gameID, const UUID& reportID,
                                 std::function<void(std::optional<std::filesystem::path>)> done) {
  std::shared_ptr<ReportLogsTask> task = holdReportLogs(gameID, reportID);
  if (!task) {
    done(std::nullopt);
    return;
  }
  std::weak_ptr<AppModel> weak = weak_from_this();
  // The callback owns the task that stores it. That ring lasts only until finish() moves the
  // waiting callbacks out and runs them.
  task->then([weak, task, gameID, reportID, done](const ReportLogsTask::Result& package) {
    auto self = weak.lock();
    if (!self || !package) return done(std::nullopt);
    const auto held = self->reportLogHolds.find(key(reportID));
    // The report may have been undone while the package was being built, and then no preview may
    // appear. Comparing the task, not just the id, rules out a hold that was replaced meanwhile. A
    // stored report is enough by itself, because sendReport() removes the hold.
    const bool stillHeld = held != self->reportLogHolds.end() && held->second.package == task;
    const bool stillStored =
        self->setup_.ports.runReports && self->setup_.ports.runReports->report(reportID);
    if (!stillHeld && !stillStored) return done(std::nullopt);
    std::filesystem::path folder;
    try {
      folder = ReportLogs::write(package->files, self->reportLogsPreviewFolder());
    } catch (...) {
      return done(std::nullopt);
    }
    // Set only once the folder is written; undoReport() reads it to tell whether the preview on
    // disk belongs to the report being undone.
    self->reportLogsPreview = ReportLogsPreview{.id = reportID, .gameID = gameID};
    done(folder);
  });
}

void AppModel::showReportLogs(const std::string& gameID, const UUID& reportID) {
  std::weak_ptr<AppModel> weak = weak_from_this();
  previewReportLogs(gameID, reportID, [weak](std::optional<std::filesystem::path> folder) {
    auto self = weak.lock();
    if (!self || !folder) return;
    if (self->revealFolder)
      self->revealFolder(*folder);
    else
      self->revealInFinder(*folder);
  });
}

void AppModel::removeReportLogsPreview() {
  const std::filesystem::path folder = reportLogsPreviewFolder();
  std::error_code ignored;
  // The parent is opened without being created, and the preview is removed by name inside it.
  // Errors are ignored, and the record is cleared whether or not a folder was there.
  if (const auto parent = Paths::ownFolder(folder.parent_path(), OwnFile::Create::no, ignored))
    OwnFile::removeAt(*parent, folder.filename().string(), ignored);
  reportLogsPreview.reset();
}

// ---- Run reports.

std::optional<RunReport> AppModel::recordReport(const std::string& gameID, RunVerdict verdict,
                                                const std::string& note, const UUID& id,
                                                bool usesLastSession, bool withLogs) {
  const auto& centre = setup_.ports.runReports;
  if (isDemo || !centre) return std::nullopt;
  // An id that is already stored is turned away, so the same answer given twice makes one report.
  if (centre->report(id)) return std::nullopt;
  const Date now = setup_.now();
  const std::optional<RunContext> context = runContext(gameID);
  const bool logs = withLogs && canAttachLogs(gameID);
  std::optional<RunReport> report =
      centre->record(gameID, verdict, note, now, context, id, usesLastSession, logs);
  // Building starts now and not at sending, so an undo window also serves as time to pack. If the
  // player has already previewed the logs under this id, that package is reused.
  if (report && report->withLogs) holdReportLogs(gameID, report->id);
  // Only a verdict that was kept puts the question away; otherwise the card stays so the
  // answer isn't lost without a word.
  if (report && runQuestion.get() && runQuestion.get()->gameID() == gameID)
    runQuestion.set(std::nullopt);
  if (!report) return std::nullopt;
  if (sessionEnd.get() && sessionEnd.get()->gameID == gameID && sessionEnd.get()->offersReport)
    sessionEnd.modify([](auto& end) { end->offersReport = false; });
  if (verdict == RunVerdict::problems) unhideSuggestions(gameID);
  return report;
}

std::optional<RunReport> AppModel::report(const std::string& gameID, RunVerdict verdict,
                                          const std::string& note, const UUID& id,
                                          std::optional<RunReportUndo> undo, bool usesLastSession,
                                          bool withLogs) {
  const auto& centre = setup_.ports.runReports;
  std::optional<RunReportCenter::UndoPoint> point;
  // Taken before recordReport() changes anything, so that the hold below gets the state from
  // before the answer.
  if (undo && centre) point = centre->undoPoint(gameID, setup_.now());
  std::optional<RunReport> report =
      recordReport(gameID, verdict, note, id, usesLastSession, withLogs);
  if (!report) return std::nullopt;
  // A report that can't be sent is still recorded and returned; it just gets no thanks note and no
  // undo wait.
  if (!reportList->canSend(report->context.steamAppID) || !PlayerReportPayload::make(*report))
    return report;
  // Marked before the wait or the send starts, so a report whose wait is cancelled or whose send
  // is queued is found by a later refresh.
  centre->markToList(report->id);
  if (undo && point) {
    const UUID token = centre->hold(*report, *point);
    reportList->setThanks(PlayerReports::Thanks{.gameID = gameID,
                                                .reportID = report->id,
                                                .verdict = verdict,
                                                .phase = PlayerReports::Thanks::Phase::waiting,
                                                .reopens = *undo == RunReportUndo::window});
    scheduleViewUpdate();
    std::stop_source stop;
    // Copies of a stop_source share one state, so a stop requested through the map is seen by the
    // token the timer holds.
    undoWaits[key(report->id)] = stop;
    // undoWait() is in seconds; the fraction is kept down to whole milliseconds, so 2.5 becomes
    // 2500.
    const auto wait = std::chrono::milliseconds(static_cast<long long>(centre->undoWait() * 1000));
    std::weak_ptr<AppModel> weak = weak_from_this();
    after(wait, [weak, id = report->id, token, stop = stop.get_token()] {
      auto self = weak.lock();
      if (!self) return;
      self->undoWaits.erase(key(id));
      const auto& reports = self->setup_.ports.runReports;
      if (!reports) return;
      // The token ties this timer to the hold it was started for. When the centre doesn't release
      // that hold, the timer has nothing left to do.
      if (!reports->releaseHold(id, token)) return;
      // A cancelled wait ends without sending: the report is marked for the list, so the
      // next refresh sends it once nothing holds it.
      if (stop.stop_requested()) return;
      const bool shown = self->reportList->thanks() && self->reportList->thanks()->reportID == id;
      // A newer listed report makes this one pointless to send, so its note goes away, but only if
      // the note on show is still this report's.
      if (reports->hasNewerListed(id)) {
        if (shown) {
          self->reportList->dismissThanks(id);
          self->scheduleViewUpdate();
        }
        return;
      }
      // Passing shown on keeps a note the player has closed, or one for another report, from being
      // replaced by this send.
      self->sendReport(id, shown);
    });
    return report;
  }
  sendReport(report->id, true);
  return report;
}

void AppModel::cancelUndoWaits() {
  // This only raises the flags. The timers still fire, take themselves out of the map and release
  // their holds, then end before sending.
  for (auto& [id, stop] : undoWaits) stop.request_stop();
}

void AppModel::sendReport(const UUID& id, bool updatingThanks) {
  const auto& centre = setup_.ports.runReports;
  if (!centre) return;
  const std::optional<RunReport> report = centre->report(id);
  if (!report) return;
  const std::optional<PlayerReportPayload> payload = PlayerReportPayload::make(*report);
  if (!payload) return;
  // The payload is checked first because from here on the report counts as being sent, until
  // finish calls endSending().
  if (!centre->beginSending(id)) return;
  std::shared_ptr<ReportLogsTask> logs;
  if (auto held = reportLogHolds.find(key(id)); held != reportLogHolds.end()) {
    // A report answered 3599 seconds ago still takes its logs; at 3600 it goes without. The hold
    // is removed in both cases, and the local pointer keeps the task alive.
    if (report->withLogs && setup_.now().secondsSince(report->answered) < ReportLogs::holdLifetime)
      logs = held->second.package;
    reportLogHolds.erase(held);
  }
  if (updatingThanks) {
    reportList->setThanks(PlayerReports::Thanks{.gameID = report->context.gameID,
                                                .reportID = id,
                                                .verdict = report->verdict,
                                                .phase = PlayerReports::Thanks::Phase::sending});
    scheduleViewUpdate();
  }
  std::weak_ptr<AppModel> weak = weak_from_this();
  std::shared_ptr<PlayerReports> service = reportList;
  // The service keeps this answer while the report is out: holding the service back from it
  // would keep both alive for good.
  auto finish = [weak, weakService = std::weak_ptr<PlayerReports>(service), id,
                 gameID = report->context.gameID, verdict = report->verdict,
                 askedLogs = report->withLogs](PlayerReports::Outcome outcome, bool withPackage,
                                               std::optional<PlayerReports::LogsOutcome> sentLogs) {
    auto self = weak.lock();
    // The claim is given back whatever the outcome, but only a sent report is marked as listed.
    if (self && self->setup_.ports.runReports) {
      self->setup_.ports.runReports->endSending(id);
      if (std::holds_alternative<PlayerReports::Sent>(outcome))
        self->setup_.ports.runReports->markListed(id, self->setup_.now());
    }
    const std::shared_ptr<PlayerReports> list = weakService.lock();
    // The player may have closed the note or answered for another game meanwhile; a note that
    // isn't this report's is left alone. The service is looked up apart from the model, so its
    // note is updated even when the model is gone.
    if (!list || !list->thanks() || list->thanks()->reportID != id) {
      if (self) self->scheduleViewUpdate();
      return;
    }
    PlayerReports::Thanks note{.gameID = gameID, .reportID = id, .verdict = verdict};
    if (std::holds_alternative<PlayerReports::Sent>(outcome)) {
      note.phase = PlayerReports::Thanks::Phase::sent;
      // With a package the service's own word on the logs is shown. Logs that were asked for but
      // had no package show as notSent, and a report that never asked for them says nothing.
      note.logs = withPackage ? sentLogs
                              : (askedLogs ? std::optional(PlayerReports::LogsOutcome::notSent)
                                           : std::nullopt);
    } else if (const auto* refused = std::get_if<PlayerReports::Refused>(&outcome)) {
      note.phase = PlayerReports::Thanks::Phase::refused;
      note.message = refused->message;
    } else {
      note.phase = PlayerReports::Thanks::Phase::queued;
    }
    list->setThanks(note);
    if (self) self->scheduleViewUpdate();
  };
  if (!logs) {
    service->send(*payload, [finish](PlayerReports::Outcome outcome) {
      finish(std::move(outcome), false, std::nullopt);
    });
    return;
  }
  // Runs at once when the package is ready, else when the task finishes. An empty package doesn't
  // hold the report back: it is sent without logs.
  logs->then([service, payload = *payload, finish](const ReportLogsTask::Result& package) {
    if (package)
      service->send(
          payload, *package,
          [finish](PlayerReports::Outcome outcome, std::optional<PlayerReports::LogsOutcome> sent) {
            finish(std::move(outcome), true, sent);
          });
    else
      service->send(payload, [finish](PlayerReports::Outcome outcome) {
        finish(std::move(outcome), false, std::nullopt);
      });
  });
}

std::optional<RunReport> AppModel::answerRunQuestion(const std::string& gameID, RunVerdict verdict,
                                                     std::optional<RunReportUndo> undo) {
  // Only the question now on show can be answered, so a late click for another game records
  // nothing. The report gets a fresh id, an empty note and no logs.
  if (!runQuestion.get() || runQuestion.get()->gameID() != gameID) return std::nullopt;
  return report(gameID, verdict, {}, UUID::random(), undo, false, false);
}

std::optional<RunReport> AppModel::undoReport(const UUID& id) {
  const auto& centre = setup_.ports.runReports;
  if (isDemo || !centre) return std::nullopt;
  // The centre decides whether the report can still be undone; if not, the timer, note, logs and
  // preview stay as they are.
  std::optional<RunReport> report = centre->undo(id);
  if (!report) return std::nullopt;
  if (auto wait = undoWaits.find(key(id)); wait != undoWaits.end()) {
    // The stop is requested before the entry goes, because erasing it doesn't call the timer off.
    wait->second.request_stop();
    undoWaits.erase(wait);
  }
  reportList->dismissThanks(id);
  reportLogHolds.erase(key(id));
  if (reportLogsPreview && reportLogsPreview->id == id) removeReportLogsPreview();
  const Date now = setup_.now();
  const std::string& gameID = report->context.gameID;
  // The answer had put the question and the session card's offer away, so both are brought back
  // where the centre still has them for this game.
  if (auto question = centre->pendingQuestion(now); question && question->gameID() == gameID)
    runQuestion.set(std::move(question));
  if (centre->offeredQuestion(gameID, now) && sessionEnd.get() &&
      sessionEnd.get()->gameID == gameID && !sessionEnd.get()->offersReport)
    sessionEnd.modify([](auto& end) { end->offersReport = true; });
  scheduleViewUpdate();
  return report;
}

namespace {

// Sends the waiting reports one after another from `at`, stopping at the first the service
// queues or refuses.
void sendWaitingFrom(std::weak_ptr<AppModel> weak, std::shared_ptr<std::vector<RunReport>> queue,
                     std::size_t at, std::function<void()> finished) {
  auto model = weak.lock();
  if (!model) return finished();
  const auto& centre = model->ports().runReports;
  for (; centre && at < queue->size(); ++at) {
    const RunReport& waiting = (*queue)[at];
    const std::optional<PlayerReportPayload> payload = PlayerReportPayload::make(waiting);
    // Reports without a payload, or already being sent elsewhere, are passed over. The loop starts
    // at most one send and returns; the reply carries on.
    if (!payload || !centre->beginSending(waiting.id)) continue;
    model->reportList->send(
        *payload, [weak, queue, at, finished, id = waiting.id](PlayerReports::Outcome outcome) {
          auto again = weak.lock();
          if (!again) return finished();
          const auto& reports = again->ports().runReports;
          if (reports) reports->endSending(id);
          if (reports && std::holds_alternative<PlayerReports::Sent>(outcome)) {
            reports->markListed(id, again->setup().now());
            // The next report starts only after this one is listed. Of three where the second is
            // refused, the first is listed and the third isn't tried. The shared queue lives on in
            // the callbacks.
            sendWaitingFrom(weak, queue, at + 1, finished);
            return;
          }
          // Queued or refused: the rest wait for the next refresh.
          again->scheduleViewUpdate();
          finished();
        });
    return;
  }
  model->scheduleViewUpdate();
  finished();
}

}  // namespace

void AppModel::refreshReports(std::function<void()> done) {
  auto finished = [done] {
    if (done) done();
  };
  if (isDemo) return finished();
  std::weak_ptr<AppModel> weak = weak_from_this();
  auto sendWaiting = [weak, finished] {
    auto model = weak.lock();
    if (!model) return finished();
    // Frame rate shares go out before the reports, and the list of reports is read only after
    // that, so it is current when sending starts.
    model->flushFrameRateShares(model->setup_.now(), [weak, finished] {
      auto self = weak.lock();
      if (!self) return finished();
      const auto& centre = self->setup_.ports.runReports;
      if (!centre || !self->reportList->canSend()) {
        self->scheduleViewUpdate();
        return finished();
      }
      sendWaitingFrom(
          weak, std::make_shared<std::vector<RunReport>>(centre->reportsToSend(self->setup_.now())),
          0, finished);
    });
  };
  // While a game is active the board refresh is skipped, but the waiting reports are still sent.
  if (!hasGameActivity())
    reportList->refreshBoard(false, setup_.now(), sendWaiting);
  else
    sendWaiting();
}

bool AppModel::canShareReport(const std::string& gameID) const {
  if (isDemo) return false;
  const Game* game = library->game(GameID{gameID});
  return game && reportList->canSend(GameRows::reportSteamAppID(*game));
}

std::optional<RunReport> AppModel::lastReport(const std::string& gameID) const {
  const auto& centre = setup_.ports.runReports;
  return centre ? centre->latestReport(gameID) : std::nullopt;
}

void AppModel::dismissRunQuestion(const std::string& gameID) {
  if (isDemo) return;
  // The centre is told even when another game's question is on show; only a question for this game
  // is cleared from the screen.
  if (const auto& centre = setup_.ports.runReports) centre->dismissQuestion(gameID, setup_.now());
  if (runQuestion.get() && runQuestion.get()->gameID() == gameID) runQuestion.set(std::nullopt);
}

void AppModel::unhideSuggestions(const std::string& gameID) {
  if (isDemo) return;
  // The view is refreshed only when unhide() reports that it did something.
  if (playerSettings().unhide(gameID)) scheduleViewUpdate();
}

}  // namespace ombrel
