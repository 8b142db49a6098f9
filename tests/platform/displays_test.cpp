// The screens as XRandR reports them: which display is the first screen and the main one, and
// what a real X server of a chosen size answers.
#include "platform/displays.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/xvfb.h"

namespace ombrel {
namespace {

using Screen = Displays::Screen;
using Mode = Displays::Mode;

OnlineDisplay lit(std::uint32_t id, bool main, double width, double height) {
  return {.id = id,
          .isMain = main,
          .width = width,
          .height = height,
          .pixelWidth = static_cast<std::int64_t>(width),
          .pixelHeight = static_cast<std::int64_t>(height)};
}

TEST(XRandRDisplays, TheMainDisplayIsTheFirstScreenElseTheFirstLit) {
  struct Case {
    const char* name;
    std::vector<OnlineDisplay> displays;
    std::optional<Screen> screen;
    std::optional<Mode> mode;
  };
  const std::vector<Case> cases{
      {"none", {}, std::nullopt, std::nullopt},
      {"the primary output second",
       {lit(1, false, 2560, 1440), lit(2, true, 1920, 1080)},
       Screen{1920, 1080, 0},
       Mode{1920, 1080}},
      {"no primary output",
       {lit(1, false, 2560, 1600), lit(2, false, 1920, 1080)},
       Screen{2560, 1600, 0},
       Mode{2560, 1600}},
      // A display lit without a mode of its own has a frame but no mode.
      {"no mode",
       {OnlineDisplay{.id = 3, .isMain = true, .width = 1280, .height = 800}},
       Screen{1280, 800, 0},
       std::nullopt},
  };
  for (const Case& c : cases) {
    const XRandRDisplays displays([&] { return c.displays; });
    EXPECT_EQ(displays.firstScreen(), c.screen) << c.name;
    EXPECT_EQ(displays.mainDisplayMode(), c.mode) << c.name;
  }
}

TEST(XRandRDisplays, WithoutADisplayThereIsNoScreen) {
  testing::ScopedEnv display("DISPLAY", std::nullopt);
  EXPECT_EQ(XRandRDisplays().firstScreen(), std::nullopt);
  EXPECT_EQ(XRandRDisplays().mainDisplayMode(), std::nullopt);
  testing::ScopedEnv missing("DISPLAY", ":987654");
  EXPECT_EQ(XRandRDisplays().firstScreen(), std::nullopt);
  EXPECT_EQ(XRandRDisplays().mainDisplayMode(), std::nullopt);
}

TEST(XRandRDisplays, AnXServerAnswersItsOwnScreenSize) {
  struct Case {
    const char* screen;
    Screen size;
  };
  for (const Case& c :
       {Case{"1920x1080x24", {1920, 1080, 0}}, Case{"2560x1600x24", {2560, 1600, 0}}}) {
    SCOPED_TRACE(c.screen);
    testing::Xvfb server(c.screen);
    if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed.";
    testing::ScopedEnv display("DISPLAY", server.display());
    const XRandRDisplays displays;
    // Each question opens a connection of its own and closes it: the ones after the first
    // are answered as well.
    for (int round = 0; round < 3; ++round) {
      EXPECT_EQ(displays.firstScreen(), c.size) << round;
      EXPECT_EQ(displays.mainDisplayMode(), (Mode{static_cast<std::int64_t>(c.size.width),
                                                  static_cast<std::int64_t>(c.size.height)}))
          << round;
    }
  }
}

}  // namespace
}  // namespace ombrel
