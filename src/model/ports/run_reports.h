// The run-report centre: the facts of each play, the "How did it run?" question, the stored
// run reports with their undo holds, and which of them wait to be listed for other players.
// The model only sequences these; the centre owns the state.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/uuid.h"
#include "compat/player_reports.h"
#include "core/store.h"

namespace ombrel {

// The facts of one play.
struct RunContext {
  std::string gameID{};
  std::optional<std::int64_t> steamAppID{};
  Date started{};
  std::string title{};
  std::optional<std::string> catalogID{};
  std::string engine{};
  std::string appVersion{};
  std::string mac{};
  std::string macOS{};
  std::vector<std::string> settings{};
  bool firstSession = false;
  std::vector<std::string> conditions{};
  bool operator==(const RunContext&) const = default;

  // The engine a report names: the session's engine when it differs from the installed one,
  // else the installed version (marked when it is the previous one), else "Not installed".
  static std::string engineText(const std::optional<std::string>& session,
                                const std::optional<std::string>& installed, bool usingPrevious);
};

// The pending question how a play went.
struct RunQuestion {
  RunContext context{};
  double played = 0;
  Date ended{};
  const std::string& gameID() const { return context.gameID; }
  bool operator==(const RunQuestion&) const = default;
};

struct RunReport {
  UUID id{};
  RunContext context{};
  RunVerdict verdict = RunVerdict::great;
  std::string note{};
  Date answered{};
  bool withLogs = false;
  bool toList = false;
  std::optional<Date> listed{};
  bool operator==(const RunReport&) const = default;
};

enum class RunReportChannel { mail, gitHub };

class RunReportCenter {
 public:
  // What a report's undo puts back for its game.
  struct UndoPoint {
    std::map<double, RunVerdict> verdicts{};
    std::optional<RunQuestion> pending{};
    std::optional<RunQuestion> offered{};
    std::optional<Date> askMark{};
    bool operator==(const UndoPoint&) const = default;
  };

  virtual ~RunReportCenter() = default;

  // Seconds a shared report waits before it leaves.
  virtual double undoWait() const { return 5; }

  virtual std::optional<RunQuestion> pendingQuestion(const Date& now) = 0;
  virtual void noteReadyCheck(const std::vector<std::string>& lines, const std::string& gameID) = 0;

  // Sessions and questions.
  virtual void beginSession(const RunContext&, double) {}
  virtual std::optional<RunQuestion> endSession(const std::string&, const Date&, bool, bool, bool,
                                                bool) {
    return std::nullopt;
  }
  virtual std::optional<RunQuestion> offeredQuestion(const std::string&, const Date&) {
    return std::nullopt;
  }
  virtual std::optional<RunQuestion> recentSessionQuestion(const std::string&, const Date&) {
    return std::nullopt;
  }
  virtual void dismissQuestion(const std::string&, const Date&) {}
  static bool isUnsure(const std::optional<Support>& support) {
    return !support || *support == Support::preview;
  }

  // Reports.
  virtual std::optional<UndoPoint> undoPoint(const std::string&, const Date&) {
    return std::nullopt;
  }
  virtual std::optional<RunReport> report(const UUID&) const { return std::nullopt; }
  // The stored report, or none when the id is taken or no context is known.
  virtual std::optional<RunReport> record(const std::string&, RunVerdict, const std::string&,
                                          const Date&, const std::optional<RunContext>&,
                                          const UUID&, bool, bool) {
    return std::nullopt;
  }
  virtual void markToList(const UUID&) {}
  // The token of the hold that keeps the report in its undo window.
  virtual UUID hold(const RunReport&, const UndoPoint&) { return UUID::random(); }
  virtual bool releaseHold(const UUID&, const UUID&) { return false; }
  virtual bool hasNewerListed(const UUID&) const { return false; }
  virtual bool beginSending(const UUID&) { return false; }
  virtual void endSending(const UUID&) {}
  virtual void markListed(const UUID&, const Date&) {}
  virtual std::optional<RunReport> undo(const UUID&) { return std::nullopt; }
  virtual std::vector<RunReport> reportsToSend(const Date&) const { return {}; }
  virtual std::optional<RunReport> latestReport(const std::string&) const { return std::nullopt; }
  virtual void markShared(const RunReport&, RunReportChannel, const Date&) {}
};

// Stand-in until run reports exist: no question, nothing recorded.
class RunReportCenterStandIn : public RunReportCenter {
 public:
  std::optional<RunQuestion> pendingQuestion(const Date&) override { return std::nullopt; }
  void noteReadyCheck(const std::vector<std::string>&, const std::string&) override {}
};

}  // namespace ombrel
