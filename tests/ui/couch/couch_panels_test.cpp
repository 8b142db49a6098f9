#include "ui/couch/couch_panels.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <string>
#include <vector>

#include "support/qt/qt_testing.h"

namespace ombrel {
namespace {

using Parts = CouchPanels::TVCardParts;

Parts paint(const std::vector<TVDisplay>& displays, std::optional<std::uint32_t> couchOn,
            const std::vector<ControllerInfo>& pads) {
  testing::qtApp();
  QImage image(1280, 900, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter painter(&image);
  return CouchPanels::paintTV(painter, QRectF(0, 0, 1280, 900), displays, couchOn, pads,
                              TVDisplays::tvChoices(displays, couchOn), 0, "Help", false);
}

std::vector<std::string> symbols(const Parts& parts) {
  std::vector<std::string> names;
  for (const Parts::Mark& mark : parts.marks) names.push_back(mark.symbol);
  return names;
}

const CouchAccessibleItem* item(const Parts& parts, const std::string& name) {
  for (const CouchAccessibleItem& each : parts.items)
    if (each.name.toStdString() == name) return &each;
  return nullptr;
}

const TVDisplay builtIn{1, "Built-in", true, true, std::nullopt, 1512, 982, 60};
const TVDisplay tv{2, "Living Room TV", false, false, std::nullopt, 1920, 1080, 60};
const TVDisplay mirror{3, "Projector", false, false, 1, 1280, 720, 0};

// Each item has its symbol: the cable, each display by its kind, the extended setup's warning
// and each controller.
TEST(PlayOnTVCard, EachItemHasItsSymbol) {
  struct Case {
    const char* name;
    std::vector<TVDisplay> displays;
    std::vector<std::string> symbols;
  };
  const Case cases[] = {
      {"built-in alone", {builtIn}, {"cable.connector", "laptopcomputer", "gamecontroller"}},
      {"a TV beside it",
       {builtIn, tv},
       {"cable.connector", "laptopcomputer", "tv", "exclamationmark.triangle", "gamecontroller"}},
      {"mirrored", {builtIn, mirror}, {"cable.connector", "laptopcomputer", "rectangle.on.rectangle",
                                       "gamecontroller"}},
  };
  ControllerInfo pad;
  pad.id = 7;
  pad.name = "Pad";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parts parts = paint(c.displays, 1, {pad});
    EXPECT_EQ(symbols(parts), c.symbols);
    for (const Parts::Mark& mark : parts.marks) {
      EXPECT_EQ(mark.rect.width(), 24) << mark.symbol;
      // Beside what it stands for, never over it.
      for (const CouchAccessibleItem& text : parts.items) {
        if (text.kind != CouchAccessibleItem::Kind::text) continue;
        EXPECT_FALSE(mark.rect.intersects(text.rect) && text.rect.left() > mark.rect.left())
            << mark.symbol << " over " << text.name.toStdString();
      }
    }
  }
}

// With a TV beside the built-in display, the main display's row carries "Games open here" after
// a 7-point green dot, and every badge sits on the line under the name, after the detail, as a
// 24-point capsule.
TEST(PlayOnTVCard, TheBadgesSitUnderTheNameWithTheMainDisplaysDot) {
  const Parts parts = paint({builtIn, tv}, 1, {});
  ASSERT_EQ(parts.badges.size(), 2u);
  const Parts::Badge& games = parts.badges[0];
  const Parts::Badge& couch = parts.badges[1];
  EXPECT_EQ(games.label, "Games open here");
  EXPECT_EQ(couch.label, "Couch Mode is here");
  ASSERT_TRUE(games.dot);
  EXPECT_EQ(games.dot->size(), QSizeF(7, 7));
  EXPECT_EQ(games.dot->left(), games.rect.left() + 10);
  EXPECT_DOUBLE_EQ(games.dot->center().y(), games.rect.center().y());
  EXPECT_FALSE(couch.dot);
  const CouchAccessibleItem* row = item(parts, "Built-in, Games open here, Couch Mode is here");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->description, "Looks like 1512 × 982, 60 Hz");
  for (const Parts::Badge& badge : parts.badges) {
    SCOPED_TRACE(badge.label);
    EXPECT_EQ(badge.rect.height(), 24);
    EXPECT_TRUE(row->rect.contains(badge.rect));
    // Under the name's line, not beside it.
    EXPECT_GE(badge.rect.top(), row->rect.top() + 22);
  }
  // After the detail, 8 points apart.
  EXPECT_GT(games.rect.left(), row->rect.left() + 24 + 100);
  EXPECT_DOUBLE_EQ(couch.rect.left(), games.rect.right() + 8);
  // The TV's row carries none of them.
  EXPECT_NE(item(parts, "Living Room TV"), nullptr);

  // One display: no badges at all.
  EXPECT_TRUE(paint({builtIn}, 1, {}).badges.empty());
}

// Each text of the card in its own type: the serif title at 30 with its tracking, the how-to's
// title at 17 semibold over its sentence at 14, the setup's and the no-controller sentences at
// 14, headings at 13 semibold, names at 16 medium, details at 13, badges at 12 medium.
TEST(PlayOnTVCard, EachTextHasItsSizeAndWeight) {
  struct Case {
    std::string text;
    int pixels;
    QFont::Weight weight;
    bool serif = false;
    double tracking = 0;
  };
  TVDisplay named = tv;
  const std::vector<Case> cases{
      {TVCopy::title(), 30, QFont::DemiBold, true, -0.4},
      {TVCopy::intro(), 15, QFont::Normal},
      {"Connect", 13, QFont::DemiBold},
      {"Displays", 13, QFont::DemiBold},
      {"Controllers", 13, QFont::DemiBold},
      {TVCopy::cableTitle(), 17, QFont::DemiBold},
      {TVCopy::cableBody(), 14, QFont::Normal},
      {"Living Room TV", 16, QFont::Medium},
      {"Looks like 1920 × 1080, 60 Hz", 13, QFont::Normal},
      {"Games open here", 12, QFont::Medium},
      {TVSetup::of({builtIn, named})->text(), 14, QFont::Normal},
      {TVCopy::noController(), 14, QFont::Normal},
      {"Help", 13, QFont::Normal},
  };
  const Parts parts = paint({builtIn, named}, 1, {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto found = std::find_if(parts.texts.begin(), parts.texts.end(),
                              [&](const Parts::Text& text) { return text.text == c.text; });
    ASSERT_NE(found, parts.texts.end());
    EXPECT_EQ(found->font.pixelSize(), c.pixels);
    EXPECT_EQ(found->font.weight(), c.weight);
    EXPECT_EQ(found->font.styleHint() == QFont::Serif, c.serif);
    // Qt keeps the spacing in 64ths of a pixel.
    EXPECT_NEAR(found->font.letterSpacing(), c.tracking, 1.0 / 64);
  }
}

}  // namespace
}  // namespace ombrel
