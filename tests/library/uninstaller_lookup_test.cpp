/*
 * Checks how a bottle's uninstallers are found and how one is chosen for a library entry. The
 * tool's printed list is parsed into key and name pairs, install locations come from the bottle's
 * system.reg, and the pick compares locations first and normalised names after that, giving
 * nothing when two fit equally. The listing is run against small shell scripts placed at bin/wine,
 * so these tests need no Wine. A temporary data root holds the bottle for the tests that use
 * files.
 */
#include "library/uninstaller_lookup.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "core/paths.h"
#include "support/data_root.h"

namespace ombrel {
namespace {

using Removal::Uninstaller;

TEST(UninstallerList, Parsing) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Uninstaller> listed;
  };
  for (const Case& c : std::vector<Case>{
           {"braced key, padded name",
            "{ABC-123}|||   Space Game  \n",
            {{"{ABC-123}", "Space Game"}}},
           {"starts with the separator", "|||Name\n", {}},
           {"ends with the separator", "Key|||\r\n", {{"Key", ""}}},
           {"two separators", "K|||a|||b", {{"K", "a|||b"}}},
           {"diagnostics skipped", "0024:fixme:ole:stuff\nK|||N\n\n", {{"K", "N"}}},
           {"other line breaks", "A|||1\u2028B|||2\fC|||3", {{"A", "1"}, {"B", "2"}, {"C", "3"}}},
           {"no-break spaces trimmed", "K|||\u00a0Name\u3000", {{"K", "Name"}}},
           {"repeats kept", "K|||N\nK|||N", {{"K", "N"}, {"K", "N"}}},
       }) {
    // A line is split at its first separator, so K|||a|||b gives the key K and the name a|||b. An
    // empty key drops the line, while an empty name is kept. Lines without a separator are passed
    // over as diagnostics.
    EXPECT_EQ(Removal::parseUninstallerList(c.text), c.listed) << c.name;
  }
}

TEST(UninstallerNames, ProgramsOfAnUninstaller) {
  for (const auto* name :
       {"Uninstall.exe", "unins000.exe", "Au_.exe", "MSIEXEC.EXE", "_iu14D2N.tmp"}) {
    EXPECT_TRUE(Removal::looksLikeUninstaller(name)) << name;
  }
  // The ending counts as well as the stem: _iu14D2N passes as .tmp above but not as .exe here.
  for (const auto* name : {"_iu14D2N.exe", "setup.exe", "game.exe"}) {
    EXPECT_FALSE(Removal::looksLikeUninstaller(name)) << name;
  }
  // Case, punctuation and runs of spaces fall away, so this title and the loosely typed one below
  // end as the same text and can be matched by name.
  EXPECT_EQ(Removal::normalizedName("Space Game: Redux!"), "space game redux");
  EXPECT_EQ(Removal::normalizedName("  space   game redux "), "space game redux");
}

class UninstallerPickTest : public ::testing::Test {
 protected:
  LibraryEntry entry(std::optional<HostPath> folder) const {
    return LibraryEntry{.id = GameID{"g"},
                        .title = "Space Game: Redux!",
                        .bottle = BottleID::games(),
                        .installDir = std::move(folder)};
  }
  // Declared before the bottle, so the temporary data root is in place when the bottle is
  // constructed.
  testing::TempDataRoot root;
  Bottle bottle{BottleID::games()};
};

TEST_F(UninstallerPickTest, ByLocationThenByName) {
  std::filesystem::create_directories(bottle.prefix() / "drive_c/Games/Space");
  std::filesystem::create_directories(bottle.prefix() / "dosdevices");
  // Wine maps drive letters through links in dosdevices. The target is relative to that folder, so
  // C:\Games\Space leads to the drive_c/Games/Space made above.
  std::filesystem::create_directory_symlink("../drive_c", bottle.prefix() / "dosdevices/c:");
  const auto folder = HostPath::inBottle("drive_c/Games/Space");
  // B and C normalise to the same name as the entry's title, so names alone can't decide between
  // them. A has another name and can be picked here by its location alone.
  const std::vector<Uninstaller> listed{
      {"A", "Other"}, {"B", "space game redux"}, {"C", "Space Game Redux"}};
  struct Case {
    const char* name;
    std::optional<HostPath> folder;
    Removal::UninstallLocations locations;
    std::optional<Uninstaller> picked;
  };
  for (const Case& c : std::vector<Case>{
           {"location with doubled and trailing backslash",
            folder,
            {{"A", "C:\\Games\\Space\\"}},
            Uninstaller{"A", "Other"}},
           {"location in double quotes",
            folder,
            {{"A", "\"C:\\Games\\Space\""}},
            Uninstaller{"A", "Other"}},
           {"two locations match: nothing",
            folder,
            {{"A", "C:\\Games\\Space"}, {"B", "C:\\Games\\Space"}},
            std::nullopt},
           {"no location matches, two names do: nothing",
            folder,
            {{"A", "C:\\Elsewhere"}},
            std::nullopt},
           {"no folder: names only, two match: nothing",
            std::nullopt,
            {{"A", "C:\\Games\\Space"}},
            std::nullopt},
       }) {
    EXPECT_EQ(Removal::pickUninstaller(entry(c.folder), listed, c.locations, bottle), c.picked)
        << c.name;
  }
  // Without a folder the name decides, and one match is enough. The listed name comes back as it
  // was written, not normalised.
  EXPECT_EQ(Removal::pickUninstaller(entry(std::nullopt),
                                     {{"A", "Other"}, {"B", "SPACE GAME redux"}}, {}, bottle),
            (Uninstaller{"B", "SPACE GAME redux"}));
}

TEST_F(UninstallerPickTest, ListingThatHangsIsStoppedAndItsFileDeleted) {
  testing::TempDir engine;
  // The script sleeps for 30 seconds against a limit of 300 milliseconds, so the call can end
  // early just by timing out.
  testing::writeFile(engine / "bin/wine", "#!/bin/sh\nsleep 30\n");
  std::filesystem::permissions(engine / "bin/wine", std::filesystem::perms::owner_all);
  try {
    Removal::listUninstallers(bottle, engine.path(), {{"PATH", "/usr/bin:/bin"}}, {},
                              std::chrono::milliseconds(300));
    FAIL() << "the listing should have timed out";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(std::string(error.what()), "Looking for the uninstaller took too long.");
    EXPECT_EQ(error.code(), IssueCode::stepTimedOut);
  }
  // Whatever the listing wrote to the temporary folder must be gone even though it ended by
  // throwing.
  std::size_t left = 0;
  for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(Paths::tmp()))
    ++left;
  EXPECT_EQ(left, 0u);
}

TEST_F(UninstallerPickTest, ListingReadsWhatTheToolPrinted) {
  testing::TempDir engine;
  // The script exits with 3 unless it is called with exactly uninstaller --list, which pins the
  // arguments. Its noise goes to standard error and must not show up in the result.
  testing::writeFile(engine / "bin/wine",
                     "#!/bin/sh\n[ \"$1 $2\" = \"uninstaller --list\" ] || exit 3\n"
                     "echo 'fixme: noise' >&2\necho '{K1}|||Space Game'\n");
  std::filesystem::permissions(engine / "bin/wine", std::filesystem::perms::owner_all);
  EXPECT_EQ(Removal::listUninstallers(bottle, engine.path(), {{"PATH", "/usr/bin:/bin"}}),
            (std::vector<Uninstaller>{{"{K1}", "Space Game"}}));
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

TEST(UninstallLocations, FromTheBottlesSystemRegistry) {
  testing::TempDataRoot root;
  const Bottle bottle(BottleID::games());
  // Backslashes are escaped twice, once for C++ and once for the registry file: four here are two
  // in the file and one in the value read.
  testing::writeFile(
      bottle.prefix() / "system.reg",
      "WINE REGISTRY Version 2\n\n"
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall] 1700000000\n\n"
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\{A-1}] 1700000000\n"
      "\"DisplayName\"=\"Space\"\n"
      "\"InstallLocation\"=\"C:\\\\Games\\\\Space\\\\\"\n\n"
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\{A-1}\\\\Sub] "
      "1700000000\n"
      "\"InstallLocation\"=\"C:\\\\Nested\"\n\n"
      "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Old] 1\n"
      "\"InstallLocation\"=\"C:\\\\Old Game\"\n\n"
      // A location written as a typed value is no plain folder and is left out.
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Typed] 1\n"
      "\"InstallLocation\"=str(2):\"%ProgramFiles%\\\\Typed\"\n");
  // Keys directly below Uninstall count, in the plain and the Wow6432Node branch. The deeper Sub
  // key adds nothing, and the trailing backslash of the first location is kept as stored.
  EXPECT_EQ(
      Removal::uninstallLocations(bottle),
      (Removal::UninstallLocations{{"{A-1}", "C:\\Games\\Space\\"}, {"Old", "C:\\Old Game"}}));
}

}  // namespace
}  // namespace ombrel
