/*
 * Pins how controls, stick readings and trigger values turn into names, marks and percentages.
 * Values are set straight on small structs and the resulting text is compared, so no controller is
 * needed. Shown percentages stay within 0 and 100, while a stored trigger value comes back as it
 * was set.
 */
#include "controllers/controller_layout.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

using C = ControllerControl;

TEST(ControllerControlTest, RawValuesRoundTripAndMarks) {
  for (ControllerControl control : ControllerControls::allCases()) {
    EXPECT_EQ(ControllerControls::fromRaw(ControllerControls::rawValue(control)), control);
  }
  EXPECT_EQ(ControllerControls::fromRaw("start"), std::nullopt);
  EXPECT_EQ(ControllerControls::mark(C::dpadLeft), "←");
  EXPECT_EQ(ControllerControls::mark(C::paddle3), "P3");
  EXPECT_EQ(ControllerControls::name(C::rightShoulder), "Right shoulder");
}

TEST(ControllerLayoutTest, StandardHoldsTheFifteenFromAToMenu) {
  const ControllerLayout& standard = ControllerLayout::standard();
  EXPECT_EQ(standard.glyphs.size(), 15u);
  for (C missing : {C::options, C::home, C::share, C::touchpad, C::paddle1, C::paddle4}) {
    EXPECT_FALSE(standard.has(missing));
  }
  EXPECT_TRUE(standard.has(C::menu));
  // A control the layout lacks still gets a glyph: no symbol, with its plain name as the text.
  EXPECT_EQ(standard.glyph(C::home), (CouchGlyph{std::nullopt, "Home"}));
  EXPECT_EQ(standard.glyph(C::leftTrigger), (CouchGlyph{std::nullopt, "Left trigger"}));
}

TEST(StickPositionTest, Texts) {
  struct Case {
    float x, y;
    const char* text;
  };
  // Strength is the length of x and y together: 0.5 and 0.5 give 0.707, shown as 71%. A length of
  // 0.071 still reads as centered and 0.1 does not; a vertical part of -0.0001 beside a full push
  // adds no second direction.
  const Case cases[] = {
      {0.05f, 0.05f, "Centered"}, {0.1f, 0, "Right, 10%"},     {0, 1, "Up, 100%"},
      {-0.7f, -0.7f, "Down left, 99%"}, {2, 0, "Right, 100%"}, {-1, 0, "Left, 100%"},
      {-1, -0.0001f, "Left, 100%"},    {0.5f, 0.5f, "Up right, 71%"},
      {0.3f, -0.3f, "Down right, 42%"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ((StickPosition{c.x, c.y}.text()), c.text) << c.x << "," << c.y;
  }
  EXPECT_FLOAT_EQ((StickPosition{3, 4}.magnitude()), 1.0f);
  // A half rounds away from zero, so 0.125 becomes 0.13.
  EXPECT_EQ((StickPosition{0.125f, -0.006f}.rounded()), (StickPosition{0.13f, -0.01f}));
}

TEST(ControllerStateTest, ValuesAndTexts) {
  struct Case {
    float trigger;
    const char* text;
  };
  for (const Case& c : {Case{0.004f, "0%"}, Case{0.996f, "100%"}, Case{-0.2f, "0%"},
                        Case{1.5f, "100%"}, Case{0.5f, "50%"}}) {
    ControllerState state;
    state.leftTrigger = c.trigger;
    EXPECT_EQ(state.text(C::leftTrigger), c.text) << c.trigger;
    // The limit applies to the text alone: 1.5 reads "100%" but value() still returns 1.5.
    EXPECT_FLOAT_EQ(state.value(C::leftTrigger), c.trigger);
  }
  ControllerState state;
  state.pressed = {C::leftStick, C::a};
  state.leftStick = {0, 1};
  EXPECT_EQ(state.text(C::leftStick), "Up, 100%, pushed in");
  EXPECT_EQ(state.text(C::rightStick), "Centered");
  EXPECT_EQ(state.text(C::a), "Pressed");
  EXPECT_EQ(state.text(C::b), "Not pressed");
  EXPECT_EQ(state.value(C::a), 1.0f);
  EXPECT_EQ(state.value(C::b), 0.0f);
  EXPECT_EQ(roundedToHundredths(0.006f), 0.01f);
  EXPECT_EQ(roundedToHundredths(0.004f), 0.0f);
}

}  // namespace
}  // namespace ombrel
