/*
 * Changes one game's settings through AppModel and checks where the change lands: in the stored
 * library, the app-wide preferences, the model's sets of armed games or the log. SettingsTest
 * writes a library of two games, starts a settled model on it and records MetalFX releases, while
 * KeyEffectTest runs a table of keys over the same fixture. Engine features are put in place
 * before modelWith makes the model, and a test's own upkeep hooks after it. Work that outlasts the
 * call is awaited with drainUntil.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/error.h"
#include "bottles/bottle.h"
#include "engine/engine_features.h"
#include "support/logged_events.h"
#include "upkeep_fixture.h"

namespace ombrel {
namespace {

using testing::addedGame;

LibraryEntry steamGame() {
  return LibraryEntry{.id = GameID::steam(620),
                      .title = "Portal 2",
                      .origin = Origin::steam,
                      .bottle = BottleID::steam(),
                      .launch = LaunchMethod::steam(620),
                      .number = 2};
}

class SettingsTest : public testing::UpkeepTest {
 protected:
  // The order matters: the library goes to disk before the model is made, so the model starts from
  // it, and the release hook goes in once the model has settled. The settings are keyed by the
  // id's string form, such as steam:620; left out, neither game has settings of its own.
  std::shared_ptr<AppModel> modelWith(std::map<std::string, GameSettings> settings = {}) {
    writeLibrary({addedGame("one"), steamGame()}, std::move(settings));
    auto model = settledModel();
    // Notes the release in place of doing it. A release of game "one" from a prefix whose last
    // folder is "games" becomes "one@games". The hook writes under the lock because it may run on
    // another thread while releasedFor polls.
    model->upkeep.releaseStaging = [this](const Game& game, const std::filesystem::path& prefix,
                                          const std::optional<std::filesystem::path>&) {
      std::scoped_lock guard(lock);
      released.push_back(game.id.rawValue + "@" + prefix.filename().string());
    };
    return model;
  }
  GameSettings storedSettings(const std::string& id) const { return stored().settingsFor(id); }
  std::int64_t revision() const { return LibraryStore::shared()->revision(); }
  // A release can come after the call that asked for it has returned, so this polls for the entry
  // instead of looking once; the result is false when the wait ends without it.
  bool releasedFor(const std::string& entry) {
    return drainUntil([&] {
      std::scoped_lock guard(lock);
      return std::find(released.begin(), released.end(), entry) != released.end();
    });
  }

  std::vector<std::string> released;
};

// ---- The keys that do more than store a value ----

struct KeyEffect {
  const char* name;
  std::string game;
  bool gameEnv;
  GameSettingKey key;
  GameSettingValue value;
  // The game's stored value of the key afterwards.
  GameSettingValue stored;
  // The app-wide performance overlay afterwards.
  bool appHUD;
  // library.json changed.
  bool written;
};

// SettingsTest already descends from GoogleTest's Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class KeyEffectTest : public SettingsTest, public ::testing::WithParamInterface<KeyEffect> {};

TEST_P(KeyEffectTest, ChangesWhatTheKeySays) {
  const KeyEffect& c = GetParam();
  // Set before modelWith, so the model starts with this engine. The flag is copied into the
  // closure, which then doesn't hold on to c.
  setup.engineFeatures = [gameEnv = c.gameEnv] {
    return gameEnv ? std::set<std::string>{std::string(EngineFeature::gameEnv)}
                   : std::set<std::string>{};
  };
  // Starts the Steam game with an overlay value of its own, off. A row expecting unset for it thus
  // proves that the value was removed, and one expecting on that it was replaced.
  GameSettings hud;
  hud.performanceHUD = false;
  auto model = modelWith({{"steam:620", hud}});
  const std::int64_t before = revision();
  model->setGameSetting(c.key, c.value, c.game);
  EXPECT_EQ(settingValue(storedSettings(c.game), c.key), c.stored);
  EXPECT_EQ(model->settings().performanceHUD, c.appHUD);
  EXPECT_EQ(revision() != before, c.written);
}

const auto on = GameSettingValue::boolean(true);
const auto off = GameSettingValue::boolean(false);
// As an input it takes back the game's own value; as a result it says that the game has none.
const auto unset = GameSettingValue::useDefault();

// After the key and the value come the stored value, the app-wide overlay and whether the library
// was written. In the first row the engine has no gameEnv: turning the overlay on for steam:620
// sets the app-wide one to true and removes the game's own false, which is a library write too.
// With gameEnv the same change stores true for the game and leaves the app-wide one false.
// integer(3) is no value for a boolean key, so it acts like the default.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyEffectTest,
    ::testing::Values(
        KeyEffect{"OverlayOfAStoreGameWithoutGameEnvIsAppWide", "steam:620", false,
                  GameSettingKey::performanceHUD, on, unset, true, true},
        KeyEffect{"OverlayDefaultOfAStoreGameResetsTheAppWideOne", "steam:620", false,
                  GameSettingKey::performanceHUD, unset, unset, false, true},
        KeyEffect{"OverlayOfAStoreGameWithGameEnvIsPerGame", "steam:620", true,
                  GameSettingKey::performanceHUD, on, on, false, true},
        KeyEffect{"OverlayOfADirectGameIsPerGame", "one", false, GameSettingKey::performanceHUD,
                  on, on, false, true},
        KeyEffect{"MetalFXOnWaitsForTheConfirmation", "one", false, GameSettingKey::metalfxDLSS,
                  on, unset, false, false},
        KeyEffect{"MetalFXOffIsStored", "one", false, GameSettingKey::metalfxDLSS, off, off,
                  false, true},
        KeyEffect{"RecordingIsNotStored", "one", false, GameSettingKey::recordPerformance, on,
                  unset, false, false},
        KeyEffect{"AValueOfAnotherKindRemovesTheGamesOwn", "steam:620", true,
                  GameSettingKey::performanceHUD, GameSettingValue::integer(3), unset, false,
                  true},
        KeyEffect{"AnUnknownGameChangesNothing", "steam:1", false, GameSettingKey::rawMouse, on,
                  unset, false, false}),
    [](const auto& param) { return std::string(param.param.name); });

// Every key kept in the game's settings takes a value of its own kind and gives it up for
// the default.
TEST_F(SettingsTest, EveryStoredKeyKeepsItsOwnKindAndReturnsToTheDefault) {
  auto model = modelWith();
  // Picks a value of the kind the key accepts; a key not listed gets a boolean, so a new key of
  // another kind needs a case here.
  const auto valueFor = [](GameSettingKey key) {
    switch (key) {
      case GameSettingKey::canvasSize:
      case GameSettingKey::arguments:
        return GameSettingValue::text("1280x800");
      case GameSettingKey::environment:
      case GameSettingKey::dxmt:
        return GameSettingValue::pairs({{"DXMT_LOG", "1"}});
      case GameSettingKey::frameRateLimit:
      case GameSettingKey::cpuLimit:
        return GameSettingValue::integer(30);
      case GameSettingKey::upscaling:
        return GameSettingValue::text("quality");
      case GameSettingKey::metalfxDLSS:
        // False, because true would wait for the confirmation and nothing would be stored.
        return GameSettingValue::boolean(false);
      default:
        return GameSettingValue::boolean(true);
    }
  };
  for (GameSettingKey key : game_setting_key::settingKeys()) {
    SCOPED_TRACE(std::string(rawValue(key)));
    model->setGameSetting(key, valueFor(key), "one");
    EXPECT_EQ(settingValue(storedSettings("one"), key), valueFor(key));
    model->setGameSetting(key, GameSettingValue::useDefault(), "one");
    EXPECT_EQ(settingValue(storedSettings("one"), key), GameSettingValue::useDefault());
  }
  // Giving up the last value removes the game's whole entry from the map; an empty GameSettings
  // left behind would fail here.
  EXPECT_FALSE(stored().settings.contains("one"));
}

TEST_F(SettingsTest, TitlesAreTrimmedAndBlankTitlesIgnored) {
  auto model = modelWith();
  // The rows share one model and build on each other: the blank title of the second must leave
  // "New name" from the first, so their order counts.
  for (const auto& [typed, kept] : std::vector<std::pair<std::string, std::string>>{
           {"  New name \n", "New name"}, {" \t\n ", "New name"}, {"Other", "Other"}}) {
    model->setGameSetting(GameSettingKey::title, GameSettingValue::text(typed), "one");
    EXPECT_EQ(storedEntry("one")->title, kept) << typed;
  }
}

TEST_F(SettingsTest, ArtworkGoesToTheEntryAndAnotherValueClearsIt) {
  auto model = modelWith();
  model->setGameSetting(GameSettingKey::artwork, GameSettingValue::art(ArtChoice::steam(9)),
                        "one");
  EXPECT_EQ(storedEntry("one")->artwork, ArtChoice::steam(9));
  model->setGameSetting(GameSettingKey::artwork, GameSettingValue::useDefault(), "one");
  EXPECT_EQ(storedEntry("one")->artwork, std::nullopt);
  EXPECT_TRUE(stored().personal.empty());
}

TEST_F(SettingsTest, RawMouseLeavesTheAppWideListOfGamesWithItOff) {
  auto model = modelWith();
  Preferences preferences = model->settings();
  preferences.rawMouseOff = {"one", "steam:620"};
  model->setSettings(preferences);
  model->setGameSetting(GameSettingKey::rawMouse, GameSettingValue::boolean(true), "one");
  EXPECT_EQ(model->settings().rawMouseOff, std::set<std::string>{"steam:620"});
  EXPECT_EQ(storedSettings("one").rawMouse, true);
}

// A store's game can't record on an engine without per-game environments: asked anyway, the
// recording is refused with the reason and nothing is armed (an older arming goes too), so no
// play ends waiting for a summary. Any other game, or that game with them, is armed.
TEST_F(SettingsTest, ARecordingThisEngineCantMakeIsRefusedWithTheReason) {
  struct Case {
    const char* name;
    std::string game;
    bool gameEnv;
    bool armed;
  };
  const Case cases[] = {{"a Steam game without game-env", "steam:620", false, false},
                        {"a Steam game with game-env", "steam:620", true, true},
                        {"an added game without game-env", "one", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setup.engineFeatures = [gameEnv = c.gameEnv] {
      return gameEnv ? std::set<std::string>{std::string(EngineFeature::gameEnv)}
                     : std::set<std::string>{};
    };
    auto model = modelWith();
    // The log may hold refusals from earlier rows, so they are counted against what was there
    // before this one.
    const std::size_t refusalsBefore = testing::loggedEvents("model", "capture.refused").size();
    model->armedCaptures.insert(c.game);
    model->setGameSetting(GameSettingKey::recordPerformance, GameSettingValue::boolean(true),
                          c.game);
    EXPECT_EQ(model->armedCaptures.contains(c.game), c.armed);
    const std::vector<nlohmann::json> refusals =
        testing::loggedEvents("model", "capture.refused");
    ASSERT_EQ(refusals.size(), refusalsBefore + (c.armed ? 0 : 1));
    if (!c.armed) {
      EXPECT_EQ(refusals.back()["game"], c.game);
      EXPECT_EQ(refusals.back()["reason"],
                "Steam games can’t be recorded with this engine: it can’t give one game an "
                "environment of its own.");
    }
  }
}

TEST_F(SettingsTest, RecordingIsArmedForThisRunOnly) {
  auto model = modelWith();
  model->setGameSetting(GameSettingKey::recordPerformance, GameSettingValue::boolean(true), "one");
  EXPECT_TRUE(model->armedCaptures.contains("one"));
  model->setGameSetting(GameSettingKey::recordPerformance, GameSettingValue::useDefault(), "one");
  EXPECT_FALSE(model->armedCaptures.contains("one"));
}

TEST_F(SettingsTest, PlayerSettingsTogetherCostOneLibraryWrite) {
  auto model = modelWith();
  const std::int64_t before = revision();
  model->applyGameSettings({{GameSettingKey::frameRateLimit, GameSettingValue::integer(60)},
                            {GameSettingKey::upscaling, GameSettingValue::text("quality")},
                            {GameSettingKey::lowLatency, GameSettingValue::boolean(true)}},
                           "one");
  EXPECT_EQ(revision(), before + 1);
  // Raw mouse is no player setting: it takes a change of its own.
  model->applyGameSettings({{GameSettingKey::capOnBattery, GameSettingValue::boolean(true)},
                            {GameSettingKey::rawMouse, GameSettingValue::boolean(true)}},
                           "one");
  // One write came from the first call and two from this one: capOnBattery goes in as a player
  // setting, rawMouse by itself, which makes 1 + 1 + 1 = 3.
  EXPECT_EQ(revision(), before + 3);
  const GameSettings settings = storedSettings("one");
  EXPECT_EQ(settings.frameRateLimit, 60);
  EXPECT_EQ(settings.upscaling, Upscaling::quality);
  EXPECT_EQ(settings.lowLatency, true);
  EXPECT_EQ(settings.capOnBattery, true);
  EXPECT_EQ(settings.rawMouse, true);
}

TEST_F(SettingsTest, TurningMetalFXOnRecordsTheConfirmation) {
  auto model = modelWith();
  // Setting metalfxDLSS to true through setGameSetting stores nothing; this call stands for the
  // player's yes and stores the setting together with the confirmation.
  model->turnOnMetalFXUpscaling("one");
  EXPECT_EQ(storedSettings("one").metalfxDLSS, true);
  EXPECT_EQ(storedSettings("one").metalfxDLSSConfirmed, AppModel::metalFXConfirmation);
}

TEST_F(SettingsTest, ResetClearsEveryOwnSettingAndReleasesMetalFX) {
  GameSettings own;
  own.rawMouse = true;
  own.frameRateLimit = 30;
  auto model = modelWith({{"one", own}});
  model->armedCaptures.insert("one");
  model->armedTuning.insert("one");
  Preferences preferences = model->settings();
  preferences.rawMouseOff = {"one"};
  model->setSettings(preferences);

  model->resetGameSettings("one");
  EXPECT_FALSE(stored().settings.contains("one"));
  EXPECT_FALSE(model->armedCaptures.contains("one"));
  EXPECT_FALSE(model->armedTuning.contains("one"));
  EXPECT_TRUE(model->settings().rawMouseOff.empty());
  EXPECT_TRUE(releasedFor("one@games"));
}

TEST_F(SettingsTest, ResettingAGameWithNothingStoredStillDisarmsItAndTellsTheView) {
  auto model = modelWith();
  // "two" is armed without being in the library, to show that the reset takes out just the id it
  // was given.
  model->armedCaptures = {"one", "two"};
  model->armedTuning = {"one", "two"};
  int notices = 0;
  model->onChange([&] { ++notices; });
  model->resetGameSettings("one");
  EXPECT_EQ(model->armedCaptures, std::set<std::string>{"two"});
  EXPECT_EQ(model->armedTuning, std::set<std::string>{"two"});
  // Nothing is stored for this game, so the notice can't depend on a stored setting being removed.
  // How many notices come is left open.
  EXPECT_GT(notices, 0);
}

TEST_F(SettingsTest, AFailedMetalFXReleaseIsLoggedOnly) {
  auto model = modelWith();
  model->upkeep.releaseStaging = [](const Game&, const std::filesystem::path&,
                                    const std::optional<std::filesystem::path>&) {
    throw OmbrelError("A staged file changed.");
  };
  model->setGameSetting(GameSettingKey::metalfxDLSS, GameSettingValue::boolean(false), "one");
  // Turning MetalFX off starts the release, whose failure is logged later. The ASSERT keeps
  // failed[0] below from reading an empty vector.
  ASSERT_TRUE(drainUntil(
      [&] { return !testing::loggedEvents("launch", "metalfx.cleanup-failed").empty(); }));
  const auto failed = testing::loggedEvents("launch", "metalfx.cleanup-failed");
  EXPECT_EQ(failed[0]["game"], "one");
  EXPECT_EQ(failed[0]["error"], "A staged file changed.");
  EXPECT_TRUE(model->tasks->issues.empty());
}

TEST_F(SettingsTest, MetalFXStaysWhileTheGameUsesIt) {
  GameSettings metalFX;
  metalFX.metalfxDLSS = true;
  metalFX.metalfxDLSSConfirmed = AppModel::metalFXConfirmation;
  // The setting is on and confirmed for the Steam game alone. Its row is busy with nothing running
  // or starting, because the game would still use MetalFX.
  auto model = modelWith({{"steam:620", metalFX}});
  struct Case {
    const char* name;
    std::string game;
    bool running;
    bool launching;
    bool busy;
  };
  for (const Case& c : std::vector<Case>{{"idle", "one", false, false, false},
                                         {"running", "one", true, false, true},
                                         {"being started", "one", false, true, true},
                                         {"MetalFX on again", "steam:620", false, false, true}}) {
    // Both facts are set anew for each row; otherwise the running game of the second row would
    // still count in the third.
    model->running.set(c.running ? testing::running(c.game, {4242}) : Processes::Snapshot{});
    model->launches.modify([&](auto& launches) {
      launches.clear();
      if (c.launching) launches[c.game] = LaunchProgress{};
    });
    const Game game = *model->library->game(GameID{c.game});
    EXPECT_EQ(model->metalFXReleaseFacts(game).busy, c.busy) << c.name;
  }
}

TEST_F(SettingsTest, AFailedProgramChangeNamesTheGameAndDiscoversAfresh) {
  auto model = modelWith();
  model->upkeep.locateProgram = [](const std::string&, const std::filesystem::path&) {
    throw OmbrelError("The program is gone.");
  };
  const auto scans = [&] { return std::count(steps.begin(), steps.end(), "scan"); };
  // Scans from the model's start may already be in the steps, so the rescan has to show as a rise
  // over this count.
  const auto scansBefore = scans();
  model->setGameSetting(GameSettingKey::program, GameSettingValue::text("/nowhere/x.exe"), "one");
  // The rescan starts in the same turn as the issue and may end within the same drain, so it
  // is counted by its start, never read from `scanning` afterwards.
  ASSERT_TRUE(drainUntil([&] { return !model->tasks->issues.empty() && scans() > scansBefore; }));
  EXPECT_EQ(model->tasks->issues[0].code, IssueCode::programMissing);
  settle(*model);
}

}  // namespace
}  // namespace ombrel
