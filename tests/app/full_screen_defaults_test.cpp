// The assembled app's full-screen defaults follow the screen of the X server it runs on: with
// no size chosen, a Battle.net start writes Overwatch's full-screen size for that screen, and
// without a display the size a machine without a screen gets.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/ombrel_app.h"
#include "bottles/bottle.h"
#include "core/preferences.h"
#include "graphics/overwatch_settings.h"
#include "launch/direct_launcher.h"
#include "platform/displays.h"
#include "stores/client_start_live.h"
#include "support/data_root.h"
#include "support/game_builder.h"
#include "support/test_support.h"
#include "support/xvfb.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// The key's line in the written settings, or none.
std::optional<std::string> line(const std::string& text, const std::string& key) {
  const std::size_t at = text.find("\n" + key + " = ");
  if (at == std::string::npos) return std::nullopt;
  return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

TEST(FullScreenDefaults, OverwatchIsWrittenForTheScreenTheAppRunsOn) {
  struct Case {
    const char* name;
    // Xvfb's screen; none: no display at all.
    std::optional<std::string> screen;
    const char* width;
    const char* height;
  };
  const Case cases[] = {
      {"a 1920x1080 screen", "1920x1080x24", "1920", "1080"},
      {"a 2560x1440 screen", "2560x1440x24", "1920", "1080"},
      // No offered size has this shape, and none larger than the screen is given: its own.
      {"a 1280x1024 screen", "1280x1024x24", "1280", "1024"},
      // Every offered size of this shape is larger than the screen.
      {"a 1680x1050 screen", "1680x1050x24", "1680", "1050"},
      // Without a screen the default is the one for none: 1920 x 1200.
      {"no display", std::nullopt, "1920", "1200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDataRoot root;
    std::optional<testing::XvfbSession> session;
    std::optional<testing::ScopedEnv> noDisplay;
    if (c.screen) {
      session.emplace(*c.screen);
      if (session->display().empty()) GTEST_SKIP() << "Xvfb is not installed.";
    } else {
      noDisplay.emplace("DISPLAY", std::nullopt);
    }
    OmbrelApp::installServices();

    const Bottle bottle(Store::battlenet);
    fs::create_directories(bottle.prefix() / "drive_c/users/player");
    const Game game = testing::gameWith({.id = GameID::battlenet("Pro"),
                                         .title = "Overwatch",
                                         .bottle = BottleID::battlenet(),
                                         .launch = LaunchMethod::battlenet("Pro"),
                                         .store = Store::battlenet,
                                         .origin = Origin::battlenet});
    const Preferences preferences;
    ASSERT_EQ(preferences.fullscreenWidth, 0);
    const GameLibrary library({game});
    LaunchWorld world = LaunchWorld::live();
    world.mainQueue = nullptr;
    StoreClient::LiveStart start{.store = Store::battlenet,
                                 .install = false,
                                 .preferences = preferences,
                                 .library = library,
                                 .timeline = nullptr,
                                 .control = nullptr,
                                 .progress = {},
                                 .stop = {},
                                 .world = world};
    StoreClient::LiveClientStart(start).fixDisplaySettings(game);

    const std::string text = testing::readFile(bottle.prefix() / "drive_c/users/player" /
                                               OverwatchSettings::settingsPath);
    EXPECT_EQ(line(text, "FullScreenWidth"), "FullScreenWidth = \"" + std::string(c.width) + "\"")
        << text;
    EXPECT_EQ(line(text, "FullScreenHeight"),
              "FullScreenHeight = \"" + std::string(c.height) + "\"")
        << text;
    Displays::sharedHolder().set(nullptr);
  }
}

}  // namespace
}  // namespace ombrel
