// The displays couch mode offers, from the screens Qt reports: screens showing the same part of
// the desktop are mirrors of one of them.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

#include "platform/screen_outputs.h"
#include "ui/couch/couch_view.h"

namespace ombrel {
namespace {

TVDisplay display(std::uint32_t id, bool builtIn, bool main) {
  TVDisplay made;
  made.id = id;
  made.name = "Display " + std::to_string(id);
  made.builtIn = builtIn;
  made.main = main;
  made.width = 1920;
  made.height = 1080;
  return made;
}

TEST(CouchScreensTest, ScreensOnTheSameRectangleMirrorOneOfThem) {
  const QRect left(0, 0, 1920, 1080);
  const QRect right(1920, 0, 1920, 1080);
  struct Case {
    const char* name;
    std::vector<std::pair<TVDisplay, QRect>> screens;
    std::vector<std::optional<std::uint32_t>> mirrors;
  };
  const std::vector<Case> cases{
      {"extended", {{display(1, true, true), left}, {display(2, false, false), right}},
       {std::nullopt, std::nullopt}},
      // The TV shows the laptop's picture.
      {"mirroredOntoTheTV", {{display(1, true, true), left}, {display(2, false, false), left}},
       {std::nullopt, 1u}},
      // The main screen is the picture the others show, even when it isn't built in.
      {"mainIsTheTV", {{display(2, false, true), left}, {display(1, true, false), left}},
       {std::nullopt, 2u}},
      // Without the main screen among them, the built-in one is the source.
      {"builtInSource",
       {{display(3, false, true), right}, {display(4, false, false), left}, {display(1, true, false), left}},
       {std::nullopt, 1u, std::nullopt}},
      {"threeOnOne",
       {{display(1, true, true), left}, {display(2, false, false), left}, {display(3, false, false), left}},
       {std::nullopt, 1u, 1u}},
      // A stale mark from the screen itself is never kept.
      {"single", {{[] { TVDisplay d = display(1, true, true); d.mirrors = 9; return d; }(), left}},
       {std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TVDisplay> shown = CouchScreens::withMirrors(c.screens);
    ASSERT_EQ(shown.size(), c.mirrors.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i].mirrors, c.mirrors[i]) << i;
      EXPECT_EQ(shown[i].id, c.screens[i].first.id);
    }
  }
  // A mirroring screen gets no "Open Couch Mode on" row.
  std::vector<TVDisplay> mirrored = CouchScreens::withMirrors(cases[1].screens);
  EXPECT_EQ(TVDisplays::tvChoices(mirrored, 1u).size(), 1u);
}

// A TV on XRandR clone mode shares the panel's CRTC; the toolkit lists one screen for both, so
// only the outputs show it.
TEST(CouchScreensTest, XRandROutputsGiveEveryCloneItsConnectorsNameAndItsSource) {
  const RandRLayout layout{
      {{.id = 1, .name = "eDP-1", .connected = true, .crtc = 10, .monitorName = {}},
       {.id = 2, .name = "HDMI-1", .connected = true, .crtc = 10, .monitorName = {}},
       {.id = 3, .name = "DP-2", .connected = true, .crtc = 11, .monitorName = "Studio 27"}},
      {{.id = 10, .x = 0, .y = 0, .width = 1920, .height = 1080, .refreshRate = 59.5, .lit = true},
       {.id = 11, .x = 1920, .y = 0, .width = 2560, .height = 1440, .refreshRate = 0, .lit = true}},
      3};
  const std::vector<TVDisplay> shown = CouchScreens::fromOutputs(ScreenOutputs::of(layout));
  ASSERT_EQ(shown.size(), 3u);
  // The main display first, then the server's order.
  EXPECT_EQ(shown[0].name, "Studio 27");
  EXPECT_TRUE(shown[0].main);
  EXPECT_EQ(shown[0].refreshRate, 0) << "no rate read and no screen of the toolkit's to ask";
  EXPECT_EQ(shown[1].name, "eDP-1");
  EXPECT_TRUE(shown[1].builtIn);
  EXPECT_FALSE(shown[1].mirrors);
  EXPECT_EQ(shown[1].refreshRate, 60) << "halves round away from zero";
  EXPECT_EQ(shown[2].name, "HDMI-1") << "a screen without a name of its own shows its connector";
  EXPECT_EQ(shown[2].mirrors, shown[1].id);
  EXPECT_EQ(shown[2].width, 1920);
  std::set<std::uint32_t> ids;
  for (const TVDisplay& display : shown) ids.insert(display.id);
  EXPECT_EQ(ids.size(), 3u);
  // The same connector keeps its number on the next read.
  EXPECT_EQ(CouchScreens::fromOutputs(ScreenOutputs::of(layout))[2].id, shown[2].id);
  // The clone gets no "Open Couch Mode on" row of its own: the panel's, then "Done".
  EXPECT_EQ(TVDisplays::tvChoices(shown, shown[0].id).size(), 2u);
}

// Couch mode opens on the toolkit's screens: the outputs stand for them only when each of
// their pictures is one screen, clones counted once.
TEST(CouchScreensTest, TheOutputsAreTheDisplaysOnlyWhenTheyCountAsTheToolkitsScreens) {
  TVDisplay clone = display(2, false, false);
  clone.mirrors = 1;
  struct Case {
    const char* what;
    std::vector<TVDisplay> outputs;
    std::size_t screens;
    bool outputs_;
  };
  const std::vector<Case> cases{
      {"one each", {display(1, true, true), display(2, false, false)}, 2, true},
      {"a clone is one screen", {display(1, true, true), clone}, 1, true},
      // Two monitors set up on one output: the toolkit has two screens, XRandR one output.
      {"one output split in two", {display(1, false, true)}, 2, false},
      {"a screen gone from the toolkit", {display(1, true, true), display(2, false, false)}, 1, false},
      {"no outputs", {}, 1, false},
  };
  // What couch mode offers follows the match: the outputs, or the toolkit's screens.
  const std::vector<TVDisplay> screens{display(9, true, true)};
  const auto ofScreens = [&] { return screens; };
  for (const Case& c : cases) {
    EXPECT_EQ(CouchScreens::outputsMatchScreens(c.outputs, c.screens), c.outputs_) << c.what;
    EXPECT_EQ(CouchScreens::chosen(c.outputs, c.screens, ofScreens),
              c.outputs_ ? c.outputs : screens)
        << c.what;
  }
  EXPECT_EQ(CouchScreens::chosen(std::nullopt, 1, ofScreens), screens) << "off X, no outputs";
}

}  // namespace
}  // namespace ombrel
