/*
 * Checks the card that holds a title, content, buttons, a footnote and a close button: its text
 * styles, its surface, its exact spacing, its width limits and its exit. Most layout tests build a
 * card, size it with heightForWidth() at the width they set, show it, and then compare the
 * geometry of its parts. That order matters, since wrapped text makes the height depend on the
 * width and the parts are placed once the card is shown. The helpers at the top supply body text
 * and a close action that can count its calls.
 */
#include "ui/kit/page_card.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "support/qt/qt_testing.h"
#include "ui/kit/environment.h"

namespace ombrel {
namespace {

TextBlock* body(const char* text) { return new TextBlock(text, cardBody()); }

// Without a counter the close action does nothing. With one, the pointer is kept in the action, so
// the int has to outlive the card that holds it.
PageCardClose closing(int* closes = nullptr) {
  return PageCardClose("Hide This", std::nullopt, [closes] {
    if (closes) ++*closes;
  });
}

TEST(PageCardClose, TheLabelFallsBackToTheTooltip) {
  PageCardClose unnamed("Dismiss", std::nullopt, [] {});
  EXPECT_EQ(unnamed.label, "Dismiss");
  EXPECT_EQ(unnamed.help, "Dismiss");
  // With help text given, the label is that text and not the tooltip.
  PageCardClose named("Dismiss", "Dismiss the tip", [] {});
  EXPECT_EQ(named.label, "Dismiss the tip");
}

struct StyleCase {
  const char* name;
  TextStyle style;
  FontToken font;
  TextLevel level;
  int maxLines;
  double lineSpacing;
  bool heading;
};

TEST(PageCardTextStyles, SetFontLevelAndLines) {
  // The values after each style are font, level, line limit, line spacing and the heading flag.
  // The heading is the one style with a line limit, and the body the one with its own line
  // spacing.
  for (const StyleCase& c : {
           StyleCase{"heading", cardHeading(), TextStep::headline.font(), TextLevel::primary, 2, 0,
                     true},
           StyleCase{"body", cardBody(), TextStep::bodyDense.font(), TextLevel::primary, 0, 1.5,
                     false},
           StyleCase{"detail", cardDetail(), TextStep::callout.font(FontWeight::regular),
                     TextLevel::secondary, 0, 0, false},
           StyleCase{"footnote", cardFootnote(), TextStep::caption.font(), TextLevel::tertiary, 0,
                     0, false},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.style.font, c.font);
    EXPECT_EQ(c.style.level, c.level);
    EXPECT_EQ(c.style.maxLines, c.maxLines);
    EXPECT_EQ(c.style.lineSpacing, c.lineSpacing);
    EXPECT_EQ(c.style.heading, c.heading);
  }
  EXPECT_EQ(cardDetail().font.weight, FontWeight::regular) << "not the callout's own medium";
}

TEST(PageCardSurface, GlassRoundsMoreThanRaised) {
  EXPECT_EQ(radius(PageCardSurface::raised), 14);
  EXPECT_EQ(radius(PageCardSurface::glass), 16);
  testing::qtApp();
  PageCard card({}, body("Content"));
  EXPECT_EQ(card.cardSurface(), PageCardSurface::raised);
  // A card starts raised, and a change of surface shows in its corner radius at once.
  EXPECT_EQ(card.surface(PageCardSurface::glass).cornerRadius(), 16);
}

TEST(PageCardMotion, ReduceMotionOnlyFades) {
  PageCardMotion::Transition moving = PageCardMotion::transition(false);
  EXPECT_TRUE(moving.scales);
  EXPECT_EQ(moving.scale, 0.98);
  EXPECT_EQ(moving.insertion, Motion::appear);
  EXPECT_EQ(moving.removal, Motion::standard);
  EXPECT_FALSE(PageCardMotion::transition(true).scales);
}

TEST(PageCard, WithoutTitleActionsAndFootnoteIsTheContentInsideThePadding) {
  testing::qtApp();
  QLabel* content = new QLabel("Just the content");
  PageCard card({}, content);
  card.resize(400, card.heightForWidth(400));
  card.show();
  EXPECT_EQ(card.titleText(), nullptr);
  EXPECT_EQ(card.actionsRow(), nullptr);
  EXPECT_EQ(card.footnoteText(), nullptr);
  EXPECT_EQ(card.closeButton(), nullptr);
  // The padding is 16 at the sides and 12 above and below, so a card 400 wide leaves 368 for the
  // content, and the content is 24 shorter than the card.
  EXPECT_EQ(content->geometry(), QRect(16, 12, 400 - 32, card.height() - 24));
}

TEST(PageCard, StacksTitleContentActionsAndFootnoteInOrder) {
  testing::qtApp();
  auto* icon = new QLabel("★");
  // The fixed icon size makes the text column's left edge predictable: 16 of padding, 24 of icon
  // and a gap of 12 put it at 52.
  icon->setFixedSize(24, 24);
  auto* first = new QPushButton("Set Up");
  auto* second = new QPushButton("Later");
  PageCard card({.title = "Steam is ready", .footnote = "Takes a minute."},
                body("Sign in to see your games."), icon, {first, second});
  card.resize(PageCardSize::regular, card.heightForWidth(PageCardSize::regular));
  card.show();
  ASSERT_NE(card.titleText(), nullptr);
  ASSERT_NE(card.footnoteText(), nullptr);
  ASSERT_NE(card.actionsRow(), nullptr);
  EXPECT_EQ(card.titleText()->text(), "Steam is ready");
  EXPECT_EQ(card.titleText()->contentsMargins().right(), 0) << "no close button, no room kept";
  QRect title = card.titleText()->geometry();
  QRect content = card.content()->geometry();
  QRect actions = card.actionsRow()->geometry();
  QRect footnote = card.footnoteText()->geometry();
  // QRect::bottom() is top + height - 1, so the extra - 1 turns the difference into the true gap.
  // Content ending at bottom 49 with the row's top at 56 is a gap of 6.
  EXPECT_EQ(content.top() - title.bottom() - 1, 6);
  EXPECT_EQ(actions.top() - content.bottom() - 1, 6);
  EXPECT_EQ(footnote.top() - actions.bottom() - 1, 6);
  // mapTo() measures inside the row whatever the button's direct parent is. These 4 points add to
  // the gap of 6, so the buttons start 10 below the content.
  EXPECT_EQ(first->mapTo(card.actionsRow(), QPoint()).y(), 4) << "4 points above the buttons";
  EXPECT_EQ(second->geometry().left() - first->geometry().right() - 1, 8);
  EXPECT_EQ(icon->geometry().topLeft(), QPoint(16, 12));
  EXPECT_EQ(title.left(), 16 + 24 + 12);
  // The footnote lines up with the title, past the icon, and not with the card's padding.
  EXPECT_EQ(footnote.left(), title.left());
}

TEST(PageCard, NeverGrowsPastItsWidth) {
  testing::qtApp();
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  auto* regular = new PageCard({}, body("Regular"));
  auto* wide = new PageCard({.maxWidth = PageCardSize::wide}, body("Wide"));
  layout->addWidget(regular, 0, Qt::AlignLeft);
  layout->addWidget(wide, 0, Qt::AlignLeft);
  // The page is much wider than either card, so the cards' own limits are what holds them.
  page.resize(900, 400);
  page.show();
  EXPECT_LE(regular->width(), 470);
  EXPECT_LE(wide->width(), 560);
  // A short text may leave a card narrower than its limit, so the checks on width() alone could
  // pass with a wrong limit. These pin the limits themselves: 470 without options and 560 for
  // wide.
  EXPECT_EQ(regular->maximumWidth(), 470);
  EXPECT_EQ(wide->maximumWidth(), 560);
}

// A column wider than the card asks its height at the column's width; the card answers at its
// own, so the text that wraps at the narrower width keeps its last lines.
TEST(PageCard, AnswersItsHeightAtTheWidthItIsHeldTo) {
  testing::qtApp();
  const char* text =
      "Two settings changed since the last good session, and the engine was updated. Try the "
      "settings from before, or send a report so the next update mends it for everyone.";
  // Qt layouts treat the two cases differently: without an alignment a widget fills its cell up to
  // its maximum size, while an aligned one is sized from its hint. The height has to come out
  // right both ways.
  for (const auto alignment : {Qt::Alignment(), Qt::Alignment(Qt::AlignLeft)}) {
    SCOPED_TRACE(static_cast<int>(alignment));
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    TextBlock* content = body(text);
    auto* card = new PageCard({.title = "What changed"}, content);
    layout->addWidget(card, 0, alignment);
    // The stretch soaks up spare height, so a card that asks for too little can't be rescued by
    // leftover room.
    layout->addStretch(1);
    column.resize(900, column.heightForWidth(900));
    column.show();
    // Showing the column can leave layout requests in the event queue; they have to run before
    // sizes are read.
    QApplication::processEvents();
    ASSERT_LE(card->width(), 470);
    // The check uses the width the text really got. If the card had answered for 900 while held to
    // 470, the text would wrap to more lines than its height allows.
    EXPECT_GE(content->height(), content->heightForWidth(content->width()));
  }
}

TEST(PageCard, TopAlignedCloseSitsOverTheCornerAndCentredCloseSitsInTheRow) {
  testing::qtApp();
  for (PageCard::Alignment alignment : {PageCard::Alignment::top, PageCard::Alignment::center}) {
    SCOPED_TRACE(alignment == PageCard::Alignment::top ? "top" : "centre");
    // Declared before the card, so the counter is still alive while the card's close action points
    // at it.
    int closes = 0;
    PageCard card({.title = "A tip", .close = closing(&closes), .alignment = alignment},
                  body("Hold Shift while a game starts to skip its launcher."));
    card.resize(400, card.heightForWidth(400));
    card.show();
    auto* button = qobject_cast<QAbstractButton*>(card.closeButton());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->size(), QSize(28, 28));
    EXPECT_EQ(button->toolTip(), "Hide This");
    EXPECT_EQ(button->accessibleName(), "Hide This");
    // The title keeps the button's 28 points free at its right in both alignments, where a card
    // without a close button keeps 0.
    EXPECT_EQ(card.titleText()->contentsMargins().right(), 28);
    // 6 points into the trailing padding either way.
    EXPECT_EQ(card.width() - button->geometry().right() - 1, 16 - 6);
    if (alignment == PageCard::Alignment::top) {
      EXPECT_EQ(button->geometry().top(), 12 - 6);
    } else {
      // QRect::center() rounds to whole pixels: a button 28 high with its top at 10 has center y
      // 23 while its true middle is 24. An odd card height adds another half, hence the tolerance.
      EXPECT_NEAR(button->geometry().center().y(), card.height() / 2.0, 1.5);
      EXPECT_LT(card.content()->geometry().right(), button->geometry().left())
          << "inline, the text column ends before the button";
    }
    button->click();
    EXPECT_EQ(closes, 1);
  }
}

TEST(PageCard, ACentredCloseAddsNoHeight) {
  testing::qtApp();
  auto makeCard = [](std::optional<PageCardClose> close) {
    auto* line = new QLabel("One line");
    // Taller than the close button's share of the row, 28 less 6 above and below.
    line->setFixedHeight(20);
    return std::make_unique<PageCard>(
        PageCard::Options{.close = std::move(close), .alignment = PageCard::Alignment::center},
        line);
  };
  auto without = makeCard(std::nullopt);
  auto with = makeCard(closing());
  // The button counts for 16 points of the row's height, less than the 20 of the line, so the line
  // decides the height with or without the button.
  EXPECT_EQ(with->heightForWidth(400), without->heightForWidth(400));
}

TEST(PageCard, PicturesOfBothSurfacesAndBothClosePlaces) {
  testing::qtApp();
  struct Case {
    const char* name;
    PageCardSurface surface;
    PageCard::Alignment alignment;
  };
  for (Case c :
       {Case{"page_card_raised_top", PageCardSurface::raised, PageCard::Alignment::top},
        Case{"page_card_glass_centre", PageCardSurface::glass, PageCard::Alignment::center}}) {
    QWidget backdrop;
    auto* layout = new QVBoxLayout(&backdrop);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* icon = new QLabel;
    icon->setFixedSize(28, 28);
    // A QLabel doesn't fill its background by itself; without this the palette's colour wouldn't
    // show and the icon would be blank.
    icon->setAutoFillBackground(true);
    QPalette iconPalette;
    iconPalette.setColor(QPalette::Window, qColor(Brand::garnetColor));
    icon->setPalette(iconPalette);
    QuietButtonStyle small;
    small.height = 32;
    auto* card = new PageCard(
        {.title = "Steam needs a sign-in",
         .footnote = "Your games stay where they are.",
         .close = closing(),
         .alignment = c.alignment},
        body("Sign in once and Ombrel finds every game you own, installed or not."), icon,
        {new PrimaryButton("Sign In", {.compact = true}), new QuietButton("Not Now", small)});
    card->surface(c.surface);
    layout->addWidget(card);
    QPalette palette = backdrop.palette();
    palette.setColor(QPalette::Window, qColor(Brand::canvasColor));
    backdrop.setPalette(palette);
    backdrop.setAutoFillBackground(true);
    // The body text wraps, so the height is asked for at the width the backdrop gets.
    backdrop.resize(520, layout->totalHeightForWidth(520));
    backdrop.show();
    EXPECT_TRUE(testing::savePicture(backdrop, c.name));
  }
}

TEST(PageCard, ComesInAndGoesAsOnePictureThatKeepsItsPlace) {
  testing::qtApp();
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  auto* card = new PageCard({.title = "Tip"}, body("Content"));
  auto* below = new QLabel("Below");
  layout->addWidget(card);
  layout->addWidget(below);
  page.resize(480, 240);
  page.show();
  // Both positions are taken before the exit starts, because the checks below compare against the
  // layout as it was.
  QRect place = card->geometry();
  int belowTop = below->geometry().top();
  bool gone = false;
  card->disappear([&] { gone = true; });
  EXPECT_FALSE(card->isVisible()) << "a picture of it plays the exit";
  // Forces the layout to run now. If the hidden card had given up its room, the label below would
  // move up here.
  layout->activate();
  EXPECT_EQ(below->geometry().top(), belowTop) << "its place stays while it goes";
  // The picture that plays the exit is looked for among the page's direct children, as a widget
  // other than the two known ones with exactly the card's geometry.
  auto layers = page.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  bool layerOverCard = false;
  for (QWidget* child : layers) {
    if (child != card && child != below && child->geometry() == place) layerOverCard = true;
  }
  EXPECT_TRUE(layerOverCard);
  EXPECT_FALSE(gone) << "done waits for the exit to end";

  // With no parent there is no widget to put the exit picture in, so the callback runs before
  // disappear() returns.
  PageCard alone({}, body("No parent"));
  bool aloneGone = false;
  alone.disappear([&] { aloneGone = true; });
  EXPECT_TRUE(aloneGone) << "nothing to play it in, so it is gone at once";
}

}  // namespace
}  // namespace ombrel
