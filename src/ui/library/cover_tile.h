// The picture of one game as the library shows it: the art at 2:3 with rounded corners, the
// one pre-rendered shadow every cover shares, the tint glow, the selection ring, the badge on
// the art, the rise on hover and selection, and the caption. The painters are shared by the
// cover tile, the games grid and couch mode; Cover is the tile as a widget of its own.
#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>
#include <optional>

#include "core/game_item.h"
#include "ui/kit/environment.h"
#include "ui/library/cover_badge.h"

class QPainter;

namespace ombrel {

class MotionValue;

namespace CoverLook {
inline constexpr double hoverRise = 4;
inline constexpr double selectedRise = 8;
inline constexpr double selectedScale = 1.04;
inline constexpr double ringGap = 3;
inline constexpr double ringWidth = 2;
inline constexpr double radius = 8;
// Width to height of the art.
inline constexpr double aspect = 2.0 / 3.0;

// Where a selected cover's art is drawn, given its laid-out bounds.
QRectF risenBounds(const QRectF& bounds, bool reduceMotion);

struct Rise {
  double scale = 1;
  // Points down; a rise is negative.
  double offset = 0;
  bool operator==(const Rise&) const = default;
};
// Selection scales and rises 8, hover rises 4; nothing moves under Reduce Motion.
Rise rise(bool hovering, bool selected, bool reduceMotion);
// Whether the tint glow shows: never under Reduce Motion; else `glows` when set, else hover
// or selection.
bool glows(std::optional<bool> glows, bool hover, bool selected, bool reduceMotion);
}  // namespace CoverLook

namespace CoverShadow {
inline constexpr double outset = 48;
inline constexpr double core = 88;
// 184 points square at scale 2, made once; null when it could not be made.
const QImage& image();
// Paints the shadow picture stretched 48 points beyond the art on every side.
void paint(QPainter& painter, const QRectF& art);
}  // namespace CoverShadow

namespace LaunchStepBack {
inline constexpr double dim = 0.6;
inline constexpr double veil = 0.25;
}  // namespace LaunchStepBack

namespace CoverPainter {

// The art a game has no picture for yet: its title on a tile tinted from its id, keeping
// clear of the badge's room.
void paintLabelArt(QPainter& painter, const QRectF& art, const GameItem& game,
                   const LabelCoverBadgeRoom& room);
// The badge on the art: a pill at the top-leading corner (with a rose bar for attention), or a
// progress badge along the bottom. `lines` is the most lines a pill may take.
void paintBadge(QPainter& painter, const QRectF& art, const std::optional<CoverBadge>& badge,
                int lines, const Environment& environment);
// Which of the progress badge's three layouts fits the art's width: 0 word, 1 symbol, 2
// compact. Measured with the wider word and symbol, so a change of word never switches it.
int progressLayout(double artWidth);
// The selection ring around the art as drawn at `scale`.
void paintRing(QPainter& painter, const QRectF& art, double scale, bool highContrast);

}  // namespace CoverPainter

struct CoverOptions {
  bool selected = false;
  double width = 124;
  bool pick = false;
  bool forceHover = false;
  bool drawsOutline = true;
  std::optional<bool> glows;
  // The library steps back for a launch.
  bool stepBack = false;
};

// One game's cover tile with its caption. Its rectangle keeps room above the art for the rise
// and around it for the ring; its container paints nothing for it.
class Cover : public QWidget {
 public:
  static constexpr double standardWidth = 124;
  static constexpr double compactWidth = 108;
  // Room kept around the art for the rise, the scale and the ring.
  static constexpr double margin = 18;

  using Options = CoverOptions;

  explicit Cover(GameItem game, Options options = {}, QWidget* parent = nullptr);

  const GameItem& game() const { return game_; }
  const Options& options() const { return options_; }
  void setGame(GameItem game);
  void setOptions(Options options);
  bool hovering() const { return hovering_; }
  // The art's laid-out rectangle, before the rise.
  QRectF artRect() const;
  static QSizeF size(double width) { return {width, width * 1.5}; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  GameItem game_;
  Options options_;
  bool hovering_ = false;
  MotionValue* hover_;
  MotionValue* select_;
};

}  // namespace ombrel
