// The smaller pieces of the model: its exit waiter, the checked end of a process,
// navigation requests and vote news.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "model/game_exits.h"
#include "model/process_signals.h"
#include "model/vote_news.h"
#include "model_fixture.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/process_info.h"
#include "support/game_builder.h"

namespace ombrel {
namespace {

using namespace std::chrono_literals;

// The exit waiter's waits end on the main queue, timed by its clock: a test queue's clock
// moves only when the test moves it, so whatever ends a wait early ends it with time standing.
class GameExitsTest : public ::testing::Test {
 protected:
  // Drains the queue until the wait in progress has ended; false when it hadn't after 10 s.
  bool drainUntilEnded() {
    // Patience is measured on the steady clock, not the queue's. The queue's clock stands still
    // here, so a bound taken from it would never be reached and a missed exit would hang the test.
    const auto patience = std::chrono::steady_clock::now() + 10s;
    while (true) {
      // Draining comes before the look at `waiting()`, so an end that is already queued returns
      // true without sleeping. The time is checked only after that look, so work that arrives
      // during the last 100 ms nap still gets one more drain before the loop gives up.
      main->drain();
      if (!exits.waiting()) return true;
      if (std::chrono::steady_clock::now() > patience) return false;
      main->waitForWork(100ms);
    }
  }
  // Declared before `exits`, which is built from it: members are initialised in the order they are
  // declared.
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  GameExits exits{main};
  int ended = 0;
  std::function<void()> count = [this] { ++ended; };
};

TEST_F(GameExitsTest, AWatchedExitEndsTheWaitWithTheClockStanding) {
  Process child = Process::start(
      {.executable = "/bin/sleep", .arguments = {"30"}, .lifetime = ChildLifetime::endsWithApp});
  // The child's pid stands among 0 and 1, and its exit must still be the one that ends the wait.
  exits.watch({child.pid(), 0, 1});
  exits.wait(1h, count);
  // A drain while the child still sleeps must end nothing, so the count seen after the kill can
  // only come from the exit.
  main->drain();
  EXPECT_EQ(ended, 0);
  child.kill();
  ASSERT_TRUE(drainUntilEnded()) << "the exit went unnoticed";
  EXPECT_EQ(ended, 1);
  // The ended wait's time running out runs nothing more.
  main->advance(2h);
  // The wait had 1 h and the clock has moved 2 h. Had its timer outlived the exit, this drain
  // would have raised the count to 2.
  main->drain();
  EXPECT_EQ(ended, 1);
}

// Pins the boundary of a timed wait: at 9 of 10 s it still runs, at exactly 10 s it has ended. The
// child sleeps on throughout, so no exit can take part.
TEST_F(GameExitsTest, WithNothingExitingTheQueuesClockEndsTheWait) {
  Process child = Process::start(
      {.executable = "/bin/sleep", .arguments = {"30"}, .lifetime = ChildLifetime::endsWithApp});
  exits.watch({child.pid()});
  exits.wait(10s, count);
  main->advance(9s);
  main->drain();
  EXPECT_EQ(ended, 0);
  main->advance(1s);
  main->drain();
  EXPECT_EQ(ended, 1);
  // A new wait replaces the pending one, which never runs.
  int replaced = 0;
  exits.wait(10s, [&] { ++replaced; });
  // Both waits start with the queue's clock at 10 s, so the first would end at 20 s and this one
  // at 30 s. Advancing 10 s reaches the first one's end, where neither callback may run; another
  // 10 s runs `count` alone.
  exits.wait(20s, count);
  main->advance(10s);
  main->drain();
  EXPECT_EQ(replaced, 0);
  EXPECT_EQ(ended, 1);
  main->advance(10s);
  main->drain();
  EXPECT_EQ(ended, 2);
  // A cancelled one never runs either.
  exits.wait(10s, count);
  exits.cancel();
  main->advance(1h);
  main->drain();
  EXPECT_EQ(ended, 2);
  child.kill();
}

TEST_F(GameExitsTest, AnExitBeforeTheWaitIsNotLost) {
  // The program ends by itself straight away, so its exit comes before any wait is begun.
  Process child = Process::start({.executable = "/bin/true"});
  exits.watch({child.pid()});
  (void)child.wait();
  // The exit is reported to the queue while no wait is pending; the next wait takes it.
  ASSERT_TRUE(main->waitForWork(10s));
  // This drain takes the report off the queue while nobody waits. From here on the waiter itself
  // has to remember it, or the wait below would last its full hour.
  main->drain();
  // The clock isn't moved after this, so the 1 h can't run out: only the remembered exit can end
  // the wait. It still ends through the queue, so the count stays 0 until the drain.
  exits.wait(1h, count);
  EXPECT_EQ(ended, 0) << "never inside the call";
  ASSERT_TRUE(drainUntilEnded());
  EXPECT_EQ(ended, 1);
  // Taken once: the wait after it runs its time.
  exits.watch({});
  // With an empty watch list and a standing clock nothing is left to end this wait but a second
  // use of the old exit, so still waiting is the proof that it was used up.
  exits.wait(1h, count);
  main->drain();
  EXPECT_TRUE(exits.waiting());
}

// Contrasts a wake with an exit: an exit that finds no wait pending is kept for the next one,
// while a wake in the same position is dropped.
TEST_F(GameExitsTest, AWakeEndsTheWaitInProgressAndAnUntakenOneIsForgotten) {
  exits.wait(10min, count);
  // The wait is ended through the queue even though the wake is called on the test's own thread,
  // so a caller never has its callback run underneath it.
  exits.wake();
  EXPECT_EQ(ended, 0) << "never inside the call";
  main->drain();
  EXPECT_EQ(ended, 1);
  // A wake that came after the wait it was meant for ended does not cut the next one short.
  exits.wake();
  exits.watch({});
  // A wake left over from before would end this at the first drain, with the clock standing. The
  // count must stay 1 there and reach 2 only after the 20 ms have been advanced.
  exits.wait(20ms, count);
  main->drain();
  EXPECT_EQ(ended, 1);
  main->advance(20ms);
  main->drain();
  EXPECT_EQ(ended, 2);
}

// Each refusal changes one thing about the target, and the last call has them all right. The
// refusals come first, while one child stays alive, so a signal sent by mistake would show in
// `isRunning()`.
TEST(TerminateIfStill, OnlyTheSameProcessOfThisUserAndNeverTheAppOrInit) {
  const ProcessInfo& info = *ProcessInfo::shared();
  // Start time and program are left out, so there is nothing to mismatch: the refusal has to rest
  // on the pid itself, here and for the test's own pid below.
  EXPECT_FALSE(terminateIfStill({.pid = 1, .startTime = std::nullopt, .program = std::nullopt}, info));
  EXPECT_FALSE(terminateIfStill({.pid = ::getpid(), .startTime = std::nullopt, .program = std::nullopt}, info));
  Process child = Process::start(
      {.executable = "/bin/sleep", .arguments = {"30"}, .lifetime = ChildLifetime::endsWithApp});
  const std::optional<double> started = info.startTime(child.pid());
  ASSERT_TRUE(started);
  // The right pid with a start time 100 s off stands for a pid that now belongs to another
  // process.
  EXPECT_FALSE(terminateIfStill({.pid = child.pid(), .startTime = *started + 100, .program = std::nullopt}, info));
  // Here pid and start time both match, so only the differing program path can cause the refusal.
  EXPECT_FALSE(terminateIfStill({.pid = child.pid(), .startTime = started, .program = "/usr/bin/other"}, info));
  EXPECT_TRUE(child.isRunning());
  EXPECT_TRUE(terminateIfStill(
      {.pid = child.pid(), .startTime = started, .program = info.executablePath(child.pid())}, info));
  const auto status = child.wait();
  // The child would have slept 30 s and exited normally; an end by signal shows that the accepted
  // call is what ended it.
  EXPECT_TRUE(status.wasSignalled());
}

class Navigation : public testing::ModelTest {
 protected:
  Navigation() {
    // Set before `makeLive()`, so the model is built with it. It makes fullscreenCanvas the one
    // key that a game's settings show, which the link tests below rely on.
    setup.showsSetting = [](const Game&, GameSettingKey key) {
      return key == GameSettingKey::fullscreenCanvas;
    };
    model = makeLive();
    // The library is filled only once the model's scan is over, so that scan's result can't arrive
    // afterwards and replace it.
    drainUntil([&] { return !model->scanning; });
    model->library.set(GameLibrary({testing::gameWith({.id = GameID{"quake"}})}));
    model->selectedID.set(GameID{"quake"});
  }
  std::shared_ptr<AppModel> model;
};

TEST_F(Navigation, RequestsCarryGrowingSerialsAndAnOldHandlingLeavesTheNewOne) {
  model->showSettings(SettingLink::settings(SettingsRow::storage));
  const long long first = model->navigation.get()->serial;
  model->showSettings(SettingLink::settings(SettingsRow::storage));
  EXPECT_EQ(model->navigation.get()->serial, first + 1);
  // The second request is already pending with serial first + 1. Reporting the first as handled
  // must not clear it; only its own serial does.
  model->navigationHandled(first);
  ASSERT_TRUE(model->navigation.get());
  model->navigationHandled(first + 1);
  EXPECT_FALSE(model->navigation.get());
}

TEST_F(Navigation, AGameLinkWithoutAGameGetsTheSelectedOne) {
  model->showSettings(SettingLink::game(std::nullopt, GameSettingKey::fullscreenCanvas));
  const auto& target = std::get<NavigationRequest::Setting>(model->navigation.get()->target);
  EXPECT_EQ(target.link, SettingLink::game("quake", GameSettingKey::fullscreenCanvas));
}

// The four links differ in what they need: a settings link needs no game, a game link without an
// id falls back to the selected game, rawMouse is a key the fixture's `showsSetting` refuses, and
// the last id is not in the library.
TEST_F(Navigation, AGameLinkOpensOnlyForAKnownGameShowingTheSetting) {
  EXPECT_TRUE(model->canOpen(SettingLink::settings(SettingsRow::debugLogging)));
  EXPECT_TRUE(model->canOpen(SettingLink::game(std::nullopt, GameSettingKey::fullscreenCanvas)));
  EXPECT_FALSE(model->canOpen(SettingLink::game("quake", GameSettingKey::rawMouse)));
  EXPECT_FALSE(model->canOpen(SettingLink::game("nothing", GameSettingKey::fullscreenCanvas)));
}

TEST_F(Navigation, TheDemoModelMirrorsTheRequestIntoItsView) {
  auto demo = AppModel::makeDemo(setup, DemoRun::Scene{.id = "x", .live = false, .state = {}});
  demo->showHelp("controllers", std::nullopt);
  ASSERT_TRUE(demo->view->navigation);
  // Handled by the serial read from the view. Afterwards both the view's copy and the model's own
  // request must be gone, or the two would disagree.
  demo->navigationHandled(demo->view->navigation->serial);
  EXPECT_FALSE(demo->view->navigation);
  EXPECT_FALSE(demo->navigation.get());
}

// Vote news.

class FakeVotes final : public VoteModel {
 public:
  std::map<std::int64_t, std::string> votedGames() const override { return voted; }
  // News is what was voted for, is tuned and has not been announced. It marks nothing itself:
  // asking twice without `announce` gives the same news twice. The version is handed through to
  // each item as it came, empty or not.
  std::vector<VoteCameTrue> newlyCameTrue(const std::set<std::int64_t>& tuned,
                                          const std::optional<std::string>& version,
                                          const Date&) override {
    std::vector<VoteCameTrue> news;
    for (const auto& [app, title] : voted)
      if (tuned.contains(app) && !announced.contains(app)) news.push_back({app, title, version});
    return news;
  }
  // The set's insert tells whether the app is new to it, so announcing an app a second time adds
  // no second note.
  void announce(const VoteCameTrue& item) override {
    if (announced.insert(item.appID).second) notes.push_back(item);
  }
  std::vector<VoteCameTrue> cameTrueNotes() const override { return notes; }
  // Matches by app alone, so a note is dropped even when title or version differ. `announced` is
  // left as it is, so a dismissed game does not become news again.
  void dismissCameTrue(const VoteCameTrue& note) override {
    std::erase_if(notes, [&](const VoteCameTrue& n) { return n.appID == note.appID; });
  }
  std::map<std::int64_t, std::string> voted;
  std::set<std::int64_t> announced;
  std::vector<VoteCameTrue> notes;
};

class FakeNotifier final : public Notifier {
 public:
  void post(const VoteCameTrueEvent& event) override { posted.push_back(event); }
  bool wasPermissionAsked() const override { return asked; }
  std::vector<VoteCameTrueEvent> posted;
  bool asked = false;
};

// A mailbox of the test's own that notes every command requested of it.
struct RecordingWindow {
  // Taking the pending command inside the callback empties the mailbox for the next request. The
  // callback holds `this`, so the object has to stay where it was built.
  RecordingWindow() {
    window.onRequest([this] { commands.push_back(*window.takePending()); });
  }
  LibraryWindow window;
  std::vector<LibraryCommand> commands;
};

TEST(VoteNews, NoVotesNeverReadsTheCatalogue) {
  FakeVotes votes;
  FakeNotifier notifier;
  bool read = false;
  // The catalogue comes in as a callback rather than a set, so the flag can show whether it was
  // asked for at all.
  auto news = VoteNews::check(votes, notifier, [&] {
    read = true;
    return std::set<std::int64_t>{};
  }, "1.0", Date{});
  EXPECT_TRUE(news.empty());
  EXPECT_FALSE(read);
}

TEST(VoteNews, NotesAlwaysNotificationsOnlyAfterPermissionWasAskedAndEachOnce) {
  FakeVotes votes;
  votes.voted = {{10, "Portal"}, {20, "Quake"}};
  FakeNotifier notifier;
  auto tuned = [] { return std::set<std::int64_t>{10, 20}; };
  // Permission was not asked yet, so both games become notes while nothing is posted. The
  // identical check after it finds both already announced and returns nothing.
  EXPECT_EQ(VoteNews::check(votes, notifier, tuned, "1.0", Date{}).size(), 2u);
  EXPECT_EQ(votes.notes.size(), 2u);
  EXPECT_TRUE(notifier.posted.empty());
  EXPECT_TRUE(VoteNews::check(votes, notifier, tuned, "1.0", Date{}).empty());
  votes.voted[30] = "Doom";
  notifier.asked = true;
  // Now that permission was asked, only the newly voted game is posted. The two announced earlier
  // are not posted late, so exactly one event arrives.
  VoteNews::check(votes, notifier, [] { return std::set<std::int64_t>{30}; }, std::nullopt, Date{});
  ASSERT_EQ(notifier.posted.size(), 1u);
  EXPECT_EQ(notifier.posted[0].appID, 30);
}

TEST(VoteNews, TheLibraryRowWinsOverACatalogueRow) {
  ViewState view;
  const auto row = [](std::string id, std::string title, std::int64_t appID, bool inLibrary) {
    GameItem item;
    item.id = std::move(id);
    item.title = std::move(title);
    item.steamAppID = appID;
    item.inLibrary = inLibrary;
    return item;
  };
  // The catalogue row for app 10 stands first, so a plain first match would return it. App 20 has
  // no library row and falls back to the one it has; app 30 has no row and gives no id.
  view.games = {row("catalog:portal", "Portal", 10, false), row("steam:10", "Portal", 10, true),
                row("other", "Other", 20, false)};
  EXPECT_EQ(VoteNews::gameID(10, view), "steam:10");
  EXPECT_EQ(VoteNews::gameID(20, view), "other");
  EXPECT_EQ(VoteNews::gameID(30, view), std::nullopt);
}

TEST_F(Navigation, OpeningVoteNewsShowsTheGameOrTheVoteSheet) {
  FakeVotes votes;
  votes.notes = {{10, "Quake", std::nullopt}, {30, "Doom", std::nullopt}};
  RecordingWindow recorded;
  LibraryWindow& window = recorded.window;
  model->library.set(GameLibrary({testing::gameWith({.id = GameID{"quake"}, .steamAppID = 10}),
                                  testing::gameWith({.id = GameID{"other"}})}));
  // Another game is selected first, so the change of selection below can only come from opening
  // the news.
  model->selectedID.set(GameID{"other"});
  VoteNews::open(10, *model, votes, window);
  EXPECT_EQ(model->selectedID->rawValue, "quake");
  // App 30 has no game in the library, so there is nothing to select and the vote sheet is asked
  // for. Both notes are gone afterwards: opening the news also dismisses it, whichever way it
  // leads.
  VoteNews::open(30, *model, votes, window);
  EXPECT_EQ(recorded.commands,
            (std::vector<LibraryCommand>{LibraryCommand::of(LibraryCommand::Kind::home),
                                         LibraryCommand::of(LibraryCommand::Kind::vote)}));
  EXPECT_TRUE(votes.notes.empty());
}

}  // namespace
}  // namespace ombrel
