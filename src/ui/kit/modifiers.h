// The shared looks that put the tokens on views: text levels, soft shadows, glass, tint
// glows, focus rings, reveals, presses, cover lifts, pulses and rolling numbers. Qt clips a
// widget's painting to its own rectangle, so what reaches outside a shape (shadows, glows)
// is painted by the container behind its children, and focus rings by the window's overlay
// (focus_ring_overlay.h).
#pragma once

#include <QColor>
#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <optional>

#include "ui/kit/environment.h"
#include "ui/kit/tokens.h"

class QPainter;
class QWidget;

namespace ombrel {

class MotionValue;

// The shapes the kit draws: rounded rectangles (circular corners stand in for continuous
// ones), capsules and circles.
struct KitShape {
  enum class Kind { roundedRect, capsule, circle };
  QRectF rect;
  double radius = 0;
  Kind kind = Kind::roundedRect;

  static KitShape rounded(const QRectF& rect, double radius) {
    return {rect, radius, Kind::roundedRect};
  }
  static KitShape capsule(const QRectF& rect) { return {rect, 0, Kind::capsule}; }
  // The circle centred in the rectangle, as wide as its shorter side.
  static KitShape circle(const QRectF& rect);

  // Shrunk by `amount` on every side (grown when negative); corners follow, never below 0.
  KitShape inset(double amount) const;
  // The corner radius as drawn: never more than half the shorter side.
  double cornerRadius() const;
  QPainterPath path() const;
  bool operator==(const KitShape&) const = default;
};

// Text levels: tertiary text reads as secondary on translucent glass.
TextLevel effectiveTextLevel(TextLevel level, bool onGlass);
QColor textLevelColor(TextLevel level, const Environment& environment);

// Soft shadows. The casting copy is the shape shrunk by a negative spread (a positive one
// counts as 0); the blur's radius is half the token's blur; nothing shows inside the shape.
struct SoftShadowGeometry {
  KitShape caster;
  double radius = 0;
  // How far around the shape the shadow may reach: blur + |y| + |spread|.
  double margin = 0;
  bool operator==(const SoftShadowGeometry&) const = default;
};
SoftShadowGeometry softShadowGeometry(const KitShape& shape, const ShadowSpec& spec);
// The area around the shape and never inside it, to clip shadows to.
QPainterPath outsidePath(const KitShape& shape, double margin);
void paintSoftShadow(QPainter& painter, const KitShape& shape, const ShadowSpec& spec,
                     const QColor& color = Qt::black);
// The shadow of an elevation; nothing for flat.
void paintElevation(QPainter& painter, Elevation elevation, const KitShape& shape);

// A shape's fill with a rim just inside its edge and, for glass, a highlight along its top
// edge. Transparent colours draw nothing.
struct ShapeLook {
  QColor fill = Qt::transparent;
  QColor rim = Qt::transparent;
  double rimWidth = 1;
  std::optional<QColor> highlight;

  static ShapeLook of(const QColor& fill, const QColor& rim, double rimWidth = 1) {
    return {fill, rim, rimWidth, std::nullopt};
  }
  bool operator==(const ShapeLook&) const = default;
};
// Paints the look. Where the painter only moves by whole pixels the look is stamped from a kept
// picture of the same size and colours, so a repaint rasterises no curve again.
void paintShape(QPainter& painter, const KitShape& shape, const ShapeLook& look);

// Glass panels: translucent canvas over what lies behind, or solid raised colour when glass
// must be solid (Reduce Transparency, high contrast).
struct GlassLook {
  bool solid = false;
  QColor fill;
  QColor rim;
  // The white line along the top edge of translucent glass.
  std::optional<QColor> highlight;
  bool operator==(const GlassLook&) const = default;
};
GlassLook glassLook(const Environment& environment);
// What the content of a glass panel sees: on glass unless the glass is solid.
Environment glassContent(const Environment& environment);
// The shadow (when elevated), the fill, the rim and the highlight, in that order.
void paintGlass(QPainter& painter, const KitShape& shape, bool elevated,
                const Environment& environment);

// Tint glows: never in high contrast; in the given tint or else the art's, and not at all
// without either.
std::optional<QColor> tintGlowColor(bool on, std::optional<BrandColor> tint,
                                    const Environment& environment);
inline constexpr ShadowSpec tintGlowDefaultSpec = Glow::cover;
// `shown` from 0 to 1 fades the glow in and out.
void paintTintGlow(QPainter& painter, const KitShape& shape, const ShadowSpec& spec,
                   const QColor& tint, double shown = 1);

// Focus rings: 2 points of cream inside a shape grown by 4 on every side; a rounded shape's
// ring has its radius plus 3.
KitShape focusRingShape(const KitShape& focused);
void paintFocusRing(QPainter& painter, const KitShape& focused, double opacity = 1);

// Reveals of list items.
namespace Reveal {
// Seconds before an item at `index` starts: the index held to 0 … staggerCap.
double delay(int index, bool reduceMotion);
Motion::Animation animation(bool reduceMotion);
// How far below its place an unrevealed item sits.
double rise(bool reduceMotion);
// Whether the item starts hidden and animates in: never when off or in a demo scene.
bool animates(bool enabled, const Environment& environment);
}  // namespace Reveal

// Fades and raises a widget in once, the first time it is shown. The widget paints itself
// at opacity() and offset() (points down from its place).
class RevealState : public QObject {
  Q_OBJECT

 public:
  RevealState(QWidget* target, int index, bool enabled = true);
  double opacity() const;
  double offset() const;
  bool shown() const { return shown_; }
  MotionValue& progress() { return *progress_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void begin();

  QPointer<QWidget> target_;
  int index_;
  bool enabled_;
  bool shown_ = false;
  bool animates_ = false;
  double rise_ = 0;
  MotionValue* progress_;
};

// Presses: smaller and dimmer while held; under Reduce Motion only dimmer.
inline constexpr double pressDefaultScale = Lift::pressScale;
inline constexpr double pressDefaultDim = Lift::pressDim;
struct PressLook {
  double scale = 1;
  double opacity = 1;
  bool operator==(const PressLook&) const = default;
};
PressLook pressLook(bool pressed, double scale, double dim, bool reduceMotion);
// The press at `amount` of the way from released (0) to pressed (1).
PressLook pressLook(double amount, double scale, double dim, bool reduceMotion);
// Scales the painter about the centre of `rect` and dims it.
void applyPress(QPainter& painter, const QRectF& rect, const PressLook& look);

// Covers rise under the pointer and higher when selected.
double coverLift(bool hovering, bool selected);

// Pulses: one ring sent outward when a view comes on screen; not under Reduce Motion and not
// in demo scenes.
namespace Pulse {
inline constexpr double duration = 1.1;
bool shows(const Environment& environment);
struct Look {
  double scale = 1;
  double opacity = 0.7;
  bool operator==(const Look&) const = default;
};
// At `progress` from 0 (on screen) to 1 (pulsed).
Look look(double progress);
void paint(QPainter& painter, const QRectF& content, const QColor& color, double progress);
}  // namespace Pulse

// Rolling numbers: digits roll up on a change, cross-fade under Reduce Motion, and change at
// once while the app is in the background when asked.
std::optional<Motion::Animation> rollingAnimation(bool onlyInFront, bool appActive,
                                                  bool reduceMotion);
class RollingText : public QObject {
  Q_OBJECT

 public:
  explicit RollingText(QObject* parent = nullptr);
  QString text() const { return text_; }
  // A new text rolls in unless the rules above say it appears at once.
  void setText(const QString& text, bool onlyInFront, const Environment& environment);
  void paint(QPainter& painter, const QRectF& rect, int alignment) const;
  MotionValue& progress() { return *progress_; }

 signals:
  void changed();

 private:
  QString text_;
  QString previous_;
  bool crossFade_ = false;
  bool started_ = false;
  MotionValue* progress_;
};

}  // namespace ombrel
