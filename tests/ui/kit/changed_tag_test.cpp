/*
 * Checks the tag that marks a changed setting, both as a button that resets it and as a plain
 * word, and the related tag for experimental features. The look for each state is first tested as
 * a pure function, then again on a live tag that gets pointer and focus events in a window.
 * Environment settings provided to that window switch on high contrast and make looks jump to
 * their end. A gallery test saves pictures of the variants in both contrast modes.
 */
#include "ui/kit/changed_tag.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>

#include "base/brand.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/environment.h"
#include "ui/kit/focus_ring_overlay.h"
#include "ui/kit/motion_value.h"

namespace ombrel {
namespace {

using Look = ChangedTagStyle::Look;

// The first number of the look is the light of the capsule, the second its amber ring. The name
// becomes part of the test's name, so it must be unique and made only of letters, digits or
// underscores.
struct StateCase {
  const char* name;
  ButtonState state;
  Look look;
};

class ChangedTagStyleLookTest : public ::testing::TestWithParam<StateCase> {};

// Focus alone doesn't light the capsule, since it is shown by a ring on the overlay. Being
// disabled beats everything else, even hover, press and high contrast together.
TEST_P(ChangedTagStyleLookTest, LightsOnlyWhileEnabledAndHoveredOrPressed) {
  EXPECT_EQ(ChangedTagStyle::look(GetParam().state), GetParam().look);
}

INSTANTIATE_TEST_SUITE_P(
    States, ChangedTagStyleLookTest,
    ::testing::Values(
        // hover, pressed, focused, enabled, high contrast
        StateCase{"rest", {false, false, false, true, false}, {0, 0}},
        StateCase{"hovered", {true, false, false, true, false}, {0.07, 0}},
        StateCase{"pressed", {false, true, false, true, false}, {0.07, 0}},
        StateCase{"focusedOnly", {false, false, true, true, false}, {0, 0}},
        StateCase{"disabledHovered", {true, false, false, false, false}, {0, 0}},
        StateCase{"disabledPressedHighContrast", {true, true, false, false, true}, {0, 0}},
        // The amber ring shows in high contrast, and only while lit.
        StateCase{"highContrastHovered", {true, false, false, true, true}, {0.07, 0.7}},
        StateCase{"highContrastRest", {false, false, false, true, true}, {0, 0}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ChangedTagTest, ResetSpeaksTheSettingsNameWhenItHasOne) {
  EXPECT_EQ(ChangedTag::resetLabel(std::nullopt), "Reset");
  // An empty name counts as no name, so the label has no trailing space.
  EXPECT_EQ(ChangedTag::resetLabel(""), "Reset");
  EXPECT_EQ(ChangedTag::resetLabel("Frame rate limit"), "Reset Frame rate limit");
}

TEST(ChangedTagTest, TheResetButtonCarriesItsHelpLabelAndHint) {
  testing::qtApp();
  int resets = 0;
  ChangedTag tag("Game Mode", [&] { ++resets; });
  ChangedTagStyle* button = tag.resetButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "Changed");
  // The brand's name is joined in, so renaming the brand doesn't break the test. toStdString()
  // gives UTF-8, and the curly apostrophe must match exactly.
  EXPECT_EQ(button->toolTip().toStdString(), std::string("Use ") + Brand::name + "’s setting");
  EXPECT_EQ(button->accessibleName(), "Reset Game Mode");
  EXPECT_EQ(button->accessibleDescription().toStdString(),
            std::string("Changed from ") + Brand::name + "’s setting");
  button->click();
  EXPECT_EQ(resets, 1);
}

TEST(ChangedTagTest, WithoutResetItIsAnAmberWordThatIsNoButton) {
  testing::qtApp();
  ChangedTag tag("Game Mode");
  // Without a reset callback no inner button is made, so callers must be ready for a null pointer
  // here.
  EXPECT_EQ(tag.resetButton(), nullptr);
  EXPECT_EQ(tag.toolTip().toStdString(),
            std::string("Changed from ") + Brand::name + "’s setting.");
  EXPECT_EQ(tag.accessibleName().toStdString(),
            std::string("Changed from ") + Brand::name + "’s setting");
  EXPECT_EQ(tag.focusPolicy(), Qt::NoFocus);
  const QFontMetricsF metrics(qFont(TextStep::caption.font(FontWeight::medium)));
  // The word stands alone with no padding. Size hints are whole pixels while text widths are
  // fractional, hence the tolerance of 1.
  EXPECT_NEAR(tag.sizeHint().width(), metrics.horizontalAdvance("Changed"), 1);
}

TEST(ChangedTagTest, TheCapsuleHoldsTheWholeWordWithItsPadding) {
  testing::qtApp();
  ChangedTag tag(std::nullopt, [] {});
  const QFontMetricsF metrics(qFont(TextStep::caption.font(FontWeight::medium)));
  const QSize size = tag.resetButton()->sizeHint();
  // The capsule adds 12 to the word's width and 2 to the line's height, counting both sides
  // together. The tag adds no margin of its own, so its hint equals the button's.
  EXPECT_NEAR(size.width(), metrics.horizontalAdvance("Changed") + 12, 1);
  EXPECT_NEAR(size.height(), metrics.height() + 2, 1);
  EXPECT_EQ(tag.sizeHint(), size);
}

class ChangedTagInWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::qtApp();
    auto* row = new QHBoxLayout(&window);
    tag = new ChangedTag(
        "Game Mode", [] {}, &window);
    row->addWidget(tag);
    Environment environment;
    // Jumps instead of animating, so the looks can be read at once.
    environment.demoReduceMotion = true;
    Environment::provide(&window, environment);
    window.show();
    // Never null here, because the tag above was given a reset callback. The window owns the tag,
    // so both pointers last as long as the fixture.
    button = tag->resetButton();
  }
  // The events go to the inner button, not to the tag around it, because the button is what lights
  // up.
  void hover(bool on) {
    if (on) {
      QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
      QCoreApplication::sendEvent(button, &enter);
    } else {
      QEvent leave(QEvent::Leave);
      QCoreApplication::sendEvent(button, &leave);
    }
  }
  QWidget window;
  ChangedTag* tag = nullptr;
  ChangedTagStyle* button = nullptr;
};

TEST_F(ChangedTagInWindowTest, HoverLightsTheCapsuleAndLeavingPutsItOut) {
  EXPECT_EQ(button->currentLook(), (Look{0, 0}));
  hover(true);
  EXPECT_EQ(button->currentLook(), (Look{0.07, 0}));
  hover(false);
  EXPECT_EQ(button->currentLook(), (Look{0, 0}));
}

TEST_F(ChangedTagInWindowTest, ADisabledButtonShowsNothingWhenHovered) {
  button->setEnabled(false);
  hover(true);
  EXPECT_EQ(button->currentLook(), (Look{0, 0}));
}

TEST_F(ChangedTagInWindowTest, HighContrastAddsTheAmberRingWhileHovered) {
  // Starting from the environment already in force keeps the reduced motion from SetUp(); a fresh
  // one would lose it and the looks might still be moving when read.
  Environment environment = Environment::of(&window);
  environment.demoHighContrast = true;
  Environment::provide(&window, environment);
  EXPECT_EQ(button->currentLook(), (Look{0, 0}));
  hover(true);
  EXPECT_EQ(button->currentLook(), (Look{0.07, 0.7}));
}

TEST_F(ChangedTagInWindowTest, KeyboardFocusShowsTheCapsuleFocusRing) {
  button->setForceFocused(true);
  FocusRingOverlay* overlay = FocusRingOverlay::of(button);
  std::optional<KitShape> ring = overlay->ringOf(button);
  ASSERT_TRUE(ring.has_value());
  EXPECT_EQ(ring->kind, KitShape::Kind::capsule);
  // The ring runs around the outside of the button, so it must be wider than the button itself.
  EXPECT_GT(ring->rect.width(), button->width());
  button->setForceFocused(false);
  EXPECT_FALSE(overlay->ringOf(button).has_value());
}

TEST_F(ChangedTagInWindowTest, PressingDimsWithoutShrinking) {
  const QPointF centre = QRectF(button->rect()).center();
  QMouseEvent press(QEvent::MouseButtonPress, centre, button->mapToGlobal(centre), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(button, &press);
  EXPECT_TRUE(button->isDown());
  // The first number is the scale, which stays at 1 throughout: a press only dims the tag.
  // Releasing brings the dim back to 1 as well.
  EXPECT_EQ(button->currentPress(), (PressLook{1, Lift::pressedDim}));
  EXPECT_TRUE(button->active());
  QMouseEvent release(QEvent::MouseButtonRelease, centre, button->mapToGlobal(centre),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(button, &release);
  EXPECT_EQ(button->currentPress(), (PressLook{1, 1}));
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

TEST(ChangedTagGalleryTest, RestHoveredFocusedAndPlainInNormalAndHighContrast) {
  testing::qtApp();
  // Each pass builds its own gallery and saves under its own name, so the second picture doesn't
  // overwrite the first.
  for (bool highContrast : {false, true}) {
    QWidget gallery;
    Environment environment;
    environment.demoHighContrast = highContrast;
    environment.demoReduceMotion = true;
    Environment::provide(&gallery, environment);
    QPalette palette = gallery.palette();
    palette.setColor(QPalette::Window, qColor(Brand::raisedColor));
    gallery.setPalette(palette);
    gallery.setAutoFillBackground(true);
    auto* row = new QHBoxLayout(&gallery);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    // The layout belongs to the gallery, so addWidget() makes each tag the gallery's child and the
    // tags are freed with it.
    row->addWidget(new ChangedTag("Game Mode", [] {}));
    auto* hovered = new ChangedTag("Game Mode", [] {});
    // Hover and focus are forced because a saved picture has no pointer or keyboard to cause them.
    hovered->resetButton()->setForceHover(true);
    row->addWidget(hovered);
    auto* focused = new ChangedTag("Game Mode", [] {});
    focused->resetButton()->setForceFocused(true);
    row->addWidget(focused);
    row->addWidget(new ChangedTag("Game Mode"));
    row->addWidget(new ExperimentalTag());
    gallery.show();
    EXPECT_TRUE(testing::savePicture(gallery,
                                     highContrast ? "changed_tags_high_contrast" : "changed_tags"));
  }
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

TEST(ExperimentalTagTest, IsTheAmberWordWithItsHelp) {
  testing::qtApp();
  ExperimentalTag tag(TextStep::callout);
  EXPECT_EQ(tag.accessibleName(), "Experimental");
  EXPECT_EQ(tag.toolTip(), "Experimental: it’s new, and some games may not run with it yet.");
  EXPECT_EQ(tag.font().pixelSize(), fontPixelSize(TextStep::callout.size()));
  EXPECT_EQ(tag.font().weight(), qFont(TextStep::callout.font(FontWeight::medium)).weight());
  ExperimentalTag caption;
  EXPECT_EQ(caption.step(), TextStep::caption);
  // Widths are whole numbers, so less than the width + 1 means no wider: the default caption tag
  // may equal the callout one but not exceed it.
  EXPECT_LT(caption.sizeHint().width(), tag.sizeHint().width() + 1);
}

}  // namespace
}  // namespace ombrel
