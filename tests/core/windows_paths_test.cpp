/*
 * Checks two rules about Windows paths. The first says whether a folder, given as its parts below
 * the drive, is shared by many programs or belongs to one. The second turns a typed Windows path
 * into a path on the host, following the drive links in the bottle's dosdevices folder. The
 * fixture builds such a bottle in a temporary folder, with real symbolic links.
 */
#include "core/windows_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

struct SharedCase {
  std::vector<std::string> parts;
  bool shared;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SharedCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SharedCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.parts); }

class SharedWindowsFolder : public ::testing::TestWithParam<SharedCase> {};

TEST_P(SharedWindowsFolder, Answers) {
  EXPECT_EQ(isSharedWindowsFolder(GetParam().parts), GetParam().shared);
}

// No parts means the drive itself, which is shared. Depth decides: Program Files is shared but a
// game's folder in it is not, while Common Files is shared and a studio's folder inside it is not.
// Names match without regard to case.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedWindowsFolder,
    ::testing::Values(SharedCase{{}, true}, SharedCase{{"Program Files"}, true},
                      SharedCase{{"program files (x86)"}, true}, SharedCase{{"ProgramData"}, true},
                      SharedCase{{"users"}, true}, SharedCase{{"windows"}, true},
                      SharedCase{{"Games"}, false}, SharedCase{{"users", "player"}, true},
                      SharedCase{{"Program Files", "Common Files"}, true},
                      SharedCase{{"Program Files", "Game"}, false},
                      SharedCase{{"ProgramData", "Microsoft"}, true},
                      SharedCase{{"ProgramData", "Studio"}, false},
                      SharedCase{{"users", "player", "AppData"}, true},
                      SharedCase{{"users", "player", "AppData", "Local"}, true},
                      SharedCase{{"users", "player", "AppData", "Local", "Game"}, false},
                      SharedCase{{"users", "player", "Documents", "My Games"}, true},
                      SharedCase{{"users", "Public", "Desktop"}, true},
                      SharedCase{{"users", "player", "Saved Games", "Studio"}, true},
                      SharedCase{{"users", "player", "Games"}, false},
                      SharedCase{{"Program Files", "Common Files", "Studio"}, false}));

class AddGameHostURL : public ::testing::Test {
 protected:
  AddGameHostURL() {
    fs::create_directories(dir / "bottle/drive_c");
    fs::create_directories(dir / "bottle/dosdevices");
    fs::create_directories(dir / "library");
    // A relative target is resolved from the folder that holds the link. Thus e: climbs two levels
    // from dosdevices to reach library, while f: reaches the same folder by an absolute path.
    fs::create_symlink("../drive_c", dir / "bottle/dosdevices/c:");
    fs::create_symlink("../../library", dir / "bottle/dosdevices/e:");
    fs::create_symlink((dir / "library").string(), dir / "bottle/dosdevices/f:");
  }
  std::optional<fs::path> map(std::string_view text) {
    return AddGame::hostURL(text, dir / "bottle/drive_c");
  }
  // Members are built before the constructor's body runs, so the folder exists by the time the
  // links are made in it.
  testing::TempDir dir;
};

TEST_F(AddGameHostURL, MapsDrivesAndNormalisesParts) {
  fs::path c = dir / "bottle/drive_c";
  // Outer blanks and quotation marks are stripped before the drive is read.
  EXPECT_EQ(map("  \"C:\\Games\\Foo\\foo.exe\" "), c / "Games/Foo/foo.exe");
  // Repeated slashes and "." vanish, and ".." takes back bar, which leaves games/foo/foo.exe.
  EXPECT_EQ(map("c:/games//foo/./bar/../foo.exe"), c / "games/foo/foo.exe");
  // Going up stops at the root of the drive, so the path cannot climb out of drive_c.
  EXPECT_EQ(map("C:\\..\\..\\x.exe"), c / "x.exe");
  EXPECT_EQ(map("C:"), c);
  // The fixture makes no link for Z:, which stands for the root of the host.
  EXPECT_EQ(map("Z:\\Users\\me\\x.exe"), fs::path("/Users/me/x.exe"));
  EXPECT_EQ(map("E:\\Game\\g.exe"), dir / "library/Game/g.exe");
  EXPECT_EQ(map("f:\\g.exe"), dir / "library/g.exe");
  // A letter without a link has no place on the host, so there is no answer. The same goes for the
  // paths below that have no drive letter in front.
  EXPECT_EQ(map("D:\\x.exe"), std::nullopt);
  EXPECT_EQ(map("x.exe"), std::nullopt);
  EXPECT_EQ(map("\\\\server\\share\\x.exe"), std::nullopt);
  EXPECT_EQ(map("%ProgramFiles%\\x.exe"), std::nullopt);
  EXPECT_EQ(map(""), std::nullopt);
  EXPECT_EQ(map("1:\\x.exe"), std::nullopt);
}

}  // namespace
}  // namespace ombrel
