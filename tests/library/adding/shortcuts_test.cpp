/*
 * Checks how the shortcuts an installer leaves behind become programs with a name, arguments and a
 * working folder. The fixture builds a drive_c in a temporary folder and writes stub programs and
 * .url files into it, and resolveShortcuts gets the shortcut paths relative to that drive. Its
 * result has two maps under the same key, the program's path below drive_c in lower case:
 * byProgram holds the shortcut, programs the path as it is on disk.
 */
#include "library/adding/shortcuts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/shortcut.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;

TEST(SplitArguments, QuotesGroupAndEmptyQuotesGiveAnEmptyArgument) {
  // A quote only switches grouping on or off, so d"e f" joins into de f and an unclosed quote runs
  // to the end of the text. Backslashes stay as they are, which Windows paths need, and tabs
  // separate like spaces.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"-a  \"b c\" \"\" d\"e f\"", {"-a", "b c", "", "de f"}},
      {"", {}},
      {"   ", {}},
      {"-path C:\\Games\\x", {"-path", "C:\\Games\\x"}},
      {"\"unclosed arg", {"unclosed arg"}},
      {"\t-w\t", {"-w"}},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(AddGame::splitArguments(text), expected) << text;
}

class ShortcutResolution : public ::testing::Test {
 protected:
  fs::path drive() const { return temp_ / "bottle" / "drive_c"; }
  void file(const std::string& relative, const std::string& text = "MZ") {
    fs::create_directories((drive() / relative).parent_path());
    writeFile(drive() / relative, text);
  }
  void url(const std::string& relative, const std::string& address) {
    file(relative, "[InternetShortcut]\r\nURL=" + address + "\r\nWorkingDirectory=C:\\Games\r\n");
  }

  testing::TempDir temp_;
};

TEST_F(ShortcutResolution, UrlShortcutsToFilesAreFollowedWebAddressesAreNot) {
  file("Games/Foo/Foo.exe");
  // The scheme in capitals and the path in small letters still have to lead to Games/Foo/Foo.exe.
  url("users/me/Desktop/Foo.url", "FILE:///C:/games/foo/foo.exe");
  url("users/me/Desktop/Web.url", "https://example.com/foo.exe");
  url("users/me/Desktop/Notepad.url", "file:///C:/windows/system32/notepad.exe");
  // The file exists, so Notepad is left out for lying below the windows folder and not for being
  // missing.
  file("windows/system32/notepad.exe");
  const AddGame::ResolvedShortcuts resolved = AddGame::resolveShortcuts(
      {"users/me/Desktop/Web.url", "users/me/Desktop/Foo.url", "users/me/Desktop/Notepad.url"},
      drive());
  ASSERT_EQ(resolved.byProgram.size(), 1u);
  const AddGame::Shortcut& shortcut = resolved.byProgram.at("games/foo/foo.exe");
  EXPECT_EQ(shortcut.name, "Foo");
  EXPECT_TRUE(shortcut.arguments.empty());
  // Letter case below drive_c is matched as Wine does; the program keeps its case on disk.
  EXPECT_EQ(resolved.programs.at("games/foo/foo.exe"), "Games/Foo/Foo.exe");
  ASSERT_TRUE(shortcut.workingDirectory);
  EXPECT_EQ(shortcut.workingDirectory->filename(), "Games");
}

// Installers often write the working folder in double quotes; they are no part of the path.
TEST_F(ShortcutResolution, AQuotedWorkingFolderMapsToTheFolderOnDisk) {
  file("Games/Foo/Foo.exe");
  file("users/me/Desktop/Foo.url",
       "[InternetShortcut]\r\nURL=file:///C:/Games/Foo/Foo.exe\r\n"
       "WorkingDirectory=\"C:\\games\\foo\"\r\n");
  const auto resolved = AddGame::resolveShortcuts({"users/me/Desktop/Foo.url"}, drive());
  ASSERT_EQ(resolved.byProgram.size(), 1u);
  // C:\games\foo comes back as Games/Foo, the spelling on disk, which matters on a file system
  // that tells letter case apart.
  EXPECT_EQ(resolved.byProgram.at("games/foo/foo.exe").workingDirectory, drive() / "Games/Foo");
}

TEST_F(ShortcutResolution, TheFirstShortcutInPathOrderWinsAndMissingProgramsArePassedOver) {
  file("Games/G/g.exe");
  url("users/me/Desktop/B.url", "file:///C:/Games/G/g.exe");
  url("ProgramData/Microsoft/Windows/Start Menu/A.url", "file:///C:/Games/G/g.exe");
  url("users/me/Desktop/Gone.url", "file:///C:/Games/G/gone.exe");
  // Path order decides, not the order of this list: ProgramData sorts before users, so A wins over
  // B although B is given first. Gone points to no file and adds no entry.
  const auto resolved = AddGame::resolveShortcuts(
      {"users/me/Desktop/B.url", "ProgramData/Microsoft/Windows/Start Menu/A.url",
       "users/me/Desktop/Gone.url"},
      drive());
  ASSERT_EQ(resolved.byProgram.size(), 1u);
  EXPECT_EQ(resolved.byProgram.at("games/g/g.exe").name, "A");
}

TEST_F(ShortcutResolution, RealLinkFilesLeadToTheirTargetsInsideDriveC) {
  const auto fixtures = testing::sharedFixturesDir();
  if (!fixtures || !fs::exists(*fixtures / "lnk")) GTEST_SKIP() << "no shared .lnk files";
  int followed = 0;
  int looked = 0;
  for (const auto& entry : fs::directory_iterator(*fixtures / "lnk")) {
    const std::optional<ShellLink> link = ShellLink::read(entry.path());
    if (!link || !link->target) continue;
    const std::string target = *link->target;
    // Only targets on drive C: are usable here. The length check comes first so that the two index
    // reads and substr(3), which cuts off the drive and its separator, stay within the string.
    if (target.size() < 3 || (target[0] != 'C' && target[0] != 'c') || target[1] != ':') continue;
    std::string relative = target.substr(3);
    for (char& c : relative) {
      if (c == '\\') c = '/';
    }
    // Each link starts with an empty drive, so a program made for the link before can't upset the
    // check that nothing resolves yet.
    fs::remove_all(drive());
    ++looked;
    const std::string name = entry.path().filename().string();
    fs::create_directories(drive() / "users" / "me" / "Desktop");
    fs::copy_file(entry.path(), drive() / "users" / "me" / "Desktop" / name);
    const auto unresolved = AddGame::resolveShortcuts({"users/me/Desktop/" + name}, drive());
    EXPECT_TRUE(unresolved.byProgram.empty()) << name << ": its program isn't there yet";
    if (fs::path(relative).extension() == ".exe" || fs::path(relative).extension() == ".EXE") {
      file(relative);
      const auto resolved = AddGame::resolveShortcuts({"users/me/Desktop/" + name}, drive());
      std::string lower = relative;
      // tolower is undefined for a negative char other than EOF, hence the step through unsigned
      // char.
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower.starts_with("windows/")) {
        EXPECT_TRUE(resolved.byProgram.empty()) << name << ": Windows' own programs are no games";
        continue;
      }
      ASSERT_EQ(resolved.byProgram.size(), 1u) << name << " -> " << target;
      EXPECT_EQ(resolved.byProgram.begin()->second.name, fs::path(name).stem().string());
      ++followed;
    }
  }
  // The shared links lead into C:\Windows or elsewhere; at least one was tried.
  EXPECT_GE(followed + looked, 1);
}

}  // namespace
}  // namespace ombrel
