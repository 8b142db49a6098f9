#include "platform/trash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/mount_space.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// A trash in a temporary data home; the items to trash live beside it on the same file
// system.
class FreedesktopTrashTest : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path dataHome = dir / "data";
  FreedesktopTrash trash{
      std::make_shared<FixedUserFolders>(dir / "home", dataHome, dir / "videos")};
  fs::path files = dataHome / "Trash/files";
  fs::path info = dataHome / "Trash/info";
};

TEST_F(FreedesktopTrashTest, MovesAFileAndRecordsWhereItCameFrom) {
  writeFile(dir / "work/old engine", "contents");
  std::time_t before = std::time(nullptr);
  fs::path placed = trash.moveToTrashByPath(dir / "work/old engine");

  EXPECT_EQ(placed, files / "old engine");
  EXPECT_FALSE(fs::exists(dir / "work/old engine"));
  EXPECT_EQ(readFile(files / "old engine"), "contents");
  std::string text = readFile(info / "old engine.trashinfo");
  std::string path = FreedesktopTrash::escapedPath((dir / "work/old engine").string());
  EXPECT_TRUE(text.starts_with("[Trash Info]\nPath=" + path + "\nDeletionDate="));
  std::string date = text.substr(text.find("DeletionDate=") + 13);
  ASSERT_EQ(date.size(), 20u) << date;  // YYYY-MM-DDThh:mm:ss and the line end
  for (std::size_t i = 0; i < 19; ++i) {
    char expected = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : i == 13 || i == 16 ? ':' : '0';
    if (expected == '0') {
      EXPECT_TRUE(date[i] >= '0' && date[i] <= '9') << date;
    } else {
      EXPECT_EQ(date[i], expected) << date;
    }
  }
  std::tm local{};
  ::localtime_r(&before, &local);
  EXPECT_EQ(date.substr(0, 4), std::to_string(local.tm_year + 1900));
  struct stat status {};
  ASSERT_EQ(::stat(info.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(FreedesktopTrashTest, TrashesAWholeFolderAndALinkWithoutFollowingIt) {
  writeFile(dir / "runtimes/1.0/bin/wine", "x");
  fs::create_directory_symlink(dir / "runtimes/1.0", dir / "runtimes/link");
  trash.moveToTrashByPath(dir / "runtimes/link");
  EXPECT_TRUE(fs::is_symlink(files / "link"));
  EXPECT_TRUE(fs::exists(dir / "runtimes/1.0/bin/wine"));
  trash.moveToTrashByPath(dir / "runtimes/1.0/");
  EXPECT_EQ(readFile(files / "1.0/bin/wine"), "x");
  EXPECT_FALSE(fs::exists(dir / "runtimes/1.0"));
  EXPECT_TRUE(fs::exists(info / "1.0.trashinfo"));
}

TEST_F(FreedesktopTrashTest, GivesTakenNamesANumber) {
  for (int i = 0; i < 3; ++i) {
    writeFile(dir / ("place" + std::to_string(i)) / "1.0", std::to_string(i));
  }
  EXPECT_EQ(trash.moveToTrashByPath(dir / "place0/1.0"), files / "1.0");
  EXPECT_EQ(trash.moveToTrashByPath(dir / "place1/1.0"), files / "1.0.2");
  // An info file alone also holds its name, and so does an item in files/ with no record.
  writeFile(info / "1.0.3.trashinfo", "");
  writeFile(files / "1.0.4", "someone else's");
  EXPECT_EQ(trash.moveToTrashByPath(dir / "place2/1.0"), files / "1.0.5");
  EXPECT_EQ(readFile(files / "1.0"), "0");
  EXPECT_EQ(readFile(files / "1.0.2"), "1");
  EXPECT_EQ(readFile(files / "1.0.4"), "someone else's");
  EXPECT_FALSE(fs::exists(info / "1.0.4.trashinfo"));
  EXPECT_TRUE(readFile(info / "1.0.5.trashinfo").find("place2/1.0") != std::string::npos);
}

TEST_F(FreedesktopTrashTest, AMissingItemIsRefusedAndLeavesNoRecord) {
  EXPECT_THROW(trash.moveToTrashByPath(dir / "missing"), fs::filesystem_error);
  EXPECT_FALSE(fs::exists(info / "missing.trashinfo"));
}

// The folder that holds the trash can't be moved into it, whoever runs the test: the
// rename fails, and the record made for it goes again.
TEST_F(FreedesktopTrashTest, AnItemThatCantBeMovedKeepsNoRecord) {
  writeFile(dataHome / "item", "x");
  EXPECT_THROW(trash.moveToTrashByPath(dataHome), fs::filesystem_error);
  EXPECT_TRUE(fs::exists(dataHome / "item"));
  EXPECT_TRUE(fs::is_empty(info));
  EXPECT_TRUE(fs::is_empty(files));
}

TEST(FreedesktopTrashInfo, EscapesThePathAndWritesLocalTime) {
  EXPECT_EQ(FreedesktopTrash::escapedPath("/a b/ü%/x-_.!~*'()"), "/a%20b/%C3%BC%25/x-_.!~*'()");
  testing::ScopedEnv zone("TZ", "UTC");
  ::tzset();
  EXPECT_EQ(FreedesktopTrash::infoText("/data/runtimes/1.0", 1767604443),
            "[Trash Info]\nPath=/data/runtimes/1.0\nDeletionDate=2026-01-05T09:14:03\n");
}

TEST(FakeTrash, MovesItemsAsideAndRefusesTheOnesItIsToldTo) {
  TempDir dir;
  FakeTrash trash(dir / "held");
  writeFile(dir / "a", "a");
  writeFile(dir / "b", "b");
  trash.failFor(dir / "b");
  fs::path placed = trash.moveToTrashByPath(dir / "a");
  EXPECT_EQ(readFile(placed), "a");
  EXPECT_THROW(trash.moveToTrashByPath(dir / "b"), fs::filesystem_error);
  EXPECT_TRUE(fs::exists(dir / "b"));
  EXPECT_EQ(trash.trashed(), std::vector<fs::path>{dir / "a"});
}

FileHandle heldFolder(const fs::path& folder) {
  return FileHandle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The caller checked the player's folder's old neighbour; another entry stands at the name now.
TEST(FakeTrash, RefusesAnEntryThatIsNotTheOneChecked) {
  TempDir dir;
  FakeTrash trash(dir / "held");
  writeFile(dir / "saves/Quill/old.sav", "old");
  const FileHandle folder = heldFolder(dir / "saves");
  const auto checked = EntryIdentity::at(folder, "Quill");
  ASSERT_TRUE(checked);
  fs::rename(dir / "saves/Quill", dir / "saves/Quill.aside");
  writeFile(dir / "saves/Quill/mine.sav", "the player's");
  EXPECT_THROW(trash.moveToTrash(folder, "Quill", *checked, dir / "saves/Quill"),
               fs::filesystem_error);
  EXPECT_EQ(readFile(dir / "saves/Quill/mine.sav"), "the player's");
  EXPECT_TRUE(trash.trashed().empty());
}

// What stands at the item's name when the Trash is called, or just before its move.
struct SwapCase {
  std::string name;
  // Done to the folder `work` holding the item "Quill" (the one checked), with the player's
  // folder "Quill" beside it in `player`.
  std::function<void(const fs::path& work, const fs::path& player)> swap;
  bool atTheLastMoment = false;
};

void PrintTo(const SwapCase& swap, std::ostream* out) { *out << swap.name; }

class FreedesktopTrashSwapTest : public ::testing::TestWithParam<SwapCase> {};

// Whichever way the entry changed, the player's folder stays where it is, nothing is left in
// the trash, and the item checked is back at its name when it was moved.
TEST_P(FreedesktopTrashSwapTest, AnEntryThatChangedIsPutBackAndTheMoveFails) {
  const SwapCase& swap = GetParam();
  TempDir dir;
  const fs::path work = dir / "work";
  const fs::path player = dir / "player";
  writeFile(work / "Quill/old.sav", "old");
  writeFile(player / "Quill/mine.sav", "the player's");
  const fs::path dataHome = dir / "data";
  const std::optional<std::string> answer = testing::inMountSpace({}, [&]() -> std::string {
    FreedesktopTrash::Seams seams;
    if (swap.atTheLastMoment) seams.beforeMove = [&] { swap.swap(work, player); };
    FreedesktopTrash trash(
        std::make_shared<FixedUserFolders>(dir / "home", dataHome, dir / "videos"), seams);
    const FileHandle folder = heldFolder(work);
    const auto checked = EntryIdentity::at(folder, "Quill");
    if (!checked) return "no identity";
    if (!swap.atTheLastMoment) swap.swap(work, player);
    try {
      trash.moveToTrash(folder, "Quill", *checked, work / "Quill");
      return "moved";
    } catch (const fs::filesystem_error&) {
    }
    ::umount2((work / "Quill").c_str(), MNT_DETACH);
    // Where the swap left it: its own place, or the item's name.
    if (!fs::exists(player / "Quill/mine.sav") && !fs::exists(work / "Quill/mine.sav"))
      return "the player's folder moved";
    if (fs::exists(dataHome / "Trash/files") && !fs::is_empty(dataHome / "Trash/files"))
      return "something is in the trash";
    if (fs::exists(dataHome / "Trash/info") && !fs::is_empty(dataHome / "Trash/info"))
      return "a record stayed";
    return "";
  });
  if (!answer) GTEST_SKIP() << "this machine makes no mount namespace";
  EXPECT_EQ(*answer, "");
}

const auto swapForPlayers = [](const fs::path& work, const fs::path& player) {
  fs::rename(work / "Quill", work / "Quill.aside");
  fs::rename(player / "Quill", work / "Quill");
};
const auto linkToPlayers = [](const fs::path& work, const fs::path& player) {
  fs::rename(work / "Quill", work / "Quill.aside");
  fs::create_directory_symlink(player / "Quill", work / "Quill");
};
const auto mountPlayers = [](const fs::path& work, const fs::path& player) {
  ::mount((player / "Quill").c_str(), (work / "Quill").c_str(), nullptr, MS_BIND, nullptr);
};

INSTANTIATE_TEST_SUITE_P(
    Swaps, FreedesktopTrashSwapTest,
    ::testing::Values(SwapCase{"PlayersFolderMovedIn", swapForPlayers},
                      SwapCase{"LinkToThePlayers", linkToPlayers},
                      SwapCase{"PlayersFolderMountedOver", mountPlayers},
                      SwapCase{"PlayersFolderMovedInAtTheLastMoment", swapForPlayers, true},
                      SwapCase{"LinkAtTheLastMoment", linkToPlayers, true},
                      SwapCase{"MountedOverAtTheLastMoment", mountPlayers, true}),
    [](const auto& each) { return each.param.name; });

// An item on a volume of its own goes to the trash at that volume's top, its path recorded
// from there; the shared ".Trash" is used when the administrator made it sticky.
TEST(FreedesktopTrashMounts, AnItemOnAnotherVolumeGoesToThatVolumesTrash) {
  for (const bool sharedTrash : {false, true}) {
    TempDir dir;
    fs::create_directories(dir / "drive");
    const std::string uid = std::to_string(::getuid());
    const std::optional<std::string> answer = testing::inMountSpace(
        {.mounts = {{.kind = testing::MountStep::Kind::tmpfs, .onto = dir / "drive"}}},
        [&]() -> std::string {
          FreedesktopTrash trash(
              std::make_shared<FixedUserFolders>(dir / "home", dir / "data", dir / "videos"));
          writeFile(dir / "drive/games/Quill/old.sav", "old");
          if (sharedTrash) {
            fs::create_directory(dir / "drive/.Trash");
            ::chmod((dir / "drive/.Trash").c_str(), 01777);
          }
          const fs::path top = dir / "drive" / (sharedTrash ? ".Trash/" + uid : ".Trash-" + uid);
          const fs::path placed = trash.moveToTrashByPath(dir / "drive/games/Quill");
          if (placed != top / "files/Quill") return "placed at " + placed.string();
          if (readFile(top / "files/Quill/old.sav") != "old") return "not in the volume's trash";
          if (fs::exists(dir / "data/Trash")) return "the home trash was made";
          const std::string info = readFile(top / "info/Quill.trashinfo");
          if (info.find("\nPath=games/Quill\n") == std::string::npos) return "recorded " + info;
          return "";
        });
    if (!answer) GTEST_SKIP() << "this machine makes no mount namespace";
    EXPECT_EQ(*answer, "") << (sharedTrash ? "with .Trash" : "without .Trash");
  }
}

// The item's folder is held on a volume of its own; the player's drive is mounted over the
// folder's path afterwards. The item goes to its own volume's trash, and no trash is made on
// the player's drive.
TEST(FreedesktopTrashMounts, ADriveMountedOverTheHeldFolderGetsNoTrash) {
  TempDir dir;
  fs::create_directories(dir / "staging");
  fs::create_directories(dir / "players-drive");
  const std::string uid = std::to_string(::getuid());
  const std::optional<std::string> answer = testing::inMountSpace(
      {.mounts = {{.kind = testing::MountStep::Kind::tmpfs, .onto = dir / "staging"},
                  {.kind = testing::MountStep::Kind::tmpfs, .onto = dir / "players-drive"}}},
      [&]() -> std::string {
        FreedesktopTrash trash(
            std::make_shared<FixedUserFolders>(dir / "home", dir / "data", dir / "videos"));
        writeFile(dir / "staging/replaced/0/Quill/old.sav", "old");
        writeFile(dir / "players-drive/replaced/0/Quill/mine.sav", "the player's");
        const FileHandle folder = heldFolder(dir / "staging/replaced/0");
        const auto checked = EntryIdentity::at(folder, "Quill");
        if (!checked) return "no identity";
        if (::mount((dir / "players-drive").c_str(), (dir / "staging").c_str(), nullptr, MS_BIND,
                    nullptr) != 0)
          return "no mount";
        bool moved = true;
        try {
          trash.moveToTrash(folder, "Quill", *checked, dir / "staging/replaced/0/Quill");
        } catch (const fs::filesystem_error&) {
          moved = false;
        }
        if (readFile(dir / "players-drive/replaced/0/Quill/mine.sav") != "the player's")
          return "the player's folder moved";
        if (fs::exists(dir / "players-drive" / (".Trash-" + uid)))
          return "a trash was made on the player's drive";
        ::umount2((dir / "staging").c_str(), MNT_DETACH);
        // Where the way to the volume's top is covered, the item stays where it was.
        const fs::path expected = moved ? dir / "staging" / (".Trash-" + uid) / "files/Quill"
                                        : dir / "staging/replaced/0/Quill";
        if (readFile(expected / "old.sav") != "old") return "not at " + expected.string();
        return "";
      });
  if (!answer) GTEST_SKIP() << "this machine makes no mount namespace";
  EXPECT_EQ(*answer, "");
}

// A folder of the player's mounted anywhere below an item keeps the item where it is: a
// deleter that crosses mounts, emptying the Trash, would take the player's files with it. The
// refusal names where the folder is mounted and which folder of the player's it is.
struct MountInsideCase {
  const char* name;
  // Below the item, where the player's folder (or file) is bound.
  const char* at;
  bool file;
  bool fake;
};

void PrintTo(const MountInsideCase& each, std::ostream* out) { *out << each.name; }

class TrashMountInsideTest : public ::testing::TestWithParam<MountInsideCase> {};

TEST_P(TrashMountInsideTest, TheItemStaysAndTheRefusalNamesThePlayersFolder) {
  const MountInsideCase& c = GetParam();
  TempDir dir;
  const fs::path item = dir / "games/Quill";
  writeFile(item / "quill.exe", "MZ");
  const fs::path players = c.file ? dir / "mine.sav" : dir / "players";
  writeFile(c.file ? players : players / "mine.sav", "the player's");
  const fs::path point = item / c.at;
  if (c.file)
    writeFile(point, "");
  else
    fs::create_directories(point);
  const std::optional<std::string> answer = testing::inMountSpace(
      {.mounts = {{.kind = testing::MountStep::Kind::bind, .from = players, .onto = point}}},
      [&]() -> std::string {
        FreedesktopTrash real(
            std::make_shared<FixedUserFolders>(dir / "home", dir / "data", dir / "videos"));
        FakeTrash fake(dir / "held");
        Trash& trash = c.fake ? static_cast<Trash&>(fake) : real;
        const FileHandle folder = heldFolder(dir / "games");
        const auto checked = EntryIdentity::at(folder, "Quill");
        if (!checked) return "no identity";
        try {
          trash.moveToTrash(folder, "Quill", *checked, item);
          return "trashed";
        } catch (const TrashRefusal& refusal) {
          if (refusal.reason() != TrashRefusal::Reason::mountBelow) return "refused as changed";
          if (refusal.mountPoint() != point) return "named " + refusal.mountPoint().string();
          if (refusal.mounted() != players)
            return "named the player's as " + refusal.mounted().value_or("nothing").string();
        }
        if (readFile(item / "quill.exe") != "MZ") return "the item moved";
        const fs::path mine = c.file ? point : point / "mine.sav";
        if (readFile(mine) != "the player's") return "the player's file moved";
        std::error_code error;
        if (fs::exists(dir / "data/Trash/info/Quill.trashinfo", error)) return "a record stayed";
        return "";
      });
  if (!answer) GTEST_SKIP() << "this machine makes no mount namespace";
  EXPECT_EQ(*answer, "");
}

INSTANTIATE_TEST_SUITE_P(
    Depths, TrashMountInsideTest,
    ::testing::Values(MountInsideCase{"FolderJustInside", "Music", false, false},
                      MountInsideCase{"FolderDeepInside", "data/saves/Music", false, false},
                      MountInsideCase{"FileDeepInside", "data/saves/mine.sav", true, false},
                      MountInsideCase{"FakeTrashFolderInside", "data/Music", false, true}),
    [](const auto& each) { return std::string(each.param.name); });

// A trash folder others may change is never used: the home trash, a volume's ".Trash-<uid>",
// or its files/ or info/, writable by others without the sticky bit; nor a ".Trash" at the
// volume's top that isn't a sticky folder of that volume, which leaves no ".Trash-<uid>"
// made beside it either. The item stays where it was.
struct UnsafeTrashCase {
  const char* name;
  bool onVolume;
  // Made before the move, below the trash's folder (the home trash or the volume's top).
  std::function<void(const fs::path& top, const std::string& uid)> make;
};

void PrintTo(const UnsafeTrashCase& each, std::ostream* out) { *out << each.name; }

class UnsafeTrashTest : public ::testing::TestWithParam<UnsafeTrashCase> {};

TEST_P(UnsafeTrashTest, TheItemStays) {
  const UnsafeTrashCase& c = GetParam();
  TempDir dir;
  const fs::path top = c.onVolume ? dir / "drive" : dir / "data";
  fs::create_directories(top);
  const std::string uid = std::to_string(::getuid());
  std::vector<testing::MountStep> mounts;
  if (c.onVolume) mounts.push_back({.kind = testing::MountStep::Kind::tmpfs, .onto = top});
  const std::optional<std::string> answer =
      testing::inMountSpace({.mounts = mounts}, [&]() -> std::string {
        FreedesktopTrash trash(
            std::make_shared<FixedUserFolders>(dir / "home", dir / "data", dir / "videos"));
        const fs::path item = (c.onVolume ? top : dir / "work") / "games/Quill";
        writeFile(item / "old.sav", "old");
        c.make(top, uid);
        try {
          const fs::path placed = trash.moveToTrashByPath(item);
          return "trashed to " + placed.string();
        } catch (const fs::filesystem_error&) {
        }
        if (readFile(item / "old.sav") != "old") return "the item moved";
        std::error_code error;
        if (c.onVolume && fs::exists(top / (".Trash-" + uid), error) &&
            fs::exists(top / ".Trash", error))
          return ".Trash-" + uid + " was made beside .Trash";
        return "";
      });
  if (!answer) GTEST_SKIP() << "this machine makes no mount namespace";
  EXPECT_EQ(*answer, "");
}

void folderWithMode(const fs::path& folder, mode_t mode) {
  fs::create_directories(folder);
  ::chmod(folder.c_str(), mode);
}

INSTANTIATE_TEST_SUITE_P(
    Trashes, UnsafeTrashTest,
    ::testing::Values(
        UnsafeTrashCase{"HomeTrashOthersWrite", false,
                        [](const fs::path& top, const std::string&) {
                          folderWithMode(top / "Trash", 0777);
                        }},
        UnsafeTrashCase{"HomeTrashGroupWrites", false,
                        [](const fs::path& top, const std::string&) {
                          folderWithMode(top / "Trash", 0770);
                        }},
        UnsafeTrashCase{"HomeTrashInfoOthersWrite", false,
                        [](const fs::path& top, const std::string&) {
                          folderWithMode(top / "Trash", 0700);
                          folderWithMode(top / "Trash/info", 0777);
                        }},
        UnsafeTrashCase{"VolumeTrashOfTheUserOthersWrite", true,
                        [](const fs::path& top, const std::string& uid) {
                          folderWithMode(top / (".Trash-" + uid), 0777);
                        }},
        UnsafeTrashCase{"VolumeTrashFilesOthersWrite", true,
                        [](const fs::path& top, const std::string& uid) {
                          folderWithMode(top / (".Trash-" + uid), 0700);
                          folderWithMode(top / (".Trash-" + uid) / "files", 0757);
                        }},
        UnsafeTrashCase{"PlainSharedTrash", true,
                        [](const fs::path& top, const std::string&) {
                          folderWithMode(top / ".Trash", 0777);
                        }},
        UnsafeTrashCase{"PlainSharedTrashOnlyTheAdministratorWrites", true,
                        [](const fs::path& top, const std::string&) {
                          folderWithMode(top / ".Trash", 0755);
                        }},
        UnsafeTrashCase{"SharedTrashALinkToASticky", true,
                        [](const fs::path& top, const std::string&) {
                          folderWithMode(top / "elsewhere", 01777);
                          fs::create_directory_symlink(top / "elsewhere", top / ".Trash");
                        }},
        UnsafeTrashCase{"SharedTrashAFile", true,
                        [](const fs::path& top, const std::string&) {
                          writeFile(top / ".Trash", "");
                        }}),
    [](const auto& each) { return std::string(each.param.name); });

// A name too long to be recorded beside ".trashinfo" is kept under a shortened name, cut at a
// character's end, that still differs from every other item's; the record keeps the whole
// original path.
TEST_F(FreedesktopTrashTest, ALongNameIsShortenedAndStaysUnique) {
  std::string accented;
  for (int i = 0; i < 124; ++i) accented += "é";  // 248 bytes of two-byte characters
  // Names that are not UTF-8: bytes that would each continue a character, and Latin-1 text.
  const std::string continuing(250, '\xA9');
  const std::string latin = "a" + std::string(248, '\x80') + "\xE9";
  for (const std::string& valid :
       {std::string(246, 'q'), std::string(255, 'q'), accented, continuing, latin}) {
    SCOPED_TRACE(valid.size());
    std::vector<fs::path> placed;
    for (int copy = 0; copy < 2; ++copy) {
      writeFile(dir / "work" / valid / "old.sav", "copy " + std::to_string(copy));
      placed.push_back(trash.moveToTrashByPath(dir / "work" / valid));
      EXPECT_FALSE(fs::exists(dir / "work" / valid));
    }
    ASSERT_NE(placed[0], placed[1]);
    for (int copy = 0; copy < 2; ++copy) {
      const std::string kept = placed[copy].filename().string();
      EXPECT_EQ(placed[copy].parent_path(), files);
      EXPECT_LE(kept.size() + std::string(".trashinfo").size(), 255u);
      // Never a character cut in two, nor a name of nothing.
      EXPECT_NE(static_cast<unsigned char>(kept.back()) & 0xC0, 0xC0) << kept;
      EXPECT_GE(kept.size(), 240u);
      EXPECT_EQ(readFile(placed[copy] / "old.sav"), "copy " + std::to_string(copy));
      const std::string record = readFile(info / (kept + ".trashinfo"));
      EXPECT_NE(record.find("Path=" + FreedesktopTrash::escapedPath((dir / "work" / valid).string()) +
                            "\n"),
                std::string::npos)
          << record;
    }
  }
}

// A real name may end the way the kernel marks a removed folder: it is trashed like any other.
TEST_F(FreedesktopTrashTest, AFolderNamedAsRemovedIsTrashed) {
  writeFile(dir / "work/Quill (deleted)/quill.exe", "MZ");
  const fs::path placed = trash.moveToTrashByPath(dir / "work/Quill (deleted)");
  EXPECT_EQ(placed, files / "Quill (deleted)");
  EXPECT_EQ(readFile(files / "Quill (deleted)/quill.exe"), "MZ");
}

// The same file system shown in two places: the games folder, and a second view of it bound
// elsewhere (a disk mounted twice, a home bound into another place). A folder of the player's
// mounted on or inside the item through either view keeps the item where it is, whichever view
// the item is reached through; the refusal names the mount where it shows and the player's
// folder.
struct ViewCase {
  const char* name;
  // The item is reached through the second view, else through the games folder.
  bool itemThroughView;
  // The player's folder is mounted through the second view, else through the games folder.
  bool mountThroughView;
  // Where below the item it is mounted ("" for the item's own folder).
  const char* at;
};

void PrintTo(const ViewCase& each, std::ostream* out) { *out << each.name; }

class TrashMountViewsTest : public ::testing::TestWithParam<ViewCase> {};

TEST_P(TrashMountViewsTest, AMountMadeThroughAnotherViewKeepsTheItem) {
  const ViewCase& c = GetParam();
  TempDir dir;
  const fs::path games = dir / "games";
  const fs::path view = dir / "view";
  writeFile(games / "Quill/quill.exe", "MZ");
  fs::create_directories(games / "Quill/Music");
  fs::create_directories(view);
  const fs::path players = dir / "players";
  writeFile(players / "mine.sav", "the player's");
  const fs::path onItem = (c.mountThroughView ? view : games) / "Quill";
  const fs::path mountedAt = std::string(c.at).empty() ? onItem : onItem / c.at;
  const fs::path item = (c.itemThroughView ? view : games) / "Quill";
  const std::optional<std::string> answer = testing::inMountSpace(
      {.mounts = {{.kind = testing::MountStep::Kind::bind, .from = games, .onto = view},
                  {.kind = testing::MountStep::Kind::bind, .from = players, .onto = mountedAt}}},
      [&]() -> std::string {
        FreedesktopTrash trash(
            std::make_shared<FixedUserFolders>(dir / "home", dir / "data", dir / "videos"));
        const FileHandle folder = heldFolder(item.parent_path());
        const auto checked = EntryIdentity::at(folder, "Quill");
        if (!checked) return "no identity";
        try {
          trash.moveToTrash(folder, "Quill", *checked, item);
          return "trashed";
        } catch (const TrashRefusal& refusal) {
          if (refusal.reason() != TrashRefusal::Reason::mountBelow) return "refused as changed";
          if (refusal.mountPoint() != mountedAt) return "named " + refusal.mountPoint().string();
          if (refusal.mounted() != players)
            return "named the player's as " + refusal.mounted().value_or("nothing").string();
          const auto where =
              std::string(c.at).empty() ? TrashRefusal::Where::onItem : TrashRefusal::Where::inside;
          if (refusal.where() != where) return "told the wrong place of the mount";
        } catch (const fs::filesystem_error& error) {
          return std::string("failed: ") + error.what();
        }
        if (readFile(item / "quill.exe") != "MZ") return "the item moved";
        if (readFile(mountedAt / "mine.sav") != "the player's") return "the player's file moved";
        std::error_code error;
        for (fs::recursive_directory_iterator it(dir.path(), error), end; !error && it != end;
             it.increment(error))
          if (it->path().extension() == ".trashinfo") return "a record stayed";
        return "";
      });
  if (!answer) GTEST_SKIP() << "this machine makes no mount namespace";
  EXPECT_EQ(*answer, "");
}

INSTANTIATE_TEST_SUITE_P(
    Views, TrashMountViewsTest,
    ::testing::Values(
        ViewCase{"ItemThroughTheViewMountInsideThroughTheGames", true, false, "Music"},
        ViewCase{"ItemThroughTheGamesMountInsideThroughTheView", false, true, "Music"},
        ViewCase{"ItemThroughTheGamesMountOnItThroughTheView", false, true, ""},
        ViewCase{"ItemThroughTheViewMountOnItThroughTheGames", true, false, ""}),
    [](const auto& each) { return std::string(each.param.name); });

// Something mounted at the moments the Trash checks again, once the record is written and just
// before the move: the item is never moved while a mount is below it, nothing of the player's
// reaches the Trash and no record stays. A folder of the player's bound at the item's own name
// is told as a mount, not as a change.
struct LateMountCase {
  const char* name;
  enum class Seam { afterRecord, beforeMove, beforeTheCall };
  Seam seam;
  // Below the item, where the player's folder is bound ("" for the item's own name).
  const char* at;
};

void PrintTo(const LateMountCase& each, std::ostream* out) { *out << each.name; }

class TrashLateMountTest : public ::testing::TestWithParam<LateMountCase> {};

TEST_P(TrashLateMountTest, TheItemStaysAndTheMountIsTold) {
  const LateMountCase& c = GetParam();
  using Seam = LateMountCase::Seam;
  TempDir dir;
  const fs::path item = dir / "games/Quill";
  writeFile(item / "quill.exe", "MZ");
  fs::create_directories(item / "Music");
  const fs::path players = dir / "players";
  writeFile(players / "mine.sav", "the player's");
  const fs::path point = std::string(c.at).empty() ? item : item / c.at;
  const fs::path dataHome = dir / "data";
  const std::optional<std::string> answer = testing::inMountSpace({}, [&]() -> std::string {
    std::string bound = "not bound";
    bool moveReached = false;
    FreedesktopTrash::Seams seams;
    seams.afterRecord = [&] {
      if (c.seam == Seam::afterRecord) bound = testing::bindNow(players, point);
    };
    seams.beforeMove = [&] {
      moveReached = true;
      if (c.seam == Seam::beforeMove) bound = testing::bindNow(players, point);
    };
    FreedesktopTrash trash(
        std::make_shared<FixedUserFolders>(dir / "home", dataHome, dir / "videos"), seams);
    const FileHandle folder = heldFolder(dir / "games");
    const auto checked = EntryIdentity::at(folder, "Quill");
    if (!checked) return "no identity";
    if (c.seam == Seam::beforeTheCall) bound = testing::bindNow(players, point);
    try {
      trash.moveToTrash(folder, "Quill", *checked, item);
      return "trashed";
    } catch (const TrashRefusal& refusal) {
      if (!bound.empty()) return bound;
      if (refusal.reason() != TrashRefusal::Reason::mountBelow) return "refused as changed";
      if (refusal.mountPoint() != point) return "named " + refusal.mountPoint().string();
      if (refusal.mounted() != players)
        return "named the player's as " + refusal.mounted().value_or("nothing").string();
    } catch (const fs::filesystem_error& error) {
      return std::string("failed: ") + error.what();
    }
    if (c.seam == Seam::afterRecord && moveReached) return "the move was tried with a mount below";
    ::umount2(point.c_str(), MNT_DETACH);
    if (readFile(item / "quill.exe") != "MZ") return "the item is not back in its place";
    if (readFile(players / "mine.sav") != "the player's") return "the player's file moved";
    for (const char* part : {"files", "info"})
      if (fs::exists(dataHome / "Trash" / part) && !fs::is_empty(dataHome / "Trash" / part))
        return std::string("something stayed in the trash's ") + part;
    return "";
  });
  if (!answer) GTEST_SKIP() << "this machine makes no mount namespace";
  EXPECT_EQ(*answer, "");
}

INSTANTIATE_TEST_SUITE_P(
    Seams, TrashLateMountTest,
    ::testing::Values(
        LateMountCase{"InsideOnceTheRecordIsWritten", LateMountCase::Seam::afterRecord, "Music"},
        LateMountCase{"InsideJustBeforeTheMove", LateMountCase::Seam::beforeMove, "Music"},
        LateMountCase{"AtTheNameOnceTheRecordIsWritten", LateMountCase::Seam::afterRecord, ""},
        LateMountCase{"AtTheNameBeforeTheCall", LateMountCase::Seam::beforeTheCall, ""}),
    [](const auto& each) { return std::string(each.param.name); });

// When the check after the move refuses what was moved (the player's folder swapped in at the
// last moment, or a folder of the player's bound inside) and another entry took the name
// meanwhile, what was moved goes back beside its place under a free name; when even that
// fails it stays in the trash, and the refusal tells exactly where. Nothing of the player's is
// ever in the trash untold.
struct PutBackCase {
  const char* name;
  // Bound inside the item just before the move, rather than the player's folder swapped in.
  bool mountInside = false;
  // Every free name beside the item is taken too.
  bool besideTaken = false;
};

void PrintTo(const PutBackCase& each, std::ostream* out) { *out << each.name; }

class TrashPutBackTest : public ::testing::TestWithParam<PutBackCase> {};

// Whether the player's file is where the refusal says what was moved went; "" when it is.
std::string toldTruly(const TrashRefusal& refusal, const fs::path& work, const fs::path& trash,
                      const fs::path& playersFile, const fs::path& players) {
  if (refusal.left() == TrashRefusal::Left::inPlace) return "told it is back in its place";
  const fs::path at = refusal.leftAt();
  if (refusal.left() == TrashRefusal::Left::beside &&
      at != work / FreedesktopTrash::restoredName("Quill", 1) && at.parent_path() != work)
    return "put back as " + at.string();
  if (refusal.left() == TrashRefusal::Left::inTrash && at.parent_path() != trash / "files")
    return "told it is in the trash at " + at.string();
  if (!fs::exists(at / playersFile) && !fs::exists(players / playersFile))
    return "the player's file isn't where it was told to be";
  return "";
}

TEST_P(TrashPutBackTest, WhatWasMovedGoesBesideItsPlaceOrIsToldInTheTrash) {
  const PutBackCase& c = GetParam();
  TempDir dir;
  const fs::path work = dir / "work";
  const fs::path player = dir / "player";
  writeFile(work / "Quill/old.sav", "old");
  fs::create_directories(work / "Quill/Saves");
  writeFile(player / "Quill/mine.sav", "the player's");
  const fs::path dataHome = dir / "data";
  const fs::path trashFolder = dataHome / "Trash";
  const std::optional<std::string> answer = testing::inMountSpace({}, [&]() -> std::string {
    std::string bound;
    FreedesktopTrash::Seams seams;
    seams.beforeMove = [&] {
      if (c.mountInside) {
        bound = testing::bindNow(player / "Quill", work / "Quill/Saves");
      } else {
        fs::rename(work / "Quill", work / "Quill.aside");
        fs::rename(player / "Quill", work / "Quill");
      }
    };
    // Another program takes the name as soon as it is free.
    seams.afterMove = [&] { fs::create_directory(work / "Quill"); };
    if (c.besideTaken)
      for (int n = 1; n <= 100; ++n)
        fs::create_directory(work / FreedesktopTrash::restoredName("Quill", n));
    FreedesktopTrash trash(
        std::make_shared<FixedUserFolders>(dir / "home", dataHome, dir / "videos"), seams);
    const FileHandle folder = heldFolder(work);
    const auto checked = EntryIdentity::at(folder, "Quill");
    if (!checked) return "no identity";
    try {
      trash.moveToTrash(folder, "Quill", *checked, work / "Quill");
      return "moved";
    } catch (const TrashRefusal& refusal) {
      if (!bound.empty()) return bound;
      const TrashRefusal::Left wanted =
          c.besideTaken ? TrashRefusal::Left::inTrash : TrashRefusal::Left::beside;
      if (refusal.left() != wanted) return std::string("left as ") + refusal.what();
      const fs::path playersFile = c.mountInside ? "Saves/mine.sav" : "mine.sav";
      if (std::string told = toldTruly(refusal, work, trashFolder, playersFile, player);
          !told.empty())
        return told;
      if (c.besideTaken) {
        // Its record stays, so the trash can still put it back.
        if (!fs::exists(trashFolder / "info" /
                        (refusal.leftAt().filename().string() + ".trashinfo")))
          return "no record beside it in the trash";
      } else {
        if (refusal.leftAt() != work / "Quill (restored)")
          return "put back as " + refusal.leftAt().string();
        if (!fs::is_empty(trashFolder / "files") || !fs::is_empty(trashFolder / "info"))
          return "something stayed in the trash";
        if (c.mountInside && refusal.mountPoint() != work / "Quill (restored)" / "Saves")
          return "the mount told at " + refusal.mountPoint().string();
      }
      return "";
    } catch (const fs::filesystem_error& error) {
      return std::string("failed: ") + error.what();
    }
  });
  if (!answer) GTEST_SKIP() << "this machine makes no mount namespace";
  EXPECT_EQ(*answer, "");
}

INSTANTIATE_TEST_SUITE_P(
    NameTaken, TrashPutBackTest,
    ::testing::Values(PutBackCase{"PlayersFolderSwappedIn"},
                      PutBackCase{"PlayersFolderBoundInside", true},
                      PutBackCase{"PlayersFolderSwappedInAndEveryNameBesideTaken", false, true},
                      PutBackCase{"PlayersFolderBoundInsideAndEveryNameBesideTaken", true, true}),
    [](const auto& each) { return std::string(each.param.name); });

TEST(FreedesktopTrashNames, ARestoredNameIsNumberedAndFitsAFileName) {
  EXPECT_EQ(FreedesktopTrash::restoredName("Quill", 1), "Quill (restored)");
  EXPECT_EQ(FreedesktopTrash::restoredName("Quill", 2), "Quill (restored 2)");
  const std::string restored = FreedesktopTrash::restoredName(std::string(300, 'a'), 7);
  EXPECT_EQ(restored.size(), 255u);
  EXPECT_TRUE(restored.ends_with(" (restored 7)"));
}

// A real name-taker: another thread takes the item's name the moment the Trash has moved the
// player's folder swapped in, racing the Trash's put-back. Round after round, whatever won,
// the player's folder is where the refusal says and never in the trash untold.
TEST(FreedesktopTrashNameTaker, NothingOfThePlayersStaysInTheTrashUntold) {
  TempDir dir;
  const fs::path dataHome = dir / "data";
  const fs::path trashFolder = dataHome / "Trash";
  int taken = 0;
  for (int round = 0; round < 100; ++round) {
    const fs::path work = dir / ("work" + std::to_string(round));
    const fs::path player = dir / ("player" + std::to_string(round));
    writeFile(work / "Quill/old.sav", "old");
    writeFile(player / "Quill/mine.sav", "the player's");
    std::atomic<bool> armed = false;
    std::atomic<bool> done = false;
    std::thread taker([&] {
      while (!done.load()) {
        if (armed.load() && ::mkdir((work / "Quill").c_str(), 0700) == 0) return;
      }
    });
    FreedesktopTrash::Seams seams;
    seams.beforeMove = [&] {
      fs::rename(work / "Quill", work / "Quill.aside");
      fs::rename(player / "Quill", work / "Quill");
      armed = true;
    };
    FreedesktopTrash trash(
        std::make_shared<FixedUserFolders>(dir / "home", dataHome, dir / "videos"), seams);
    const FileHandle folder = heldFolder(work);
    const auto checked = EntryIdentity::at(folder, "Quill");
    ASSERT_TRUE(checked);
    std::string failure;
    try {
      trash.moveToTrash(folder, "Quill", *checked, work / "Quill");
      failure = "moved";
    } catch (const TrashRefusal& refusal) {
      if (refusal.left() == TrashRefusal::Left::inPlace) {
        if (readFile(work / "Quill/mine.sav") != "the player's")
          failure = "told in place, but the player's folder isn't there";
      } else {
        ++taken;
        failure = toldTruly(refusal, work, trashFolder, "mine.sav", player);
      }
    } catch (const fs::filesystem_error& error) {
      failure = std::string("failed: ") + error.what();
    }
    done = true;
    taker.join();
    ASSERT_EQ(failure, "") << "round " << round;
    // Only what a refusal told stays in the trash, and this race never fills every name.
    if (fs::exists(trashFolder / "files")) {
      ASSERT_TRUE(fs::is_empty(trashFolder / "files")) << "round " << round;
    }
  }
  RecordProperty("name-taken", taken);
}

}  // namespace
}  // namespace ombrel
