/*
 * Checks the kit's buttons on two levels. The first tests call the style structs' look() with
 * hand-made states and compare the resulting numbers and colours, with no widget or application
 * involved. The later ones build real buttons in a window, send them pointer and key events
 * directly, and read back state(), look(), size hints and accessible names. Focus rings and glows
 * are read from the window's FocusRingOverlay, and motion, contrast and tint come from the
 * Environment provided to a window.
 */
#include "ui/kit/button_styles.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>

#include "support/qt/qt_testing.h"
#include "ui/kit/focus_ring_overlay.h"
#include "ui/kit/link_button.h"
#include "ui/kit/motion_value.h"

namespace ombrel {
namespace {

// Each helper names only the fields it changes and leaves the others at ButtonState's defaults.
// The tests below rely on those defaults meaning enabled, untouched and in normal contrast.
ButtonState rest() { return {}; }
ButtonState hovered() { return {.hover = true}; }
ButtonState pressed() { return {.pressed = true}; }
ButtonState disabled(bool hover = false) { return {.hover = hover, .enabled = false}; }
ButtonState contrast(bool hover = false) { return {.hover = hover, .highContrast = true}; }

QColor cream(double opacity) { return qColor(Brand::creamColor, opacity); }

TEST(ButtonLooksTest, PrimaryFillsRimsAndGlowsByState) {
  PrimaryButtonStyle glowing{.glow = true};
  struct Case {
    ButtonState state;
    double fill, rim;
    bool glow;
  };
  // The style asks for a glow in all four cases, yet a disabled button gets none and loses its rim
  // too. Hovering a disabled button changes nothing: its fill stays at 0.35 instead of rising to
  // 1.
  for (Case c : {Case{rest(), 0.94, 0.4, true}, Case{hovered(), 1, 0.4, true},
                 Case{disabled(), 0.35, 0, false}, Case{disabled(true), 0.35, 0, false}}) {
    PrimaryButtonStyle::Look look = glowing.look(c.state);
    // EXPECT_EQ compares doubles exactly, so look() has to return the very same value as the
    // literal. A fill worked out by arithmetic could miss it by a rounding step.
    EXPECT_EQ(look.fillOpacity, c.fill);
    EXPECT_EQ(look.rimOpacity, c.rim);
    EXPECT_EQ(look.glow, c.glow);
    EXPECT_EQ(look.pressScale, 0.98);
    EXPECT_EQ(look.pressDim, 0.92);
  }
  PrimaryButtonStyle::Look normal = PrimaryButtonStyle{}.look(rest());
  EXPECT_EQ(normal.font, TextStep::body.font(FontWeight::semibold));
  EXPECT_EQ(normal.horizontalPadding, 24);
  EXPECT_EQ(normal.height, 44);
  EXPECT_EQ(normal.minWidth, 172);
  EXPECT_FALSE(normal.glow);
  // The compact form has no minimum width, so a short title gives a narrow button, where the
  // normal form never goes below 172.
  PrimaryButtonStyle::Look compact = PrimaryButtonStyle{.compact = true}.look(rest());
  EXPECT_EQ(compact.font, TextStep::bodyDense.font(FontWeight::semibold));
  EXPECT_EQ(compact.horizontalPadding, 16);
  EXPECT_EQ(compact.height, 32);
  EXPECT_EQ(compact.minWidth, 0);
}

TEST(ButtonLooksTest, QuietPaddingFollowsTheHeightAndSquareButtonsAreAsWideAsHigh) {
  struct Case {
    QuietButtonStyle style;
    double padding;
    std::optional<double> width;
  };
  // The padding steps from 12 to 16 at a height of exactly 40, which is why 39.9 and 40 stand side
  // by side. A square button takes its width from its height and needs no padding; for the others
  // an empty width leaves the title to decide it.
  const Case cases[] = {
      {{.height = 39.9}, 12, std::nullopt},
      {{.height = 40}, 16, std::nullopt},
      {{}, 16, std::nullopt},
      {{.square = true, .height = 32}, 0, 32},
  };
  for (const Case& c : cases) {
    QuietButtonStyle::Look look = c.style.look(rest());
    EXPECT_EQ(look.horizontalPadding, c.padding) << c.style.height;
    EXPECT_EQ(look.width, c.width);
    EXPECT_EQ(look.height, c.style.height);
  }
  EXPECT_EQ(QuietButtonStyle{}.height, QuietButtonStyle::defaultHeight);
  EXPECT_EQ(QuietButtonStyle::defaultHeight, 44);
}

TEST(ButtonLooksTest, QuietFillsReactToHoverOnlyWhenEnabledAndKeepTheirRim) {
  QuietButtonStyle style;
  struct Case {
    ButtonState state;
    double fill, rim, rimWidth;
    QColor text;
  };
  // Hover raises the fill from 0.04 to 0.10 only on an enabled button. High contrast leaves the
  // fill alone and strengthens the rim, to 0.55 at 1.5 wide, and this holds for disabled buttons
  // as well. Disabled text has its own grey in each contrast mode, the lighter one in high
  // contrast.
  const Case cases[] = {
      {rest(), 0.04, 0.16, 1, qColor(Brand::creamColor)},
      {hovered(), 0.10, 0.16, 1, qColor(Brand::creamColor)},
      {disabled(true), 0.04, 0.16, 1, QColor(0x94, 0x8B, 0x83)},
      {contrast(), 0.04, 0.55, 1.5, qColor(Brand::creamColor)},
      {{.hover = true, .enabled = false, .highContrast = true},
       0.04,
       0.55,
       1.5,
       QColor(0xA3, 0x9A, 0x90)},
  };
  for (const Case& c : cases) {
    QuietButtonStyle::Look look = style.look(c.state);
    EXPECT_EQ(look.fillOpacity, c.fill);
    EXPECT_EQ(look.rimOpacity, c.rim);
    EXPECT_EQ(look.rimWidth, c.rimWidth);
    EXPECT_EQ(look.text, c.text);
  }
  EXPECT_EQ(style.look(pressed()).pressDim, pressDefaultDim);
  EXPECT_EQ(style.look(pressed()).pressScale, pressDefaultScale);
}

TEST(ButtonLooksTest, TextActionsAreFullOpacityWhenDestructiveActiveOrInHighContrast) {
  struct Case {
    bool destructive, active, highContrast;
    double opacity;
  };
  // One flag on its own is enough for full opacity; 0.8 is left for the plain case with none set.
  for (Case c : {Case{false, false, false, 0.8}, Case{true, false, false, 1},
                 Case{false, true, false, 1}, Case{false, false, true, 1}}) {
    EXPECT_EQ(TextActionButton::textOpacity(c.destructive, c.active, c.highContrast), c.opacity);
  }
  using Style = TextActionButton::TextActionStyle;
  EXPECT_EQ(Style{}.look(rest(), false).text, cream(0.8));
  EXPECT_EQ(Style{}.look(hovered(), false).text, cream(1));
  EXPECT_EQ(Style{}.look(pressed(), false).text, cream(1));
  EXPECT_EQ(Style{.destructive = true}.look(rest(), false).text, qColor(Color::danger));
  // Being disabled wins over being destructive: the text turns to the disabled grey and doesn't
  // stay in the danger colour.
  EXPECT_EQ(Style{.destructive = true}.look(disabled(), false).text, QColor(0x94, 0x8B, 0x83));
  Style::Look plain = Style{}.look(rest(), false);
  EXPECT_EQ(plain.horizontalPadding, 0);
  EXPECT_EQ(plain.minHeight, 28);
  EXPECT_EQ(plain.focusRadius, 3);
  EXPECT_FALSE(plain.row.has_value());
  EXPECT_EQ(plain.font, TextStep::bodyDense.font());
}

TEST(ButtonLooksTest, TextActionsInPopoverRowsBecomeRows) {
  using Style = TextActionButton::TextActionStyle;
  // The second argument says whether the action sits in a popover row. There the text is fully
  // opaque even at rest, where a plain action would be at 0.8, and the row's own look takes over
  // the hover fill.
  Style::Look row = Style{}.look(rest(), true);
  EXPECT_EQ(row.text, qColor(Brand::creamColor));
  EXPECT_EQ(row.horizontalPadding, 8);
  EXPECT_EQ(row.focusRadius, 10);
  ASSERT_TRUE(row.row.has_value());
  EXPECT_EQ(row.row->fill(), std::nullopt);
  Style::Look destructive = Style{.destructive = true}.look(hovered(), true);
  ASSERT_TRUE(destructive.row.has_value());
  // A destructive row lights up in garnet at 0.16, not in the cream at 0.07 that other rows use.
  EXPECT_EQ(destructive.row->fill(), qColor(Brand::garnetColor, 0.16));
  EXPECT_EQ(destructive.text, qColor(Color::danger));
}

TEST(ButtonLooksTest, PopoverRowsFillOnHoverAndRimOnlyInHighContrast) {
  PopoverRowStyle style;
  EXPECT_EQ(style.look(rest()).fill(), std::nullopt);
  EXPECT_EQ(style.look(hovered()).fill(), cream(0.07));
  EXPECT_EQ(style.look(hovered()).rimOpacity(), 0);
  // The rim needs both conditions. High contrast without hover gives 0, and so does hover in
  // normal contrast.
  EXPECT_EQ(style.look(contrast(true)).rimOpacity(), 0.55);
  EXPECT_EQ(style.look(contrast(false)).rimOpacity(), 0);
  PopoverRowLook destructive{.hover = true, .destructive = true};
  EXPECT_EQ(destructive.fill(), qColor(Brand::garnetColor, 0.16));
  EXPECT_EQ(PopoverRowLook::pressScale, 0.99);
  EXPECT_EQ(PopoverRowLook::pressDim, 0.85);
}

TEST(ButtonLooksTest, BarIconsLightUpWhenHoveredOrActive) {
  BarIconButtonStyle style;
  EXPECT_EQ(style.size, 28);
  EXPECT_EQ(style.rest, Brand::stoneColor);
  struct Case {
    // The style's rest colour shows only while the button is neither hovered, active nor in high
    // contrast; in those cases the icon turns cream.
    BarIconButtonStyle style;
    ButtonState state;
    QColor icon;
    double disc, ring;
  };
  const Case cases[] = {
      {{}, rest(), qColor(Brand::stoneColor), 0, 0},
      {{}, hovered(), qColor(Brand::creamColor), 0.08, 0.14},
      {{.active = true}, rest(), qColor(Brand::creamColor), 0.08, 0.14},
      // High contrast at rest: a cream icon and a strong ring, but no disc.
      {{}, contrast(), qColor(Brand::creamColor), 0, 0.55},
      {{.rest = Color::foil}, rest(), qColor(Color::foil), 0, 0},
  };
  for (const Case& c : cases) {
    BarIconButtonStyle::Look look = c.style.look(c.state);
    EXPECT_EQ(look.icon, c.icon);
    EXPECT_EQ(look.discOpacity, c.disc);
    EXPECT_EQ(look.ringOpacity, c.ring);
    EXPECT_EQ(look.pressScale, 0.94);
  }
  EXPECT_EQ(style.look({.focused = true}).focusRingOpacity, 1);
  EXPECT_EQ(style.look(rest()).focusRingOpacity, 0);
}

TEST(ButtonLooksTest, BarTagsAreCapsulesOrCirclesWhenIconOnly) {
  BarTagButtonStyle::Look tag = BarTagButtonStyle{}.look(rest());
  EXPECT_EQ(tag.height, 30);
  EXPECT_EQ(tag.width, std::nullopt);
  EXPECT_GT(tag.horizontalPadding, 0);
  EXPECT_EQ(tag.fillOpacity, 0);
  EXPECT_EQ(BarTagButtonStyle{}.look(hovered()).fillOpacity, 0.07);
  EXPECT_EQ(BarTagButtonStyle{}.look(contrast()).outlineOpacity, 0.55);
  BarTagButtonStyle::Look icon = BarTagButtonStyle{.iconOnly = true}.look(rest());
  // With only an icon the width equals the height of 30, which turns the capsule into a circle.
  // Padding would spoil that, so it drops to 0.
  EXPECT_EQ(icon.width, 30);
  EXPECT_EQ(icon.horizontalPadding, 0);
}

// Sends events straight to a widget with sendEvent(), which returns only after they are handled. A
// test can therefore read the new state on its next line without running an event loop. Buttons
// made with the window as parent are deleted with it.
class ButtonWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override { window.resize(400, 300); }

  static void enter(QWidget* widget) {
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(widget, &event);
  }
  static void leave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
  }
  // The point is the widget's centre because QAbstractButton clicks only when the release falls
  // inside the button. The last button argument lists what is still held after the event, so it is
  // empty for a release and holds the left button for a press.
  static void mouse(QWidget* widget, QEvent::Type type) {
    QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
  }
  static void key(QWidget* widget, QEvent::Type type, int code) {
    QKeyEvent event(type, code, Qt::NoModifier, code == Qt::Key_Space ? " " : "");
    QCoreApplication::sendEvent(widget, &event);
  }

  // The application comes before any widget.
  QApplication& app = testing::qtApp();
  QWidget window;
};

TEST_F(ButtonWidgetTest, HoverFollowsThePointerButAForcedHoverStays) {
  auto* quiet = new QuietButton("Details", {}, &window);
  auto* forced = new QuietButton("Details", {.forceHover = true}, &window);
  window.show();
  EXPECT_FALSE(quiet->state().hover);
  enter(quiet);
  EXPECT_TRUE(quiet->hovering());
  EXPECT_EQ(quiet->look().fillOpacity, 0.10);
  leave(quiet);
  EXPECT_FALSE(quiet->state().hover);

  EXPECT_TRUE(forced->state().hover);
  enter(forced);
  leave(forced);
  EXPECT_TRUE(forced->state().hover);
  // state().hover combines the real pointer with the forced flag, while hovering() reports the
  // pointer alone. After the leave event the first is still true and the second is false.
  EXPECT_FALSE(forced->hovering());
}

TEST_F(ButtonWidgetTest, HoverAnimatesUnlessReduceMotionIsOn) {
  auto* moving = new QuietButton("Details", {}, &window);
  window.show();
  enter(moving);
  EXPECT_TRUE(moving->hoverMotion().animating());
  // Moves the animation straight to its end, so the test doesn't wait for real time to pass.
  moving->hoverMotion().seek(Motion::hover.duration);
  EXPECT_EQ(moving->hoverAmount(), 1);

  // A second window is needed because the setting is provided per window: the first keeps
  // animating while this one has Reduce Motion on.
  QWidget still;
  Environment reduced;
  reduced.systemReduceMotion = true;
  Environment::provide(&still, reduced);
  auto* jumping = new QuietButton("Details", {}, &still);
  still.show();
  enter(jumping);
  EXPECT_FALSE(jumping->hoverMotion().animating());
  EXPECT_EQ(jumping->hoverAmount(), 1);
  mouse(jumping, QEvent::MouseButtonPress);
  EXPECT_EQ(jumping->pressAmount(), 1);
  // Under Reduce Motion a press only dims.
  EXPECT_EQ(pressLook(jumping->pressAmount(), 0.98, 0.85, true), (PressLook{1, 0.85}));
  mouse(jumping, QEvent::MouseButtonRelease);
  EXPECT_EQ(jumping->pressAmount(), 0);
}

TEST_F(ButtonWidgetTest, PressesClickOnReleaseAndDisabledButtonsDoNothing) {
  int clicks = 0;
  auto* primary = new PrimaryButton("Play", {}, &window);
  QObject::connect(primary, &QAbstractButton::clicked, [&clicks] { ++clicks; });
  window.show();
  mouse(primary, QEvent::MouseButtonPress);
  EXPECT_TRUE(primary->state().pressed);
  EXPECT_EQ(clicks, 0);
  mouse(primary, QEvent::MouseButtonRelease);
  EXPECT_FALSE(primary->state().pressed);
  EXPECT_EQ(clicks, 1);

  // Qt drops mouse presses and releases sent to a disabled widget, so the count stays at 1. The
  // enter event further down does reach the button, and the look has to ignore it.
  primary->setEnabled(false);
  mouse(primary, QEvent::MouseButtonPress);
  mouse(primary, QEvent::MouseButtonRelease);
  EXPECT_EQ(clicks, 1);
  enter(primary);
  EXPECT_EQ(primary->look().fillOpacity, 0.35);
  EXPECT_EQ(primary->look().rimOpacity, 0);
}

TEST_F(ButtonWidgetTest, TheKeyboardActivatesButtonsWithSpace) {
  int runs = 0;
  auto* action = new TextActionButton(
      "Show Log", false, false, false, [&runs] { ++runs; }, &window);
  auto* icon = new BarIconButton("xmark", {}, IconSize::small.size(), &window);
  int iconClicks = 0;
  QObject::connect(icon, &QAbstractButton::clicked, [&iconClicks] { ++iconClicks; });
  window.show();
  // QAbstractButton goes down on the Space press and clicks on its release, so both events are
  // needed for one activation.
  key(action, QEvent::KeyPress, Qt::Key_Space);
  key(action, QEvent::KeyRelease, Qt::Key_Space);
  EXPECT_EQ(runs, 1);
  key(icon, QEvent::KeyPress, Qt::Key_Space);
  key(icon, QEvent::KeyRelease, Qt::Key_Space);
  EXPECT_EQ(iconClicks, 1);
  // Focus comes from the keyboard, not from clicks.
  EXPECT_EQ(action->focusPolicy(), Qt::TabFocus);
  EXPECT_EQ(icon->focusPolicy(), Qt::TabFocus);
}

TEST_F(ButtonWidgetTest, TitlesAreAccessibleNamesAndIconButtonsTakeTheirCallers) {
  auto* primary = new PrimaryButton("Play", {}, &window);
  auto* tag = new BarTagButton("Supported", {}, &window);
  auto* icon = new BarIconButton("xmark", {}, IconSize::small.size(), &window);
  window.show();
  // A missing accessibility interface gives "?", which keeps it apart from a name that is really
  // empty, as the icon button's is until its caller sets one. The symbol's name is not used in its
  // place.
  auto name = [](QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face != nullptr ? face->text(QAccessible::Name).toStdString() : std::string("?");
  };
  EXPECT_EQ(name(primary), "Play");
  EXPECT_EQ(name(tag), "Supported");
  EXPECT_EQ(name(icon), "");
  icon->setAccessibleName("Close");
  EXPECT_EQ(name(icon), "Close");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(icon)->role(), QAccessible::Button);
}

TEST_F(ButtonWidgetTest, SizesFollowTheStyles) {
  auto* one = new PrimaryButton("A", {}, &window);
  auto* compact = new PrimaryButton("A", {.compact = true}, &window);
  auto* square = new QuietButton("", {.square = true, .height = 32}, &window);
  square->setSymbol("gearshape");
  auto* low = new QuietButton("Details", {.height = 39.9}, &window);
  auto* high = new QuietButton("Details", {.height = 40}, &window);
  auto* text = new TextActionButton("Show Log", false, false, false, {}, &window);
  auto* bar = new BarIconButton("xmark", {}, IconSize::small.size(), &window);
  auto* iconTag = new BarTagButton("", {.iconOnly = true}, &window);
  iconTag->setSymbol("slider.horizontal.3");

  // The single letter is far narrower than the button's minimum, so the 172 comes from minWidth.
  // The compact button has no minimum and shrinks to its letter plus 16 of padding on each side.
  EXPECT_EQ(one->sizeHint(), QSize(172, 44));
  EXPECT_EQ(compact->sizeHint().height(), 32);
  EXPECT_LT(compact->sizeHint().width(), 60);
  EXPECT_EQ(square->sizeHint(), QSize(32, 32));
  // Both titles are the same, so the text width cancels out and the padding step remains: 2 * (16
  // - 12) = 8.
  EXPECT_EQ(high->sizeHint().width() - low->sizeHint().width(), 8);
  EXPECT_EQ(text->sizeHint().height(), 28);
  EXPECT_EQ(text->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(bar->sizeHint(), QSize(28, 28));
  EXPECT_EQ(iconTag->sizeHint(), QSize(30, 30));
}

TEST_F(ButtonWidgetTest, TextActionsInsidePopoverRowsPadTheirTextBackIn) {
  auto* list = new QWidget(&window);
  popoverRows(list);
  auto* inRow = new TextActionButton("Cancel", true, false, false, {}, list);
  auto* plain = new TextActionButton("Cancel", true, false, false, {}, &window);
  EXPECT_TRUE(inRow->asRow());
  EXPECT_FALSE(plain->asRow());
  EXPECT_EQ(inRow->look().horizontalPadding, popoverRowsOutset);
  // The plain action has no side padding and the one in the row has 8 on each side, hence 2 * 8 =
  // 16.
  EXPECT_EQ(inRow->sizeHint().width() - plain->sizeHint().width(), 16);
  EXPECT_EQ(inRow->look().focusRadius, 10);
}

TEST_F(ButtonWidgetTest, FocusRingsGoOnTheWindowOverlayWhileFocused) {
  auto* quiet = new QuietButton("Details", {.forceFocused = true}, &window);
  quiet->move(40, 30);
  auto* icon = new BarIconButton("xmark", {}, IconSize::small.size(), &window);
  icon->move(200, 30);
  window.show();
  // The ring lies outside the button's own rectangle, where the button can't paint, so the overlay
  // keeps it for the window. Both buttons are direct children of the window, so their geometry can
  // be compared with ring rectangles as it is.
  FocusRingOverlay* overlay = FocusRingOverlay::of(&window);
  std::optional<KitShape> ring = overlay->ringOf(quiet);
  ASSERT_TRUE(ring.has_value());
  EXPECT_EQ(ring->rect, QRectF(quiet->geometry()).adjusted(-4, -4, 4, 4));
  EXPECT_EQ(ring->radius, 13);
  EXPECT_EQ(overlay->ringOf(icon), std::nullopt);

  icon->setForceFocused(true);
  ring = overlay->ringOf(icon);
  ASSERT_TRUE(ring.has_value());
  EXPECT_EQ(ring->kind, KitShape::Kind::circle);
  // The icon button is 28 by 28 at (200, 30). Four more on each side gives a corner at (196, 26)
  // and a size of 28 + 8 = 36.
  EXPECT_EQ(ring->rect, QRectF(196, 26, 36, 36));

  quiet->setForceFocused(false);
  EXPECT_EQ(overlay->ringOf(quiet), std::nullopt);
  // Deleting the button also takes it out of the window's children, so it isn't freed twice. The
  // overlay must forget its ring too; the other ring went just above, so none are left.
  delete icon;
  EXPECT_EQ(overlay->ringCount(), 0u);
}

TEST_F(ButtonWidgetTest, PrimaryGlowsInTheArtTintOnlyWhenEnabledAndNotInHighContrast) {
  Environment art;
  art.artTint = Brand::vineColor;
  art.systemReduceMotion = true;
  Environment::provide(&window, art);
  auto* button = new PrimaryButton("Play", {.glow = true}, &window);
  window.show();
  FocusRingOverlay* overlay = FocusRingOverlay::of(&window);
  EXPECT_TRUE(overlay->hasGlow(button));

  button->setEnabled(false);
  EXPECT_FALSE(overlay->hasGlow(button));
  button->setEnabled(true);
  EXPECT_TRUE(overlay->hasGlow(button));

  art.demoHighContrast = true;
  // Providing the environment again on the same window has to reach buttons that already exist, so
  // the glow goes out without the button being rebuilt.
  Environment::provide(&window, art);
  EXPECT_FALSE(overlay->hasGlow(button));
}

TEST_F(ButtonWidgetTest, ACheckedLinkStaysLitAsTheShownTabOfARow) {
  QWidget root;
  auto* shown = new LinkButton("General", FontToken{15, FontWeight::semibold}, {}, &root);
  auto* other = new LinkButton("Graphics", FontToken{15, FontWeight::semibold}, {}, &root);
  shown->setCheckable(true);
  other->setCheckable(true);
  shown->setChecked(true);
  // No pointer is involved: being checked alone gives the hover colour. The EXPECT_NE below proves
  // that the two colours differ, without which these comparisons would say little.
  EXPECT_EQ(shown->textColor(), shown->hoverColor());
  EXPECT_EQ(other->textColor(), other->restColor());
  EXPECT_NE(shown->textColor(), other->textColor());
  other->setChecked(true);
  EXPECT_EQ(other->textColor(), other->hoverColor());
}

}  // namespace
}  // namespace ombrel
