// The screens as XRandR reports them: which outputs show one picture and which of them is the
// source, read from plain layouts; the monitor's name from its EDID; and a real X server's.
#include "platform/screen_outputs.h"

#include <gtest/gtest.h>

#include <array>

#include "support/test_support.h"
#include "support/xvfb.h"

namespace ombrel {
namespace {

using Output = RandRLayout::Output;
using Crtc = RandRLayout::Crtc;

Crtc lit(std::uint64_t id, int x, int y = 0, int width = 1920, int height = 1080) {
  return {
      .id = id, .x = x, .y = y, .width = width, .height = height, .refreshRate = 60, .lit = true};
}

Output on(std::uint64_t id, const char* name, std::uint64_t crtc) {
  return {.id = id, .name = name, .connected = true, .crtc = crtc, .monitorName = {}};
}

TEST(ScreenOutputs, OutputsShowingOnePictureMirrorItsSource) {
  struct Shown {
    std::string connector;
    std::optional<std::string> mirrors;
    bool main;
  };
  struct Case {
    const char* name;
    RandRLayout layout;
    std::vector<Shown> shown;
  };
  const std::vector<Case> cases{
      {"extended",
       {{on(1, "eDP-1", 10), on(2, "HDMI-1", 11)}, {lit(10, 0), lit(11, 1920)}, 1},
       {{"eDP-1", std::nullopt, true}, {"HDMI-1", std::nullopt, false}}},
      // A clone: one CRTC drives the panel and the TV, which the toolkit shows as one screen.
      {"cloneOnOneCrtc",
       {{on(1, "eDP-1", 10), on(2, "HDMI-1", 10)}, {lit(10, 0)}, 1},
       {{"eDP-1", std::nullopt, true}, {"HDMI-1", "eDP-1", false}}},
      // The TV is primary: the panel shows its picture.
      {"primaryTVIsTheSource",
       {{on(1, "eDP-1", 10), on(2, "HDMI-1", 10)}, {lit(10, 0)}, 2},
       {{"eDP-1", "HDMI-1", false}, {"HDMI-1", std::nullopt, true}}},
      // Two CRTCs on the same part of the desktop are a mirror too (xrandr --same-as).
      {"sameRectangleOnTwoCrtcs",
       {{on(1, "DP-1", 10), on(2, "HDMI-1", 11), on(3, "eDP-1", 12)},
        {lit(10, 1920), lit(11, 0), lit(12, 0)},
        1},
       {{"DP-1", std::nullopt, true}, {"HDMI-1", "eDP-1", false}, {"eDP-1", std::nullopt, false}}},
      // Off, unplugged or on a CRTC without a mode: not a screen.
      {"unlitOutputsLeftOut",
       {{on(1, "eDP-1", 10),
         on(2, "HDMI-1", 0),
         on(3, "DP-1", 11),
         {.id = 4, .name = "DP-2", .connected = false, .crtc = 10, .monitorName = {}}},
        {lit(10, 0),
         {.id = 11, .x = 0, .y = 0, .width = 0, .height = 0, .refreshRate = 0, .lit = false}},
        1},
       {{"eDP-1", std::nullopt, true}}},
      // Without a primary the first screen is the main one, as the toolkit takes it.
      {"noPrimary",
       {{on(1, "HDMI-1", 10), on(2, "HDMI-2", 10)}, {lit(10, 0)}, 0},
       {{"HDMI-1", std::nullopt, true}, {"HDMI-2", "HDMI-1", false}}},
      {"noOutputs", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ScreenOutput> shown = ScreenOutputs::of(c.layout);
    ASSERT_EQ(shown.size(), c.shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i].connector, c.shown[i].connector) << i;
      EXPECT_EQ(shown[i].mirrors, c.shown[i].mirrors) << i;
      EXPECT_EQ(shown[i].main, c.shown[i].main) << i;
    }
  }
}

TEST(ScreenOutputs, AScreenTakesItsCrtcsPlaceAndRateAndItsConnectorsKind) {
  RandRLayout layout{{on(1, "HDMI-1", 10), on(2, "eDP-1", 11)},
                     {lit(10, 2560, 0, 3840, 2160), lit(11, 0, 0, 2560, 1600)},
                     2};
  layout.outputs[0].monitorName = "LG TV";
  layout.crtcs[0].refreshRate = 59.94;
  const std::vector<ScreenOutput> shown = ScreenOutputs::of(layout);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], (ScreenOutput{.connector = "HDMI-1",
                                    .monitorName = "LG TV",
                                    .builtIn = false,
                                    .main = false,
                                    .mirrors = std::nullopt,
                                    .x = 2560,
                                    .y = 0,
                                    .width = 3840,
                                    .height = 2160,
                                    .refreshRate = 59.94}));
  EXPECT_TRUE(shown[1].builtIn);
  EXPECT_TRUE(shown[1].main);
  for (const char* panel : {"eDP-1", "LVDS-1", "DSI-1"})
    EXPECT_TRUE(ScreenOutputs::builtInConnector(panel));
  for (const char* other : {"HDMI-1", "DP-2", "screen", ""})
    EXPECT_FALSE(ScreenOutputs::builtInConnector(other));
}

// The main screen is the one a play's record describes; whether it is the computer's own panel
// is what tells a switch to an external screen.
TEST(ScreenOutputs, TheMainScreenIsThePrimaryOutputElseTheFirstLitOne) {
  struct Case {
    const char* name;
    RandRLayout layout;
    std::optional<std::string> connector;
    bool builtIn;
  };
  const std::vector<Case> cases{
      {"panelIsPrimary",
       {{on(1, "HDMI-1", 11), on(2, "eDP-1", 10)}, {lit(10, 0), lit(11, 1920)}, 2},
       "eDP-1",
       true},
      {"externalIsPrimaryBesideThePanel",
       {{on(1, "eDP-1", 10), on(2, "HDMI-1", 11)}, {lit(10, 0), lit(11, 1920)}, 2},
       "HDMI-1",
       false},
      {"panelMirrorsThePrimaryTV", {{on(1, "eDP-1", 10), on(2, "HDMI-1", 10)}, {lit(10, 0)}, 2},
       "HDMI-1",
       false},
      {"noPrimaryPanelFirst",
       {{on(1, "LVDS1", 10), on(2, "VGA1", 11)}, {lit(10, 0), lit(11, 1366)}, 0},
       "LVDS1",
       true},
      {"noPrimaryExternalFirst",
       {{on(1, "DP-1", 10), on(2, "eDP-1", 11)}, {lit(10, 0), lit(11, 1920)}, 0},
       "DP-1",
       false},
      // The lid closed: the panel stays primary but is off, and the desk's screen shows all.
      {"primaryPanelOff", {{on(1, "eDP-1", 0), on(2, "DP-1", 11)}, {lit(11, 0)}, 1}, "DP-1", false},
      {"handheldPanel", {{on(1, "DSI-1", 10)}, {lit(10, 0, 0, 800, 1280)}, 1}, "DSI-1", true},
      {"nothingLit", {{on(1, "eDP-1", 0)}, {}, 1}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<ScreenOutput> main = ScreenOutputs::mainOutput(c.layout);
    ASSERT_EQ(main.has_value(), c.connector.has_value());
    if (!main) continue;
    EXPECT_EQ(main->connector, *c.connector);
    EXPECT_EQ(main->builtIn, c.builtIn);
    EXPECT_TRUE(main->main);
  }
}

// A 128-byte base block with `name` in descriptor `slot` (0 to 3) under `tag`.
std::vector<std::uint8_t> edid(const std::string& name, int slot = 1, std::uint8_t tag = 0xFC) {
  std::vector<std::uint8_t> block(128, 0);
  constexpr std::array<std::uint8_t, 8> header{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::copy(header.begin(), header.end(), block.begin());
  // Descriptor 0 is the preferred timing: a pixel clock, never zero.
  block[54] = 0x01;
  block[55] = 0x1D;
  const std::size_t at = 54 + 18 * static_cast<std::size_t>(slot);
  if (slot > 0) {
    block[at + 3] = tag;
    for (std::size_t i = 0; i < 13; ++i)
      block[at + 5 + i] =
          i < name.size() ? static_cast<std::uint8_t>(name[i]) : (i == name.size() ? 0x0A : 0x20);
  }
  return block;
}

TEST(ScreenOutputs, TheMonitorsNameComesFromItsEdid) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string expected;
  };
  std::vector<std::uint8_t> badHeader = edid("LG TV");
  badHeader[0] = 0x01;
  std::vector<std::uint8_t> control = edid("LG\x07TV");
  std::vector<std::uint8_t> cut = edid("LG TV");
  cut.resize(100);
  const std::vector<Case> cases{
      {"name", edid("LG TV"), "LG TV"},
      {"lastSlot", edid("SAMSUNG", 3), "SAMSUNG"},
      {"fullWidthNoEnd", edid("ABCDEFGHIJKLM"), "ABCDEFGHIJKLM"},
      {"serialIsNotAName", edid("12345", 2, 0xFF), ""},
      {"noDescriptor", edid("", 0), ""},
      {"notAnEdid", badHeader, ""},
      {"short", cut, ""},
      {"controlCharacters", control, ""},
      {"empty", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ScreenOutputs::monitorName(c.bytes), c.expected);
  }
}

TEST(ScreenOutputs, NoServerGivesNoLayout) {
  testing::ScopedEnv unset("DISPLAY", std::nullopt);
  EXPECT_FALSE(ScreenOutputs::read());
  EXPECT_FALSE(ScreenOutputs::mainOutput());
  testing::ScopedEnv missing("DISPLAY", ":987654");
  EXPECT_FALSE(ScreenOutputs::read());
  EXPECT_FALSE(ScreenOutputs::mainOutput());
}

TEST(ScreenOutputs, AnXServersScreenIsReadWithItsConnector) {
  testing::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed.";
  testing::ScopedEnv display("DISPLAY", server.display());
  // Each reading opens a connection of its own and closes it: the second is answered too.
  std::optional<RandRLayout> layout = ScreenOutputs::read();
  ASSERT_TRUE(layout);
  ASSERT_TRUE(ScreenOutputs::read());
  const std::vector<ScreenOutput> shown = ScreenOutputs::of(*layout);
  if (layout && layout->outputs.empty()) GTEST_SKIP() << "This Xvfb has no XRandR outputs.";
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(shown[0].connector.empty());
  EXPECT_TRUE(shown[0].main);
  EXPECT_FALSE(shown[0].mirrors);
  EXPECT_GT(shown[0].width, 0);
  EXPECT_GT(shown[0].height, 0);
  // Xvfb's one output is no laptop's panel, and it is the main screen.
  EXPECT_EQ(ScreenOutputs::mainOutput(), shown[0]);
  EXPECT_FALSE(shown[0].builtIn) << shown[0].connector;
}

}  // namespace
}  // namespace ombrel
