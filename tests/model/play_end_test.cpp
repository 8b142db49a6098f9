// The end of play: engine notes, the battery tip, the session notice and the run question,
// run reports through their undo window, and the saved choices.
#include <gtest/gtest.h>

#include <fstream>

#include "base/brand.h"
#include "compat/game_settings_preset.h"
#include "model/diagnostics_export.h"
#include "model/task_runner.h"
#include "run_report_fakes.h"
#include "support/logged_events.h"
#include "upkeep_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Key = GameSettingKey;
using Value = GameSettingValue;

// The Steam id of game "one". Game "two" gets none, and that difference decides below whether a
// report may be shared.
constexpr std::int64_t kAppID = 570;

// Holds in the centre and in the model are looked up by the lower-case text of the id, so another
// spelling would miss them.
std::string key(const UUID& id) { return id.lowercasedText(); }

using testing::FakePlayerReports;
using testing::FakeRunReportCenter;

// Runs a model over a library of two games, with a fake report centre, a fake report service and
// timers that fire on request. Tests drive a play's end through the model, then read the fakes:
// the centre holds the reports and the service collects the sends, which stay open until the test
// answers them.
class PlayEndTest : public testing::UpkeepTest {
 protected:
  PlayEndTest() {
    setup.ports.runReports = centre;
    // Nothing waits for real time: the delay is stored so that tests can check it, and the
    // callback runs when fireTimers() is called.
    setup.timer = [this](std::chrono::milliseconds delay, std::function<void()> fire) {
      timers.push_back({delay, std::move(fire)});
    };
    LibraryEntry one = testing::addedGame("one");
    one.steamAppID = kAppID;
    writeLibrary({one, testing::addedGame("two")});
    model = settledModel();
    model->reportList = service;
  }
  // An unanswered send's answer holds the service; dropping them ends that loop.
  ~PlayEndTest() override { service->sends.clear(); }

  // Runs the timers that are due, in order, as the main queue would.
  void fireTimers() {
    // The list is moved out before the callbacks run, because a callback may schedule another
    // timer and growing the vector during the loop would invalidate it. The clear() makes the
    // moved-from vector definitely empty, and new timers wait for the next call.
    auto due = std::move(timers);
    timers.clear();
    for (auto& timer : due) timer.second();
  }
  void askAbout(const std::string& gameID) {
    // The question is set in both places, as after a real play: the centre holds it as pending and
    // the model shows it. Setting just one would leave the two out of step when the answer comes.
    centre->pending = RunQuestion{
        .context = RunContext{.gameID = gameID, .steamAppID = kAppID}, .played = 300, .ended = now};
    model->runQuestion.set(centre->pending);
  }
  std::optional<PlayerReports::Thanks::Phase> phase() const {
    // No thanks message at all is reported as nullopt, so a comparison with a phase fails cleanly
    // instead of reading a missing value.
    if (!service->thanks()) return std::nullopt;
    return service->thanks()->phase;
  }

  std::shared_ptr<FakeRunReportCenter> centre = std::make_shared<FakeRunReportCenter>();
  std::shared_ptr<FakePlayerReports> service = std::make_shared<FakePlayerReports>();
  // Requested delay and callback, in the order they were scheduled.
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
  std::shared_ptr<AppModel> model;
};

// ---- Session engine notes ------------------------------------------------------------------

SessionPlan::Look joined(const fs::path& used, const fs::path& requested, bool clientOpen) {
  // A look at a session that joined an engine already running, so the engine in use can differ
  // from the one the game asked for.
  SessionPlan::Look look;
  look.clientOpen = clientOpen;
  look.engine = {.used = used, .requested = requested, .joined = true};
  return look;
}

// Engines are told apart by the last folder name: "/a/ombrel-9.0/" and "/b/../b/ombrel-9.0" both
// come down to "ombrel-9.0" and give no note. A game missing from the library still gets its
// engine recorded, but no note, as the "ghost" case shows.
TEST_F(PlayEndTest, EngineNoteAppearsOnlyWhenTheSessionRunsOnAnotherEngine) {
  struct Case {
    const char* what;
    std::string game;
    fs::path used;
    fs::path requested;
    std::string entry;
    bool note;
  };
  const std::vector<Case> cases = {
      {"another engine", "one", "/r/ombrel-8.0-beta", "/r/ombrel-9.0", "ombrel-8.0-beta", true},
      {"same engine by two paths", "one", "/a/ombrel-9.0/", "/b/../b/ombrel-9.0", "ombrel-9.0",
       false},
      {"a game the library doesn't know", "ghost", "/r/ombrel-8.0", "/r/ombrel-9.0", "ombrel-8.0",
       false},
  };
  for (const Case& c : cases) {
    // Two cases use the same game, so a note left by the first would make the second fail.
    model->sessionEngineNotes.set({});
    model->noteSessionEngine(c.game, joined(c.used, c.requested, false));
    EXPECT_EQ(model->sessionEngines[c.game], c.entry) << c.what;
    EXPECT_EQ(model->sessionEngineNotes->contains(c.game), c.note) << c.what;
  }
  // The label keeps the version on one line.
  model->noteSessionEngine("one", joined("/r/ombrel-8.0-beta", "/r/ombrel-9.0", true));
  EXPECT_NE(model->sessionEngineNotes->at("one").find("ombrel\u20118.0\u2011beta"),
            std::string::npos)
      << model->sessionEngineNotes->at("one");
}

// The first case has the client open but no store, and it still gets the general wording, so the
// store is what decides first. With a store, the open client tells whether the player is asked to
// quit the store or to close some program from it.
TEST_F(PlayEndTest, EngineNoticeWordsFollowTheStoreAndTheOpenClient) {
  struct Case {
    std::optional<Store> store;
    bool clientOpen;
    std::string expected;
  };
  // The store's name is read from the same function the app can use, so renaming the store doesn't
  // break the expected texts.
  const std::string steam = store::title(Store::steam);
  const std::vector<Case> cases = {
      {std::nullopt, true,
       "Hades runs on A this time, because another program in its Windows environment was "
       "already running on that engine. To use B, close that program, then press Play."},
      {Store::steam, true,
       "Hades runs on A this time, because " + steam +
           " was already running on that engine. To use B, quit " + steam +
           " and any other game in it, then press Play."},
      {Store::steam, false,
       "Hades runs on A this time, because a game or another program from " + steam +
           " was already running on that engine. To use B, close it, then press Play."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AppModel::sharedEngineNotice({.title = "Hades",
                                            .store = c.store,
                                            .used = "A",
                                            .requested = "B",
                                            .clientOpen = c.clientOpen}),
              c.expected);
}

// A release whose runtime version matches gives its title, and an unknown version is shown as it
// is. The label differs from the version only in its hyphens, which become non-breaking.
TEST_F(PlayEndTest, EngineTitleNamesAKnownReleaseElseTheVersion) {
  EngineRelease known;
  known.runtimeVersion = "ombrel-9.0";
  known.title = "Ombrel 9";
  EXPECT_EQ(AppModel::engineTitle("ombrel-9.0", std::vector{known}), "Ombrel 9");
  EXPECT_EQ(AppModel::engineTitle("wine-8-x", std::vector{known}), "wine-8-x");
  EXPECT_EQ(AppModel::engineLabel("wine-8-x"), "wine\u20118\u2011x");
}

TEST_F(PlayEndTest, ForgettingABottleKeepsTheNotesOfGamesStillPlaying) {
  model->noteSessionEngine("one", joined("/r/old", "/r/new", false));
  model->noteSessionEngine("two", joined("/r/old", "/r/new", false));
  // Only "one" is still playing. Forgetting the bottle therefore drops "two" and keeps "one",
  // whose note still describes a live session.
  model->playingSince.set({{"one", now}});
  model->forgetBottleSessionEngines(BottleID::games());
  EXPECT_TRUE(model->sessionEngineNotes->contains("one"));
  EXPECT_FALSE(model->sessionEngineNotes->contains("two"));
  EXPECT_FALSE(model->sessionEngines.contains("two"));
  // Forgetting a single game has no such exception: the note goes even though "one" is still
  // listed as playing.
  model->forgetSessionEngine("one");
  EXPECT_TRUE(model->sessionEngineNotes->empty());
}

// ---- The battery tip -----------------------------------------------------------------------

GameSettingsSnapshot presetSnapshot(const std::function<void(GameSettings::Defaults&)>& tweak,
                                    GameSettingChanges own = {}) {
  // Builds a snapshot of the keys the preset covers. Values in own are taken as the game's own
  // choice and the others follow the default, while tweak changes the defaults themselves. An
  // empty tweak is allowed and leaves them alone.
  GameSettings::Defaults defaults;
  if (tweak) tweak(defaults);
  GameSettingsSnapshot s{.gameID = GameID{"one"}};
  for (Key k : game_settings_preset::keys()) {
    s.values[k] = own.contains(k) ? own[k] : Value::useDefault();
    s.defaults[k] = game_setting_key::value(k, defaults);
  }
  return s;
}

TEST(BatteryTipRules, OfferedOnlyOnBatteryUndismissedAndNotYetOnThePreset) {
  const GameSettingsSnapshot plain = presetSnapshot({});
  // The preset is applied to the plain snapshot and the result fed back as the game's own values,
  // which gives a game already on the preset without repeating its settings here.
  const GameSettingsSnapshot onBatteryPreset =
      presetSnapshot({}, game_settings_preset::apply(GameSettingsPreset::battery, plain));
  // With a limit of 60 and the battery cap as defaults, the preset would change nothing, so there
  // is nothing to offer.
  const GameSettingsSnapshot batteryDefaults = presetSnapshot([](GameSettings::Defaults& d) {
    d.frameRateLimit = 60;
    d.capOnBattery = true;
  });
  // No values and no defaults: a game for which none of the preset's settings are shown.
  const GameSettingsSnapshot nothingShown{.gameID = GameID{"one"}};
  struct Case {
    const char* what;
    bool onBattery;
    bool dismissed;
    // Points at the snapshots above, which live until the end of the test.
    const GameSettingsSnapshot* snapshot;
    bool offered;
  };
  const std::vector<Case> cases = {
      {"on battery, fresh", true, false, &plain, true},
      {"on mains", false, false, &plain, false},
      {"dismissed before", true, true, &plain, false},
      {"already on the preset", true, false, &onBatteryPreset, false},
      {"preset not offered: defaults equal it", true, false, &batteryDefaults, false},
      {"no preset key shown", true, false, &nothingShown, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BatteryTip::shouldOffer(c.onBattery, c.dismissed, *c.snapshot), c.offered) << c.what;
  EXPECT_EQ(BatteryTip::tipID("steam:570"), "battery-preset-steam:570");
}

// Follows the tip through its ways of ending. A dismissal is stored per game, so dismissing for
// "one" leaves the tip of "two" on screen. After the play of "two" ends, its tip counts as
// dismissed and isn't offered again, even on battery.
TEST_F(PlayEndTest, BatteryTipIsReplacedClearedAndRetiredForGood) {
  const Game one = *model->library->game(GameID{"one"});
  const Game two = *model->library->game(GameID{"two"});
  model->batteryTip.set(BatteryTip{.gameID = "two"});
  // A start on mains power takes away the tip still shown for another game.
  model->offerBatteryTip(one, false);
  EXPECT_EQ(model->batteryTip.get(), std::nullopt);

  // Using or dismissing for a game whose tip isn't shown records it and leaves the tip.
  model->batteryTip.set(BatteryTip{.gameID = "two"});
  model->dismissBatteryTip("one");
  EXPECT_EQ(model->batteryTip.get(), BatteryTip{.gameID = "two"});
  EXPECT_TRUE(model->uiPreferences().isTipDismissed("battery-preset-one"));

  // A tip shown during a play and ignored is gone for good when the play ends.
  model->endRunSession("two", now, now.adding(120), false);
  EXPECT_EQ(model->batteryTip.get(), std::nullopt);
  EXPECT_TRUE(model->uiPreferences().isTipDismissed("battery-preset-two"));
  model->offerBatteryTip(two, true);
  EXPECT_EQ(model->batteryTip.get(), std::nullopt);
}

// ---- Session end and the run question ------------------------------------------------------

TEST_F(PlayEndTest, SessionEndNoticeNeedsAKnownStartAMinuteOfPlayAndNoFailure) {
  struct Case {
    const char* what;
    std::optional<double> startedAgo;
    bool failed;
    bool notice;
  };
  const std::vector<Case> cases = {
      {"59 seconds", 59, false, false},
      {"exactly 60 seconds", 60, false, true},
      {"an hour", 3600, false, true},
      {"a failed launch", 3600, true, false},
      {"no known start", std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    // An earlier notice is replaced or removed either way.
    model->sessionEnd.set(SessionEnd{.gameID = "two", .played = 90, .ended = now});
    // The start is counted back from a fixed end, and a missing value stays missing instead of
    // turning into a start at zero.
    const std::optional<Date> started =
        c.startedAgo ? std::optional(now.adding(-*c.startedAgo)) : std::nullopt;
    model->endRunSession("one", started, now, c.failed);
    // An ASSERT, because the checks that follow read the notice and would dereference an empty
    // optional if it were missing.
    ASSERT_EQ(model->sessionEnd.get().has_value(), c.notice) << c.what;
    if (c.notice) {
      EXPECT_EQ(model->sessionEnd.get()->gameID, "one");
      EXPECT_FALSE(model->sessionEnd.get()->offersReport) << c.what;
    }
  }
}

TEST_F(PlayEndTest, RunQuestionShowsWhenTheCentreAsksAndTheOfferFollowsItsGame) {
  struct Case {
    const char* what;
    bool ask;
    std::optional<std::string> offeredFor;
    bool question;
    bool offersReport;
  };
  const std::vector<Case> cases = {
      {"the centre asks", true, std::nullopt, true, false},
      {"the centre keeps an offer for the game", false, "one", false, true},
      {"an offer for another game", false, "two", false, false},
  };
  for (const Case& c : cases) {
    // The question and the centre's offer are cleared in each round, so that a result can come
    // only from the case at hand.
    model->runQuestion.set(std::nullopt);
    centre->askOnEnd = c.ask;
    centre->offered.reset();
    if (c.offeredFor)
      centre->offered = RunQuestion{.context = RunContext{.gameID = *c.offeredFor}, .ended = now};
    // Ten minutes of play, well past the minute a session notice needs. The notice has to exist
    // here because the report offer is shown on it.
    const Date ended = now.adding(600);
    model->endRunSession("one", now, ended, false);
    model->recordRun("one", now, ended, false, false);
    EXPECT_EQ(model->runQuestion.get().has_value(), c.question) << c.what;
    ASSERT_TRUE(model->sessionEnd.get()) << c.what;
    EXPECT_EQ(model->sessionEnd.get()->offersReport, c.offersReport) << c.what;
  }
  // The next play of any game puts the question away and the offer off.
  askAbout("two");
  // The notice left by the last case is reused here. It is certain to exist, since the loop
  // asserts it, and modify() can then reach into it.
  model->sessionEnd.modify([](auto& end) { end->offersReport = true; });
  model->beginRunSession("one", now);
  EXPECT_EQ(model->runQuestion.get(), std::nullopt);
  EXPECT_FALSE(model->sessionEnd.get()->offersReport);
  // The centre is told about a start by beginRunSession() alone, so the rounds above, which only
  // end plays, leave no entry.
  EXPECT_EQ(centre->began, std::vector<std::string>{"one"});
}

// The engine the session ran on wins over the installed one: 8.0 with 9.0 installed gives
// "ombrel-8.0". Without a session the installed engine is named, and "Not installed" is left for
// when neither is known. The "(previous)" mark also appears when session and installed engine are
// the same.
TEST(RunContextEngine, TextFollowsTheSessionAndTheInstalledEngine) {
  struct Case {
    std::optional<std::string> session;
    std::optional<std::string> installed;
    bool previous;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"ombrel-8.0", "ombrel-9.0", false, "ombrel-8.0"},
      {"ombrel-8.0", std::nullopt, false, "ombrel-8.0"},
      {std::nullopt, std::nullopt, false, "Not installed"},
      {std::nullopt, "ombrel-9.0", true, "ombrel-9.0 (previous)"},
      {"ombrel-9.0", "ombrel-9.0", true, "ombrel-9.0 (previous)"},
      {std::nullopt, "ombrel-9.0", false, "ombrel-9.0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RunContext::engineText(c.session, c.installed, c.previous), c.expected);
}

// ---- Run reports ---------------------------------------------------------------------------

TEST_F(PlayEndTest, AVerdictFromTheCardLeavesOnlyAfterTheUndoWindow) {
  askAbout("one");
  const auto report = model->answerRunQuestion("one", RunVerdict::great);
  ASSERT_TRUE(report);
  EXPECT_EQ(model->runQuestion.get(), std::nullopt);
  EXPECT_EQ(phase(), PlayerReports::Thanks::Phase::waiting);
  EXPECT_FALSE(service->thanks()->reopens);
  EXPECT_TRUE(service->sends.empty()) << "nothing leaves before the window ends";
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0].first, std::chrono::seconds(5));

  fireTimers();
  ASSERT_EQ(service->sends.size(), 1u);
  EXPECT_EQ(phase(), PlayerReports::Thanks::Phase::sending);
  // Calling answer() plays the service's reply on the spot. The second argument is the outcome for
  // logs, and it is empty because none were attached.
  service->sends[0].answer(PlayerReports::Sent{}, std::nullopt);
  EXPECT_TRUE(centre->report(report->id)->listed);
  EXPECT_EQ(phase(), PlayerReports::Thanks::Phase::sent);
  // The mark that a report is on its way must be cleared after the answer, or a later send could
  // take it for still in progress.
  EXPECT_TRUE(centre->sending.empty());
}

// The report is removed from the centre, the thanks message goes and the question returns, so the
// player can answer again as if nothing had been sent.
TEST_F(PlayEndTest, UndoInsideTheWindowTakesTheReportBackAndSendsNothing) {
  askAbout("one");
  const auto report = model->report("one", RunVerdict::problems, "stutters", UUID::random(),
                                    AppModel::RunReportUndo::window);
  ASSERT_TRUE(report);
  EXPECT_TRUE(service->thanks()->reopens);
  const auto undone = model->undoReport(report->id);
  ASSERT_TRUE(undone);
  EXPECT_EQ(centre->report(report->id), std::nullopt);
  EXPECT_EQ(service->thanks(), std::nullopt);
  ASSERT_TRUE(model->runQuestion.get()) << "the question card comes back";
  EXPECT_EQ(model->runQuestion.get()->gameID(), "one");
  // The timer of the undone report is still in the list and fires anyway. It has to notice that
  // the report is gone and do nothing.
  fireTimers();
  EXPECT_TRUE(service->sends.empty());
  // Once the window is over there is nothing left to undo.
  EXPECT_EQ(model->undoReport(report->id), std::nullopt);
}

TEST_F(PlayEndTest, TheQuestionStaysWhenNoReportCameBack) {
  // The centre knows no facts for a game the library lost, so nothing is recorded: the card
  // must not vanish as if the answer had been kept.
  RunQuestion ghost{.context = RunContext{.gameID = "ghost"}, .ended = now};
  model->runQuestion.set(ghost);
  // A report that can't be recorded returns nullopt, and this result is what keeps the question on
  // screen.
  EXPECT_EQ(model->report("ghost", RunVerdict::great), std::nullopt);
  EXPECT_EQ(model->runQuestion.get(), ghost);
  EXPECT_TRUE(centre->reports.empty());
}

// Cancelling ends the wait but not the report: its hold is released and it stays marked for
// listing, so the next refresh can pick it up. The old timer still fires and must not send.
TEST_F(PlayEndTest, ACancelledUndoWaitEndsWithoutSendingAndTheRefreshSendsLater) {
  askAbout("one");
  const auto report = model->answerRunQuestion("one", RunVerdict::playable);
  ASSERT_TRUE(report);
  model->cancelUndoWaits();
  fireTimers();
  EXPECT_TRUE(service->sends.empty()) << "a cancelled wait must not skip the window and send";
  EXPECT_FALSE(centre->holds.contains(key(report->id)));
  EXPECT_TRUE(centre->report(report->id)->toList);

  bool refreshed = false;
  model->refreshReports([&] { refreshed = true; });
  // The refresh goes through queued work, so the test runs the queue until a send shows up.
  ASSERT_TRUE(drainUntil([&] { return !service->sends.empty(); }));
  EXPECT_EQ(service->sends[0].id, report->id);
  EXPECT_FALSE(service->sends[0].withPackage);
  service->sends[0].answer(PlayerReports::Sent{}, std::nullopt);
  // The refresh reports back once its sends are answered, not when it starts them.
  EXPECT_TRUE(refreshed);
  EXPECT_TRUE(centre->report(report->id)->listed);
}

// Reports go out one at a time, each after the answer to the one before. A queued answer ends the
// round: "a" is listed, "b" stays unlisted, and "c" isn't tried.
TEST_F(PlayEndTest, RefreshStopsAtTheFirstReportTheServiceQueues) {
  std::vector<UUID> ids;
  for (const std::string game : {"a", "b", "c"}) {
    RunReport waiting{.id = UUID::random(),
                      .context = RunContext{.gameID = game, .steamAppID = kAppID},
                      .answered = now,
                      .toList = true};
    // Put straight into the centre, as reports left over from earlier plays would be, so no undo
    // window or question is involved.
    centre->reports.push_back(waiting);
    ids.push_back(waiting.id);
  }
  bool refreshed = false;
  model->refreshReports([&] { refreshed = true; });
  ASSERT_TRUE(drainUntil([&] { return service->sends.size() == 1; }));
  EXPECT_EQ(service->boardRefreshes, 1) << "nothing plays, so the board is refreshed first";
  // The second send starts from within this answer, which is why its count is checked without
  // running the queue again.
  service->sends[0].answer(PlayerReports::Sent{}, std::nullopt);
  ASSERT_EQ(service->sends.size(), 2u);
  service->sends[1].answer(PlayerReports::Queued{}, std::nullopt);
  EXPECT_TRUE(refreshed);
  EXPECT_EQ(service->sends.size(), 2u) << "the third waits for the next refresh";
  EXPECT_TRUE(centre->report(ids[0])->listed);
  EXPECT_FALSE(centre->report(ids[1])->listed);
  EXPECT_TRUE(centre->sending.empty());
}

// Game "two" has no Steam id, so its report is kept on this computer and not marked for listing.
// Reporting again under the same id is refused even with another verdict, and the first report
// stays the only one.
TEST_F(PlayEndTest, ReportsOfGamesWithoutASteamIdStayLocalAndIdsAreNotReused) {
  const UUID id = UUID::random();
  const auto local = model->report("two", RunVerdict::great, "", id);
  ASSERT_TRUE(local);
  EXPECT_FALSE(centre->report(id)->toList);
  EXPECT_TRUE(service->sends.empty());
  EXPECT_EQ(model->report("two", RunVerdict::problems, "", id), std::nullopt);
  EXPECT_EQ(centre->reports.size(), 1u);
  EXPECT_FALSE(model->canShareReport("two"));
  EXPECT_TRUE(model->canShareReport("one"));
}

TEST_F(PlayEndTest, AReportWithLogsCarriesTheHeldPackage) {
  ReportLogs::Sources seen;
  // Replaces the building of the package and keeps the sources it was given, so the test can check
  // which log was chosen without reading real files.
  model->makeReportLogs = [&](const ReportLogs::Sources& sources, const std::string&) {
    seen = sources;
    return ReportLogs::zip({{"about.txt", "masked"}});
  };
  askAbout("one");
  const auto report =
      model->report("one", RunVerdict::great, "", UUID::random(), std::nullopt, false, true);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->withLogs);
  // The package is made by a task, so the send appears only after that task is done and the queue
  // has run.
  ASSERT_TRUE(drainUntil([&] { return !service->sends.empty(); }));
  EXPECT_TRUE(service->sends[0].withPackage);
  EXPECT_TRUE(model->reportLogHolds.empty()) << "sending takes the hold out";
  // The name used inside the package is the same for any game, while the file on disk carries the
  // game's id.
  EXPECT_EQ(seen.sessionName, "game-launch.log");
  EXPECT_EQ(seen.sessionLog->filename(), "one-launch.log");
  service->sends[0].answer(PlayerReports::Sent{}, PlayerReports::LogsOutcome::sent);
  EXPECT_EQ(service->thanks()->logs, PlayerReports::LogsOutcome::sent);
}

// A hold is the package task kept for a report id. Asking again for the same id and game returns
// the same task, another game under that id gets a new one, and a game the library doesn't know
// gets nullptr.
TEST_F(PlayEndTest, HoldsAreReusedForTheSameGameAndPrunedAfterAnHour) {
  // Gives no package at all, since this test is about how long holds live and not about what they
  // contain.
  model->makeReportLogs = [](const ReportLogs::Sources&, const std::string&) {
    return std::optional<ReportLogs::Package>();
  };
  const UUID first = UUID::random();
  const auto task = model->holdReportLogs("one", first);
  ASSERT_TRUE(task);
  EXPECT_EQ(model->holdReportLogs("one", first), task);
  EXPECT_NE(model->holdReportLogs("two", first), task) << "another game's hold is replaced";
  EXPECT_EQ(model->holdReportLogs("ghost", UUID::random()), nullptr);

  // One second short of an hour, so this hold must survive the pruning, while the one set to
  // exactly 3600 seconds below must not.
  model->reportLogHolds[key(first)].made = now.adding(-3599);
  const UUID old = UUID::random();
  model->holdReportLogs("one", old);
  model->reportLogHolds[key(old)].made = now.adding(-3600);
  // Pruning happens as part of making a new hold, so this call is what removes the old one. Ages
  // are set by hand before it because the clock in the test stands still.
  model->holdReportLogs("one", UUID::random());
  EXPECT_TRUE(model->reportLogHolds.contains(key(first)));
  EXPECT_FALSE(model->reportLogHolds.contains(key(old)));
  // The first task lost its hold when the other game replaced it, so it is waited for here, before
  // the fixture and its files go away.
  drainUntil([&] { return task->finished(); });
}

// The preview unpacks the held package into a folder so the player can look at it. Taking the
// report back has to remove both the folder and the model's memory of it, or log copies would
// outlive the report.
TEST_F(PlayEndTest, UndoingThePreviewedReportRemovesThePreviewFolder) {
  model->makeReportLogs = [](const ReportLogs::Sources&, const std::string&) {
    return ReportLogs::zip({{"about.txt", "masked"}});
  };
  askAbout("one");
  const auto report = model->report("one", RunVerdict::great, "", UUID::random(),
                                    AppModel::RunReportUndo::window, true, true);
  ASSERT_TRUE(report);
  std::optional<fs::path> folder;
  bool answered = false;
  model->previewReportLogs("one", report->id, [&](std::optional<fs::path> shown) {
    folder = shown;
    answered = true;
  });
  // The folder is handed over through a callback, and answered is kept apart from folder because a
  // failed preview also calls back, with nullopt.
  ASSERT_TRUE(drainUntil([&] { return answered; }));
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, model->reportLogsPreviewFolder());
  EXPECT_EQ(testing::readFile(*folder / "about.txt"), "masked");
  model->undoReport(report->id);
  EXPECT_FALSE(fs::exists(*folder));
  EXPECT_EQ(model->reportLogsPreview, std::nullopt);
}

// ---- Saved choices -------------------------------------------------------------------------

TEST(SavedChoiceIssue, WordsFollowTheChoiceAndTheError) {
  const fs::path root = "/data/root";
  // Wraps a filesystem error with a given code and path, the form in which a failed write reaches
  // saveFailureIssue().
  const auto error = [](std::errc code, const fs::path& where) {
    return std::make_exception_ptr(
        fs::filesystem_error("write", where, std::make_error_code(code)));
  };
  const std::string name = Brand::name;
  struct Case {
    AppModel::SavedChoice choice;
    std::exception_ptr error;
    std::string title;
    std::string message;
  };
  const std::vector<Case> cases = {
      {AppModel::SavedChoice::engineChoice, error(std::errc::no_space_on_device, root / "feeds"),
       "Your engine choice wasn’t saved",
       name + " keeps the engine it used before. Your computer is almost full. Free some space, then "
              "try again."},
      {AppModel::SavedChoice::settings, error(std::errc::read_only_file_system, "/elsewhere/x"),
       "Your settings weren’t saved",
       "The change lasts until " + name +
           " quits. Try again. If it happens twice, send us diagnostics from the Help menu."},
  };
  for (const Case& c : cases) {
    // The id depends on the choice and not on the error, so a second failure of the same choice
    // meets the issue that is already shown. Code and recovery are the same in both cases, and
    // only title and message differ.
    const Issue issue = AppModel::saveFailureIssue(c.choice, c.error, root);
    EXPECT_EQ(issue.id, AppModel::issueID(c.choice));
    EXPECT_EQ(issue.title, c.title);
    EXPECT_EQ(issue.message, c.message);
    EXPECT_EQ(issue.code, IssueCode::unexpected);
    EXPECT_EQ(issue.recovery, Recovery::of(Recovery::Kind::tryAgain));
  }
  EXPECT_EQ(AppModel::issueID(AppModel::SavedChoice::settings), "save-settings@app");
  EXPECT_EQ(AppModel::issueID(AppModel::SavedChoice::engineChoice), "save-engine-choice@app");
}

// Counts instead of just searching, so that a duplicate issue fails the tests that expect exactly
// one.
int issuesWithID(const AppModel& model, const std::string& id) {
  int count = 0;
  for (const Issue& issue : model.tasks->issues)
    if (issue.id == id) ++count;
  return count;
}

TEST_F(PlayEndTest, AFailedSettingsSaveLeavesOneIssueAndRetryUntilASaveWorks) {
  const std::string id = AppModel::issueID(AppModel::SavedChoice::settings);
  // A file where a folder should be: the write can't succeed.
  std::ofstream(root / "blocker") << "x";
  const fs::path unwritable = root / "blocker" / "settings.json";
  // Compared as a difference, so events logged before this point don't matter.
  const std::size_t loggedBefore = testing::loggedEvents("state", "settings.save-failed").size();
  model->saveSettings(unwritable, root.path());
  // The second failure must log again but not add another issue or another retry.
  model->saveSettings(unwritable, root.path());
  EXPECT_EQ(issuesWithID(*model, id), 1);
  EXPECT_EQ(model->runner().retries.count(id), 1u);
  EXPECT_EQ(testing::loggedEvents("state", "settings.save-failed").size(), loggedBefore + 2);

  const fs::path good = root / "elsewhere.json";
  model->saveSettings(good, root.path());
  // A save that works clears the issue and its retry, even though it went to a different path:
  // both belong to the choice, not to the file.
  EXPECT_EQ(issuesWithID(*model, id), 0);
  EXPECT_EQ(model->runner().retries.count(id), 0u);
  EXPECT_TRUE(fs::exists(good));
  // Reading back what was written gives the record the model holds.
  EXPECT_EQ(JSONStore(good).load([](const nlohmann::json& d) { return Preferences::decode(d); }),
            model->settings());
}

TEST_F(PlayEndTest, ASuccessfulSaveWithoutAnIssueLeavesRetriesAlone) {
  // A retry that belongs to something else. A save with no issue of its own must not clear it.
  model->runner().retries["other@app"] = [] {};
  model->saveSettings(root / "fine.json", root.path());
  EXPECT_EQ(model->runner().retries.count("other@app"), 1u);
}

TEST_F(PlayEndTest, SavingOverADamagedSettingsFileNeverLosesItsBytes) {
  const fs::path folder = root / "damaged";
  const fs::path file = folder / "settings.json";
  testing::writeFile(file, "{ not json");
  EXPECT_EQ(JSONStore(file).load([](const nlohmann::json& d) { return Preferences::decode(d); }),
            std::nullopt);
  model->saveSettings(file, root.path());
  // Either the save was refused with an issue, or the damaged bytes were kept aside first.
  bool kept = false;
  // Looks through every file in the folder, because the damaged bytes may stay in place or be kept
  // aside under another name.
  for (const auto& entry : fs::directory_iterator(folder))
    if (testing::readFile(entry.path()) == "{ not json") kept = true;
  EXPECT_TRUE(kept);
  const bool refused =
      issuesWithID(*model, AppModel::issueID(AppModel::SavedChoice::settings)) == 1;
  // If the save went through, the file has to load again and match the model. A save that was
  // refused has nothing to read back.
  if (!refused) {
    const auto reread =
        JSONStore(file).load([](const nlohmann::json& d) { return Preferences::decode(d); });
    EXPECT_EQ(reread, model->settings());
  }
}

// The change is passed as a function, so the retry can apply the same change to the state as it is
// at that time. After the failed write the chosen version is still unset: the state must not run
// ahead of what was stored.
TEST_F(PlayEndTest, AFailedEngineChoiceKeepsTheStateAndRetriesTheSameChange) {
  auto state = std::make_shared<InMemoryFeedState>(FeedState::State{}, root / "feeds");
  state->failWrites(std::make_exception_ptr(fs::filesystem_error(
      "write", root / "feeds", std::make_error_code(std::errc::no_space_on_device))));
  const std::string id = AppModel::issueID(AppModel::SavedChoice::engineChoice);
  model->saveEngineChoice(state, [](FeedState::State& s) { s.chosenVersion = "ombrel-9.0"; });
  EXPECT_EQ(state->current().chosenVersion, std::nullopt);
  ASSERT_EQ(issuesWithID(*model, id), 1);
  ASSERT_EQ(model->runner().retries.count(id), 1u);

  // A null exception pointer turns the failing writes off again.
  state->failWrites(nullptr);
  // A copy is called, because a save that works may remove this entry from the map while the
  // function is still running.
  auto retry = model->runner().retries[id];
  retry();
  EXPECT_EQ(state->current().chosenVersion, "ombrel-9.0");
  EXPECT_EQ(issuesWithID(*model, id), 0);

  model->clearEngineChoice(state);
  EXPECT_EQ(state->current().chosenVersion, std::nullopt);
}

// A report names the machine as this system knows it, never another system's word for one.
TEST_F(PlayEndTest, TheRunContextNamesAComputerWhenTheSystemCheckNamesNoChip) {
  // Three steps from nothing known to everything known: no check gives "Computer", a check without
  // a chip adds the memory, and a chip name takes the place of the general word.
  model->mac.set(std::nullopt);
  std::optional<RunContext> context = model->runContext("one");
  ASSERT_TRUE(context);
  EXPECT_EQ(context->mac, "Computer");
  MacCheck check;
  check.memoryGB = 16;
  model->mac.set(check);
  EXPECT_EQ(model->runContext("one")->mac, "Computer, 16 GB");
  check.chip = "AMD Ryzen 7 7840U";
  check.memoryGB = 32;
  model->mac.set(check);
  EXPECT_EQ(model->runContext("one")->mac, "AMD Ryzen 7 7840U, 32 GB");
}

// A report names the version of the app that ran, as the diagnostics of the same copy do.
TEST_F(PlayEndTest, TheRunContextNamesThisCopysVersionAndBuild) {
  const std::optional<RunContext> context = model->runContext("one");
  ASSERT_TRUE(context);
  // The text is built by hand as "version (build)" and then compared with the diagnostics line as
  // well, so the two can't drift apart together unnoticed.
  EXPECT_EQ(context->appVersion, std::string(Brand::version) + " (" + Brand::build + ")");
  EXPECT_EQ(context->appVersion, Diagnostics::versionLine());
}

}  // namespace
}  // namespace ombrel
