// The display record the app keeps with each play, as the app makes it: the tests' offscreen
// screen is a laptop's panel named "Built-in", 1512 by 982 at scale 1.
#include "app/run_display.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <optional>

#include "support/qt/qt_testing.h"
#include "support/test_support.h"
#include "support/xvfb.h"

namespace ombrel {
namespace {

using testing::qtApp;

TEST(RunDisplays, WithoutAnXServerThePanelIsKnownByTheScreensName) {
  qtApp();
  testing::ScopedEnv noDisplay("DISPLAY", std::nullopt);
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->name(), "Built-in");
  const std::optional<RunDisplay> made = RunDisplays::current();
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, (RunDisplay{.builtIn = true,
                               .width = 1512,
                               .height = 982,
                               .refresh = std::llround(screen->refreshRate())}));
}

TEST(RunDisplays, TheXOutputShowingTheScreenSaysWhetherItIsAPanel) {
  qtApp();
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  struct Case {
    const char* name;
    std::optional<ScreenOutput> output;
    bool builtIn;
  };
  auto shownBy = [](const char* connector, bool builtIn) {
    ScreenOutput output;
    output.connector = connector;
    output.builtIn = builtIn;
    output.main = true;
    return output;
  };
  const Case cases[] = {
      {"a laptop's panel", shownBy("eDP-1", true), true},
      {"a monitor, whatever the toolkit calls the screen", shownBy("HDMI-1", false), false},
      {"no output answers", std::nullopt, true},
  };
  for (const Case& c : cases) {
    const RunDisplay made = RunDisplays::of(*screen, c.output);
    EXPECT_EQ(made.builtIn, c.builtIn) << c.name;
    EXPECT_EQ(made.width, 1512) << c.name;
    EXPECT_EQ(made.height, 982) << c.name;
  }

  // A real X server's one output is no panel, and it decides over the screen's name.
  testing::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed.";
  testing::ScopedEnv display("DISPLAY", server.display());
  const std::optional<ScreenOutput> output = ScreenOutputs::mainOutput();
  if (!output) GTEST_SKIP() << "This Xvfb has no XRandR outputs.";
  const std::optional<RunDisplay> made = RunDisplays::current();
  ASSERT_TRUE(made);
  EXPECT_FALSE(made->builtIn) << output->connector;
}

}  // namespace
}  // namespace ombrel
