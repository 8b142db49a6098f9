/*
 * Checks the cover drawn for a game without artwork: its palette entry, title split, title size,
 * layout and final pixels, and then the hero panel that takes its colour from the same entry. The
 * text and layout rules are tested as plain functions with numbers. The painting tests draw into
 * images and sample pixels, and they save the pictures for viewing.
 */
#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

#include "support/qt/qt_testing.h"
#include "ui/kit/tokens.h"
#include "ui/library/backdrop.h"
#include "ui/library/cover_tile.h"

namespace ombrel {
namespace {

// The index comes from the title's UTF-8 bytes, so "Café Noir" and "Cafe Noir" get different
// colours. The fixed expectations keep a game's colour the same from one run to the next.
TEST(LabelCover, PaletteFollowsTheTitleBytes) {
  struct Case {
    std::string title;
    int index;
    std::string_view name;
  };
  for (const Case& c : {Case{"Lantern Drift", 4, "ochre"}, Case{"Tidewater 2", 2, "ink teal"},
                        Case{"Caf\xC3\xA9 Noir", 3, "olive"}, Case{"Cafe Noir", 0, "wine"},
                        Case{"", 5, "slate"}}) {
    EXPECT_EQ(LabelCover::paletteIndex(c.title), c.index) << c.title;
    EXPECT_EQ(LabelCover::tint(c.index).name, c.name) << c.title;
  }
  EXPECT_EQ(LabelCover::palette().size(), 8u);
  // Indexes wrap round the eight entries both ways: 9 gives 1 and -1 gives 7. A bare % would leave
  // -1 negative in C++.
  EXPECT_EQ(LabelCover::tint(9), LabelCover::palette()[1]);
  EXPECT_EQ(LabelCover::tint(-1), LabelCover::palette()[7]);
  EXPECT_EQ(LabelCover::tint(0).topHex, 0x3E1C28u);
  EXPECT_EQ(LabelCover::tint(7).bottomHex, 0x25130Eu);
}

// A colon splits before a space or a capital, but not inside "10:30" or "ash:hollow". A dash needs
// spaces around it, and its mark keeps the space in front. An empty second part means no split,
// and Unicode spaces are trimmed from both parts.
TEST(LabelCover, SplitsATitleAtItsEarliestBreak) {
  using Split = LabelCover::Split;
  struct Case {
    std::string title;
    std::optional<Split> split;
  };
  const std::vector<Case> cases{
      {"Ash Hollow: The Long Dusk", Split{"Ash Hollow", ":", "The Long Dusk"}},
      {"Ash:Hollow", Split{"Ash", ":", "Hollow"}},
      {"10:30 Club", std::nullopt},
      {"ash:hollow", std::nullopt},
      {"Low-Orbit 2", std::nullopt},
      {"Ash Hollow: ", std::nullopt},
      {"Tidewater \u2014 Deep Run", Split{"Tidewater", " \u2014", "Deep Run"}},
      {"Tidewater \u2013 Deep Run", Split{"Tidewater", " \u2013", "Deep Run"}},
      {"Lantern Drift - Second Run: Harbor", Split{"Lantern Drift", " -", "Second Run: Harbor"}},
      {"Lantern\u00a0: \tHarbor\u3000", Split{"Lantern", ":", "Harbor"}},
      {"Plain Title", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(LabelCover::splitTitle(c.title), c.split) << c.title;
}

// The widest token is measured at the base size and the title scaled to fit, rounded down to a
// whole size: 17 * 94 / 120 is 13.3, so 13. The floor is 0.6 * 17 = 10.2, which "Wider" reaches
// because 17 * 94 / 150 is 10.65 and rounds down to 10.
TEST(LabelCover, TitleSizeFitsTheWidestWordDownToSixTenths) {
  // A measurer that gives each token a width by its text.
  const std::map<std::string, double, std::less<>> widths{
      {"Wide", 120}, {"Wider", 150}, {"a", 10}, {"Low-", 40}, {"Orbit:", 90}};
  std::vector<std::string> measured;
  // Ignores the size it is given, so widths stay fixed, and records each token to show where the
  // title was cut.
  const LabelCover::Measure measure = [&](std::string_view token, double) {
    measured.emplace_back(token);
    const auto found = widths.find(token);
    return found == widths.end() ? 0.0 : found->second;
  };
  struct Case {
    std::string text;
    double width;
    double size;
  };
  for (const Case& c : {Case{"a Wide", 94, 13}, Case{"Wider a", 94, 10.2}, Case{"a", 94, 17},
                        Case{"Wide", 0, 17}, Case{"", 2, 17}, Case{"   ", 1, 10.2}})
    EXPECT_DOUBLE_EQ(LabelCover::titleSize(c.text, 17, c.width, measure), c.size) << c.text;
  measured.clear();
  LabelCover::titleSize("Low-Orbit: ", 17, 94, measure);
  // A hyphen ends a token and stays with it, since a line may break there; the colon stays with
  // its word.
  EXPECT_EQ(measured, (std::vector<std::string>{"Low-", "Orbit:"}));
}

TEST(LabelCover, StoreLineAndLayout) {
  GameItem own;
  own.title = "Lantern Drift";
  EXPECT_EQ(LabelCover::storeLine(own), "Added by you");
  GameItem steam = own;
  steam.store = Store::steam;
  EXPECT_EQ(LabelCover::storeLine(steam), "Steam");

  const auto wide = LabelCover::layout(QRectF(0, 0, 118, 177), {});
  EXPECT_DOUBLE_EQ(wide.scale, 1);
  EXPECT_DOUBLE_EQ(wide.padding, 12);
  EXPECT_DOUBLE_EQ(wide.titleBase, 17);
  // 60 / 118 is about 0.51, so the scale stops at its floor of 0.6 and the padding is 12 * 0.6 =
  // 7.2.
  const auto narrow = LabelCover::layout(QRectF(0, 0, 60, 90), {});
  EXPECT_DOUBLE_EQ(narrow.scale, 0.6);
  EXPECT_DOUBLE_EQ(narrow.padding, 7.2);
  // The larger of inset and padding wins; they aren't added. The top is 30, not 42, and the bottom
  // keeps its 12.
  const auto roomy = LabelCover::layout(QRectF(0, 0, 118, 177), {.top = 30, .bottom = 0});
  EXPECT_DOUBLE_EQ(roomy.column.top(), 30);
  EXPECT_DOUBLE_EQ(177 - roomy.column.bottom(), 12);
  // 118 less 12 on each side, the width the title sizes above were tested with.
  EXPECT_DOUBLE_EQ(roomy.column.width(), 94);
  // The mark runs off the bottom-right corner.
  EXPECT_GT(wide.mark.right(), 118);
  EXPECT_GT(wide.mark.bottom(), 177);
}

TEST(LabelCover, PaintsTheTintsGradientAndTheTitle) {
  testing::qtApp();
  GameItem game;
  game.title = "Ash Hollow: The Long Dusk";
  game.store = Store::steam;
  // Eight columns of 130x190 cells in two rows, one column per tint: Steam games on top, the
  // player's own games below.
  QImage sheet(8 * 130, 2 * 190, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::black);
  QPainter painter(&sheet);
  for (int index = 0; index < 8; ++index) {
    LabelCover::paint(painter, QRectF(index * 130 + 6, 6, 118, 177), game, {.tint = index});
    GameItem own;
    own.title = index % 2 ? "Lantern Drift" : "A Remarkably Long Untitled Adventure of Many Words";
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(QColor(200, 60, 40));
    LabelCover::paint(painter, QRectF(index * 130 + 6, 196, 118, 177), own,
                      {.tint = index, .icon = index == 3 ? icon : QImage()});
  }
  painter.end();
  sheet.save(QString::fromStdString(testing::picturePath("label-covers").string()));
  // The top-left corner is the tint's top colour; the cover is not blank past its gradient.
  for (int index = 0; index < 8; ++index) {
    // One pixel inside the cover's corner, near the start of the gradient; the tolerance of 3
    // allows for the small change there.
    const QColor corner = sheet.pixelColor(index * 130 + 7, 7);
    const std::uint32_t top = LabelCover::tint(index).topHex;
    EXPECT_NEAR(corner.red(), static_cast<int>(top >> 16 & 0xff), 3) << index;
    EXPECT_NEAR(corner.blue(), static_cast<int>(top & 0xff), 3) << index;
  }
  // Cream text lies in the title's band.
  int bright = 0;
  // The band starts at 6 + 12 = 18, the cover's offset plus its padding, and is 94 wide. The first
  // tint is dark, so pixels above grey 160 must come from the text.
  for (int y = 18; y < 60; ++y)
    for (int x = 18; x < 112; ++x) bright += qGray(sheet.pixel(x, y)) > 160;
  EXPECT_GT(bright, 30);
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

// The label hero washes the panel with the top colour of the title's palette entry, the
// same entry the title's label cover takes.
TEST(LabelHero, WashesThePanelWithTheTitlesPaletteColour) {
  testing::qtApp();
  const QRectF area(0, 0, 800, 300);
  // No title gives the panel without a wash, the baseline for the comparisons below. An empty
  // title is different: it still has a palette entry and gets its wash.
  const auto drawn = [&](const std::optional<std::string>& title) {
    QImage hero(800, 300, QImage::Format_ARGB32_Premultiplied);
    hero.fill(Qt::black);
    QPainter painter(&hero);
    paintLabelHero(painter, area, title);
    painter.end();
    return hero;
  };
  const QImage plain = drawn(std::nullopt);
  for (const std::string title : {"Lantern Drift", "Tidewater 2", "Cafe Noir", ""}) {
    const QImage hero = drawn(title);
    const std::uint32_t top = LabelCover::tint(LabelCover::paletteIndex(title)).topHex;
    // What the wash adds at the top edge points from the panel towards that colour.
    const QColor base = plain.pixelColor(20, 2);
    const QColor washed = hero.pixelColor(20, 2);
    const QColor panel = qColor(Brand::panelColor);
    const double want[] = {double(top >> 16 & 0xff) - panel.red(), double(top >> 8 & 0xff) - panel.green(),
                           double(top & 0xff) - panel.blue()};
    const double got[] = {double(washed.red() - base.red()), double(washed.green() - base.green()),
                          double(washed.blue() - base.blue())};
    // The cosine of the angle between the wanted and the measured change of colour. It checks the
    // hue of the wash but not its strength, and 0.97 leaves room for rounding to 8 bits.
    double dot = 0, wantLength = 0, gotLength = 0;
    for (int c = 0; c < 3; ++c) {
      dot += want[c] * got[c];
      wantLength += want[c] * want[c];
      gotLength += got[c] * got[c];
    }
    // Proves that there is a wash at all, and keeps the division below from dividing by zero when
    // nothing changed.
    ASSERT_GT(gotLength, 0) << title;
    EXPECT_GT(dot / std::sqrt(wantLength * gotLength), 0.97) << title;
    // Below the wash only the vignette is left.
    EXPECT_EQ(hero.pixelColor(20, 250), plain.pixelColor(20, 250)) << title;
  }
  drawn("Lantern Drift").save(QString::fromStdString(testing::picturePath("label-hero").string()));
}

}  // namespace
}  // namespace ombrel
