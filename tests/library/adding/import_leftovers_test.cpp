#include "library/adding/import_leftovers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDataRoot;
using testing::TempDir;
using testing::writeFile;

// The standard 36-character form in upper case.
bool isUppercaseUUID(const std::string& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    const char c = text[i];
    if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

class ImportLeftoversTest : public ::testing::Test {
 protected:
  fs::path bottles() const { return root_ / "bottles"; }
  fs::path steamapps() const {
    return bottles() / "steam" / "drive_c" / "Program Files (x86)" / "Steam" / "steamapps";
  }
  fs::path common() const { return steamapps() / "common"; }
  fs::path programFiles(const std::string& bottle) const {
    return bottles() / bottle / "drive_c" / "Program Files (x86)";
  }
  fs::path games(const std::string& bottle) const {
    return bottles() / bottle / "drive_c" / "Games";
  }

  // A folder with a file in it, as an interrupted copy leaves one.
  static fs::path folder(const fs::path& path) {
    writeFile(path / "game.exe", "MZ");
    return path;
  }

  // One leftover of each kind, and entries that only look like leftovers.
  void layOut() {
    folder(common() / ".ombrel-import-steam-570");
    writeFile(common() / ".ombrel-import-lock-Game", "");  // a bring-over's lock
    writeFile(steamapps() / ".ombrel-appmanifestappmanifest_570.acf", "\"AppState\" {}");
    folder(programFiles("battlenet") / ".ombrel-import-bnet-pro");
    folder(programFiles("battlenet-cn") / ".ombrel-import-bnet-cn-wow");
    folder(games("games") / ".ombrel-copy-0f1e2d3c");
    folder(common() / "Game.ombrel-import-x");  // the prefix only in the middle
    folder(common() / "Real Game");
    writeFile(steamapps() / "appmanifest_570.acf", "\"AppState\" {}");
    folder(common() / ".ombrel-copy-elsewhere");  // a prefix that belongs to another folder
  }

  void expectDecoysStay() const {
    EXPECT_TRUE(fs::exists(common() / "Game.ombrel-import-x"));
    EXPECT_TRUE(fs::exists(common() / "Real Game" / "game.exe"));
    EXPECT_TRUE(fs::exists(steamapps() / "appmanifest_570.acf"));
    EXPECT_TRUE(fs::exists(common() / ".ombrel-copy-elsewhere"));
  }

  TempDataRoot root_;
};

TEST_F(ImportLeftoversTest, EveryKindIsMarkedInSearchOrder) {
  layOut();
  const auto marked = ImportSources::leftovers(bottles());

  const std::vector<std::pair<fs::path, std::string>> expected{
      {common(), ".ombrel-import-"},
      {common(), ".ombrel-import-"},
      {steamapps(), ".ombrel-appmanifest"},
      {programFiles("battlenet"), ".ombrel-import-"},
      {programFiles("battlenet-cn"), ".ombrel-import-"},
      {fs::canonical(games("games")), ".ombrel-copy-"},
  };
  ASSERT_EQ(marked.size(), expected.size());
  for (std::size_t i = 0; i < marked.size(); ++i) {
    SCOPED_TRACE(marked[i].string());
    EXPECT_EQ(marked[i].parent_path(), expected[i].first);
    const std::string name = marked[i].filename().string();
    const std::string mark = expected[i].second + "removing-";
    ASSERT_EQ(name.substr(0, mark.size()), mark);
    EXPECT_TRUE(isUppercaseUUID(name.substr(mark.size())));
    EXPECT_TRUE(fs::exists(marked[i]));
  }
  // The working names are free again at once.
  EXPECT_FALSE(fs::exists(common() / ".ombrel-import-steam-570"));
  EXPECT_FALSE(fs::exists(common() / ".ombrel-import-lock-Game"));
  EXPECT_FALSE(fs::exists(steamapps() / ".ombrel-appmanifestappmanifest_570.acf"));
  EXPECT_FALSE(fs::exists(programFiles("battlenet") / ".ombrel-import-bnet-pro"));
  EXPECT_FALSE(fs::exists(programFiles("battlenet-cn") / ".ombrel-import-bnet-cn-wow"));
  EXPECT_FALSE(fs::exists(games("games") / ".ombrel-copy-0f1e2d3c"));
  EXPECT_TRUE(fs::exists(marked[0] / "game.exe") || fs::exists(marked[1] / "game.exe"));
  expectDecoysStay();
}

TEST_F(ImportLeftoversTest, ClearingDeletesWhatWasMarkedInTheBackground) {
  layOut();
  // Left by an earlier start whose deletion didn't finish: taken as it is.
  const fs::path earlier = folder(common() / ".ombrel-import-removing-EARLIER");
  std::jthread deleting = ImportSources::clearLeftovers(bottles());
  // Marking happened before the call returned.
  EXPECT_FALSE(fs::exists(common() / ".ombrel-import-steam-570"));
  deleting.join();
  std::set<std::string> left;
  for (const fs::path& folder : {common(), steamapps(), programFiles("battlenet"),
                                 programFiles("battlenet-cn"), games("games")}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      left.insert(entry.path().filename().string());
    }
  }
  EXPECT_EQ(left, (std::set<std::string>{"Game.ombrel-import-x", "Real Game", "appmanifest_570.acf",
                                         ".ombrel-copy-elsewhere", "common"}));
  EXPECT_FALSE(fs::exists(earlier));
  expectDecoysStay();
}

TEST_F(ImportLeftoversTest, OnlyGamesFoldersInsideTheBottlesFolderAreSearched) {
  // Linked to a folder of the player's outside the bottles.
  TempDir outside;
  folder(outside.path() / ".ombrel-copy-theirs");
  fs::create_directories(bottles() / "game-linked" / "drive_c");
  fs::create_directory_symlink(outside.path(), games("game-linked"));
  // Hidden bottle entries are no bottles.
  folder(games(".hidden") / ".ombrel-copy-hidden");
  // A bottle without a Games folder.
  fs::create_directories(bottles() / "game-bare" / "drive_c");
  // Linked to another bottle's Games folder: searched once, under its real path.
  folder(games("games") / ".ombrel-copy-shared");
  fs::create_directories(bottles() / "game-alias" / "drive_c");
  fs::create_directory_symlink(games("games"), games("game-alias"));
  // The same by a relative link, and a relative link that climbs out of the bottles folder.
  fs::create_directories(bottles() / "game-relative" / "drive_c");
  fs::create_directory_symlink("../../games/drive_c/Games", games("game-relative"));
  fs::create_directories(bottles() / "game-climbing" / "drive_c");
  fs::create_directory_symlink(
      fs::relative(outside.path(), bottles() / "game-climbing" / "drive_c"),
      games("game-climbing"));

  const auto marked = ImportSources::leftovers(bottles());
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0].parent_path(), fs::canonical(games("games")));
  EXPECT_TRUE(fs::exists(outside.path() / ".ombrel-copy-theirs"));
  EXPECT_TRUE(fs::exists(games(".hidden") / ".ombrel-copy-hidden"));
}

TEST_F(ImportLeftoversTest, AnEntryThatCantBeRenamedStaysForTheNextStart) {
  folder(common() / ".ombrel-import-steam-570");
  const auto refusing = [](const FileHandle&, const std::string&, const std::string&) {
    return EPERM;
  };
  EXPECT_TRUE(ImportSources::leftovers(bottles(), refusing).empty());
  EXPECT_TRUE(fs::exists(common() / ".ombrel-import-steam-570" / "game.exe"));
}

TEST_F(ImportLeftoversTest, AnEntryAlreadyMarkedIsTakenAsItIsNeverRenamedAgain) {
  // Marked by an earlier start whose deletion didn't finish, in each kind of searched folder.
  const std::vector<fs::path> earlier{
      folder(common() / ".ombrel-import-removing-EARLIER"),
      steamapps() / ".ombrel-appmanifestremoving-EARLIER",
      folder(games("games") / ".ombrel-copy-removing-EARLIER"),
  };
  writeFile(earlier[1], "\"AppState\" {}");
  const fs::path fresh = folder(common() / ".ombrel-import-steam-570");
  std::vector<fs::path> moved;
  const auto recording = [&](const FileHandle& folder, const std::string& from,
                             const std::string& to) {
    moved.push_back(from);
    return ::renameat(folder.fd(), from.c_str(), folder.fd(), to.c_str()) == 0 ? 0 : errno;
  };
  const auto marked = ImportSources::leftovers(bottles(), recording);
  EXPECT_EQ(moved, std::vector<fs::path>{fresh.filename()});
  const std::set<fs::path> markedSet(marked.begin(), marked.end());
  EXPECT_EQ(marked.size(), 4u);
  EXPECT_TRUE(markedSet.contains(earlier[0]));
  EXPECT_TRUE(markedSet.contains(earlier[1]));
  EXPECT_TRUE(markedSet.contains(fs::canonical(games("games")) / earlier[2].filename()));
  for (const fs::path& entry : earlier) EXPECT_TRUE(fs::exists(entry)) << entry;
}

// A link in place of the bottles folder, of a bottle or of a searched folder, to a folder of the
// player's that holds entries by the leftovers' names: nothing of it is renamed or deleted.
TEST_F(ImportLeftoversTest, LinksInTheSearchedPlacesLeaveThePlayersFilesAlone) {
  const std::vector<fs::path> linked{bottles(), bottles() / "steam", common(),
                                     programFiles("battlenet"), games("games")};
  for (const fs::path& place : linked) {
    SCOPED_TRACE(place.string());
    TempDataRoot root;
    TempDir players;
    const fs::path at = root / place.lexically_relative(root_.path());
    // The player's folder holds what the sweep would find below the linked place.
    const fs::path below = players.path();
    for (const fs::path& each :
         {below / ".ombrel-import-theirs", below / ".ombrel-copy-theirs",
          below / "drive_c" / "Program Files (x86)" / "Steam" / "steamapps" / "common" /
              ".ombrel-import-deep",
          below / "games" / "drive_c" / "Games" / ".ombrel-copy-deep",
          below / "drive_c" / "Games" / ".ombrel-copy-shallow"})
      folder(each);
    fs::create_directories(at.parent_path());
    fs::create_directory_symlink(players.path(), at);
    std::jthread deleting = ImportSources::clearLeftovers(root / "bottles");
    deleting.join();
    EXPECT_TRUE(fs::exists(below / ".ombrel-import-theirs" / "game.exe"));
    EXPECT_TRUE(fs::exists(below / ".ombrel-copy-theirs" / "game.exe"));
    EXPECT_TRUE(fs::exists(below / "drive_c" / "Program Files (x86)" / "Steam" / "steamapps" /
                           "common" / ".ombrel-import-deep" / "game.exe"));
    EXPECT_TRUE(fs::exists(below / "games" / "drive_c" / "Games" / ".ombrel-copy-deep" /
                           "game.exe"));
    EXPECT_TRUE(fs::exists(below / "drive_c" / "Games" / ".ombrel-copy-shallow" / "game.exe"));
    EXPECT_EQ(testing::folderNames(players.path()).size(), 4u);
  }
}

TEST_F(ImportLeftoversTest, NoBottlesFolderMeansNothingToClear) {
  EXPECT_TRUE(ImportSources::leftovers(bottles()).empty());
  std::jthread nothing = ImportSources::clearLeftovers(bottles());
}

}  // namespace
}  // namespace ombrel
