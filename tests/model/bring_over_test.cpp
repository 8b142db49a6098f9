/*
 * Drives the model's bring-over of a game found elsewhere and its reveal of a game's program, with
 * the copying, the clone check, the machine's facts and the file manager replaced by fakes. SetUp
 * puts the first three in place once the first scan is over; a test then calls bringOver, waits in
 * ended() until the runner is idle, and reads the recorded candidates, the activities, the issues
 * and the library store. The fakes read copyFails and clones at the moment they are called, so a
 * test sets those before bringOver.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "library/adding/import_candidate.h"
#include "model/task_runner.h"
#include "model_fixture.h"
#include "platform/file_manager.h"
#include "support/adding_games.h"
#include "support/game_builder.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

// A size of nullopt leaves the folder to be measured by the model. The manifest path a.acf is just
// a name here; nothing in these tests writes that file.
ImportCandidate steamCandidate(const fs::path& folder, std::optional<std::int64_t> size) {
  return ImportCandidate{.id = "crossover:Games:steam:70",
                         .title = "Half-Life",
                         .source = ImportCandidate::Source::crossOver("Games"),
                         .kind = ImportCandidate::Kind::steamGame(70, folder, folder / "a.acf"),
                         .sizeBytes = size,
                         .sameVolume = false,
                         .compat = std::nullopt,
                         .gameID = GameID::steam(70),
                         .processNames = {}};
}

// The id zzz belongs to a game without a profile, so its bring-over ends in locating the game, not
// in playing it.
ImportCandidate battlenetCandidate(const fs::path& folder) {
  return ImportCandidate{
      .id = "crossover:Games:zzz",
      .title = "Unknown Quest",
      .source = ImportCandidate::Source::crossOver("Games"),
      .kind = ImportCandidate::Kind::battlenetGame("zzz", folder, BattlenetRegion::global),
      .sizeBytes = 10,
      .sameVolume = false,
      .compat = std::nullopt,
      .gameID = GameID{"battlenet:zzz"},
      .processNames = {}};
}

// The stand-in catalogue's issues, remembering the context of the last one made.
class ContextCatalog final : public IssueCatalog {
 public:
  Issue issue(IssueCode code, const std::optional<ActivityItem::Scope>& scope,
              const IssueContext& context) const override {
    last = context;
    return IssueCatalogStandIn().issue(code, scope, context);
  }
  // Mutable because issue() is const in the interface. It holds one context, so a test with
  // several rounds resets it before each.
  mutable std::optional<IssueContext> last;
};

class BringOverTest : public ModelTest {
 protected:
  void SetUp() override {
    // Set before makeLive(), so that the model is built with this catalogue.
    setup.ports.issues = catalog;
    model = makeLive();
    drainUntil([&] { return !model->scanning; });
    useMachine({});
    model->bringOverCopy = [this](const ImportCandidate& candidate, const ProgressCallback&,
                                  std::stop_token) {
      // Recorded before the throw, so a copy that fails leaves its candidate in the list as well.
      copied.push_back(candidate);
      if (copyFails) throw OmbrelError("The copy stopped halfway.", IssueCode::importCopyFailed);
      return candidate.gameID;
    };
    model->canCloneImport = [this](const fs::path&, const fs::path&) { return clones; };
    writeFile(folder / "game.exe", std::string(64 * 1024, 'x'));
  }

  // Replaces both halves of what readiness weighs, the machine and the engine. SetUp calls it with
  // default facts; a test that needs others calls it again before bringOver.
  void useMachine(MachineFacts facts) {
    model->runner().readiness = std::make_shared<Readiness>(machineProbe(facts), root.path(), "26.5");
    // The engine counts as unpacked, one byte large and without a macOS minimum, which leaves the
    // game's own size to decide whether there is room.
    model->runner().engineFacts = [] {
      return Readiness::Engine{.minimumMacOS = {}, .installedBytes = 1, .unpacked = true};
    };
  }

  // Waits for the runner to go idle and returns the first finished activity, or nullopt when none
  // finished, as after a bring-over that was held back or failed.
  std::optional<ActivityItem> ended() {
    drainUntil([&] { return model->runner().runningCount() == 0; });
    // An idle runner may still have results queued for the main thread; without this drain the
    // lists could be read too early.
    main->drain();
    for (const ActivityItem& item : model->tasks->activities)
      if (item.finished) return item;
    return std::nullopt;
  }

  std::shared_ptr<ContextCatalog> catalog = std::make_shared<ContextCatalog>();
  std::shared_ptr<AppModel> model;
  bool copyFails = false;
  std::vector<ImportCandidate> copied;
  bool clones = false;
  fs::path folder = root / "elsewhere/Half-Life";
};

TEST_F(BringOverTest, SteamGameIsMeasuredCopiedAndRecordedAsImported) {
  model->bringOver(steamCandidate(folder, std::nullopt));
  ASSERT_EQ(model->tasks->activities.size(), 1u);
  // A copy, since the list changes while ended() lets the task run on.
  const ActivityItem started = model->tasks->activities.front();
  EXPECT_EQ(started.title, "Bringing over Half-Life");
  EXPECT_EQ(started.kind, ActivityItem::Kind::bringingOver);
  EXPECT_TRUE(started.cancellable);
  EXPECT_EQ(started.scope, ActivityItem::Scope::game("steam:70"));

  const auto end = ended();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->title, "Half-Life is ready");
  EXPECT_EQ(end->action, ActivityAction::play("steam:70"));
  ASSERT_EQ(copied.size(), 1u);
  // The file is 65,536 bytes, and the measured figure may be larger. A missing size turns into 0
  // and fails here.
  EXPECT_GE(copied.front().sizeBytes.value_or(0), 64 * 1024);
  // Loaded from the store, which shows that the entry was saved and isn't just held by the model.
  const LibraryFile file = LibraryStore::shared()->load();
  ASSERT_EQ(file.entries.size(), 1u);
  EXPECT_EQ(file.entries.front().id, GameID::steam(70));
  EXPECT_EQ(file.entries.front().origin, Origin::imported);
}

TEST_F(BringOverTest, BattlenetGameWithoutAProfileEndsAskingToLocateItInItsStore) {
  model->bringOver(battlenetCandidate(folder));
  const auto end = ended();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->title, "Locate Unknown Quest in Battle.net");
  EXPECT_EQ(end->action, ActivityAction::showStore(Store::battlenet));
}

TEST_F(BringOverTest, AFailedCopysIssueNamesTheGameItsStoreAndTheAppItCameFrom) {
  copyFails = true;
  struct Case {
    ImportCandidate candidate;
    Store store;
    std::string from;
  };
  // The same game with another source: the issue's store follows the kind of game, its app of
  // origin follows the source.
  ImportCandidate quarlo = battlenetCandidate(folder);
  quarlo.source = ImportCandidate::Source::quarlo(root / "quarlo");
  for (const Case& c : {Case{steamCandidate(folder, 10), Store::steam, "CrossOver"},
                        Case{quarlo, Store::battlenet, "Quarlo"}}) {
    SCOPED_TRACE(c.candidate.title);
    // Both rounds share one model and one catalogue. Without the reset the second round could pass
    // on the context of the first.
    catalog->last.reset();
    model->bringOver(c.candidate);
    ended();
    const auto& issues = model->tasks->issues;
    // Searched for, not counted, because the first round's issue may still be in the list during
    // the second.
    ASSERT_TRUE(std::any_of(issues.begin(), issues.end(), [](const Issue& issue) {
      return issue.code == IssueCode::importCopyFailed;
    }));
    ASSERT_TRUE(catalog->last);
    IssueContext expected;
    expected.game = c.candidate.title;
    expected.gameID = c.candidate.gameID.rawValue;
    expected.store = c.store;
    expected.fromApp = c.from;
    EXPECT_EQ(catalog->last->game, expected.game);
    EXPECT_EQ(catalog->last->gameID, expected.gameID);
    EXPECT_EQ(catalog->last->store, expected.store);
    EXPECT_EQ(catalog->last->fromApp, expected.fromApp);
  }
}

// One row of the room test. The name becomes part of the test's name, so it has to be unique and
// made of letters, digits or underscores; `copies` is the expected outcome.
struct RoomCase {
  std::string name;
  std::int64_t free;
  bool clones;
  bool emptyFolder;
  bool copies;
};

class BringOverRoomTest : public BringOverTest, public ::testing::WithParamInterface<RoomCase> {};

// With 0 bytes free, the 64 KiB folder is copied if it can be cloned and held back with a low-disk
// issue if it can't. Since the size is passed as nullopt, the model has to measure before it can
// decide.
TEST_P(BringOverRoomTest, ReadinessWeighsTheMeasuredSizeAndTheCloneBeforeAnyCopy) {
  const RoomCase& c = GetParam();
  useMachine({.freeBytes = c.free});
  clones = c.clones;
  const fs::path source = c.emptyFolder ? root / "elsewhere/Empty" : folder;
  fs::create_directories(source);
  model->bringOver(steamCandidate(source, std::nullopt));
  ended();
  EXPECT_EQ(copied.size(), c.copies ? 1u : 0u);
  if (c.copies && c.emptyFolder) {
    // A measured size of zero must arrive as 0; an optional without a value wouldn't equal it.
    EXPECT_EQ(copied.front().sizeBytes, 0);
  }
  if (!c.copies) {
    ASSERT_EQ(model->tasks->issues.size(), 1u);
    EXPECT_EQ(model->tasks->issues.front().code, IssueCode::lowDiskInstall);
    // Its retry is kept under the issue.
    EXPECT_TRUE(model->runner().retries.contains(model->tasks->issues.front().id));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Room, BringOverRoomTest,
    ::testing::Values(RoomCase{"CloneNeedsNoRoom", 0, true, false, true},
                      RoomCase{"CopyNeedsRoom", 0, false, false, false},
                      RoomCase{"EmptyFolderGoesAsZero", std::int64_t{1} << 40, false, true, true}),
    [](const ::testing::TestParamInfo<RoomCase>& test) { return test.param.name; });

// "steam:70" is the candidate's game id, while its own id is the longer one with the bottle in it.
// The unknown id comes first to show that skipping it doesn't end the loop.
TEST_F(BringOverTest, IdsMatchACandidateOrItsGameIDAndUnknownOnesAreSkipped) {
  const ImportCandidate steam = steamCandidate(folder, 10);
  model->importCandidates.set({steam});
  model->bringOver(std::vector<std::string>{"nothing", "steam:70"});
  ended();
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied.front().id, steam.id);
}

// Remembers what it was asked to show, on whichever thread asks, and answers `shows`.
class RecordingFileManager final : public FileManager {
 public:
  explicit RecordingFileManager(bool shows = true) : shows_(shows) {}
  bool reveal(const std::vector<fs::path>& items) override {
    std::scoped_lock guard(lock_);
    revealed_.insert(revealed_.end(), items.begin(), items.end());
    return shows_;
  }
  bool openFolder(const fs::path& folder) override {
    std::scoped_lock guard(lock_);
    opened_.push_back(folder);
    return shows_;
  }
  // Returns a copy made under the lock, so the test can compare it while another thread may still
  // be adding paths.
  std::vector<fs::path> revealed() {
    std::scoped_lock guard(lock_);
    return revealed_;
  }
  std::vector<fs::path> opened() {
    std::scoped_lock guard(lock_);
    return opened_;
  }

 private:
  const bool shows_;
  // Guards what was asked.
  std::mutex lock_;
  std::vector<fs::path> revealed_;
  std::vector<fs::path> opened_;
};

TEST_F(BringOverTest, DemoStartsNeitherTheTaskNorTheFileManager) {
  auto files = std::make_shared<RecordingFileManager>();
  // Keeps the override in force for the length of the test.
  const auto use = FileManager::sharedHolder().override(files);
  model->isDemo = true;
  model->bringOver(steamCandidate(folder, 10));
  model->revealInFinder(gameWith({.launch = LaunchMethod::direct(
                                      {.exe = HostPath::external((folder / "game.exe").string())})}));
  // Checked without waiting: bringOver adds its activity before it returns, as the first test
  // shows, so an empty list already proves that no task began.
  EXPECT_TRUE(model->tasks->activities.empty());
  EXPECT_TRUE(files->revealed().empty());
}

TEST_F(BringOverTest, RevealShowsTheGamesProgramAndNothingWithoutOne) {
  auto files = std::make_shared<RecordingFileManager>();
  const auto use = FileManager::sharedHolder().override(files);
  model->revealInFinder(gameWith({.launch = LaunchMethod::direct(
                                      {.exe = HostPath::external((folder / "game.exe").string())})}));
  // A game launched through Steam carries no program path. The exact list below then shows that
  // this second call added nothing to the first one's path.
  model->revealInFinder(gameWith({.launch = LaunchMethod::steam(70), .store = Store::steam}));
  ASSERT_TRUE(drainUntil([&] { return !files->revealed().empty(); }));
  EXPECT_EQ(files->revealed(), (std::vector<fs::path>{folder / "game.exe"}));
  EXPECT_TRUE(model->tasks->issues.empty()) << "the file manager showed it";
}

// Where no file manager answers, the player learns where the program is, and can copy its
// path, until the card is dismissed; asking again for the same item keeps one card.
TEST_F(BringOverTest, RevealThatNothingShowsSaysWhereTheProgramIs) {
  auto files = std::make_shared<RecordingFileManager>(false);
  const auto use = FileManager::sharedHolder().override(files);
  const Game game = gameWith({.launch = LaunchMethod::direct(
                                  {.exe = HostPath::external((folder / "game.exe").string())})});
  // The wait for press + 1 requests makes sure that the second press has reached the file manager
  // too, before the cards are counted.
  for (int press = 0; press < 2; ++press) {
    model->revealInFinder(game);
    ASSERT_TRUE(drainUntil([&] { return files->revealed().size() == std::size_t(press) + 1; }));
    ASSERT_TRUE(drainUntil([&] { return !model->tasks->issues.empty(); }));
  }
  ASSERT_EQ(model->tasks->issues.size(), 1u);
  const Issue& card = model->tasks->issues.front();
  EXPECT_EQ(card.title, "No file manager opened");
  EXPECT_EQ(card.message,
            "“game.exe” is in the folder “" + folder.lexically_normal().string() + "”.");
  EXPECT_EQ(card.recovery, Recovery::copyPathOf((folder / "game.exe").lexically_normal().string()));
  EXPECT_TRUE(model->tasks->activities.empty());
}

}  // namespace
}  // namespace ombrel::testing
