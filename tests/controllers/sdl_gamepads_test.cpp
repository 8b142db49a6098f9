// The monitor over SDL itself, with pads SDL makes in the test: what the player does on a
// real pad reaches couch mode and the controller test the same way.
#include "controllers/sdl_gamepads.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "base/unicode.h"
#include "controllers/gamepad_monitor.h"
#include "controllers/manual_timers.h"
#include "support/test_support.h"
#include "support/virtual_pad.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing_support::ManualTimers;
using testing_support::VirtualPad;
using C = ControllerControl;
using D = CouchDirection;

class SDLGamepadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = SDLGamepads::open();
    // Skipping returns from SetUp() with no monitor made. GoogleTest then leaves out the test body
    // but still runs TearDown(), where resetting a null pointer does nothing.
    if (!backend) GTEST_SKIP() << "SDL's controller support could not start here";
    monitor = std::make_unique<GamepadMonitor>(backend, timers);
    token = monitor->subscribe([this](const CouchInput& input) { sent.push_back(input); });
    monitor->start();
  }
  void TearDown() override {
    // The monitor was given the backend, so it goes first and finds SDL still open while it ends
    // its watch.
    monitor.reset();
    backend.reset();
  }

  std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
  std::shared_ptr<SDLGamepads> backend;
  std::unique_ptr<GamepadMonitor> monitor;
  std::vector<CouchInput> sent;
  GamepadMonitor::InputToken token;
};

TEST_F(SDLGamepadsTest, AttachedPadsAreListedAndDetachingOneUpdatesTheList) {
  VirtualPad first("First Pad");
  // The second argument makes a pad without rumble, which the list has to show as canRumble false.
  VirtualPad second("Second Pad", false);
  ASSERT_TRUE(first.attached()) << SDL_GetError();
  ASSERT_TRUE(second.attached());
  monitor->pump();
  ASSERT_EQ(monitor->controllers().size(), 2u);
  EXPECT_EQ(monitor->controllers()[0].name, "First Pad");
  EXPECT_EQ(monitor->controllers()[0].player, 1);
  EXPECT_EQ(monitor->controllers()[0].id, first.id());
  EXPECT_TRUE(monitor->controllers()[0].canRumble);
  EXPECT_FALSE(monitor->controllers()[1].canRumble);
  EXPECT_EQ(monitor->controllers()[1].player, 2);
  EXPECT_EQ(monitor->connected()->name, "Second Pad");

  first.detach();
  monitor->pump();
  ASSERT_EQ(monitor->controllers().size(), 1u);
  EXPECT_EQ(monitor->controllers()[0].id, second.id());
  EXPECT_EQ(monitor->controllers()[0].player, 2);

  // A new pad gets a new id and the freed number.
  VirtualPad third("Third Pad");
  monitor->pump();
  ASSERT_EQ(monitor->controllers().size(), 2u);
  // The third pad is listed last but takes player 1, the number the first one left; its id must
  // differ from the first one's, since ids are how pads are told apart.
  EXPECT_NE(monitor->controllers()[1].id, first.id());
  EXPECT_EQ(monitor->controllers()[1].player, 1);
}

TEST_F(SDLGamepadsTest, ButtonsAndTheStickReachCouchInput) {
  VirtualPad pad;
  ASSERT_TRUE(pad.attached());
  monitor->pump();
  pad.button(SDL_CONTROLLER_BUTTON_A, true);
  monitor->pump();
  pad.button(SDL_CONTROLLER_BUTTON_A, false);
  pad.button(SDL_CONTROLLER_BUTTON_START, true);
  monitor->pump();
  // A y of 1 arrives as up, although SDL's own vertical axes grow downward.
  pad.leftStick(0, 1);
  monitor->pump();
  // Centring sends nothing. It clears the held direction, so the d-pad press in the same pump
  // counts as a new move.
  pad.leftStick(0, 0);
  pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  monitor->pump();
  EXPECT_EQ(sent, (std::vector{CouchInput::primary(), CouchInput::menu(), CouchInput::move(D::up),
                               CouchInput::move(D::right)}));
}

TEST_F(SDLGamepadsTest, TheTestFeedFollowsTheRealPad) {
  VirtualPad pad;
  ASSERT_TRUE(pad.attached());
  monitor->pump();
  monitor->startTest(pad.id());
  EXPECT_TRUE(monitor->test().connected());
  EXPECT_TRUE(monitor->test().layout().has(C::home));
  pad.button(SDL_CONTROLLER_BUTTON_X, true);
  pad.button(SDL_CONTROLLER_BUTTON_LEFTSTICK, true);
  // Half a trigger cannot be met exactly: SDL axes are 16-bit integers and the feed rounds to
  // hundredths, so the check allows a little more than one hundredth.
  pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.5);
  pad.axis(SDL_CONTROLLER_AXIS_RIGHTX, -1);
  monitor->pump();
  const ControllerState& state = monitor->test().state();
  EXPECT_TRUE(state.isPressed(C::x));
  EXPECT_TRUE(state.isPressed(C::leftStick));
  EXPECT_NEAR(state.rightTrigger, 0.5f, 0.011f);
  EXPECT_EQ(state.rightStick, (StickPosition{-1, 0}));
  EXPECT_TRUE(sent.empty());

  // The first step reaches the pad during the call, the second from a timer, so the count is 1
  // until the clock moves and then 2.
  EXPECT_TRUE(monitor->rumbleTest());
  EXPECT_EQ(pad.rumbles.load(), 1);
  timers->advance(0.05);
  EXPECT_EQ(pad.rumbles.load(), 2);

  pad.detach();
  monitor->pump();
  EXPECT_FALSE(monitor->test().connected());
  EXPECT_EQ(monitor->test().state(), ControllerState::neutral());
  monitor->stopTest();
}

TEST_F(SDLGamepadsTest, APadThatComesIsHeardWithoutPumpingAtRest) {
  const double pumping = GamepadMonitor::pumpPeriod;
  EXPECT_FALSE(timers->running(pumping));
  {
    VirtualPad pad("Sofa Pad");
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    // Heard through the device watch alone: nothing pumps until it speaks.
    EXPECT_GE(timers->runPosted(), 1);
    ASSERT_EQ(monitor->controllers().size(), 1u);
    EXPECT_EQ(monitor->controllers()[0].name, "Sofa Pad");
    EXPECT_TRUE(timers->running(pumping));
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    timers->advance(pumping * 2);
    EXPECT_EQ(sent, std::vector{CouchInput::primary()});
  }
  // The pad ended with the block above; the posted note of that empties the list before the pump
  // ticks again.
  timers->runPosted();
  EXPECT_TRUE(monitor->controllers().empty());
  // A device change keeps the pump going for a settling time, so the clock must pass that before
  // the pump can be seen to stop.
  timers->advance(GamepadMonitor::deviceSettle + 1);
  EXPECT_FALSE(timers->running(pumping));
}

// The watch of the device nodes, on a folder that stands in for /dev.
TEST(SDLDeviceNodesTest, APadsNodeComingGoingOrGettingItsRightsIsHeard) {
  testing::TempDir dev;
  std::mutex lock;
  std::condition_variable heard;
  int calls = 0;
  // The callback can come on another thread, hence the lock. The watch is declared after the lock,
  // the condition and the counter, so it is destroyed before them.
  auto watch = SDLGamepads::watchNodes(dev.path(), [&] {
    std::scoped_lock guard(lock);
    ++calls;
    heard.notify_all();
  });
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  const fs::path input = dev / "input";
  // The steps build on each other: event7 needs the input folder, and it must exist before its
  // rights change or it is removed.
  const Step steps[] = {
      {"the input folder made after the watch began", [&] { fs::create_directory(input); }},
      {"an event node", [&] { std::ofstream(input / "event7").put('x'); }},
      {"its rights", [&] { ::chmod((input / "event7").c_str(), 0660); }},
      {"a joystick node", [&] { std::ofstream(input / "js0").put('x'); }},
      {"the event node gone", [&] { fs::remove(input / "event7"); }},
      {"a raw HID node", [&] { std::ofstream(dev / "hidraw3").put('x'); }},
  };
  for (const Step& step : steps) {
    {
      std::scoped_lock guard(lock);
      // Cleared before the change, because a note that comes while the change is being made has to
      // count.
      calls = 0;
    }
    step.change();
    // The condition is checked under the lock before waiting, so a note that came already ends the
    // wait at once; while it waits, the lock is free for the callback.
    std::unique_lock guard(lock);
    // Generous: this waits for the kernel's note and measures nothing.
    EXPECT_TRUE(heard.wait_for(guard, std::chrono::seconds(20), [&] { return calls > 0; }))
        << step.name;
  }
}

TEST(SDLBatteryTest, PowerLevelsBecomeBandsNamedAsSuch) {
  using Charge = ControllerBattery::Charge;
  struct Case {
    int level;
    std::optional<int> percent;
    bool low;
    const char* text;
    const char* label;
  };
  // SDL gives no percentage: a medium battery is never shown as "Battery 50%".
  const Case cases[] = {
      {SDL_JOYSTICK_POWER_EMPTY, 5, true, "Battery empty", "Pad, battery empty"},
      {SDL_JOYSTICK_POWER_LOW, 15, true, "Battery low", "Pad, battery low"},
      {SDL_JOYSTICK_POWER_MEDIUM, 50, false, "Battery medium", "Pad, battery medium"},
      {SDL_JOYSTICK_POWER_FULL, 100, false, "Battery full", "Pad, battery full"},
      {SDL_JOYSTICK_POWER_WIRED, {}, false, "", ""},
      {SDL_JOYSTICK_POWER_UNKNOWN, {}, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    auto power = SDLGamepads::battery(c.level);
    // SDL's level first becomes a number, a charge and a band. The text names the band, so a
    // medium battery reads Battery medium although percent() gives 50.
    auto battery = ControllerBattery::make(power.level, power.charge, power.band);
    ASSERT_EQ(battery.has_value(), c.percent.has_value());
    // Wired and unknown levels give no battery at all, so there is nothing further to check for
    // them.
    if (!battery) continue;
    // The level still orders the bands.
    EXPECT_EQ(battery->percent(), *c.percent);
    EXPECT_EQ(battery->isLow(), c.low);
    EXPECT_EQ(battery->charge, Charge::discharging);
    EXPECT_EQ(battery->text(), c.text);
    ControllerInfo info;
    info.name = "Pad";
    info.battery = battery;
    EXPECT_EQ(info.labelWithBattery(), c.label);
    // The spoken form is the text in lower case, as it follows the name in a label: Pad, battery
    // low.
    EXPECT_EQ(battery->spokenText(), Unicode::lowercased(c.text));
  }
}

}  // namespace
}  // namespace ombrel
