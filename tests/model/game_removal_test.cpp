/*
 * Removes games through the model and checks the refusals, the plan that is run, and what is left
 * on disk, in the library and in the activity list. The fixture puts a temporary home and a fake
 * Trash in place before it builds the model, then wraps the plan runner so that a test can inspect
 * the plan or make it fail. Its remove helper starts a removal, looks at the activities while it
 * is under way, and drains the main thread until the callback has come. Direct games have a real
 * folder and a stored entry, while listed store games exist only in the model's library.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "bottles/bottle.h"
#include "library/removal_guards.h"
#include "model/task_runner.h"
#include "model_fixture.h"
#include "platform/trash.h"
#include "support/adding_games.h"
#include "support/game_builder.h"

namespace ombrel::testing {
namespace {

// The places a plan's steps move to the Trash, in step order.
std::vector<std::filesystem::path> trashItemsOf(const RemovalPlan& plan) {
  std::vector<std::filesystem::path> items;
  for (const auto& step : plan.steps)
    if (const auto* trash = std::get_if<RemovalPlan::TrashItem>(&step)) items.push_back(trash->url);
  return items;
}

namespace fs = std::filesystem;
using Scope = ActivityItem::Scope;

// Holds what the removal's callback reported. An empty error means success, which includes the
// case where there was nothing to do.
struct Removed {
  bool done = false;
  std::exception_ptr error;
  // Throws the stored error again to read its text, and gives an empty string when there was none.
  // An exception of another type is not caught here and fails the test.
  std::string message() const {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const OmbrelError& thrown) {
      // Removal errors are expected to carry a message but no code.
      EXPECT_EQ(thrown.code(), std::nullopt);
      return thrown.message();
    }
    return {};
  }
};

class RemoveGameTest : public ModelTest {
 protected:
  void SetUp() override {
    auto facts = std::make_shared<Removal::HostFacts>();
    facts->home = home.path();
    // The overrides are kept in members, so the temporary home and the fake Trash stay in place
    // for the whole test. They must be set before the model is made, as its start-up work already
    // runs then.
    facts_.emplace(Removal::HostFacts::sharedHolder(), facts);
    trash_.emplace(Trash::sharedHolder(), fakeTrash);
    setup.ports.shortcuts = shortcuts;
    model = makeLive();
    // The start-up scan would bring back the library as it read it.
    drainUntil([&] { return !model->scanning; });
    model->runRemovalPlan = [this](const RemovalPlan& plan, const Removal::Context& context,
                                   std::stop_token stop) {
      // The plan is noted before the run can fail, so an empty list proves that the removal was
      // refused before any plan was run.
      plans.push_back(plan);
      // This throws before the real run starts, so a failed removal leaves the folder and the
      // stored entry untouched.
      if (failRun) throw OmbrelError("The folder couldn’t be moved to the Trash.");
      Removal::run(plan, context, stop);
    };
    model->findUninstaller = [this](const LibraryEntry&, const Bottle&, const fs::path&,
                                    const Preferences&, std::stop_token) {
      ++lookups;
      // No uninstaller is ever found, so the tests see whether one was looked for without running
      // one.
      return std::optional<Removal::Uninstaller>();
    };
  }

  // A game the player added, started directly from its folder in the games bottle.
  void addDirectGame() {
    const fs::path folder = Bottle(BottleID::games()).prefix() / "drive_c/Games/Direct";
    // The program is a real file inside the bottle, because the plan is carried out on disk and
    // the folder really moves to the fake Trash.
    writeFile(folder / "game.exe", "MZ");
    LibraryStore::shared()->update([](LibraryFile& file) {
      file.entries.push_back(LibraryEntry{
          .id = GameID{"user:direct"},
          .title = "Direct Game",
          .bottle = BottleID::games(),
          .launch = LaunchMethod::direct({.exe = HostPath::inBottle("drive_c/Games/Direct/game.exe")}),
          .processNames = {"game.exe"},
          .installDir = HostPath::inBottle("drive_c/Games/Direct"),
          .inYourGames = true});
    });
    // Writing the store doesn't change the model by itself. The file is loaded again and the
    // library rebuilt, which brings the entry in without a scan.
    model->librarySources.file = LibraryStore::shared()->load();
    model->rebuildLibrary();
  }

  // A Steam game only listed among the player's games.
  void listStoreGame(InstallState state) {
    // Nothing is written to library.json here, so the game is known to the model but has no stored
    // entry.
    model->library.set(GameLibrary({gameWith({.id = GameID{"steam:70"},
                                              .title = "Half-Life",
                                              .bottle = BottleID(Store::steam),
                                              .launch = LaunchMethod::steam(70),
                                              .store = Store::steam,
                                              .state = state,
                                              .origin = Origin::steam,
                                              .inYourGames = true})}));
  }

  Removed remove(const std::string& id, bool trashFolder, bool notInstalled,
                 std::optional<Removal::Confirmed> confirmed = std::nullopt) {
    Removed removed;
    // The callback writes to a local by reference, so this helper must not return before the
    // callback has run.
    model->removeGame(
        id, trashFolder, notInstalled,
        [&](std::exception_ptr error) {
          removed.done = true;
          removed.error = error;
        },
        confirmed);
    // The removal activity stands from the call until the removal ended.
    sawActivity = std::any_of(model->tasks->activities.begin(), model->tasks->activities.end(),
                              [](const ActivityItem& item) { return item.id.starts_with("remove#"); });
    EXPECT_TRUE(drainUntil([&] { return removed.done; }));
    return removed;
  }

  // Writes down the games whose shortcut apps the model removes.
  struct RecordingShortcuts final : GameShortcuts {
    void removeShortcuts(const std::set<std::string>& gameIDs) override {
      removed.push_back(gameIDs);
    }
    std::vector<std::set<std::string>> removed;
  };

  std::size_t scansStarted() const { return std::size_t(std::count(steps.begin(), steps.end(), "scan")); }

  std::shared_ptr<RecordingShortcuts> shortcuts = std::make_shared<RecordingShortcuts>();
  TempDir home;
  TempDir held;
  std::shared_ptr<FakeTrash> fakeTrash = std::make_shared<FakeTrash>(held.path());
  std::shared_ptr<AppModel> model;
  std::vector<RemovalPlan> plans;
  bool failRun = false;
  bool sawActivity = false;
  int lookups = 0;

 private:
  std::optional<Shared<const Removal::HostFacts>::Override> facts_;
  std::optional<Shared<Trash>::Override> trash_;
};

TEST_F(RemoveGameTest, StoreGameCantLeaveBeforeTheFirstDiscoveryHasFinished) {
  // The game is listed as not installed, yet it is refused. Until a first discovery has finished,
  // that state can't be relied on, so the answer is the same as for an installed game.
  model->discovery.scanned = false;
  listStoreGame(InstallState::notInstalled());
  const Removed removed = remove("steam:70", false, true);
  EXPECT_EQ(removed.message(),
            "Steam has Half-Life now, so it stays in your library. To remove it, uninstall it in "
            "Steam.");
  EXPECT_TRUE(plans.empty());
}

TEST_F(RemoveGameTest, StoreGameThatIsInstalledAgainStaysInTheLibrary) {
  model->discovery.scanned = true;
  listStoreGame(InstallState::installed());
  // The caller says the game isn't installed, but the model's own state says it is, and the
  // model's state wins.
  EXPECT_FALSE(remove("steam:70", false, true).message().empty());
  EXPECT_TRUE(plans.empty());
}

TEST_F(RemoveGameTest, NotInstalledStoreGameLeavesYourGamesWithoutAnActivity) {
  model->discovery.scanned = true;
  listStoreGame(InstallState::notInstalled());
  const Removed removed = remove("steam:70", false, true);
  EXPECT_FALSE(removed.error);
  ASSERT_EQ(plans.size(), 1u);
  // The whole plan is compared, so an added step would fail here too.
  EXPECT_EQ(plans.front(), RemovalPlan::leavingLibrary(GameID{"steam:70"}, "Half-Life",
                                                       BottleID(Store::steam)));
  EXPECT_FALSE(sawActivity);
}

TEST_F(RemoveGameTest, GameOutsideYourGamesWithNotInstalledDoesNothing) {
  model->discovery.scanned = true;
  // The id isn't in the library at all. That counts as done, without an error and without a plan.
  const Removed removed = remove("steam:404", false, true);
  EXPECT_FALSE(removed.error);
  EXPECT_TRUE(plans.empty());
}

TEST_F(RemoveGameTest, RunningDirectGameCantBeRemoved) {
  addDirectGame();
  model->running.set(running("user:direct", {4242}));
  const Removed removed = remove("user:direct", true, false);
  EXPECT_EQ(removed.message(), "Quit Direct Game first. It can’t be removed while it’s running.");
  // The refusal comes back through the callback and leaves no row behind.
  EXPECT_TRUE(model->tasks->activities.empty());
  EXPECT_TRUE(plans.empty());
}

TEST_F(RemoveGameTest, OverlappingWorkRefusesTheRemovalAndLeavesNoActivity) {
  addDirectGame();
  // Work on the engine overlaps the removal of any game in this check, even though the two have
  // different scopes. The message names the work being waited for.
  model->tasks.modify([&](TaskCenter& centre) {
    centre.start(ActivityItem{.id = "engine#1",
                              .scope = Scope::engine(),
                              .title = "Repairing the engine",
                              .detail = std::nullopt,
                              .fraction = std::nullopt,
                              .cancellable = false,
                              .startedAt = now,
                              .action = std::nullopt,
                              .finished = false,
                              .kind = ActivityItem::Kind::other},
                 model->storeLookup());
  });
  const Removed removed = remove("user:direct", true, false);
  EXPECT_EQ(removed.message(), "Waiting for the engine to finish.");
  // The one row left is the engine's own.
  EXPECT_EQ(model->tasks->activities.size(), 1u);
  EXPECT_TRUE(plans.empty());
}

// One choice of the player and its results: how often an uninstaller is looked for, and whether
// the folder goes to the Trash.
struct KindCase {
  std::string name;
  bool trashFolder;
  int lookups;
  bool trashes;
};

class RemovalKindTest : public RemoveGameTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(RemovalKindTest, TrashChoiceDecidesWhetherTheUninstallerIsLookedFor) {
  const KindCase& c = GetParam();
  addDirectGame();
  const Removed removed = remove("user:direct", c.trashFolder, false);
  EXPECT_FALSE(removed.error) << removed.message();
  // Keeping the folder means the uninstaller isn't looked for either, so the count is 0 rather
  // than a lookup whose answer is ignored.
  EXPECT_EQ(lookups, c.lookups);
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(trashItemsOf(plans.front()).size(), c.trashes ? 1u : 0u);
  EXPECT_TRUE(sawActivity);
  // The plan and the fake Trash are checked separately: the first shows what was intended, the
  // second what the run did.
  EXPECT_EQ(fakeTrash->trashed().size(), c.trashes ? 1u : 0u);
  // Done: the entry is gone from library.json and from the model's library.
  EXPECT_TRUE(LibraryStore::shared()->load().entries.empty());
  EXPECT_FALSE(model->library->game(GameID{"user:direct"}));
  EXPECT_TRUE(model->tasks->activities.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, RemovalKindTest,
                         ::testing::Values(KindCase{"TrashLooksForTheUninstaller", true, 1, true},
                                           KindCase{"LibraryOnly", false, 0, false}),
                         [](const ::testing::TestParamInfo<KindCase>& test) {
                           // The name becomes part of the test's name, so it must be unique and
                           // hold only letters, digits and underscores.
                           return test.param.name;
                         });

// What goes is what the question found: a folder of the player's moved into the game
// folder's name after the question was formed stays, and so does the game, whether the
// question found the game's folder there or found nothing.
TEST_F(RemoveGameTest, AFolderMovedInAfterTheQuestionWasFormedStays) {
  struct Case {
    const char* name;
    bool gameFolderThere;
    std::string told;
  };
  for (const Case& c :
       {Case{"the game's folder was there", true,
             "Direct changed since you confirmed, so Direct Game stays in your library."},
        Case{"nothing was there", false,
             "Direct wasn’t there when you confirmed, so Direct Game stays in your library."}}) {
    SCOPED_TRACE(c.name);
    addDirectGame();
    const fs::path folder = Bottle(BottleID::games()).prefix() / "drive_c/Games/Direct";
    TempDir outside;
    // In this case the folder leaves before the question is formed, so the confirmation is made
    // while the place is empty.
    if (!c.gameFolderThere) fs::rename(folder, outside / "Direct-moved");
    const Removal::Confirmed asked = AppModel::removalAsked("user:direct").confirmed;
    // There is one confirmed place in both cases, so a folder that was missing is recorded as
    // well.
    ASSERT_EQ(asked.size(), 1u);
    writeFile(outside / "Direct/mine.sav", "the player's");
    // In the other case the game's folder is swapped out only now, after the question has seen it.
    if (c.gameFolderThere) fs::rename(folder, outside / "Direct-moved");
    // A different folder is moved to the same path. The path still matches what was confirmed, so
    // the path alone can't tell the two apart.
    fs::rename(outside / "Direct", folder);
    const Removed removed = remove("user:direct", true, false, asked);
    EXPECT_EQ(removed.message(), c.told);
    EXPECT_TRUE(fakeTrash->trashed().empty());
    EXPECT_EQ(readFile(folder / "mine.sav"), "the player's");
    EXPECT_EQ(LibraryStore::shared()->load().entries.size(), 1u);
    // The next case adds the same game again. Without clearing the entries there would be two of
    // them, and the check for one would fail.
    fs::remove_all(folder);
    LibraryStore::shared()->update([](LibraryFile& file) { file.entries.clear(); });
  }
}

TEST_F(RemoveGameTest, ARemovedGameIsDisarmedLosesItsShortcutsAndTheStoresAreLookedAtAgain) {
  addDirectGame();
  // The caller may still hold the game's id from before it was renamed.
  LibraryStore::shared()->update([](LibraryFile& file) { file.aliases["user:old"] = "user:direct"; });
  model->armedCaptures = {"user:direct", "user:other"};
  model->armedTuning = {"user:direct", "user:other"};
  // An earlier scan has to end before the count is taken, so that the one extra scan below can
  // only have started after this point.
  ASSERT_TRUE(drainUntil([&] { return !model->scanning; }));
  const std::size_t scans = scansStarted();

  const Removed removed = remove("user:old", false, false);
  ASSERT_FALSE(removed.error) << removed.message();
  ASSERT_TRUE(drainUntil([&] { return !model->scanning; }));

  EXPECT_EQ(model->armedCaptures, std::set<std::string>{"user:other"});
  EXPECT_EQ(model->armedTuning, std::set<std::string>{"user:other"});
  // The shortcuts are removed in one call for both the old id that was passed in and the id it
  // stands for, since either may have been used to make them.
  EXPECT_EQ(shortcuts->removed,
            (std::vector<std::set<std::string>>{{"user:old", "user:direct"}}));
  // Exactly one new scan follows the removal, and the game doesn't come back with it.
  EXPECT_EQ(scansStarted(), scans + 1);
  EXPECT_FALSE(model->library->game(GameID{"user:direct"}));
}

TEST_F(RemoveGameTest, AFailedRemovalKeepsItsShortcutsAndWhatIsArmed) {
  addDirectGame();
  model->armedCaptures = {"user:direct"};
  failRun = true;
  // The plan's run throws, so the steps that follow a successful removal must not happen.
  ASSERT_TRUE(remove("user:direct", true, false).error);
  EXPECT_EQ(model->armedCaptures, std::set<std::string>{"user:direct"});
  EXPECT_TRUE(shortcuts->removed.empty());
}

TEST_F(RemoveGameTest, FailedRemovalPassesItsMessageOnAndKeepsTheGame) {
  addDirectGame();
  failRun = true;
  const Removed removed = remove("user:direct", true, false);
  EXPECT_EQ(removed.message(), "The folder couldn’t be moved to the Trash.");
  EXPECT_TRUE(sawActivity);
  EXPECT_TRUE(model->tasks->activities.empty());
  // The failure reaches the caller with its text unchanged, the activity row goes away, and the
  // game stays in both library.json and the model.
  EXPECT_EQ(LibraryStore::shared()->load().entries.size(), 1u);
  EXPECT_TRUE(model->library->game(GameID{"user:direct"}));
}

// Says whether the removal's backup wrote one, as the live centre does when backups are on.
struct RemovalBackups final : SavesCenterStandIn {
  bool backUpBeforeRemovingGame(const Removal::SaveTarget& target) override {
    // The test reads the list under this same lock, as the call may come from a worker.
    std::scoped_lock guard(lock);
    backedUp.push_back(target.title);
    // The return value alone tells the removal whether a backup was written, and so whether its
    // finished row has something to say.
    return writes;
  }
  bool writes = false;
  std::mutex lock;
  std::vector<std::string> backedUp;
};

struct BackupRowCase {
  const char* name;
  bool writes;
  bool fails;
  // The finished row's title; none when no row stays.
  std::optional<std::string> row;
};

class RemovalBackupRowTest : public RemoveGameTest,
                             public ::testing::WithParamInterface<BackupRowCase> {
 protected:
  void SetUp() override {
    saves->writes = GetParam().writes;
    // The model takes its ports when it is built, so this has to come before the base SetUp, which
    // builds it.
    setup.ports.saves = saves;
    RemoveGameTest::SetUp();
  }
  std::shared_ptr<RemovalBackups> saves = std::make_shared<RemovalBackups>();
};

TEST_P(RemovalBackupRowTest, TheFinishedRemovalSaysWhenItsSavesWereBackedUp) {
  addDirectGame();
  failRun = GetParam().fails;
  const Removed removed = remove("user:direct", true, false);
  EXPECT_EQ(static_cast<bool>(removed.error), GetParam().fails);
  if (!GetParam().fails) {
    std::scoped_lock guard(saves->lock);
    // The backup is asked for even when it ends up writing nothing. Only the row depends on the
    // result.
    EXPECT_EQ(saves->backedUp, std::vector<std::string>{"Direct Game"}) << "backed up first";
  }
  // A row stays in one of the three cases, when the backup wrote something and the removal
  // succeeded. With nothing written, or with a failed removal, the list ends up empty.
  if (!GetParam().row) {
    EXPECT_TRUE(model->tasks->activities.empty());
    return;
  }
  ASSERT_EQ(model->tasks->activities.size(), 1u);
  const ActivityItem& row = model->tasks->activities.front();
  EXPECT_TRUE(row.finished);
  EXPECT_EQ(row.title, *GetParam().row);
  EXPECT_EQ(row.scope, Scope::game("user:direct"));
  // The row needs its finish time recorded, because pruning goes by it.
  EXPECT_TRUE(model->tasks->finishedAt.contains(row.id)) << "it goes when finished rows are pruned";
}

INSTANTIATE_TEST_SUITE_P(
    Backups, RemovalBackupRowTest,
    ::testing::Values(
        BackupRowCase{"Written", true, false, "Removed Direct Game. Its saves were backed up first."},
        BackupRowCase{"NothingWritten", false, false, std::nullopt},
        BackupRowCase{"RemovalFailedAfterTheBackup", true, true, std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(RemoveGameTest, DiscoveredStoreGameWithoutAnEntryIsForgottenWithATombstone) {
  // The game is installed, as in the refused case above, but here the caller doesn't claim that it
  // isn't, so the removal goes ahead.
  listStoreGame(InstallState::installed());
  const Removed removed = remove("steam:70", false, false);
  EXPECT_FALSE(removed.error);
  ASSERT_EQ(plans.size(), 1u);
  // With no stored entry and no folder to trash, forgetting is the only step. The tombstone is
  // what remains in library.json to say that the player removed this game, although Steam still
  // has it.
  ASSERT_EQ(plans.front().steps.size(), 1u);
  EXPECT_EQ(plans.front().steps.front(),
            RemovalPlan::Step(RemovalPlan::Forget{.game = GameID{"steam:70"}, .tombstone = true}));
  EXPECT_TRUE(LibraryStore::shared()->load().tombstones.contains("steam:70"));
}

}  // namespace
}  // namespace ombrel::testing
