// The game page's run-change questions over the report centre, and the fixes of a change card.
#include <gtest/gtest.h>

#include <atomic>
#include <stop_token>

#include "support/logged_events.h"
#include "upkeep_fixture.h"

namespace ombrel {
namespace {

// Stands in for the centre: it keeps the arguments it is handed and gives fixed answers, so the
// tests check what the model passes on and not how a comparison is made.
class ChangesCentre final : public RunReportCenter {
 public:
  std::optional<RunQuestion> pendingQuestion(const Date&) override { return std::nullopt; }
  void noteReadyCheck(const std::vector<std::string>&, const std::string&) override {}
  // The sessions a test sets belong to game "one"; for another id the list is empty.
  std::vector<RunSession> loggedSessions(const std::string& gameID) const override {
    return gameID == "one" ? sessions : std::vector<RunSession>{};
  }
  // The answer carries the asked game's id and nothing else, and is never empty. A test that hears
  // an empty report therefore knows it didn't come from here.
  std::optional<RunChangesReport> changesReport(const std::string& gameID,
                                                const std::vector<LastRun>& history,
                                                const std::optional<RunSession>& failing,
                                                const RunChangesNow& now) const override {
    asked.push_back({gameID, history.size(), failing, now});
    RunChangesReport report;
    report.gameID = gameID;
    return report;
  }
  void dismissChanges(const std::string& gameID, const Date& upTo) override {
    dismissed.emplace_back(gameID, upTo);
  }
  // Fills in the display alone, while fileFacts fills in the components alone. A session holding
  // both shows that the model joined the two sources.
  RunExtras startExtras(const RunContext&) override {
    RunExtras extras;
    extras.display = RunDisplay{.width = 1920, .height = 1080, .refresh = 60};
    return extras;
  }
  // The function handed back keeps a pointer to this centre, so the centre has to outlive it. It
  // also calls onMain unchecked: an empty std::function would throw, so onMain has to be set
  // before the function runs.
  std::function<RunExtras(const RunContext&)> fileFacts() const override {
    return [this](const RunContext& context) {
      measuredOnMain = onMain();
      RunExtras extras;
      extras.components = std::vector<std::string>{"vcrun2019 " + context.gameID};
      return extras;
    };
  }
  bool applyAliases(const std::map<std::string, std::string>& aliases) override {
    followed.push_back(aliases);
    return false;
  }

  struct Asked {
    std::string gameID;
    std::size_t history;
    std::optional<RunSession> failing;
    RunChangesNow now;
  };
  std::vector<RunSession> sessions;
  std::function<bool()> onMain;
  // Atomic because the function from fileFacts may write it on a worker while the test reads it on
  // its own thread. It starts as true, so reading false proves that the function ran and that it
  // ran off the main queue.
  mutable std::atomic<bool> measuredOnMain = true;
  // Mutable because changesReport is const but still has to record the call.
  mutable std::vector<Asked> asked;
  std::vector<std::pair<std::string, Date>> dismissed;
  std::vector<std::map<std::string, std::string>> followed;
};

// Times are in seconds. Without an end the session stays open, and the settings lines serve as a
// label that tells which play was found.
RunSession played(double started, std::optional<double> ended, std::vector<std::string> lines) {
  RunSession session;
  session.context.gameID = "one";
  session.context.started = Date{started};
  session.context.settings = std::move(lines);
  if (ended) session.ended = Date{*ended};
  session.outcome = RunSession::Outcome::played;
  return session;
}

// Builds a settled model over one added game, "one". The centre is a member with an initializer,
// so it exists before the constructor's body puts it into the ports, and that has to happen before
// the model is made from them.
class RunChangesEntryTest : public testing::UpkeepTest {
 protected:
  RunChangesEntryTest() {
    setup.ports.runReports = centre;
    writeLibrary({testing::addedGame("one")});
    model = settledModel();
    // The engine's facts arrive from the start's worker; the comparisons read them later.
    rest(*model);
    // Captures a copy of main and not the fixture, so the check doesn't depend on the fixture's
    // own members.
    centre->onMain = [queue = main] { return queue->isMain(); };
  }
  std::shared_ptr<ChangesCentre> centre = std::make_shared<ChangesCentre>();
  std::shared_ptr<AppModel> model;
};

// Two blank runs are enough, since the centre notes just how many it was given.
TEST_F(RunChangesEntryTest, TheReportComesFromTheCentreWithTheEngineAndSettingsNow) {
  const auto report = model->runChanges("one", {LastRun{}, LastRun{}});
  ASSERT_TRUE(report);
  EXPECT_EQ(report->gameID, "one");
  ASSERT_EQ(centre->asked.size(), 1u);
  EXPECT_EQ(centre->asked[0].history, 2u);
  EXPECT_FALSE(centre->asked[0].failing);
  // The settings are known, so the comparison can settle them.
  EXPECT_TRUE(centre->asked[0].now.settings);
  // The state is asked for a second time and compared whole, which holds as long as nothing
  // changes the engine or the settings between the two calls.
  EXPECT_EQ(centre->asked[0].now, model->runChangesNow("one"));
}

// The cases sit on both sides of each limit. A play is near a date when its end lies within 120
// seconds either way: the one ended at 6'000 is found at 5'880 and 6'120 but not at 6'121. The
// wider question also takes dates from 300 seconds before the start: for the start at 5'000 that
// is 4'700, not 4'699. The open play isn't found even at its own start, 10'000.
TEST_F(RunChangesEntryTest, LoggedSettingsAreThoseOfThePlayNearTheDate) {
  // Newest first, as the centre lists them.
  centre->sessions = {played(10'000, std::nullopt, {"open"}), played(5'000, 6'000, {"late"}),
                      played(1'000, 2'000, {"early"})};
  struct Case {
    double date;
    std::optional<std::vector<std::string>> near, at;
  };
  const std::vector<Case> cases{
      {6'120, std::vector<std::string>{"late"}, std::vector<std::string>{"late"}},
      {5'880, std::vector<std::string>{"late"}, std::vector<std::string>{"late"}},
      {6'121, std::nullopt, std::nullopt},
      {4'700, std::nullopt, std::vector<std::string>{"late"}},
      {4'699, std::nullopt, std::nullopt},
      {700, std::nullopt, std::vector<std::string>{"early"}},
      {699, std::nullopt, std::nullopt},
      {1'900, std::vector<std::string>{"early"}, std::vector<std::string>{"early"}},
      {10'000, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(model->loggedSettingsEndedNear("one", Date{c.date}), c.near) << c.date;
    EXPECT_EQ(model->loggedSettingsAt("one", Date{c.date}), c.at) << c.date;
  }
}

// Sets a value first so that the reset has something to take away, then applies a fix of each kind
// and checks both the stored result and the log.
TEST_F(RunChangesEntryTest, FixesChangeTheSettingOrTheEngineAndAreLogged) {
  model->setGameSetting(GameSettingKey::rawMouse, GameSettingValue::boolean(true), "one");
  // Events from earlier steps may already be in the log, so the two new ones are found by counting
  // on from here.
  const std::size_t before = testing::loggedEvents("model", "run-changes.fix").size();
  model->applyRunFix(RunFix::resetSetting(GameSettingKey::rawMouse), "one");
  model->applyRunFix(RunFix::usePreviousEngine(), "one");
  EXPECT_TRUE(model->settings().usePreviousEngine);
  const auto logged = testing::loggedEvents("model", "run-changes.fix");
  ASSERT_EQ(logged.size(), before + 2);
  EXPECT_EQ(logged[before]["fix"], "resetSetting(rawMouse)");
  EXPECT_EQ(logged[before]["game"], "one");
  EXPECT_EQ(logged[before + 1]["fix"], "usePreviousEngine");
  // The reset may drop the game's whole entry or just this value; either counts as back at the
  // default.
  const auto kept = stored().settings;
  EXPECT_TRUE(!kept.contains("one") || !kept.at("one").rawMouse.has_value());
}

// The end of the bad play is the date handed on as the limit of what is dismissed, together with
// the report's game.
TEST_F(RunChangesEntryTest, DismissingHidesTheBadPlayOfTheReport) {
  RunChangesReport report;
  report.gameID = "one";
  report.badEnded = Date{42};
  model->dismissRunChanges(report);
  ASSERT_EQ(centre->dismissed.size(), 1u);
  EXPECT_EQ(centre->dismissed[0].first, "one");
  EXPECT_EQ(centre->dismissed[0].second, Date{42});
}

TEST_F(RunChangesEntryTest, AFailedStartIsComparedAsADidntStartPlayWithFactsMeasuredOffMain) {
  // The outer optional tells whether the callback ran, the inner one whether it brought a report.
  // A single optional couldn't tell "not yet" from "no report".
  std::optional<std::optional<RunChangesReport>> heard;
  model->failedStartChanges("one", {LastRun{}}, {}, [&](auto report) { heard = report; });
  ASSERT_TRUE(drainUntil([&] { return heard.has_value(); }));
  ASSERT_TRUE(*heard);
  EXPECT_EQ((*heard)->gameID, "one");
  ASSERT_EQ(centre->asked.size(), 1u);
  // value() throws when no failing session was passed, which fails the test here instead of
  // reading an empty optional below.
  const RunSession& failing = centre->asked[0].failing.value();
  EXPECT_EQ(failing.outcome, RunSession::Outcome::didntStart);
  EXPECT_EQ(failing.context.gameID, "one");
  // A start that failed has no length: it ends at the moment it began.
  EXPECT_EQ(failing.ended, failing.context.started);
  EXPECT_FALSE(failing.verdict);
  // The display from the main thread and the file facts from a worker, together.
  ASSERT_TRUE(failing.extras.display);
  EXPECT_EQ(failing.extras.display->width, 1920);
  EXPECT_EQ(failing.extras.components, std::vector<std::string>{"vcrun2019 one"});
  EXPECT_FALSE(centre->measuredOnMain);
  EXPECT_EQ(centre->asked[0].history, 1u);
  EXPECT_EQ(centre->asked[0].now, model->runChangesNow("one"));
}

// The two cases differ on purpose: an unknown game is answered with an empty report, while a
// cancelled ask gets no answer at all.
TEST_F(RunChangesEntryTest, AFailedStartOfAnUnknownGameOrACancelledAskTellsNothing) {
  std::optional<std::optional<RunChangesReport>> unknown;
  model->failedStartChanges("nobody", {}, {}, [&](auto report) { unknown = report; });
  ASSERT_TRUE(drainUntil([&] { return unknown.has_value(); }));
  EXPECT_FALSE(*unknown);

  std::stop_source cancel;
  bool heard = false;
  model->failedStartChanges("one", {}, cancel.get_token(), [&](auto) { heard = true; });
  // Stopped before the main queue is drained again, so an answer the worker has already posted
  // must be held back too.
  cancel.request_stop();
  // Waiting for the workers and then draining once more lets a late answer arrive, so that "not
  // heard" doesn't merely mean "not heard yet".
  ASSERT_TRUE(drainUntil([&] { return model->busyWorkers() == 0; }));
  main->drain();
  EXPECT_FALSE(heard);
  // Covers both asks: the centre was reached neither for the unknown game nor for the cancelled
  // one.
  EXPECT_TRUE(centre->asked.empty());
}

TEST_F(RunChangesEntryTest, EachPollHandsTheCentreTheLibrarysRenamedGames) {
  LibraryStore::shared()->update([](LibraryFile& file) { file.aliases["one-then"] = "one"; });
  model->scanLibrary(false);
  ASSERT_TRUE(drainUntil([&] { return !model->scanning; }));
  ASSERT_EQ(model->library->aliases().size(), 1u);
  // Forgets what the start and the scan handed over, so that what follows can only come from the
  // snapshot below.
  centre->followed.clear();
  model->applySnapshot(Processes::Snapshot{}, 1);
  ASSERT_FALSE(centre->followed.empty());
  EXPECT_EQ(centre->followed.back(), (std::map<std::string, std::string>{{"one-then", "one"}}));
}

}  // namespace
}  // namespace ombrel
