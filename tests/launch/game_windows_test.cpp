/*
 * Pins down which entries of a window list count as a game's, how a whole list is summed up as a
 * State, and when two watches decide that a game has gone without a window for too long. The table
 * cases put one list through both state and showsWindow, because the two answers can differ. The
 * watches are fed made-up time points, so nothing here sleeps; a watch remembers its earlier
 * updates, so the order of the calls within a test matters.
 */
#include "launch/game_windows.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

using namespace std::chrono_literals;
using GameWindows::State;

// The defaults give an ordinary window: on screen, layer 0 and no alpha value. The pid is 64 bits
// wide, which the wrap-around check below needs.
WindowInfo window(std::int64_t pid, double width, double height,
                  std::optional<bool> onscreen = true, std::optional<double> alpha = std::nullopt,
                  std::int64_t layer = 0) {
  return WindowInfo{pid, layer, WindowInfo::Bounds{width, height}, onscreen, alpha};
}

const std::set<pid_t> kGame = {40, 41};

TEST(GameWindows, WhatIsAGameWindow) {
  // 400 wide is refused and 401 passes, while a height of exactly 200 is accepted and 199.5 is
  // not.
  EXPECT_FALSE(GameWindows::isGameWindow(window(40, 400, 200), kGame));
  EXPECT_TRUE(GameWindows::isGameWindow(window(40, 401, 200), kGame));
  EXPECT_FALSE(GameWindows::isGameWindow(window(40, 401, 199.5), kGame));
  EXPECT_FALSE(GameWindows::isGameWindow(window(99, 1000, 800), kGame));
  EXPECT_FALSE(GameWindows::isGameWindow(window(40, 1000, 800, true, 1, 3), kGame));
  WindowInfo missing = window(41, 1000, 800);
  missing.layer.reset();
  EXPECT_FALSE(GameWindows::isGameWindow(missing, kGame));
  missing = window(41, 1000, 800);
  missing.bounds->height.reset();
  EXPECT_FALSE(GameWindows::isGameWindow(missing, kGame));
  missing = window(41, 1000, 800);
  missing.ownerPID.reset();
  EXPECT_FALSE(GameWindows::isGameWindow(missing, kGame));
  // 40 + 2^32 has the same low 32 bits as 40, so cutting the owner down to a 32-bit pid_t before
  // the lookup would take this stranger for the game.
  EXPECT_FALSE(GameWindows::isGameWindow(window(40LL + (1LL << 32), 1000, 800), kGame));
  // A window that tells no alpha counts as fully opaque.
  EXPECT_EQ(GameWindows::alpha(window(40, 1, 1)), 1.0);
  EXPECT_EQ(GameWindows::alpha(window(40, 1, 1, true, 0.25)), 0.25);
}

struct StateCase {
  const char* name;
  std::vector<WindowInfo> windows;
  State state;
  // True in these cases wherever the state is not none, and also for a visible window that state
  // passes over, such as one of 64 by 64 or one on layer 3. 63 on either side is too small.
  bool shows;
};
// A case shows as its name in test output, not as raw bytes.
[[maybe_unused]] void PrintTo(const StateCase& c, std::ostream* out) { *out << c.name; }

class GameWindowsState : public ::testing::TestWithParam<StateCase> {};

TEST_P(GameWindowsState, Answers) {
  EXPECT_EQ(GameWindows::state(GetParam().windows, kGame), GetParam().state);
  EXPECT_EQ(GameWindows::showsWindow(GetParam().windows, kGame), GetParam().shows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GameWindowsState,
    ::testing::Values(
        StateCase{"NoWindows", {}, State::none, false},
        StateCase{"OnScreen", {window(40, 1280, 720)}, State::onScreen, true},
        StateCase{
            "TransparentIsOffScreen", {window(40, 1280, 720, true, 0)}, State::offScreen, true},
        StateCase{"AnotherShows",
                  {window(40, 1280, 720, true, 0), window(41, 800, 600, true, 0.5)},
                  State::onScreen,
                  true},
        StateCase{
            "NoAlphaKeyShows", {window(40, 1280, 720, true, std::nullopt)}, State::onScreen, true},
        // A minimised game.
        StateCase{"Minimised", {window(40, 1280, 720, false)}, State::offScreen, true},
        StateCase{"NoOnscreenFlag", {window(40, 1280, 720, std::nullopt)}, State::offScreen, true},
        StateCase{"OverlayLayerShows", {window(40, 1000, 800, true, 1, 3)}, State::none, true},
        StateCase{"SmallSquareShows", {window(40, 64, 64, true, 1)}, State::none, true},
        StateCase{"TooNarrow", {window(40, 63, 300, true, 1)}, State::none, false},
        StateCase{"TooShort", {window(40, 300, 63, true, 1)}, State::none, false},
        StateCase{"HiddenSmall", {window(40, 64, 64, false, 1)}, State::none, false},
        StateCase{"TransparentSmall", {window(40, 64, 64, true, 0)}, State::none, false},
        StateCase{"OtherOwner", {window(7, 1280, 720)}, State::none, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(GameWindows, NoPidsOrNoListGiveNone) {
  FixedWindowList list({{window(40, 1280, 720)}});
  // Without pids the answer is none even though the list holds a window that fits.
  EXPECT_EQ(GameWindows::state({}, list), State::none);
  EXPECT_EQ(GameWindows::state(kGame, list), State::onScreen);
  FixedWindowList none(std::nullopt);
  EXPECT_EQ(GameWindows::state(kGame, none), State::none);
  // windowList keeps "no list" apart as nullopt, where state folds it into none.
  EXPECT_EQ(GameWindows::windowList(none), std::nullopt);
}

TEST(ClosingWatch, ThreeSecondsWithoutAWindowAfterHavingOne) {
  ContinuousClock::time_point t0{};
  ClosingWatch watch;
  // Never had a window: never closing.
  EXPECT_FALSE(watch.update(State::none, true, t0));
  EXPECT_FALSE(watch.update(State::none, true, t0 + 100s));
  // Off screen is enough to count as having had a window.
  EXPECT_FALSE(watch.update(State::offScreen, true, t0 + 101s));
  EXPECT_TRUE(watch.hadWindow);
  // The count starts at the first look without a window, 102 s, not at the last look with one, 101
  // s. So the three seconds end at 105 s and not at 104 s.
  EXPECT_FALSE(watch.update(State::none, true, t0 + 102s));
  EXPECT_FALSE(watch.update(State::none, true, t0 + 105s - 1ns));
  EXPECT_TRUE(watch.update(State::none, true, t0 + 105s));
  EXPECT_TRUE(watch.update(State::none, true, t0 + 200s));
  // A window in between starts the count again.
  EXPECT_FALSE(watch.update(State::onScreen, true, t0 + 201s));
  EXPECT_FALSE(watch.update(State::none, true, t0 + 202s));
  EXPECT_FALSE(watch.update(State::none, true, t0 + 204s));
  // Not running: the count resets, hadWindow stays.
  EXPECT_FALSE(watch.update(State::none, false, t0 + 205s));
  EXPECT_EQ(watch.windowlessSince, std::nullopt);
  EXPECT_TRUE(watch.hadWindow);
  // hadWindow survived the stop, so a new count starts here without another window and ends at 206
  // + 3 = 209 s.
  EXPECT_FALSE(watch.update(State::none, true, t0 + 206s));
  EXPECT_TRUE(watch.update(State::none, true, t0 + 209s));
}

TEST(WindowlessWatch, OneHundredEightySecondsWithoutShowingOne) {
  SuspendingClock::time_point t0{};
  // The count runs from construction, so a game that has never shown a window is caught too,
  // unlike with ClosingWatch.
  WindowlessWatch watch(t0);
  EXPECT_FALSE(watch.update(false, true, t0 + 180s - 1ms));
  EXPECT_TRUE(watch.update(false, true, t0 + 180s));
  EXPECT_TRUE(watch.update(false, true, t0 + 500s));
  EXPECT_EQ(watch.lastShown, t0);
  // One cycle with a window resets it.
  EXPECT_FALSE(watch.update(true, true, t0 + 501s));
  // Counted from 501 s, this is 179 s in, and the next look is exactly 180.
  EXPECT_FALSE(watch.update(false, true, t0 + 680s));
  EXPECT_TRUE(watch.update(false, true, t0 + 681s));
  // Not running moves lastShown up to the present look, so time spent stopped is not held against
  // the game.
  EXPECT_FALSE(watch.update(false, false, t0 + 700s));
  EXPECT_EQ(watch.lastShown, t0 + 700s);
}

}  // namespace
}  // namespace ombrel
