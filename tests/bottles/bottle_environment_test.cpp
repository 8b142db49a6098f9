/*
 * These tests pin down the environment a Bottle hands to Wine: a base layer, then the tool, play
 * and launch environments built on it. A typical test fills the fakes, takes services from them,
 * calls a Bottle method and looks up entries, often letting two layers set the same key to show
 * which wins. The catalog provider and the MangoHud root are process-wide, so the fixture and
 * MangoHudAt reset them when they finish. Later tests cover catalog games, text size, a running
 * session's debug logging, and the rules for variables a player may set.
 */
#include "bottles/bottle_environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "bottles/bottle.h"
#include "core/catalog.h"
#include "core/game.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "engine/engine_features.h"
#include "fake_bottle_services.h"
#include "platform/dbus.h"
#include "platform/game_mode.h"
#include "platform/mangohud.h"
#include "support/data_root.h"
#include "support/file_holder.h"
#include "support/private_bus.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::FakeServices;
using testing::makeGame;
using testing::writeFile;
using Environment = Bottle::Environment;

// WINEDEBUG as expected with debug logging on and no plan, or with the crashes preset. The
// graphics and store presets append to this string, so a change here shifts those expectations
// too.
const std::string crashesDebug = "fixme-all,+timestamp,+pid,+loaddll,+taskkill";

// Builds a catalog entry with a title derived from the id, so "ow" gives "ow title". A nullopt
// home makes a profile of no store, which Bottle::catalogGames leaves out.
TuningProfile profile(std::string id, std::optional<Store> home, std::vector<std::string> exes,
                      bool usesCanvas = false, bool rawMouse = false) {
  TuningProfile result;
  result.id = std::move(id);
  result.title = result.id + " title";
  result.home = home;
  result.match.exeNames = std::move(exes);
  result.usesCanvas = usesCanvas;
  result.defaults.rawMouse = rawMouse;
  return result;
}

// MangoHud's libraries where the app looks for them, or none; the machine's own stay out.
class MangoHudAt {
 public:
  // The root is set in both cases: without the files it points at an empty folder, which is what
  // keeps an installed MangoHud from being found. The libraries are empty files, so a lookup can
  // go by their presence alone.
  explicit MangoHudAt(bool present) {
    if (present) {
      writeFile(dir_ / "lib/x86_64-linux-gnu/mangohud/libMangoHud.so", "");
      writeFile(dir_ / "lib/x86_64-linux-gnu/mangohud/libMangoHud_dlsym.so", "");
    }
    MangoHud::setRoot(dir_.path());
  }
  // The destructor body runs before dir_ is destroyed, so the static root is reset before its
  // folder goes away.
  ~MangoHudAt() { MangoHud::setRoot(std::nullopt); }
  std::string path() const { return dir_.path().string(); }

 private:
  testing::TempDir dir_;
};

class BottleEnvironmentTest : public ::testing::Test {
 protected:
  // Starting from an empty catalog means a test that doesn't call useCatalog sees no profiles,
  // whatever the app ships with.
  void SetUp() override { useCatalog({}); }
  // The provider is static and would outlive the test; dropping it also lets go of the profiles
  // its lambda holds.
  void TearDown() override { Catalog::setProvider(nullptr); }

  // The lambda keeps its own shared_ptr, so the profiles live as long as the provider is
  // installed. A second call replaces the whole list rather than adding to it.
  void useCatalog(std::vector<TuningProfile> profiles) {
    auto shared = std::make_shared<const std::vector<TuningProfile>>(std::move(profiles));
    Catalog::setProvider([shared] { return shared; });
  }

  // A bottle that hands its programs no controller list, unless a test gives it one.
  static Bottle bottle(BottleID id) {
    Bottle result(std::move(id));
    // A usable list adds SDL_GAMECONTROLLERCONFIG_FILE, an entry the exact comparison of the base
    // layer doesn't expect.
    result.controllerList = std::nullopt;
    return result;
  }

  // An engine folder whose runtime.json declares the features.
  fs::path engine(const std::vector<std::string>& features = {}) {
    // Every call names the same version folder, so two engines with different features can't stand
    // side by side in one test.
    fs::path folder = Paths::runtime("1.0").value();
    // The vector becomes a JSON array even when it is empty, so an engine without features is
    // written as [] and not as null.
    nlohmann::json names = features;
    writeFile(
        folder / "runtime.json",
        nlohmann::json{{"version", "1.0"}, {"files", nlohmann::json::object()}, {"features", names}}
            .dump());
    return folder;
  }

  static Preferences debugOn() {
    Preferences preferences;
    preferences.debugLogging = true;
    return preferences;
  }

  // Members are destroyed in reverse order, so the data root outlives the fakes declared after it.
  testing::TempDataRoot root;
  FakeServices fakes;
};

TEST_F(BottleEnvironmentTest, BaseLayerIsTheFixedEntriesAndNothingOfTheAppsOwn) {
  // This variable is missing from the expected map, so copying the app's environment wholesale
  // would fail the comparison.
  testing::ScopedEnv leak("OMBREL_SHOULD_NOT_LEAK", "1");
  // The session's display, sound server and bus reach every Windows program; nothing else
  // of the app's own environment does.
  testing::ScopedEnv display("DISPLAY", ":7");
  testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/dbus-q7,guid=1");
  testing::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-1");
  testing::ScopedEnv authority("XAUTHORITY", "/run/user/1000/xauth_q");
  testing::ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
  testing::ScopedEnv pulse("PULSE_SERVER", "unix:/run/user/1000/pulse/native");
  // These two are cleared because the expected map has no entry for them; a value from the machine
  // running the test must not influence the result.
  testing::ScopedEnv cookie("PULSE_COOKIE", std::nullopt);
  testing::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  // The app's own HOME is made to differ from the data root's home folder, so the HOME expected
  // below can't be an inherited one.
  testing::ScopedEnv home("HOME", (root / "user").string());
  fs::path folder = engine();
  Environment base = bottle(BottleID::steam()).baseEnvironment(folder, EngineFeatures::none());
  const fs::path data = root.path();
  // The maps are compared whole, so an extra entry fails just as a missing one does: whoever adds
  // a variable to the base layer has to list it here. DXMT_CONFIG_FILE is the one path in Windows
  // form; the others stay Unix paths.
  const Environment expected = {
      {"DISPLAY", ":7"},
      {"WAYLAND_DISPLAY", "wayland-1"},
      {"XAUTHORITY", "/run/user/1000/xauth_q"},
      {"XDG_RUNTIME_DIR", "/run/user/1000"},
      {"PULSE_SERVER", "unix:/run/user/1000/pulse/native"},
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/dbus-q7,guid=1"},
      {"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"},
      {"HOME", (data / "home").string()},
      {"USER", "player"},
      {"TMPDIR", (data / "tmp").string()},
      {"WINEPREFIX", (data / "bottles" / "steam").string()},
      {"WINEARCH", "win64"},
      {"WINESERVER", (folder / "bin" / "wineserver").string()},
      {"WINELOADER", (folder / "bin" / "wine").string()},
      {"WINEDEBUG", "-all"},
      {"WINEESYNC", "0"},
      {"WINEMSYNC", "1"},
      {"WINE_SIMULATE_WRITECOPY", "1"},
      {"ROSETTA_ADVERTISE_AVX", "1"},
      {"CX_GRAPHICS_BACKEND", "dxmt"},
      {"CX_ACTIVE_GRAPHICS_BACKEND", "dxmt"},
      {"DXMT_CONFIG_FILE", zDrivePath(data / "dxmt" / "steam.conf")},
      {"DXMT_LOG_LEVEL", "error"},
      {"DXMT_LOG_PATH", "none"},
      {"DXMT_PREPARE_SHADERS", "1"},
      {"DXMT_USE_DEFAULT_METAL_CACHE", "1"},
      {"DXMT_CANVAS_DRAWABLES", "3"},
      {"DXMT_CANVAS_OVERLAY", "0"},
      {"WINEMAC_INPUT_STATS", (data / "logs" / "input" / "steam").string()},
  };
  EXPECT_EQ(base, expected);
}

// HOME is Wine's to write below: a link planted in the home folder's place is never handed
// to Wine, and nothing is started; the app's own folder is made when it is missing.
TEST_F(BottleEnvironmentTest, TheHomeFolderIsHandedOutOnlyAsTheAppsOwn) {
  fs::path folder = engine();
  const Bottle steam = bottle(BottleID::steam());
  // Removed first, so that the folder found below must have been made by baseEnvironment itself.
  fs::remove_all(root / "home");
  EXPECT_EQ(steam.baseEnvironment(folder, EngineFeatures::none()).at("HOME"),
            (root.path() / "home").string());
  // symlink_status doesn't follow links, so a link to a directory would not pass for the real
  // folder.
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(root / "home")));

  // Stands for a folder outside the data root. It is still empty at the end, which shows that
  // nothing was written through the link.
  testing::TempDir player;
  // The call above has just made a real folder here, and a link can't be created over an existing
  // name.
  fs::remove_all(root / "home");
  fs::create_directory_symlink(player.path(), root / "home");
  // The refusal has to be an OmbrelError whose message names the home path; an exception of
  // another type leaves the try block and fails the test.
  try {
    steam.baseEnvironment(folder, EngineFeatures::none());
    ADD_FAILURE() << "a home folder that is a link was handed to Wine";
  } catch (const OmbrelError& error) {
    EXPECT_NE(error.message().find((root.path() / "home").string()), std::string::npos)
        << error.message();
  }
  EXPECT_TRUE(fs::is_empty(player.path()));
}

TEST_F(BottleEnvironmentTest, BaseLayerEntriesThatDependOnFeaturesAndBottle) {
  // Battle.net's one profile uses the canvas, Steam has one that does and one that doesn't, and
  // "loose" belongs to no store. With the gate feature, WINEMAC_CANVAS_MODES is therefore expected
  // for Battle.net, but not for Steam or for the games bottle.
  useCatalog({profile("ow", Store::battlenet, {"Overwatch.exe"}, true),
              profile("cs", Store::steam, {"cs2.exe"}, true),
              profile("dota", Store::steam, {"dota2.exe"}, false),
              profile("loose", std::nullopt, {"loose.exe"}, true)});
  // This runtime.json declares nothing; each case passes its features as the second argument of
  // baseEnvironment instead.
  fs::path folder = engine();
  const std::string gameEnv = (root.path() / "game-env").string();
  struct Case {
    const char* name;
    BottleID bottle;
    std::vector<std::string> features;
    std::map<std::string, std::optional<std::string>> entries;  // nullopt: absent
  };
  // A case lists just the entries it is about, and the rest of the map goes unchecked. The
  // game-env folder is kept per bottle, hence the "/games" at the end of the expected value.
  const Case cases[] = {
      {"input clock: no input statistics",
       BottleID::games(),
       {"input-clock"},
       {{"WINEMAC_INPUT_STATS", std::nullopt}}},
      {"game-env",
       BottleID::games(),
       {"game-env", "input-clock"},
       {{"OMBREL_GAME_ENV_DIR", gameEnv + "/games"}}},
      {"no game-env", BottleID::games(), {}, {{"OMBREL_GAME_ENV_DIR", std::nullopt}}},
      {"Battle.net",
       BottleID::battlenet(),
       {},
       {{"CX_HACK_FILESYSTEM_TYPE", "1"}, {"LC_ALL", std::nullopt}}},
      {"Battle.net China",
       BottleID::battlenetCN(),
       {},
       {{"CX_HACK_FILESYSTEM_TYPE", "1"}, {"LC_ALL", "zh_CN.UTF-8"}}},
      {"Steam", BottleID::steam(), {}, {{"CX_HACK_FILESYSTEM_TYPE", std::nullopt}}},
      {"canvas gate, every profile of the bottle uses the canvas",
       BottleID::battlenet(),
       {"canvas-modes-gate"},
       {{"WINEMAC_CANVAS_MODES", "1"}}},
      {"canvas gate, one profile of the bottle doesn't",
       BottleID::steam(),
       {"canvas-modes-gate"},
       {{"WINEMAC_CANVAS_MODES", std::nullopt}}},
      {"canvas gate, a bottle no profile names",
       BottleID::games(),
       {"canvas-modes-gate"},
       {{"WINEMAC_CANVAS_MODES", std::nullopt}}},
      {"canvas without the gate",
       BottleID::battlenet(),
       {},
       {{"WINEMAC_CANVAS_MODES", std::nullopt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Environment base = bottle(c.bottle).baseEnvironment(folder, EngineFeatures(c.features));
    for (const auto& [name, value] : c.entries) {
      auto item = base.find(name);
      if (value) {
        // ASSERT rather than EXPECT, because the next line dereferences the iterator. A failure
        // here ends the whole test, later cases included.
        ASSERT_NE(item, base.end()) << name;
        EXPECT_EQ(item->second, *value) << name;
      } else {
        EXPECT_EQ(item, base.end()) << name;
      }
    }
  }
}

TEST_F(BottleEnvironmentTest, BaseLayerReadsTheEnginesFeaturesItself) {
  // Without the features argument, baseEnvironment reads them from the folder's runtime.json. The
  // input-clock feature takes WINEMAC_INPUT_STATS away, so its absence shows that the file was
  // read.
  Environment base = bottle(BottleID::games()).baseEnvironment(engine({"input-clock"}));
  EXPECT_FALSE(base.contains("WINEMAC_INPUT_STATS"));
  EXPECT_TRUE(bottle(BottleID::games())
                  .baseEnvironment(Paths::runtime("missing").value())
                  .contains("WINEMAC_INPUT_STATS"))
      << "an unreadable runtime.json declares nothing";
}

TEST_F(BottleEnvironmentTest, ControllerListIsHandedOnOnlyWhenUsable) {
  testing::TempDir folder;
  writeFile(folder / "gamecontrollerdb.txt", "# mappings\n");
  fs::create_directories(folder / "a-folder");
  struct Case {
    const char* name;
    std::optional<fs::path> list;
    bool handedOn;
  };
  // An unusable list is left out without an error, so a broken path costs the player the mappings
  // and not the start of the program.
  const Case cases[] = {
      {"a readable file", folder / "gamecontrollerdb.txt", true},
      {"none", std::nullopt, false},
      {"missing", folder / "missing.txt", false},
      {"a folder", folder / "a-folder", false},
      {"a control character in the path", folder / "bad\nname.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file with the line end in its name really is created, so it is turned down for its name
    // and not for being missing.
    if (c.list && c.list->filename() == "bad\nname.txt") writeFile(*c.list, "x");
    Bottle games = bottle(BottleID::games());
    games.controllerList = c.list;
    Environment base = games.baseEnvironment(engine(), EngineFeatures::none());
    if (c.handedOn) {
      EXPECT_EQ(base.at("SDL_GAMECONTROLLERCONFIG_FILE"), c.list->string());
    } else {
      EXPECT_FALSE(base.contains("SDL_GAMECONTROLLERCONFIG_FILE"));
    }
  }
}

// The leading slash becomes "Z:\" and the other slashes become backslashes; spaces stay as they
// are, without quotes.
TEST(ZDrivePath, WindowsFormOfAPath) {
  EXPECT_EQ(zDrivePath("/Users/a/Library/Application Support/X/dxmt/steam.conf"),
            "Z:\\Users\\a\\Library\\Application Support\\X\\dxmt\\steam.conf");
  // The path is normalized first: "." goes, "b" and ".." cancel out, and the trailing slash is
  // dropped, which leaves /a/c and so Z:\a\c.
  EXPECT_EQ(zDrivePath("/a/./b/../c/"), "Z:\\a\\c");
}

// The games bottle belongs to no store, so its tools get no shader cache path and the compiler is
// never asked for store entries.
TEST_F(BottleEnvironmentTest, ToolEnvironmentOfABottleThatIsNoStores) {
  auto services = fakes.services();
  Environment tool = bottle(BottleID::games()).environment(engine(), Preferences(), services);
  // In Wine's override syntax "b" asks for the builtin DLL and "d" disables one, with groups
  // separated by semicolons. The winemenubuilder part belongs to this tool environment; the play
  // and launch tests expect it to be absent.
  EXPECT_EQ(tool.at("WINEDLLOVERRIDES"), "d3d11,dxgi,d3d10core,winemetal=b;winemenubuilder.exe=d");
  EXPECT_EQ(tool.at("WINEDEBUG"), "-all");
  // Compared with the function's own table and not with literals, so this checks that the entries
  // are merged, whatever their values are.
  for (const auto& [name, value] : Bottle::latencyEnvironment()) EXPECT_EQ(tool.at(name), value);
  EXPECT_FALSE(tool.contains("DXMT_SHADER_CACHE_PATH"));
  EXPECT_TRUE(fakes.compiler->storeCalls.empty());
}

TEST_F(BottleEnvironmentTest, ToolEnvironmentOfAStoreBottleIsItsPlayEnvironment) {
  // The profiles of two stores are interleaved, with one of no store at the end, so that picking
  // out Steam's is put to the test.
  useCatalog({profile("cs", Store::steam, {"cs2.exe"}), profile("ow", Store::battlenet, {"ow.exe"}),
              profile("dota", Store::steam, {"dota2.exe"}), profile("loose", std::nullopt, {})});
  fakes.compiler->storeEntries = {{"WINEDLLOVERRIDES", "from-the-compiler"},
                                  {"WINEMAC_MOUSELOOK", "cs2.exe"}};
  // The plan is never passed to environment() below; it has to be fetched from the tuning service.
  fakes.tuning->pending = TuningSessionPlan{GameID{"cs"}, root.path() / "tuning"};
  fakes.tuning->sessionEntries = {{"DXMT_LOG_PATH", "tuning"}};
  auto services = fakes.services();
  Bottle steam = bottle(BottleID::steam());
  fs::path folder = engine();

  Environment tool = steam.environment(folder, Preferences(), services);
  // Checked before playEnvironment is called for the comparison, since that call goes to the
  // compiler as well.
  ASSERT_EQ(fakes.compiler->storeCalls.size(), 1u);
  EXPECT_EQ(fakes.compiler->storeCalls[0], (std::vector<std::string>{"cs", "dota"}));
  EXPECT_EQ(tool.at("WINEDLLOVERRIDES"), "from-the-compiler");
  EXPECT_EQ(tool.at("DXMT_LOG_PATH"), "tuning") << "the pending plan is loaded";
  // catalogGames gives cs, ow and dota here, as "loose" has no store. Indexes 0 and 2 are
  // therefore Steam's two games, and index 1 is Battle.net's.
  EXPECT_EQ(tool, steam.playEnvironment(folder, Preferences(),
                                        {Bottle::catalogGames(Preferences())[0],
                                         Bottle::catalogGames(Preferences())[2]},
                                        fakes.tuning->pending, services));
}

TEST_F(BottleEnvironmentTest, DebugLayerReplacesTheDefaultInEveryEnvironment) {
  struct Case {
    const char* name;
    std::optional<DebugPreset> plan;
    std::string wineDebug;
    std::string logLevel;
  };
  // Having no plan counts as the crashes preset. The store preset adds network and certificate
  // channels but leaves DXMT at "error", the level of the base layer, where the other cases raise
  // it to "info".
  const Case cases[] = {
      {"no plan", std::nullopt, crashesDebug, "info"},
      {"crashes", DebugPreset::crashes, crashesDebug, "info"},
      {"graphics", DebugPreset::graphics, crashesDebug + ",warn+x11drv", "info"},
      {"store", DebugPreset::store,
       crashesDebug + ",+winhttp,+wininet,warn+secur32,warn+crypt,warn+chain", "error"},
  };
  fs::path folder = engine();
  Game game = makeGame("user:1", BottleID::games(), "game.exe");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The services are taken anew after the preset is set, so each case works with its own plan.
    fakes.debugLogging->preset = c.plan;
    auto services = fakes.services();
    // One environment each for a tool, a store client and a game: the debug layer must come out
    // the same in all three, although their defaults differ.
    const Environment environments[] = {
        bottle(BottleID::games()).environment(folder, debugOn(), services),
        bottle(BottleID::steam()).playEnvironment(folder, debugOn(), {}, std::nullopt, services),
        bottle(BottleID::games())
            .launchEnvironment(folder, debugOn(), game, std::nullopt, services),
    };
    for (const Environment& environment : environments) {
      EXPECT_EQ(environment.at("WINEDEBUG"), c.wineDebug);
      EXPECT_EQ(environment.at("DXMT_LOG_LEVEL"), c.logLevel);
    }
  }
  // The preset stays set while the preferences are the default ones, so the empty result comes
  // from debug logging being off.
  fakes.debugLogging->preset = DebugPreset::graphics;
  EXPECT_TRUE(Bottle::debugEnvironment(Preferences(), fakes.services()).empty())
      << "a plan means nothing while debug logging is off";
}

TEST_F(BottleEnvironmentTest, PlayEnvironmentLayers) {
  // The overlay's entries are expected below, so its libraries have to be found whether or not the
  // machine has them.
  MangoHudAt mangohud(true);
  fs::path folder = engine({"frame-summary"});
  Preferences preferences;
  preferences.performanceHUD = true;
  // DXMT_LOG_LEVEL is also set by the base layer, to "error"; finding "compiler" below shows that
  // the compiler's entries are merged over it.
  fakes.compiler->storeEntries = {{"WINEMAC_MOUSELOOK", "a.exe"}, {"DXMT_LOG_LEVEL", "compiler"}};
  fakes.tuning->sessionEntries = {{"WINEDEBUG", "+tuning"}};
  auto services = fakes.services();
  Bottle steam = bottle(BottleID::steam());
  // The plan is for a game that isn't in the empty list passed below, and it still applies:
  // playEnvironment takes the plan it is given, while launchEnvironment compares the game's id
  // first.
  TuningSessionPlan plan{GameID{"other"}, root.path() / "tuning"};

  Environment play = steam.playEnvironment(folder, preferences, {}, plan, services);
  // A store's client caches shaders below stores/<bottle>, apart from the folder each launched
  // game has below games/.
  const fs::path cache = root.path() / "stores" / "steam" / "cache";
  EXPECT_EQ(play.at("DXMT_SHADER_CACHE_PATH"), (cache / "shaders").string());
  EXPECT_EQ(play.at("DXMT_PIPELINE_CACHE_PATH"), (cache / "pipelines").string());
  EXPECT_EQ(play.at("WINEMAC_MOUSELOOK"), "a.exe");
  EXPECT_EQ(play.at("MTL_HUD_ENABLED"), "1");
  // A config for logging alone would start with "no_display,", so this prefix shows that the
  // overlay is drawn.
  EXPECT_TRUE(play.at("MANGOHUD_CONFIG").starts_with("log_interval=0,")) << "drawn";
  EXPECT_EQ(play.at("DXMT_FRAME_SUMMARY_DIR"), zDrivePath(root.path() / "logs" / "frames"));
  EXPECT_EQ(play.at("WINESERVER_QOS"), "ui");
  EXPECT_EQ(play.at("WINEDEBUG"), "+tuning") << "the tuning session is merged last";
  EXPECT_EQ(play.at("DXMT_LOG_LEVEL"), "compiler");
  EXPECT_FALSE(play.contains("WINEDLLOVERRIDES")) << "no menu-builder override for clients";

  // The overlay's logging follows the overlay, whoever turned it on.
  preferences.performanceHUD = false;
  Environment quiet = steam.playEnvironment(folder, preferences, {}, std::nullopt, services);
  EXPECT_FALSE(quiet.contains("MTL_HUD_ENABLED"));
  EXPECT_FALSE(quiet.contains("MANGOHUD_CONFIG"));
  // The preference is still off here, so MANGOHUD_CONFIG has to follow from the merged entries,
  // after the compiler has added its own. The services taken earlier see this change because they
  // refer to the fakes.
  fakes.compiler->storeEntries = {{"MTL_HUD_ENABLED", "1"}};
  Environment compiled = steam.playEnvironment(folder, preferences, {}, std::nullopt, services);
  EXPECT_TRUE(compiled.contains("MANGOHUD_CONFIG"));
}

TEST_F(BottleEnvironmentTest, LaunchEnvironmentLayers) {
  fs::path folder = engine();
  Game game = makeGame("steam:730", BottleID::steam(), "cs2.exe");
  // Game Mode's own preload is looked at below.
  game.settings.gameMode = false;
  // These are merged after the compiler's entries, and each pair is judged by itself: a refused
  // one is dropped without an error and the others still count.
  game.settings.environment = {
      {"DXMT_METALFX_SPATIAL", "1"},  // the player's own: allowed
      {"WINEDEBUG", "+relay"},        // allowed, and it wins
      {"WINEPREFIX", "/elsewhere"},   // reserved
      {"PATH", "/evil"},              // reserved
      {"LD_PRELOAD", "/tmp/x.so"},    // no allowed prefix
      {"DXMT_BAD", "one\ntwo"},       // a line end in the value
  };
  // DXMT_METALFX_SPATIAL is "0" here and "1" in the player's settings, so the value found below
  // tells which of the two layers comes later.
  fakes.compiler->gamesEntries = {{"WINEDLLOVERRIDES", "dxgi=n"}, {"DXMT_METALFX_SPATIAL", "0"}};
  fakes.compiler->gameEntries = {{"WINENCPU", "4"}};
  auto services = fakes.services();
  Bottle steam = bottle(BottleID::steam());

  Environment launch = steam.launchEnvironment(folder, Preferences(), game, std::nullopt, services);
  // The colon of the id is replaced for the folder name: "steam:730" is kept in games/steam-730.
  // The cache belongs to the game even though the game runs in Steam's bottle.
  EXPECT_EQ(launch.at("DXMT_SHADER_CACHE_PATH"),
            (root.path() / "games" / "steam-730" / "cache" / "shaders").string());
  ASSERT_EQ(fakes.compiler->gamesCalls.size(), 1u);
  EXPECT_EQ(fakes.compiler->gamesCalls[0], (std::vector<std::string>{"steam:730"}));
  EXPECT_EQ(launch.at("WINENCPU"), "4");
  EXPECT_EQ(launch.at("DXMT_METALFX_SPATIAL"), "1");
  EXPECT_EQ(launch.at("WINEDEBUG"), "+relay");
  // A reserved key keeps the app's value; the player's entry neither replaces nor removes it.
  EXPECT_EQ(launch.at("WINEPREFIX"), steam.prefix().string());
  EXPECT_EQ(launch.at("PATH"), "/usr/bin:/bin:/usr/sbin:/sbin");
  EXPECT_FALSE(launch.contains("LD_PRELOAD"));
  EXPECT_FALSE(launch.contains("DXMT_BAD"));
  EXPECT_EQ(launch.at("WINEDLLOVERRIDES"), "dxgi=n") << "no menu-builder override for games";

  // Without the player's entry the default for a launched game shows. It keeps errors of the
  // module channel, where a tool's default is plain "-all".
  game.settings.environment.clear();
  EXPECT_EQ(
      steam.launchEnvironment(folder, Preferences(), game, std::nullopt, services).at("WINEDEBUG"),
      "-all,err+module");
}

TEST_F(BottleEnvironmentTest, GameModePreloadsItsLibraryIntoTheGamesProcessesOnlyWhenOn) {
  const std::optional<std::string> library = GameMode::preloadLibrary();
  if (!library) GTEST_SKIP() << "libgamemodeauto.so.0 isn't installed (Debian's libgamemodeauto0)";
  EXPECT_EQ(*library, "libgamemodeauto.so.0");
  // One bus that starts GameMode's daemon on demand, as a desktop session's does, and one
  // that has no daemon and can start none.
  testing::TempDir services;
  // The service file is what lets the bus start the daemon on demand; the daemon need not be
  // running when the environment is built.
  testing::writeServiceFile(services.path(), "com.feralinteractive.GameMode", "/usr/bin/gamemoded");
  testing::PrivateBus withGameMode(services.path());
  testing::PrivateBus withoutGameMode;
  if (withGameMode.unavailable()) GTEST_SKIP() << *withGameMode.unavailable();
  fs::path folder = engine();
  Game game = makeGame("user:1", BottleID::games(), "game.exe");
  // The player's own preload never passes, with Game Mode on or off.
  game.settings.environment = {{"LD_PRELOAD", "/tmp/x.so"}};
  auto bottleServices = fakes.services();
  Bottle games = bottle(BottleID::games());
  // The library aborts every process it is loaded into when no session bus answers, so a
  // game without one must start without it; on a bus without the daemon it would only ask in
  // vain.
  // The session's bus, as a desktop without an address has it: a link in the runtime folder.
  testing::TempDir linked;
  // With no address set, D-Bus clients look for a socket named "bus" in XDG_RUNTIME_DIR, so this
  // link makes the bus reachable that way.
  fs::create_symlink(withGameMode.socket(), linked / "bus");
  // An empty runtime folder for the other cases, so that a real session bus can't be found there.
  testing::TempDir noRuntimeBus;
  enum class Bus { gameMode, noGameMode, none, runtimeLink };
  struct Case {
    const char* name;
    bool on;
    Bus bus;
    bool preloaded;
  };
  const Case cases[] = {
      {"on, with GameMode on the session bus", true, Bus::gameMode, true},
      {"off, with GameMode on the session bus", false, Bus::gameMode, false},
      {"on, with a session bus that has no GameMode", true, Bus::noGameMode, false},
      {"on, without a session bus", true, Bus::none, false},
      {"on, with the session bus a link in the runtime folder", true, Bus::runtimeLink, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The runtimeLink case clears the address, and the case without a bus gives the path of a
    // socket that doesn't exist: an address may be set although nobody answers at it.
    testing::ScopedEnv address(
        "DBUS_SESSION_BUS_ADDRESS",
        c.bus == Bus::gameMode       ? std::optional<std::string>(withGameMode.address())
        : c.bus == Bus::noGameMode   ? std::optional<std::string>(withoutGameMode.address())
        : c.bus == Bus::runtimeLink ? std::nullopt
                                     : std::optional<std::string>("unix:path=" + (root.path() / "no-bus").string()));
    testing::ScopedEnv runtime(
        "XDG_RUNTIME_DIR", (c.bus == Bus::runtimeLink ? linked : noRuntimeBus).path().string());
    game.settings.gameMode = c.on;
    Environment launch = games.launchEnvironment(folder, Preferences(), game, std::nullopt, bottleServices);
    if (c.preloaded) {
      EXPECT_EQ(launch.at("LD_PRELOAD"), *library);
      // The library finds the daemon on the bus the game is handed, not the app's.
      const auto handed = DBusConnection::openAddress(launch.at("DBUS_SESSION_BUS_ADDRESS"));
      EXPECT_TRUE(handed && handed->canStart("com.feralinteractive.GameMode"));
    } else {
      EXPECT_FALSE(launch.contains("LD_PRELOAD"));
    }
  }
}

TEST(GameModeLibrary, IsFoundInTheSystemsLibraryFolders) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    bool found;
  };
  // The name has to match exactly: libgamemode.so.0 is a different library and doesn't count. The
  // files are empty, so finding one means finding its name.
  const Case cases[] = {
      {"Debian's multiarch folder", {"usr/lib/x86_64-linux-gnu/libgamemodeauto.so.0"}, true},
      {"a build of its own", {"usr/local/lib/libgamemodeauto.so.0"}, true},
      {"only the client library", {"usr/lib/x86_64-linux-gnu/libgamemode.so.0"}, false},
      {"nothing", {}, false},
  };
  for (const Case& c : cases) {
    // A new root for each case, so that a library written for an earlier one can't be found again.
    testing::TempDir root;
    for (const std::string& file : c.files) testing::writeFile(root.path() / file, "");
    EXPECT_EQ(GameMode::preloadLibrary(root.path()).has_value(), c.found) << c.what;
  }
}

// MangoHud is this platform's overlay and frame logger: loaded for the HUD setting (drawn) and
// for a capture (logging only), by the loader's own $LIB so 32-bit games get theirs, with
// MANGOHUD_CONFIG always set so a player's own configuration never counts.
TEST_F(BottleEnvironmentTest, MangoHudLoadsForTheOverlayAndForACapture) {
  struct Case {
    const char* name;
    bool hudSetting;
    bool capture;
    bool installed;
    std::optional<std::string> config;
  };
  const std::string incoming = (root.path() / "logs/perf/.mangohud").string();
  // MangoHud puts the process ID in place of %p, which gives every process of a game its own
  // control socket name.
  const std::string logged = "log_interval=0,output_folder=" + incoming + ",control=ombrel-%p";
  // The HUD setting outweighs the capture: with both on, the config is the drawn one, without
  // "no_display". If the libraries are missing, neither wish leaves a trace.
  const Case cases[] = {
      {"neither", false, false, true, std::nullopt},
      {"capture alone", false, true, true, "no_display," + logged},
      {"HUD setting", true, false, true, logged},
      {"both", true, true, true, logged},
      {"no MangoHud", true, true, false, std::nullopt},
  };
  fs::path folder = engine();
  Bottle games = bottle(BottleID::games());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one pass of the loop, so each case looks for the libraries in a folder of its own.
    MangoHudAt mangohud(c.installed);
    Game game = makeGame("user:1", BottleID::games(), "game.exe");
    // Game Mode would add its own library to LD_PRELOAD, which is compared as a whole below.
    game.settings.gameMode = false;
    // The fakes outlive the loop pass, so the entry of an earlier case has to be cleared; the game
    // is made anew and needs no clearing.
    fakes.compiler->gameEntries.clear();
    // The two wishes arrive by different layers, the HUD through the compiler's entries and the
    // capture through the player's own variables. Both must be merged before the overlay is
    // decided on.
    if (c.hudSetting) fakes.compiler->gameEntries["MTL_HUD_ENABLED"] = "1";
    if (c.capture) game.settings.environment["MTL_HUD_LOG_ENABLED"] = "1";
    const Environment launch =
        games.launchEnvironment(folder, Preferences(), game, std::nullopt, fakes.services());
    if (!c.config) {
      EXPECT_FALSE(launch.contains("MANGOHUD_CONFIG"));
      EXPECT_FALSE(launch.contains("LD_PRELOAD"));
      continue;
    }
    EXPECT_EQ(launch.at("MANGOHUD_CONFIG"), *c.config);
    // $LIB is expected as literal text, since the dynamic loader replaces it in each process. The
    // dlsym library comes first, with a colon between the two.
    EXPECT_EQ(launch.at("LD_PRELOAD"),
              mangohud.path() + "/$LIB/mangohud/libMangoHud_dlsym.so:" + mangohud.path() +
                  "/$LIB/mangohud/libMangoHud.so");
    EXPECT_EQ(launch.at("MANGOHUD"), "1");
  }
  // Game Mode's library loads beside the overlay's, never in place of them.
  testing::TempDir services;
  testing::writeServiceFile(services.path(), "com.feralinteractive.GameMode", "/usr/bin/gamemoded");
  testing::PrivateBus bus(services.path());
  const std::optional<std::string> library = GameMode::preloadLibrary();
  // Without the library or a private bus this last part is passed over, while the cases above
  // still count.
  if (library && !bus.unavailable()) {
    testing::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
    MangoHudAt mangohud(true);
    Game game = makeGame("user:1", BottleID::games(), "game.exe");
    game.settings.gameMode = true;
    fakes.compiler->gameEntries = {{"MTL_HUD_ENABLED", "1"}};
    const Environment launch =
        games.launchEnvironment(folder, Preferences(), game, std::nullopt, fakes.services());
    EXPECT_EQ(launch.at("LD_PRELOAD"), mangohud.path() + "/$LIB/mangohud/libMangoHud_dlsym.so:" +
                                           mangohud.path() + "/$LIB/mangohud/libMangoHud.so:" +
                                           *library);
  }
}

TEST_F(BottleEnvironmentTest, LaunchEnvironmentTakesOnlyTheGamesOwnTuningPlan) {
  fs::path folder = engine();
  Game game = makeGame("user:1", BottleID::games(), "game.exe");
  // Two separate sources: the entries of the tuning session, and those derived from the plan
  // itself. Different keys show below that both are merged.
  fakes.tuning->sessionEntries = {{"DXMT_LOG_LEVEL", "tuning"}};
  fakes.tuning->planEntries = {{"DXMT_SHADER_CACHE_PATH", "plan"}};
  auto services = fakes.services();
  Bottle games = bottle(BottleID::games());

  // A plan for another game must change nothing, so the whole map is compared with that of a
  // launch without a plan.
  Environment other = games.launchEnvironment(
      folder, Preferences(), game, TuningSessionPlan{GameID{"user:2"}, "/plans"}, services);
  EXPECT_EQ(other, games.launchEnvironment(folder, Preferences(), game, std::nullopt, services));

  Environment own = games.launchEnvironment(
      folder, Preferences(), game, TuningSessionPlan{GameID{"user:1"}, "/plans"}, services);
  EXPECT_EQ(own.at("DXMT_LOG_LEVEL"), "tuning");
  // The launch sets this path to the game's own cache folder, so the plan's entries have to be
  // merged after it.
  EXPECT_EQ(own.at("DXMT_SHADER_CACHE_PATH"), "plan");

  // Left out, the plan is the pending one.
  fakes.tuning->pending = TuningSessionPlan{GameID{"user:1"}, "/plans"};
  EXPECT_EQ(games.launchEnvironment(folder, Preferences(), game, services), own);
  EXPECT_EQ(games.playEnvironment(folder, Preferences(), {}, services).at("DXMT_LOG_LEVEL"),
            "tuning");
}

TEST_F(BottleEnvironmentTest, MetalFXExtendsTheDLLOverridesLast) {
  fs::path folder = engine();
  Game game = makeGame("user:1", BottleID::games(), "game.exe");
  // With MetalFX active, "nvngx=n" is appended to whatever the overrides are by then.
  fakes.metalFX->active = true;
  auto services = fakes.services();
  Bottle games = bottle(BottleID::games());

  EXPECT_EQ(games.launchEnvironment(folder, Preferences(), game, std::nullopt, services)
                .at("WINEDLLOVERRIDES"),
            "d3d11,dxgi,d3d10core,winemetal=b;nvngx=n");
  // The player's value replaces the default list entirely, but nvngx is added after that merge, so
  // the player's override can't drop it.
  game.settings.environment = {{"WINEDLLOVERRIDES", "mine=n"}};
  EXPECT_EQ(games.launchEnvironment(folder, Preferences(), game, std::nullopt, services)
                .at("WINEDLLOVERRIDES"),
            "mine=n;nvngx=n");
}

TEST_F(BottleEnvironmentTest, CatalogGamesOfTheStoreBottles) {
  // Raw mouse is on by default for ow and cs. "loose" stands between them, so leaving it out must
  // not disturb the order of the others.
  useCatalog(
      {profile("ow", Store::battlenet, {"Overwatch.exe", "Overwatch Launcher.exe"}, false, true),
       profile("loose", std::nullopt, {"loose.exe"}),
       profile("cs", Store::steam, {"cs2.exe"}, false, true)});
  Preferences preferences;
  // Names profile ids. It switches off a default that is on for ow, while cs keeps its own.
  preferences.rawMouseOff = {"ow"};
  preferences.performanceHUD = true;

  std::vector<Game> games = Bottle::catalogGames(preferences);
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(games[0].id.rawValue, "ow");
  EXPECT_EQ(games[0].title, "ow title");
  EXPECT_EQ(games[0].bottle, BottleID::battlenet());
  // The first of the profile's programs becomes the main one, so the order of exeNames matters.
  EXPECT_EQ(games[0].mainExe, "Overwatch.exe");
  EXPECT_FALSE(games[0].settings.rawMouse) << "switched off by the player";
  EXPECT_TRUE(games[0].settings.performanceHUD);
  ASSERT_TRUE(games[0].profile);
  EXPECT_EQ(games[0].profile->id, "ow");
  EXPECT_EQ(games[1].id.rawValue, "cs");
  EXPECT_EQ(games[1].bottle, BottleID::steam());
  EXPECT_TRUE(games[1].settings.rawMouse);
}

TEST_F(BottleEnvironmentTest, StoreTextSize) {
  struct Case {
    BottleID bottle;
    bool largeStoreWindows;
    bool perProgramDPI;
    int logPixels;
  };
  // 96 is Windows' normal DPI and 192 is twice that. The larger value needs three things together:
  // the setting is on, the engine lacks per-program-dpi, and the bottle belongs to a store.
  // Imported bottles count as no store's, like the games bottle.
  const Case cases[] = {
      {BottleID::steam(), true, false, 192},     {BottleID::steam(), true, true, 96},
      {BottleID::steam(), false, false, 96},     {BottleID::games(), true, false, 96},
      {*BottleID::import("x"), true, false, 96}, {BottleID::battlenetCN(), true, false, 192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bottle.rawValue());
    Preferences preferences;
    preferences.largeStoreWindows = c.largeStoreWindows;
    EngineFeatures features =
        c.perProgramDPI ? EngineFeatures({"per-program-dpi"}) : EngineFeatures::none();
    EXPECT_EQ(bottle(c.bottle).storeLogPixels(preferences, features), c.logPixels);
  }
}

TEST_F(BottleEnvironmentTest, SessionDebugLoggingComparesTheRunningSessionsFingerprint) {
  Bottle games = bottle(BottleID::games());
  auto services = fakes.services();
  EXPECT_EQ(games.sessionHasDebugLogging(services), std::nullopt) << "no prefix";
  fs::create_directories(games.prefix());
  EXPECT_EQ(games.sessionHasDebugLogging(services), std::nullopt) << "no server";
  // Both answers above came without a look at the saved sessions: with no server running there is
  // nothing to compare.
  EXPECT_EQ(fakes.sessions->lookups, 0);

  // Written before serverLockPath() is dereferenced on the next line, as the note names the
  // server's folder.
  writeFile(games.prefix() / Bottle::serverFolderNoteName, "wine-abcdef");
  // Stands in for a running server, and stays in scope to the end of the test so that every case
  // below finds one.
  testing::FileHolder server(*games.serverLockPath());
  struct Case {
    const char* name;
    std::optional<std::map<std::string, std::string>> saved;
    std::map<std::string, std::string> fingerprints;
    std::optional<bool> answer;
  };
  // With no saved session, or one without a WINEDEBUG fingerprint, the answer is unknown rather
  // than false. Otherwise the fingerprint is compared with the default "-all": the same value
  // means no debug logging, a different one means it is on.
  const Case cases[] = {
      {"nothing saved", std::nullopt, {}, std::nullopt},
      {"saved without fingerprints", std::map<std::string, std::string>{}, {}, std::nullopt},
      {"started with the default",
       std::map<std::string, std::string>{},
       {{"WINEDEBUG", "-all"}},
       false},
      {"started with other channels",
       std::map<std::string, std::string>{},
       {{"WINEDEBUG", crashesDebug}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes.sessions->saved = c.saved;
    fakes.sessions->fingerprints = c.fingerprints;
    EXPECT_EQ(games.sessionHasDebugLogging(services), c.answer);
  }
}

TEST(PlayerEnvironment, KeyAndValueRules) {
  struct Case {
    std::string key;
    bool allowed;
  };
  // A key needs an allowed beginning and then at least one more character out of capitals, digits
  // and underscores, so "DXMT_" alone fails. Keys the app sets for itself, such as WINEPREFIX and
  // WINEMSYNC, are refused although they begin like allowed ones.
  const Case keys[] = {
      {"WINEDLLOVERRIDES", true},
      {"WINEDEBUG", true},
      {"DXMT_ASYNC", true},
      {"MTL_HUD_ENABLED", true},
      {"WINEMAC_X_1", true},
      {"ROSETTA_ADVERTISE_AVX", true},
      {"WINE_LARGE_ADDRESS_AWARE", true},
      {"PATH", false},
      {"HOME", false},
      {"WINEPREFIX", false},
      {"WINESERVER", false},
      {"WINELOADER", false},
      {"WINEARCH", false},
      {"WINEMSYNC", false},
      {"WINEESYNC", false},
      {"DXMT_", false},
      {"DXMT_lower", false},
      {"dxmt_ASYNC", false},
      {"DXMT_A-B", false},
      {"LD_PRELOAD", false},
      {"OMBREL_GAME_ENV_DIR", false},
      {"", false},
  };
  for (const Case& c : keys) {
    EXPECT_EQ(EngineSettingsCompiler::isAllowedEnvironmentKey(c.key), c.allowed) << c.key;
  }
  // An empty value is allowed, unlike an empty key, and the limit of 1024 is inclusive.
  EXPECT_TRUE(EngineSettingsCompiler::isAllowedEnvironmentValue(""));
  EXPECT_TRUE(EngineSettingsCompiler::isAllowedEnvironmentValue(std::string(1024, 'a')));
  EXPECT_FALSE(EngineSettingsCompiler::isAllowedEnvironmentValue(std::string(1025, 'a')));
  // Text beyond ASCII passes as long as it is valid UTF-8; the checks below refuse control
  // characters and malformed bytes.
  EXPECT_TRUE(EngineSettingsCompiler::isAllowedEnvironmentValue("Z:\\Spiele\\Größe"));
  EXPECT_FALSE(EngineSettingsCompiler::isAllowedEnvironmentValue("a\tb"));
  EXPECT_FALSE(EngineSettingsCompiler::isAllowedEnvironmentValue("a\rb"));
  // The length is given explicitly because a string built from the bare literal would end at the
  // NUL and be just "a", which is allowed.
  EXPECT_FALSE(EngineSettingsCompiler::isAllowedEnvironmentValue(std::string("a\0b", 3)));
  EXPECT_FALSE(EngineSettingsCompiler::isAllowedEnvironmentValue("a\xc2\x85"));  // NEL, a Cc
  // The byte 0xff never occurs in UTF-8, so this value is refused for its encoding and not as a
  // control character.
  EXPECT_FALSE(EngineSettingsCompiler::isAllowedEnvironmentValue("\xff"));
}

}  // namespace
}  // namespace ombrel
