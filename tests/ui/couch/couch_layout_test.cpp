/*
 * Checks couch mode's layout arithmetic, its button hints and the look of its covers by calling
 * functions that take plain values and give back plain values, so no window is opened. Most tests
 * walk a table of cases and attach the case's name or width to a failure, which tells the rows
 * apart. The hint cases start from one shared context with a focused, playable game and change
 * only what their situation needs.
 */
#include "ui/couch/couch_layout.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

TEST(CouchGeometryTest, BandsColumnsAndCovers) {
  struct Case {
    double width, height;
    // In each row these two add up to the height less 140. Details stops shrinking at 224, so at
    // height 200 the grid comes to 200 - 224 - 140 = -164: callers must cope with a negative grid.
    double details, grid;
    int columns;
    double cover;
  };
  const Case cases[] = {
      {1920, 1080, 410, 530, 7, 233},
      {1280, 820, 293, 387, 5, 183},
      {3840, 2160, 896, 1124, 8, 260},
      {800, 600, 224, 236, 3, 120},
      {1512, 982, 365.9, 476.1, 5, 242},
      // A tiny window still gets three columns of covers at least 120 wide.
      {300, 200, 224, -164, 3, 120},
  };
  for (const Case& c : cases) {
    CouchGeometry g = CouchGeometry::of(c.width, c.height);
    EXPECT_NEAR(g.details, c.details, 0.001) << c.width;
    EXPECT_NEAR(g.grid, c.grid, 0.001) << c.width;
    EXPECT_EQ(g.columns, c.columns) << c.width;
    EXPECT_EQ(g.coverWidth, c.cover) << c.width;
  }
}

TEST(CouchGeometryTest, TilesAndTheLeastScroll) {
  CouchGeometry g = CouchGeometry::of(1920, 1080);
  EXPECT_EQ(g.tileX(0), 72);
  // With seven columns, index 8 is column 8 mod 7 = 1, one cover and one gap of 24 past the
  // margin.
  EXPECT_EQ(g.tileX(8), 72 + 233 + 24);  // second row, second column
  EXPECT_EQ(g.tileY(7), g.tileY(0) + g.rowHeight() + 32);
  // Arguments are the current offset, the item's top and bottom, and the viewport's height. An
  // item already in view leaves the offset alone; one below moves it until the bottoms meet, 900 -
  // 500 = 400; one above moves it to the item's top, 100.
  EXPECT_EQ(CouchGeometry::scrollToShow(0, 10, 100, 500), 0);
  EXPECT_EQ(CouchGeometry::scrollToShow(0, 600, 900, 500), 400);
  EXPECT_EQ(CouchGeometry::scrollToShow(400, 100, 300, 500), 100);
  // A grid with no covers still has a height of 70, not zero.
  EXPECT_EQ(g.contentHeight(0), 70);
}

CouchContext gridContext() {
  CouchContext context;
  context.ids = {"g1"};
  context.focusedID = "g1";
  context.primary = CouchPrimary{CouchPrimary::Run{PrimaryAction::play()}};
  return context;
}

// Joins glyph and label into one string, so a single comparison covers the wording, the button and
// the order of the hints.
std::vector<std::string> labels(const std::vector<CouchHint>& hints) {
  std::vector<std::string> out;
  for (const CouchHint& hint : hints) out.push_back(hint.glyph.name + " " + hint.label);
  return out;
}

TEST(CouchHintsTest, OneTablePerSituation) {
  GamepadInfo pad{"Pad", {{std::nullopt, "A"}, {std::nullopt, "B"}, {std::nullopt, "Y"},
                          {std::nullopt, "Menu"}}};
  const CouchGlyphs& keys = CouchGlyphs::keyboard();
  using L = std::vector<std::string>;
  struct Case {
    const char* what;
    CouchContext context;
    // Held by pointer, so the pad and the keyboard's glyphs must outlive the table.
    const CouchGlyphs* glyphs;
    std::string primary;
    // The two settings cases share one context and differ only here: true adds the "Left and
    // right" hint.
    bool choiceRow;
    L hints;
  };
  // Has both a sheet and a menu panel open; the sheet wins, leaving just "B Close".
  CouchContext sheet = gridContext();
  sheet.sheetOpen = true;
  sheet.panel = CouchPanel{CouchPanel::Menu{0}};
  CouchContext run = gridContext();
  run.panel = CouchRunRow::openPanel("g1");
  CouchContext settings = gridContext();
  settings.panel = CouchPanel::settings("g1", 0);
  CouchContext menu = gridContext();
  menu.panel = CouchPanel{CouchPanel::Menu{0}};
  CouchContext starting = gridContext();
  starting.starting = "g1";
  starting.canCancel = true;
  // Copied once canCancel is set, so it differs from starting in stopsWaiting alone, which changes
  // the label on B.
  CouchContext waiting = starting;
  waiting.stopsWaiting = true;
  CouchContext stuck = starting;
  stuck.canCancel = false;
  CouchContext empty;
  // The A hint needs both a primary action and a label for it. This context lacks the action
  // though "Play" is passed; the "empty label" case has the action but no words. Both lose the
  // hint.
  CouchContext none = gridContext();
  none.primary = CouchPrimary::none();
  CouchContext withSettings = gridContext();
  // Game Settings is hinted only in the cases that set this count.
  withSettings.settingsRowCount = 2;
  const Case cases[] = {
      {"sheet", sheet, &pad.glyphs, "Play", false, L{"B Close"}},
      {"run question", run, &pad.glyphs, "Play", false, L{"A Select", "B Not Now"}},
      {"settings choice", settings, &pad.glyphs, "Play", true,
       L{"A Select", "Left and right Change", "B Back"}},
      {"settings toggle", settings, &pad.glyphs, "Play", false, L{"A Select", "B Back"}},
      {"menu", menu, &pad.glyphs, "Play", false, L{"A Select", "B Back"}},
      {"starting", starting, &pad.glyphs, "Play", false, L{"B Cancel"}},
      {"waiting", waiting, &pad.glyphs, "Play", false, L{"B Stop Waiting"}},
      {"can't cancel", stuck, &pad.glyphs, "Play", false, L{}},
      {"empty", empty, &pad.glyphs, "", false, L{"A Exit Couch Mode", "B Back", "Menu Menu"}},
      {"no primary", none, &pad.glyphs, "Play", false, L{"B Back", "Menu Menu"}},
      {"empty label", gridContext(), &pad.glyphs, "", false, L{"B Back", "Menu Menu"}},
      {"grid", withSettings, &pad.glyphs, "Play", false,
       L{"A Play", "B Back", "Y Game Settings", "Menu Menu"}},
      // The keyboard's back and menu are one key: no Back hint.
      {"keyboard", withSettings, &keys, "Play", false,
       L{"Return Play", "Ctrl+I Game Settings", "Esc Menu"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(labels(CouchHints::of(c.context, *c.glyphs, c.primary, c.choiceRow)), c.hints) << c.what;
  }
}

TEST(CouchHintsTest, PrimaryLabels) {
  EXPECT_EQ(CouchHints::primaryLabel({CouchPrimary::Run{PrimaryAction::play()}}), "Play");
  EXPECT_EQ(CouchHints::primaryLabel({CouchPrimary::NeedsMac{"Install Hades"}}), "Install Hades");
  // The label is the second value; the first never shows.
  EXPECT_EQ(CouchHints::primaryLabel({CouchPrimary::Recover{"i", "Try Again"}}), "Try Again");
  EXPECT_EQ(CouchHints::primaryLabel(CouchPrimary::none()), "");
}

TEST(CouchCoverLookTest, TheFocusedCoverLiftsCastsItsShadowAndLightsItsTitle) {
  struct Case {
    const char* what;
    bool focused;
    double lift;
    // Takes away the ring alone; scale, shadow and title stay as for any focused cover.
    bool ringHidden;
    bool reduceMotion;
    bool highContrast;
    CouchCoverLook look;
  };
  // Width 200: focused, the picture shows 212 by 318 and the caption drops 6 points.
  const std::vector<Case> cases{
      {"resting", false, 0, false, false, false, {1, 0.42, 0, false, 0, 0, false}},
      {"focused", true, 1, false, false, false, {1.06, 0, 0, true, 0.45, 6, true}},
      {"focused under a panel", true, 1, true, false, false, {1.06, 0, 0, false, 0.45, 6, true}},
      // Reduce Motion: no scale and no drop; the shadow, the ring and the title still show.
      {"focused, still", true, 1, false, true, false, {1, 0, 0, true, 0.45, 0, true}},
      {"resting, high contrast", false, 0, false, false, true, {1, 0, 0.25, false, 0, 0, false}},
      {"focused, high contrast", true, 1, false, false, true, {1.06, 0, 0, true, 0.45, 6, true}},
      // Half way there: everything that moves is half way too.
      {"arriving", true, 0.5, false, false, false, {1.03, 0.21, 0, true, 0.225, 3, true}},
  };
  // At lift 0.5 the scale is 1 + 0.06 × 0.5 = 1.03 and the veil 0.42 × 0.5 = 0.21, while the ring
  // and the title, being on or off, are already on.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CouchCoverLook got =
        CouchCoverLook::of(200, c.focused, c.lift, c.ringHidden, c.reduceMotion, c.highContrast);
    EXPECT_NEAR(got.scale, c.look.scale, 1e-9);
    EXPECT_NEAR(got.veil, c.look.veil, 1e-9);
    EXPECT_NEAR(got.border, c.look.border, 1e-9);
    EXPECT_EQ(got.ring, c.look.ring);
    EXPECT_NEAR(got.shadow, c.look.shadow, 1e-9);
    EXPECT_NEAR(got.captionDrop, c.look.captionDrop, 1e-9);
    EXPECT_EQ(got.focusedTitle, c.look.focusedTitle);
  }
  EXPECT_EQ(CouchCoverLook::shadowBlur, 18);
  EXPECT_EQ(CouchCoverLook::shadowDrop, 8);
}

}  // namespace
}  // namespace ombrel
