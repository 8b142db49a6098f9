// The picture of one game as the library shows it: the art at 2:3 with rounded corners, the
// one pre-rendered shadow every cover shares, the tint glow, the selection ring, the badge on
// the art, the rise on hover and selection, and the caption. The painters are shared by the
// cover tile, the games grid and couch mode; Cover is the tile as a widget of its own.
#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/game_item.h"
#include "ui/kit/environment.h"
#include "ui/library/cover_badge.h"

class QPainter;

namespace ombrel {

class CoverArt;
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

// The poster a game without a picture gets: a dark two-colour gradient picked from its title,
// the mark faint in the corner, the title set large in serif, the icon of a game added by the
// player, and a bottom line naming its store. A plain painter so a shortcut icon can draw it
// into an image without a widget.
namespace LabelCover {

struct Tint {
  std::string_view name;
  std::uint32_t topHex = 0;
  std::uint32_t bottomHex = 0;
  bool operator==(const Tint&) const = default;
};
std::span<const Tint> palette();
// FNV-1a (32-bit) of the title's UTF-8 bytes, modulo 8: a game keeps its colours everywhere.
int paletteIndex(std::string_view title);
// The palette entry at the index's lowest three bits.
const Tint& tint(int index);

struct Split {
  std::string head;
  std::string separator;
  std::string tail;
  bool operator==(const Split&) const = default;
};
// "Ash Hollow: The Long Dusk" as title and subtitle; none when the title has no usable break.
std::optional<Split> splitTitle(std::string_view title);

// The width of a token in the measuring font at a size; the default measures Noto Serif Bold.
using Measure = std::function<double(std::string_view token, double size)>;
// The size at which the widest word still fits, never below 0.6 of the base.
double titleSize(std::string_view text, double base, double width, const Measure& measure = {});
// The store's name, or "Added by you" for a game without one.
std::string storeLine(const GameItem& game);

// Where the parts of a cover of this size go.
struct Layout {
  double scale = 1;
  double padding = 12;
  // The column the texts and icon take: inside the padding and the badge room.
  QRectF column;
  double titleBase = 17;
  double subtitleSize = 11;
  double storeSize = 10.5;
  double iconSide = 24;
  // The mark's square, running off the bottom-right corner.
  QRectF mark;
};
Layout layout(const QRectF& cover, const LabelCoverBadgeRoom& room);

struct Look {
  LabelCoverBadgeRoom room{};
  // A palette index used instead of the title's.
  std::optional<int> tint{};
  // The icon of a game added by the player, when it has one.
  QImage icon{};
};
void paint(QPainter& painter, const QRectF& cover, const GameItem& game, const Look& look = {});

}  // namespace LabelCover

namespace CoverPainter {

// The art a game has no picture for yet: its label cover, keeping clear of the badge's room.
void paintLabelArt(QPainter& painter, const QRectF& art, const GameItem& game,
                   const LabelCoverBadgeRoom& room, const QImage& icon = {},
                   std::optional<int> tint = std::nullopt);
// The icon a game added by the player shows on its label cover, from memory; null while none
// and for a store's game, which never has one.
QImage labelIcon(const GameItem& game);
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
  // A label cover's palette index in place of the title's.
  std::optional<int> labelTint;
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
  ~Cover() override;

  const GameItem& game() const { return game_; }
  const Options& options() const { return options_; }
  void setGame(GameItem game);
  void setOptions(Options options);
  bool hovering() const { return hovering_; }
  // The art's laid-out rectangle, before the rise.
  QRectF artRect() const;
  // Whether the last paint drew the game's picture rather than its label art.
  bool showsPicture() const { return showsPicture_; }
  // How far the picture has faded in over the label art, 0 to 1.
  double pictureOpacity() const;
  // Shows the picture's fade as it is `seconds` after it began.
  void seek(double seconds);
  static QSizeF size(double width) { return {width, width * 1.5}; }

  QSize sizeHint() const override;

  // How often the icon was asked for: at once, after 3 s and after 10 more at most.
  int iconAttempts() const { return iconAttempts_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void askIcon();

  GameItem game_;
  Options options_;
  bool hovering_ = false;
  bool showsPicture_ = false;
  MotionValue* hover_;
  MotionValue* select_;
  std::unique_ptr<CoverArt> art_;
  int iconAttempts_ = 0;
  bool iconAsking_ = false;
};

}  // namespace ombrel
