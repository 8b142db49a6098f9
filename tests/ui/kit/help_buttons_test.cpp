/*
 * Builds help buttons as real widgets and checks their wording, size, colour under the pointer and
 * the calls a click makes. The wording functions are static and are tested without an application,
 * while tests that construct a widget call testing::qtApp() first. HelpMarkButton runs a callback
 * it is given, and HelpTopicButton passes a topic to an opener, after an optional callback that
 * comes before it. Clicks and pointer events are delivered synchronously, so results are read on
 * the next line without running an event loop.
 */
#include "ui/kit/help_buttons.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <string>
#include <vector>

#include "base/brand.h"
#include "support/qt/qt_testing.h"
#include "ui/kit/environment.h"

namespace ombrel {
namespace {

using Look = HelpMarkButton::Look;

// One row of the label table. The name becomes the test's suffix, so it must be unique and made of
// letters, digits or underscores.
struct LabelCase {
  const char* name;
  std::string about;
  std::string label;
};

class HelpMarkLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(HelpMarkLabelTest, StartsThePhraseInUpperCase) {
  EXPECT_EQ(HelpMarkButton::accessibilityLabel(GetParam().about), GetParam().label);
}

// The first character alone is raised and the rest is kept, so "logging for Support" keeps its
// capital S. An empty phrase still gives the prefix with its trailing space, and a digit passes
// through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Phrases, HelpMarkLabelTest,
    ::testing::Values(
        LabelCase{"lowerCase", "the check before you play", "Help: The check before you play"},
        LabelCase{"restUnchanged", "logging for Support", "Help: Logging for Support"},
        LabelCase{"empty", "", "Help: "}, LabelCase{"alreadyUpper", "Steam", "Help: Steam"},
        LabelCase{"accented", "écrans partagés", "Help: Écrans partagés"},
        // A letter with a combining mark is one character: the mark stays with it.
        LabelCase{"combining", "e\u0301tape", "Help: E\u0301tape"},
        LabelCase{"digit", "3 things", "Help: 3 things"}),
    [](const auto& test) { return std::string(test.param.name); });

// The expected text is built from Brand::name, so a change of the product's name does not break
// it.
TEST(HelpMarkButtonTest, TheHintNamesTheProductsHelp) {
  EXPECT_EQ(HelpMarkButton::accessibilityHint("a game that is still closing"),
            std::string("Opens ") + Brand::name + " Help about a game that is still closing");
}

TEST(HelpMarkButtonTest, LooksCompareByKindAndTheSquaresHeight) {
  EXPECT_EQ(Look::mark(), Look::mark());
  // A mark spelled out with a height of 40 must equal the one from Look::mark().
  EXPECT_EQ(Look::mark(), (Look{Look::Kind::mark, 40}));
  // Square without an argument means 32 pixels, the size the later tests rely on when they name no
  // look.
  EXPECT_EQ(Look::square(), Look::square(32));
  EXPECT_NE(Look::square(32), Look::square(28));
  EXPECT_NE(Look::square(), Look::mark());
}

TEST(HelpMarkButtonTest, CarriesItsTooltipLabelAndSize) {
  testing::qtApp();
  int pressed = 0;
  // No look is passed here, so this also pins the default: a square of 32.
  HelpMarkButton square("logging for support", [&] { ++pressed; });
  EXPECT_EQ(square.helpLook(), Look::square(32));
  EXPECT_EQ(square.sizeHint(), QSize(32, 32));
  EXPECT_EQ(square.accessibleName(), "Help: Logging for support");
  EXPECT_EQ(square.toolTip().toStdString(),
            std::string("Opens ") + Brand::name + " Help about logging for support");
  // The spoken description and the tooltip must stay the same sentence.
  EXPECT_EQ(square.accessibleDescription(), square.toolTip());
  square.click();
  EXPECT_EQ(pressed, 1);

  HelpMarkButton tall("shaders prepared after you play", Look::square(44), [] {});
  EXPECT_EQ(tall.sizeHint(), QSize(44, 44));
  HelpMarkButton mark("shaders prepared after you play", Look::mark(), [] {});
  EXPECT_EQ(mark.sizeHint(), QSize(18, 18));
}

TEST(HelpMarkButtonTest, TheMarkTurnsCreamUnderThePointer) {
  testing::qtApp();
  QWidget window;
  auto* row = new QHBoxLayout(&window);
  // The window is the parent and sits on the stack, so it deletes the button and the layout at the
  // end of the test.
  auto* mark = new HelpMarkButton(
      "the check before you play", Look::mark(), [] {}, &window);
  row->addWidget(mark);
  window.show();
  EXPECT_EQ(mark->markColor(), TextLevel::tertiaryColor(false));
  // The pointer's arrival is simulated, so the test does not depend on where the real pointer is.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(mark, &enter);
  EXPECT_EQ(mark->markColor(), Brand::creamColor);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(mark, &leave);
  EXPECT_EQ(mark->markColor(), TextLevel::tertiaryColor(false));

  // The environment is set on the window, not on the button, so this checks that the button
  // follows a setting from its ancestor. It comes after the leave event, because cream would
  // otherwise hide the tertiary colour.
  Environment environment;
  environment.demoHighContrast = true;
  Environment::provide(&window, environment);
  EXPECT_EQ(mark->markColor(), TextLevel::tertiaryColor(true));
}

TEST(HelpTopicButtonTest, RunsBeforeThenOpensTheTopicWithoutSearchText) {
  testing::qtApp();
  std::vector<std::string> calls;
  HelpTopicButton button(
      "shaders-after-play", "shaders prepared after you play",
      [&](std::optional<std::string> topic, std::optional<std::string> query) {
        // A missing value is written as "-", so the expected "help shaders-after-play -" shows
        // that the topic arrived and that no search text did.
        calls.push_back("help " + topic.value_or("-") + " " + query.value_or("-"));
      },
      Look::mark(), [&] { calls.push_back("before"); });
  button.click();
  EXPECT_EQ(calls, (std::vector<std::string>{"before", "help shaders-after-play -"}));
  EXPECT_EQ(button.accessibleName(), "Help: Shaders prepared after you play");
}

TEST(HelpTopicButtonTest, WithoutBeforeOpensTheTopicDirectly) {
  testing::qtApp();
  std::vector<std::string> topics;
  HelpTopicButton button("rosettaMissing", "missing Rosetta",
                         [&](std::optional<std::string> topic, std::optional<std::string>) {
                           topics.push_back(topic.value_or("-"));
                         });
  EXPECT_EQ(button.helpLook(), Look::square(32));
  // Two clicks must give two entries: having opened the topic once does not stop the button from
  // opening it again.
  button.click();
  button.click();
  EXPECT_EQ(topics, (std::vector<std::string>{"rosettaMissing", "rosettaMissing"}));
}

TEST(HelpButtonsGalleryTest, BothLooks) {
  testing::qtApp();
  QWidget gallery;
  QPalette palette = gallery.palette();
  palette.setColor(QPalette::Window, qColor(Brand::canvasColor));
  gallery.setPalette(palette);
  gallery.setAutoFillBackground(true);
  auto* row = new QHBoxLayout(&gallery);
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(12);
  // The buttons are made without a parent; adding them to the layout hands them to the gallery,
  // which then owns them.
  row->addWidget(new HelpMarkButton("logging for support", Look::square(), [] {}));
  row->addWidget(new HelpMarkButton("logging for support", Look::square(28), [] {}));
  auto* hovered = new HelpMarkButton("logging for support", Look::square(), [] {});
  // Holds the hovered look for the picture without a pointer event.
  hovered->setForceHover(true);
  row->addWidget(hovered);
  row->addWidget(new HelpMarkButton("the check before you play", Look::mark(), [] {}));
  gallery.show();
  EXPECT_TRUE(testing::savePicture(gallery, "help_buttons"));
}

}  // namespace
}  // namespace ombrel
