/*
 * Checks the three choices that lead from a game to the picture recorded: which window is the
 * game's, which display that window belongs to, and which part of the display to keep. Each is a
 * call on plain values, so the cases build windows, displays and targets by hand and need no
 * desktop. The window cases share one game, process 100 with the class game.exe, and vary the
 * owner, size and state of the windows.
 */
#include "clips/clip_window_pick.h"

#include <gtest/gtest.h>

#include "clips/clip_capture_model.h"

namespace ombrel {
namespace {

using ClipWindowPick::Display;
using ClipWindowPick::Window;

ClipTarget game() { return ClipTarget{"g", "Game", {100}, {"game.exe"}, {}}; }

// Gives an on-screen window at the origin on layer 0, so a case changes just the field it is
// about.
Window window(std::uint32_t id, std::int32_t pid, double w, double h, bool active = false,
              std::optional<std::string> bundle = std::nullopt) {
  return Window{id, pid, std::move(bundle), {0, 0, w, h}, 0, true, active};
}

TEST(ClipWindowPick, TheGamesLargestOrdinaryWindowWins) {
  struct Case {
    const char* name;
    std::vector<Window> windows;
    std::optional<std::uint32_t> expected;
  };
  Window offScreen = window(9, 100, 1920, 1080);
  offScreen.onScreen = false;
  Window raised = window(8, 100, 1920, 1080);
  raised.layer = 3;
  // Width has to be over 400, while a height of exactly 200 passes. Size goes by area: 800 x 600
  // and 600 x 800 are both 480000, and only such a tie lets the active flag decide. An active 640
  // x 480 window has 307200 and loses.
  const Case table[] = {
      {"exactly 400 wide is too narrow", {window(1, 100, 400, 300)}, std::nullopt},
      {"401 by 200 is enough", {window(1, 100, 401, 200)}, 1},
      {"199 high is too low", {window(1, 100, 800, 199)}, std::nullopt},
      {"a foreign window without a class is skipped", {window(1, 7, 1920, 1080)}, std::nullopt},
      {"the game's class in another process counts",
       {window(1, 100, 800, 600), window(2, 7, 1280, 720, false, "game.exe")}, 2},
      {"off screen and other layers are skipped",
       {offScreen, raised, window(3, 100, 800, 600)}, 3},
      {"an active window wins a tie", {window(1, 100, 800, 600), window(2, 100, 600, 800, true)}, 2},
      {"both active: the first", {window(1, 100, 800, 600, true), window(2, 100, 600, 800, true)}, 1},
      {"neither active: the first", {window(1, 100, 800, 600), window(2, 100, 600, 800)}, 1},
      {"an active smaller window loses", {window(1, 100, 800, 600), window(2, 100, 640, 480, true)}, 1},
  };
  for (const Case& c : table) {
    const auto picked = ClipWindowPick::window(c.windows, game());
    if (c.expected) {
      // ASSERT ends the test here, because the next line reads through the pick.
      ASSERT_TRUE(picked) << c.name;
      EXPECT_EQ(picked->id, *c.expected) << c.name;
    } else {
      EXPECT_FALSE(picked) << c.name;
    }
  }
}

TEST(ClipWindowPick, TheDisplayHoldsTheCentreElseTheMostOfTheWindow) {
  // The displays meet at x = 1920. In the third check the window spans 1800 to 2400 and 900 to
  // 1500, so it covers 120 x 180 of the left display and 480 x 180 of the right.
  const std::vector<Display> displays{{1, {0, 0, 1920, 1080}}, {2, {1920, 0, 1920, 1080}}};
  EXPECT_EQ(ClipWindowPick::display({100, 100, 800, 600}, displays)->id, 1u);
  // Centre exactly on the shared edge belongs to the right display.
  EXPECT_EQ(ClipWindowPick::display({1520, 100, 800, 600}, displays)->id, 2u);
  // Centre below both displays: the larger overlap.
  EXPECT_EQ(ClipWindowPick::display({1800, 900, 600, 600}, displays)->id, 2u);
  // No overlap at all with a single display: that display.
  EXPECT_EQ(ClipWindowPick::display({5000, 5000, 10, 10}, {{7, {0, 0, 10, 10}}})->id, 7u);
  EXPECT_FALSE(ClipWindowPick::display({0, 0, 10, 10}, {}));
}

TEST(ClipWindowPick, TheCropIsTheWindowsWholePointsOnItsDisplay) {
  const ClipRect screen{0, 0, 1920, 1080};
  // Edges move outwards to whole points, so this window becomes the full 1920 x 1080 and needs no
  // crop.
  EXPECT_FALSE(ClipWindowPick::crop({0, 0, 1919.5, 1079.5}, screen));
  // The left edge 100.25 goes down to 100 and the right edge 1380.25 up to 1381, hence 1281 wide;
  // 50.5 and 770.5 give 50 and 721 in the same way.
  EXPECT_EQ(ClipWindowPick::crop({100.25, 50.5, 1280, 720}, screen), (ClipRect{100, 50, 1281, 721}));
  EXPECT_FALSE(ClipWindowPick::crop({3000, 3000, 100, 100}, screen));
  // The crop counts from the display's own corner: 2020 on a display that starts at 1920 is 100.
  EXPECT_EQ(ClipWindowPick::crop({2020, 100, 1280, 720}, {1920, 0, 1920, 1080}),
            (ClipRect{100, 100, 1280, 720}));
  // Partly off the display: only the part on it.
  EXPECT_EQ(ClipWindowPick::crop({-100, -50, 800, 600}, screen), (ClipRect{0, 0, 700, 550}));
}

}  // namespace
}  // namespace ombrel
