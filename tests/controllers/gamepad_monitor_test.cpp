/*
 * Drives a GamepadMonitor with scripted pads and a hand-moved clock, and checks the seats, lights,
 * battery notes, couch input, controller tests and timers that result. Calls on the pads queue
 * events and change the scripted state; the monitor acts on them when it reads the queue, for
 * instance through pump(), on a timer tick during advance(), or when the app comes to the front.
 * Couch input ends up in `sent`, through the fixture's subscription. Setting timers->active just
 * changes what appActive() answers; telling the monitor takes a call to appBecameActive() or
 * appBecameInactive().
 */
#include "controllers/gamepad_monitor.h"

#include <gtest/gtest.h>

#include "controllers/manual_timers.h"
#include "controllers/scripted_gamepads.h"

namespace ombrel {
namespace {

using testing_support::ManualTimers;
using testing_support::ScriptedGamepads;
using C = ControllerControl;
using D = CouchDirection;

// Member order matters. The monitor is built from pads and timers, so they are declared before it,
// and the token comes last, so it is let go first, while the monitor and `sent`, which its
// callback fills, still exist.
class GamepadMonitorTest : public testing::Test {
 protected:
  std::shared_ptr<ScriptedGamepads> pads = std::make_shared<ScriptedGamepads>();
  std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
  GamepadMonitor monitor{pads, timers};
  std::vector<CouchInput> sent;
  GamepadMonitor::InputToken token =
      monitor.subscribe([this](const CouchInput& input) { sent.push_back(input); });

  void pump() { monitor.pump(); }
  std::vector<std::pair<int, std::optional<int>>> seats() const {
    std::vector<std::pair<int, std::optional<int>>> out;
    for (const ControllerInfo& info : monitor.controllers()) out.emplace_back(info.id, info.player);
    return out;
  }
};

TEST_F(GamepadMonitorTest, NothingConnectedListsNothingAndRunsNoTimer) {
  monitor.start();
  EXPECT_TRUE(monitor.controllers().empty());
  EXPECT_EQ(monitor.connected(), std::nullopt);
  EXPECT_FALSE(timers->running(GamepadMonitor::batteryPeriod));
  EXPECT_FALSE(timers->running(GamepadMonitor::repeatPeriod));
}

TEST_F(GamepadMonitorTest, WithoutSystemControllersNothingHappens) {
  GamepadMonitor none(nullptr, timers);
  none.start();
  none.pump();
  none.startTest(1);
  EXPECT_TRUE(none.controllers().empty());
  EXPECT_FALSE(none.test().connected());
  EXPECT_FALSE(none.rumbleTest());
}

TEST_F(GamepadMonitorTest, SeatsFollowConnectionsAndIdsAreNeverReused) {
  monitor.start();
  pads->connect(1);
  pads->connect(2);
  pump();
  EXPECT_EQ(seats(), (decltype(seats()){{1, 1}, {2, 2}}));
  // Seats do not shift when a pad leaves: pad 2 stays player 2, and the next new pad, 3, takes the
  // freed number 1 while being listed after pad 2.
  pads->disconnect(1);
  pump();
  EXPECT_EQ(seats(), (decltype(seats()){{2, 2}}));
  pads->connect(3);
  pump();
  EXPECT_EQ(seats(), (decltype(seats()){{2, 2}, {3, 1}}));
  // Player lights follow the seats.
  EXPECT_EQ(pads->pads[3].playerIndex, 0);
  EXPECT_EQ(pads->pads[2].playerIndex, 1);
}

TEST_F(GamepadMonitorTest, AFifthPadHasNoPlayerAndItsLightIsUnsetOnce) {
  monitor.start();
  for (int id = 1; id <= 5; ++id) pads->connect(id);
  // Pads 1 to 4 take the four seats. The fifth comes with a light index of 3 already set, which
  // would make it look like player 4, so the monitor has to unset it.
  pads->pads[5].playerIndex = 3;
  pump();
  EXPECT_EQ(monitor.controllers().back().player, std::nullopt);
  EXPECT_EQ(pads->pads[5].playerIndex, GamepadBackend::unsetPlayerIndex);
  int writes = pads->pads[5].playerIndexWrites;
  pads->connect(6);
  pump();
  EXPECT_EQ(pads->pads[5].playerIndexWrites, writes);
}

TEST_F(GamepadMonitorTest, InTheBackgroundLightsWaitForTheAppToComeBack) {
  monitor.start();
  // The monitor is not told of the change here; it has to ask appActive() while pumping. The pad
  // is still listed, but its light is left alone until appBecameActive() catches up.
  timers->active = false;
  pads->connect(1);
  pump();
  EXPECT_EQ(monitor.controllers().size(), 1u);
  EXPECT_EQ(pads->pads[1].playerIndexWrites, 0);
  // Input is not the app's while another one is in front.
  pads->button(1, C::a, true);
  pump();
  EXPECT_TRUE(sent.empty());
  timers->active = true;
  monitor.appBecameActive();
  EXPECT_EQ(pads->pads[1].playerIndex, 0);
}

TEST_F(GamepadMonitorTest, BatteryChangesArePublishedByTheTimerOnlyWhileActive) {
  monitor.start();
  pads->connect(1);
  pump();
  ASSERT_TRUE(timers->running(GamepadMonitor::batteryPeriod));
  int published = 0;
  auto watch = monitor.controllerChanges().observe([&] { ++published; });
  // The facts change without any queued event to tell of it, so the battery timer has to read them
  // again and compare.
  pads->pads[1].facts.batteryLevel = 0.5;
  pads->pads[1].facts.charge = ControllerBattery::Charge::discharging;
  timers->active = false;
  timers->advance(31);
  EXPECT_EQ(published, 0);
  timers->active = true;
  timers->advance(30);
  EXPECT_EQ(published, 1);
  EXPECT_EQ(monitor.controllers()[0].battery->percent(), 50);
  // An unchanged tick publishes nothing.
  timers->advance(30);
  EXPECT_EQ(published, 1);
  pads->disconnect(1);
  pump();
  EXPECT_FALSE(timers->running(GamepadMonitor::batteryPeriod));
}

TEST_F(GamepadMonitorTest, APadsOwnNameIsShownCleaned) {
  monitor.start();
  // The direction override and the line break are dropped, then the name is cut to 64 characters:
  // 3 for daP plus 61 of the 80 x's.
  pads->connect(1, "\u202EdaP\n" + std::string(80, 'x'));
  pump();
  const std::string shown = "daP" + std::string(61, 'x');
  EXPECT_EQ(monitor.controllers()[0].name, shown);
  EXPECT_EQ(monitor.connected()->name, shown);
  pads->connect(2, "\u2066\t");
  pump();
  EXPECT_EQ(monitor.controllers()[1].name, "Controller");
}

TEST_F(GamepadMonitorTest, ButtonsSendOnPressOnly) {
  monitor.start();
  pads->connect(1, "Pad");
  pump();
  // Twelve events give four inputs: the releases send nothing, and x and leftShoulder have no
  // couch action.
  for (C control : {C::a, C::b, C::y, C::menu, C::x, C::leftShoulder}) {
    pads->button(1, control, true);
    pads->button(1, control, false);
  }
  pump();
  EXPECT_EQ(sent, (std::vector{CouchInput::primary(), CouchInput::back(), CouchInput::settings(),
                               CouchInput::menu()}));
}

TEST_F(GamepadMonitorTest, AHeldStickRepeatsOnTheRepeatTimer) {
  monitor.start();
  pads->connect(1);
  pump();
  std::vector<double> times;
  auto timing = monitor.subscribe([&](const CouchInput&) { times.push_back(timers->now); });
  pads->stick(1, 1, 0);
  pump();
  EXPECT_EQ(sent, std::vector{CouchInput::move(D::right)});
  EXPECT_TRUE(timers->running(GamepadMonitor::repeatPeriod));
  timers->advance(1.0);
  // A repeat goes out on a tick of the repeat timer, so a gap may be up to one period longer than
  // the delay or interval asked for; 1e-6 absorbs rounding.
  const double tick = GamepadMonitor::repeatPeriod + 1e-6;
  ASSERT_GE(times.size(), 5u);
  EXPECT_GE(times[1] - times[0], CouchInputRepeater::delay - 1e-6);
  EXPECT_LE(times[1] - times[0], CouchInputRepeater::delay + tick);
  for (std::size_t i = 2; i < times.size(); ++i) {
    EXPECT_GE(times[i] - times[i - 1], CouchInputRepeater::interval - 1e-6);
    EXPECT_LE(times[i] - times[i - 1], CouchInputRepeater::interval + tick);
  }
  for (const CouchInput& input : sent) EXPECT_EQ(input, CouchInput::move(D::right));
  std::size_t before = sent.size();
  pads->stick(1, 0, 0);
  pump();
  EXPECT_EQ(sent.size(), before);
  EXPECT_FALSE(timers->running(GamepadMonitor::repeatPeriod));
  timers->advance(2);
  EXPECT_EQ(sent.size(), before);
}

TEST_F(GamepadMonitorTest, TheDpadWinsOverTheStick) {
  monitor.start();
  pads->connect(1);
  pump();
  // All three events wait for one pump. By then the scripted state no longer holds dpadUp, so the
  // up move must come from the queued press; its release hands control back to the stick, still
  // held right, which sends right again.
  pads->stick(1, 1, 0);
  pads->button(1, C::dpadUp, true);
  pads->button(1, C::dpadUp, false);
  pump();
  EXPECT_EQ(sent, (std::vector{CouchInput::move(D::right), CouchInput::move(D::up),
                               CouchInput::move(D::right)}));
}

TEST_F(GamepadMonitorTest, TheCurrentPadIsTheLastThatSentInput) {
  monitor.start();
  pads->connect(1, "First");
  pads->connect(2, "Second");
  pads->pads[2].facts.nameA = "Cross";
  pump();
  EXPECT_EQ(monitor.connected()->name, "Second");
  EXPECT_EQ(monitor.connected()->glyphs.a.name, "Cross");
  pads->button(1, C::a, true);
  pump();
  EXPECT_EQ(monitor.connected()->name, "First");
  EXPECT_EQ(monitor.connected()->glyphs,
            (CouchGlyphs{{std::nullopt, "A"}, {std::nullopt, "B"}, {std::nullopt, "Y"},
                         {std::nullopt, "Menu"}}));
  // Both still send.
  pads->button(2, C::b, true);
  pump();
  EXPECT_EQ(sent, (std::vector{CouchInput::primary(), CouchInput::back()}));
}

TEST_F(GamepadMonitorTest, TheCurrentPadGoingAwayClearsItAndHeldDirections) {
  monitor.start();
  pads->connect(1);
  pads->connect(2);
  pump();
  // The held stick makes pad 2 current and starts the repeat timer. Once the pad is gone no
  // release can arrive, so its removal itself has to end the repeat.
  pads->stick(2, 1, 0);
  pump();
  pads->disconnect(2);
  pump();
  // Pad 1 is still connected but does not inherit the role; it becomes current with its next
  // input.
  EXPECT_EQ(monitor.connected(), std::nullopt);
  EXPECT_FALSE(timers->running(GamepadMonitor::repeatPeriod));
  pads->button(1, C::y, true);
  pump();
  EXPECT_EQ(monitor.connected()->name, "Pad");
}

TEST_F(GamepadMonitorTest, ATestSilencesCouchInputAndFeedsTheSheet) {
  monitor.start();
  pads->connect(1);
  pads->pads[1].layout.glyphs[C::touchpad] = {std::nullopt, "Touchpad"};
  pump();
  pads->stick(1, 1, 0);
  pump();
  sent.clear();
  monitor.startTest(1);
  EXPECT_TRUE(monitor.isTesting());
  EXPECT_FALSE(timers->running(GamepadMonitor::repeatPeriod));
  EXPECT_TRUE(monitor.test().layout().has(C::touchpad));
  EXPECT_TRUE(monitor.test().connected());

  pads->button(1, C::a, true);
  pads->button(1, C::leftStick, true);
  pads->button(1, C::touchpad, true);
  // Trigger values are rounded to hundredths: 0.006 becomes 0.01, and the later 0.0061 does too,
  // so that one brings no change.
  pads->trigger(1, 0.006f);
  pads->stick(1, 0, 1);
  pump();
  EXPECT_TRUE(sent.empty());
  const ControllerState& state = monitor.test().state();
  EXPECT_EQ(state.pressed, (std::set{C::a, C::leftStick, C::touchpad}));
  EXPECT_FLOAT_EQ(state.leftTrigger, 0.01f);
  EXPECT_EQ(state.leftStick, (StickPosition{0, 1}));

  // An element change that rounds to the same publishes nothing.
  int changes = 0;
  auto watch = monitor.test().changes().observe([&] { ++changes; });
  pads->trigger(1, 0.0061f);
  pump();
  EXPECT_EQ(changes, 0);

  // Stopping resets the state but keeps the layout. The stick is still pushed up at this point,
  // yet the b press is the one input sent afterwards.
  monitor.stopTest();
  EXPECT_EQ(monitor.test().state(), ControllerState::neutral());
  EXPECT_TRUE(monitor.test().layout().has(C::touchpad));
  pads->button(1, C::b, true);
  pump();
  EXPECT_EQ(sent, std::vector{CouchInput::back()});
}

TEST_F(GamepadMonitorTest, TheTestedPadGoingAwayStaysGone) {
  monitor.start();
  pads->connect(1);
  pump();
  monitor.startTest(1);
  pads->button(1, C::a, true);
  pump();
  pads->disconnect(1);
  pump();
  EXPECT_FALSE(monitor.test().connected());
  EXPECT_EQ(monitor.test().state(), ControllerState::neutral());
  // A pad that arrives during a test does not stand in for the tested one. The test goes on,
  // disconnected, until stopTest(), after which the remaining pad shows as connected.
  pads->connect(2);
  pump();
  EXPECT_FALSE(monitor.test().connected());
  EXPECT_TRUE(monitor.isTesting());
  monitor.stopTest();
  EXPECT_TRUE(monitor.test().connected());

  // Testing a pad that left a moment before.
  monitor.startTest(1);
  EXPECT_FALSE(monitor.test().connected());
}

TEST_F(GamepadMonitorTest, RumbleInTwoSteps) {
  monitor.start();
  pads->connect(1);
  pump();
  EXPECT_FALSE(monitor.rumbleTest());  // no test runs
  monitor.startTest(1);
  EXPECT_FALSE(monitor.rumbleTest());  // it can't rumble
  // Set after startTest() and without a pump, so rumbleTest() has to read the fact anew when
  // called.
  pads->pads[1].facts.canRumble = true;
  EXPECT_TRUE(monitor.rumbleTest());
  timers->advance(0.05);
  EXPECT_EQ(pads->pads[1].rumbles, (std::vector{1.0, 0.8}));
  pads->pads[1].rumbleWorks = false;
  EXPECT_FALSE(monitor.rumbleTest());
}

// At rest the app sleeps: the pump runs only while a pad is there and the app is in front,
// and for a few seconds after the system's devices changed.
TEST_F(GamepadMonitorTest, ThePumpRunsOnlyWhileAPadIsThereAndTheAppIsInFront) {
  const double pumping = GamepadMonitor::pumpPeriod;
  monitor.start();
  EXPECT_TRUE(pads->watched());
  EXPECT_FALSE(timers->running(pumping));

  // The node comes first; the system lists the pad a moment later.
  pads->deviceChanged();
  EXPECT_EQ(timers->runPosted(), 1);
  EXPECT_TRUE(timers->running(pumping));
  timers->advance(1);
  // The pump is already running because of the device change, so a tick finds the pad without a
  // second note.
  pads->connect(1, "Late Pad");
  timers->advance(0.1);
  ASSERT_EQ(monitor.controllers().size(), 1u);
  timers->advance(GamepadMonitor::deviceSettle * 3);
  EXPECT_TRUE(timers->running(pumping));

  // Behind another app nothing is pumped, but a pad that goes is still heard.
  timers->active = false;
  monitor.appBecameInactive();
  EXPECT_FALSE(timers->running(pumping));
  // With the pump stopped, the posted device change has to read the queue itself for the removal
  // to show.
  pads->disconnect(1);
  pads->deviceChanged();
  timers->runPosted();
  EXPECT_TRUE(monitor.controllers().empty());
  timers->advance(GamepadMonitor::deviceSettle + 0.1);
  EXPECT_FALSE(timers->running(pumping));

  // Back in front with a pad that came meanwhile and was never heard of.
  pads->connect(2);
  // Set before the call so that appActive() already agrees when the monitor asks. The call then
  // reads the queue itself, as pad 2 is listed without a pump.
  timers->active = true;
  monitor.appBecameActive();
  ASSERT_EQ(monitor.controllers().size(), 1u);
  EXPECT_TRUE(timers->running(pumping));
  pads->disconnect(2);
  timers->advance(GamepadMonitor::pumpPeriod * 2);
  EXPECT_TRUE(monitor.controllers().empty());
  EXPECT_FALSE(timers->running(pumping));
}

TEST_F(GamepadMonitorTest, WhatAPadSentWhileTheAppWasBehindReachesNoOne) {
  monitor.start();
  pads->connect(1);
  pump();
  timers->active = false;
  monitor.appBecameInactive();
  pads->button(1, C::a, true);
  pads->button(1, C::a, false);
  // Menu is still down on return, unlike a. Neither is sent, and dropping them must not swallow
  // the fresh b press that follows.
  pads->button(1, C::menu, true);
  timers->active = true;
  monitor.appBecameActive();
  EXPECT_TRUE(sent.empty());
  pads->button(1, C::b, true);
  pump();
  EXPECT_EQ(sent, std::vector{CouchInput::back()});
}

TEST_F(GamepadMonitorTest, AHeldDirectionStopsRepeatingWhenTheAppGoesBehind) {
  monitor.start();
  pads->connect(1);
  pump();
  for (bool fromDpad : {false, true}) {
    SCOPED_TRACE(fromDpad ? "d-pad" : "stick");
    sent.clear();
    if (fromDpad) {
      pads->button(1, C::dpadLeft, true);
    } else {
      pads->stick(1, -1, 0);
    }
    pump();
    ASSERT_EQ(sent, std::vector{CouchInput::move(D::left)});
    timers->active = false;
    monitor.appBecameInactive();
    // The release happens behind the app and is never heard.
    if (fromDpad) {
      pads->button(1, C::dpadLeft, false);
    } else {
      pads->stick(1, 0, 0);
    }
    // The release stays queued, as nothing pumps now, so the repeat has to be stopped by the app
    // going behind rather than by the release.
    timers->advance(2);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_FALSE(timers->running(GamepadMonitor::repeatPeriod));
    timers->active = true;
    monitor.appBecameActive();
    timers->advance(2);
    EXPECT_EQ(sent.size(), 1u);
  }
}

TEST_F(GamepadMonitorTest, ADeviceChangeHeardAfterTheMonitorWentIsDropped) {
  auto gone = std::make_unique<GamepadMonitor>(pads, timers);
  gone->start();
  pads->connect(1);
  pads->deviceChanged();
  gone.reset();
  EXPECT_FALSE(pads->watched());
  // The work outlives the monitor in the queue and is still run, hence the count of 1; it must
  // find the monitor gone and touch nothing of it.
  EXPECT_EQ(timers->runPosted(), 1);
}

}  // namespace
}  // namespace ombrel
