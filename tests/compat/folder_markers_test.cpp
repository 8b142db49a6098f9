/*
 * Builds small folder trees in a temporary directory and checks which anti-cheat markers the
 * folder search reports and where it finds the DLSS library. The fixture owns one tree per test;
 * its helpers add entries, and found() runs the search with the default depth and item limit
 * unless a test passes its own. Expectations compare whole marker lists, so the order, the
 * relative path and the pattern text all count. The table test makes a new tree for each row, so
 * that an earlier find can't hide a later one.
 */
#include "compat/folder_markers.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace ombrel::CompatScanner {
namespace {

namespace fs = std::filesystem;

class FolderMarkersTest : public ::testing::Test {
 protected:
  // One byte is enough content, because the expected matches rest on names alone.
  void file(const std::string& relative) { testing::writeFile(folder_ / relative, "x"); }
  void dir(const std::string& relative) { fs::create_directories(folder_ / relative); }
  std::vector<Marker> found(int depth = markerDepth, std::int64_t limit = walkLimit) {
    return markers(folder_.path(), depth, limit);
  }

  testing::TempDir folder_;
};

TEST_F(FolderMarkersTest, EachPatternRow) {
  struct Case {
    const char* path;  // a trailing "/" makes a folder
    const char* antiCheat;
    const char* pattern;
  };
  const std::vector<Case> cases = {
      {"EasyAntiCheat/", "Easy Anti-Cheat", "dir:easyanticheat"},
      {"EasyAntiCheat_x64.dll", "Easy Anti-Cheat", "file:easyanticheat_x64.dll"},
      {"EasyAntiCheat_EOS_Setup.exe", "Easy Anti-Cheat", "file:easyanticheat_eos_setup.exe"},
      {"start_protected_game.exe", "Easy Anti-Cheat", "file:start_protected_game.exe"},
      {"BattlEye/", "BattlEye", "dir:battleye"},
      {"BEService_x64.exe", "BattlEye", "file:beservice*.exe"},
      {"BEClient_x64.dll", "BattlEye", "file:beclient_x64.dll"},
      {"Game_BE.exe", "BattlEye", "file:*_be.exe"},
      {"vgk.sys", "Riot Vanguard", "file:vgk.sys"},
      {"vgc.exe", "Riot Vanguard", "file:vgc.exe"},
      {"randgrid.sys", "Ricochet", "file:randgrid*.sys"},
      {"AntiCheatExpert/", "Anti-Cheat Expert", "dir:anticheatexpert"},
      {"ace-.sys", "Anti-Cheat Expert", "file:ace-*.sys"},
      {"ACE-BASE.sys", "Anti-Cheat Expert", "file:ace-*.sys"},
      {"SGuard64.exe", "Anti-Cheat Expert", "file:sguard64.exe"},
      {"mhyprot2.Sys", "mhyprot", "file:mhyprot*.sys"},
      {"HoYoKProtect.sys", "mhyprot", "file:hoyokprotect.sys"},
      {"GameGuard/", "nProtect GameGuard", "dir:gameguard"},
      {"GameMon64.des", "nProtect GameGuard", "file:gamemon*.des"},
      {"npgg9.erl", "nProtect GameGuard", "file:npgg*.erl"},
      {"XIGNCODE/", "XIGNCODE3", "dir:xigncode"},
      {"x3.xem", "XIGNCODE3", "file:x3.xem"},
      {"EAAntiCheat.GameServiceLauncher.exe", "EA Javelin",
       "file:eaanticheat.gameservicelauncher.exe"},
      {"EAAntiCheat.Installer.exe", "EA Javelin", "file:eaanticheat.installer.exe"},
      {"NeacSafe64.sys", "NetEase Anti-Cheat", "file:neacsafe64.sys"},
      {"BlackCipher/", "Nexon Game Security", "dir:blackcipher"},
      {"EQU8/", "EQU8", "dir:equ8"},
  };
  for (const Case& c : cases) {
    testing::TempDir folder;
    std::string path = c.path;
    if (path.ends_with('/')) {
      fs::create_directories(folder / path);
    } else {
      testing::writeFile(folder / path, "x");
    }
    // The same string is the input and the expected path, so a folder is reported with its slash
    // and a name in the case it has on disk. "mhyprot2.Sys" comes back as written, though its
    // pattern is the lower-case "file:mhyprot*.sys".
    EXPECT_EQ(markers(folder.path()),
              (std::vector<Marker>{{AntiCheat{c.antiCheat}, path, c.pattern}}))
        << c.path;
  }
}

TEST_F(FolderMarkersTest, NamesThatMatchNothing) {
  // "battleye" as a file, the folder rows as files and the reverse, and too short a name.
  for (const char* name : {"battleye", "ace.sys", "equ8", "vgk.sys.bak", "x_be.dll"}) file(name);
  // Both names match as files in the table above. As folders they must not, since a "file:"
  // pattern accepts no folder.
  dir("vgk.sys");
  dir("x3.xem");
  EXPECT_TRUE(found().empty());
}

// Four entries match, but each anti-cheat keeps just its first find, so two markers come out.
TEST_F(FolderMarkersTest, OneMarkerPerAntiCheatInTheOrderFound) {
  dir("EasyAntiCheat");
  file("EasyAntiCheat_x64.dll");
  file("vgc.exe");
  file("bin/vgk.sys");
  // Depth first in byte order: "EasyAntiCheat" < "EasyAntiCheat_x64.dll" < "bin" < "vgc.exe".
  EXPECT_EQ(found(), (std::vector<Marker>{
                         {AntiCheat::easyAntiCheat(), "EasyAntiCheat/", "dir:easyanticheat"},
                         {AntiCheat::riotVanguard(), "bin/vgk.sys", "file:vgk.sys"}}));
}

TEST_F(FolderMarkersTest, DepthLimit) {
  file("a/b/vgk.sys");                     // depth 3
  file("a/b/c/EQU8/x");                    // depth 5, below the folder at depth 4
  dir("x/y/BattlEye/EasyAntiCheat");       // folder at depth 3, its contents not searched
  file("p/q/r/start_protected_game.exe");  // depth 4
  // The default depth lies between these cases: matches at depth 3 are kept, and
  // start_protected_game.exe at depth 4 is not.
  EXPECT_EQ(found(),
            (std::vector<Marker>{{AntiCheat::riotVanguard(), "a/b/vgk.sys", "file:vgk.sys"},
                                 {AntiCheat::battlEye(), "x/y/BattlEye/", "dir:battleye"}}));
}

TEST_F(FolderMarkersTest, HiddenEntriesAndLinksAreSkipped) {
  dir(".EasyAntiCheat");
  file(".vgk.sys");
  file(".hidden/vgc.exe");
  testing::TempDir elsewhere;
  testing::writeFile(elsewhere / "BEService.exe", "x");
  // The target holds a file that matches by name, so a search that followed the link would report
  // linked/BEService.exe.
  fs::create_directory_symlink(elsewhere.path(), folder_ / "linked");
  EXPECT_TRUE(found().empty());
}

TEST_F(FolderMarkersTest, StopsAtTheItemLimit) {
  // Name order: a0..a9 come before vgk.sys.
  for (int i = 0; i < 10; ++i) file("a" + std::to_string(i));
  file("vgk.sys");
  // The ten "a" files use up a limit of 10. With 11, vgk.sys is the eleventh item and still
  // counts.
  EXPECT_TRUE(found(markerDepth, 10).empty());
  EXPECT_EQ(found(markerDepth, 11).size(), 1u);
  // What was found before the limit stays.
  file("0_be.exe");
  // "0_be.exe" sorts before the "a" files, so it is the first of the three items visited.
  EXPECT_EQ(found(markerDepth, 3),
            (std::vector<Marker>{{AntiCheat::battlEye(), "0_be.exe", "file:*_be.exe"}}));
}

TEST_F(FolderMarkersTest, DLSSDownToItsDepth) {
  file("1/2/3/4/5/6/7/8/NVNGX_DLSS.DLL");  // depth 9
  EXPECT_EQ(dlssPath(folder_.path()), "1/2/3/4/5/6/7/8/NVNGX_DLSS.DLL");
  testing::TempDir deeper;
  // Nine folders put the file at depth 10, one past what the search reaches.
  testing::writeFile(deeper / "1/2/3/4/5/6/7/8/9/nvngx_dlss.dll", "x");
  EXPECT_EQ(dlssPath(deeper.path()), std::nullopt);
  testing::TempDir asFolder;
  fs::create_directories(asFolder / "nvngx_dlss.dll");
  EXPECT_EQ(dlssPath(asFolder.path()), std::nullopt);
  // A folder that doesn't exist gives no path, and the call must not throw.
  EXPECT_EQ(dlssPath(folder_ / "missing"), std::nullopt);
}

TEST_F(FolderMarkersTest, DLSSPastTheLimitIsNotFound) {
  for (int i = 0; i < 5; ++i) file("a" + std::to_string(i));
  file("nvngx_dlss.dll");
  // The library is the sixth item in name order. Running out of items gives the same empty result
  // as a folder without the library.
  EXPECT_EQ(dlssPath(folder_.path(), dlssDepth, 5), std::nullopt);
  EXPECT_EQ(dlssPath(folder_.path(), dlssDepth, 6), "nvngx_dlss.dll");
}

}  // namespace
}  // namespace ombrel::CompatScanner
