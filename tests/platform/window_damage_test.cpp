// The grab loop's pacing over a scripted window on a clock of the test's own, and the Damage
// watch and the whole capture stream on an Xvfb of the test's own.
#include "platform/window_damage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

#include "platform/screen_capture.h"
#include "support/xvfb.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>

namespace ombrel {
namespace {

// A window the game draws to at given times, read on the test's clock.
class ScriptedWindow final : public DamageSource {
 public:
  ScriptedWindow(double& now, std::vector<double> presents) : now_(now), presents_(std::move(presents)) {}
  bool wait(double seconds) override {
    if (takeUpTo(now_)) return true;
    if (next_ < presents_.size() && presents_[next_] <= now_ + seconds) {
      now_ = presents_[next_];
      return takeUpTo(now_);
    }
    now_ += seconds;
    return false;
  }

 private:
  bool takeUpTo(double time) {
    bool any = false;
    while (next_ < presents_.size() && presents_[next_] <= time) {
      ++next_;
      any = true;
    }
    return any;
  }
  double& now_;
  std::vector<double> presents_;
  std::size_t next_ = 0;
};

std::vector<double> every(double interval, double from, double until) {
  std::vector<double> times;
  for (int i = 0; from + i * interval < until; ++i) times.push_back(from + i * interval);
  return times;
}

TEST(GrabPacing, GrabsFollowTheWindowsChangesAtMostAtTheFrameRate) {
  struct Case {
    const char* name;
    std::vector<double> presents;
    int frameRate;
    double grabCost;
    // How late the loop wakes from each sleep.
    double wakeDelay;
    int grabs;
    std::int64_t missed;
  };
  const Case cases[] = {
      {"an unchanged window: only the first picture", {}, 60, 0.002, 0, 1, 0},
      {"each change once", {0.1, 0.5, 0.9}, 60, 0.002, 0, 4, 0},
      {"a change after a long still spell is not late", {0.75}, 60, 0.002, 0, 2, 0},
      {"a game at 144 is grabbed at 60", every(1.0 / 144, 1.0 / 144, 1.0), 60, 0.002, 0, 60, 0},
      {"a game at 60 recorded at 30", every(1.0 / 60, 1.0 / 60, 1.0), 30, 0.002, 0, 30, 0},
      {"a game at 40 is grabbed at 40", every(1.0 / 40, 1.0 / 40, 1.0), 60, 0.002, 0, 40, 0},
      {"woken a little late each frame, a game at 60 keeps 60", every(1.0 / 60, 1.0 / 60, 1.0), 60, 0.002,
       0.001, 60, 0},
      // Each grab takes two frames: every other present is missed.
      {"a grab slower than the game", every(1.0 / 60, 1.0 / 60, 1.0), 60, 2.0 / 60, 0, 30, 29},
  };
  for (const Case& c : cases) {
    double now = 0;
    ScriptedWindow window(now, c.presents);
    GrabPacing pacing({[&] { return now; }, [&](double until) { now = std::max(now, until + c.wakeDelay); }});
    std::vector<double> grabs;
    // One second of grabs: the first at 0, the last before 1.
    while (now < 0.999) {
      if (!pacing.next(window, c.frameRate, 0.1)) continue;
      if (now >= 0.999) break;
      grabs.push_back(now);
      now += c.grabCost;
    }
    EXPECT_EQ(static_cast<int>(grabs.size()), c.grabs) << c.name;
    EXPECT_EQ(pacing.missed(), c.missed) << c.name;
    for (std::size_t i = 1; i < grabs.size(); ++i) {
      EXPECT_GE(grabs[i] - grabs[i - 1], 1.0 / c.frameRate - 1e-9) << c.name << ", grab " << i;
    }
  }
}

TEST(GrabPacing, AForcedGrabNeedsNoChangeButKeepsTheFrameClock) {
  double now = 0;
  ScriptedWindow window(now, {});
  GrabPacing pacing({[&] { return now; }, [&](double until) { now = std::max(now, until); }});
  ASSERT_TRUE(pacing.next(window, 60, 0.1));
  EXPECT_FALSE(pacing.next(window, 60, 0.1));
  pacing.force();
  const double before = now;
  EXPECT_TRUE(pacing.next(window, 60, 0.1)) << "a new area or size is grabbed unchanged";
  EXPECT_GE(now, before);
  EXPECT_FALSE(pacing.next(window, 60, 0.1));
}

// A client of the test's Xvfb with one mapped window and a child inside it, as Wine draws a
// game into a child of its top-level window.
struct Client {
  ::Display* display = XOpenDisplay(nullptr);
  ::Window window = 0;
  ::Window child = 0;
  ::Window other = 0;
  GC gc = nullptr;

  Client() {
    if (!display) return;
    const ::Window root = DefaultRootWindow(display);
    window = XCreateSimpleWindow(display, root, 0, 0, 320, 240, 0, 0, 0);
    child = XCreateSimpleWindow(display, window, 10, 10, 100, 100, 0, 0, 0);
    other = XCreateSimpleWindow(display, root, 400, 0, 100, 100, 0, 0, 0);
    XMapWindow(display, child);
    XMapWindow(display, window);
    XMapWindow(display, other);
    gc = XCreateGC(display, window, 0, nullptr);
    XSync(display, False);
  }
  ~Client() {
    if (!display) return;
    XFreeGC(display, gc);
    XCloseDisplay(display);
  }
  void draw(::Window target, unsigned long colour) {
    XSetForeground(display, gc, colour);
    XFillRectangle(display, target, gc, 0, 0, 50, 50);
    XSync(display, False);
  }
};

TEST(X11WindowDamage, OnlyDrawingOnTheWatchedWindowCounts) {
  testing::XvfbSession x;
  if (x.display().empty()) GTEST_SKIP() << "Xvfb didn't come up";
  Client client;
  ASSERT_TRUE(client.display);
  ::Display* grabber = XOpenDisplay(nullptr);
  ASSERT_TRUE(grabber);
  {
    auto damage = X11WindowDamage::watch(grabber, static_cast<std::uint32_t>(client.window));
    ASSERT_TRUE(damage) << "Xvfb has the Damage extension";
    EXPECT_TRUE(damage->wait(0)) << "the first picture";
    EXPECT_FALSE(damage->wait(0.2)) << "nothing drawn";
    client.draw(client.other, 0xFF0000);
    EXPECT_FALSE(damage->wait(0.2)) << "another window";
    client.draw(client.window, 0x00FF00);
    EXPECT_TRUE(damage->wait(10));
    EXPECT_FALSE(damage->wait(0.2)) << "a change is taken once";
    client.draw(client.child, 0x0000FF);
    EXPECT_TRUE(damage->wait(10)) << "a child window is part of the window";
    client.draw(client.window, 0x00FF00);
    client.draw(client.window, 0xFFFF00);
    EXPECT_TRUE(damage->wait(10));
    EXPECT_FALSE(damage->wait(0.2)) << "two draws between grabs are one change";
  }
  EXPECT_FALSE(X11WindowDamage::watch(grabber, 0));
  XCloseDisplay(grabber);
}

// The server serves its clients in an order of its own: a game's draw that comes once the wait
// has taken a change can be served before the wait's own word that the change was taken. Here
// the game holds the server (XGrabServer) from before the wait until after its draw, so the
// server serves it first whenever the wait returns before the server took its word.
TEST(X11WindowDamage, ADrawAfterTheWaitTookAChangeIsTheNextChange) {
  testing::XvfbSession x;
  if (x.display().empty()) GTEST_SKIP() << "Xvfb didn't come up";
  Client client;
  ASSERT_TRUE(client.display);
  ::Display* grabber = XOpenDisplay(nullptr);
  ASSERT_TRUE(grabber);
  {
    auto damage = X11WindowDamage::watch(grabber, static_cast<std::uint32_t>(client.window));
    ASSERT_TRUE(damage);
    ASSERT_TRUE(damage->wait(0)) << "the first picture";
    // The first picture's change taken for certain before the draw.
    XSync(grabber, False);
    client.draw(client.window, 0x00FF00);
    XGrabServer(client.display);
    XSync(client.display, False);
    std::future<bool> taken = std::async(std::launch::async, [&] { return damage->wait(10); });
    // A wait that returns while the server is held returned before the server took its word.
    if (taken.wait_for(std::chrono::seconds(2)) == std::future_status::ready) {
      client.draw(client.window, 0xFF0000);
      XUngrabServer(client.display);
      XSync(client.display, False);
    } else {
      XUngrabServer(client.display);
      XSync(client.display, False);
      ASSERT_EQ(taken.wait_for(std::chrono::seconds(30)), std::future_status::ready)
          << "the wait never came back once the server was let go";
      client.draw(client.window, 0xFF0000);
    }
    EXPECT_TRUE(taken.get()) << "the first draw";
    EXPECT_TRUE(damage->wait(10)) << "the draw after the wait came back was lost";
  }
  XCloseDisplay(grabber);
}

TEST(X11ScreenStream, AnUnchangedWindowIsNotGrabbedAgain) {
  testing::XvfbSession x;
  if (x.display().empty()) GTEST_SKIP() << "Xvfb didn't come up";
  Client client;
  ASSERT_TRUE(client.display);
  client.draw(client.window, 0x00FF00);
  std::atomic<int> pictures{0};
  ScreenStream::Handlers handlers;
  handlers.picture = [&](std::shared_ptr<const NV12Picture>, double) { ++pictures; };
  ScreenStreamConfig config;
  config.display = 1;
  config.source = ScreenRect{0, 0, 320, 240};
  config.width = 320;
  config.height = 240;
  config.audio = false;
  config.window = static_cast<std::uint32_t>(client.window);
  X11ScreenCapture capture;
  auto stream = capture.start(config, handlers);
  const auto waitFor = [&](int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pictures < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pictures.load();
  };
  ASSERT_EQ(waitFor(1), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(pictures.load(), 1) << "no change, no grab";
  client.draw(client.window, 0xFF00FF);
  EXPECT_EQ(waitFor(2), 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(pictures.load(), 2);
  stream->stop();
}

}  // namespace
}  // namespace ombrel
