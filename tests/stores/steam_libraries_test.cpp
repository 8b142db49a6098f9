/*
 * Tests how the list of Steam library folders in libraryfolders.vdf becomes Library values, with
 * Steam's own folder always first. The fixture builds a bottle whose dosdevices links stand for
 * drive letters, and a test adds a drive by adding a link. Each listed Windows path is then
 * resolved through those links, which decides whether the library is found, deleted from a
 * connected drive or on a drive that isn't there. The last steps turn the problem cases into names
 * and messages, and a fence limits which folders may be listed at all.
 */
#include "stores/steam_libraries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/removable_drives.h"
#include "support/test_support.h"

namespace ombrel::SteamDiscovery {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;

// A bottle with drive C linked the way Wine links it, and Steam's folder in it.
class SteamLibraries : public ::testing::Test {
 protected:
  SteamLibraries() {
    // The temporary folder may itself lie behind a link, and found libraries are compared by their
    // resolved paths.
    real_ = fs::canonical(dir_.path());
    bottle_ = real_ / "bottle";
    fs::create_directories(steam());
    fs::create_directories(bottle_ / "dosdevices");
    // A relative target is resolved from the link's own folder, dosdevices, and so leads to the
    // bottle's drive_c.
    fs::create_symlink("../drive_c", bottle_ / "dosdevices/c:");
  }
  fs::path steam() const { return bottle_ / "drive_c/Program Files (x86)/Steam"; }
  void writeList(const std::string& text) {
    writeFile(steam() / "steamapps/libraryfolders.vdf", text);
  }

  testing::TempDir dir_;
  fs::path real_;
  fs::path bottle_;
  // Replaces the shared removable drives while the fixture lives, with Volumes as the only place
  // for them. It must be declared after dir_, whose path its initializer uses.
  Shared<const RemovableDrives>::Override drives_ = RemovableDrives::sharedHolder().override(
      std::make_shared<FixedRemovableDrives>(std::vector<fs::path>{dir_.path() / "Volumes"}));
};

// The entry expected first in every result: connected, without a drive name and with no apps.
Library builtIn(const fs::path& steam, std::string label = "") {
  return Library{"C:\\Program Files (x86)\\Steam", std::move(label), steam, true, std::nullopt, {}};
}

TEST_F(SteamLibraries, WithoutAListOnlySteamsOwnFolder) {
  EXPECT_EQ(readLibraries(bottle_), std::vector<Library>{builtIn(steam())});
  // A list that doesn't parse counts as no list.
  writeList("\"libraryfolders\" {");
  EXPECT_EQ(readLibraries(bottle_), std::vector<Library>{builtIn(steam())});
  fs::remove_all(bottle_);
  EXPECT_EQ(readLibraries(bottle_), std::vector<Library>{builtIn(steam())}) << "even with no Steam";
}

TEST_F(SteamLibraries, SteamsOwnFolderListedAgainGivesItsLabelOnly) {
  for (const char* path :
       {"C:\\\\Program Files (x86)\\\\Steam", "c:\\\\program files (x86)\\\\steam\\\\"}) {
    // The doubled backslashes are VDF escapes for single ones. Both spellings name Steam's own
    // folder, the second by other case and a final backslash, so no second library appears. Only
    // the label is taken over; app 220 is not.
    writeList(std::string("\"libraryfolders\" { \"0\" { \"path\" \"") + path +
              "\" \"label\" \"Main\" \"apps\" { \"220\" \"1\" } } }");
    EXPECT_EQ(readLibraries(bottle_), std::vector<Library>{builtIn(steam(), "Main")}) << path;
  }
}

TEST_F(SteamLibraries, LibrariesOnOtherDrivesInEveryForm) {
  fs::create_directories(real_ / "disk/SteamLibrary");
  fs::create_symlink(real_ / "disk", bottle_ / "dosdevices/e:");
  // Volumes/Games is never created, so this link dangles, as it does for a drive that is
  // unplugged.
  fs::create_symlink(dir_.path() / "Volumes/Games", bottle_ / "dosdevices/d:");
  writeList(
      "\"LibraryFolders\" {\n"
      "  \"contentstatsid\" \"-9876543210987654321\"\n"
      "  \"1\" { \"path\" \"D:\\\\SteamLibrary\" \"label\" \"\" \"apps\" { \"10\" \"1\" \"x\" "
      "\"2\" "
      "\"20\" \"3\" } }\n"
      "  \"2\" \"E:\\\\SteamLibrary\"\n"
      "  \"3\" { \"path\" \"E:\\\\Gone\" \"label\" \"Old games\" }\n"
      "  \"4\" { \"path\" \"E:\\\\steamlibrary\\\\\" }\n"
      "  \"5\" { \"label\" \"no path\" }\n"
      "  \"6\" { \"path\" \"\" }\n"
      "}\n");
  // Four remain: Steam's own folder and entries 1 to 3. Entry 4 is entry 2 again in other case
  // with a final backslash, entries 5 and 6 have no usable path, and contentstatsid is no library.
  auto libraries = readLibraries(bottle_);
  ASSERT_EQ(libraries.size(), 4u);
  EXPECT_EQ(libraries[0], builtIn(steam()));

  // On a disk that is not mounted.
  EXPECT_EQ(libraries[1],
            (Library{"D:\\SteamLibrary", "", std::nullopt, false, "Games", {10, 20}}));
  // With an empty label, the drive's name is shown instead.
  EXPECT_EQ(libraries[1].displayName(), "Games");
  EXPECT_EQ(libraries[1].problem(), "Library on “D:\\SteamLibrary” isn’t connected");

  // The older form: the entry is the path itself.
  EXPECT_EQ(libraries[2],
            (Library{"E:\\SteamLibrary", "", real_ / "disk/SteamLibrary", true, std::nullopt, {}}));
  EXPECT_EQ(libraries[2].problem(), std::nullopt);

  // Deleted from a connected drive.
  EXPECT_EQ(libraries[3].url, std::nullopt);
  // The link for E: leads to an existing folder, so only the library is gone, and the message says
  // missing instead of not connected.
  EXPECT_TRUE(libraries[3].driveConnected);
  EXPECT_EQ(libraries[3].problem(), "Steam library Old games is missing");
  EXPECT_EQ(libraries[3].displayName(), "Old games");

  EXPECT_EQ(missingLibraries(libraries), (std::vector<Library>{libraries[1], libraries[3]}));
}

TEST_F(SteamLibraries, UnpluggedNamesKeepTheFirstLibrarysName) {
  std::vector<Library> libraries = {
      builtIn(steam()),
      Library{"D:\\A", "First", std::nullopt, false, std::nullopt, {1, 2}},
      Library{"E:\\B", "", std::nullopt, false, "Disk", {2, 3}},
      Library{"F:\\C", "Gone", std::nullopt, true, std::nullopt, {4}},
  };
  // App 2 is in both unplugged libraries and keeps the name of the first. App 4 is left out
  // because its drive is connected, so its library is deleted and not unplugged.
  EXPECT_EQ(unpluggedLibraryNames(libraries),
            (std::map<std::int64_t, std::string>{{1, "First"}, {2, "First"}, {3, "Disk"}}));
}

TEST_F(SteamLibraries, InsideAFenceOnlyAdmittedFoldersAreListed) {
  fs::create_directories(bottle_ / "drive_c/Library");
  fs::create_directories(real_ / "outside/Library");
  fs::create_symlink(real_ / "outside", bottle_ / "dosdevices/d:");
  writeList(
      "\"libraryfolders\" {\n"
      "  \"0\" { \"path\" \"C:\\\\Program Files (x86)\\\\Steam\" \"label\" \"Main\" }\n"
      "  \"1\" { \"path\" \"C:\\\\Library\" \"apps\" { \"10\" \"1\" } }\n"
      "  \"2\" { \"path\" \"D:\\\\Library\" }\n"
      "  \"3\" { \"path\" \"C:\\\\Gone\" }\n"
      "  \"4\" { \"path\" \"Q:\\\\Nowhere\" }\n"
      "}\n");
  ScanFence fence{bottle_.native()};
  auto libraries = readLibraries(bottle_, fence);
  // Inside the fence, a library that leads outside, no longer exists or has no drive link is
  // dropped, not reported as missing. The apps of the admitted one stay empty although the list
  // names app 10.
  EXPECT_EQ(libraries,
            (std::vector<Library>{
                builtIn(steam(), "Main"),
                Library{"C:\\Library", "", bottle_ / "drive_c/Library", true, std::nullopt, {}},
            }));
  // The list itself is a link to a file outside: not read.
  fs::remove(steam() / "steamapps/libraryfolders.vdf");
  writeFile(real_ / "outside/list.vdf", "\"libraryfolders\" { \"1\" \"C:\\\\Library\" }");
  fs::create_symlink(real_ / "outside/list.vdf", steam() / "steamapps/libraryfolders.vdf");
  EXPECT_EQ(readLibraries(bottle_, fence), std::vector<Library>{builtIn(steam())});
  // Without a fence the same link is followed, which gives Steam's own folder and C:\Library.
  EXPECT_EQ(readLibraries(bottle_).size(), 2u) << "the app's own bottles follow links";
}

TEST_F(SteamLibraries, SteamsFolderNamesInAnyCase) {
  // The fixture creates no steamapps folder, so this spelling is the only one on disk.
  writeFile(steam() / "SteamApps/LibraryFolders.vdf",
            "\"libraryfolders\" { \"1\" { \"path\" \"C:\\\\Lib\" } }");
  auto libraries = readLibraries(bottle_);
  ASSERT_EQ(libraries.size(), 2u);
  EXPECT_EQ(libraries[1].windowsPath, "C:\\Lib");
}

TEST_F(SteamLibraries, SampleListsOfEveryEra) {
  const auto fixtures = testing::sharedFixturesDir();
  if (!fixtures) GTEST_SKIP() << "shared sample files are absent";
  fs::create_directories(real_ / "f");
  // Only F: gets a link besides C:, so the samples' libraries on other letters count as not
  // connected.
  fs::create_symlink(real_ / "f", bottle_ / "dosdevices/f:");
  fs::create_directories(real_ / "f/SteamLibrary");
  fs::create_directories(steam() / "steamapps");
  struct Expect {
    const char* file;
    std::vector<std::string> paths;
    std::vector<std::vector<std::int64_t>> apps;
  };
  const Expect expectations[] = {
      {"gamefinder_libraryfolders-old.vdf",
       {"C:\\Program Files (x86)\\Steam", "F:\\SteamLibrary", "E:\\SteamLibrary"},
       {{}, {}, {}}},
      {"gamefinder_libraryfolders-new.vdf",
       {"C:\\Program Files (x86)\\Steam", "F:\\SteamLibrary", "E:\\SteamLibrary"},
       {{}, {}, {}}},
      {"vdfrs_libraryfolders.vdf",
       {"C:\\Program Files (x86)\\Steam", "D:\\SteamLibrary"},
       {{}, {10}}},
      {"steamlocate_libraryfolder.vdf", {"C:\\Program Files (x86)\\Steam"}, {{}}},
  };
  for (const auto& e : expectations) {
    // A link can't be created over an existing one. On the first round there is nothing to remove,
    // which is no error.
    fs::remove(steam() / "steamapps/libraryfolders.vdf");
    fs::create_symlink(*fixtures / "steam" / e.file, steam() / "steamapps/libraryfolders.vdf");
    auto libraries = readLibraries(bottle_);
    std::vector<std::string> paths;
    std::vector<std::vector<std::int64_t>> apps;
    for (const auto& library : libraries) {
      paths.push_back(library.windowsPath);
      apps.push_back(library.apps);
    }
    // Libraries on absent drives are still listed, in the order of the file.
    EXPECT_EQ(paths, e.paths) << e.file;
    EXPECT_EQ(apps, e.apps) << e.file;
    if (paths.size() > 1 && paths[1] == "F:\\SteamLibrary") {
      EXPECT_EQ(libraries[1].url, real_ / "f/SteamLibrary") << e.file;
      EXPECT_FALSE(libraries[2].driveConnected) << e.file;
    }
  }
}

}  // namespace
}  // namespace ombrel::SteamDiscovery
