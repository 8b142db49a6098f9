/*
 * Checks the snapshot of facts that the settings sheet shows for one game: the keys it offers with
 * their values, defaults, scopes and read-only marks, and the reasons given when something can't
 * take effect. Most tests hand a built Game and a set of engine features straight to
 * GameSettingsSnapshots::make, so no model is needed. The tests on SnapshotBuild and
 * SnapshotGameMode go through a live model instead, where build and settingsFacts gather the facts
 * by id. For SnapshotGameMode the machine probe is replaced before the model is made, and the
 * library is set once the scan has ended.
 */
#include "model/view/game_settings_snapshot.h"

#include <gtest/gtest.h>

#include "core/paths.h"
#include "model/app_model.h"
#include "model/model_fixture.h"
#include "support/game_builder.h"

namespace ombrel {
namespace {

using Key = GameSettingKey;
using Value = GameSettingValue;
using testing::GameOptions;
using testing::gameWith;

// Default engine of snapshotOf. A feature missing here counts as one the engine lacks, so a new
// one whose key is tested as offered has to be added.
const EngineFeatures kAllFeatures({std::string(EngineFeature::gameEnv),
                                   std::string(EngineFeature::lowLatency),
                                   std::string(EngineFeature::metalFX),
                                   std::string(EngineFeature::dxmtD3D12Experimental),
                                   std::string(EngineFeature::rawClicks),
                                   std::string(EngineFeature::rawMouse),
                                   std::string(EngineFeature::dxmt),
                                   std::string(EngineFeature::frameGenerationExperimental)});

Game steamGame() {
  GameOptions options{.id = GameID{"steam:570"},
                      .bottle = BottleID::steam(),
                      .launch = LaunchMethod::steam(570),
                      .store = Store::steam,
                      .steamAppID = 570,
                      .origin = Origin::steam};
  options.settings.hideDX12 = false;
  options.settings.arguments = "-novid";
  return gameWith(options);
}

Game programGame() {
  return gameWith({.id = GameID{"added"},
                   .bottle = BottleID::games(),
                   .launch = LaunchMethod::direct({.exe = HostPath::inBottle("drive_c/G/g.exe")}),
                   .origin = Origin::added});
}

// Calls make with a library of this one game. The flag before the library says whether a recording
// is armed; it is false here, so the test of the record row calls make itself to pass true. Left
// out, the preferences go in as a null pointer.
GameSettingsSnapshot snapshotOf(const Game& game, const EngineFeatures& features = kAllFeatures,
                                const Preferences* preferences = nullptr) {
  return GameSettingsSnapshots::make(game, features, false, game.artwork, false,
                                     GameLibrary({game}), preferences);
}

// A key is offered when the snapshot has a value for it, even the value useDefault; a missing key
// means no row.
bool offers(const GameSettingsSnapshot& snapshot, Key key) { return snapshot.values.contains(key); }

TEST(GameSettingsSnapshot, StoreGamesLockTheirBottlesSettings) {
  const GameSettingsSnapshot s = snapshotOf(steamGame());
  const SettingScope bottle = SettingScope::bottle(BottleID::steam());

  EXPECT_EQ(s.values.at(Key::hideDX12), Value::boolean(true)) << "whatever the game's setting";
  EXPECT_EQ(s.scope(Key::hideDX12), bottle);
  EXPECT_EQ(s.scope(Key::voice), bottle);
  EXPECT_EQ(s.scope(Key::rawMouse), SettingScope::game());
  // Compared as a whole set, so one more locked key would fail too. The arguments are locked but
  // still shown with the game's own text, while title, program and environment aren't offered at
  // all.
  EXPECT_EQ(s.readOnly, (std::set<Key>{Key::hideDX12, Key::arguments}));
  EXPECT_EQ(s.values.at(Key::arguments), Value::text("-novid"));
  for (Key key : {Key::title, Key::program, Key::environment}) {
    EXPECT_FALSE(offers(s, key)) << rawValue(key);
  }
}

TEST(GameSettingsSnapshot, AGameAddedFromAProgramOffersItsOwnKeys) {
  const Game game = programGame();
  const GameSettingsSnapshot s = snapshotOf(game, EngineFeatures{});
  for (Key key : {Key::title, Key::program, Key::environment, Key::fullscreenCanvas, Key::cpuLimit,
                  Key::hideDX12}) {
    EXPECT_TRUE(offers(s, key)) << rawValue(key);
  }
  EXPECT_EQ(s.values.at(Key::title), Value::text("added"));
  // The program is given relative to its bottle and shown as a full path: the bottles folder, then
  // "games" for the bottle, then drive_c/G/g.exe.
  EXPECT_EQ(s.values.at(Key::program),
            Value::text((Paths::bottles() / "games" / "drive_c/G/g.exe").string()));
  EXPECT_FALSE(s.readOnly.contains(Key::hideDX12));
  EXPECT_TRUE(s.scopes.size() == 1 && s.scopes.contains(Key::voice)) << "only voice is bottle-wide";
}

TEST(GameSettingsSnapshot, WhichKeysAreOffered) {
  struct Case {
    const char* name;
    Game game;
    EngineFeatures features;
    // A key in neither set isn't checked, so a row pins down just the keys it names.
    std::set<Key> offered;
    std::set<Key> notOffered;
  };
  CompatReport thirtyTwo;
  thirtyTwo.is32Bit = true;
  CompatReport antiCheat;
  antiCheat.antiCheats = {AntiCheat::battlEye()};
  GameOptions fullscreen;
  fullscreen.settings.fullscreenCanvas = true;
  // Builds a report that names these APIs. It differs from no report at all and from
  // CompatReport{}, which names none; the rows below cover all three.
  const auto drawnWith = [](std::set<GraphicsAPI> apis) {
    CompatReport report;
    report.apis = std::move(apis);
    return report;
  };
  GameOptions directX9Canvas{.compat = drawnWith({GraphicsAPI::d3d9})};
  directX9Canvas.settings.fullscreenCanvas = true;
  // What the API rows pin down: d3d9 alone hides both hideDX12 and fullscreenCanvas, d3d10 brings
  // back the canvas alone, and d3d11 brings back both even beside d3d9. A report without APIs
  // hides neither, because nothing is known against them. canvasSize depends on the canvas being
  // on: the plain game without a report lacks it, the last row has it without any engine feature.
  const Case cases[] = {
      {"a 32-bit game",
       gameWith({.compat = thirtyTwo}),
       kAllFeatures,
       {Key::largeAddressAware},
       {Key::tryDirectX12}},
      {"a game without a report",
       gameWith({}),
       kAllFeatures,
       {Key::tryDirectX12, Key::lowLatency, Key::upscaling, Key::rawClicks, Key::frameGeneration,
        Key::rawMouse, Key::dxmt, Key::recordPerformance},
       {Key::largeAddressAware, Key::canvasSize, Key::metalfxDLSS}},
      // Debian's Wine: a game started directly can still record its performance; its mouse
      // is read as the desktop's pointer, with no raw input to switch to.
      {"an engine without features",
       gameWith({}),
       EngineFeatures{},
       {Key::cpuLimit, Key::recordPerformance},
       {Key::tryDirectX12, Key::lowLatency, Key::upscaling, Key::rawClicks, Key::frameGeneration,
        Key::rawMouse, Key::dxmt}},
      // Each row follows its own feature, not whether the engine declares any.
      {"an engine with only faster clicks",
       gameWith({}),
       EngineFeatures({std::string(EngineFeature::rawClicks)}),
       {Key::rawClicks},
       {Key::rawMouse, Key::dxmt, Key::lowLatency}},
      {"an anti-cheat keeps frame generation away",
       gameWith({.compat = antiCheat}),
       kAllFeatures,
       {},
       {Key::frameGeneration}},
      // The DirectX rows and DXGI's canvas mean nothing to a game drawn with older APIs.
      {"a DirectX 9 game",
       gameWith({.compat = drawnWith({GraphicsAPI::d3d9})}),
       kAllFeatures,
       {Key::frameRateLimit},
       {Key::hideDX12, Key::fullscreenCanvas}},
      {"a DirectX 9 store game",
       gameWith({.store = Store::steam,
                 .compat = drawnWith({GraphicsAPI::d3d9, GraphicsAPI::ddraw})}),
       kAllFeatures,
       {},
       {Key::hideDX12, Key::fullscreenCanvas}},
      {"a DirectX 10 game",
       gameWith({.compat = drawnWith({GraphicsAPI::d3d10})}),
       kAllFeatures,
       {Key::fullscreenCanvas},
       {Key::hideDX12}},
      {"a DirectX 11 game",
       gameWith({.compat = drawnWith({GraphicsAPI::d3d9, GraphicsAPI::d3d11})}),
       kAllFeatures,
       {Key::hideDX12, Key::fullscreenCanvas},
       {}},
      {"a report that names no API",
       gameWith({.compat = CompatReport{}}),
       kAllFeatures,
       {Key::hideDX12, Key::fullscreenCanvas},
       {}},
      {"a DirectX 9 game keeps a canvas that is on, to turn it off",
       gameWith(directX9Canvas),
       kAllFeatures,
       {Key::fullscreenCanvas, Key::canvasSize},
       {Key::hideDX12}},
      {"the fullscreen canvas brings its size",
       gameWith(fullscreen),
       EngineFeatures{},
       {Key::canvasSize},
       {}},
  };
  for (const Case& c : cases) {
    const GameSettingsSnapshot s = snapshotOf(c.game, c.features);
    for (Key key : c.offered) EXPECT_TRUE(offers(s, key)) << c.name << ": " << rawValue(key);
    for (Key key : c.notOffered) EXPECT_FALSE(offers(s, key)) << c.name << ": " << rawValue(key);
  }
}

TEST(GameSettingsSnapshot, WithoutGameEnvAStoreGamesHUDIsBottleWideAndTakesTheProfileDefault) {
  Preferences preferences;
  // The app-wide choice is on and the profile's default off, so the default in the snapshot tells
  // which of the two it came from.
  preferences.performanceHUD = true;
  GameOptions options{.id = GameID{"steam:1"}, .bottle = BottleID::steam(), .store = Store::steam};
  options.profile = TuningProfile{};
  options.profile->defaults.performanceHUD = false;
  const Game game = gameWith(options);

  const GameSettingsSnapshot without = snapshotOf(game, EngineFeatures{}, &preferences);
  // Without gameEnv the overlay belongs to the whole bottle and the profile's false is its
  // default; with gameEnv it is the game's own and the app-wide true is the default.
  EXPECT_EQ(without.scope(Key::performanceHUD), SettingScope::bottle(BottleID::steam()));
  EXPECT_EQ(without.defaults.at(Key::performanceHUD), Value::boolean(false));
  // The CPU limit isn't offered for a store's game on an engine with no features, while a game
  // added from a program has it there.
  EXPECT_FALSE(offers(without, Key::cpuLimit));

  const GameSettingsSnapshot with = snapshotOf(game, kAllFeatures, &preferences);
  EXPECT_EQ(with.scope(Key::performanceHUD), SettingScope::game());
  EXPECT_EQ(with.defaults.at(Key::performanceHUD), Value::boolean(true)) << "the app-wide choice";
}

// A store's game can't record on an engine without per-game environments: its record row
// stays, off and read-only whatever was armed, with the reason. Every other game has the
// usual row, which shows what is armed.
TEST(GameSettingsSnapshot, TheRecordRowOfAGameThisEngineCantRecordSaysWhy) {
  const Game battlenet = gameWith({.id = GameID{"battlenet:wow"},
                                   .bottle = BottleID::battlenet(),
                                   .launch = LaunchMethod::battlenet("WoW"),
                                   .store = Store::battlenet,
                                   .origin = Origin::battlenet});
  struct Case {
    const char* name;
    Game game;
    EngineFeatures features;
    // The sentence on the row; none for the usual row.
    std::optional<std::string> why;
  };
  const Case cases[] = {
      {"a Steam game without game-env", steamGame(), EngineFeatures{},
       "Steam games can’t be recorded with this engine: it can’t give one game an environment "
       "of its own."},
      {"a Battle.net game without game-env", battlenet, EngineFeatures{},
       "Battle.net games can’t be recorded with this engine: it can’t give one game an "
       "environment of its own."},
      {"a Steam game with game-env", steamGame(), kAllFeatures, std::nullopt},
      {"a Battle.net game with game-env", battlenet, kAllFeatures, std::nullopt},
      {"an added game without game-env", programGame(), EngineFeatures{}, std::nullopt},
      {"an added game with game-env", programGame(), kAllFeatures, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fifth argument arms a recording in every row. Where recording is possible the row
    // therefore shows on and changed; where it isn't, the row has to stay off in spite of it.
    const GameSettingsSnapshot s = GameSettingsSnapshots::make(
        c.game, c.features, false, std::nullopt, true, GameLibrary({c.game}), nullptr);
    ASSERT_TRUE(offers(s, Key::recordPerformance));
    EXPECT_EQ(s.recordingUnavailable, c.why);
    EXPECT_EQ(s.readOnly.contains(Key::recordPerformance), c.why.has_value());
    EXPECT_EQ(s.values.at(Key::recordPerformance), Value::boolean(!c.why)) << "armed shows on";
    EXPECT_EQ(s.isChanged(Key::recordPerformance), !c.why) << "an armed row is marked changed";
    EXPECT_EQ(GameSettingsSnapshots::recordingUnavailable(c.game, c.features), c.why);
  }
}

TEST(GameSettingsSnapshot, UnsetValuesAndKeysWithoutDefaults) {
  GameOptions options;
  options.settings.fullscreenCanvas = true;
  options.settings.frameRateLimit.reset();
  options.settings.arguments = "-windowed";
  const GameSettingsSnapshot s = snapshotOf(gameWith(options), EngineFeatures{});
  // A limit that isn't set is shown as 0, which is its default as well, so the two compare equal.
  EXPECT_EQ(s.values.at(Key::frameRateLimit), Value::integer(0));
  EXPECT_EQ(s.defaults.at(Key::frameRateLimit), Value::integer(0));
  EXPECT_EQ(s.values.at(Key::canvasSize), Value::useDefault());
  // isChanged has no default to compare with for these keys. The arguments are "-windowed" here
  // and still don't count as changed.
  for (Key key : {Key::title, Key::program, Key::arguments, Key::environment, Key::canvasSize,
                  Key::artwork}) {
    EXPECT_FALSE(s.defaults.contains(key)) << rawValue(key);
    EXPECT_FALSE(s.isChanged(key)) << rawValue(key);
  }
}

TEST(GameSettingsSnapshot, IsChangedNeedsBothAValueAndADefault) {
  // Filled in by hand to try the rule alone: true without a default isn't changed, true against
  // true isn't, true against false is, and a default of false without a value isn't.
  GameSettingsSnapshot s{.gameID = GameID{"g"}};
  s.values[Key::rawMouse] = Value::boolean(true);
  EXPECT_FALSE(s.isChanged(Key::rawMouse)) << "no default";
  s.defaults[Key::rawMouse] = Value::boolean(true);
  EXPECT_FALSE(s.isChanged(Key::rawMouse));
  s.defaults[Key::rawMouse] = Value::boolean(false);
  EXPECT_TRUE(s.isChanged(Key::rawMouse));
  s.defaults[Key::gameMode] = Value::boolean(false);
  EXPECT_FALSE(s.isChanged(Key::gameMode)) << "no value";
}

TEST(GameSettingsSnapshot, EqualSnapshotsHashAlike) {
  const GameSettingsSnapshot a = snapshotOf(steamGame());
  GameSettingsSnapshot b = snapshotOf(steamGame());
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<GameSettingsSnapshot>{}(a), std::hash<GameSettingsSnapshot>{}(b));
  b.running = true;
  EXPECT_NE(a, b);
}

class SnapshotBuild : public testing::ModelTest {
 protected:
  // Waits for the first scan to end, so the library a test then sets isn't overtaken by the scan's
  // result.
  SnapshotBuild() {
    model = makeLive();
    drainUntil([&] { return !model->scanning; });
  }
  std::shared_ptr<AppModel> model;
};

TEST_F(SnapshotBuild, UnknownIDsGiveTheEmptySnapshotAndAliasesLeadToTheCurrentID) {
  const GameSettingsSnapshot unknown = GameSettingsSnapshots::build("nowhere", *model);
  // An unknown id is no error: the snapshot carries the id that was asked for and is otherwise
  // empty, so nothing is offered.
  EXPECT_EQ(unknown, GameSettingsSnapshot{.gameID = GameID{"nowhere"}});

  // The second argument leads from a former id to the current one. What follows is stored under
  // "added" while build is asked for "old", so the alias has to be resolved before the running and
  // armed games are looked up.
  model->library.set(GameLibrary({programGame()}, {{GameID{"old"}, GameID{"added"}}}));
  model->armedCaptures.insert("added");
  Processes::Snapshot playing;
  playing.games = {"added"};
  model->running.set(playing);
  EngineInfo info = model->engineInfo.get();
  info.features = EngineFeatures({std::string(EngineFeature::gameEnv)});
  model->engineInfo.set(info);

  const GameSettingsSnapshot s = GameSettingsSnapshots::build("old", *model);
  EXPECT_EQ(s.gameID, GameID{"added"});
  EXPECT_TRUE(s.running);
  EXPECT_EQ(s.values.at(Key::recordPerformance), Value::boolean(true));
  EXPECT_EQ(s, model->settingsFacts("old")) << "the settings sheet gets the same snapshot";
}

// What the machine probe finds of GameMode reaches a game's snapshot as the reason Game Mode
// would not apply to it: the service out of reach for every game (the package missing, or
// installed without its service on the session bus), the 32-bit library missing for a
// 32-bit game only. A store game the daemon doesn't count says so, with the daemon's words
// where it gave any. Before a probe answered nothing is said of the machine.
class SnapshotGameMode : public testing::ModelTest {};

TEST_F(SnapshotGameMode, CarriesWhyGameModeWouldNotApply) {
  CompatReport thirtyTwo;
  thirtyTwo.is32Bit = true;
  const Game old32 = gameWith({.id = GameID{"old32"}, .compat = thirtyTwo});
  const Game new64 = programGame();
  // A store starts it: the app registers it by pid, which needs no library of either size.
  const Game store32 = gameWith({.id = GameID{"steam:20"},
                                 .bottle = BottleID::steam(),
                                 .store = Store::steam,
                                 .compat = thirtyTwo});
  using GameMode::Availability;
  using GameMode::NotCounted;
  struct Case {
    const char* what;
    // Empty when no probe has answered. The rows show the first flag as the service being reached,
    // and the second and third as the 64-bit and the 32-bit library.
    std::optional<Availability> found;
    // What the registration told of the store game.
    std::optional<NotCounted> counted;
    // A word each game's reason holds; none where GameMode applies.
    const char* for32Bit;
    const char* for64Bit;
    const char* forStore;
    // A word no reason holds.
    const char* nowhere;
  };
  // When several things are wrong, the missing package comes first: with all flags false the
  // reason names the gamemode package and not the session bus. {true, true, false, true} lacks the
  // 32-bit library and so touches old32 alone. With {true, false, false, true} the two direct
  // games name the library's package, while the store's game has no reason. The daemon's words are
  // passed on when they are one line; two lines give way to a plain "refused".
  const Case cases[] = {
      {"no probe answer", std::nullopt, std::nullopt, nullptr, nullptr, nullptr, nullptr},
      {"everything in place", Availability{true, true, true, true}, std::nullopt, nullptr,
       nullptr, nullptr, nullptr},
      {"no 32-bit library", Availability{true, true, false, true}, std::nullopt, "32-bit",
       nullptr, nullptr, nullptr},
      {"GameMode not installed", Availability{false, false, false, false}, std::nullopt,
       "(the gamemode package", "(the gamemode package", "(the gamemode package", "session bus"},
      {"installed, its service not on the bus", Availability{false, true, true, true},
       std::nullopt, "session bus", "session bus", "session bus", "package"},
      {"no library at all", Availability{true, false, false, true}, std::nullopt,
       "(the libgamemodeauto0 package", "(the libgamemodeauto0 package", nullptr, nullptr},
      {"the daemon refused the store game with its words", Availability{true, true, true, true},
       NotCounted{.refused = true, .reason = "Client [sleep] was rejected"}, nullptr, nullptr,
       "Client [sleep] was rejected", nullptr},
      {"the daemon refused the store game", Availability{true, true, true, true},
       NotCounted{.refused = true, .reason = std::nullopt}, nullptr, nullptr, "refused",
       nullptr},
      {"the daemon's words aren't one line", Availability{true, true, true, true},
       NotCounted{.refused = true, .reason = "a\nb"}, nullptr, nullptr, "refused", "a\nb"},
      {"the daemon didn't answer", Availability{true, true, true, true},
       NotCounted{.refused = false, .reason = "GameMode's daemon didn't answer"}, nullptr, nullptr,
       "didn’t answer", nullptr},
      {"the registration told before the probe answered", std::nullopt,
       NotCounted{.refused = true, .reason = std::nullopt}, nullptr, nullptr, "refused", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new probe and a new model for each row, with the probe in place before makeLive, so no
    // answer from the row before is seen.
    auto probe = std::make_shared<testing::FixedMacFacts>();
    probe->facts.gameMode = c.found;
    setup.ports.macFacts = probe;
    auto model = makeLive();
    // Waits for the scan as well as the probe, as the library is set right after. The result of
    // drainUntil is dropped here, so the ASSERT below checks the answer again.
    drainUntil([&] { return !model->scanning && model->gameModeFound.get() == c.found; });
    ASSERT_EQ(model->gameModeFound.get(), c.found);
    model->library.set(GameLibrary({old32, new64, store32}));
    if (c.counted) model->gameModeStanding.set({{store32.id.rawValue, *c.counted}});
    for (const auto& [game, word] : {std::pair{&old32, c.for32Bit}, std::pair{&new64, c.for64Bit},
                                     std::pair{&store32, c.forStore}}) {
      const std::optional<std::string> reason =
          GameSettingsSnapshots::build(game->id.rawValue, *model).gameModeNotInEffect;
      // The null check has to come before find(), which can't take a null pointer.
      if (!word) {
        EXPECT_FALSE(reason) << game->id.rawValue << ": " << *reason;
        continue;
      }
      ASSERT_TRUE(reason) << game->id.rawValue;
      EXPECT_TRUE(reason->starts_with("Not in effect")) << *reason;
      EXPECT_NE(reason->find(word), std::string::npos) << *reason;
      if (c.nowhere) {
        EXPECT_EQ(reason->find(c.nowhere), std::string::npos) << *reason;
      }
    }
  }
}

// From the first time the sheet reads a game's facts, the model follows GameMode's daemon's
// name: each time it gets an owner or loses it the machine is probed again, so the row of a
// game a late daemon counts stops saying the service isn't on the session bus, and says it
// again once the daemon goes.
TEST_F(SnapshotGameMode, TheRowFollowsTheDaemonsNameOwner) {
  const Game store =
      gameWith({.id = GameID{"steam:20"}, .bottle = BottleID::steam(), .store = Store::steam});
  using GameMode::Availability;
  // Differs from "there" in the first flag, reachable, alone, so a change of the row can come from
  // nothing else.
  const Availability away{false, true, true, true};
  const Availability there{true, true, true, true};
  auto probe = std::make_shared<testing::FixedMacFacts>();
  probe->facts.gameMode = away;
  // Lets the probe take a watcher; watching() then gives back the callback the model has left with
  // it.
  probe->watches = true;
  setup.ports.macFacts = probe;
  auto model = makeLive();
  drainUntil([&] { return !model->scanning && model->gameModeFound.get() == away; });
  model->library.set(GameLibrary({store}));
  // Reads through settingsFacts as the sheet does, and that first read is what starts the watch.
  // The row has to be read before watching() is waited for.
  const auto row = [&] { return model->settingsFacts(store.id.rawValue).gameModeNotInEffect; };
  ASSERT_TRUE(row());
  EXPECT_NE(row()->find("session bus"), std::string::npos) << *row();
  ASSERT_TRUE(drainUntil([&] { return probe->watching() != nullptr; }))
      << "the daemon's name is not watched";
  // Gained, lost and gained again: the watch has to go on after its first call.
  for (const Availability& found : {there, away, there}) {
    {
      // The probe may read its facts on another thread, so they change under its lock. The block
      // ends before the callback runs, which leaves the lock free for the probing it starts.
      std::scoped_lock guard(probe->lock);
      probe->facts.gameMode = found;
    }
    // Stands for the name getting or losing its owner. The new facts must be in place by now,
    // since this call sets off the next probe.
    probe->watching()();
    ASSERT_TRUE(drainUntil([&] { return model->gameModeFound.get() == found; }));
    EXPECT_EQ(row().has_value(), !found.reachable);
    // The view can lag behind the model's own value, so it is awaited separately.
    EXPECT_TRUE(drainUntil([&] { return model->currentView()->gameModeFound == found; }))
        << "an open sheet isn't told";
  }
  // The registration's word reaches the view too.
  const std::map<std::string, GameMode::NotCounted> refused{
      {store.id.rawValue, GameMode::NotCounted{.refused = true, .reason = std::nullopt}}};
  model->gameModeStanding.set(refused);
  EXPECT_TRUE(drainUntil([&] { return model->currentView()->gameModeStanding == refused; }));
}

}  // namespace
}  // namespace ombrel
