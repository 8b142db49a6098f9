// In-memory stand-ins for the run-report centre and the report service, for tests that follow
// a play to its question and its report.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/ports/player_reports.h"
#include "model/ports/run_reports.h"

namespace ombrel::testing {

// Keeps reports, questions, holds and the sending set in memory, as the centre does.
class FakeRunReportCenter : public RunReportCenter {
 public:
  std::optional<RunQuestion> pendingQuestion(const Date&) override { return pending; }
  void noteReadyCheck(const std::vector<std::string>&, const std::string&) override {}
  void beginSession(const RunContext& context, double) override { began.push_back(context.gameID); }
  // Asks when the play didn't fail, the caller wants a question and askOnEnd is on. The new
  // question replaces one still pending for another game, and its played time is a fixed 120
  // whatever beginSession was told.
  std::optional<RunQuestion> endSession(const std::string& gameID, const Date& ended, bool failed,
                                        bool, bool, bool ask) override {
    if (failed || !ask || !askOnEnd) return std::nullopt;
    pending = RunQuestion{.context = RunContext{.gameID = gameID, .steamAppID = appID},
                          .played = 120,
                          .ended = ended};
    return pending;
  }
  // Answers from what the test put in offered; the pending question plays no part.
  std::optional<RunQuestion> offeredQuestion(const std::string& gameID, const Date&) override {
    if (offered && offered->gameID() == gameID) return offered;
    return std::nullopt;
  }
  // Notes the call even when the pending question belongs to another game, which then stays
  // pending.
  void dismissQuestion(const std::string& gameID, const Date&) override {
    dismissed.push_back(gameID);
    if (pending && pending->gameID() == gameID) pending.reset();
  }
  // Has to be taken before record, which clears the pending question. A point taken afterwards
  // holds none, and undo would have nothing to bring back.
  std::optional<UndoPoint> undoPoint(const std::string& gameID, const Date&) override {
    UndoPoint point;
    if (pending && pending->gameID() == gameID) point.pending = pending;
    return point;
  }
  std::optional<RunReport> report(const UUID& id) const override {
    for (const RunReport& r : reports)
      if (r.id == id) return r;
    return std::nullopt;
  }
  // An id already recorded is refused, so a repeated answer can't add a second report. The context
  // of a pending question for this game wins over the one passed in; with neither there is nothing
  // to report on and the result is empty.
  std::optional<RunReport> record(const std::string& gameID, RunVerdict verdict,
                                  const std::string& note, const Date& answered,
                                  const std::optional<RunContext>& context, const UUID& id, bool,
                                  bool withLogs) override {
    if (report(id)) return std::nullopt;
    std::optional<RunContext> facts = context;
    if (pending && pending->gameID() == gameID) facts = pending->context;
    if (!facts) return std::nullopt;
    RunReport made{.id = id,
                   .context = *facts,
                   .verdict = verdict,
                   .note = note,
                   .answered = answered,
                   .withLogs = withLogs};
    // Newest first: latestReport, hasNewerListed and reportsToSend all rely on this order.
    reports.insert(reports.begin(), made);
    if (pending && pending->gameID() == gameID) pending.reset();
    return made;
  }
  void markToList(const UUID& id) override {
    edit(id, [](RunReport& r) { r.toList = true; });
  }
  // Holding the same report again replaces its token, so the earlier token no longer releases it.
  UUID hold(const RunReport& held, const UndoPoint& point) override {
    const UUID token = UUID::random();
    holds[held.id.lowercasedText()] = {token, point};
    return token;
  }
  // A stale or foreign token leaves the hold in place, and with it the chance to undo.
  bool releaseHold(const UUID& id, const UUID& token) override {
    auto found = holds.find(id.lowercasedText());
    if (found == holds.end() || !(found->second.first == token)) return false;
    holds.erase(found);
    return true;
  }
  // Walks from the newest report and stops at the one asked about, so older ones don't count. What
  // is looked for is toList, not a listed date. With C, B, A of one game and just C marked, A and
  // B get true and C gets false.
  bool hasNewerListed(const UUID& id) const override {
    const auto self = report(id);
    if (!self) return false;
    for (const RunReport& r : reports) {
      if (r.id == id) return false;
      if (r.context.gameID == self->context.gameID && r.toList) return true;
    }
    return false;
  }
  // Refuses an unknown, held, already sending or listed report, and one that a newer report has
  // overtaken. On success the id stays in the sending set, so a second call gets false until
  // endSending.
  bool beginSending(const UUID& id) override {
    const auto found = report(id);
    if (!found || holds.contains(id.lowercasedText()) || sending.contains(id.lowercasedText()) ||
        found->listed || hasNewerListed(id))
      return false;
    sending.insert(id.lowercasedText());
    return true;
  }
  void endSending(const UUID& id) override { sending.erase(id.lowercasedText()); }
  // Sets the date but leaves the sending set alone; endSending has to be called as well.
  void markListed(const UUID& id, const Date& at) override {
    edit(id, [&](RunReport& r) { r.listed = at; });
  }
  // Works while the report is held; after releaseHold it returns nothing and changes nothing.
  std::optional<RunReport> undo(const UUID& id) override {
    auto found = holds.find(id.lowercasedText());
    if (found == holds.end()) return std::nullopt;
    // Copied before the erase, which destroys the entry that found points to.
    const UndoPoint point = found->second.second;
    holds.erase(found);
    std::optional<RunReport> taken = report(id);
    std::erase_if(reports, [&](const RunReport& r) { return r.id == id; });
    // Brings back the question the answer had used up, replacing one that has become pending
    // since.
    if (point.pending) pending = point.pending;
    return taken;
  }
  std::vector<RunReport> reportsToSend(const Date&) const override {
    std::vector<RunReport> out;
    std::set<std::string> seen;
    for (const RunReport& r : reports) {
      // The game is marked as seen before the report is checked, so the newest report speaks for
      // its game even when it can't go out. If it is held, an older one marked toList isn't sent
      // in its place.
      if (!seen.insert(r.context.gameID).second) continue;
      if (r.toList && !r.listed && r.context.steamAppID && !holds.contains(r.id.lowercasedText()) &&
          !sending.contains(r.id.lowercasedText()))
        out.push_back(r);
    }
    return out;
  }
  std::optional<RunReport> latestReport(const std::string& gameID) const override {
    for (const RunReport& r : reports)
      if (r.context.gameID == gameID) return r;
    return std::nullopt;
  }

  // An unknown id changes nothing and isn't reported to the caller.
  void edit(const UUID& id, const std::function<void(RunReport&)>& change) {
    for (RunReport& r : reports)
      if (r.id == id) change(r);
  }

  // The Steam app id of the questions it asks.
  std::int64_t appID = 570;
  bool askOnEnd = true;
  std::optional<RunQuestion> pending;
  std::optional<RunQuestion> offered;
  std::vector<RunReport> reports;
  // Keyed by the lowercased id text, as is the sending set; each entry pairs the token that
  // releases the hold with the point undo returns to.
  std::map<std::string, std::pair<UUID, UndoPoint>> holds;
  std::set<std::string> sending;
  std::vector<std::string> began;
  std::vector<std::string> dismissed;
};

// Keeps every send until the test answers it.
class FakePlayerReports final : public PlayerReports {
 public:
  // One shape for both kinds of send; withPackage tells which overload was called.
  struct Send {
    UUID id;
    bool withPackage = false;
    std::function<void(Outcome, std::optional<LogsOutcome>)> answer;
  };
  bool canSend() const override { return sender; }
  bool canSendLogs() const override { return logsSender; }
  // The wrapper drops the logs outcome, so a test can answer both kinds of send with the same
  // call.
  void send(const PlayerReportPayload& payload, std::function<void(Outcome)> done) override {
    sends.push_back({payload.report.id, false,
                     [done](Outcome outcome, std::optional<LogsOutcome>) { done(outcome); }});
  }
  void send(const PlayerReportPayload& payload, const ReportLogs::Package&,
            std::function<void(Outcome, std::optional<LogsOutcome>)> done) override {
    sends.push_back({payload.report.id, true, std::move(done)});
  }
  // Calls done before returning, so callers meet their callback while still inside this call. The
  // count goes up first and is already right when the callback looks at it.
  void refreshBoard(bool, const Date&, std::function<void()> done) override {
    ++boardRefreshes;
    done();
  }

  bool sender = true;
  bool logsSender = true;
  std::vector<Send> sends;
  int boardRefreshes = 0;
};

}  // namespace ombrel::testing
