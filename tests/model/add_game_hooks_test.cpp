/*
 * Checks which add-game actions a model hands out and what they do to the library, the selection
 * and the task list. A demo model gets a fixed service that saves nothing, while a live one gets
 * the service that really adds games. The live tests call that service on a worker thread and
 * drain the main queue meanwhile, because the two sides hand work to each other. Discovery is
 * replaced by scans that find nothing and can be held open, which lets a test act between a game
 * being saved and its arrival in the library. Title matching and copy titles are checked apart
 * from the model, from tables of cases.
 */
#include "model/add_game_hooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "library/adding/fixture_add_game_service.h"
#include "model/demo_add_game.h"
#include "model/steam_store.h"
#include "model/ready_add_game_service.h"
#include "model/task_runner.h"
#include "model_fixture.h"
#include "support/adding_games.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

// Turns an error into text to compare: a null pointer gives an empty string, a cancellation gives
// "cancelled" and an OmbrelError its message. Another exception type passes through and fails the
// test.
std::string errorText(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const CancellationError&) {
    return "cancelled";
  } catch (const OmbrelError& thrown) {
    return thrown.message();
  }
  return "";
}

class DemoAddGameTest : public ModelTest {
 protected:
  void SetUp() override {
    // Set before the model is made, since makeDemo is given this setup.
    setup.startPolling = false;
    model = AppModel::makeDemo(setup, DemoRun::Scene{.id = "library", .live = false, .state = {}});
  }
  std::shared_ptr<AppModel> model;
};

TEST_F(DemoAddGameTest, DemoModelGetsTheFixedBundle) {
  const AddGameActions actions = model->addGameActions();
  ASSERT_TRUE(std::dynamic_pointer_cast<FixtureAddGameService>(actions.service));
  EXPECT_TRUE(actions.service->importCandidates().empty());
  EXPECT_EQ(actions.service->addGame("Game", "/x/game.exe", "/x", false), "user:fixture");
  EXPECT_FALSE(actions.showInstaller);
  EXPECT_FALSE(actions.coverMatches);
  EXPECT_FALSE(actions.findSteamGames);
  EXPECT_TRUE(actions.openSteam());

  std::string heard;
  // The callback writes to a local by reference, so the queue is drained and the answer compared
  // before this test returns.
  actions.addSteamGame(620, [&](std::optional<std::string> id, std::exception_ptr error) {
    EXPECT_FALSE(id);
    heard = errorText(error);
  });
  main->drain();
  EXPECT_EQ(heard, "cancelled");
  // addGame returned an id above, yet the shared library must still be empty: the demo saves
  // nothing.
  EXPECT_TRUE(LibraryStore::shared()->load().entries.empty());
}

TEST_F(DemoAddGameTest, ChoosingAGameMovesTheDemoSelection) {
  demoAddGameHooks(model).select("steam:70");
  EXPECT_EQ(model->view->selectedID, "steam:70");
}

// Runs a live model on scans that find no games, with the machine and engine facts supplied by the
// test. What turns up in the library therefore comes from the library file the test wrote to.
// Set-up waits for the first scan to end, so a count of scans taken later starts from a quiet
// model.
class LiveAddGameTest : public ModelTest {
 protected:
  void SetUp() override {
    setup.scans = ModelDiscovery::Scans{
        .stores =
            [this](const fs::path&, std::vector<SteamDiscovery::Library>&) {
              // Counted before the wait, so a test can see that a scan has begun even while
              // holdScans keeps it from ending.
              ++storeScans;
              while (holdScans) std::this_thread::yield();
              return std::vector<DiscoveredGame>{};
            },
        .imports = [](const fs::path&, bool) { return std::vector<ImportCandidate>{}; }};
    model = makeLive();
    drainUntil([&] { return !model->scanning; });
    model->libraryEditor = storeEditor();
    model->runner().readiness = std::make_shared<Readiness>(machineProbe(), root.path(), "26.5");
    model->runner().engineFacts = [] {
      return Readiness::Engine{.minimumMacOS = {}, .installedBytes = 1, .unpacked = true};
    };
  }

  // A service of another type is reported as a failure, but the null pointer is still returned to
  // the caller.
  std::shared_ptr<ReadyAddGameService> service() {
    auto ready = std::dynamic_pointer_cast<ReadyAddGameService>(model->addGameActions().service);
    EXPECT_TRUE(ready);
    return ready;
  }

  // Runs the call on a worker, as the sheet's flow does, draining the main queue meanwhile.
  template <class Fn>
  auto onWorker(Fn fn) {
    // The future is returned instead of its value, so a test can call get() itself and catch what
    // the worker threw.
    auto result = std::async(std::launch::async, std::move(fn));
    // Waiting with get() here would stop the main queue, and a worker that needs an answer from it
    // would not finish.
    drainUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    // The worker may post a last piece of work just before it returns, so the queue is drained
    // once more after the result is ready.
    main->drain();
    return result;
  }

  // A held scan spins on this flag. Clearing it here lets the scan end even if a test stopped at a
  // failed assertion before clearing it.
  void TearDown() override { holdScans = false; }

  std::shared_ptr<AppModel> model;
  // Atomic because the scan changes it off the test's thread while the test reads it.
  std::atomic<int> storeScans = 0;
  // Keeps a scan from ending, as a slow disk would.
  std::atomic<bool> holdScans = false;
};

// A store that answers a fixed list, or fails.
class ListedStore final : public SteamStoreClient {
 public:
  explicit ListedStore(std::vector<std::string> names, bool fails = false)
      : names_(std::move(names)), fails_(fails) {}
  std::optional<SteamStoreAPI::AppDetails> details(std::int64_t, std::stop_token) override {
    return std::nullopt;
  }
  std::vector<SearchItem> search(const std::string&, std::stop_token) override {
    if (fails_) throw OmbrelError("Couldn’t reach Steam. Check your connection and try again.");
    std::vector<SearchItem> items;
    // App ids are positions counted from 1, so the third name in a case has the id 3. The expected
    // ids in the table below rely on this.
    for (std::size_t index = 0; index < names_.size(); ++index)
      items.push_back({.appID = static_cast<std::int64_t>(index + 1), .name = names_[index],
                       .windows = true, .linuxVersion = false});
    return items;
  }

 private:
  std::vector<std::string> names_;
  bool fails_;
};

struct TitleMatchCase {
  const char* name;
  std::string title;
  std::vector<std::string> answers;
  std::size_t limit;
  // The app ids kept, in order, and how many of them are exact.
  std::vector<std::int64_t> kept;
  std::size_t exact;
};

class TitleMatchTest : public ::testing::TestWithParam<TitleMatchCase> {};

// Exact matches move to the front without disturbing the order inside either group. With Portal,
// Portal 2 Soundtrack and PORTAL™ 2 as ids 1, 2 and 3, the title Portal 2 gives 3, 1, 2.
TEST_P(TitleMatchTest, ExactNamesComeFirstAndEachGroupKeepsTheStoresOrder) {
  const TitleMatchCase& row = GetParam();
  ListedStore store(row.answers);
  const std::vector<TitleMatch> matches = titleMatches(store, row.title, row.limit);
  std::vector<std::int64_t> kept;
  std::size_t exact = 0;
  for (const TitleMatch& match : matches) {
    kept.push_back(match.appID);
    if (match.exact) ++exact;
  }
  EXPECT_EQ(kept, row.kept);
  EXPECT_EQ(exact, row.exact);
  // The exact ones lead.
  for (std::size_t index = 0; index < matches.size(); ++index)
    EXPECT_EQ(matches[index].exact, index < exact);
}

// The limit applies after the reordering: DOOM is third of four, moves to the front, and a limit
// of 2 then keeps ids 3 and 1. Cutting first would have lost it. A title of nothing but symbols
// normalises to empty text, which must not count as equal to another empty one. The names become
// test names, so they hold letters only.
INSTANTIATE_TEST_SUITE_P(
    Titles, TitleMatchTest,
    ::testing::Values(
        TitleMatchCase{"ExactAfterOthers", "Portal 2", {"Portal", "Portal 2 Soundtrack", "PORTAL™ 2"},
                       5, {3, 1, 2}, 1},
        TitleMatchCase{"AccentsAndWidthFolded", "Pokémon", {"Pokemon", "Ｐｏｋéｍｏｎ"}, 5, {1, 2}, 2},
        TitleMatchCase{"LimitCutsAfterReordering", "Doom", {"Doom II", "Doom 3", "DOOM", "Doom 64"},
                       2, {3, 1}, 1},
        TitleMatchCase{"NoLimitNoMatches", "Doom", {"Doom"}, 0, {}, 0},
        TitleMatchCase{"AnEmptyNormalisedTitleIsNeverExact", "™!", {"™", "!"}, 5, {1, 2}, 0}),
    [](const ::testing::TestParamInfo<TitleMatchCase>& test) {
      return std::string(test.param.name);
    });

// The store throws from its search, and titleMatches answers with an empty list instead of passing
// the error on.
TEST(TitleMatchFailure, AFailedSearchGivesNoMatches) {
  ListedStore store({"Doom"}, true);
  EXPECT_TRUE(titleMatches(store, "Doom", 5).empty());
}

// The hooks are asked for through the demo's function too, and still hold the live service: the
// model decides, not the caller.
TEST_F(LiveAddGameTest, RealModelGetsItsLiveBundleWhoeverAsks) {
  EXPECT_TRUE(std::dynamic_pointer_cast<ReadyAddGameService>(demoAddGameHooks(model).service));
  const AddGameActions actions = model->addGameActions();
  EXPECT_TRUE(actions.findSteamGames);
  EXPECT_TRUE(actions.coverMatches);
  // No installer runs while the sheet is made.
  EXPECT_FALSE(actions.showInstaller);
}

TEST_F(LiveAddGameTest, CoverChoiceUnderAnOldIDReachesTheCurrentEntry) {
  LibraryStore::shared()->update([](LibraryFile& file) {
    file.entries.push_back(
        LibraryEntry{.id = GameID{"user:now"}, .title = "Game", .bottle = BottleID::games()});
    // No entry has the id user:then, so the cover reaches the game only if the alias is followed
    // to user:now.
    file.aliases["user:then"] = "user:now";
  });
  model->addGameActions().useCover(620, "user:then");
  EXPECT_EQ(LibraryStore::shared()->load().entries.front().steamAppID, 620);
}

TEST_F(LiveAddGameTest, AddingInPlaceStartsNoActivityAndThenAFreshDiscovery) {
  auto ready = service();
  const fs::path folder = root / "Games/Solo";
  writeFile(folder / "solo.exe", "MZ");
  // Taken before the add, so that a scan started by it raises the count above this value.
  const int before = storeScans;
  auto added = onWorker([&] { return ready->addGame("Solo", folder / "solo.exe", folder, false); });
  const std::string id = added.get();
  EXPECT_TRUE(id.starts_with("user:"));
  EXPECT_TRUE(model->tasks->activities.empty());
  // The scan starts on its own time after addGame has returned, so it has to be waited for. The
  // check after it reports the case where the wait gave up.
  drainUntil([&] { return storeScans > before; });
  EXPECT_GT(storeScans, before);
}

TEST_F(LiveAddGameTest, TheGameJustAddedIsSelectedOnceTheScanBringsItIn) {
  const AddGameActions actions = model->addGameActions();
  auto ready = service();
  const fs::path folder = root / "Games/Solo";
  writeFile(folder / "solo.exe", "MZ");
  const GameID before = model->selectedID.get();
  // Held before the add, so the scan that follows can't bring the new game in until the test
  // allows it.
  holdScans = true;
  auto added = onWorker([&] { return ready->addGame("Solo", folder / "solo.exe", folder, false); });
  const std::string id = added.get();
  ASSERT_NE(before, GameID{id});
  // The sheet's Done selects the game while the library doesn't hold it yet.
  actions.select(id);
  // The selection must not move to a game the library lacks. The wish is remembered and applied
  // once the scan has brought the game in.
  EXPECT_EQ(model->selectedID.get(), before);
  holdScans = false;
  ASSERT_TRUE(drainUntil([&] { return model->library->game(GameID{id}) != nullptr; }));
  EXPECT_EQ(model->selectedID.get(), GameID{id});
  // The view can follow the model's selection a little later, so it is waited for separately.
  ASSERT_TRUE(drainUntil([&] { return model->view->selectedID == id; }));
}

TEST_F(LiveAddGameTest, ASelectionMadeBeforeTheAddedGameArrivesIsKept) {
  LibraryStore::shared()->update([](LibraryFile& file) {
    file.entries.push_back(
        LibraryEntry{.id = GameID{"user:other"}, .title = "Other", .bottle = BottleID::games()});
  });
  // The entry was written straight to the store, so a scan is needed before the model's library
  // knows it and it can be selected.
  model->scanLibrary(true);
  ASSERT_TRUE(drainUntil([&] { return model->library->game(GameID{"user:other"}) != nullptr; }));
  auto ready = service();
  const fs::path folder = root / "Games/Solo";
  writeFile(folder / "solo.exe", "MZ");
  holdScans = true;
  auto added = onWorker([&] { return ready->addGame("Solo", folder / "solo.exe", folder, false); });
  const std::string id = added.get();
  // This game is still missing from the library, so the choice waits. The next selection has to
  // replace it, or the scan would pull the player away from the game picked last.
  model->select(id);
  // The player picks another game before the added one is in.
  model->select("user:other");
  holdScans = false;
  ASSERT_TRUE(drainUntil([&] { return model->library->game(GameID{id}) != nullptr; }));
  EXPECT_EQ(model->selectedID.get(), GameID{"user:other"});
}

TEST_F(LiveAddGameTest, CopyIntoAFullDiskFailsBeforeAnyActivity) {
  // With 1,000 bytes free and a copy reported as 50,000,000,000 bytes, the space check must
  // refuse. The reported size replaces a real measurement, so the file on disk can stay tiny.
  model->runner().readiness =
      std::make_shared<Readiness>(machineProbe({.freeBytes = 1000}), root.path(), "26.5");
  auto ready = service();
  ready->copySize = [](const fs::path&) { return std::int64_t{50'000'000'000}; };
  const fs::path folder = root / "Games/Big";
  writeFile(folder / "big.exe", "MZ");
  const int before = storeScans;
  auto added = onWorker([&] { return ready->addGame("Big", folder / "big.exe", folder, true); });
  std::string message;
  try {
    added.get();
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.code(), IssueCode::lowDiskInstall);
    message = error.message();
  }
  // Also catches a call that threw nothing, as the message would then still be empty.
  EXPECT_FALSE(message.empty());
  EXPECT_TRUE(model->tasks->activities.empty());
  EXPECT_TRUE(model->tasks->issues.empty());
  // A refused copy changed nothing, so it must not set off a new discovery either.
  EXPECT_EQ(storeScans, before);
}

TEST_F(LiveAddGameTest, TheCallersStopReachesTheBottleSetUpItWaitsOn) {
  Latch setUp;
  // Bottle set-up is replaced by a wait on the latch. It ends when the latch is released or the
  // token passed in is stopped, so the test shows whether the caller's stop gets this far.
  model->prepareBottle = [&setUp](const Bottle&, const fs::path&, const Preferences&,
                                  const ProgressCallback&, std::stop_token stop) {
    setUp.wait(stop);
  };
  auto ready = service();
  const fs::path installer = root / "Downloads/setup.exe";
  writeFile(installer, "MZ");
  std::stop_source caller;
  auto result = std::async(std::launch::async, [ready, installer, token = caller.get_token()] {
    return ready->runInstaller(installer, "Game", token);
  });
  // Calling get() leaves the future without a state, and wait_for needs one. The valid() test
  // comes first because this check runs again when the test ends.
  const auto finished = [&] {
    return !result.valid() ||
           result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };
  // Whatever the test finds, the worker is let go before the test ends.
  struct LetGo {
    Latch& latch;
    std::function<void()> settle;
    // Locals are destroyed in reverse order, so this runs before the future from std::async, whose
    // destructor blocks until its call has ended. The latch is released first and the main queue
    // then drained, so a worker waiting on either can finish.
    ~LetGo() {
      latch.release();
      settle();
    }
  } letGo{setUp, [&] { drainUntil(finished); }};

  // The stop is sent once the set-up is known to be waiting. An earlier one could end the call
  // before the set-up began and prove nothing about it.
  ASSERT_TRUE(drainUntil([&] { return setUp.enteredCount() == 1; }));
  const auto setting = [&] {
    const auto& rows = model->tasks->activities;
    return std::any_of(rows.begin(), rows.end(), [](const ActivityItem& row) {
      return row.title.starts_with("Setting up ") && !row.finished;
    });
  };
  EXPECT_TRUE(setting());
  caller.request_stop();
  ASSERT_TRUE(drainUntil(finished));
  EXPECT_THROW(result.get(), CancellationError);
  // The caller can have its cancellation before the runner has put the task away, so the running
  // count is awaited before the rows are checked.
  ASSERT_TRUE(drainUntil([&] { return model->runner().runningCount() == 0; }));
  EXPECT_FALSE(setting());
  EXPECT_TRUE(model->tasks->issues.empty());
}

struct TitleCase {
  std::string name;
  std::string typed;
  std::string title;
};

class CopyingTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(CopyingTitleTest, CopyIsNamedByTheTrimmedTitleElseTheFolder) {
  // Spaces and line breaks around the typed title are trimmed. If nothing is left, the last part
  // of the folder's path names the copy, so a blank title gives Copying Folder Name.
  EXPECT_EQ(ReadyAddGameService::copyingTitle(GetParam().typed, "/games/Folder Name"),
            GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, CopyingTitleTest,
    ::testing::Values(TitleCase{"Typed", "  My Game \n", "Copying My Game"},
                      TitleCase{"OnlySpaces", " \t\n ", "Copying Folder Name"},
                      TitleCase{"Empty", "", "Copying Folder Name"}),
    [](const ::testing::TestParamInfo<TitleCase>& test) { return test.param.name; });

TEST_F(LiveAddGameTest, HooksOfTheLiveServiceReadTheModel) {
  ImportCandidate candidate{.id = "quarlo:steam:70",
                            .title = "Half-Life",
                            .source = ImportCandidate::Source::quarlo(root / "quarlo"),
                            .kind = ImportCandidate::Kind::steamGame(70, root / "hl", root / "a.acf"),
                            .sizeBytes = 1,
                            .sameVolume = false,
                            .compat = std::nullopt,
                            .gameID = GameID::steam(70),
                            .processNames = {}};
  // Put straight into the model, so the service can list it only by reading the model's own
  // candidates.
  model->importCandidates.set({candidate});
  auto rows = onWorker([&] { return model->addGameService().importCandidates(); });
  const auto listed = rows.get();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed.front(), candidate.item());
}

}  // namespace
}  // namespace ombrel::testing
