/*
 * Runs a model over a library of one game the player added and one Steam game, and checks how mod
 * loader names are taken in, stored, logged and shown. The fixture writes library and settings to
 * disk before it asks for the model, so each test begins from stored state. A change is then
 * followed through the stored settings, the logged events and the state the model reports.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "graphics/metalfx_upscaling.h"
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
                      .steamAppID = 620,
                      .number = 2};
}

class ModsTest : public testing::UpkeepTest {
 protected:
  // "one" may take mods once its report is stored; the Steam game's categories are unknown,
  // so it may not.
  std::shared_ptr<AppModel> modelWith(std::map<std::string, GameSettings> settings = {}) {
    writeLibrary({addedGame("one"), steamGame()}, std::move(settings));
    auto model = settledModel();
    EXPECT_TRUE(drainUntil([&] {
      const Game* one = model->library->game(GameID{"one"});
      return one && one->compat && !model->scanning;
    }));
    return model;
  }
  std::optional<std::vector<std::string>> storedLoaders(const std::string& id) const {
    return stored().settingsFor(id).modLoaders;
  }
  static std::vector<std::string> loggedLoaders() {
    std::vector<std::string> out;
    for (const auto& event : testing::loggedEvents("model", "mods.changed"))
      out.push_back(event["game"].get<std::string>() + ":" + event["loaders"].get<std::string>());
    return out;
  }
};

TEST_F(ModsTest, TypedNamesBecomeTheKnownLoadersOnceEach) {
  auto model = modelWith();
  ASSERT_TRUE(model->modsState("one"));
  // Five names leave two loaders. " WINHTTP " loses its spaces and capitals, "winhttp.dll" comes
  // to the same name and counts once, and "Version.DLL" becomes "version". "d3d11" and "../evil"
  // are dropped without failing the call, and the order of first mention stays.
  model->setMods(std::vector<std::string>{" WINHTTP ", "winhttp.dll", "Version.DLL", "d3d11",
                                          "../evil"},
                 "one");
  EXPECT_EQ(storedLoaders("one"), (std::vector<std::string>{"winhttp", "version"}));
  EXPECT_EQ(loggedLoaders(), std::vector<std::string>{"one:winhttp,version"});
  const std::optional<GameModsState> state = model->modsState("one");
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->hasChosen());
  EXPECT_EQ(state->chosen, (std::vector<std::string>{"winhttp", "version"}));
  EXPECT_EQ(state->found, std::nullopt);
  EXPECT_FALSE(state->folders.empty());
}

TEST_F(ModsTest, AGameThatCannotTakeModsOnlyLosesItsList) {
  GameSettings chosen;
  chosen.modLoaders = std::vector<std::string>{"winhttp"};
  // The list goes in through the settings file because setMods would refuse it for this game.
  auto model = modelWith({{"steam:620", chosen}});
  EXPECT_EQ(model->modsState("steam:620"), std::nullopt);

  model->setMods(std::vector<std::string>{"dinput8"}, "steam:620");
  EXPECT_EQ(storedLoaders("steam:620"), std::vector<std::string>{"winhttp"});
  EXPECT_TRUE(loggedLoaders().empty());

  // Clearing is allowed even where setting is not. It is logged with an empty loader list, hence
  // nothing after the last colon.
  model->setMods(std::nullopt, "steam:620");
  EXPECT_EQ(storedLoaders("steam:620"), std::nullopt);
  EXPECT_EQ(loggedLoaders(), std::vector<std::string>{"steam:620:"});
}

TEST_F(ModsTest, ThePlayersOwnDLLOverridesShow) {
  struct Case {
    const char* name;
    EnvironmentMap environment;
    bool typed;
  };
  for (const Case& c : std::vector<Case>{
           {"own overrides", {{"WINEDLLOVERRIDES", "winhttp=n,b"}}, true},
           {"other variables", {{"WINEDEBUG", "-all"}}, false},
           {"a value the engine refuses", {{"WINEDLLOVERRIDES", std::string(1025, 'a')}}, false}}) {
    GameSettings own;
    own.environment = c.environment;
    auto model = modelWith({{"one", own}});
    const std::optional<GameModsState> state = model->modsState("one");
    ASSERT_TRUE(state) << c.name;
    EXPECT_EQ(state->typedOverrides, c.typed) << c.name;
  }
}

TEST_F(ModsTest, TheWarmUpLooksForTheDLSSFileAgainAndLoadsSteamCategories) {
  auto model = modelWith();
  std::vector<std::string> warmed;
  model->upkeep.warmSteamCategories = [&](const Game& game) {
    std::scoped_lock guard(lock);
    warmed.push_back(game.id.rawValue);
  };
  const Game one = *model->library->game(GameID{"one"});
  // This look comes before the file exists, so an answer of false that was merely remembered would
  // fail the check after the warm-up.
  ASSERT_FALSE(MetalFXUpscaling::hasDLSSFile(one));
  std::ofstream(one.programURL()->parent_path() / "nvngx_dlss.dll") << "MZ";

  for (const std::string id : {"one", "steam:620"}) {
    bool done = false;
    // The callback holds a reference to a local of this pass, so the wait has to end before the
    // next pass starts.
    model->warmSettingsFacts(id, [&] { done = true; });
    ASSERT_TRUE(drainUntil([&] { return done; })) << id;
  }
  EXPECT_TRUE(MetalFXUpscaling::hasDLSSFile(one));
  std::scoped_lock guard(lock);
  // Both games were warmed, but only the Steam game may reach the category hook.
  EXPECT_EQ(warmed, std::vector<std::string>{"steam:620"});
}

}  // namespace
}  // namespace ombrel
