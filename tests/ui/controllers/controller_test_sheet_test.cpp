// The controller test sheet and its diagram: the places of the controls, what the panel says
// in each case, and the diagram following a pad that SDL makes in the test.
#include "ui/controllers/controller_test_sheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "controllers/sdl_gamepads.h"
#include "controllers/manual_timers.h"
#include "support/qt/qt_testing.h"
#include "support/virtual_pad.h"
#include "ui/controllers/controller_diagram.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

using C = ControllerControl;

// Starts from the standard layout and adds the extra controls, each without a glyph but with its
// name. The diagram places a key only for optional controls the layout has, so this is how a test
// makes one appear.
ControllerLayout with(std::initializer_list<C> extra) {
  ControllerLayout layout = ControllerLayout::standard();
  for (C control : extra) layout.glyphs[control] = {std::nullopt, ControllerControls::name(control)};
  return layout;
}

TEST(ControllerDiagramTest, TheStandardLayoutHasOnlyMenuInItsSystemRow) {
  // The diagram is laid out 552 wide, so the centre checked for the menu key is 552 / 2 = 276.
  auto placed = ControllerDiagram::place(ControllerLayout::standard(), ControllerKind::xbox, 552);
  for (C absent : {C::options, C::home, C::share, C::touchpad, C::paddle1}) {
    EXPECT_FALSE(placed.keys.contains(absent));
  }
  // Stops the test if the key is missing, since the position read next means nothing without it.
  ASSERT_TRUE(placed.keys.contains(C::menu));
  // Centred between the shoulders.
  EXPECT_NEAR(placed.keys[C::menu].center().x(), 276, 0.01);
  for (C fixed : {C::a, C::b, C::x, C::y, C::leftShoulder, C::rightShoulder, C::dpadUp,
                  C::dpadDown, C::dpadLeft, C::dpadRight}) {
    EXPECT_TRUE(placed.keys.contains(fixed));
  }
  // Face buttons are 34 square; shoulders are wider than high, 56 by 28.
  EXPECT_EQ(placed.keys[C::a].size(), QSizeF(34, 34));
  EXPECT_EQ(placed.keys[C::leftShoulder].size(), QSizeF(56, 28));
}

TEST(ControllerDiagramTest, SystemRowOrderCentreColumnAndKinds) {
  auto full = ControllerDiagram::place(with({C::options, C::home, C::share}), ControllerKind::xbox, 552);
  // Left edges are compared pair by pair, which fixes the whole row as options, home, share, menu.
  EXPECT_LT(full.keys[C::options].x(), full.keys[C::home].x());
  EXPECT_LT(full.keys[C::home].x(), full.keys[C::share].x());
  EXPECT_LT(full.keys[C::share].x(), full.keys[C::menu].x());

  auto pad = ControllerDiagram::place(with({C::touchpad}), ControllerKind::playstation, 552);
  EXPECT_EQ(pad.keys[C::touchpad].size(), QSizeF(84, 32));
  // A PlayStation pad has its d-pad above the left stick; every other kind the other way.
  EXPECT_LT(pad.keys[C::dpadUp].y(), pad.leftWell.y());
  for (ControllerKind kind : {ControllerKind::xbox, ControllerKind::nintendoSwitch, ControllerKind::other}) {
    auto other = ControllerDiagram::place(ControllerLayout::standard(), kind, 552);
    // Qt's y grows downwards, so a greater y puts the d-pad below the stick's well.
    EXPECT_GT(other.keys[C::dpadUp].y(), other.leftWell.y());
    EXPECT_EQ(other.keys[C::a], pad.keys[C::a]);  // the right column is the same for all
  }

  // Only the paddles the layout names are placed: 2 and 4 stand in order and no key is made for
  // the missing 1.
  auto paddles = ControllerDiagram::place(with({C::paddle2, C::paddle4}), ControllerKind::xbox, 552);
  EXPECT_FALSE(paddles.keys.contains(C::paddle1));
  EXPECT_LT(paddles.keys[C::paddle2].x(), paddles.keys[C::paddle4].x());
}

TEST(ControllerDiagramTest, MetersDotsAndMarks) {
  // The meter is 80 wide and the value is held between 0 and 1: 0.5 fills 40, while -0.2 and 1.3
  // stop at 0 and 80.
  EXPECT_EQ(ControllerDiagram::fillWidth(-0.2f), 0);
  EXPECT_EQ(ControllerDiagram::fillWidth(0.5f), 40);
  EXPECT_EQ(ControllerDiagram::fillWidth(1.3f), 80);
  // The dot travels 33 at full tilt, so 0.5 gives 16.5. The vertical axis is flipped, because up
  // is positive on a stick and negative in Qt: -1 lands at +33.
  EXPECT_EQ(ControllerDiagram::dotOffset({0.5f, 0}), QPointF(16.5, 0));
  EXPECT_EQ(ControllerDiagram::dotOffset({0, -1}), QPointF(0, 33));
  // A full diagonal would reach past the circle, so it is scaled back to length 33: each side is
  // 33 / √2 = 23.33.
  QPointF corner = ControllerDiagram::dotOffset({1, 1});
  EXPECT_NEAR(corner.x(), 23.33, 0.01);
  EXPECT_NEAR(corner.y(), -23.33, 0.01);
  // The label is 0.62 of the size passed in: 0.62 * 30 = 18.6 gives 11.53, and 18 gives 11.16.
  EXPECT_NEAR(ControllerDiagram::labelSize(0.62 * 30), 11.53, 0.01);
  EXPECT_NEAR(ControllerDiagram::labelSize(18), 11.16, 0.01);
}

// Fields other than the controller and layout keep their defaults, and a test changes just those
// it is about.
ControllerTestPanel::Values valuesOf(ControllerInfo controller, ControllerLayout layout = ControllerLayout::standard()) {
  ControllerTestPanel::Values values;
  values.controller = std::move(controller);
  values.layout = std::move(layout);
  return values;
}

// The battery level of 0.5 is what the header line prints as "50%".
ControllerInfo info(ControllerKind kind, bool rumble) {
  ControllerInfo made{7, "Arcade Pad", kind, 1, ControllerBattery::make(0.5, ControllerBattery::Charge::discharging), rumble};
  return made;
}

// Panels are widgets, so the Qt application is made before each test body runs.
class ControllerTestPanelTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::qtApp(); }
};

TEST_F(ControllerTestPanelTest, SaysWhatTheControllerCanDo) {
  struct Case {
    ControllerKind kind;
    bool rumble;
    // Null means the panel has nothing to say about rumble and its note stays hidden.
    const char* note;
    const char* home;
  };
  const Case cases[] = {
      {ControllerKind::xbox, false,
       "This controller can’t rumble through Linux here. Xbox controllers rumble over a USB "
       "cable; over Bluetooth, only where the system’s driver allows it.",
       "The Xbox button"},
      {ControllerKind::playstation, false, "This controller can’t rumble through Linux here.",
       "The PS button"},
      {ControllerKind::other, true, nullptr, "The Home button"},
  };
  for (const Case& c : cases) {
    ControllerTestPanel panel(valuesOf(info(c.kind, c.rumble)), {});
    EXPECT_EQ(panel.headerLine()->text(), "1P Arcade Pad, 50%");
    // A controller that can't rumble has no rumble button at all, rather than a disabled one.
    EXPECT_EQ(panel.rumbleButton() != nullptr, c.rumble);
    if (c.note) {
      EXPECT_EQ(panel.rumbleNote()->text(), c.note);
    } else {
      EXPECT_TRUE(panel.rumbleNote()->isHidden());
    }
    // rfind from position 0 can match only at the very start, so this checks that the note begins
    // with the button's name.
    EXPECT_EQ(panel.homeNote()->text().rfind(c.home, 0), 0u);
  }
}

TEST_F(ControllerTestPanelTest, DisconnectedDimsAndReleasesEverything) {
  ControllerTestPanel::Values values = valuesOf(info(ControllerKind::other, true));
  // A key is held when the connection drops, so the empty pressed set below shows that the diagram
  // lets go of it and not that nothing was pressed.
  values.state.pressed = {C::a};
  values.connected = false;
  ControllerTestPanel panel(values, {});
  panel.show();
  EXPECT_EQ(panel.headerLine()->text(),
            "Arcade Pad disconnected. Connect it again, then choose Test… once more.");
  EXPECT_EQ(panel.diagram()->drawnOpacity(), 0.45);
  EXPECT_TRUE(panel.diagram()->state().pressed.empty());
  EXPECT_FALSE(panel.rumbleButton()->isEnabled());
  testing::savePicture(panel, "controller-test-disconnected");

  values.connected = true;
  values.rumbleFailed = true;
  // The same panel takes the new values in place. A failed rumble leaves the button enabled, so
  // the user can try again, and the note that was about ability now tells of the failure.
  panel.set(values);
  EXPECT_TRUE(panel.rumbleButton()->isEnabled());
  EXPECT_FALSE(panel.rumbleNote()->isHidden());
  EXPECT_EQ(panel.rumbleNote()->text(),
            "The rumble didn’t start. Try again, or connect the controller again.");
}

TEST_F(ControllerTestPanelTest, PicturesOfPressedKeysAndMovedSticks) {
  // Touchpad, options and home are added because the standard layout has no keys for them.
  ControllerTestPanel::Values values =
      valuesOf(info(ControllerKind::playstation, true), with({C::touchpad, C::options, C::home}));
  values.state.pressed = {C::a, C::rightShoulder, C::dpadLeft, C::touchpad, C::leftStick};
  values.state.leftTrigger = 0.5f;
  values.state.rightTrigger = 1;
  // 0.7 on both axes has a length of about 0.99, just inside the stick's circle.
  values.state.leftStick = {0.7f, 0.7f};
  values.state.rightStick = {-1, 0};
  ControllerTestPanel panel(values, {});
  panel.show();
  EXPECT_TRUE(testing::savePicture(panel, "controller-test-pressed"));
}

// A pad SDL makes in the test lights the diagram through the real monitor.
TEST_F(ControllerTestPanelTest, FollowsALivePad) {
  auto backend = SDLGamepads::open();
  // A machine where SDL can't start skips the test instead of failing it.
  if (!backend) GTEST_SKIP() << "SDL's controller support could not start here";
  auto timers = std::make_shared<testing_support::ManualTimers>();
  auto monitor = std::make_shared<GamepadMonitor>(backend, timers);
  monitor->start();
  // Made after the monitor has started; the pump below is what brings it into the controller list.
  testing_support::VirtualPad pad("Living Room Pad");
  ASSERT_TRUE(pad.attached());
  monitor->pump();
  ASSERT_EQ(monitor->controllers().size(), 1u);

  bool dismissed = false;
  {
    // The sheet lives only in this inner block, so the checks after it see what its destruction
    // leaves in the monitor.
    ControllerTestSheet sheet(monitor->controllers()[0], monitor, [&] { dismissed = true; });
    sheet.show();
    EXPECT_TRUE(monitor->isTesting());
    pad.button(SDL_CONTROLLER_BUTTON_B, true);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.75);
    pad.leftStick(0, 1);
    // Presses made on the pad reach the diagram only once the monitor is pumped.
    monitor->pump();
    const ControllerDiagram& diagram = *sheet.panel()->diagram();
    EXPECT_TRUE(diagram.state().isPressed(C::b));
    EXPECT_TRUE(diagram.state().isPressed(C::dpadUp));
    // SDL carries an axis as a 16-bit integer, so the trigger comes back close to 0.75 and not
    // exactly equal.
    EXPECT_NEAR(diagram.state().leftTrigger, 0.75f, 0.011f);
    EXPECT_EQ(diagram.state().leftStick, (StickPosition{0, 1}));
    EXPECT_TRUE(sheet.panel()->rumbleButton() != nullptr);
    EXPECT_TRUE(testing::savePicture(sheet, "controller-test-live"));

    QTest::mouseClick(sheet.panel()->rumbleButton(), Qt::LeftButton);
    // The count is kept by the pad itself, so the click is followed through panel, monitor and
    // SDL.
    EXPECT_EQ(pad.rumbles.load(), 1);

    pad.detach();
    // The sheet learns of the detached pad in this pump and switches to the disconnected line
    // while still open.
    monitor->pump();
    EXPECT_FALSE(sheet.panel()->values().connected);
    EXPECT_EQ(sheet.panel()->headerLine()->text(),
              "Living Room Pad disconnected. Connect it again, then choose Test… once more.");
  }
  // Closing the sheet ends the test and leaves the feed clean for the next.
  EXPECT_FALSE(monitor->isTesting());
  EXPECT_TRUE(monitor->test().connected());
  // Neither losing the pad nor destroying the sheet counts as the user dismissing it.
  EXPECT_FALSE(dismissed);
}

}  // namespace
}  // namespace ombrel
