/*
 * Checks how GameEnvironment turns a game's variables into a small text file for the engine, and
 * how it reads and removes that file. write drops pairs that can't be stored, sorts the rest,
 * checks the engine's size and path limits and replaces the older file in one step; with no pairs
 * left it deletes that file instead. parse applies the key rules again when reading. The tests
 * that write point the data root at a temporary folder first, because the file's place is worked
 * out from it.
 */
#include "graphics/game_environment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "base/brand.h"
#include "base/error.h"
#include "base/paths.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Environment = GameEnvironment::Environment;

TEST(GameEnvironmentFile, NamesAndFolders) {
  testing::TempDataRoot root;
  EXPECT_EQ(GameEnvironment::fileURL("Shooter.exe", BottleID::battlenet()),
            root.path() / "game-env" / "battlenet" / "shooter.env");
  EXPECT_EQ(GameEnvironment::fileName("GAME.Exe"), "game.env");
  // Lowercasing covers the ASCII letters alone: the Ä stays a capital while RGER becomes rger.
  EXPECT_EQ(GameEnvironment::fileName("ÄRGER.exe"), "Ärger.env");
  const std::string tooLong = std::string(201, 'a') + ".exe";
  for (const std::string& bad : {std::string(".exe"), std::string("sub/game.exe"),
                                 std::string("a\\b.exe"), tooLong, std::string()}) {
    EXPECT_EQ(GameEnvironment::fileName(bad), std::nullopt) << bad;
    // fileName reports an unusable name with std::nullopt, and write turns the same names into an
    // exception.
    EXPECT_THROW(GameEnvironment::write(bad, BottleID::games(), {{"WINENCPU", "4"}}), OmbrelError);
  }
}

TEST(GameEnvironmentFile, KeyRules) {
  for (const char* key :
       {"MTL_HUD_ENABLED", "DXMT_CANVAS_MODESET", "WINENCPU", "OMBREL_PIPELINE_CACHE_DIR"}) {
    EXPECT_TRUE(GameEnvironment::isAllowedKey(key)) << key;
  }
  // The bare prefix "MTL_HUD_" names no variable, keys are case-sensitive, and WINENCPU being
  // allowed doesn't open the other WINE names.
  for (const char* key : {"MTL_HUD_", "mtl_hud_enabled", "PATH", "WINEDLLOVERRIDES", ""}) {
    EXPECT_FALSE(GameEnvironment::isAllowedKey(key)) << key;
  }
}

TEST(GameEnvironmentFile, WritesSortedPairsOwnerOnlyAndReadsThemBack) {
  testing::TempDataRoot root;
  // Three of the five pairs survive. PATH isn't an allowed key, and the line break in
  // MTL_HUD_SCALE's value would start a new line in the file. The "=" and "#" inside the log value
  // are kept, as the value begins after the first "=" and a comment needs "#" at the start of the
  // line.
  const Environment environment = {{"MTL_HUD_ENABLED", "1"},
                                   {"DXMT_DISPLAY_LOG", "a=b # c"},
                                   {"DXMT_CANVAS_MODESET", "1"},
                                   {"PATH", "/bin"},
                                   {"MTL_HUD_SCALE", "1\n2"}};
  std::optional<fs::path> file =
      GameEnvironment::write("Shooter.exe", BottleID::games(), environment);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(testing::readFile(*file), std::string("# Written by ") + Brand::name +
                                          " before each Play; edits are replaced.\n"
                                          "DXMT_CANVAS_MODESET=1\n"
                                          "DXMT_DISPLAY_LOG=a=b # c\n"
                                          "MTL_HUD_ENABLED=1\n");
  // The word struct is required because stat is also the name of the function called below.
  struct stat info {};
  ASSERT_EQ(::stat(file->c_str(), &info), 0);
  // st_mode also holds the file type, so the mask leaves the permission bits to compare.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file->parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  const auto dropped = testing::loggedEvents("gameenv", "keys.dropped");
  ASSERT_EQ(dropped.size(), 1u);
  // One event lists all dropped keys, in sorted order and not in the order given above.
  EXPECT_EQ(dropped[0]["keys"], "MTL_HUD_SCALE,PATH");
  EXPECT_EQ(dropped[0]["exe"], "Shooter.exe");
  EXPECT_EQ(GameEnvironment::parse(testing::readFile(*file)),
            (Environment{{"DXMT_CANVAS_MODESET", "1"},
                         {"DXMT_DISPLAY_LOG", "a=b # c"},
                         {"MTL_HUD_ENABLED", "1"}}));
  // No temporary file stays beside it.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file->parent_path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(GameEnvironmentFile, NothingLeftDeletesAnOlderFile) {
  testing::TempDataRoot root;
  std::optional<fs::path> file =
      GameEnvironment::write("Game.exe", BottleID::games(), {{"WINENCPU", "2"}});
  ASSERT_TRUE(file && fs::exists(*file));
  // PATH is dropped, which leaves no pairs. The older file must go then, or the engine would still
  // apply WINENCPU=2 from it.
  EXPECT_EQ(GameEnvironment::write("Game.exe", BottleID::games(), {{"PATH", "/bin"}}),
            std::nullopt);
  EXPECT_FALSE(fs::exists(*file));
  EXPECT_EQ(GameEnvironment::write("Game.exe", BottleID::games(), {}), std::nullopt);
  // The single event comes from the PATH call. Neither the first write nor the empty one had a key
  // to drop.
  EXPECT_EQ(testing::loggedEvents("gameenv", "keys.dropped").size(), 1u)
      << "an empty one logs nothing";
}

// The new file is on the disk before it takes the older one's place: a sync that fails leaves
// the older file as it was and no temporary beside it.
TEST(GameEnvironmentFile, TheFileIsSyncedBeforeItReplacesTheOlderOne) {
  testing::TempDataRoot root;
  const fs::path file = *GameEnvironment::write("a.exe", BottleID::games(), {{"WINENCPU", "2"}});
  const std::string older = testing::readFile(file);
  std::vector<AtomicWrite::Step> steps;
  AtomicWrite::Options watching;
  // The hook runs at each step and returns 0 to let it proceed or an errno value to make it fail.
  // This one records the steps and lets them pass.
  watching.failStep = [&](AtomicWrite::Step step, const fs::path&) {
    steps.push_back(step);
    return 0;
  };
  GameEnvironment::write("a.exe", BottleID::games(), {{"WINENCPU", "3"}}, watching);
  using Step = AtomicWrite::Step;
  // sync has to come before rename, so that the name never points at contents that aren't on the
  // disk yet. The folder is synced last, because the rename is a change to the folder.
  EXPECT_EQ(steps, (std::vector<Step>{Step::create, Step::write, Step::sync, Step::rename,
                                      Step::syncFolder}));
  const std::string newer = testing::readFile(file);
  EXPECT_NE(newer, older);

  AtomicWrite::Options failing;
  failing.failStep = [](AtomicWrite::Step step, const fs::path&) {
    return step == AtomicWrite::Step::sync ? EIO : 0;
  };
  try {
    GameEnvironment::write("a.exe", BottleID::games(), {{"WINENCPU", "4"}}, failing);
    FAIL() << "a file that isn't on the disk replaced the older one";
  } catch (const OmbrelError& error) {
    // The ending is the system's text for EIO, taken from the error the hook returned.
    EXPECT_EQ(error.message(), "Couldn’t write the environment for a.exe: Input/output error.");
  }
  EXPECT_EQ(testing::readFile(file), newer);
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) entries.push_back(entry);
  // The list holds just the older file, so the temporary made before the failed sync was removed.
  EXPECT_EQ(entries, std::vector<fs::path>{file});
}

TEST(GameEnvironmentFile, SameBytesWhateverTheOrder) {
  testing::TempDataRoot root;
  const fs::path file =
      *GameEnvironment::write("a.exe", BottleID::games(), {{"WINENCPU", "2"}, {"MTL_HUD_X", "1"}});
  const std::string first = testing::readFile(file);
  GameEnvironment::write("a.exe", BottleID::games(), {{"MTL_HUD_X", "1"}, {"WINENCPU", "2"}});
  EXPECT_EQ(testing::readFile(file), first);
}

TEST(GameEnvironmentFile, TheEnginesLimits) {
  testing::TempDataRoot root;
  // The text for no pairs is the header line alone, so its size is what remains fixed in the sum
  // below.
  const std::size_t header = GameEnvironment::text({}).size();
  const std::string key = "DXMT_DISPLAY_LOG";
  // header + key + "=" + value + "\n" is exactly the limit.
  const std::string fits(GameEnvironment::maxBytes - header - key.size() - 2, 'v');
  const fs::path file = *GameEnvironment::write("a.exe", BottleID::games(), {{key, fits}});
  EXPECT_EQ(fs::file_size(file), GameEnvironment::maxBytes);
  try {
    GameEnvironment::write("a.exe", BottleID::games(), {{key, fits + "v"}});
    FAIL() << "a text over the limit was written";
  } catch (const OmbrelError& error) {
    // The text is one byte over the limit and the message gives its full size, 16385, so the limit
    // itself is 16384 and a text of exactly that size is accepted.
    EXPECT_EQ(error.message(),
              "The environment for a.exe is larger than the engine reads (16385 bytes).");
  }
  EXPECT_EQ(fs::file_size(file), GameEnvironment::maxBytes) << "the older file stays";
}

TEST(GameEnvironmentFile, PathLimit) {
  // A data root deep enough that a path of 1,023 bytes is one of 1,024 plus one character.
  testing::TempDir base;
  const std::string stem(100, 'n');
  // These are the bytes that follow the data root: 16 for the folders with their slashes, 100 for
  // the stem and 4 for ".env", 120 in all.
  const std::size_t rest = std::string("/game-env/games/").size() + stem.size() + 4;
  fs::path deepRoot = base.path();
  // A round adds 201 bytes, a slash and 200 letters. The path is spread over several folders
  // because Linux file systems commonly limit a single name to 255 bytes.
  while (deepRoot.string().size() + 201 + rest < GameEnvironment::maxPathBytes) {
    deepRoot /= std::string(200, 'd');
  }
  // The last folder fills the gap exactly; the 1 taken off is for the slash that joins it.
  deepRoot /= std::string(GameEnvironment::maxPathBytes - rest - deepRoot.string().size() - 1, 'e');
  fs::create_directories(deepRoot);
  testing::ScopedEnv environment("OMBREL_DATA_ROOT", deepRoot.string());
  // The variable has to be set before this reset, so that the data root is worked out anew from
  // it.
  Paths::resetDataRootForTesting();
  const BottleID deep = BottleID::games();
  // The rest is meaningless unless the path has exactly the longest allowed length, so the test
  // stops here if it doesn't.
  ASSERT_EQ((GameEnvironment::folder(deep) / (stem + ".env")).string().size(),
            GameEnvironment::maxPathBytes);
  EXPECT_NO_THROW(GameEnvironment::write(stem + ".exe", deep, {{"WINENCPU", "1"}}));
  try {
    // One more letter in the name makes the path one byte too long, which is the smallest step
    // over the limit.
    GameEnvironment::write(stem + "n.exe", deep, {{"WINENCPU", "1"}});
    FAIL() << "a path over the limit was written";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(),
              "The environment file path for " + stem + "n.exe is too long for the engine.");
  }
  Paths::resetDataRootForTesting();
}

TEST(GameEnvironmentFile, ParseRules) {
  // A carriage return at the end of a line is removed, comments and lines without "=" are skipped,
  // and PATH is refused on reading too. Of two values for one key the later wins, and the last
  // line needs no line break.
  EXPECT_EQ(GameEnvironment::parse("MTL_HUD_ENABLED=1\r\n# MTL_HUD_X=1\nPATH=/bin\nnoequals\n"
                                   "WINENCPU=1\nWINENCPU=2"),
            (Environment{{"MTL_HUD_ENABLED", "1"}, {"WINENCPU", "2"}}));
  // A byte that isn't valid UTF-8 becomes U+FFFD, so the pair is kept with a changed value instead
  // of being lost.
  EXPECT_EQ(GameEnvironment::parse("DXMT_DISPLAY_LOG=\xff"),
            (Environment{{"DXMT_DISPLAY_LOG", "\xEF\xBF\xBD"}}));
}

TEST(GameEnvironmentFile, RemoveIgnoresWhatIsNotThere) {
  testing::TempDataRoot root;
  const fs::path file = *GameEnvironment::write("a.exe", BottleID::games(), {{"WINENCPU", "2"}});
  GameEnvironment::remove("a.exe", BottleID::games());
  EXPECT_FALSE(fs::exists(file));
  GameEnvironment::remove("a.exe", BottleID::games());
  // An unusable name is ignored here, although write throws for it.
  GameEnvironment::remove("", BottleID::games());
}

}  // namespace
}  // namespace ombrel
