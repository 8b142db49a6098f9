// Backups and restores stay inside their own bottle: a folder on the way that is a link to
// another bottle or the data root refuses the restore, a folder swapped for a link while the
// saves are handled changes nothing outside, a hard link's outside bytes are never packed, and
// only Wine's own link from Documents into the engine's home is followed.
#include <gtest/gtest.h>

#include <mutex>

#include "base/error.h"
#include "saves/save_backup.h"
#include "saves/save_discovery.h"
#include "saves/save_way.h"
#include "saves/save_test_context.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> tree(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; it != end; it.increment(error)) {
    const auto relative = it->path().lexically_relative(folder).string();
    if (it->is_symlink()) {
      files[relative] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      files[relative] = testing::readFile(it->path());
    } else {
      files[relative + "/"] = "";
    }
  }
  return files;
}

class SaveBoundsTest : public ::testing::Test, protected testing::SaveContextTest {
 protected:
  const std::string savedGames = "users/player/Saved Games/Quill";
  testing::SaveBottle other{root.path(), "game-b2"};

  SaveTarget quill() { return testing::saveTarget("Quill", "b1", bottle.prefix()); }
  SaveArchive backUpNow() {
    now = now.adding(10);
    return SaveBackup::backUp(SaveDiscovery::scan(quill(), root.path()), SaveBackupReason::manual,
                              context);
  }
  // Every file of the data root outside this bottle, with its bytes.
  std::map<std::string, std::string> outsideTheBottle() {
    auto all = tree(root.path());
    std::erase_if(all, [](const auto& each) { return each.first.starts_with("bottles/game-b1"); });
    return all;
  }
  static std::string thrown(const std::function<void()>& work) {
    try {
      work();
    } catch (const OmbrelError& error) {
      return error.what();
    }
    return "(nothing thrown)";
  }
  static std::string unrestorable() {
    return "This backup points somewhere Ombrel won’t write to, so it can’t be restored here.";
  }
};

struct WayOut {
  const char* name;
  // The folder of this bottle turned into a link, and where the link leads.
  const char* linked;
  std::function<fs::path(const fs::path& root)> to;
};

TEST_F(SaveBoundsTest, AFolderOnTheWayThatLeadsOutOfTheBottleRefusesTheRestore) {
  const std::vector<WayOut> cases = {
      {"Saved Games into another bottle", "users/player/Saved Games",
       [](const fs::path& at) { return at / "bottles/game-b2/drive_c/users/player/Saved Games"; }},
      {"the user into another bottle", "users/player",
       [](const fs::path& at) { return at / "bottles/game-b2/drive_c/users/player"; }},
      {"Saved Games into the data root", "users/player/Saved Games",
       [](const fs::path& at) { return at; }},
  };
  for (const WayOut& each : cases) {
    SCOPED_TRACE(each.name);
    fs::remove_all(bottle.driveC() / "users");
    fs::remove_all(context.folder);
    bottle.file(savedGames + "/slot.sav", "mine");
    const SaveArchive archive = backUpNow();
    // The other bottle's own save, which a restore through the link would swap out.
    other.file(savedGames + "/slot.sav", "the other bottle's");
    fs::create_directories(root.path() / "Quill");
    testing::writeFile(root.path() / "Quill/keep.txt", "next to library.json");
    const fs::path linked = bottle.driveC() / each.linked;
    fs::remove_all(linked);
    fs::create_symlink(each.to(root.path()), linked);
    const auto before = outsideTheBottle();

    const auto plan = SaveBackup::restorePlan(archive, context, {});
    EXPECT_EQ(plan.problem, unrestorable());
    EXPECT_EQ(thrown([&] { SaveBackup::restore(plan, context); }), unrestorable());
    // Given a plan made before the link was planted, the restore checks again.
    auto early = plan;
    early.problem.reset();
    early.items = {SaveBackup::RestorePlan::Item{.location = archive.manifest.locations[0],
                                                 .target = bottle.driveC() / savedGames}};
    EXPECT_EQ(thrown([&] { SaveBackup::restore(early, context); }), unrestorable());
    EXPECT_EQ(outsideTheBottle(), before);
    EXPECT_TRUE(trash->trashed().empty());
    fs::remove_all(root.path() / "Quill");
    fs::remove_all(other.driveC() / "users/player/Saved Games");
  }
}

TEST_F(SaveBoundsTest, WinesOwnLinkFromDocumentsIntoTheEngineHomeIsFollowed) {
  // As Wine makes it: the user's Documents is a link to the home the engine hands the bottle.
  const fs::path home = root.path() / "home";
  fs::create_directories(home / "Documents/My Games/Quill");
  fs::create_directories(bottle.user());
  fs::create_symlink(home / "Documents", bottle.user() / "Documents");
  testing::writeFile(home / "Documents/My Games/Quill/save1.sav", "level 1");
  const SaveArchive archive = backUpNow();
  ASSERT_EQ(archive.manifest.locations.size(), 1u);
  EXPECT_EQ(archive.manifest.locations[0].relativePath, "users/player/Documents/My Games/Quill");
  EXPECT_EQ(archive.manifest.locations[0].files, 1);

  fs::remove_all(home / "Documents/My Games/Quill");
  const auto plan = SaveBackup::restorePlan(archive, context, {});
  ASSERT_FALSE(plan.problem) << *plan.problem;
  EXPECT_EQ(SaveBackup::restore(plan, context).restored, 1);
  EXPECT_EQ(testing::readFile(home / "Documents/My Games/Quill/save1.sav"), "level 1");
  // The link is still Wine's.
  EXPECT_TRUE(fs::is_symlink(bottle.user() / "Documents"));

  // A second link below the first one is not followed.
  fs::remove_all(home / "Documents/My Games");
  fs::create_directories(other.driveC() / "games");
  fs::create_symlink(other.driveC() / "games", home / "Documents/My Games");
  EXPECT_EQ(SaveBackup::restorePlan(archive, context, {}).problem, unrestorable());
}

// Only the links Wine makes are taken: a user's Documents and its kind at users/<user>/<name>,
// to the engine's home or the home's folder of the same name. Any other link into the home
// (attack: Saved Games turned into a link to the Documents every bottle shares) and any
// second link on the way into it is outside, for backups and restores alike.
TEST_F(SaveBoundsTest, OnlyWinesOwnLinksIntoTheEngineHomeAreTaken) {
  const fs::path home = root.path() / "home";
  struct Case {
    const char* name;
    // Below drive_c, the way walked.
    const char* way;
    // Links planted, from (below drive_c, or "~/" for the home) to (below the home).
    std::vector<std::pair<std::string, std::string>> links;
    SaveWay::Reached reached;
  };
  const std::vector<Case> cases = {
      {"Documents to the home's Documents", "users/player/Documents/My Games/Quill",
       {{"users/player/Documents", "Documents"}}, SaveWay::Reached::folder},
      {"Documents to the home itself", "users/player/Documents/My Games/Quill",
       {{"users/player/Documents", ""}}, SaveWay::Reached::folder},
      {"Music to the home's Music", "users/player/Music/Quill",
       {{"users/player/Music", "Music"}}, SaveWay::Reached::folder},
      {"Saved Games into the home's Documents", "users/player/Saved Games/Quill",
       {{"users/player/Saved Games", "Documents/My Games"}}, SaveWay::Reached::outside},
      {"Documents to another folder of the home", "users/player/Documents/My Games/Quill",
       {{"users/player/Documents", "Music"}}, SaveWay::Reached::outside},
      {"Documents deeper into the home", "users/player/Documents/Quill",
       {{"users/player/Documents", "Documents/My Games"}}, SaveWay::Reached::outside},
      {"a link below Wine's own, into the home", "users/player/Documents/My Games/Quill",
       {{"users/player/Documents", "Documents"}, {"~/Documents/My Games", "Music/My Games"}},
       SaveWay::Reached::outside},
      {"the home's Documents itself a link", "users/player/Documents/My Games/Quill",
       {{"users/player/Documents", "Documents"}, {"~/Documents", "Music"}},
       SaveWay::Reached::outside},
      {"Documents of a user folder that is a link", "users/player/Documents/My Games/Quill",
       {{"users/player", ""}}, SaveWay::Reached::outside},
      {"Documents not below users", "Documents/My Games/Quill", {{"Documents", "Documents"}},
       SaveWay::Reached::outside},
      // Wine makes its links right below the user's folder, nowhere deeper.
      {"Documents in a folder of the user's", "users/player/AppData/Documents/Quill",
       {{"users/player/AppData/Documents", "Documents"}}, SaveWay::Reached::outside},
      {"Documents deep in a folder of the user's",
       "users/player/AppData/Local/Game/Documents/Quill",
       {{"users/player/AppData/Local/Game/Documents", "Documents"}}, SaveWay::Reached::outside},
      {"Documents in the user's Documents", "users/player/Documents/Documents/Quill",
       {{"users/player/Documents/Documents", "Documents"}}, SaveWay::Reached::outside},
      {"Documents in the user's folders", "users/Documents/Quill",
       {{"users/Documents", "Documents"}}, SaveWay::Reached::outside},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    fs::remove_all(bottle.driveC());
    fs::remove_all(home);
    bottle.folder("users/player");
    for (const char* place : {"Documents/My Games/Quill", "Music/My Games/Quill", "Music/Quill",
                              "Documents/Quill", "My Games/Quill"}) {
      fs::create_directories(home / place);
    }
    for (const auto& [from, to] : each.links) {
      const fs::path at = from.starts_with("~/") ? home / from.substr(2) : bottle.driveC() / from;
      fs::remove_all(at);
      fs::create_directories(at.parent_path());
      fs::create_directory_symlink(to.empty() ? home : home / to, at);
    }
    const auto held = SaveWay::openBottle(bottle.prefix());
    ASSERT_TRUE(held);
    EXPECT_EQ(SaveWay::open(held->driveC, SaveWay::split(each.way), home).reached, each.reached);
  }
}

// A link planted after the scan, at a save folder's way or at the bottle itself: the backup is
// refused with the folder's name rather than made with that folder empty, or with another
// bottle's saves in it.
TEST_F(SaveBoundsTest, ABackupWhoseFolderNowLeadsOutOfTheBottleIsRefused) {
  const std::vector<WayOut> cases = {
      {"Saved Games into another bottle", "users/player/Saved Games",
       [](const fs::path& at) { return at / "bottles/game-b2/drive_c/users/player/Saved Games"; }},
      {"the bottle into another bottle", "..",
       [](const fs::path& at) { return at / "bottles/game-b2"; }},
  };
  for (const WayOut& each : cases) {
    SCOPED_TRACE(each.name);
    fs::remove_all(bottle.prefix());
    fs::remove_all(context.folder);
    bottle.file(savedGames + "/slot.sav", "mine");
    other.file(savedGames + "/slot.sav", "the other bottle's");
    const SaveScan scan = SaveDiscovery::scan(quill(), root.path());
    ASSERT_EQ(scan.locations.size(), 1u);
    const fs::path linked =
        std::string_view(each.linked) == ".." ? bottle.prefix() : bottle.driveC() / each.linked;
    fs::rename(linked, linked.string() + ".real");
    fs::create_directory_symlink(each.to(root.path()), linked);
    EXPECT_EQ(thrown([&] { SaveBackup::backUp(scan, SaveBackupReason::manual, context); }),
              "Saved Games › Quill leads outside the game’s Windows environment now, so no "
              "backup of Quill’s saves was made.");
    EXPECT_TRUE(SaveBackup::archives(context.folder).empty());
    fs::remove(linked);
    fs::rename(linked.string() + ".real", linked);
  }
}

// The walk holds the save folder, and each file is opened below it refusing every link on the
// way: a subfolder swapped for a link once the walk is done fails the backup, which packs
// nothing from where the link leads.
TEST_F(SaveBoundsTest, ASubfolderSwappedForALinkAfterTheWalkPacksNothingFromOutside) {
  bottle.file(savedGames + "/slot1.sav", "mine 1");
  bottle.file(savedGames + "/Deep/slot2.sav", "mine 2");
  other.file(savedGames + "/Deep/slot2.sav", "outside 2");
  const SaveScan scan = SaveDiscovery::scan(quill(), root.path());
  ASSERT_EQ(scan.locations.size(), 1u);
  const auto live = context.steps.open;
  std::once_flag swap;
  context.steps.open = [&](const SaveZipEntry& entry, std::error_code& error) {
    // The files are opened on the packing workers: one swaps, the others wait for it.
    std::call_once(swap, [&] {
      const fs::path deep = bottle.driveC() / savedGames / "Deep";
      fs::rename(deep, bottle.driveC() / savedGames / "Deep.real");
      fs::create_directory_symlink(other.driveC() / savedGames / "Deep", deep);
    });
    return live(entry, error);
  };
  EXPECT_EQ(thrown([&] { SaveBackup::backUp(scan, SaveBackupReason::manual, context); }),
            "Couldn’t read all of Quill’s saves, so no backup was made. Quit the game, then try "
            "again.");
  EXPECT_TRUE(SaveBackup::archives(context.folder).empty());
}

TEST_F(SaveBoundsTest, AFolderSwappedForALinkDuringABackupPacksNothingFromOutside) {
  bottle.file(savedGames + "/slot1.sav", "mine 1");
  bottle.file(savedGames + "/Deep/slot2.sav", "mine 2");
  // What a swap would lead to: files of the same names elsewhere.
  other.file(savedGames + "/slot1.sav", "outside 1");
  other.file(savedGames + "/Deep/slot2.sav", "outside 2");
  const SaveScan scan = SaveDiscovery::scan(quill(), root.path());
  ASSERT_EQ(scan.locations.size(), 1u);
  const auto live = context.steps.open;
  bool swapped = false;
  context.steps.open = [&](const SaveZipEntry& entry, std::error_code& error) {
    // Once the folders are walked, before the first file is opened.
    if (!swapped) {
      swapped = true;
      fs::rename(bottle.driveC() / "users/player/Saved Games",
                 bottle.driveC() / "users/player/Saved Games.real");
      fs::create_symlink(other.driveC() / "users/player/Saved Games",
                         bottle.driveC() / "users/player/Saved Games");
    }
    return live(entry, error);
  };
  const SaveArchive archive = SaveBackup::backUp(scan, SaveBackupReason::manual, context);
  ASSERT_TRUE(swapped);
  testing::TempDir out;
  SaveZip::live().unpack(archive.url, testing::openedFolder(out.path()), 1 << 20);
  EXPECT_EQ(testing::readFile(out / "files/0/slot1.sav"), "mine 1");
  EXPECT_EQ(testing::readFile(out / "files/0/Deep/slot2.sav"), "mine 2");
}

TEST_F(SaveBoundsTest, AFolderSwappedForALinkDuringARestoreChangesNothingOutside) {
  bottle.file(savedGames + "/slot.sav", "backed up");
  const SaveArchive archive = backUpNow();
  bottle.file(savedGames + "/slot.sav", "current");
  other.file(savedGames + "/slot.sav", "the other bottle's");
  const auto live = context.steps.exchange;
  bool swapped = false;
  context.steps.exchange = [&](const FileHandle& a, const std::string& aName, const FileHandle& b,
                               const std::string& bName) {
    if (!swapped) {
      swapped = true;
      fs::rename(bottle.driveC() / "users/player/Saved Games",
                 bottle.driveC() / "users/player/Saved Games.real");
      fs::create_symlink(other.driveC() / "users/player/Saved Games",
                         bottle.driveC() / "users/player/Saved Games");
    }
    return live(a, aName, b, bName);
  };
  const auto before = outsideTheBottle();
  SaveBackup::restore(SaveBackup::restorePlan(archive, context, {}), context);
  ASSERT_TRUE(swapped);
  EXPECT_EQ(outsideTheBottle(), before);
  // The swap went into the folder the restore had opened, wherever it is now.
  EXPECT_EQ(testing::readFile(bottle.driveC() / "users/player/Saved Games.real/Quill/slot.sav"),
            "backed up");
}

TEST_F(SaveBoundsTest, AHardLinkedSaveFileIsRefusedWithItsName) {
  bottle.file(savedGames + "/slot.sav", "mine");
  testing::writeFile(root.path() / "secret.txt", "not a save");
  fs::create_hard_link(root.path() / "secret.txt", bottle.driveC() / savedGames / "linked.sav");
  EXPECT_EQ(thrown([&] { backUpNow(); }),
            "linked.sav in Saved Games › Quill is a hard link to a file elsewhere, so no backup of "
            "Quill’s saves was made.");
  EXPECT_TRUE(SaveBackup::archives(context.folder).empty());
}

}  // namespace
}  // namespace ombrel
