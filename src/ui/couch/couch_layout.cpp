/*
 * Works out couch mode's sizes, hints and cover looks as plain values from its arguments, keeping
 * no state. The geometry is built for one window size, and tile positions and content height then
 * follow from the column count and cover width found there. Hints are chosen from the reducer's
 * context, the more pressing layer first, while a cover's look follows from how far the focus has
 * travelled to it.
 */
#include "ui/couch/couch_layout.h"

#include <algorithm>
#include <cmath>

#include "core/localizer.h"

namespace ombrel {

CouchGeometry CouchGeometry::of(double width, double height) {
  CouchGeometry g;
  g.width = width;
  g.height = height;
  // At a height of 1080 the details band takes 486 - 76 = 410 and the grid 1080 - 76 - 410 - 64 =
  // 530, so byHeight is floor(418 / 1.5) = 278. Dividing by 1.5 turns a cover's height into its
  // width. In a low window the minimum of 120 wins even over the grid's budget.
  g.details = std::max(0.45 * height, 300.0) - topBand;
  g.grid = height - topBand - g.details - bottomBand;
  g.columns = CouchGrid::columns(width);
  double byHeight = std::floor((g.grid - gridTop - captionGap - titleHeight - 24) / 1.5);
  double byWidth = std::floor((width - 2 * sidePadding - CouchGrid::spacing * (g.columns - 1)) /
                              std::max(g.columns, 1));
  byWidth = std::min(byWidth, CouchGrid::coverWidth);
  g.coverWidth = std::max(std::min(byHeight, byWidth), 120.0);
  return g;
}

double CouchGeometry::tileX(int index) const {
  return sidePadding + (index % columns) * (coverWidth + CouchGrid::spacing);
}

double CouchGeometry::tileY(int index) const {
  return gridTop + (index / columns) * (rowHeight() + rowSpacing);
}

double CouchGeometry::contentHeight(int count) const {
  if (count <= 0) return gridTop + gridBottom;
  // Rounds up, so 11 games in 5 columns make 15 / 5 = 3 rows.
  int rows = (count + columns - 1) / columns;
  return gridTop + rows * rowHeight() + (rows - 1) * rowSpacing + gridBottom;
}

double CouchGeometry::scrollToShow(double scroll, double top, double bottom, double visible) {
  // With 500 visible from 0, a tile from 300 to 560 scrolls to 60; one already in view leaves the
  // scroll alone.
  if (top < scroll) return top;
  if (bottom > scroll + visible) return bottom - visible;
  return scroll;
}

namespace CouchHints {

CouchGlyph leftAndRight() {
  return {"arrow.left.and.right", localized("Left and right", "The left and right buttons")};
}

std::string primaryLabel(const CouchPrimary& primary) {
  if (const auto* run = std::get_if<CouchPrimary::Run>(&primary.value)) {
    return CouchPrimaries::couchTitle(run->action);
  }
  if (const auto* mac = std::get_if<CouchPrimary::NeedsMac>(&primary.value)) return mac->label;
  if (const auto* recover = std::get_if<CouchPrimary::Recover>(&primary.value)) {
    return recover->title;
  }
  return {};
}

std::string pillTitle(const CouchPrimary& primary, const PrimaryAction& action) {
  if (const auto* recover = std::get_if<CouchPrimary::Recover>(&primary.value)) return recover->title;
  return CouchPrimaries::couchTitle(action);
}

std::vector<CouchHint> of(const CouchContext& context, const CouchGlyphs& glyphs,
                          const std::string& primaryLabel, bool choiceRow) {
  auto hint = [](const CouchGlyph& glyph, const char* label) {
    return CouchHint{glyph, localized(label, "A hint of couch mode's hint bar")};
  };
  // An open sheet hides the panel's hints, and a panel those of a starting game, so the order of
  // these tests matters.
  if (context.sheetOpen) return {hint(glyphs.b, "Close")};
  if (context.panel) {
    if (std::holds_alternative<CouchPanel::RunQuestion>(context.panel->value)) {
      return {hint(glyphs.a, "Select"), hint(glyphs.b, "Not Now")};
    }
    if (std::holds_alternative<CouchPanel::Settings>(context.panel->value) && choiceRow) {
      return {hint(glyphs.a, "Select"), hint(leftAndRight(), "Change"), hint(glyphs.b, "Back")};
    }
    return {hint(glyphs.a, "Select"), hint(glyphs.b, "Back")};
  }
  if (context.starting) {
    if (!context.canCancel) return {};
    return {hint(glyphs.b, context.stopsWaiting ? "Stop Waiting" : "Cancel")};
  }
  std::vector<CouchHint> hints;
  if (context.ids.empty()) {
    hints.push_back(hint(glyphs.a, "Exit Couch Mode"));
  } else if (!context.primary.isNone() && !primaryLabel.empty()) {
    hints.push_back({glyphs.a, primaryLabel});
  }
  // Where B and the menu button share a glyph, the menu hint alone stands for both.
  if (glyphs.b != glyphs.menu) hints.push_back(hint(glyphs.b, "Back"));
  if (context.settingsRowCount > 0) hints.push_back(hint(glyphs.y, "Game Settings"));
  hints.push_back(hint(glyphs.menu, "Menu"));
  return hints;
}

}  // namespace CouchHints

CouchCoverLook CouchCoverLook::of(double width, bool focused, double lift, bool ringHidden,
                                  bool reduceMotion, bool highContrast) {
  lift = std::clamp(lift, 0.0, 1.0);
  CouchCoverLook look;
  look.scale = reduceMotion ? 1 : 1 + (CouchGeometry::focusScale - 1) * lift;
  look.veil = highContrast ? 0 : veilOpacity * (1 - lift);
  look.border = highContrast ? borderOpacity * (1 - lift) : 0;
  look.ring = focused && !ringHidden;
  look.shadow = shadowOpacity * lift;
  // A cover 200 wide at scale 1.06 drops its caption by 0.06 * 0.5 * 200 = 6.
  look.captionDrop = (look.scale - 1) * 0.5 * width;
  look.focusedTitle = focused;
  return look;
}

}  // namespace ombrel
