// A game's removal holds each item's folder before it checks the item, and the Trash moves
// only the entry checked from that folder: a link or a mount put at any folder above the item
// between the checks and the move never sends the player's folder of the same name away.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "base/error.h"
#include "core/paths.h"
#include "library/removal_guards.h"
#include "library/removal_run.h"
#include "platform/trash.h"
#include "support/data_root.h"
#include "support/mount_space.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> filesBelow(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; it != end; it.increment(error)) {
    if (it->is_regular_file(error) && !it->is_symlink(error))
      files[fs::relative(it->path(), folder).string()] = testing::readFile(it->path());
  }
  return files;
}

struct RemovalSwapCase {
  const char* name;
  enum class Kind { link, mount };
  Kind kind;
  // The item, and the folder above it (both below the data root) swapped at the seam.
  const char* item;
  const char* swapped;
};

void PrintTo(const RemovalSwapCase& each, std::ostream* out) { *out << each.name; }

// A data root, the computer's facts, a folder of the player's and a Trash that holds aside.
struct RemovalWorld {
  testing::TempDataRoot root;
  std::shared_ptr<Removal::HostFacts> facts = [] {
    auto made = std::make_shared<Removal::HostFacts>();
    made->home = "/nonexistent-home";
    return made;
  }();
  Shared<const Removal::HostFacts>::Override useFacts =
      Removal::HostFacts::sharedHolder().override(facts);
  testing::TempDir players;
  testing::TempDir held;
  FakeTrash trash{held / "Trash"};
};

class RemovalTrashSwapTest : public ::testing::TestWithParam<RemovalSwapCase>,
                             protected RemovalWorld {};

TEST_P(RemovalTrashSwapTest, ThePlayersFolderNeverReachesTheTrash) {
  const RemovalSwapCase& c = GetParam();
  const fs::path item = Paths::dataRoot() / c.item;
  const fs::path swapped = Paths::dataRoot() / c.swapped;
  testing::writeFile(item / "racer.exe", "MZ");
  // The player's folder named as the item, where the swapped folder's place leads.
  const fs::path below = item.lexically_relative(swapped);
  testing::writeFile(players / below / "mine.sav", "the player's");
  const auto before = filesBelow(players.path());

  bool swappedIn = false;
  Removal::Context context;
  context.trash = [&](const FileHandle& folder, const std::string& name,
                      const EntryIdentity& checked,
                      const fs::path& shownAs) -> std::optional<fs::path> {
    swappedIn = true;
    if (c.kind == RemovalSwapCase::Kind::link) {
      fs::rename(swapped, root.path() / "moved-away");
      fs::create_directory_symlink(players.path(), swapped);
    } else if (::mount(players.path().c_str(), swapped.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      throw std::runtime_error("no mount");
    }
    return trash.moveToTrash(folder, name, checked, shownAs);
  };
  const RemovalPlan plan{.game = GameID{"user:racer"},
                         .title = "Racer",
                         .steps = {RemovalPlan::TrashItem::of(item)}};
  const std::optional<std::string> answer = testing::inMountSpace({}, [&]() -> std::string {
    bool done = false;
    try {
      Removal::run(plan, context);
      done = true;
    } catch (const OmbrelError&) {
    }
    if (!swappedIn) return "the Trash was never asked";
    if (filesBelow(players.path()) != before) return "the player's folder changed";
    const auto inTrash = filesBelow(held / "Trash");
    for (const auto& [file, text] : inTrash)
      if (text == "the player's") return "the player's " + file + " is in the Trash";
    // Told done only when the game's own folder went.
    if (done && inTrash.size() != 1) return "told done, with nothing of the game in the Trash";
    return "";
  });
  if (!answer) GTEST_SKIP() << "this machine makes no mount namespace";
  EXPECT_EQ(*answer, "");
}

constexpr const char* racer = "bottles/games/drive_c/Games/Racer";

INSTANTIATE_TEST_SUITE_P(
    Seams, RemovalTrashSwapTest,
    ::testing::Values(
        RemovalSwapCase{"LinkAtGames", RemovalSwapCase::Kind::link, racer,
                        "bottles/games/drive_c/Games"},
        RemovalSwapCase{"LinkAtDriveC", RemovalSwapCase::Kind::link, racer,
                        "bottles/games/drive_c"},
        RemovalSwapCase{"LinkAtTheBottle", RemovalSwapCase::Kind::link, racer, "bottles/games"},
        RemovalSwapCase{"LinkAtBottles", RemovalSwapCase::Kind::link, racer, "bottles"},
        RemovalSwapCase{"LinkAtBottlesForAWholeBottle", RemovalSwapCase::Kind::link,
                        "bottles/games", "bottles"},
        RemovalSwapCase{"MountAtGames", RemovalSwapCase::Kind::mount, racer,
                        "bottles/games/drive_c/Games"},
        RemovalSwapCase{"MountAtDriveC", RemovalSwapCase::Kind::mount, racer,
                        "bottles/games/drive_c"},
        RemovalSwapCase{"MountAtTheBottle", RemovalSwapCase::Kind::mount, racer,
                        "bottles/games"},
        RemovalSwapCase{"MountAtBottles", RemovalSwapCase::Kind::mount, racer, "bottles"},
        RemovalSwapCase{"MountAtBottlesForAWholeBottle", RemovalSwapCase::Kind::mount,
                        "bottles/games", "bottles"}),
    [](const ::testing::TestParamInfo<RemovalSwapCase>& each) {
      return std::string(each.param.name);
    });

// The entry itself, or the folder above a game added in place, changed after the plan the
// player confirmed was made: before the run began, or while the game's saves were backed up.
// The run trashes only the folder the plan found, so the player's folder now at that place
// stays where it is and the game stays in the library.
struct EntrySwapCase {
  const char* name;
  enum class Swap { entry, linkAbove };
  Swap swap;
  bool duringTheBackup;
};

void PrintTo(const EntrySwapCase& each, std::ostream* out) { *out << each.name; }

class RemovalEntrySwapTest : public ::testing::TestWithParam<EntrySwapCase> {
 protected:
  testing::TempDataRoot root;
  std::shared_ptr<Removal::HostFacts> facts = [] {
    auto made = std::make_shared<Removal::HostFacts>();
    made->home = "/nonexistent-home";
    return made;
  }();
  Shared<const Removal::HostFacts>::Override useFacts =
      Removal::HostFacts::sharedHolder().override(facts);
  testing::TempDir outside;
  testing::TempDir held;
  FakeTrash trash{held / "Trash"};
};

TEST_P(RemovalEntrySwapTest, ThePlayersFolderAtTheItemsPlaceStays) {
  const EntrySwapCase& c = GetParam();
  const bool inPlace = c.swap == EntrySwapCase::Swap::linkAbove;
  // A game added in place lies in the player's Games folder; the other in the data root.
  const fs::path item = inPlace ? outside / "Games/Foo"
                                : Paths::dataRoot() / "bottles/games/drive_c/Games/Racer";
  testing::writeFile(item / "racer.exe", "MZ");
  const fs::path players = inPlace ? outside / "Documents/Foo" : outside / "Racer";
  testing::writeFile(players / "mine.sav", "the player's");
  const RemovalPlan plan{.game = GameID{"user:racer"},
                         .title = "Racer",
                         .steps = {RemovalPlan::TrashItem::of(item)},
                         .saves = Removal::SaveTarget{
                             .game = GameID{"user:racer"}, .title = "Racer", .bottle = BottleID::games()}};
  const auto swap = [&] {
    if (inPlace) {
      fs::rename(outside / "Games", outside / "Games-moved");
      fs::create_directory_symlink(outside / "Documents", outside / "Games");
    } else {
      fs::rename(item, outside / "Racer-moved");
      fs::rename(players, item);
    }
  };
  Removal::Context context;
  context.trash = [&](const FileHandle& folder, const std::string& name,
                      const EntryIdentity& checked,
                      const fs::path& shownAs) -> std::optional<fs::path> {
    return trash.moveToTrash(folder, name, checked, shownAs);
  };
  context.backUpSaves = [&](const Removal::SaveTarget&) {
    if (c.duringTheBackup) swap();
  };
  if (!c.duringTheBackup) swap();
  try {
    Removal::run(plan, context);
    ADD_FAILURE() << "told removed";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(std::string(error.what()),
              std::string(inPlace ? "Foo" : "Racer") +
                  " changed since you confirmed, so Racer stays in your library.");
  }
  EXPECT_TRUE(trash.trashed().empty());
  EXPECT_EQ(testing::readFile(item / "mine.sav"), "the player's");
}

INSTANTIATE_TEST_SUITE_P(
    Seams, RemovalEntrySwapTest,
    ::testing::Values(
        EntrySwapCase{"EntryBeforeTheRun", EntrySwapCase::Swap::entry, false},
        EntrySwapCase{"EntryWhileTheSavesAreBackedUp", EntrySwapCase::Swap::entry, true},
        EntrySwapCase{"LinkAboveAGameAddedInPlaceBeforeTheRun", EntrySwapCase::Swap::linkAbove,
                      false},
        EntrySwapCase{"LinkAboveAGameAddedInPlaceWhileTheSavesAreBackedUp",
                      EntrySwapCase::Swap::linkAbove, true}),
    [](const ::testing::TestParamInfo<EntrySwapCase>& each) {
      return std::string(each.param.name);
    });

// A folder of the player's bound inside the game's folder: the game's folder stays, the game
// stays in the library, and the player is told which of their folders is mounted where.
TEST_F(RemovalTrashSwapTest, AFolderMountedInsideKeepsTheGame) {
  const fs::path item = Paths::dataRoot() / racer;
  testing::writeFile(item / "racer.exe", "MZ");
  testing::writeFile(players / "mine.sav", "the player's");
  fs::create_directories(item / "Music");
  const RemovalPlan plan{.game = GameID{"user:racer"},
                         .title = "Racer",
                         .steps = {RemovalPlan::TrashItem::of(item)}};
  Removal::Context context;
  context.trash = [&](const FileHandle& folder, const std::string& name,
                      const EntryIdentity& checked,
                      const fs::path& shownAs) -> std::optional<fs::path> {
    return trash.moveToTrash(folder, name, checked, shownAs);
  };
  const std::optional<std::string> answer = testing::inMountSpace(
      {.mounts = {{.kind = testing::MountStep::Kind::bind, .from = players.path(),
                   .onto = item / "Music"}}},
      [&]() -> std::string {
        try {
          Removal::run(plan, context);
          return "told removed";
        } catch (const OmbrelError& error) {
          const std::string expected = "Your folder " + players.path().string() +
                                       " is mounted at " + (item / "Music").string() +
                                       ", inside Racer, so Racer stays in your library. Unmount "
                                       "it, then remove the game again.";
          if (error.what() != expected) return std::string("told ") + error.what();
        }
        if (!trash.trashed().empty()) return "something went to the Trash";
        if (testing::readFile(item / "Music/mine.sav") != "the player's") return "the save moved";
        if (testing::readFile(item / "racer.exe") != "MZ") return "the game moved";
        return "";
      });
  if (!answer) GTEST_SKIP() << "this machine makes no mount namespace";
  EXPECT_EQ(*answer, "");
}

// A folder of the player's mounted on the game's folder itself, or on or inside it through a
// second view of the same file system: the game stays, and the sentence says where the mount is
// as it is.
struct MountedOnCase {
  const char* name;
  // The mount is made through a second view of the games folder.
  bool throughView;
  // Below the game's folder ("" for the folder itself).
  const char* at;
  // What the player is told; %P is the player's folder, %M where it is mounted.
  const char* told;
};

void PrintTo(const MountedOnCase& each, std::ostream* out) { *out << each.name; }

class RemovalMountedOnTest : public ::testing::TestWithParam<MountedOnCase>,
                             protected RemovalWorld {};

TEST_P(RemovalMountedOnTest, TheGameStaysAndTheSentenceSaysWhereTheMountIs) {
  const MountedOnCase& c = GetParam();
  const fs::path item = Paths::dataRoot() / racer;
  testing::writeFile(item / "racer.exe", "MZ");
  fs::create_directories(item / "Music");
  testing::writeFile(players / "mine.sav", "the player's");
  testing::TempDir views;
  const fs::path view = views / "Games";
  fs::create_directories(view);
  const fs::path base = (c.throughView ? view : item.parent_path()) / "Racer";
  const fs::path point = std::string(c.at).empty() ? base : base / c.at;
  std::vector<testing::MountStep> mounts;
  if (c.throughView)
    mounts.push_back(
        {.kind = testing::MountStep::Kind::bind, .from = item.parent_path(), .onto = view});
  mounts.push_back({.kind = testing::MountStep::Kind::bind, .from = players.path(), .onto = point});
  const RemovalPlan plan{
      .game = GameID{"user:racer"}, .title = "Racer", .steps = {RemovalPlan::TrashItem::of(item)}};
  Removal::Context context;
  context.trash = [&](const FileHandle& folder, const std::string& name,
                      const EntryIdentity& checked,
                      const fs::path& shownAs) -> std::optional<fs::path> {
    return trash.moveToTrash(folder, name, checked, shownAs);
  };
  std::string expected = c.told;
  const auto fill = [&](const std::string& mark, const std::string& text) {
    expected.replace(expected.find(mark), mark.size(), text);
  };
  fill("%P", players.path().string());
  fill("%M", point.string());
  const std::optional<std::string> answer =
      testing::inMountSpace({.mounts = mounts}, [&]() -> std::string {
        try {
          Removal::run(plan, context);
          return "told removed";
        } catch (const OmbrelError& error) {
          if (error.what() != expected) return std::string("told ") + error.what();
        }
        if (!trash.trashed().empty()) return "something went to the Trash";
        if (testing::readFile(point / "mine.sav") != "the player's") return "the save moved";
        // What the removal did is there only in the copy of the test it ran in, where the
        // player's folder may cover the game's program.
        if (::umount2(point.c_str(), MNT_DETACH) != 0)
          return "couldn't unmount the player's folder";
        if (testing::readFile(item / "racer.exe") != "MZ") return "the game's program moved";
        return "";
      });
  if (!answer) GTEST_SKIP() << "this machine makes no mount namespace";
  EXPECT_EQ(*answer, "");
}

INSTANTIATE_TEST_SUITE_P(
    Places, RemovalMountedOnTest,
    ::testing::Values(
        MountedOnCase{"OnTheGamesFolder", false, "",
                      "Your folder %P is mounted at %M, so Racer stays in your library. Unmount "
                      "it, then remove the game again."},
        MountedOnCase{"OnTheGamesFolderThroughAnotherView", true, "",
                      "Your folder %P is mounted at %M, another way to reach Racer, so Racer "
                      "stays in your library. Unmount it, then remove the game again."},
        MountedOnCase{"InsideThroughAnotherView", true, "Music",
                      "Your folder %P is mounted at %M, inside Racer, so Racer stays in your "
                      "library. Unmount it, then remove the game again."}),
    [](const ::testing::TestParamInfo<MountedOnCase>& each) {
      return std::string(each.param.name);
    });

}  // namespace
}  // namespace ombrel
