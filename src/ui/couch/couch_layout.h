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

// How one cover of the grid shows, for how far the couch focus has come to it: `lift` is 1
// for the focused cover at rest, 0 for a resting cover, and between while the focus moves.
struct CouchCoverLook {
  static constexpr double veilOpacity = 0.42;
  static constexpr double borderOpacity = 0.25;
  static constexpr double shadowOpacity = 0.45;
  static constexpr double shadowBlur = 18;
  static constexpr double shadowDrop = 8;

  // Of the picture, about the middle of its bottom edge.
  double scale = 1;
  // The canvas colour over the picture, and a cream edge inside it with high contrast.
  double veil = 0;
  double border = 0;
  bool ring = false;
  // The canvas colour under the picture.
  double shadow = 0;
  // The extra space above the caption while the picture is scaled.
  double captionDrop = 0;
  // The title: medium and cream when focused, regular and the tertiary colour otherwise.
  bool focusedTitle = false;

  static CouchCoverLook of(double width, bool focused, double lift, bool ringHidden,
                           bool reduceMotion, bool highContrast);
  bool operator==(const CouchCoverLook&) const = default;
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
// The details pill's title: the recovery's, else the game's action in short ("Install",
// "Set Up Steam", "Play"), never the menu's full label.
std::string pillTitle(const CouchPrimary& primary, const PrimaryAction& action);
}  // namespace CouchHints

}  // namespace ombrel
