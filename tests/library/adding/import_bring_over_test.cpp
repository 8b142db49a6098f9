/*
 * Brings a game from another app's prefix into the app's own store bottle and checks the result,
 * each refusal and what remains after a failure. bringOver checks the store, the source, its
 * record and the free space, copies into a staging folder beside the destination, then places
 * folder and manifest. The fixture lays out both Steam libraries under a temporary root; scripted
 * disks, clocks and copiers force a failure at a chosen step. Later tests run bring-overs side by
 * side, bind the player's folder into the staging folder and swap links into the source while it
 * is read.
 */
#include "library/adding/import_bring_over.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/brand.h"
#include "base/error.h"
#include "base/shell.h"
#include "bottles/bottle.h"
#include "core/paths.h"
#include "engine/readiness.h"
#include "platform/clock.h"
#include "platform/folder_copy.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/mount_space.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDataRoot;
using testing::writeFile;

// Enough free bytes that room never decides the outcome.
constexpr std::int64_t plenty = 100'000'000'000;

// A Steam manifest with the keys these tests use. The refusal cases vary appid and installdir, the
// two that must match the candidate.
std::string manifestText(std::string_view appID, std::string_view installDir) {
  return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + std::string(appID) + "\"\n\t\"installdir\"\t\t\"" +
         std::string(installDir) + "\"\n\t\"name\"\t\t\"Game\"\n}\n";
}

// Free space handed out one figure after another (the last one stays), on a volume that
// never clones unless told to.
class FakeDisk {
 public:
  // The list must not be empty, since each read takes its front.
  explicit FakeDisk(std::deque<std::optional<std::int64_t>> figures = {plenty}, bool clones = false)
      : figures_(std::move(figures)), clones_(clones) {}

  // The probes keep a pointer to this object, so it has to outlive the DiskSpace it hands out.
  DiskSpace disk() {
    DiskSpace::Probe probe;
    probe.available = [this](const fs::path&) {
      std::scoped_lock held(lock_);
      const std::optional<std::int64_t> figure = figures_.front();
      // The last figure is kept for later reads: {a, b} answers a, b, b, and so on. The position
      // depends on how often the code under test asks, so an extra read there shifts the figures.
      if (figures_.size() > 1) figures_.pop_front();
      return figure;
    };
    // One volume number for each path, so whether a copy clones depends on clones_ alone.
    probe.volume = [](const fs::path&) { return std::optional<std::uint64_t>(1); };
    probe.fileSystem = [](const fs::path&) { return std::optional<std::string>("ext4"); };
    probe.clones = [this](const fs::path&) { return clones_; };
    return DiskSpace(probe);
  }

 private:
  // Guards figures_.
  std::mutex lock_;
  std::deque<std::optional<std::int64_t>> figures_;
  bool clones_;
};

class BringOverTest : public ::testing::Test {
 protected:
  // Only the Steam bottle gets its marker. The library folders inside it are not made, so the
  // bring-over has to create steamapps and common itself.
  BringOverTest() {
    fs::create_directories(sourceFolder() / "data");
    writeFile(sourceFolder() / "game.exe", "MZ game");
    writeFile(sourceFolder() / "data" / "level.pak", "level");
    writeFile(sourceManifest(), manifestText("570", "Game"));
    // The app's Steam bottle has been set up.
    writeFile(Bottle(Store::steam).readyMarker(), "");
  }

  fs::path bottles() const { return Paths::bottles(); }
  // The other app's library has the same layout as the Steam bottle's, but lies under another
  // root, so mixing up the two paths would show.
  fs::path otherSteamapps() const {
    return root_ / "CrossOver" / "Bottles" / "Old" / "drive_c" / "Program Files (x86)" / "Steam" /
           "steamapps";
  }
  fs::path sourceFolder() const { return otherSteamapps() / "common" / "Game"; }
  fs::path sourceManifest() const { return otherSteamapps() / "appmanifest_570.acf"; }

  fs::path steamapps() const {
    return bottles() / "steam" / "drive_c" / "Program Files (x86)" / "Steam" / "steamapps";
  }
  fs::path common() const { return steamapps() / "common"; }
  fs::path destination() const { return common() / "Game"; }
  fs::path finalManifest() const { return steamapps() / "appmanifest_570.acf"; }
  // The name comes from the candidate's id with its colons turned into hyphens. It lies in common,
  // beside the final folder, so placing the copy is a rename within one folder.
  fs::path staging() const { return common() / ".ombrel-import-crossover-Old-steam-570"; }

  // The size is left out (the first nullopt), so a test that depends on it sets sizeBytes itself.
  ImportCandidate steamCandidate() const {
    return ImportCandidate{"crossover:Old:steam:570",
                           "Game",
                           ImportCandidate::Source::crossOver("Old"),
                           ImportCandidate::Kind::steamGame(570, sourceFolder(), sourceManifest()),
                           std::nullopt,
                           false,
                           std::nullopt,
                           GameID::steam(570),
                           {"game.exe"}};
  }

  // A stand-in for the copy program: a shell script with this body.
  fs::path script(const std::string& body, const std::string& name = "fake-cp") const {
    const fs::path path = root_ / name;
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }

  // Replaces the copy program that is started by path; the overload below replaces the copier that
  // gets an already opened folder.
  ImportSources::BringOverSeams copyingWith(const fs::path& program) const {
    ImportSources::BringOverSeams seams;
    seams.copy.program = program;
    return seams;
  }

  // A stand-in for the app's own copier, which copies from the opened source folder.
  using Copier = decltype(ImportSources::CopyRunSeams::openedCopier);
  // Takes the type from the seam itself, so a changed signature there breaks the build here and
  // not a test at run time.
  static ImportSources::BringOverSeams copyingWith(Copier copier) {
    ImportSources::BringOverSeams seams;
    seams.copy.openedCopier = std::move(copier);
    return seams;
  }
  // Copies nothing and answers this status.
  static Copier failingWith(std::int32_t status) {
    // The status is captured by value, because the copier is called after this function has
    // returned.
    return [status](int, const fs::path&, const FolderCopy::Stop&,
                    const FolderCopy::EntryObserver&) { return status; };
  }
  // Makes part of the copy, says so through `started`, then waits to be stopped.
  static Copier stalling(std::atomic<bool>* started = nullptr) {
    // Holds only the pointer, so the caller's flag must live until the copy has ended.
    return [started](int, const fs::path& staging, const FolderCopy::Stop& stop,
                     const FolderCopy::EntryObserver&) {
      writeFile(staging / "half.pak", "half");
      // Set after the file has been written, so whoever waits for it knows that a partial copy
      // exists.
      if (started != nullptr) *started = true;
      while (!stop.isStopped()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // The same status for a cancel and for a time limit; the caller has to know itself which of
      // the two stopped the copy.
      return ECANCELED;
    };
  }
  // The real copier, and then a pause with the staging folder still there.
  static Copier copyingThenWaiting(std::chrono::milliseconds pause) {
    return [pause](int source, const fs::path& staging, const FolderCopy::Stop& stop,
                   const FolderCopy::EntryObserver& observer) {
      const std::int32_t status = FolderCopy::copyOpenFolder(source, staging, stop, observer);
      // The pause keeps the finished staging folder in place, which widens the moment in which a
      // second bring-over could run into it.
      std::this_thread::sleep_for(pause);
      return status;
    };
  }

  // The app's working names left in the Steam library, if any.
  std::vector<std::string> workingNames() const {
    std::vector<std::string> names;
    for (const fs::path& folder : {common(), steamapps()}) {
      std::error_code error;
      for (fs::directory_iterator it(folder, error), end; !error && it != end;
           it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(".ombrel-", 0) == 0) names.push_back(name);
      }
    }
    return names;
  }

  // The state after a failed bring-over: no game, no manifest and no working names, so Steam can't
  // take a half copy for an installed game.
  void expectNothingLeft() const {
    EXPECT_FALSE(fs::exists(destination()));
    EXPECT_FALSE(fs::exists(finalManifest()));
    EXPECT_TRUE(workingNames().empty()) << ::testing::PrintToString(workingNames());
  }

  TempDataRoot root_;
  FakeDisk free_;
};

struct Report {
  std::string text;
  std::optional<double> fraction;
  bool operator==(const Report&) const = default;
};

TEST_F(BringOverTest, ASteamGameLandsInTheSteamBottleThroughItsStagingFolder) {
  // The app's own copier reads the opened folder; no copy program looks the source up by path.
  const fs::path started = root_ / "program-started";
  // The script would copy correctly, so only the file it touches first can show that it was used.
  const auto program = script("touch '" + started.string() + "'\nexec /bin/cp \"$@\"");
  std::vector<Report> reports;
  const auto progress = [&](const std::string& text, std::optional<double> fraction) {
    reports.push_back({text, fraction});
  };

  EXPECT_EQ(ImportSources::bringOver(steamCandidate(), bottles(), free_.disk(),
                                     ImportSources::storeBottleIsReady, progress, {},
                                     copyingWith(program)),
            GameID::steam(570));

  EXPECT_EQ(readFile(destination() / "game.exe"), "MZ game");
  EXPECT_EQ(readFile(destination() / "data" / "level.pak"), "level");
  EXPECT_EQ(readFile(finalManifest()), manifestText("570", "Game"));
  EXPECT_TRUE(workingNames().empty()) << ::testing::PrintToString(workingNames());
  EXPECT_FALSE(fs::exists(started));
  // The other app keeps its files.
  EXPECT_TRUE(fs::exists(sourceFolder() / "game.exe"));
  EXPECT_TRUE(fs::exists(sourceManifest()));
  ASSERT_GE(reports.size(), 2u);
  // Only the first and last reports are fixed; how many come between depends on the copy.
  EXPECT_EQ(reports.front(), (Report{"Copying Game", 0.0}));
  EXPECT_EQ(reports.back(), (Report{"Copying Game", 1.0}));
}

TEST_F(BringOverTest, ABattlenetChinaGameLandsInTheChinaBottle) {
  const fs::path folder = root_ / "Quarlo" / "prefix" / "drive_c" / "Games" / "World of Warcraft";
  writeFile(folder / "Wow.exe", "MZ wow");
  const ImportCandidate candidate{
      "quarlo:bnet-cn:wow",
      "World of Warcraft",
      ImportCandidate::Source::quarlo(root_ / "Quarlo"),
      ImportCandidate::Kind::battlenetGame("WOW", folder, BattlenetRegion::china),
      std::nullopt,
      false,
      std::nullopt,
      GameID::battlenet("WOW", Store::battlenetCN),
      {"Wow.exe"}};
  std::vector<Store> asked;
  // Notes which store is asked about and says yes, since the fixture has set up no bottle for it.
  const auto ready = [&](Store store) {
    asked.push_back(store);
    return true;
  };

  EXPECT_EQ(ImportSources::bringOver(candidate, bottles(), free_.disk(), ready).rawValue,
            "bnet-cn:wow");
  EXPECT_EQ(asked, std::vector<Store>{Store::battlenetCN});
  const fs::path placed =
      bottles() / "battlenet-cn" / "drive_c" / "Program Files (x86)" / "World of Warcraft";
  EXPECT_EQ(readFile(placed / "Wow.exe"), "MZ wow");
  // The bottle of the other region must not be created on the way.
  EXPECT_FALSE(fs::exists(bottles() / "battlenet"));
  // workingNames() looks only at the Steam library, so this loop checks that no staging folder
  // stayed beside the game here.
  for (const auto& entry : fs::directory_iterator(placed.parent_path())) {
    EXPECT_EQ(entry.path(), placed);
  }
}

// Each case changes one thing about a candidate that would otherwise pass, so the message and code
// belong to that change.
TEST_F(BringOverTest, RefusalsComeBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::function<void(ImportCandidate&)> arrange;
    std::int64_t free;
    bool ready;
    std::string message;
    IssueCode code;
  };
  const std::vector<Case> cases{
      {"store not set up", [](ImportCandidate&) {}, plenty, false, "Set up Steam first.",
       IssueCode::importStoreNotReady},
      {"already there", [this](ImportCandidate&) { fs::create_directories(destination()); }, plenty,
       true, "Game is already in " + std::string(Brand::name) + ".", IssueCode::importAlreadyThere},
      {"source gone",
       [this](ImportCandidate& c) {
         c.kind = ImportCandidate::Kind::steamGame(570, root_ / "gone", sourceManifest());
       },
       plenty, true, "Couldn’t find Game in CrossOver.", IssueCode::importCopyFailed},
      {"source is a file",
       [this](ImportCandidate& c) {
         writeFile(root_ / "file", "x");
         c.kind = ImportCandidate::Kind::steamGame(570, root_ / "file", sourceManifest());
       },
       plenty, true, "Couldn’t find Game in CrossOver.", IssueCode::importCopyFailed},
      {"source is the root",
       [this](ImportCandidate& c) {
         // The library folder is there before the root is offered as a source, so a copy that did
         // start would have somewhere to go.
         fs::create_directories(common());
         c.kind = ImportCandidate::Kind::steamGame(570, "/", sourceManifest());
       },
       plenty, true, "Couldn’t find Game in CrossOver.", IssueCode::importCopyFailed},
      {"too little room", [](ImportCandidate& c) { c.sizeBytes = 1'000; },
       DiskSpace::headroom + 999, true, "Not enough free space to copy Game.",
       IssueCode::lowDiskInstall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away what an earlier case made, such as the destination folder, which could turn a
    // later refusal into "already there".
    fs::remove_all(bottles() / "steam" / "drive_c");
    ImportCandidate candidate = steamCandidate();
    c.arrange(candidate);
    // The last case has headroom + 999 bytes free for a game of 1,000, one byte less than headroom
    // + 1,000, so it tests the exact limit.
    FakeDisk disk({c.free});
    try {
      ImportSources::bringOver(candidate, bottles(), disk.disk(), [&](Store) { return c.ready; });
      ADD_FAILURE() << "not refused";
    } catch (const OmbrelError& error) {
      EXPECT_EQ(error.message(), c.message);
      EXPECT_EQ(error.code(), c.code);
    }
    // The destination isn't checked here, because one case makes it on purpose.
    EXPECT_FALSE(fs::exists(finalManifest()));
    EXPECT_TRUE(workingNames().empty());
  }
}

// Steam finds a game's folder through its manifest, so a record for another folder or app would
// leave a copy that Steam doesn't connect with the game. A letter of different case is enough to
// refuse it.
TEST_F(BringOverTest, SteamsRecordMustMatchTheFolderAndTheApp) {
  struct Case {
    const char* name;
    std::string manifest;
  };
  const std::vector<Case> cases{
      {"installdir differs in letter case", manifestText("570", "game")},
      {"appid is no number", manifestText("abc", "Game")},
      {"another app", manifestText("571", "Game")},
      {"no installdir", "\"AppState\"\n{\n\t\"appid\"\t\t\"570\"\n}\n"},
      {"no appid", "\"AppState\"\n{\n\t\"installdir\"\t\t\"Game\"\n}\n"},
      {"not key-values", "\"AppState\"\n{\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Overwrites the manifest for each case; the game folder itself stays valid throughout.
    writeFile(sourceManifest(), c.manifest);
    try {
      ImportSources::bringOver(steamCandidate(), bottles(), free_.disk());
      ADD_FAILURE() << "taken";
    } catch (const OmbrelError& error) {
      EXPECT_EQ(error.message(), "Steam’s record for Game doesn’t match its folder.");
      EXPECT_EQ(error.code(), IssueCode::importRecordMismatch);
    }
    expectNothingLeft();
  }
}

TEST_F(BringOverTest, AManifestSteamAlreadyHadIsReplaced) {
  // A record without its game folder doesn't count as "already there"; its old contents must be
  // gone afterwards.
  writeFile(finalManifest(), manifestText("570", "Old Game"));
  ImportSources::bringOver(steamCandidate(), bottles(), free_.disk());
  EXPECT_EQ(readFile(finalManifest()), manifestText("570", "Game"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(steamapps())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // The full list of names also shows that the manifest's own working file has gone.
  EXPECT_EQ(names, (std::vector<std::string>{"appmanifest_570.acf", "common"}));
}

TEST_F(BringOverTest, AFailureWhilePlacingTheManifestTakesTheMovedFolderAwayAgain) {
  // Something Steam's record can't replace.
  writeFile(finalManifest() / "in the way", "x");
  EXPECT_THROW(ImportSources::bringOver(steamCandidate(), bottles(), free_.disk()),
               fs::filesystem_error);
  EXPECT_FALSE(fs::exists(destination()));
  EXPECT_TRUE(fs::exists(finalManifest() / "in the way"));
  EXPECT_TRUE(workingNames().empty()) << ::testing::PrintToString(workingNames());
}

TEST_F(BringOverTest, AFailedCopyWithTheDiskNearlyFullIsTheLowDiskBlocker) {
  // Room before the copy, almost none once it failed.
  FakeDisk filling({plenty, plenty, 400'000'000});
  ImportCandidate candidate = steamCandidate();
  candidate.sizeBytes = 7'000;
  try {
    ImportSources::bringOver(candidate, bottles(), filling.disk(),
                             ImportSources::storeBottleIsReady, {}, {},
                             copyingWith(failingWith(EIO)));
    ADD_FAILURE() << "no failure";
  } catch (const ReadinessBlocked& blocked) {
    EXPECT_EQ(blocked.blocker().code, IssueCode::lowDiskInstall);
    EXPECT_EQ(blocked.blocker().freeBytes, 400'000'000);
    // The need includes the headroom, as in the check before the copy: 7,000 bytes for the game
    // and the reserve on top.
    EXPECT_EQ(blocked.blocker().neededBytes, 7'000 + DiskSpace::headroom);
  }
  const auto events = testing::loggedEvents("import", "import.disk-full");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["game"], "Game");
  EXPECT_EQ(events[0]["lvl"], "error");
  expectNothingLeft();
}

TEST_F(BringOverTest, AFailedCopyWithRoomLeftSaysSo) {
  try {
    ImportSources::bringOver(steamCandidate(), bottles(), free_.disk(),
                             ImportSources::storeBottleIsReady, {}, {},
                             copyingWith(failingWith(EIO)));
    // ReadinessBlocked has its own handler before OmbrelError, so that a failure wrongly put down
    // to the disk is reported as such.
    ADD_FAILURE() << "no failure";
  } catch (const ReadinessBlocked&) {
    ADD_FAILURE() << "taken for a full disk";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(), "Couldn’t copy Game. Check free space.");
    EXPECT_EQ(error.code(), IssueCode::importCopyFailed);
  }
  EXPECT_TRUE(testing::loggedEvents("import", "import.disk-full").empty());
  expectNothingLeft();
}

TEST_F(BringOverTest, ACopyThatRunsOutOfTimeIsClearedAndSaysSo) {
  // Nearly full, yet a time limit is no disk-full failure.
  FakeDisk filling({plenty, plenty, 400'000'000});
  FakeClock clock;
  // The copier never ends by itself, so only the time limit can stop it.
  auto seams = copyingWith(stalling());
  // The limit is measured on the fake clock, so it is reached without real waiting; the copier's
  // own short sleeps are real.
  seams.copy.clock = &clock;
  try {
    ImportSources::bringOver(steamCandidate(), bottles(), filling.disk(),
                             ImportSources::storeBottleIsReady, {}, {}, seams);
    ADD_FAILURE() << "no time limit";
  } catch (const ReadinessBlocked&) {
    ADD_FAILURE() << "taken for a full disk";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(), "Copying Game took too long.");
    EXPECT_EQ(error.code(), IssueCode::stepTimedOut);
  }
  expectNothingLeft();
}

TEST_F(BringOverTest, ACloneOfUnknownSizeIsNeitherMeasuredNorRefusedForRoom) {
  // Far too little room for anything, on a volume that clones.
  FakeDisk cloning({400'000'000}, true);
  std::vector<Report> reports;
  const auto progress = [&](const std::string& text, std::optional<double> fraction) {
    reports.push_back({text, fraction});
  };
  try {
    ImportSources::bringOver(steamCandidate(), bottles(), cloning.disk(),
                             ImportSources::storeBottleIsReady, progress, {},
                             copyingWith(failingWith(EIO)));
    ADD_FAILURE() << "no failure";
  } catch (const ReadinessBlocked& blocked) {
    // No size was known and none was measured, so the blocker can't name a need.
    EXPECT_EQ(blocked.blocker().neededBytes, std::nullopt);
  }
  ASSERT_EQ(reports.size(), 1u);
  // A single report without a fraction, because without a size there is no share to work out.
  EXPECT_EQ(reports[0], (Report{"Copying Game", std::nullopt}));
}

TEST_F(BringOverTest, WhatAnEarlierAttemptLeftIsClearedFirst) {
  writeFile(staging() / "half.pak", "half");
  // The manifest's working name is a prefix joined to the whole file name, which is why
  // "appmanifest" stands there twice.
  writeFile(steamapps() / ".ombrel-appmanifestappmanifest_570.acf", "half");
  ImportSources::bringOver(steamCandidate(), bottles(), free_.disk());
  // If the old staging folder were reused, its half file would arrive in the finished game.
  EXPECT_FALSE(fs::exists(destination() / "half.pak"));
  EXPECT_FALSE(fs::exists(destination() / "Game"));  // not one level too deep
  EXPECT_EQ(readFile(destination() / "game.exe"), "MZ game");
  EXPECT_TRUE(workingNames().empty());
}

TEST_F(BringOverTest, AnEarlierAttemptThatCantBeClearedStopsTheBringOver) {
  writeFile(staging() / "half.pak", "half");
  ImportSources::BringOverSeams stuck;
  // Clearing does nothing, so the bring-over has to look again afterwards instead of relying on
  // the call.
  stuck.clearEarlier = [](const fs::path&) {};
  try {
    ImportSources::bringOver(steamCandidate(), bottles(), free_.disk(),
                             ImportSources::storeBottleIsReady, {}, {}, stuck);
    ADD_FAILURE() << "copied anyway";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.code(), IssueCode::importCopyFailed);
    EXPECT_EQ(error.message(),
              "Couldn’t clear what an earlier attempt to bring over Game left behind.");
  }
  EXPECT_FALSE(fs::exists(destination()));
  // Copying into the folder that stayed would put the game one level too deep.
  EXPECT_FALSE(fs::exists(staging() / "Game"));
  EXPECT_TRUE(fs::exists(staging() / "half.pak"));  // the start-up sweep's to clear
}

// The player's folder bound inside the staging folder, left by an earlier attempt or put there
// while the copy runs: the removal leaves it whole, the bring-over fails, and the log names it.
struct BoundStaging {
  const char* name;
  // True when the folder is bound before the bring-over starts, false when the copier binds it
  // during the copy.
  bool earlier;
  const char* says;
};

class BringOverAcrossMounts : public BringOverTest,
                              public ::testing::WithParamInterface<BoundStaging> {};

TEST_P(BringOverAcrossMounts, LeavesThePlayersBoundFolderWholeAndFails) {
  const BoundStaging& c = GetParam();
  const testing::PlayersFolder players;
  const fs::path mountPoint = staging() / "bound";
  std::vector<testing::MountStep> mounts;
  // In the earlier case the mount is set up with the namespace and the clearing step meets it, so
  // the bring-over stops before the copier runs.
  if (c.earlier) {
    writeFile(staging() / "half.pak", "half");
    fs::create_directories(mountPoint);
    mounts.push_back({.from = players.path(), .onto = mountPoint});
  }
  const ImportSources::BringOverSeams seams = copyingWith(
      [&](int, const fs::path& into, const FolderCopy::Stop&, const FolderCopy::EntryObserver&) {
        fs::create_directories(into / "bound");
        // bindNow answers with an empty text when it worked. Either status fails the copy, so a
        // bind that didn't work comes to light only when the mount point is checked at the end.
        return testing::bindNow(players.path(), into / "bound").empty() ? EIO : EPERM;
      });
  const std::optional<std::string> answer =
      testing::inMountSpace({.mounts = mounts}, [&]() -> std::string {
        try {
          ImportSources::bringOver(steamCandidate(), bottles(), free_.disk(),
                                   ImportSources::storeBottleIsReady, {}, {}, seams);
          return "brought it over";
        } catch (const OmbrelError& error) {
          // An expected refusal falls through to the checks below; any other message becomes the
          // answer.
          if (error.message() != c.says) return "said: " + error.message();
        }
        if (fs::exists(destination())) return "placed the game";
        // What the bring-over did is there only in the copy of the test it ran in.
        if (const std::string changed = players.changes(); !changed.empty()) return changed;
        // Staging stays behind here on purpose, but only the path down to the mount point may be
        // left of it.
        return testing::leftOnlyAt(mountPoint);
      });
  if (!answer) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(*answer, "");
}

INSTANTIATE_TEST_SUITE_P(
    StagingFolders, BringOverAcrossMounts,
    ::testing::Values(
        BoundStaging{"AnEarlierAttempts", true,
                     "Couldn’t clear what an earlier attempt to bring over Game left behind."},
        BoundStaging{"AFailedCopys", false, "Couldn’t copy Game. Check free space."}),
    [](const ::testing::TestParamInfo<BoundStaging>& each) {
      // GoogleTest allows only letters, digits and underscores in these names, hence names without
      // spaces or apostrophes.
      return std::string(each.param.name);
    });

TEST_F(BringOverTest, AChosenFolderWithADeepPathGetsAShortenedWorkingName) {
  fs::path prefix = root_ / "Chosen";
  // Twelve folders of 30 characters each: each one is a valid name, but the id holds the whole
  // path and passes 300 bytes, more than the 255 a single name may have.
  for (int i = 0; i < 12; ++i) prefix /= std::string(30, static_cast<char>('a' + i));
  const fs::path folder = prefix / "drive_c" / "Program Files (x86)" / "Steam" / "steamapps";
  fs::create_directories(folder / "common");
  // Moved rather than copied, so the fixture's usual source no longer exists and can't be used by
  // mistake.
  fs::rename(sourceFolder(), folder / "common" / "Game");
  fs::rename(sourceManifest(), folder / "appmanifest_570.acf");
  const ImportCandidate candidate{"folder:" + prefix.string() + ":steam:570",
                                  "Game",
                                  ImportCandidate::Source::folder(std::nullopt, {}, prefix),
                                  ImportCandidate::Kind::steamGame(570, folder / "common" / "Game",
                                                                   folder / "appmanifest_570.acf"),
                                  std::nullopt,
                                  false,
                                  std::nullopt,
                                  GameID::steam(570),
                                  {}};
  ASSERT_GT(candidate.id.size(), 300u);

  std::vector<fs::path> entries;
  ImportSources::BringOverSeams watching;
  // The staging folder is gone when bringOver returns, so its name has to be caught during the
  // copy; the first entry seen is the staging folder itself.
  watching.copy.beforeEntry = [&](const fs::path& entry) { entries.push_back(entry); };
  ImportSources::bringOver(candidate, bottles(), free_.disk(), ImportSources::storeBottleIsReady,
                           {}, {}, watching);

  EXPECT_EQ(readFile(destination() / "game.exe"), "MZ game");
  ASSERT_FALSE(entries.empty());  // copied by the app's own copier
  const std::string name = entries.front().filename().string();
  EXPECT_EQ(entries.front().parent_path(), common());
  EXPECT_LE(name.size(), 255u);
  // The id starts with "folder:/", and both the colon and the slash become hyphens, hence two of
  // them.
  EXPECT_EQ(name.rfind(".ombrel-import-folder--", 0), 0u) << name;
  EXPECT_TRUE(workingNames().empty());
}

TEST_F(BringOverTest, CancellingDuringTheCopyLeavesNothingHalfNamed) {
  std::atomic<bool> started = false;
  std::stop_source cancel;
  // The thread also watches its own token. If the bring-over ends before the copier has started,
  // the jthread's destructor stops the loop instead of waiting forever.
  std::jthread canceller([&](std::stop_token own) {
    while (!own.stop_requested() && !started) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    cancel.request_stop();
  });
  EXPECT_THROW(ImportSources::bringOver(steamCandidate(), bottles(), free_.disk(),
                                        ImportSources::storeBottleIsReady, {}, cancel.get_token(),
                                        copyingWith(stalling(&started))),
               CancellationError);
  // Shows that the cancel came in the middle of the copy and not before it, where there would be
  // nothing to clear.
  EXPECT_TRUE(started);
  expectNothingLeft();
}

TEST_F(BringOverTest, TwoBringOversOfOneGameNeverShareAStagingFolder) {
  // The staging folder stays for a while: the second starts while the first still works.
  const auto program = copyingThenWaiting(std::chrono::milliseconds(300));
  std::atomic<int> brought = 0;
  std::atomic<int> alreadyThere = 0;
  std::mutex lock;
  std::vector<std::string> otherFailures;
  // Runs on two threads, so the counters are atomic and the list of messages has a lock. The
  // thread catches each failure derived from std::exception, because one that escaped would end
  // the whole program.
  const auto bringOne = [&] {
    try {
      ImportSources::bringOver(steamCandidate(), bottles(), free_.disk(),
                               ImportSources::storeBottleIsReady, {}, {}, copyingWith(program));
      ++brought;
    } catch (const OmbrelError& error) {
      if (error.code() == IssueCode::importAlreadyThere) {
        ++alreadyThere;
      } else {
        std::scoped_lock held(lock);
        otherFailures.push_back(error.message());
      }
    } catch (const std::exception& error) {
      std::scoped_lock held(lock);
      otherFailures.push_back(error.what());
    }
  };
  std::thread first(bringOne);
  // 100 ms is well inside the first one's pause of 300 ms, so the second begins while the staging
  // folder is in use.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::thread second(bringOne);
  first.join();
  second.join();
  EXPECT_TRUE(otherFailures.empty()) << ::testing::PrintToString(otherFailures);
  EXPECT_GE(brought.load(), 1);
  // The second may be told that the game is there or bring it over as well; both count. Another
  // failure would leave the sum below 2.
  EXPECT_EQ(brought + alreadyThere, 2);
  EXPECT_EQ(readFile(destination() / "game.exe"), "MZ game");
  EXPECT_EQ(readFile(destination() / "data" / "level.pak"), "level");
  // A second copy placed into the first one's folder would show up here.
  EXPECT_FALSE(fs::exists(destination() / "Game"));
  EXPECT_EQ(readFile(finalManifest()), manifestText("570", "Game"));
  EXPECT_TRUE(workingNames().empty()) << ::testing::PrintToString(workingNames());
}

TEST_F(BringOverTest, AWaitingBringOverCanBeCancelled) {
  const auto program = stalling();
  std::stop_source first;
  std::stop_source second;
  std::atomic<bool> secondCancelled = false;
  std::jthread holder([&] {
    try {
      ImportSources::bringOver(steamCandidate(), bottles(), free_.disk(),
                               ImportSources::storeBottleIsReady, {}, first.get_token(),
                               copyingWith(program));
    } catch (const CancellationError&) {
    }
  });
  // Gives the first bring-over time to reach its copier, where it stays until its own stop is
  // requested.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::jthread waiter([&] {
    try {
      ImportSources::bringOver(steamCandidate(), bottles(), free_.disk(),
                               ImportSources::storeBottleIsReady, {}, second.get_token(),
                               copyingWith(program));
    } catch (const CancellationError&) {
      secondCancelled = true;
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  second.request_stop();
  // Joined while the first one still works: the waiter has to end through its own token, not
  // because its turn came.
  waiter.join();
  EXPECT_TRUE(secondCancelled);
  first.request_stop();
  holder.join();
  expectNothingLeft();
}

// Another app's bottle with a copy of the game whose every byte says it came from outside.
class FencedBringOverTest : public BringOverTest {
 protected:
  // The outside tree has the same layout and file names as the real source, so a link at any of
  // the levels leads to something that would copy without an error.
  FencedBringOverTest() {
    const fs::path outsideSteamapps =
        outside_ / "drive_c" / "Program Files (x86)" / "Steam" / "steamapps";
    writeFile(outsideSteamapps / "common" / "Game" / "game.exe", secret);
    writeFile(outsideSteamapps / "common" / "Game" / "data" / "level.pak", secret);
    // The secret stands after a manifest that is valid up to there, so a record taken from outside
    // is recognised even when its keys match.
    writeFile(outsideSteamapps / "appmanifest_570.acf", manifestText("570", "Game") + secret);
    outsideDriveC_ = outside_ / "drive_c";
    outsideCommon_ = outsideSteamapps / "common";
    outsideGame_ = outsideSteamapps / "common" / "Game";
    outsideManifest_ = outsideSteamapps / "appmanifest_570.acf";
  }

  fs::path driveC() const { return root_ / "CrossOver" / "Bottles" / "Old" / "drive_c"; }

  // Regular files in the app's Steam bottle that hold outside bytes (links not followed).
  std::vector<std::string> outsideBytesLanded() const {
    std::vector<std::string> found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(bottles() / "steam", error), end; !error && it != end;
         it.increment(error)) {
      // A copied link that points outside isn't counted, since no outside bytes have been stored.
      if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
      if (readFile(it->path()).find(secret) != std::string::npos) {
        found.push_back(it->path().string());
      }
    }
    return found;
  }

  static constexpr const char* secret = "SECRET from outside the other app";
  testing::TempDir outsideFolder_;
  fs::path outside_ = outsideFolder_.path();
  fs::path outsideDriveC_;
  fs::path outsideCommon_;
  fs::path outsideGame_;
  fs::path outsideManifest_;
  // The other app's bottles, where its prefixes lie.
  testing::ScopedEnv crossOver_{"OMBREL_CROSSOVER_BOTTLES", (root_ / "CrossOver/Bottles").string()};
};

// Each case puts the link at a different depth: the game folder, two folders above it, and the
// manifest. Checking only the last part of a path would miss those above.
TEST_F(FencedBringOverTest, ALinkSwappedInAfterTheScanLeadsNowhere) {
  struct Case {
    const char* name;
    std::function<fs::path()> inside;
    fs::path outside;
  };
  const std::vector<Case> cases{
      {"the game folder", [this] { return sourceFolder(); }, outsideGame_},
      {"steamapps/common", [this] { return otherSteamapps() / "common"; }, outsideCommon_},
      {"the prefix's drive_c", [this] { return driveC(); }, outsideDriveC_},
      {"Steam's record", [this] { return sourceManifest(); }, outsideManifest_},
  };
  // Built while the tree is still real, as a scan would have done; only then is a link put in.
  const ImportCandidate candidate = steamCandidate();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path swapped = c.inside();
    const fs::path aside = swapped.parent_path() / (swapped.filename().string() + ".real");
    // Renamed within its own parent, so the real entry can be put back exactly for the next case.
    fs::rename(swapped, aside);
    fs::create_symlink(c.outside, swapped);
    try {
      ImportSources::bringOver(candidate, bottles(), free_.disk());
      ADD_FAILURE() << "brought over through the link";
    } catch (const OmbrelError& error) {
      EXPECT_EQ(error.message(), "Couldn’t find Game in CrossOver.");
      EXPECT_EQ(error.code(), IssueCode::importCopyFailed);
    }
    EXPECT_EQ(outsideBytesLanded(), std::vector<std::string>{});
    expectNothingLeft();
    fs::remove(swapped);
    fs::rename(aside, swapped);
  }
  // Put back, the same candidate comes over.
  EXPECT_EQ(ImportSources::bringOver(candidate, bottles(), free_.disk()), GameID::steam(570));
  EXPECT_EQ(readFile(destination() / "game.exe"), "MZ game");
  EXPECT_EQ(readFile(finalManifest()), manifestText("570", "Game"));
}

TEST_F(FencedBringOverTest, LinksFlippedInALoopDuringBringOversNeverBringOutsideBytes) {
  // Each place flips between the real entry and a link to the outside copy.
  struct Flip {
    fs::path place;
    fs::path outside;
  };
  // Besides the places the test above swaps, the data folder inside the game flips too, so the
  // copier can meet the link after it has begun.
  const std::vector<Flip> flips{{sourceFolder(), outsideGame_},
                                {otherSteamapps() / "common", outsideCommon_},
                                {driveC(), outsideDriveC_},
                                {sourceManifest(), outsideManifest_},
                                {sourceFolder() / "data", outsideGame_ / "data"}};
  const ImportCandidate candidate = steamCandidate();
  std::atomic<bool> stop = false;
  std::atomic<int> swaps = 0;
  std::thread swapper([&] {
    std::size_t turn = 0;
    while (!stop) {
      // Goes through the places in turn; one is put back before the next is touched, so at most
      // one is swapped at a time.
      const Flip& flip = flips[turn++ % flips.size()];
      const fs::path aside = flip.place.parent_path() / (flip.place.filename().string() + ".real");
      // If the entry can't be moved aside there is nothing to undo, so the next place is tried.
      if (::rename(flip.place.c_str(), aside.c_str()) != 0) continue;
      if (::symlink(flip.outside.c_str(), flip.place.c_str()) == 0) {
        ++swaps;
        // Gives the copying thread a chance to run while the link is in place.
        std::this_thread::yield();
        ::unlink(flip.place.c_str());
      }
      ::rename(aside.c_str(), flip.place.c_str());
    }
  });
  int brought = 0;
  int refused = 0;
  std::vector<std::string> landed;
  for (int attempt = 0; attempt < 150 && landed.empty(); ++attempt) {
    try {
      ImportSources::bringOver(candidate, bottles(), free_.disk());
      // Both outcomes are fine, since a swap may hit any step; only the bytes that land decide the
      // test.
      ++brought;
    } catch (const std::exception&) {
      ++refused;
    }
    // Checked before the clean-up below, which would remove the evidence.
    landed = outsideBytesLanded();
    std::error_code ignored;
    // Without this, the attempts after the first success would be refused as already there and
    // would no longer read the source.
    fs::remove_all(destination(), ignored);
    fs::remove(finalManifest(), ignored);
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(landed, std::vector<std::string>{});
  // Guards against a test that passes because no link was ever in place.
  EXPECT_GT(swaps.load(), 0);
  // The loop ends early only when outside bytes have landed, so a good run counts 150 attempts.
  EXPECT_EQ(brought + refused, 150);
}

TEST_F(BringOverTest, MeasuringFillsInOnlyAMissingSize) {
  const ImportCandidate measured = ImportSources::measured(steamCandidate());
  // The missing size is filled in with the space the folder takes up on disk, the figure DiskSpace
  // gives for it.
  EXPECT_EQ(measured.sizeBytes, DiskSpace::allocatedSize(sourceFolder()));
  EXPECT_GT(*measured.sizeBytes, 0);
  ImportCandidate sized = steamCandidate();
  sized.sizeBytes = 42;
  // A size that is already known stays: 42 is far from the real one and would change if the folder
  // were measured again.
  EXPECT_EQ(ImportSources::measured(sized), sized);
}

TEST_F(BringOverTest, TheDiscoveredGameIsWhatTheStoresDiscoveryWillSee) {
  ImportCandidate steam = steamCandidate();
  steam.sizeBytes = 1'234;
  // Worked out from the candidate alone; no game has been brought over, and the folder it names in
  // the Steam bottle doesn't exist.
  DiscoveredGame game = ImportSources::discoveredGame(steam, bottles());
  EXPECT_EQ(game.id, GameID::steam(570));
  EXPECT_EQ(game.title, "Game");
  EXPECT_EQ(game.bottle, BottleID::steam());
  EXPECT_EQ(game.launch, LaunchMethod::steam(570));
  EXPECT_EQ(game.installDir,
            HostPath::inBottle("drive_c/Program Files (x86)/Steam/steamapps/common/Game"));
  EXPECT_EQ(game.processNames, std::vector<std::string>{"game.exe"});
  EXPECT_EQ(game.sizeBytes, 1'234);
  EXPECT_FALSE(game.hasMacVersion);
  EXPECT_FALSE(game.updating);
  EXPECT_EQ(game.lastPlayedAt, std::nullopt);

  CompatReport report;
  report.hasMacVersion = true;
  steam.compat = report;
  // The flag comes from the compatibility report; without one, as above, it is false.
  EXPECT_TRUE(ImportSources::discoveredGame(steam, bottles()).hasMacVersion);

  const ImportCandidate china{"quarlo:bnet-cn:wow",
                              "World of Warcraft",
                              ImportCandidate::Source::quarlo(root_ / "Quarlo"),
                              ImportCandidate::Kind::battlenetGame(
                                  "WOW", root_ / "x" / "World of Warcraft", BattlenetRegion::china),
                              std::nullopt,
                              false,
                              std::nullopt,
                              GameID::battlenet("WOW", Store::battlenetCN),
                              {"Wow.exe"}};
  game = ImportSources::discoveredGame(china, bottles());
  EXPECT_EQ(game.id.rawValue, "bnet-cn:wow");
  EXPECT_EQ(game.bottle, BottleID::battlenetCN());
  EXPECT_EQ(game.launch, LaunchMethod::battlenet("WOW"));
  // The last part of the source path names the folder in the bottle, and the source here doesn't
  // exist, so nothing has to be read from it.
  EXPECT_EQ(game.installDir, HostPath::inBottle("drive_c/Program Files (x86)/World of Warcraft"));
}

TEST_F(BringOverTest, AStoreBottleIsReadyOnceItsSetUpFinished) {
  // The fixture wrote the marker for Steam only, so the two stores differ in nothing else.
  EXPECT_TRUE(ImportSources::storeBottleIsReady(Store::steam));
  EXPECT_FALSE(ImportSources::storeBottleIsReady(Store::battlenet));
}

}  // namespace
}  // namespace ombrel
