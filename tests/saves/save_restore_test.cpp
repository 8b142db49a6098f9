#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "saves/save_backup.h"
#include "saves/save_discovery.h"
#include "saves/save_files.h"
#include "saves/save_test_context.h"
#include "saves/save_zip_writer.h"
#include "support/mount_space.h"

namespace ombrel {
namespace {

using testing::ZipMember;

// Every file below a folder with its contents, links as "-> target".
std::map<std::string, std::string> tree(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; it != end;
       it.increment(error)) {
    const auto relative = std::filesystem::relative(it->path(), folder).string();
    if (it->is_symlink()) {
      files[relative] = "-> " + std::filesystem::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      files[relative] = testing::readFile(it->path());
    } else {
      files[relative + "/"] = "";
    }
  }
  return files;
}

class SaveRestoreTest : public ::testing::Test, protected testing::SaveContextTest {
 protected:
  const std::string savedGames = "users/player/Saved Games/Quill";
  SaveTarget quill() { return testing::saveTarget("Quill", "b1", bottle.prefix()); }
  SaveArchive backUpNow() {
    now = now.adding(10);
    return SaveBackup::backUp(SaveDiscovery::scan(quill(), root.path()), SaveBackupReason::manual,
                              context);
  }
  std::string thrown(const std::function<void()>& work) {
    try {
      work();
    } catch (const OmbrelError& error) {
      return error.what();
    }
    return "(nothing thrown)";
  }
};

TEST_F(SaveRestoreTest, PutsTheBackupBackAfterBackingUpWhatIsThere) {
  bottle.file(savedGames + "/slot1.sav", "old");
  bottle.file(savedGames + "/Profiles/p.cfg", "profile");
  const SaveArchive archive = backUpNow();
  bottle.file(savedGames + "/slot1.sav", "newer");
  bottle.file(savedGames + "/slot2.sav", "extra");
  const auto before = tree(bottle.driveC() / savedGames);

  const auto plan = SaveBackup::restorePlan(archive, context, {});
  ASSERT_FALSE(plan.problem) << *plan.problem;
  ASSERT_EQ(plan.items.size(), 1u);
  EXPECT_TRUE(plan.replacesSaves());
  EXPECT_EQ(plan.items[0].current->files, 3);
  now = now.adding(10);
  const auto outcome = SaveBackup::restore(plan, context);
  EXPECT_EQ(outcome.restored, 1);
  ASSERT_TRUE(outcome.safety);
  EXPECT_EQ(outcome.safety->manifest.reason, SaveBackupReason::beforeRestore);
  EXPECT_EQ(tree(bottle.driveC() / savedGames),
            (std::map<std::string, std::string>{{"Profiles/", ""},
                                                {"Profiles/p.cfg", "profile"},
                                                {"slot1.sav", "old"}}));
  // Nothing of the restore stays in the bottle; the old folder went to the Trash.
  for (const auto& name : testing::folderNames(bottle.prefix())) {
    EXPECT_FALSE(name.starts_with(".ombrel-restore-")) << name;
  }
  // Recorded as the save folder the player knows, never the staging folder it went from.
  EXPECT_EQ(trash->trashed(), std::vector<std::filesystem::path>{bottle.driveC() / savedGames});
  EXPECT_TRUE(std::filesystem::exists(archive.url.parent_path() / ".last-restore"));
  EXPECT_EQ(SaveBackup::recentlyRestored(SaveBackup::archives(context.folder), now),
            std::set<std::string>{"g-Quill"});

  // The safety backup brings the newer saves back.
  const auto back = SaveBackup::restore(SaveBackup::restorePlan(*outcome.safety, context, {}), context);
  EXPECT_EQ(back.restored, 1);
  EXPECT_EQ(tree(bottle.driveC() / savedGames), before);
}

// A restore of three folders that fails at the second, once the first is in: the rollback
// takes every folder back the way it came (swapped back from where it was set aside, swapped
// back from the staging folder, or moved out again).
struct FailedMoveCase {
  const char* name;
  // The folder (by its number in the backup) missing before the restore, so it is moved in.
  std::optional<std::size_t> missing;
  // The step of the second folder that fails: its swap, or its move (aside, or in).
  enum class Failing { exchange, moveAt } failing;
};

class SaveRestoreFailedMoveTest : public SaveRestoreTest,
                                  public ::testing::WithParamInterface<FailedMoveCase> {};

TEST_P(SaveRestoreFailedMoveTest, RollsEverythingBack) {
  const FailedMoveCase& c = GetParam();
  bottle.file(savedGames + "/a.sav", "old a");
  bottle.file("users/player/AppData/Roaming/Quill/b.sav", "old b");
  bottle.file("users/player/AppData/Local/Quill/c.sav", "old c");
  const SaveArchive archive = backUpNow();
  const auto plan = SaveBackup::restorePlan(archive, context, {});
  ASSERT_EQ(plan.items.size(), 3u);
  const auto backedUp = tree(plan.items[0].target);
  bottle.file(savedGames + "/a.sav", "new a");
  bottle.file("users/player/AppData/Roaming/Quill/b.sav", "new b");
  bottle.file("users/player/AppData/Local/Quill/c.sav", "new c");
  if (c.missing) std::filesystem::remove_all(plan.items[*c.missing].target);
  const auto before = tree(bottle.user());

  // The second folder is "1" in the unpacked backup: its first step of the kind fails.
  SaveBackupContext failing = context;
  const SaveFileSteps live = context.steps;
  bool failed = false;
  std::optional<std::map<std::string, std::string>> firstWhenFailing;
  const auto failHere = [&](FailedMoveCase::Failing step, const std::string& from) {
    if (failed || step != c.failing || from != "1") return false;
    failed = true;
    firstWhenFailing = tree(plan.items[0].target);
    return true;
  };
  failing.steps.exchange = [&](const FileHandle& a, const std::string& aName, const FileHandle& b,
                               const std::string& bName) {
    if (failHere(FailedMoveCase::Failing::exchange, aName))
      return std::make_error_code(std::errc::io_error);
    return live.exchange(a, aName, b, bName);
  };
  failing.steps.moveAt = [&](const FileHandle& from, const std::string& name, const FileHandle& to,
                             const std::string& as) {
    if (failHere(FailedMoveCase::Failing::moveAt, name))
      return std::make_error_code(std::errc::io_error);
    return live.moveAt(from, name, to, as);
  };
  EXPECT_EQ(thrown([&] {
              SaveBackup::restore(SaveBackup::restorePlan(archive, failing, {}), failing);
            }),
            "Couldn’t put back Quill’s saves, so they’re as they were.");
  ASSERT_TRUE(failed) << "the second folder's step was never taken";
  // It failed after the first folder was in.
  EXPECT_EQ(firstWhenFailing, backedUp);
  EXPECT_EQ(tree(bottle.user()), before);
  for (const auto& name : testing::folderNames(bottle.prefix())) {
    EXPECT_FALSE(name.starts_with(".ombrel-restore-")) << name;
  }
  EXPECT_TRUE(trash->trashed().empty());
}

INSTANTIATE_TEST_SUITE_P(
    SecondFolder, SaveRestoreFailedMoveTest,
    ::testing::Values(
        FailedMoveCase{"ItsSwap", std::nullopt, FailedMoveCase::Failing::exchange},
        FailedMoveCase{"ItsMoveAside", std::nullopt, FailedMoveCase::Failing::moveAt},
        FailedMoveCase{"ItsSwapAfterTheFirstMovedIn", 0, FailedMoveCase::Failing::exchange},
        FailedMoveCase{"ItsMoveAsideAfterTheFirstMovedIn", 0, FailedMoveCase::Failing::moveAt},
        FailedMoveCase{"ItsMoveIn", 1, FailedMoveCase::Failing::moveAt}),
    [](const ::testing::TestParamInfo<FailedMoveCase>& each) {
      return std::string(each.param.name);
    });

// A restore stopped as a kill stops it, once its first folder is swapped in, with the old
// folder at a name in its staging folder; something else put at that name before the next
// start. The start puts back only the folder the restore set aside.
struct LeftOldCase {
  const char* name;
  // Where the old folder is when the restore stops: still in the unpacked tree after its
  // swap ("unpacked/files/0"), or set aside ("replaced/0/Quill").
  bool setAside;
  enum class Planted { nothing, link, mount, folder } planted;
  // The journal as an earlier version wrote it, naming no old folders.
  bool earlierJournal = false;
};

// Thrown from a step to leave the restore where it is, as SIGKILL would.
struct Stopped {};

class SaveRecoveryLeftOldTest : public SaveRestoreTest,
                                public ::testing::WithParamInterface<LeftOldCase> {};

TEST_P(SaveRecoveryLeftOldTest, PutsBackOnlyTheFolderItSetAside) {
  const LeftOldCase& c = GetParam();
  using Planted = LeftOldCase::Planted;
  bottle.file(savedGames + "/a.sav", "old a");
  bottle.file("users/player/AppData/Roaming/Quill/b.sav", "old b");
  const SaveArchive archive = backUpNow();
  const auto plan = SaveBackup::restorePlan(archive, context, {});
  ASSERT_EQ(plan.items.size(), 2u);
  const std::filesystem::path first = plan.items[0].target;
  const auto backedUp = tree(first);
  bottle.file(savedGames + "/a.sav", "new a");
  bottle.file("users/player/AppData/Roaming/Quill/b.sav", "new b");
  const auto before = tree(bottle.user());
  const auto secondBefore = tree(plan.items[1].target);

  SaveBackupContext stopping = context;
  const SaveFileSteps live = context.steps;
  stopping.steps.moveAt = [&](const auto& from, const auto& name, const auto& to, const auto& as) {
    if (!c.setAside && name == "0") throw Stopped{};
    return live.moveAt(from, name, to, as);
  };
  stopping.steps.exchange = [&](const auto& a, const auto& aName, const auto& b,
                                const auto& bName) {
    if (c.setAside && aName == "1") throw Stopped{};
    return live.exchange(a, aName, b, bName);
  };
  EXPECT_THROW(SaveBackup::restore(SaveBackup::restorePlan(archive, stopping, {}), stopping),
               Stopped);
  ASSERT_EQ(tree(first), backedUp) << "the first folder wasn't swapped in";
  std::filesystem::path staging;
  for (const auto& name : testing::folderNames(bottle.prefix()))
    if (name.starts_with(".ombrel-restore-")) staging = bottle.prefix() / name;
  ASSERT_FALSE(staging.empty());
  const std::filesystem::path place =
      c.setAside ? staging / "replaced/0" / first.filename() : staging / "unpacked/files/0";
  ASSERT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(place)));

  if (c.earlierJournal) {
    auto journal = nlohmann::json::parse(testing::readFile(staging / "journal.json"));
    ASSERT_EQ(journal.value("version", 0), 2);
    journal.erase("version");
    for (auto& step : journal.at("steps")) step.erase("old");
    testing::writeFile(staging / "journal.json", journal.dump());
  }
  testing::TempDir players;
  testing::writeFile(players / "notes.txt", "the player's notes");
  const auto playersBefore = tree(players.path());
  if (c.planted != Planted::nothing) std::filesystem::rename(place, root.path() / "moved-away");
  if (c.planted == Planted::link) std::filesystem::create_directory_symlink(players.path(), place);
  if (c.planted == Planted::mount) std::filesystem::create_directory(place);
  if (c.planted == Planted::folder) testing::writeFile(place / "other.sav", "another folder's");
  const auto recover = [&] {
    SaveBackup::recoverRestores(bottle.prefix(), context);
    return std::string();
  };
  // Where the recovery ran in a copy of the test of its own, what it did is there only: the
  // checks run in the copy too.
  const auto checkWhatStays = [&] {
    EXPECT_EQ(tree(players.path()), playersBefore);
    EXPECT_FALSE(std::filesystem::is_symlink(first));
    if (c.planted == Planted::nothing) {
      EXPECT_EQ(tree(bottle.user()), before);
      EXPECT_FALSE(std::filesystem::exists(staging));
      return;
    }
    // What stands there now isn't what was set aside: the new saves stay in the game, and
    // the staging folder with them, until the old folder can be put back.
    EXPECT_EQ(tree(first), backedUp);
    EXPECT_EQ(tree(plan.items[1].target), secondBefore);
    EXPECT_TRUE(std::filesystem::exists(staging / "journal.json"));
    if (c.planted == Planted::link) {
      EXPECT_TRUE(std::filesystem::is_symlink(place));
    }
    if (c.planted == Planted::folder) {
      EXPECT_EQ(testing::readFile(place / "other.sav"), "another folder's");
    }
  };
  if (c.planted == Planted::mount) {
    const auto answer =
        testing::inMountSpace({.mounts = {{.from = players.path(), .onto = place}}}, [&] {
          recover();
          checkWhatStays();
          return std::string();
        });
    if (!answer) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*answer, "");
  } else {
    recover();
    checkWhatStays();
  }
}

INSTANTIATE_TEST_SUITE_P(
    StoppedRestores, SaveRecoveryLeftOldTest,
    ::testing::Values(LeftOldCase{"Swapped", false, LeftOldCase::Planted::nothing},
                      LeftOldCase{"SetAside", true, LeftOldCase::Planted::nothing},
                      LeftOldCase{"SwappedByAnEarlierVersion", false,
                                  LeftOldCase::Planted::nothing, true},
                      LeftOldCase{"SetAsideByAnEarlierVersion", true,
                                  LeftOldCase::Planted::nothing, true},
                      LeftOldCase{"SwappedThenALink", false, LeftOldCase::Planted::link},
                      LeftOldCase{"SetAsideThenALink", true, LeftOldCase::Planted::link},
                      LeftOldCase{"SwappedThenAMount", false, LeftOldCase::Planted::mount},
                      LeftOldCase{"SetAsideThenAMount", true, LeftOldCase::Planted::mount},
                      LeftOldCase{"SwappedThenAnotherFolder", false, LeftOldCase::Planted::folder},
                      LeftOldCase{"SetAsideThenAnotherFolder", true, LeftOldCase::Planted::folder}),
    [](const ::testing::TestParamInfo<LeftOldCase>& each) { return std::string(each.param.name); });

TEST_F(SaveRestoreTest, AStagingFolderSwappedForALinkMidRestoreIsNeverWrittenThrough) {
  bottle.file(savedGames + "/slot1.sav", "old");
  const SaveArchive archive = backUpNow();
  bottle.file(savedGames + "/slot1.sav", "newer");
  // The link leads where an unpack by the staging folder's name would find an "unpacked"
  // folder to write into.
  testing::TempDir players;
  testing::writeFile(players / "notes.txt", "the player's notes");
  std::filesystem::create_directory(players / "unpacked");
  const auto before = tree(players.path());
  SaveBackupContext swapping = context;
  const SaveZip zip = context.zip;
  bool swapped = false;
  const auto swap = [&] {
    for (const auto& name : testing::folderNames(bottle.prefix())) {
      if (swapped || !name.starts_with(".ombrel-restore-")) continue;
      std::filesystem::rename(bottle.prefix() / name, root.path() / "moved-away");
      std::filesystem::create_directory_symlink(players.path(), bottle.prefix() / name);
      swapped = true;
    }
  };
  // Once the unpack has begun and asks about its first member, before that member is written.
  swapping.zip.unpack = [&](const auto& from, const auto& folder, const SaveUnpackLimits& limits) {
    zip.unpack(from, folder, SaveUnpackLimits(limits.total, [&](std::string_view name) {
                 swap();
                 return limits.member(name);
               }));
  };
  try {
    SaveBackup::restore(SaveBackup::restorePlan(archive, swapping, {}), swapping);
    // Unpacked into the held folder, wherever it went: the backup's saves are back.
    EXPECT_EQ(testing::readFile(bottle.driveC() / savedGames / "slot1.sav"), "old");
  } catch (const OmbrelError&) {
    // Refusing is one right answer; writing through the link is the wrong one.
  }
  ASSERT_TRUE(swapped);
  EXPECT_EQ(tree(players.path()), before);
  for (const auto& name : testing::folderNames(bottle.prefix())) {
    EXPECT_FALSE(name.starts_with(".ombrel-restore-")) << name;
  }
}

// A link or a mount put in a folder's place once the unpacked backup was checked: in the
// staging tree, or at the save folder or its parent in the bottle.
struct SwapCase {
  enum class Kind { link, mount };
  enum class When { beforeRestore, afterUnpack, atFirstMove };
  const char* place;  // "files", "files/0" (the staging tree), "parent", "target" (the bottle)
  Kind kind;
  When when;
  // Whether the game's save folder is there (swapped) or not (moved in).
  bool savesThere;
  // "restored" (the backup's saves are in, wherever the held folder went), or the message.
  const char* outcome;
};

constexpr const char* asTheyWere = "Couldn’t put back Quill’s saves, so they’re as they were.";
constexpr const char* notOurs =
    "This backup doesn’t look like one Ombrel made, so nothing was restored.";

std::string swapName(const ::testing::TestParamInfo<SwapCase>& info) {
  const SwapCase& swap = info.param;
  std::string name = std::string(swap.kind == SwapCase::Kind::link ? "link_" : "mount_") +
                     (swap.when == SwapCase::When::beforeRestore ? "before_"
                      : swap.when == SwapCase::When::afterUnpack ? "afterUnpack_"
                                                                 : "") +
                     swap.place + (swap.savesThere ? "_swapped" : "_movedIn");
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

class SaveRestoreSwapTest : public SaveRestoreTest, public ::testing::WithParamInterface<SwapCase> {
 protected:
  std::filesystem::path placeOf(const SwapCase& swap) {
    const std::string at = swap.place;
    if (at == "parent") return bottle.driveC() / "users/player/Saved Games";
    if (at == "target") return bottle.driveC() / savedGames;
    for (const auto& name : testing::folderNames(bottle.prefix())) {
      if (name.starts_with(".ombrel-restore-")) return bottle.prefix() / name / "unpacked" / at;
    }
    throw std::runtime_error("no staging folder");
  }
};

TEST_P(SaveRestoreSwapTest, NeverMovesThePlayersFolderOrLeavesALinkInTheGame) {
  const SwapCase& swap = GetParam();
  bottle.file(savedGames + "/slot1.sav", "old");
  const SaveArchive archive = backUpNow();
  bottle.file(savedGames + "/slot1.sav", "newer");
  if (!swap.savesThere) std::filesystem::remove_all(bottle.driveC() / savedGames);
  const auto before = tree(bottle.driveC() / savedGames);
  // The player's folder holds what a path through the link would find at every place.
  testing::TempDir players;
  testing::writeFile(players / "notes.txt", "the player's notes");
  testing::writeFile(players / "0/notes.txt", "the player's other notes");
  testing::writeFile(players / "Quill/notes.txt", "the player's Quill notes");
  const auto playersBefore = tree(players.path());

  std::filesystem::path place;
  bool made = false;
  const auto putInPlace = [&] {
    place = placeOf(swap);
    if (swap.kind == SwapCase::Kind::link) {
      if (std::filesystem::exists(std::filesystem::symlink_status(place)))
        std::filesystem::rename(place, place.string() + ".moved");
      std::filesystem::create_directory_symlink(players.path(), place);
      return;
    }
    made = std::filesystem::create_directory(place);
    if (::mount(players.path().c_str(), place.c_str(), nullptr, MS_BIND, nullptr) != 0)
      throw std::runtime_error("no bind mount");
  };
  const auto takeAway = [&] {
    if (place.empty()) return;
    if (swap.kind == SwapCase::Kind::mount) {
      ::umount2(place.c_str(), MNT_DETACH);
      if (made) std::filesystem::remove(place);
      return;
    }
    if (std::filesystem::is_symlink(place)) std::filesystem::remove(place);
    const std::filesystem::path moved = place.string() + ".moved";
    if (std::filesystem::exists(moved) && !std::filesystem::exists(place))
      std::filesystem::rename(moved, place);
  };

  SaveBackupContext swapping = context;
  const SaveZip zip = context.zip;
  bool swapped = false;
  const auto once = [&](SwapCase::When when) {
    if (swapped || swap.when != when) return;
    swapped = true;
    putInPlace();
  };
  swapping.zip.unpack = [&](const auto& from, const auto& folder, const auto& limits) {
    zip.unpack(from, folder, limits);
    once(SwapCase::When::afterUnpack);
  };
  const SaveFileSteps live = context.steps;
  swapping.steps.exchange = [&](const auto& a, const auto& aName, const auto& b,
                                const auto& bName) {
    once(SwapCase::When::atFirstMove);
    return live.exchange(a, aName, b, bName);
  };
  swapping.steps.moveAt = [&](const auto& from, const auto& name, const auto& to, const auto& as) {
    once(SwapCase::When::atFirstMove);
    return live.moveAt(from, name, to, as);
  };
  const auto restore = [&]() -> std::string {
    once(SwapCase::When::beforeRestore);
    std::string outcome = thrown(
        [&] { SaveBackup::restore(SaveBackup::restorePlan(archive, swapping, {}), swapping); });
    if (outcome == "(nothing thrown)") outcome = "restored";
    if (!swapped) outcome = "never swapped";
    takeAway();
    return outcome;
  };
  // Where the restore ran in a copy of the test of its own, what it did is there only: the
  // checks run in the copy too.
  const auto checkWhatStays = [&] {
    EXPECT_EQ(tree(players.path()), playersBefore);
    if (swap.outcome == std::string("restored")) {
      EXPECT_EQ(tree(bottle.driveC() / savedGames),
                (std::map<std::string, std::string>{{"slot1.sav", "old"}}));
    } else {
      EXPECT_EQ(tree(bottle.driveC() / savedGames), before);
    }
  };
  if (swap.kind == SwapCase::Kind::mount) {
    const std::optional<std::string> answer = testing::inMountSpace({}, [&] {
      const std::string outcome = restore();
      checkWhatStays();
      return outcome;
    });
    if (!answer) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*answer, swap.outcome);
  } else {
    EXPECT_EQ(restore(), swap.outcome);
    // Nothing of the restore stays in the bottle, and the link it met went with it.
    for (const auto& name : testing::folderNames(bottle.prefix())) {
      EXPECT_FALSE(name.starts_with(".ombrel-restore-")) << name;
    }
    checkWhatStays();
  }
}

using Kind = SwapCase::Kind;
using When = SwapCase::When;

INSTANTIATE_TEST_SUITE_P(
    Swaps, SaveRestoreSwapTest,
    ::testing::Values(
        // A swap of a folder the restore holds is gone round; one at a name it renames is
        // found and put back.
        SwapCase{"files", Kind::link, When::atFirstMove, true, "restored"},
        SwapCase{"files", Kind::link, When::atFirstMove, false, "restored"},
        SwapCase{"files/0", Kind::link, When::atFirstMove, true, asTheyWere},
        SwapCase{"files/0", Kind::link, When::atFirstMove, false, asTheyWere},
        SwapCase{"parent", Kind::link, When::atFirstMove, true, "restored"},
        SwapCase{"parent", Kind::link, When::atFirstMove, false, "restored"},
        SwapCase{"target", Kind::link, When::atFirstMove, true, asTheyWere},
        SwapCase{"target", Kind::link, When::atFirstMove, false, asTheyWere},
        SwapCase{"files", Kind::mount, When::atFirstMove, true, "restored"},
        SwapCase{"files", Kind::mount, When::atFirstMove, false, "restored"},
        SwapCase{"files/0", Kind::mount, When::atFirstMove, true, asTheyWere},
        SwapCase{"files/0", Kind::mount, When::atFirstMove, false, asTheyWere},
        SwapCase{"parent", Kind::mount, When::atFirstMove, true, "restored"},
        SwapCase{"parent", Kind::mount, When::atFirstMove, false, "restored"},
        SwapCase{"target", Kind::mount, When::atFirstMove, true, asTheyWere},
        SwapCase{"target", Kind::mount, When::atFirstMove, false, asTheyWere},
        // A mount already on the way, or in the unpacked tree when it is checked.
        SwapCase{"parent", Kind::mount, When::beforeRestore, true, asTheyWere},
        SwapCase{"files/0", Kind::mount, When::afterUnpack, true, notOurs}),
    swapName);

TEST(SaveBackupHoldsLink, AnyLinkAtAnyDepthCounts) {
  const std::pair<const char*, bool> layouts[] = {
      {"", false},
      {"a.sav", false},
      {"Profiles/p.cfg", false},
      {"-> a.sav", true},
      {"Profiles/Deeper/-> /etc", true},
      {"Profiles/-> ../../outside", true},
  };
  for (const auto& [layout, holds] : layouts) {
    SCOPED_TRACE(layout);
    testing::TempDir folder;
    const std::string text = layout;
    if (const auto arrow = text.find("-> "); arrow != std::string::npos) {
      const std::filesystem::path at = folder / text.substr(0, arrow);
      std::filesystem::create_directories(at);
      std::filesystem::create_symlink(text.substr(arrow + 3), at / "linked");
    } else if (!text.empty()) {
      testing::writeFile(folder / text, "save");
    }
    EXPECT_EQ(SaveBackup::holdsLink(testing::openedFolder(folder.path())), holds);
  }
}

TEST_F(SaveRestoreTest, AnUnpackedBackupHoldingALinkIsNeverPutBack) {
  bottle.file(savedGames + "/slot1.sav", "old");
  const SaveArchive archive = backUpNow();
  bottle.file(savedGames + "/slot1.sav", "newer");
  const auto before = tree(bottle.driveC());
  SaveBackupContext linking = context;
  const SaveZip zip = context.zip;
  // An unpack that lets a link through below the restored folder.
  linking.zip.unpack = [&](const auto& from, const FileHandle& folder, const auto& limits) {
    zip.unpack(from, folder, limits);
    ::symlinkat("/etc", folder.fd(), "files/0/outside");
  };
  EXPECT_EQ(thrown([&] {
              SaveBackup::restore(SaveBackup::restorePlan(archive, linking, {}), linking);
            }),
            "This backup doesn’t look like one Ombrel made, so nothing was restored.");
  EXPECT_EQ(tree(bottle.driveC()), before);
  for (const auto& name : testing::folderNames(bottle.prefix())) {
    EXPECT_FALSE(name.starts_with(".ombrel-restore-")) << name;
  }
}

TEST_F(SaveRestoreTest, PlansRefuseWhatCantBeRestoredHere) {
  const std::pair<const char*, bool> paths[] = {
      {"users/p/Documents", false},
      {"users/p/Documents/Pub/Game", true},
      {"Program Files (x86)/Steam/userdata/123/440", true},
      {"program files (x86)/steam/USERDATA/123/440", true},
      {"Program Files (x86)/Steam/userdata/123/440/remote", false},
      {"Program Files (x86)/Steam/userdata/12a/440", false},
      {"users/p/../../etc", false},
      {"users/p//Saved Games", false},
      {"Windows/System32/x", false},
  };
  for (const auto& [path, accepted] : paths) {
    EXPECT_EQ(SaveBackup::restorableComponents(path).has_value(), accepted) << path;
  }
}

// A backup of Quill with a hostile archive in place of the real one.
class SaveHostileRestoreTest : public SaveRestoreTest,
                               public ::testing::WithParamInterface<const char*> {};

TEST_P(SaveHostileRestoreTest, RestoresNothingAndLeavesTheSavesAsTheyWere) {
  bottle.file(savedGames + "/a.sav", "current");
  const SaveArchive archive = backUpNow();
  testing::TempDir unpacked;
  context.zip.unpack(archive.url, testing::openedFolder(unpacked.path()), 1 << 20);
  const std::string manifest = testing::readFile(unpacked / "manifest.json");
  const std::string name = GetParam();
  const std::vector<ZipMember> base = {{.name = "manifest.json", .content = manifest},
                                       {.name = "files/0/", .kind = ZipMember::Kind::directory},
                                       {.name = "files/0/a.sav", .content = "from backup"}};
  auto members = base;
  const auto outside = root.path() / "escaped";
  if (name == "dot-dot") {
    members.push_back({.name = "files/0/../../../../../../escaped", .content = "x"});
    members.push_back({.name = "../escaped", .content = "x"});
  } else if (name == "absolute") {
    members.push_back({.name = outside.string(), .content = "x"});
  } else if (name == "link out") {
    members.push_back({.name = "files/0/out", .content = root.path().string(),
                       .kind = ZipMember::Kind::symlink});
    members.push_back({.name = "files/0/out/escaped", .content = "x"});
  } else if (name == "link only") {
    members.push_back({.name = "files/0/out", .content = "/etc/passwd",
                       .kind = ZipMember::Kind::symlink});
  } else if (name == "zip bomb") {
    members.push_back({.name = "files/0/bomb.sav", .zeros = 64 << 20});
  } else if (name == "another game") {
    members[0].content.replace(members[0].content.find("g-Quill"), 7, "g-Other");
  } else if (name == "no manifest") {
    members.erase(members.begin());
  }
  if (name == "declares 10 GB") {
    members.push_back({.name = "files/0/huge.sav", .content = "tiny"});
    testing::writeLyingZip(archive.url, members, "files/0/huge.sav", 10'000'000'000ULL);
  } else {
    testing::writeZip(archive.url, members);
  }
  const auto before = tree(bottle.driveC());
  const auto plan = SaveBackup::restorePlan(archive, context, {});
  ASSERT_FALSE(plan.problem);
  std::string message;
  try {
    SaveBackup::restore(plan, context);
  } catch (const OmbrelError& error) {
    message = error.what();
  }
  EXPECT_TRUE(message == "Couldn’t open this backup. It may be damaged, or there isn’t room to "
                         "unpack it." ||
              message == "This backup doesn’t look like one Ombrel made, so nothing was restored.")
      << message;
  EXPECT_EQ(tree(bottle.driveC()), before);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(outside)));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(bottle.prefix() / "escaped")));
  for (const auto& each : testing::folderNames(bottle.prefix())) {
    EXPECT_FALSE(each.starts_with(".ombrel-restore-")) << each;
  }
}

INSTANTIATE_TEST_SUITE_P(Archives, SaveHostileRestoreTest,
                         ::testing::Values("dot-dot", "absolute", "link out", "link only",
                                           "declares 10 GB", "zip bomb", "another game",
                                           "no manifest"),
                         [](const auto& param) {
                           std::string name = param.param;
                           for (char& c : name) {
                             if (c == ' ' || c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace ombrel
