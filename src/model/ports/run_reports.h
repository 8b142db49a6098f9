// The run-report centre: the facts of each play, the "How did it run?" question, the stored
// run reports with their undo holds, and which of them wait to be listed for other players.
// The model only sequences these; the centre owns the state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "base/date.h"
#include "base/enum_text.h"
#include "base/uuid.h"
#include "compat/game_page_facts.h"
#include "compat/game_setting_key.h"
#include "compat/player_reports.h"
#include "compat/program_stamps.h"
#include "core/store.h"

namespace ombrel {

template <>
struct EnumText<RunVerdict> {
  static constexpr std::array cases{std::pair{RunVerdict::great, "great"},
                                    std::pair{RunVerdict::playable, "playable"},
                                    std::pair{RunVerdict::problems, "problems"}};
};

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
  // Below ten minutes: asked about only in a few cases, and worded as a short play.
  static bool isShort(double played) { return played < 600; }
  bool isShortSession() const { return isShort(played); }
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
  // The play's length when the report answers a question.
  std::optional<double> played{};
  std::optional<Date> mailed{};
  std::optional<Date> openedOnGitHub{};
  bool operator==(const RunReport&) const = default;

  // Characters of the note a stored report keeps.
  static constexpr std::size_t maxNoteLength = 2000;
  // The shorter limit one mode of the report sheet applies.
  static constexpr std::size_t shortNoteLength = 500;
};

enum class RunReportChannel { mail, gitHub };

template <>
struct EnumText<RunReportChannel> {
  static constexpr std::array cases{std::pair{RunReportChannel::mail, "mail"},
                                    std::pair{RunReportChannel::gitHub, "gitHub"}};
};

// Everything run-reports.json keeps: the reports newest first, the question waiting for an
// answer, when each game was last asked about, and the games whose short first play was.
struct RunReports {
  struct AskMark {
    Date date{};
    // The engine text of the play asked about.
    std::string engine{};
    bool operator==(const AskMark&) const = default;
  };

  static constexpr std::int64_t currentSchema = 1;

  std::int64_t schema = currentSchema;
  std::vector<RunReport> reports{};
  std::optional<RunQuestion> pending{};
  std::map<std::string, AskMark> asked{};
  std::set<std::string> firstAsked{};
  bool operator==(const RunReports&) const = default;
};

// The main display when a play started, in device pixels.
struct RunDisplay {
  bool builtIn = false;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t refresh = 0;
  bool operator==(const RunDisplay&) const = default;
};

struct RunPower {
  bool onBattery = false;
  bool lowPowerMode = false;
  // Serious or critical heat.
  bool hot = false;
  bool operator==(const RunPower&) const = default;
};

// Facts measured around a play; each absent when it wasn't measured.
struct RunExtras {
  std::optional<std::string> gameBuild{};
  std::optional<ProgramStamps::Stamp> program{};
  // Sorted; empty when measured and none were found.
  std::optional<std::vector<std::string>> components{};
  std::optional<std::string> store{};
  std::optional<ProgramStamps::Stamp> storeClient{};
  std::optional<std::string> macOSBuild{};
  std::optional<RunDisplay> display{};
  std::optional<RunPower> power{};
  bool operator==(const RunExtras&) const = default;

  // Takes the other's value for every field still absent; present fields stay.
  void fill(const RunExtras& other) {
    if (!gameBuild) gameBuild = other.gameBuild;
    if (!program) program = other.program;
    if (!components) components = other.components;
    if (!store) store = other.store;
    if (!storeClient) storeClient = other.storeClient;
    if (!macOSBuild) macOSBuild = other.macOSBuild;
    if (!display) display = other.display;
    if (!power) power = other.power;
  }
};

// One logged play.
struct RunSession {
  enum class Outcome { open, played, closedAtStart, didntStart };

  RunContext context{};
  RunExtras extras{};
  std::optional<Date> ended{};
  Outcome outcome = Outcome::open;
  std::optional<RunVerdict> verdict{};
  bool operator==(const RunSession&) const = default;

  const Date& started() const { return context.started; }
  // From the start to the end; 0 while open and never negative.
  double playedSeconds() const {
    if (!ended) return 0;
    const double seconds = ended->secondsSince(context.started);
    return seconds > 0 ? seconds : 0;
  }
};

template <>
struct EnumText<RunSession::Outcome> {
  static constexpr std::array cases{std::pair{RunSession::Outcome::open, "open"},
                                    std::pair{RunSession::Outcome::played, "played"},
                                    std::pair{RunSession::Outcome::closedAtStart, "closedAtStart"},
                                    std::pair{RunSession::Outcome::didntStart, "didntStart"}};
};

// A one-click remedy offered with a change: put a game setting back, or go back to the
// previous engine.
struct RunFix {
  struct ResetSetting {
    GameSettingKey key;
    bool operator==(const ResetSetting&) const = default;
  };
  struct UsePreviousEngine {
    bool operator==(const UsePreviousEngine&) const = default;
  };
  std::variant<ResetSetting, UsePreviousEngine> value;

  static RunFix resetSetting(GameSettingKey key) { return {ResetSetting{key}}; }
  static RunFix usePreviousEngine() { return {UsePreviousEngine{}}; }
  bool operator==(const RunFix&) const = default;
};

// One difference between a game's last good play and a bad one.
struct RunChange {
  // Also the order the list is shown in.
  enum class Kind { game, engine, app, macOS, setting, components, store, display, power, conditions };

  Kind kind = Kind::game;
  std::optional<std::string> name{};
  std::optional<std::string> before{};
  std::optional<std::string> after{};
  std::optional<RunFix> fix{};
  // The current state already matches the good play for this item.
  bool settled = false;
  bool operator==(const RunChange&) const = default;

  // "4|Frame rate limit": the kind's number and the name.
  std::string id() const {
    return std::to_string(static_cast<int>(kind)) + "|" + name.value_or("");
  }
  // Kind, name, before and after: what decides whether a dismissed report may come back.
  std::string matchKey() const {
    return id() + "|" + before.value_or("") + "|" + after.value_or("");
  }
};

// What the app would run now, which decides what is settled and which fixes apply.
struct RunChangesNow {
  std::optional<std::string> engine{};
  std::optional<std::string> previousEngine{};
  bool usingPrevious = false;
  // The game's setting lines now; absent when not known (then nothing is settled).
  std::optional<std::vector<std::string>> settings{};
  bool operator==(const RunChangesNow&) const = default;

  const std::optional<std::string>& engineInUse() const {
    return usingPrevious ? previousEngine : engine;
  }
};

// Why a play counts as bad.
struct RunTrouble {
  struct Slower {
    double before = 0;
    double after = 0;
    bool operator==(const Slower&) const = default;
  };
  struct DidntStart {
    bool operator==(const DidntStart&) const = default;
  };
  struct ClosedAtStart {
    bool operator==(const ClosedAtStart&) const = default;
  };
  struct Problems {
    bool operator==(const Problems&) const = default;
  };
  std::variant<Slower, DidntStart, ClosedAtStart, Problems> value = Problems{};

  static RunTrouble slower(double before, double after) { return {Slower{before, after}}; }
  static RunTrouble didntStart() { return {DidntStart{}}; }
  static RunTrouble closedAtStart() { return {ClosedAtStart{}}; }
  static RunTrouble problems() { return {Problems{}}; }
  // The same case; the rates of two slower troubles aren't compared.
  bool sameKind(const RunTrouble& other) const { return value.index() == other.value.index(); }
  bool operator==(const RunTrouble&) const = default;
};

// What changed since a game last ran well, as the game page shows it.
struct RunChangesReport {
  std::string gameID{};
  RunTrouble trouble{};
  // When the good play and the bad one ended (their starts when they have no end).
  Date goodEnded{};
  Date badEnded{};
  std::vector<RunChange> changes{};
  bool operator==(const RunChangesReport&) const = default;

  bool nothingChanged() const { return changes.empty(); }
};

class RunReportCenter {
 public:
  // What a report's undo puts back for its game.
  struct UndoPoint {
    std::map<double, RunVerdict> verdicts{};
    std::optional<RunQuestion> pending{};
    std::optional<RunQuestion> offered{};
    std::optional<RunReports::AskMark> askMark{};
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
  // Newest first.
  virtual std::vector<RunReport> reports() const { return {}; }

  // The game's logged plays, newest first.
  virtual std::vector<RunSession> loggedSessions(const std::string&) const { return {}; }
  // Follows games to their new ids; true when the reports changed.
  virtual bool applyAliases(const std::map<std::string, std::string>&) { return false; }
  // Returns once every write already queued has run; the app calls it as it quits.
  virtual void flush() {}

  // What changed since the game last ran well, from its logged plays and recent runs; a
  // launch that has just failed comes as `failing`. None when there is nothing to tell.
  virtual std::optional<RunChangesReport> changesReport(const std::string&,
                                                        const std::vector<LastRun>&,
                                                        const std::optional<RunSession>&,
                                                        const RunChangesNow&) const {
    return std::nullopt;
  }
  // The player closed the change card of the bad play that ended at `upTo`.
  virtual void dismissChanges(const std::string&, const Date&) {}

  // What a play's record measures as it starts: the quick facts on the main thread, and the
  // file facts, which are slow and may be read on any thread; empty when none are measured.
  virtual RunExtras startExtras(const RunContext&) { return {}; }
  virtual std::function<RunExtras(const RunContext&)> fileFacts() const { return {}; }
};

// Stand-in until run reports exist: no question, nothing recorded.
class RunReportCenterStandIn : public RunReportCenter {
 public:
  std::optional<RunQuestion> pendingQuestion(const Date&) override { return std::nullopt; }
  void noteReadyCheck(const std::vector<std::string>&, const std::string&) override {}
};

}  // namespace ombrel
