/*
 * Checks adding, locating, installing and running programs through AddGameServiceLive, on real
 * files below a temporary data root. In the fixtures, seams replace the engine, the compatibility
 * scan, the installer and the program start, so a test decides what those steps leave behind or
 * where they fail. A typical test acts on a service and then compares what the store holds with
 * the files on disk and the logged events. Tests that need other seams build a second service over
 * the same store_, which is why entryOf still finds its entries. The last two tests go through
 * AddGameServiceLive::live instead.
 */
#include "library/adding/add_game_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "base/brand.h"
#include "bottles/bottle.h"
#include "compat/compat_db.h"
#include "core/catalog.h"
#include "core/game.h"
#include "core/game_library.h"
#include "core/paths.h"
#include "launch/launch_control.h"
#include "library/adding/host_paths.h"
#include "library/library_store.h"
#include "platform/atomic_write.h"
#include "support/data_root.h"
#include "support/game_builder.h"
#include "support/logged_events.h"
#include "support/mount_space.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;

class AddGameServiceTest : public ::testing::Test {
 protected:
  AddGameServiceTest() {
    LibraryStore::Options options;
    options.interval = std::chrono::hours(1);
    // The answer is an errno value for the write step, with 0 letting it go ahead. It is read at
    // each step, so a test can turn failure on after the store is built.
    options.seams.failStep = [this](AtomicWrite::Step, const fs::path&) {
      return failWrites_.load();
    };
    store_ = std::make_shared<LibraryStore>(root_ / "library.json", options);
    AddGameServiceLive::Seams seams;
    seams.prepare = [](const BottleID&) { return fs::path("/engine"); };
    seams.scan = [this](const fs::path& folder, const fs::path&, const std::string&) {
      // The hook runs before the failure check, so a test can change the folder being scanned and
      // still have the scan fail afterwards.
      if (duringScan_) duringScan_(folder);
      if (failScan_) throw OmbrelError("The scan failed.");
      return std::optional<CompatReport>();
    };
    seams.profiles = [] {
      TuningProfile profile;
      // With an empty library the catalog's 120 is the highest number in use, so the first added
      // game gets 121.
      profile.number = 120;
      return std::vector<TuningProfile>{profile};
    };
    service_ = std::make_unique<AddGameServiceLive>(store_, seams);
    writeFile(game() / "Game.exe", "MZ");
    writeFile(game() / "data" / "level.pak", "level");
  }

  fs::path game() const { return root_ / "Downloads" / "Some Game"; }

  // The loaded file sits in a static, so the pointer stays good after the return, but only until
  // the next call replaces the file it points into. Read what you need before calling again, and
  // check for null, which means that no entry has the id.
  const LibraryEntry* entryOf(const std::string& id) const {
    static LibraryFile file;
    file = store_->load();
    for (const LibraryEntry& entry : file.entries) {
      if (entry.id.rawValue == id) return &entry;
    }
    return nullptr;
  }

  void addSteamGame(bool hidden) {
    writeFile(root_ / "Steam Games" / "Portal" / "portal.exe", "MZ");
    // Goes straight to the store, not through the service, so the Steam entry exists before the
    // add under test and none of the add's own checks or log events are involved.
    store_->update([&](LibraryFile& file) {
      LibraryEntry steam{.id = GameID::steam(400),
                         .title = "Portal",
                         .origin = Origin::steam,
                         .bottle = BottleID::steam()};
      steam.launch = LaunchMethod::steam(400);
      steam.installDir = HostPath::external((root_ / "Steam Games" / "Portal").string());
      steam.hidden = hidden;
      file.entries.push_back(steam);
    });
  }

  // Members are destroyed in reverse order, so the service and the store go before the folder that
  // holds their files, and before the failure flag that the store's seam reads.
  testing::TempDataRoot root_;
  std::atomic<int> failWrites_{0};
  bool failScan_ = false;
  std::function<void(const fs::path& folder)> duringScan_;
  std::shared_ptr<LibraryStore> store_;
  std::unique_ptr<AddGameServiceLive> service_;
};

TEST_F(AddGameServiceTest, AProgramBecomesANewUserEntryWithTheNextNumber) {
  const std::string id = service_->addGame("  Some Game \n", game() / "Game.exe", game(), false);
  EXPECT_TRUE(id.starts_with("user:"));
  const LibraryEntry* entry = entryOf(id);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->title, "Some Game");
  EXPECT_EQ(entry->number, 121);
  EXPECT_EQ(entry->bottle, BottleID::games());
  EXPECT_EQ(entry->installDir, AddGame::hostPath(game(), BottleID::games()));
  const auto added = testing::loggedEvents("addgame", "added");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0]["game"], id);
  EXPECT_EQ(added[0]["copy"], false);
  // On disk, not only in the store.
  EXPECT_NE(testing::readFile(root_ / "library.json").find(id), std::string::npos);
}

TEST_F(AddGameServiceTest, AProgramAlreadyInTheLibraryGivesItsOldId) {
  const std::string first = service_->addGame("Some Game", game() / "Game.exe", game(), false);
  // The link gives the same program a second path. The add must compare where the paths lead, not
  // their text, or one game would end up with two entries.
  fs::create_directory_symlink(game(), root_ / "linked");
  const std::string again =
      service_->addGame("Other", root_ / "linked" / "Game.exe", root_ / "linked", false);
  EXPECT_EQ(again, first);
  EXPECT_EQ(store_->load().entries.size(), 1u);
  EXPECT_EQ(testing::loggedEvents("addgame", "added").size(), 1u);
}

TEST_F(AddGameServiceTest, AProgramInsideASteamGameIsRefused) {
  addSteamGame(false);
  try {
    // No title and no game folder are given, so the refusal rests on the program's path alone,
    // which lies inside the Steam entry's installDir.
    service_->addGame("", root_ / "Steam Games" / "Portal" / "portal.exe", {}, false);
    FAIL() << "added";
  } catch (const StoreGameAlready& error) {
    EXPECT_EQ(error.message(), "Portal is already in your library from Steam.");
    EXPECT_EQ(error.id, GameID::steam(400));
  }
  EXPECT_EQ(store_->load().entries.size(), 1u);
}

// A hidden entry doesn't claim its folder, so the same program is now accepted. The empty title
// falls back to the file name without its extension: portal.exe gives portal.
TEST_F(AddGameServiceTest, AProgramInsideAHiddenStoreEntryIsAdded) {
  addSteamGame(true);
  const std::string id =
      service_->addGame("", root_ / "Steam Games" / "Portal" / "portal.exe", {}, false);
  ASSERT_TRUE(entryOf(id));
  EXPECT_EQ(entryOf(id)->title, "portal");
}

TEST_F(AddGameServiceTest, ACopiedGameLivesInTheGamesBottle) {
  const std::string id = service_->addGame("Some Game", game() / "Game.exe", game(), true);
  // The folder name is made from the title, lower-cased and with a dash for the space: Some Game
  // becomes some-game.
  const fs::path copy = Bottle(BottleID::games()).prefix() / "drive_c/Games/some-game";
  EXPECT_EQ(testing::readFile(copy / "Game.exe"), "MZ");
  EXPECT_EQ(entryOf(id)->installDir, HostPath::inBottle("drive_c/Games/some-game"));
}

TEST_F(AddGameServiceTest, AFailureAfterTheCopyRemovesTheFinishedCopy) {
  // The scan comes after the copy, so failing it leaves a finished copy for the add to clean up.
  // The chosen source folder must survive that cleanup.
  failScan_ = true;
  EXPECT_THROW(service_->addGame("Some Game", game() / "Game.exe", game(), true), OmbrelError);
  EXPECT_FALSE(fs::exists(Bottle(BottleID::games()).prefix() / "drive_c/Games/some-game"));
  EXPECT_TRUE(store_->load().entries.empty());
  EXPECT_TRUE(fs::exists(game() / "Game.exe"));
}

// The hook binds a player's folder inside the copy before the scan fails. Cleanup that deleted
// straight through the copy would then empty the player's own files, so it has to stop at the
// bound folder and leave it.
TEST_F(AddGameServiceTest, AFailureAfterTheCopyLeavesThePlayersFolderBoundInsideItWhole) {
  const testing::PlayersFolder players;
  const fs::path copy = Bottle(BottleID::games()).prefix() / "drive_c/Games/some-game";
  // Stays as it is if the hook never runs, so the test can't pass without a bind having been made;
  // bindNow gives an empty string on success.
  std::string bound = "never bound";
  failScan_ = true;
  duringScan_ = [&](const fs::path& folder) {
    fs::create_directories(folder / "bound");
    bound = testing::bindNow(players.path(), folder / "bound");
  };
  // The body answers with text, where an empty string means success, because the checks have to
  // run where the add ran. Having no answer at all means no mount namespace could be had, and the
  // test is skipped.
  const std::optional<std::string> answer = testing::inMountSpace({}, [&]() -> std::string {
    try {
      service_->addGame("Some Game", game() / "Game.exe", game(), true);
      return "added";
    } catch (const OmbrelError& error) {
      if (error.message() != "The scan failed.") return "said: " + error.message();
    }
    if (!bound.empty()) return bound;
    // What the add did is there only in the copy it ran in.
    if (const std::string changed = players.changes(); !changed.empty()) return changed;
    if (!store_->load().entries.empty()) return "the library holds the game";
    return testing::leftOnlyAt(copy / "bound");
  });
  if (!answer) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(*answer, "");
}

TEST_F(AddGameServiceTest, AFullDiskGivesTheSaveSentenceWithLowDiskInstall) {
  failWrites_ = ENOSPC;
  try {
    service_->addGame("Some Game", game() / "Game.exe", game(), false);
    FAIL() << "saved";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(), std::string(Brand::name) +
                                   " couldn’t save your library. Free up some space on this "
                                   "computer, then try again.");
    EXPECT_EQ(error.code(), IssueCode::lowDiskInstall);
  }
  EXPECT_EQ(testing::loggedEvents("addgame", "library.save-failed").size(), 1u);
  // The change stays pending for a later write.
  EXPECT_EQ(store_->load().entries.size(), 1u);
}

TEST_F(AddGameServiceTest, LocatingAMovedGameFollowsItsFolderOrProgram) {
  writeFile(game() / "bin" / "Run.exe", "MZ");
  const std::string id = service_->addGame("Some Game", game() / "bin" / "Run.exe", game(), false);
  // The rename makes the stored folder stale while keeping the layout below it, so bin/Run.exe is
  // found again at the same relative path.
  fs::rename(game(), root_ / "Moved");

  service_->locate(id, root_ / "Moved");
  EXPECT_EQ(entryOf(id)->installDir, AddGame::hostPath(root_ / "Moved", BottleID::games()));
  EXPECT_EQ(std::get<DirectLaunch>(entryOf(id)->launch.value).exe,
            AddGame::hostPath(root_ / "Moved" / "bin" / "Run.exe", BottleID::games()));
  EXPECT_EQ(testing::loggedEvents("addgame", "located").size(), 1u);

  // Picking the program itself goes up by the old relative path's depth.
  fs::rename(root_ / "Moved", root_ / "Again");
  // The old relative path bin/Run.exe has two parts, so two steps up from the picked program lead
  // to Again.
  service_->locate(id, root_ / "Again" / "bin" / "Run.exe");
  EXPECT_EQ(entryOf(id)->installDir, AddGame::hostPath(root_ / "Again", BottleID::games()));

  // A folder holding the program elsewhere: found by name, case ignored.
  writeFile(root_ / "Third" / "x" / "RUN.EXE", "MZ");
  service_->locate(id, root_ / "Third");
  // The chosen folder becomes the install folder even though the program sits one level deeper, in
  // x.
  EXPECT_EQ(entryOf(id)->installDir, AddGame::hostPath(root_ / "Third", BottleID::games()));
  // The name differs only by case: the process names stay.
  EXPECT_EQ(entryOf(id)->processNames.front(), "Run.exe");
}

TEST_F(AddGameServiceTest, LocatingRefusesWhatCannotBeTheGame) {
  const std::string id = service_->addGame("Some Game", game() / "Game.exe", game(), false);
  writeFile(root_ / "notes.txt", "x");
  fs::create_directories(root_ / "Empty");
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {root_ / "gone", "gone isn’t there any more."},
      {root_ / "notes.txt", "Choose Some Game’s folder or its program (.exe)."},
      {root_ / "Empty", std::string(Brand::name) + " can’t find Some Game’s program in Empty."},
  };
  for (const auto& [chosen, message] : cases) {
    try {
      service_->locate(id, chosen);
      // Records the failure and goes on, where FAIL would leave the test and skip the remaining
      // cases.
      ADD_FAILURE() << chosen;
    } catch (const OmbrelError& error) {
      EXPECT_EQ(error.message(), message);
    }
  }
  EXPECT_THROW(service_->locate("steam:1", root_ / "Empty"), OmbrelError);
  EXPECT_EQ(entryOf(id)->installDir, AddGame::hostPath(game(), BottleID::games()));
}

TEST_F(AddGameServiceTest, AnInstallerRunOffersWhatItInstalledAndTheAddUsesItsRecord) {
  AddGameServiceLive::Seams seams;
  const fs::path drive = Bottle(BottleID::launcher("itch").value()).prefix() / "drive_c";
  seams.startInstaller = [&](const fs::path&, const Bottle& bottle, const fs::path&,
                             const Preferences&) {
    EXPECT_EQ(bottle.id.rawValue(), "launcher-itch");
    writeFile(drive / "Program Files/itch/itch.exe", std::string(2048, 'x'));
    writeFile(drive / "Program Files/itch/data.bin", "d");
    return AddGame::StartedInstaller(Process::start({.executable = "/bin/true"}), {});
  };
  seams.waitForInstaller = [](const AddGame::StartedInstaller&, const fs::path&, const BottleID&,
                              std::stop_token) {};
  AddGameServiceLive service(store_, seams);
  writeFile(root_ / "itch-setup.exe", "MZ");
  const std::vector<ProgramCandidate> programs =
      service.runInstaller(root_ / "itch-setup.exe", " itch ");
  ASSERT_EQ(programs.size(), 1u);
  EXPECT_EQ(programs[0].url, drive / "Program Files/itch/itch.exe");
  EXPECT_EQ(programs[0].size, 2048);
  const auto done = testing::loggedEvents("addgame", "installer.done");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0]["programs"], 1);

  // addGame isn't told which bottle to use. It finds the record kept from the installer run by the
  // program's path, and that record supplies launcher-itch and leaves the copy flag passed here
  // without effect.
  const std::string id = service.addGame("itch", programs[0].url, {}, true);
  const LibraryEntry* entry = entryOf(id);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->bottle.rawValue(), "launcher-itch");
  EXPECT_EQ(entry->installDir, HostPath::inBottle("drive_c/Program Files/itch"));
  // An installed game is never copied.
  EXPECT_FALSE(fs::exists(Bottle(BottleID::games()).prefix() / "drive_c/Games"));
}

// An installer run whose start and wait are scripted; the installer writes `files` below the
// games bottle's drive_c.
class ServiceInstallerRun : public AddGameServiceTest {
 protected:
  fs::path drive() const { return Bottle(BottleID::games()).prefix() / "drive_c"; }

  // The lambdas read files_ and settings_ when they are called, so a test may fill them after
  // building the seams. waitForInstaller is left unset here and each test supplies its own.
  AddGameServiceLive::Seams seams() {
    AddGameServiceLive::Seams seams;
    seams.prepare = [](const BottleID&) { return fs::path("/engine"); };
    seams.settings = [this] { return settings_; };
    seams.profiles = [] { return std::vector<TuningProfile>{}; };
    seams.startInstaller = [this](const fs::path&, const Bottle&, const fs::path&,
                                  const Preferences& preferences) {
      given_ = preferences;
      for (const auto& [path, bytes] : files_) writeFile(drive() / path, bytes);
      return AddGame::StartedInstaller(Process::start({.executable = "/bin/true"}), {});
    };
    return seams;
  }

  std::vector<std::pair<std::string, std::string>> files_;
  Preferences settings_;
  // Empty until an installer has started, which tells a start with default settings from no start
  // at all.
  std::optional<Preferences> given_;
};

TEST_F(ServiceInstallerRun, TheInstallerStartsWithThePlayersSettings) {
  settings_.performanceHUD = true;
  settings_.largeStoreWindows = false;
  AddGameServiceLive::Seams s = seams();
  s.waitForInstaller = [](const AddGame::StartedInstaller&, const fs::path&, const BottleID&,
                          std::stop_token) {};
  AddGameServiceLive service(store_, s);
  writeFile(root_ / "Setup.exe", "MZ");
  service.runInstaller(root_ / "Setup.exe", "");
  ASSERT_TRUE(given_);
  EXPECT_EQ(*given_, settings_);
}

TEST_F(ServiceInstallerRun, TheRunningInstallerIsKnownOnlyWhileItRuns) {
  AddGameServiceLive::Seams s = seams();
  // The wait seam has to exist before the service it asks about, so it reaches the service through
  // this pointer, which is set before the first run.
  AddGameServiceLive* service = nullptr;
  std::optional<pid_t> seenDuringWait;
  bool failWait = false;
  s.waitForInstaller = [&](const AddGame::StartedInstaller& started, const fs::path&,
                           const BottleID&, std::stop_token) {
    if (service->runningInstaller()) seenDuringWait = service->runningInstaller()->pid();
    // An empty optional never equals a pid, so this also fails if no running installer was known.
    EXPECT_EQ(seenDuringWait, started.pid());
    if (failWait) throw OmbrelError::tookTooLong("Running the installer");
  };
  AddGameServiceLive live(store_, s);
  service = &live;
  writeFile(root_ / "Setup.exe", "MZ");
  EXPECT_FALSE(live.runningInstaller());
  live.runInstaller(root_ / "Setup.exe", "");
  EXPECT_TRUE(seenDuringWait);
  EXPECT_FALSE(live.runningInstaller());

  // A wait that throws must clear the running installer too, or the service would go on reporting
  // one after the run has ended.
  failWait = true;
  seenDuringWait.reset();
  EXPECT_THROW(live.runInstaller(root_ / "Setup.exe", ""), OmbrelError);
  EXPECT_TRUE(seenDuringWait);
  EXPECT_FALSE(live.runningInstaller());
}

TEST_F(ServiceInstallerRun, EachRowCarriesItsProgramsSizeScoreNoteAndHiddenFlag) {
  files_ = {{"Program Files/Studio/Quest/Quest.exe", std::string(4096, 'q')},
            {"Program Files/Studio/Quest/unins000.exe", std::string(100, 'u')}};
  AddGameServiceLive::Seams s = seams();
  s.waitForInstaller = [](const AddGame::StartedInstaller&, const fs::path&, const BottleID&,
                          std::stop_token) {};
  AddGameServiceLive service(store_, s);
  writeFile(root_ / "Setup.exe", "MZ");
  // The empty name means no launcher, so the installer runs in the games bottle, the one drive()
  // points into.
  const std::vector<ProgramCandidate> rows = service.runInstaller(root_ / "Setup.exe", "");
  ASSERT_EQ(rows.size(), 2u);
  // Rows follow the order of the installed programs, each made from its own candidate.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Records are keyed by the program's path, so each row is compared with the record of its own
    // program, not with whatever stands at the same index.
    const auto& record = service.installed().at(AddGameServiceLive::installKey(rows[i].url));
    EXPECT_EQ(rows[i].url, record.program.candidate.url);
    EXPECT_EQ(rows[i].size, record.program.candidate.sizeBytes);
    EXPECT_EQ(rows[i].score, record.program.candidate.score);
    EXPECT_EQ(rows[i].hidden, record.program.candidate.hidden);
  }
  EXPECT_EQ(rows[0].url.filename(), "Quest.exe");
  EXPECT_FALSE(rows[0].hidden);
  EXPECT_EQ(rows[0].size, 4096);
  // The uninstaller stays in the rows, marked hidden and with a note, instead of being dropped.
  EXPECT_EQ(rows[1].url.filename(), "unins000.exe");
  EXPECT_TRUE(rows[1].hidden);
  EXPECT_EQ(rows[1].warning, "Looks like an installer or uninstaller.");
}

TEST_F(AddGameServiceTest, ProgramsOfAFolderAreRowsAndAnEmptyFolderHasNone) {
  fs::create_directories(root_ / "Empty");
  EXPECT_TRUE(service_->programs(root_ / "Empty").empty());
  // A folder that doesn't exist gives no rows, just as an empty one does, and no error.
  EXPECT_TRUE(service_->programs(root_ / "nowhere").empty());
  const std::vector<ProgramCandidate> rows = service_->programs(game());
  // level.pak in the data folder isn't a program, so Game.exe is the only row; its size is the two
  // bytes MZ.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].url, game() / "Game.exe");
  EXPECT_EQ(rows[0].size, 2);
  EXPECT_FALSE(rows[0].hidden);
}

// A program whose folder differs from the chosen one only by letter case lies outside it.
TEST_F(AddGameServiceTest, AChosenFolderDifferingOnlyByCaseIsNotTheGameFolder) {
  writeFile(root_ / "x" / "Game" / "Bin" / "play.exe", "MZ");
  writeFile(root_ / "x" / "Game" / "shared.dat", "s");
  fs::create_directories(root_ / "x" / "game");
  const std::string id = service_->addGame(
      "Play", root_ / "x" / "Game" / "Bin" / "play.exe", root_ / "x" / "game", true);
  const LibraryEntry* entry = entryOf(id);
  ASSERT_TRUE(entry);
  const fs::path copy = Bottle(BottleID::games()).prefix() / "drive_c/Games/play";
  EXPECT_EQ(entry->installDir, HostPath::inBottle("drive_c/Games/play"));
  // The program's own folder was copied, and the entry starts a program that exists.
  const fs::path program = std::get<DirectLaunch>(entry->launch.value).exe.url(entry->bottle);
  // Bin was copied, not Game: play.exe lies directly in the copy, where copying Game would have
  // put it under Bin.
  EXPECT_EQ(program, copy / "play.exe");
  EXPECT_TRUE(fs::is_regular_file(program));
}

TEST_F(AddGameServiceTest, RunningAProgramPreparesTheBottleAndStartsWithTheSettings) {
  AddGameServiceLive::Seams seams;
  std::vector<std::string> steps;
  std::stop_source stop;
  bool cancelInPrepare = false;
  Preferences settings;
  settings.performanceHUD = true;
  seams.prepare = [&](const BottleID& bottle) {
    steps.push_back("prepare " + bottle.rawValue());
    // The stop arrives while prepare is running, so the service has to look at the token again
    // between preparing and starting.
    if (cancelInPrepare) stop.request_stop();
    return fs::path("/engine");
  };
  seams.settings = [&] { return settings; };
  seams.startProgram = [&](const fs::path& program, const std::vector<std::string>& arguments,
                           const Game&, const GameLibrary&, const fs::path& engine,
                           const Preferences& preferences, std::stop_token) {
    EXPECT_EQ(engine, "/engine");
    EXPECT_EQ(preferences, settings);
    EXPECT_EQ(arguments, (std::vector<std::string>{"-config"}));
    steps.push_back("start " + program.filename().string());
    return std::unique_ptr<RunningProgram>();
  };
  AddGameServiceLive service(store_, seams);
  const Game game = testing::gameWith({.bottle = BottleID::steam()});
  service.runProgram("/games/Config.exe", {"-config"}, game, GameLibrary::empty(),
                     stop.get_token());
  EXPECT_EQ(steps, (std::vector<std::string>{"prepare steam", "start Config.exe"}));

  steps.clear();
  cancelInPrepare = true;
  EXPECT_THROW(service.runProgram("/games/Config.exe", {"-config"}, game, GameLibrary::empty(),
                                  stop.get_token()),
               CancellationError);
  EXPECT_EQ(steps, (std::vector<std::string>{"prepare steam"}));
}

TEST_F(AddGameServiceTest, TheCopySizeOfAFolderThatCannotBeClonedIsItsSizeOnDisk) {
  writeFile(root_ / "Big" / "a.bin", std::string(100000, 'a'));
  fs::create_directories(root_ / "Hollow");
  // Size on disk counts whole blocks, so it can exceed the byte count: with blocks of 4096 bytes,
  // 100000 bytes take 25 blocks, or 102400.
  EXPECT_GE(service_->copySize(root_ / "Big"), 100000);
  EXPECT_EQ(service_->copySize(root_ / "Hollow"), 0);
}

TEST(AddGameServiceMade, AGameAddedThroughTheLiveServiceFollowsTheCatalogAndHasAReport) {
  testing::TempDataRoot root;
  auto store = std::make_shared<LibraryStore>(root / "library.json");
  const std::unique_ptr<AddGameServiceLive> service = AddGameServiceLive::live(store);
  const fs::path folder = root / "Downloads" / "Quest";
  writeFile(folder / "Quest.exe", "MZ");

  const Catalog::Profiles profiles = Catalog::profiles();
  // Without profiles highest would stay 0 and the number check below would prove little, so the
  // test stops here.
  ASSERT_FALSE(profiles->empty()) << "the app's catalog is missing";
  std::int64_t highest = 0;
  for (const TuningProfile& profile : *profiles) highest = std::max(highest, profile.number);

  const std::string id = service->addGame("Quest", folder / "Quest.exe", folder, false);
  const LibraryFile file = store->load();
  ASSERT_EQ(file.entries.size(), 1u);
  EXPECT_EQ(file.entries[0].id.rawValue, id);
  EXPECT_EQ(file.entries[0].number, highest + 1);
  // A report exists here because live runs a scan of its own, unlike the fixture's scan seam,
  // which gives none.
  ASSERT_TRUE(file.entries[0].compat);
  EXPECT_EQ(file.entries[0].compat->scannerVersion, CompatDB::bundled().scannerVersion());
}

TEST(AddGameServiceMade, WithoutAnEngineTheLiveServiceStartsNothing) {
  testing::TempDataRoot root;
  auto store = std::make_shared<LibraryStore>(root / "library.json");
  AddGameServiceLive::Seams seams;
  bool started = false;
  // Must not be reached. If it is, the flag keeps a record of it even though the error thrown here
  // is caught below.
  seams.startInstaller = [&](const fs::path&, const Bottle&, const fs::path&,
                             const Preferences&) -> AddGame::StartedInstaller {
    started = true;
    throw OmbrelError("started");
  };
  const std::unique_ptr<AddGameServiceLive> service = AddGameServiceLive::live(store, seams);
  writeFile(root / "Setup.exe", "MZ");
  try {
    service->runInstaller(root / "Setup.exe", "");
    FAIL() << "ran";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.code(), IssueCode::engineMissing);
  }
  EXPECT_FALSE(started);
  // The engine check comes before the bottle is made, so a refused run leaves no prefix behind.
  EXPECT_FALSE(fs::exists(Bottle(BottleID::games()).prefix()));
}

}  // namespace
}  // namespace ombrel
