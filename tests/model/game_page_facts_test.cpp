// Game page facts: tickets decide which load writes, equal facts write nothing, eight games
// are kept, the input's shader cache, the reads after play and the program stamp.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "base/paths.h"
#include "compat/program_stamps.h"
#include "model_fixture.h"
#include "support/game_builder.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Only the id and the screenshot count are filled in, so the count can serve as a mark of which
// read produced the facts.
GamePageFacts factsWith(const std::string& id, std::int64_t screenshots) {
  return GamePageFacts::make(id, std::nullopt, std::nullopt, std::nullopt, {}, screenshots);
}

TEST(GamePageTickets, OnlyTheNewestTicketOfAGameIsCurrent) {
  // Tickets are issued through static calls and are not tied to a model, so the ids carry a prefix
  // of their own to keep tests apart. A new ticket for one game leaves the other game's ticket
  // current, and a game that was never issued one has no current ticket.
  const auto first = GamePageTickets::issue("tickets:a");
  const auto other = GamePageTickets::issue("tickets:b");
  const auto second = GamePageTickets::issue("tickets:a");
  EXPECT_FALSE(GamePageTickets::isCurrent(first, "tickets:a"));
  EXPECT_TRUE(GamePageTickets::isCurrent(second, "tickets:a"));
  EXPECT_TRUE(GamePageTickets::isCurrent(other, "tickets:b"));
  EXPECT_FALSE(GamePageTickets::isCurrent(second, "tickets:never"));
}

TEST(GamePageTickets, PruningKeepsTheNewestTicketsTiesByID) {
  std::map<std::string, GamePageFacts> facts;
  for (const std::string id : {"prune:c", "prune:a", "prune:b"}) {
    // The issue order is c, a, b, so b is the newest and c the oldest of the three. It differs
    // from the alphabetical order on purpose, so that age and id can't be confused.
    GamePageTickets::issue(id);
    facts[id] = factsWith(id, 0);
  }
  // Never loaded: counts as ticket 0, like its twin.
  facts["prune:z"] = factsWith("prune:z", 0);
  // Added after z although it sorts before it, so the tie at ticket 0 is seen to go by id.
  facts["prune:y"] = factsWith("prune:y", 0);
  struct Case {
    std::ptrdiff_t keeping;
    std::vector<std::string> kept;
  };
  // Keeping 2 leaves b and a, the two newest. Keeping 4 takes all three issued ones and then y,
  // which beats z by id at ticket 0. A limit above the five pages keeps them all, and zero or a
  // negative limit keeps none. The expected lists are in id order because the result is walked as
  // a sorted map.
  for (const Case& c :
       std::vector<Case>{{6, {"prune:a", "prune:b", "prune:c", "prune:y", "prune:z"}},
                         {2, {"prune:a", "prune:b"}},
                         {4, {"prune:a", "prune:b", "prune:c", "prune:y"}},
                         {0, {}},
                         {-1, {}}}) {
    std::vector<std::string> kept;
    for (const auto& [id, page] : GamePageTickets::prune(facts, c.keeping)) kept.push_back(id);
    EXPECT_EQ(kept, c.kept) << c.keeping;
  }
}

// Reads that end only when the test lets each one, in any order. Each load is handed its
// own read number, since the loads' workers may start in either order.
class HeldReads {
 public:
  GamePageFacts read(int mine) {
    std::unique_lock guard(lock_);
    // The start is counted before the wait, so waitForStarts can tell that a load is inside its
    // read while that read is still held.
    ++started_;
    changed_.notify_all();
    changed_.wait(guard, [&] { return released_.contains(mine); });
    return released_.at(mine);
  }
  void release(int read, GamePageFacts facts) {
    std::scoped_lock guard(lock_);
    // A number that was already released keeps its first facts, so the destructor's sweep can't
    // replace what a test handed out.
    released_.emplace(read, std::move(facts));
    changed_.notify_all();
  }
  void waitForStarts(int count) {
    std::unique_lock guard(lock_);
    // The count never goes back, so callers pass the total of reads started since the fixture was
    // made, not the number in the current round.
    changed_.wait(guard, [&] { return started_ >= count; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int started_ = 0;
  std::map<int, GamePageFacts> released_;
};

class GamePageTest : public testing::ModelTest {
 protected:
  GamePageTest() {
    // Timers are only written down, and a test fires one by calling its function. This has to be
    // set before makeLive, which builds the model from the setup.
    setup.timer = [this](std::chrono::milliseconds delay, std::function<void()> fire) {
      timers.emplace_back(delay, std::move(fire));
    };
    model = makeLive();
    std::vector<Game> games;
    for (int i = 0; i < 10; ++i) games.push_back(testing::gameWith({.id = GameID{id(i)}}));
    model->library.set(GameLibrary(games));
    // The start-up scan and the upkeep the new library starts (sizes, compatibility checks)
    // change the model from their workers; their notices are not the loads'.
    EXPECT_TRUE(drainUntil([&] { return idle(); })) << "the start-up work never ended";
    // Notices count changes anywhere in the model, while writes count only changes to the page
    // facts.
    model->onChange([this] { ++notices; });
    model->gamePages.subscribe([this](const auto&) { ++writes; });
  }
  ~GamePageTest() override {
    // Lets reads still held end, so the model's workers can be joined.
    for (int i = 0; i < 64; ++i) reads.release(i, factsWith("", 0));
  }

  // No worker runs and nothing waits for the main thread.
  bool idle() const {
    return model->busyWorkers() == 0 && main->pending() == 0 && !model->scanning;
  }

  std::string id(int i) const {
    // The running test's name is part of the id, so tickets issued by an earlier test belong to
    // other games.
    return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ":" +
           std::to_string(i);
  }

  void readThrough() {
    model->readGamePage = [](const GamePageInput& input) { return factsWith(input.gameID, 1); };
  }
  // The next load's read is the held read number `read`.
  void holdRead(int read) {
    // The number is captured by value. Call this before each load, so that two overlapping loads
    // wait on different reads.
    model->readGamePage = [this, read](const GamePageInput&) { return reads.read(read); };
  }

  std::shared_ptr<AppModel> model;
  HeldReads reads;
  int notices = 0;
  int writes = 0;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
};

TEST_F(GamePageTest, OfTwoLoadsOnlyTheNewestWritesWhateverOrderTheyFinishIn) {
  struct Case {
    std::string name;
    std::vector<int> order;
  };
  const std::vector<Case> cases = {{"the older finishes last", {1, 0}},
                                   {"the older finishes first", {0, 1}}};
  int started = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Each case has a game of its own, so facts written in the first case can't satisfy the
    // second.
    const std::string game = id(static_cast<int>(i));
    const int before = writes;
    holdRead(started);
    model->loadGamePage(game);
    holdRead(started + 1);
    model->loadGamePage(game);
    started += 2;
    // Both loads must be inside their reads before either is let go, or the order of release would
    // not decide the order of finishing.
    reads.waitForStarts(started);
    for (int read : cases[i].order) {
      // The newer load says 2 screenshots, the older 1.
      reads.release(started - 2 + read, factsWith(game, read + 1));
      if (read == 1) {
        ASSERT_TRUE(drainUntil([&] { return model->gamePages->contains(game); }))
            << cases[i].name;
      } else {
        // The older load writes nothing, so there is no change in the facts to wait for. The test
        // waits until its result reaches the main thread and drains it there, which gives a wrong
        // write the chance to show.
        ASSERT_TRUE(main->waitForWork(std::chrono::seconds(10))) << cases[i].name;
        main->drain();
      }
    }
    ASSERT_TRUE(model->gamePages->contains(game)) << cases[i].name;
    EXPECT_EQ(model->gamePages->at(game).screenshotCount, 2) << cases[i].name;
    // One write in either order: the older facts are dropped both when they arrive first and when
    // they arrive last.
    EXPECT_EQ(writes, before + 1) << cases[i].name;
  }
}

TEST_F(GamePageTest, EqualFactsSendNoNotice) {
  readThrough();
  model->loadGamePage(id(0));
  ASSERT_TRUE(drainUntil([&] { return model->gamePages->contains(id(0)); }));
  const int before = notices;
  const int written = writes;
  for (int i = 0; i < 3; ++i) {
    model->loadGamePage(id(0));
    // Each load has read and handed its facts back before the next starts.
    ASSERT_TRUE(drainUntil([&] { return idle(); }));
  }
  EXPECT_EQ(notices, before);
  EXPECT_EQ(writes, written);
  // A changed fact is written, with its notice.
  model->readGamePage = [](const GamePageInput& input) { return factsWith(input.gameID, 5); };
  model->loadGamePage(id(0));
  ASSERT_TRUE(drainUntil([&] { return model->gamePages->at(id(0)).screenshotCount == 5; }));
  // Other parts of the model may send notices as well, so these only have to grow, while the
  // writes are counted exactly.
  EXPECT_GT(notices, before);
  EXPECT_EQ(writes, written + 1);
}

TEST_F(GamePageTest, ANinthGameKeepsTheEightNewestWithTheOneJustViewed) {
  readThrough();
  for (int i = 0; i < 9; ++i) {
    model->loadGamePage(id(i));
    // Waiting for each game before the next load makes the ticket order the same as the number
    // order. The ninth load therefore pushes out game 0, the oldest.
    ASSERT_TRUE(drainUntil([&] { return model->gamePages->contains(id(i)); }));
  }
  EXPECT_EQ(model->gamePages->size(), 8u);
  EXPECT_FALSE(model->gamePages->contains(id(0)));
  EXPECT_TRUE(model->gamePages->contains(id(8)));
}

TEST_F(GamePageTest, AGameThatLeftTheLibraryKeepsItsFactsAndLoadsNothing) {
  readThrough();
  model->loadGamePage(id(0));
  ASSERT_TRUE(drainUntil([&] { return model->gamePages->contains(id(0)); }));
  int readsAsked = 0;
  model->readGamePage = [&](const GamePageInput& input) {
    ++readsAsked;
    // The count of 9 differs from the stored 1, so a load that slipped through would show in the
    // facts as well as in the counter.
    return factsWith(input.gameID, 9);
  };
  model->library.set(GameLibrary{});
  model->loadGamePage(id(0));
  model->reloadGamePages();
  main->drain();
  EXPECT_EQ(readsAsked, 0);
  EXPECT_EQ(model->gamePages->at(id(0)).screenshotCount, 1);
}

TEST_F(GamePageTest, AfterPlayTheFactsAreReadTwiceAndThirtyFrameSummariesStay) {
  // The reads run on workers while the test polls this count, so it has to be atomic.
  std::atomic<int> readsAsked = 0;
  model->readGamePage = [&](const GamePageInput& input) {
    ++readsAsked;
    // The read's number doubles as the screenshot count, so a count of 2 shows that the second
    // read's facts were the ones written.
    return factsWith(input.gameID, readsAsked);
  };
  const fs::path frames = Paths::logs() / "frames";
  fs::create_directories(frames);
  for (int i = 0; i < 35; ++i) {
    const fs::path file = frames / ("summary-" + std::to_string(i) + ".json");
    std::ofstream(file) << "{}";
    // The times are set by hand because files written this quickly could share one. File 0 is 100
    // minutes old and file 34 is 66, so keeping the newest 30 of 35 removes files 0 to 4.
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(100 - i));
  }
  model->refreshGamePageAfterPlay(id(0));
  ASSERT_TRUE(drainUntil([&] { return readsAsked == 1; }));
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0].first, std::chrono::seconds(5));
  // The second read waits for this timer, which is fired by hand so that the test doesn't spend
  // the five seconds.
  timers[0].second();
  ASSERT_TRUE(drainUntil(
      [&] { return readsAsked == 2 && model->gamePages->at(id(0)).screenshotCount == 2; }));
  ASSERT_TRUE(drainUntil([&] {
    return std::distance(fs::directory_iterator(frames), fs::directory_iterator()) == 30;
  }));
  EXPECT_FALSE(fs::exists(frames / "summary-4.json"));
  EXPECT_TRUE(fs::exists(frames / "summary-5.json"));
}

TEST_F(GamePageTest, AStoreBottlesSharedCacheIsShownOnlyWhileNoOtherGameOfItPlayed) {
  setup.engineFeatures = [] { return std::set<std::string>{"pipeline-cache"}; };
  // A second model is needed because the fixture's own was built before the engine feature was
  // set. That first model then serves as the one without a pipeline cache.
  auto cached = makeLive();
  auto steamGame = [](const std::string& gameID, std::int64_t app) {
    return testing::gameWith({.id = GameID{gameID},
                              .bottle = BottleID(Store::steam),
                              .launch = LaunchMethod::steam(app),
                              .store = Store::steam,
                              .steamAppID = app});
  };
  const Game alone = steamGame("steam:1", 1);
  cached->library.set(GameLibrary({alone, steamGame("steam:2", 2)}));
  EXPECT_TRUE(cached->gamePageInput(alone, false).cacheRoot);
  // Both games live in the Steam bottle. Once the other one has any play time, here 60 seconds,
  // the shared cache can't be put down to this game alone.
  cached->playtime.modify([](Playtime& playtime) { playtime.seconds["steam:2"] = 60; });
  EXPECT_FALSE(cached->gamePageInput(alone, false).cacheRoot);
  // Without an engine that keeps a pipeline cache there is none to show.
  EXPECT_FALSE(model->gamePageInput(alone, false).cacheRoot);
}

TEST_F(GamePageTest, TheInputCarriesTheGamesProgramsAndScreenshotSource) {
  const Game game = testing::gameWith({.id = GameID{"steam:7"},
                                       .bottle = BottleID(Store::steam),
                                       .launch = LaunchMethod::steam(7),
                                       .store = Store::steam,
                                       .mainExe = "Game.exe",
                                       .processNames = {"launcher.exe"},
                                       .steamAppID = 7});
  const GamePageInput input = model->gamePageInput(game, true);
  // The process names come first and the main program last.
  EXPECT_EQ(input.exes, (std::vector<std::string>{"launcher.exe", "Game.exe"}));
  EXPECT_TRUE(input.recordProgram);
  ASSERT_TRUE(input.screenshots);
  EXPECT_EQ(input.screenshots->appID, 7);
}

TEST_F(GamePageTest, AStartRecordsTheProgramsStamp) {
  const fs::path program = root / "games/Stamped/stamped.exe";
  fs::create_directories(program.parent_path());
  std::ofstream(program) << "MZ program";
  // The stamp is asked for by id alone, so the game has to be in the library, with its program on
  // disk, before the call.
  model->library.set(GameLibrary({testing::gameWith(
      {.id = GameID{"user:stamped"},
       .launch = LaunchMethod::direct(DirectLaunch{HostPath::external(program.string())})})}));
  model->recordProgramStamp("user:stamped");
  ASSERT_TRUE(drainUntil([&] {
    // The record may not be there yet on the first tries, so an empty load just means another
    // round of waiting.
    const auto record = ProgramStamps::store().load(ProgramStamps::decode);
    return record && record->games.contains("user:stamped");
  }));
}

TEST_F(GamePageTest, ADemoModelLoadsNothing) {
  int readsAsked = 0;
  model->readGamePage = [&](const GamePageInput& input) {
    ++readsAsked;
    return factsWith(input.gameID, 1);
  };
  // The flag is set on a live model that has the game in its library, so nothing but the flag can
  // account for the missing reads, timer and facts.
  model->isDemo = true;
  model->loadGamePage(id(0));
  model->refreshGamePageAfterPlay(id(0));
  model->recordProgramStamp(id(0));
  main->drain();
  EXPECT_EQ(readsAsked, 0);
  EXPECT_TRUE(timers.empty());
  EXPECT_TRUE(model->gamePages->empty());
}

}  // namespace
}  // namespace ombrel
