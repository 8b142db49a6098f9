/*
 * Follows a play from its start to an answered report, and keeps the reports, the questions and
 * the play log in memory and, where stores are set, on disk. A start logs an open play and gathers
 * facts about it; the end closes that entry and decides whether to ask, to offer a report or to do
 * nothing. An answer turns a question into a report and puts the verdict on the logged play. A
 * report can then be held together with a snapshot for undo, and while held it isn't sent to the
 * list. Facts measured in the background are posted to the main queue, so worker queues don't
 * change the state themselves.
 */
#include "play/run_report_centre.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "base/unicode.h"
#include "play/run_changes.h"

namespace ombrel {

namespace {

// Held reports and reports being sent are both keyed by this text, so each look-up has to go
// through the same function.
std::string key(const UUID& id) { return id.lowercasedText(); }

// The first `limit` characters as a reader counts them.
std::string firstCharacters(const std::string& text, std::size_t limit) {
  // Splitting into graphemes keeps a letter and its combining accent together, where a cut by
  // bytes could leave half a character.
  const std::vector<std::string> characters = Unicode::graphemes(text);
  if (characters.size() <= limit) return text;
  std::string cut;
  for (std::size_t i = 0; i < limit; ++i) cut += characters[i];
  return cut;
}

}  // namespace

// The object must be owned by a shared_ptr, because background work reaches it through
// weak_from_this. Without such an owner that pointer is empty and the results would be dropped.
std::shared_ptr<LiveRunReportCenter> LiveRunReportCenter::make(Setup setup) {
  return std::shared_ptr<LiveRunReportCenter>(new LiveRunReportCenter(std::move(setup)));
}

JSONStore LiveRunReportCenter::defaultStore() { return JSONStore(RunRecords::reportsFile()); }

std::shared_ptr<LiveRunReportCenter> LiveRunReportCenter::live(std::optional<JSONStore> store,
                                                               std::shared_ptr<MainQueue> main,
                                                               RunProbe::Sources sources) {
  Setup setup;
  // Without a store, the log store, the probe and the queue aren't set either, and the sources
  // passed in go unused.
  if (store) {
    setup.store = std::move(store);
    setup.logStore = JSONStore(RunSessionLog::fileURL());
    setup.probe = RunProbe::live(std::move(sources));
    setup.background = true;
    setup.main = std::move(main);
  }
  return make(std::move(setup));
}

LiveRunReportCenter::LiveRunReportCenter(Setup setup) : setup_(std::move(setup)) {
  // Background results come back through the main queue. Without one the work is done inline, so
  // this must be settled before the disk queue is made below.
  if (setup_.background && !setup_.main) setup_.background = false;
  if (setup_.store) state_ = setup_.store->load(&RunRecords::decodeReports).value_or(RunReports{});
  if (setup_.logStore)
    log_ = setup_.logStore->load(&RunSessionLog::decode).value_or(RunSessionLog{});
  // Exists only in background mode; saveLog writes directly when it is null.
  if (setup_.background) disk_ = std::make_unique<SerialQueue>();
}

LiveRunReportCenter::~LiveRunReportCenter() {
  // Queued log writes carry their own copies; let them land before the queue goes.
  if (disk_) flush();
}

void LiveRunReportCenter::flush() {
  // Jobs on a serial queue run in order, so an empty one that has finished means the earlier
  // writes have too. Waiting from the queue itself would block forever, hence the check.
  if (disk_ && !disk_->isCurrent()) disk_->sync([] {});
}

// ---- Writing.

void LiveRunReportCenter::save() {
  if (!setup_.store) return;
  try {
    // Written on the calling thread, unlike the log. A failure is only logged: the change stays in
    // memory and goes out with the next save that succeeds.
    setup_.store->save(RunRecords::encode(state_));
  } catch (const std::exception& error) {
    Log::error("run-reports", "save-failed", {{"error", error.what()}});
  }
}

void LiveRunReportCenter::saveLog() {
  if (!setup_.logStore) return;
  // The job owns copies of the log and the store, so later changes to log_ can't race with the
  // write. Each job holds the whole log, and the queue's order makes the latest one land last.
  auto write = [log = log_, store = *setup_.logStore] {
    try {
      store.save(RunSessionLog::encode(log));
    } catch (const std::exception& error) {
      Log::error("run-reports", "changes-save-failed", {{"error", error.what()}});
    }
  };
  if (disk_)
    disk_->async(std::move(write));
  else
    write();
}

void LiveRunReportCenter::runOffMain(std::function<void()> work) {
  if (setup_.offMain) return setup_.offMain(std::move(work));
  // Made on first use and kept apart from the disk queue, so a slow probe doesn't hold up log
  // writes.
  if (!probes_) probes_ = std::make_unique<SerialQueue>();
  probes_->async(std::move(work));
}

// ---- Plays.

bool LiveRunReportCenter::hasPlayedBefore(const std::vector<RunSession>& sessions,
                                          const Date& before, double playedBefore) {
  // Closed earlier plays outweigh the total passed in. If the log has some but none was long
  // enough, the answer is false however large playedBefore is; the total decides only when the log
  // has no closed earlier play.
  bool anyEarlier = false;
  for (const RunSession& session : sessions) {
    // The play being started and any play whose end isn't known say nothing about earlier
    // experience, so they are skipped.
    if (!(session.started() < before) || session.outcome == RunSession::Outcome::open) continue;
    anyEarlier = true;
    if (session.outcome == RunSession::Outcome::played && session.playedSeconds() >= minimumPlayed)
      return true;
  }
  return !anyEarlier && playedBefore >= minimumPlayed;
}

void LiveRunReportCenter::beginSession(const RunContext& context, double playedBefore) {
  const std::string& gameID = context.gameID;
  // A second start for the same game replaces the context of the one still running, and that
  // earlier play stays open in the log.
  sessions_[gameID] = context;
  if (hasPlayedBefore(loggedSessions(gameID), context.started, playedBefore))
    firstPlays_.erase(gameID);
  else
    firstPlays_.insert(gameID);
  // A new play of any game ends both the offer and the waiting question, not only those of its own
  // game.
  offered_.reset();
  if (state_.pending) {
    state_.pending.reset();
    save();
  }
  // An undo after this play never brings back a question from before it.
  for (auto& [id, held] : waiting_) {
    held.undo.pending.reset();
    held.undo.offered.reset();
  }
  RunSession session{.context = context};
  if (!setup_.probe) {
    log_.add(session);
    saveLog();
    return;
  }
  RunExtras quick = setup_.probe->started ? setup_.probe->started(context) : RunExtras{};
  if (!setup_.background) {
    // Without background mode the file facts are read before the play is logged, so a single write
    // holds everything.
    if (setup_.probe->files) quick.fill(setup_.probe->files(context));
    session.extras = quick;
    log_.add(session);
    saveLog();
    return;
  }
  session.extras = quick;
  // The play must be in the log before the file probe starts, because fillExtras finds it there by
  // game and start.
  log_.add(session);
  saveLog();
  if (!setup_.probe->files) return;
  // The worker captures a weak pointer and copies of what it needs, so a slow probe doesn't keep
  // the centre alive. If the centre is gone when the result arrives, the result is dropped.
  runOffMain([weak = weak_from_this(), main = setup_.main, files = setup_.probe->files, context] {
    RunExtras slow = files(context);
    main->post([weak, gameID = context.gameID, started = context.started, slow] {
      if (auto self = weak.lock()) self->fillExtras(gameID, started, slow);
    });
  });
}

RunExtras LiveRunReportCenter::startExtras(const RunContext& context) {
  if (!setup_.probe || !setup_.probe->started) return {};
  return setup_.probe->started(context);
}

// Hands out the function instead of its result, so the caller can choose the thread. It is empty
// without a probe and must be tested before it is called.
std::function<RunExtras(const RunContext&)> LiveRunReportCenter::fileFacts() const {
  if (!setup_.probe) return {};
  return setup_.probe->files;
}

// The start time identifies a play within its game. The pointer leads into log_ and holds only
// until that list or the table changes; null means the play isn't in the log.
RunSession* LiveRunReportCenter::loggedPlay(const std::string& gameID, const Date& started) {
  const auto game = log_.games.find(gameID);
  if (game == log_.games.end()) return nullptr;
  for (RunSession& session : game->second)
    if (session.started() == started) return &session;
  return nullptr;
}

void LiveRunReportCenter::fillExtras(const std::string& gameID, const Date& started,
                                     const RunExtras& extras) {
  RunSession* session = loggedPlay(gameID, started);
  if (!session) return;
  // Compared after filling, so that facts which add nothing cause neither a write nor a
  // notification.
  const RunExtras before = session->extras;
  session->extras.fill(extras);
  if (session->extras == before) return;
  saveLog();
  if (setup_.onExtrasFilled) setup_.onExtrasFilled(gameID);
}

void LiveRunReportCenter::setProgram(const std::string& gameID, const Date& started,
                                     const ProgramStamps::Stamp& stamp) {
  RunSession* session = loggedPlay(gameID, started);
  if (!session) return;
  if (session->extras.program == stamp) return;
  session->extras.program = stamp;
  saveLog();
  if (setup_.onExtrasFilled) setup_.onExtrasFilled(gameID);
}

void LiveRunReportCenter::noteReadyCheck(const std::vector<std::string>& lines,
                                         const std::string& gameID) {
  // Changes only the running context. The lines reach the log when closeLoggedPlay copies them,
  // and the question through the same context in endSession.
  const auto running = sessions_.find(gameID);
  if (running != sessions_.end()) running->second.conditions = lines;
}

void LiveRunReportCenter::closeLoggedPlay(const RunContext& context, const Date& ended,
                                          bool closedAtStart) {
  const auto game = log_.games.find(context.gameID);
  if (game == log_.games.end()) return;
  RunSession* session = nullptr;
  for (RunSession& logged : game->second) {
    // Requires an open entry with this exact start, so a play that is already closed isn't closed
    // again.
    if (logged.outcome == RunSession::Outcome::open && logged.started() == context.started) {
      session = &logged;
      break;
    }
  }
  if (!session) return;
  session->context.conditions = context.conditions;
  session->ended = ended;
  session->outcome =
      closedAtStart ? RunSession::Outcome::closedAtStart : RunSession::Outcome::played;
  if (setup_.probe && setup_.probe->program) {
    if (setup_.background) {
      // Saved before the probe runs, so the end and the outcome don't wait for the program stamp.
      // setProgram writes again if a stamp arrives.
      saveLog();
      runOffMain([weak = weak_from_this(), main = setup_.main, program = setup_.probe->program,
                  gameID = context.gameID, started = context.started] {
        const auto stamp = program(gameID);
        if (!stamp) return;
        main->post([weak, gameID, started, stamp = *stamp] {
          if (auto self = weak.lock()) self->setProgram(gameID, started, stamp);
        });
      });
      return;
    }
    if (const auto stamp = setup_.probe->program(context.gameID)) session->extras.program = stamp;
  }
  saveLog();
}

bool LiveRunReportCenter::askDue(const std::optional<RunReports::AskMark>& mark,
                                 const std::string& engine, const Date& now) {
  // A mark holds back a question only for the same engine and only until askAgainAfter has passed;
  // at exactly that age the question is due again. A changed engine makes it due at once.
  return !mark || mark->engine != engine || now.secondsSince(mark->date) >= askAgainAfter;
}

LiveRunReportCenter::FollowUp LiveRunReportCenter::followUp(
    bool closedAtStart, bool stopped, bool untested, bool firstAskDue, bool askHowItRan,
    const std::optional<RunReports::AskMark>& mark, const std::string& engine, double played,
    const Date& now) {
  const bool due = askDue(mark, engine, now);
  // A long play leads to a question even if it was stopped. When one isn't due or asking is off, a
  // long play falls through to none, not to an offer.
  if (askHowItRan && !closedAtStart && played >= longPlay && due) return FollowUp::ask;
  // From minimumPlayed up to but not including longPlay, a question is asked only for the first
  // play of an untested game; otherwise a report is merely offered. Shorter, stopped or failed
  // starts give neither.
  if (!closedAtStart && !stopped && played >= minimumPlayed && played < longPlay)
    return untested && firstAskDue && askHowItRan && due ? FollowUp::ask : FollowUp::offerReport;
  return FollowUp::none;
}

std::optional<RunQuestion> LiveRunReportCenter::endSession(const std::string& gameID,
                                                           const Date& ended, bool closedAtStart,
                                                           bool stopped, bool untested,
                                                           bool askHowItRan) {
  const auto running = sessions_.find(gameID);
  if (running == sessions_.end()) return std::nullopt;
  // Copied before the erase, which destroys the stored context. A second end for the same play
  // finds nothing and returns none.
  const RunContext context = running->second;
  sessions_.erase(running);
  // The erase comes first in the condition, so the first-play flag is used up even when the game
  // has been asked before.
  const bool firstAskDue = firstPlays_.erase(gameID) > 0 && !state_.firstAsked.contains(gameID);
  closeLoggedPlay(context, ended, closedAtStart);
  // A clock set back during the play would give a negative time, so it is held at 0.
  const double played = std::max(0.0, ended.secondsSince(context.started));
  const RunQuestion question{.context = context, .played = played, .ended = ended};
  if (offered_ && offered_->gameID() == gameID) offered_.reset();
  std::optional<RunReports::AskMark> mark;
  if (const auto found = state_.asked.find(gameID); found != state_.asked.end())
    mark = found->second;
  switch (followUp(closedAtStart, stopped, untested, firstAskDue, askHowItRan, mark,
                   context.engine, played, ended)) {
    case FollowUp::ask:
      state_.pending = question;
      // Only a short first play uses up the one-time question. The mark in asked isn't touched
      // here; it is set when the player answers or dismisses.
      if (firstAskDue && question.isShortSession()) state_.firstAsked.insert(gameID);
      save();
      return question;
    case FollowUp::offerReport:
      // Kept in memory only, so an offer doesn't survive a restart, while a pending question is
      // saved.
      offered_ = question;
      return std::nullopt;
    case FollowUp::none:
      return std::nullopt;
  }
  return std::nullopt;
}

// ---- Questions.

std::optional<RunQuestion> LiveRunReportCenter::pendingQuestion(const Date& now) {
  if (!state_.pending) return std::nullopt;
  if (now.secondsSince(state_.pending->ended) < questionLifetime) return state_.pending;
  // Expiry happens on reading: the first call after the lifetime clears the question and saves, so
  // this getter can write to disk.
  state_.pending.reset();
  save();
  return std::nullopt;
}

std::optional<RunQuestion> LiveRunReportCenter::offeredQuestion(const std::string& gameID,
                                                                const Date& now) {
  if (!offered_ || offered_->gameID() != gameID) return std::nullopt;
  if (now.secondsSince(offered_->ended) < questionLifetime) return offered_;
  offered_.reset();
  return std::nullopt;
}

std::optional<RunQuestion> LiveRunReportCenter::recentSessionQuestion(const std::string& gameID,
                                                                      const Date& now) {
  const auto game = log_.games.find(gameID);
  if (game == log_.games.end() || game->second.empty()) return std::nullopt;
  const RunSession& newest = game->second.front();
  // Only the newest play counts. If it is still open, or ended too long ago, no older play is
  // tried in its place.
  if (newest.outcome == RunSession::Outcome::open || !newest.ended ||
      now.secondsSince(*newest.ended) >= questionLifetime)
    return std::nullopt;
  return RunQuestion{
      .context = newest.context, .played = newest.playedSeconds(), .ended = *newest.ended};
}

void LiveRunReportCenter::dismissQuestion(const std::string& gameID, const Date& now) {
  const bool ownsPending = state_.pending && state_.pending->gameID() == gameID;
  std::string engine;
  // The mark needs an engine for askDue to compare: the waiting question's own, or else the one in
  // the earlier mark.
  if (ownsPending)
    engine = state_.pending->context.engine;
  else if (const auto found = state_.asked.find(gameID); found != state_.asked.end())
    engine = found->second.engine;
  state_.asked[gameID] = RunReports::AskMark{.date = now, .engine = engine};
  if (ownsPending) state_.pending.reset();
  save();
}

// ---- Answers.

std::vector<RunReport>::iterator LiveRunReportCenter::find(const UUID& id) {
  // The iterator points into state_.reports, so inserting or erasing a report makes it unusable.
  return std::find_if(state_.reports.begin(), state_.reports.end(),
                      [&](const RunReport& report) { return report.id == id; });
}

std::vector<RunReport>::const_iterator LiveRunReportCenter::find(const UUID& id) const {
  return std::find_if(state_.reports.begin(), state_.reports.end(),
                      [&](const RunReport& report) { return report.id == id; });
}

std::optional<RunReport> LiveRunReportCenter::report(const UUID& id) const {
  const auto found = find(id);
  if (found == state_.reports.end()) return std::nullopt;
  return *found;
}

std::optional<RunReport> LiveRunReportCenter::latestReport(const std::string& gameID) const {
  // New reports go in at the front, so the first match is the game's latest.
  for (const RunReport& report : state_.reports)
    if (report.context.gameID == gameID) return report;
  return std::nullopt;
}

std::optional<RunReport> LiveRunReportCenter::record(const std::string& gameID, RunVerdict verdict,
                                                     const std::string& note, const Date& now,
                                                     const std::optional<RunContext>& context,
                                                     const UUID& id, bool useLog,
                                                     bool withLogs) {
  // An id already in use is refused, so repeating the same answer adds no second report.
  if (find(id) != state_.reports.end()) return std::nullopt;
  // The waiting question comes first, then the offer, then the recent play from the log if useLog
  // allows it. This is a copy, so clearing the pending question or the offer below doesn't affect
  // it.
  std::optional<RunQuestion> question;
  if (state_.pending && state_.pending->gameID() == gameID)
    question = state_.pending;
  else if (auto offered = offeredQuestion(gameID, now))
    question = offered;
  else if (useLog)
    question = recentSessionQuestion(gameID, now);
  // The context of the question wins over the one passed in, since it describes the play as it
  // was; the caller's fills only a missing app id. With neither there is nothing to report on.
  std::optional<RunContext> chosen = question ? std::optional(question->context) : context;
  if (!chosen) return std::nullopt;
  if (!chosen->steamAppID && context) chosen->steamAppID = context->steamAppID;

  RunReport made{.id = id,
                 .context = *chosen,
                 .verdict = verdict,
                 .note = firstCharacters(note, RunReport::maxNoteLength),
                 .answered = now,
                 .withLogs = withLogs};
  if (question) made.played = question->played;
  state_.reports.insert(state_.reports.begin(), made);
  if (state_.reports.size() > maxReports) state_.reports.resize(maxReports);
  // Answering counts as having been asked, which holds back the next question for this engine.
  state_.asked[gameID] = RunReports::AskMark{.date = now, .engine = made.context.engine};
  if (state_.pending && state_.pending->gameID() == gameID) state_.pending.reset();
  if (offered_ && offered_->gameID() == gameID) offered_.reset();
  save();
  // A report from a question marks exactly that play. One without a question passes no start, and
  // markVerdict chooses the play itself.
  markVerdict(verdict, gameID,
              question ? std::optional(question->context.started) : std::nullopt, now);
  return made;
}

void LiveRunReportCenter::markVerdict(RunVerdict verdict, const std::string& gameID,
                                      const std::optional<Date>& started, const Date& now) {
  const auto game = log_.games.find(gameID);
  if (game == log_.games.end() || game->second.empty()) return;
  RunSession* session = nullptr;
  if (started) {
    session = loggedPlay(gameID, *started);
  } else {
    RunSession& newest = game->second.front();
    // Without a start only the newest play qualifies, and only if it is open or ended within the
    // question lifetime, so a late answer doesn't land on an old play.
    if (newest.outcome == RunSession::Outcome::open ||
        (newest.ended && now.secondsSince(*newest.ended) < questionLifetime))
      session = &newest;
  }
  if (!session) return;
  session->verdict = verdict;
  saveLog();
}

void LiveRunReportCenter::markShared(const RunReport& shared, RunReportChannel channel,
                                     const Date& now) {
  // Looks the report up again by id, because the one passed in is a copy and changes to it
  // wouldn't be kept.
  const auto found = find(shared.id);
  if (found == state_.reports.end()) return;
  if (channel == RunReportChannel::mail)
    found->mailed = now;
  else
    found->openedOnGitHub = now;
  save();
}

// ---- The run-session log.

std::vector<RunSession> LiveRunReportCenter::loggedSessions(const std::string& gameID) const {
  const auto game = log_.games.find(gameID);
  return game == log_.games.end() ? std::vector<RunSession>{} : game->second;
}

bool LiveRunReportCenter::applyAliases(const std::map<std::string, std::string>& aliases) {
  // Compared first, so that a table which changes nothing causes no write.
  if (RunSessionLog remapped = log_.remapped(aliases); !(remapped == log_)) {
    log_ = std::move(remapped);
    saveLog();
  }
  RunReports keyed = RunRecords::applyingAliases(state_, aliases);
  if (keyed == state_) return false;
  state_ = std::move(keyed);
  auto aliasOf = [&](const std::string& id) -> std::optional<std::string> {
    const auto found = aliases.find(id);
    if (found == aliases.end() || found->second == id) return std::nullopt;
    return found->second;
  };
  // Map keys can't be changed in place, so the running plays are moved into a new map. The id
  // inside each context and the first-play flag must change along with the key, or endSession
  // would miss them.
  std::map<std::string, RunContext> moved;
  for (auto& [gameID, context] : sessions_) {
    if (auto alias = aliasOf(gameID)) {
      context.gameID = *alias;
      if (firstPlays_.erase(gameID) > 0) firstPlays_.insert(*alias);
      moved[*alias] = std::move(context);
    } else {
      moved[gameID] = std::move(context);
    }
  }
  sessions_ = std::move(moved);
  if (offered_) {
    if (auto alias = aliasOf(offered_->context.gameID)) offered_->context.gameID = *alias;
  }
  save();
  return true;
}

// ---- Run changes.

std::optional<RunChangesReport> LiveRunReportCenter::changesReport(
    const std::string& gameID, const std::vector<LastRun>& history,
    const std::optional<RunSession>& failing, const RunChangesNow& now) const {
  const auto dismissed = log_.dismissed.find(gameID);
  return RunChanges::report(
      loggedSessions(gameID), history, failing, now,
      dismissed == log_.dismissed.end() ? std::nullopt : std::optional(dismissed->second));
}

void LiveRunReportCenter::dismissChanges(const std::string& gameID, const Date& upTo) {
  const auto there = log_.dismissed.find(gameID);
  // Dismissing the same play again writes nothing.
  if (there != log_.dismissed.end() && there->second == upTo) return;
  log_.dismissed[gameID] = upTo;
  saveLog();
}

// ---- Undo.

std::optional<RunReportCenter::UndoPoint> LiveRunReportCenter::undoPoint(const std::string& gameID,
                                                                         const Date& now) {
  // Must be taken before record, which clears the question, replaces the ask mark and sets a
  // verdict. undo needs the values from before that.
  UndoPoint point;
  // Verdicts are keyed by the start of their play. A play missing from this map had none, and undo
  // clears its verdict again.
  for (const RunSession& session : loggedSessions(gameID)) {
    if (session.verdict)
      point.verdicts[session.started().secondsSinceReference] = *session.verdict;
    else
      point.verdicts.erase(session.started().secondsSinceReference);
  }
  if (state_.pending && state_.pending->gameID() == gameID) point.pending = state_.pending;
  point.offered = offeredQuestion(gameID, now);
  if (const auto found = state_.asked.find(gameID); found != state_.asked.end())
    point.askMark = found->second;
  return point;
}

UUID LiveRunReportCenter::hold(const RunReport& report, const UndoPoint& point) {
  const UUID token = UUID::random();
  // A new hold on the same report replaces the earlier one and its token.
  waiting_[key(report.id)] = Hold{.undo = point, .token = token};
  return token;
}

bool LiveRunReportCenter::isHeld(const UUID& id) const { return waiting_.contains(key(id)); }

bool LiveRunReportCenter::releaseHold(const UUID& id, const UUID& token) {
  const auto held = waiting_.find(key(id));
  // The token ties a release to one particular hold, so a caller with a token from a replaced hold
  // can't end the current one.
  if (held == waiting_.end() || !(held->second.token == token)) return false;
  waiting_.erase(held);
  return true;
}

std::optional<RunReport> LiveRunReportCenter::undo(const UUID& id) {
  const auto held = waiting_.find(key(id));
  if (held == waiting_.end()) return std::nullopt;
  // Copied because the next line destroys the hold that owns it.
  const UndoPoint point = held->second.undo;
  waiting_.erase(held);
  const auto found = find(id);
  if (found == state_.reports.end()) return std::nullopt;
  const RunReport removed = *found;
  const std::string& gameID = removed.context.gameID;
  // Reports are newest first, so those in front of this one are newer. If one is for the same
  // game, the mark and verdicts may be its work: after answers A and B, undoing A removes only A's
  // report.
  const bool newerStands = std::any_of(state_.reports.begin(), found, [&](const RunReport& other) {
    return other.context.gameID == gameID;
  });
  state_.reports.erase(found);
  if (!newerStands) {
    // A question that has come up since the answer isn't overwritten by the restored one.
    if (point.pending && !state_.pending) state_.pending = point.pending;
    if (point.offered && !offered_) offered_ = point.offered;
    // No earlier mark means the game hadn't been asked, so the mark that the answer set is
    // removed, not just reset.
    if (point.askMark)
      state_.asked[gameID] = *point.askMark;
    else
      state_.asked.erase(gameID);
    if (const auto game = log_.games.find(gameID); game != log_.games.end()) {
      bool changed = false;
      for (RunSession& session : game->second) {
        // Sets each logged play back to its verdict in the snapshot, or to none, and saves the log
        // only if one differed.
        const auto verdict = point.verdicts.find(session.started().secondsSinceReference);
        const std::optional<RunVerdict> back =
            verdict == point.verdicts.end() ? std::nullopt : std::optional(verdict->second);
        if (session.verdict != back) {
          session.verdict = back;
          changed = true;
        }
      }
      if (changed) saveLog();
    }
  }
  save();
  return removed;
}

// ---- List sending.

void LiveRunReportCenter::markToList(const UUID& id) {
  const auto found = find(id);
  if (found == state_.reports.end() || found->toList) return;
  found->toList = true;
  save();
}

std::vector<RunReport> LiveRunReportCenter::reportsToSend(const Date& now) const {
  std::vector<RunReport> listable;
  std::set<std::string> claimed;
  for (const RunReport& report : state_.reports) {
    // The newest report claims its game even when it can't be sent itself, so an older opinion
    // isn't sent in its place. If the newest isn't meant for the list but the one before is,
    // neither is returned.
    if (!claimed.insert(report.context.gameID).second) continue;
    if (report.toList && !report.listed && report.context.steamAppID &&
        now.secondsSince(report.answered) < listWindow && !waiting_.contains(key(report.id)) &&
        !sending_.contains(key(report.id)))
      listable.push_back(report);
  }
  return listable;
}

bool LiveRunReportCenter::hasNewerListed(const UUID& id) const {
  const auto found = find(id);
  if (found == state_.reports.end()) return false;
  return std::any_of(state_.reports.begin(), found, [&](const RunReport& other) {
    // Looks at the wish to be listed, not at the listed date, so a newer report still waiting to
    // be sent counts too.
    return other.context.gameID == found->context.gameID && other.toList;
  });
}

bool LiveRunReportCenter::beginSending(const UUID& id) {
  // A report that may still be undone, or that is already on its way, can't be started.
  if (waiting_.contains(key(id)) || sending_.contains(key(id))) return false;
  const auto found = find(id);
  if (found == state_.reports.end() || found->listed || hasNewerListed(id)) return false;
  // True reserves the report until endSending is called with the same id. The reservation lives in
  // memory only, so a restart clears it.
  sending_.insert(key(id));
  return true;
}

void LiveRunReportCenter::endSending(const UUID& id) { sending_.erase(key(id)); }

void LiveRunReportCenter::markListed(const UUID& id, const Date& now) {
  const auto found = find(id);
  if (found == state_.reports.end()) return;
  // This date is what keeps a sent report from being offered again; endSending alone only lifts
  // the reservation.
  found->listed = now;
  save();
}

}  // namespace ombrel
