// The run-report centre: follows every play from its start to the player's verdict, keeps
// the reports, the waiting question and the run-session log across launches, holds a shared
// verdict undoable for a few seconds and keeps the books of what was sent to the list.
// Every member runs on the main thread; only the log writes and the probe's slow facts run
// elsewhere, and their results come back through the main queue.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/json_store.h"
#include "base/main_queue.h"
#include "base/serial_queue.h"
#include "model/ports/run_reports.h"
#include "play/run_probe.h"
#include "play/run_records.h"

namespace ombrel {

class LiveRunReportCenter final : public RunReportCenter,
                                  public std::enable_shared_from_this<LiveRunReportCenter> {
 public:
  enum class FollowUp { none, ask, offerReport };

  struct Hold {
    UndoPoint undo;
    UUID token;
    bool operator==(const Hold&) const = default;
  };

  static constexpr double longPlay = 600;
  static constexpr double askAgainAfter = 1'209'600;
  static constexpr double questionLifetime = 259'200;
  static constexpr std::size_t maxReports = 200;
  static constexpr double listWindow = 2'592'000;
  static constexpr double defaultUndoWait = 5;
  static constexpr double minimumPlayed = 60;
  // Posted with the game id whenever facts gathered after a play was logged change it.
  static constexpr std::string_view extrasFilled = "app.ombrel.run-changes.filled";

  struct Setup {
    std::optional<JSONStore> store{};
    std::optional<JSONStore> logStore{};
    std::optional<RunProbe> probe{};
    // Log writes on the centre's own queue, the probe's slow facts off the main thread.
    bool background = false;
    // Where background results come back; required when background is true.
    std::shared_ptr<MainQueue> main{};
    // Runs the probe's slow work off the main thread; a queue of the centre's own when empty.
    std::function<void(std::function<void()>)> offMain{};
    // Told the game id each time extrasFilled is posted.
    std::function<void(const std::string&)> onExtrasFilled{};
  };

  static std::shared_ptr<LiveRunReportCenter> make(Setup setup);
  // The app's centre over run-reports.json and run-changes.json of the data root, with the
  // live probe and background work; without a store, one that keeps everything in memory.
  static std::shared_ptr<LiveRunReportCenter> live(std::optional<JSONStore> store,
                                                   std::shared_ptr<MainQueue> main,
                                                   RunProbe::Sources sources);
  static JSONStore defaultStore();

  ~LiveRunReportCenter() override;

  // Returns once every log write queued so far has run.
  void flush() override;
  // Sets who is told when extrasFilled is posted, once the one to tell exists.
  void setOnExtrasFilled(std::function<void(const std::string&)> tell) {
    setup_.onExtrasFilled = std::move(tell);
  }

  // Plays.
  void beginSession(const RunContext& context, double playedBefore) override;
  std::optional<RunQuestion> endSession(const std::string& gameID, const Date& ended,
                                        bool closedAtStart, bool stopped, bool untested,
                                        bool askHowItRan) override;
  void noteReadyCheck(const std::vector<std::string>& lines, const std::string& gameID) override;

  static FollowUp followUp(bool closedAtStart, bool stopped, bool untested, bool firstAskDue,
                           bool askHowItRan, const std::optional<RunReports::AskMark>& mark,
                           const std::string& engine, double played, const Date& now);
  static bool askDue(const std::optional<RunReports::AskMark>& mark, const std::string& engine,
                     const Date& now);
  static bool hasPlayedBefore(const std::vector<RunSession>& sessions, const Date& before,
                              double playedBefore);

  // Questions.
  std::optional<RunQuestion> pendingQuestion(const Date& now) override;
  std::optional<RunQuestion> offeredQuestion(const std::string& gameID, const Date& now) override;
  std::optional<RunQuestion> recentSessionQuestion(const std::string& gameID,
                                                   const Date& now) override;
  void dismissQuestion(const std::string& gameID, const Date& now) override;

  // Answers.
  std::optional<RunReport> record(const std::string& gameID, RunVerdict verdict,
                                  const std::string& note, const Date& now,
                                  const std::optional<RunContext>& context, const UUID& id,
                                  bool useLog, bool withLogs) override;
  std::optional<RunReport> report(const UUID& id) const override;
  std::optional<RunReport> latestReport(const std::string& gameID) const override;
  std::vector<RunReport> reports() const override { return state_.reports; }
  void markShared(const RunReport& report, RunReportChannel channel, const Date& now) override;

  // The run-session log.
  std::vector<RunSession> loggedSessions(const std::string& gameID) const override;
  bool applyAliases(const std::map<std::string, std::string>& aliases) override;

  // Run changes.
  std::optional<RunChangesReport> changesReport(const std::string& gameID,
                                                const std::vector<LastRun>& history,
                                                const std::optional<RunSession>& failing,
                                                const RunChangesNow& now) const override;
  void dismissChanges(const std::string& gameID, const Date& upTo) override;
  RunExtras startExtras(const RunContext& context) override;
  std::function<RunExtras(const RunContext&)> fileFacts() const override;

  // Undo and list sending.
  double undoWait() const override { return undoWait_; }
  std::optional<UndoPoint> undoPoint(const std::string& gameID, const Date& now) override;
  UUID hold(const RunReport& report, const UndoPoint& point) override;
  bool isHeld(const UUID& id) const;
  bool releaseHold(const UUID& id, const UUID& token) override;
  std::optional<RunReport> undo(const UUID& id) override;
  void markToList(const UUID& id) override;
  std::vector<RunReport> reportsToSend(const Date& now) const override;
  bool beginSending(const UUID& id) override;
  void endSending(const UUID& id) override;
  void markListed(const UUID& id, const Date& now) override;
  bool hasNewerListed(const UUID& id) const override;

  // What the files hold now.
  const RunReports& state() const { return state_; }
  const RunSessionLog& log() const { return log_; }

  void save();
  void saveLog();

 private:
  explicit LiveRunReportCenter(Setup setup);

  void fillExtras(const std::string& gameID, const Date& started, const RunExtras& extras);
  void setProgram(const std::string& gameID, const Date& started,
                  const ProgramStamps::Stamp& stamp);
  void closeLoggedPlay(const RunContext& context, const Date& ended, bool closedAtStart);
  void markVerdict(RunVerdict verdict, const std::string& gameID,
                   const std::optional<Date>& started, const Date& now);
  void runOffMain(std::function<void()> work);
  RunSession* loggedPlay(const std::string& gameID, const Date& started);
  std::vector<RunReport>::iterator find(const UUID& id);
  std::vector<RunReport>::const_iterator find(const UUID& id) const;

  Setup setup_;
  RunReports state_;
  std::map<std::string, RunContext> sessions_;
  RunSessionLog log_;
  std::optional<RunQuestion> offered_;
  std::set<std::string> firstPlays_;
  double undoWait_ = defaultUndoWait;
  std::map<std::string, Hold> waiting_;
  std::set<std::string> sending_;
  // Runs the log writes in order; made only for a centre that works in the background.
  std::unique_ptr<SerialQueue> disk_;
  std::unique_ptr<SerialQueue> probes_;
};

}  // namespace ombrel
