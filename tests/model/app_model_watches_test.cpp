// The closing and windowless watches over a real X server: the test starts its own Xvfb and
// puts a game window up as the game would.
#include <gtest/gtest.h>

#include "model_fixture.h"
#include "support/game_builder.h"
#include "support/logged_events.h"
#include "support/xvfb.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ombrel {
namespace {

using namespace std::chrono_literals;

// Both the test window's property and the running snapshot carry this number, which is how a
// window is matched to the game.
constexpr pid_t gamePID = 424242;

// Holds a model with one running game, quake. Time moves only when a test changes the fixture's
// clocks, so long waits cost nothing.
class Watches : public testing::ModelTest {
 protected:
  void play(std::shared_ptr<const WindowList> windows) {
    setup.windows = std::move(windows);
    model = makeLive();
    drainUntil([&] { return !model->scanning; });
    // Set after the scan has ended, so that the scan's result cannot replace this library.
    model->library.set(GameLibrary({testing::gameWith(
        {.id = GameID{"quake"}, .bottle = BottleID::games(), .mainExe = "quake.exe"})}));
    model->running.set(testing::running("quake", {gamePID}, "quake.exe"));
    model->playingSince.set({{"quake", now}});
  }
  void check() {
    model->checkGameWindows();
    // The check finishes through the main queue, so marks and watches are read only once it is no
    // longer under way.
    ASSERT_TRUE(drainUntil([&] { return !model->checkingClosing; }));
  }
  std::size_t logged(std::string_view event) { return testing::loggedEvents("model", event).size(); }

  std::shared_ptr<AppModel> model;
};

class X11Watches : public Watches {
 protected:
  void SetUp() override {
    if (server_.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    client_ = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(client_, nullptr);
    // The model gets only the display's name and reads the windows for itself; client_ is the
    // test's own connection and plays the game's part.
    play(std::make_shared<X11WindowList>(server_.display()));
  }
  void TearDown() override {
    // Still runs after a skipped SetUp, when no connection was opened and the pointer is null.
    if (client_) XCloseDisplay(client_);
  }
  Window show(bool mapped = true) {
    Window window = XCreateSimpleWindow(client_, DefaultRootWindow(client_), 0, 0, 1024, 768, 0,
                                        0, 0);
    Atom pidAtom = XInternAtom(client_, "_NET_WM_PID", False);
    // Xlib reads 32-bit property data as an array of C longs, which are 64 bits wide on many
    // systems, so passing a pid_t here would read past it.
    unsigned long pid = gamePID;
    XChangeProperty(client_, window, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    if (mapped) XMapWindow(client_, window);
    // Waits until the server has handled the requests. Otherwise the model's check, which does not
    // go through this connection, might not see the window yet.
    XSync(client_, False);
    return window;
  }
  void close(Window window) {
    XDestroyWindow(client_, window);
    XSync(client_, False);
  }

  testing::Xvfb server_;
  Display* client_ = nullptr;
};

TEST_F(X11Watches, AWindowOnScreenIsNeitherClosingNorWindowless) {
  show();
  check();
  EXPECT_TRUE(model->closingWatches.at("quake").hadWindow);
  // Both clocks move well past the three-second and three-minute limits, so only the visible
  // window keeps the game unmarked.
  suspending += 400s;
  continuous += 400s;
  check();
  EXPECT_TRUE(model->closing->empty());
  EXPECT_TRUE(model->windowless->empty());
}

TEST_F(X11Watches, AGoneWindowMeansClosingAfterThreeSecondsOfTheContinuousClock) {
  Window window = show();
  check();
  close(window);
  // This check is the first to miss the window and starts the count: 2900 ms later nothing is
  // marked, and another 100 ms reaches the three seconds.
  check();
  continuous += 2900ms;
  check();
  EXPECT_TRUE(model->closing->empty());
  continuous += 100ms;
  check();
  EXPECT_TRUE(model->closing->contains("quake"));
  const Date first = model->closing->at("quake");
  // Later checks must keep the first time and not log again, even though the clock has moved on.
  now = now.adding(5);
  continuous += 5s;
  check();
  EXPECT_EQ(model->closing->at("quake"), first);
  EXPECT_EQ(logged("game.closing"), 1u);
}

TEST_F(X11Watches, AnUnmappedWindowStillCountsAsTheGamesWindow) {
  Window window = show();
  check();
  close(window);
  check();
  // The new window comes before the three seconds are up and is never mapped, yet it ends the
  // count, so ten more seconds change nothing.
  show(false);
  continuous += 10s;
  check();
  EXPECT_TRUE(model->closing->empty());
  EXPECT_FALSE(model->closingWatches.at("quake").windowlessSince);
}

TEST_F(X11Watches, NoWindowForThreeMinutesIsWindowlessLoggedOnceUntilOneIsBack) {
  check();
  // The game's own program never showed a window, so it never counts as closing.
  suspending += 179s;
  continuous += 179s;
  check();
  EXPECT_TRUE(model->windowless->empty());
  // Only the suspending clock moves here, from 179 to 180 seconds, so that is the clock which
  // decides windowless.
  suspending += 1s;
  check();
  EXPECT_TRUE(model->windowless->contains("quake"));
  suspending += 30s;
  check();
  EXPECT_EQ(logged("game.windowless"), 1u);
  EXPECT_TRUE(model->closing->empty());
  show();
  check();
  EXPECT_TRUE(model->windowless->empty());
  EXPECT_EQ(logged("game.window-back"), 1u);
}

TEST_F(Watches, WithNoDisplayNoGameIsMarked) {
  // No value means that the windows could not be read, unlike the empty list in the next test,
  // which means that there are none.
  play(std::make_shared<FixedWindowList>(std::nullopt));
  ClosingWatch seen;
  seen.hadWindow = true;
  // Marks the game as having had a window, so that the missing display is all that keeps it from
  // counting as closing.
  model->closingWatches["quake"] = seen;
  check();
  continuous += 10s;
  suspending += 600s;
  check();
  EXPECT_TRUE(model->closing->empty());
  EXPECT_TRUE(model->windowless->empty());
  EXPECT_EQ(logged("game.closing"), 0u);
}

TEST_F(Watches, AGameThatIsGoneLosesItsWatches) {
  play(std::make_shared<FixedWindowList>(std::vector<WindowInfo>{}));
  check();
  EXPECT_TRUE(model->windowlessWatches.contains("quake"));
  // The marks are set by hand, so the test need not wait out either limit before the game goes.
  model->closing.set({{"quake", now}});
  model->windowless.set({{"quake", now}});
  model->running.set(Processes::Snapshot{});
  // Called without waiting: with no game running, marks and watches must be gone when the call
  // returns. A game that ended did not get its window back, so nothing is logged.
  model->checkGameWindows();
  EXPECT_TRUE(model->closing->empty());
  EXPECT_TRUE(model->windowless->empty());
  EXPECT_TRUE(model->windowlessWatches.empty());
  EXPECT_EQ(logged("game.window-back"), 0u);
}

}  // namespace
}  // namespace ombrel
