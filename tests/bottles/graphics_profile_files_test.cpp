/*
 * Runs DXMTConfig against real files below a temporary data root and checks what it writes,
 * removes and logs. The fixture builds a small engine with a base profile; a test sets up files,
 * preferences and the answers in a Surroundings, calls update(), then reads back the .conf files
 * and the engine log. By default the fake compiler adds a line naming the games and canvas it was
 * asked for, so a profile's text shows which request produced it. Later tests call single steps
 * directly: cleaning the shared profile, deciding whether a session still reads it, withdrawing
 * MetalFX and finding a line's key.
 */
#include "bottles/graphics_profile_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/issue_code.h"
#include "bottles/bottle.h"
#include "bottles/bottle_environment.h"
#include "core/game.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "fake_bottle_services.h"
#include "platform/displays.h"
#include "support/data_root.h"
#include "support/fake_engine.h"
#include "support/file_holder.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::FakeServices;
using testing::loggedEvents;
using testing::makeGame;
using testing::readFile;
using testing::writeFile;

// The engine's section has to be in here, since update() refuses a profile without it. The closing
// newline lets a test append another section directly.
const std::string base = "[Overwatch.exe]\ndxgi.fullscreenCanvasWidth = 1\n";

// Reports one fixed size as both the screen and the mode, so a fit doesn't depend on the display
// of the machine that runs the test.
class MainDisplay final : public Displays {
 public:
  MainDisplay(std::int64_t width, std::int64_t height) : mode_{width, height} {}
  std::optional<Screen> firstScreen() const override {
    return Screen{double(mode_.width), double(mode_.height), 0};
  }
  std::optional<Mode> mainDisplayMode() const override { return mode_; }

 private:
  Mode mode_;
};

// Gives the bottle of each engine log entry with this event, in log order. An entry without a
// bottle still adds an empty string, so the size of the result counts the events.
std::vector<std::string> events(std::string_view name) {
  std::vector<std::string> bottles;
  for (const auto& entry : loggedEvents("engine")) {
    if (entry.at("event") == name) {
      bottles.push_back(entry.contains("bottle") ? entry.at("bottle").get<std::string>() : "");
    }
  }
  return bottles;
}

class GraphicsProfileTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the log folder is created below the temporary
  // root and not in the user's own data.
  GraphicsProfileTest() { fs::create_directories(Paths::logs()); }

  // Passing nullopt builds an engine that has no profile at all. The folder stays on disk after
  // the local FakeEngine is gone, which the tests rely on.
  fs::path makeEngine(std::optional<std::string> profile = base) {
    testing::FakeEngine::Options options;
    options.dxmtConfig = std::move(profile);
    testing::FakeEngine fake(Paths::runtime("1.0").value(), options);
    return fake.folder();
  }

  // Neutral answers: the fit hands a size back unchanged and the default is 1920x1200, so a test
  // that sets no fullscreen size expects that canvas. Tests replace single answers, such as
  // bottleExists, before calling update().
  DXMTConfig::Surroundings surroundings(bool stillRead = false) {
    DXMTConfig::Surroundings result;
    result.sharedStillRead = [stillRead] { return stillRead; };
    result.fit = [](std::int64_t width, std::int64_t height) { return Resolution{width, height}; };
    result.defaultSize = std::pair<std::int64_t, std::int64_t>{1920, 1200};
    return result;
  }

  void update(const std::vector<Game>& games, const BottleID& bottle,
              const DXMTConfig::Surroundings& around) {
    DXMTConfig::update(engine, preferences, games, PowerState(), bottle, fakes.services(), around);
  }

  // Order matters here: makeEngine() asks Paths for its folder, so root must be constructed before
  // engine.
  testing::TempDataRoot root;
  FakeServices fakes;
  fs::path engine = makeEngine();
  Preferences preferences;
};

TEST_F(GraphicsProfileTest, BaseProfileMustBeTheEnginesOwn) {
  struct Case {
    const char* name;
    std::optional<std::string> profile;
  };
  // Each profile fails for one reason. The last one does have the engine's section, but the bytes
  // ff and fe can't occur in UTF-8.
  const Case cases[] = {
      {"missing", std::nullopt},
      {"without the engine's section", "[Game.exe]\nd3d11.asyncPipelines = True\n"},
      {"not UTF-8", "[Overwatch.exe]\n\xff\xfe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both folders go before the rebuild, so a case can't pass on files left by the previous one.
    fs::remove_all(engine);
    fs::remove_all(Paths::runtimes() / ".1.0.fake");
    engine = makeEngine(c.profile);
    try {
      update({}, BottleID::steam(), surroundings());
      FAIL() << "the update went on";
    } catch (const OmbrelError& error) {
      EXPECT_STREQ(error.what(),
                   "The engine is missing its graphics profile. Use Repair Engine in Settings.");
      EXPECT_EQ(error.code(), IssueCode::engineDamaged);
    }
    // The profile is checked before anything is written, so a refused update leaves no file
    // behind.
    EXPECT_FALSE(fs::exists(DXMTConfig::folder() / "steam.conf"));
  }
}

TEST_F(GraphicsProfileTest, WritesTheBottlesProfileFromItsOwnGames) {
  std::vector<Game> games = {makeGame("a", BottleID::steam(), "a.exe"),
                             makeGame("b", BottleID::games(), "b.exe"),
                             makeGame("c", BottleID::steam(), "c.exe")};
  update(games, BottleID::steam(), surroundings());
  // Game b belongs to another bottle and must not show up in the list, which keeps the order of
  // the games passed in.
  EXPECT_EQ(readFile(DXMTConfig::folder() / "steam.conf"), base + "\n# games a,c canvas 1920x1200");
  ASSERT_FALSE(fakes.compiler->profileCalls.empty());
  EXPECT_EQ(fakes.compiler->profileCalls[0].base, base);
  EXPECT_TRUE(fakes.compiler->profileCalls[0].includeDefaults);
  EXPECT_FALSE(fs::exists(DXMTConfig::folder() / "games.conf"))
      << "no profile for a bottle before its first update";
}

TEST_F(GraphicsProfileTest, FullscreenSizeIsAnOfferedSizeFittedToTheMainDisplay) {
  struct Case {
    const char* name;
    std::int64_t width, height;
    std::int64_t displayWidth, displayHeight;  // points
    std::string canvas;
  };
  // Sizes of the display are in points, and 2560x1440 still counts as fitting 1728x1117, so points
  // aren't the limit themselves. In the last case 3840x2400 has the ratio 1.6 and becomes
  // 2560x1600, which has the same ratio.
  const Case cases[] = {
      {"an offered size that fits", 2560, 1440, 1728, 1117, "2560x1440"},
      {"not an offered size: the default", 2560, 1080, 1728, 1117, "1920x1200"},
      {"too large: the largest of the same shape", 3840, 2400, 1440, 900, "2560x1600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    preferences.fullscreenWidth = c.width;
    preferences.fullscreenHeight = c.height;
    auto around = surroundings();
    MainDisplay display(c.displayWidth, c.displayHeight);
    around.fit = [&display](std::int64_t width, std::int64_t height) {
      return Resolution::fittedToMainDisplay(width, height, display);
    };
    update({}, BottleID::steam(), around);
    EXPECT_EQ(readFile(DXMTConfig::folder() / "steam.conf"),
              base + "\n# games  canvas " + c.canvas);
  }
}

TEST_F(GraphicsProfileTest, OtherBottlesProfilesAreRewrittenOrRemoved) {
  fs::path folder = DXMTConfig::folder();
  writeFile(folder / "games.conf", "old");
  writeFile(folder / "import-gone.conf", "old");
  writeFile(folder / "Not A Bottle.conf", "old");
  writeFile(folder / ".hidden.conf", "old");
  writeFile(folder / "notes.txt", "old");
  auto around = surroundings();
  // This answer decides between rewriting and removing another bottle's profile. A name that is no
  // valid bottle ID is removed as well, while dot files and other extensions are left alone.
  around.bottleExists = [](const BottleID& id) { return id == BottleID::games(); };

  update({makeGame("g", BottleID::games(), "g.exe")}, BottleID::steam(), around);

  EXPECT_EQ(readFile(folder / "games.conf"), base + "\n# games g canvas 1920x1200");
  EXPECT_FALSE(fs::exists(folder / "import-gone.conf"));
  EXPECT_FALSE(fs::exists(folder / "Not A Bottle.conf"));
  EXPECT_EQ(readFile(folder / ".hidden.conf"), "old");
  EXPECT_EQ(readFile(folder / "notes.txt"), "old");
  // The order is fixed, with capital N sorting before small i.
  EXPECT_EQ(events("dxmt.removed-gone-bottle"),
            (std::vector<std::string>{"Not A Bottle", "import-gone"}));
}

TEST_F(GraphicsProfileTest, AFolderSwappedForALinkOnceHeldIsNeverWrittenThrough) {
  const fs::path folder = DXMTConfig::folder();
  writeFile(folder / "games.conf", "old");
  writeFile(folder / "import-gone.conf", "old");
  // The player's folder, holding a profile of another bottle's name and one of a gone bottle.
  testing::TempDir players;
  writeFile(players / "games.conf", "the player's");
  writeFile(players / "import-gone.conf", "the player's");
  const fs::path moved = root.path() / "dxmt-moved";
  bool swapped = false;
  auto around = surroundings();
  // Asked once this bottle's profile is written in the held folder, before the others are.
  around.bottleExists = [&](const BottleID& id) {
    // The callback runs once for each bottle asked about, so the flag keeps a second call from
    // renaming the new link.
    if (!swapped) {
      fs::rename(folder, moved);
      fs::create_directory_symlink(players.path(), folder);
      swapped = true;
    }
    return id == BottleID::games();
  };

  update({makeGame("g", BottleID::games(), "g.exe")}, BottleID::steam(), around);

  // Without this check the test would also pass if the callback had never run and no swap had
  // happened.
  ASSERT_TRUE(swapped);
  EXPECT_EQ(readFile(players / "games.conf"), "the player's");
  EXPECT_EQ(readFile(players / "import-gone.conf"), "the player's");
  EXPECT_EQ(testing::folderNames(players.path()),
            (std::vector<std::string>{"games.conf", "import-gone.conf"}));
  // The rewrite and the removal both land in the renamed folder: update() works on the folder it
  // holds open, not on whatever its path now names.
  EXPECT_EQ(readFile(moved / "games.conf"), base + "\n# games g canvas 1920x1200");
  EXPECT_FALSE(fs::exists(moved / "import-gone.conf"));
}

TEST_F(GraphicsProfileTest, AProfileThatCantBeWrittenFailsOnlyForItsOwnBottle) {
  fs::path folder = DXMTConfig::folder();
  // A folder that isn't empty stands where the file should go, so writing games.conf fails.
  // Answering true for all bottles makes it a write and not a removal.
  fs::create_directories(folder / "games.conf" / "in-the-way");
  auto around = surroundings();
  around.bottleExists = [](const BottleID&) { return true; };

  EXPECT_NO_THROW(update({}, BottleID::steam(), around));
  EXPECT_EQ(events("dxmt.write-failed"), (std::vector<std::string>{"games"}));
  EXPECT_TRUE(fs::exists(folder / "steam.conf"));

  // The same obstacle is only logged while another bottle is updated, but throws when the bottle
  // being updated is the one that can't get its profile.
  EXPECT_THROW(update({}, BottleID::games(), around), fs::filesystem_error);
  EXPECT_EQ(readFile(folder / "steam.conf"), base + "\n# games  canvas 1920x1200")
      << "the other bottles wait for an update that can write its own profile";
}

TEST_F(GraphicsProfileTest, SharedProfileIsCleanedWhileReadAndRemovedOnceNot) {
  const fs::path shared = Paths::dxmtSharedConfig();
  // Without the describing line the compiler's text is the profile alone, so the shared file can
  // be compared exactly.
  fakes.compiler->describeRequest = false;
  const std::string withMetalFX = base + "[Game.exe]\ndxgi.metalfxDLSS = True\nDXMT.NGXD3D12=1";
  fakes.compiler->profileCalls.clear();

  writeFile(shared, "stale");
  fs::path engineProfile = engine / "config" / "dxmt.conf";
  writeFile(engineProfile, withMetalFX);
  update({}, BottleID::steam(), surroundings(true));
  // The stale text is replaced by the engine's profile, less its two MetalFX lines. They were the
  // last ones, so the text now ends at the section name without a newline.
  EXPECT_EQ(readFile(shared), base + "[Game.exe]");
  EXPECT_EQ(events("dxmt.shared-cleaned").size(), 1u);

  update({}, BottleID::steam(), surroundings(true));
  EXPECT_EQ(events("dxmt.shared-cleaned").size(), 1u) << "an unchanged text is not written";

  update({}, BottleID::steam(), surroundings(false));
  EXPECT_FALSE(fs::exists(shared));
  auto removed = loggedEvents("engine").back();
  EXPECT_EQ(removed.at("event"), "dxmt.shared-removed");
  EXPECT_EQ(removed.at("still_read"), false);

  // Never made when there is none.
  update({}, BottleID::steam(), surroundings(true));
  EXPECT_FALSE(fs::exists(shared));
}

TEST_F(GraphicsProfileTest, CleanSharedOnItsOwn) {
  testing::TempDir folder;
  fs::path shared = folder / "dxmt.conf";
  writeFile(shared, "[A.exe]\ndxgi.metalfxDLSS = 1\nkeep = 1");
  DXMTConfig::cleanShared(shared, true, std::nullopt);
  EXPECT_EQ(readFile(shared), "[A.exe]\nkeep = 1") << "cleaned from its own text";
  // A file no longer read is removed even when a new text is handed in.
  DXMTConfig::cleanShared(shared, false, std::string("x"));
  EXPECT_FALSE(fs::exists(shared));
  EXPECT_NO_THROW(DXMTConfig::cleanShared(shared, true, std::nullopt));
}

TEST_F(GraphicsProfileTest, ASessionReadsTheSharedProfileUnlessItsFingerprintSaysOtherwise) {
  const std::string own = zDrivePath(Paths::dxmtConfig("steam").value());
  struct Case {
    const char* name;
    std::optional<std::map<std::string, std::string>> saved;
    std::map<std::string, std::string> fingerprints;
    bool readsShared;
  };
  // An unknown state counts as reading the shared profile, which keeps that file in place. The
  // last three cases save the same empty map, so the fingerprint alone decides, compared in the
  // form zDrivePath gives.
  const Case cases[] = {
      {"nothing saved", std::nullopt, {}, true},
      {"saved without environment", std::map<std::string, std::string>{}, {}, true},
      {"started with its own profile",
       std::map<std::string, std::string>{},
       {{"DXMT_CONFIG_FILE", own}},
       false},
      {"started with the shared one",
       std::map<std::string, std::string>{},
       {{"DXMT_CONFIG_FILE", zDrivePath(Paths::dxmtSharedConfig())}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes.sessions->fingerprints = c.fingerprints;
    EXPECT_EQ(DXMTConfig::readsShared(BottleID::steam(), c.saved, fakes.services()), c.readsShared);
  }
}

TEST_F(GraphicsProfileTest, SharedStillReadLooksAtRunningBottlesOnly) {
  Bottle steam(Store::steam);
  fs::create_directories(steam.prefix());
  // Neither a hidden folder nor one whose name is no bottle ID may upset the walk over the
  // bottles.
  fs::create_directories(Paths::bottles() / ".hidden");
  fs::create_directories(Paths::bottles() / "Not A Bottle");
  EXPECT_FALSE(DXMTConfig::sharedStillRead(fakes.services())) << "no server runs";

  // The note has to be in place before serverLockPath() is asked. The holder then keeps the lock
  // file until the test ends, so the bottle counts as running in both checks below.
  writeFile(steam.prefix() / Bottle::serverFolderNoteName, "wine-shared");
  testing::FileHolder server(*steam.serverLockPath());
  EXPECT_TRUE(DXMTConfig::sharedStillRead(fakes.services())) << "no saved fingerprint";

  fakes.sessions->saved = std::map<std::string, std::string>{};
  fakes.sessions->fingerprints = {
      {"DXMT_CONFIG_FILE", zDrivePath(Paths::dxmtConfig("steam").value())}};
  EXPECT_FALSE(DXMTConfig::sharedStillRead(fakes.services()));
}

TEST_F(GraphicsProfileTest, WithdrawingMetalFXTouchesOnlyTheNamedSections) {
  fs::path folder = DXMTConfig::folder();
  // The same key stands before any section, in the named section and in another one. Just the
  // middle one may go, although section and keys differ in case and one line is indented.
  const std::string text =
      "dxgi.metalfxDLSS = 1\n[Game.exe]\nDXGI.METALFXDLSS = True\n  dxmt.ngxD3D12 = 1\nkeep = 1\n"
      "[Other.exe]\ndxgi.metalfxDLSS = 1\n";
  writeFile(folder / "steam.conf", text);

  DXMTConfig::withdrawMetalFX({"game.EXE"}, BottleID::steam(), folder);
  EXPECT_EQ(readFile(folder / "steam.conf"),
            "dxgi.metalfxDLSS = 1\n[Game.exe]\nkeep = 1\n[Other.exe]\ndxgi.metalfxDLSS = 1\n");
  EXPECT_EQ(events("dxmt.metalfx-withdrawn"), (std::vector<std::string>{"steam"}));

  // Three ways to have nothing to do: the keys are already gone, no program is named, and the
  // bottle has no profile file.
  DXMTConfig::withdrawMetalFX({"Game.exe"}, BottleID::steam(), folder);
  DXMTConfig::withdrawMetalFX({}, BottleID::steam(), folder);
  DXMTConfig::withdrawMetalFX({"Game.exe"}, BottleID::games(), folder);
  EXPECT_EQ(events("dxmt.metalfx-withdrawn").size(), 1u) << "nothing to withdraw, nothing logged";
}

TEST(MetalFXKeys, KeysAndLines) {
  struct Case {
    std::string line;
    std::string key;
  };
  // Leading equals signs and blanks are skipped and the key ends at the next equals sign, so
  // "==key=value" gives "key". A comment's key keeps its "# ", so it doesn't match a MetalFX key
  // and the line survives below.
  const Case cases[] = {
      {"dxgi.metalfxDLSS = True", "dxgi.metalfxDLSS"},
      {"==key=value", "key"},
      {"\t key \t", "key"},
      {"===", ""},
      {"# dxgi.metalfxDLSS = 1", "# dxgi.metalfxDLSS"},
  };
  for (const Case& c : cases) EXPECT_EQ(EngineSettingsCompiler::keyOfLine(c.line), c.key) << c.line;

  EXPECT_EQ(EngineSettingsCompiler::withoutMetalFXKeys(
                "a = 1\ndxgi.metalfxdlss=1\n# dxgi.metalfxDLSS = 1\n  DXMT.ngxD3D12 = 1\n"),
            "a = 1\n# dxgi.metalfxDLSS = 1\n");
  EXPECT_EQ(EngineSettingsCompiler::withoutMetalFXKeys(""), "");
}

}  // namespace
}  // namespace ombrel
