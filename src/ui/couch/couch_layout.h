// Couch mode's geometry for a window size, its hint bar's hints, and the sizes of its covers.
// Plain values, worked out anew for every size and state.
#pragma once

#include <string>
#include <vector>

#include "controllers/couch_glyphs.h"
#include "controllers/couch_reducer.h"

namespace ombrel {

struct CouchGeometry {
  static constexpr double topBand = 76;
  static constexpr double bottomBand = 64;
  static constexpr double sidePadding = 72;
  static constexpr double gridTop = 30;
  static constexpr double gridBottom = 40;
  static constexpr double rowSpacing = 32;
  static constexpr double titleHeight = 46;
  static constexpr double captionGap = 12;
  static constexpr double focusScale = 1.06;

  double width = 0;
  double height = 0;
  // The details band and the grid's height budget.
  double details = 0;
  double grid = 0;
  int columns = 3;
  double coverWidth = 120;

  static CouchGeometry of(double width, double height);
  double coverHeight() const { return coverWidth * 1.5; }
  // One row of the grid: the picture, the gap under it, the caption.
  double rowHeight() const { return coverHeight() + captionGap + titleHeight; }
  // Where the tile of an index sits in the grid's own coordinates (before scrolling).
  double tileX(int index) const;
  double tileY(int index) const;
  // The grid's content height for this many games.
  double contentHeight(int count) const;
  // The least scroll that shows the tile of `index` in a grid window of `visible` points.
  static double scrollToShow(double scroll, double top, double bottom, double visible);

  bool operator==(const CouchGeometry&) const = default;
};

struct CouchHint {
  CouchGlyph glyph;
  std::string label;
  bool operator==(const CouchHint&) const = default;
};

namespace CouchHints {
// The glyph of left and right together, for choice rows.
CouchGlyph leftAndRight();
std::vector<CouchHint> of(const CouchContext& context, const CouchGlyphs& glyphs,
                          const std::string& primaryLabel, bool choiceRow);
// The A hint's label for a couch primary: the action's words, the needs-Mac label, the
// recovery's title, or empty.
std::string primaryLabel(const CouchPrimary& primary);
}  // namespace CouchHints

}  // namespace ombrel
