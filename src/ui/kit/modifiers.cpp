/*
 * Turns shapes, tokens and the environment into painted looks and small animation states. Geometry
 * starts in KitShape, whose inset and path feed the shadows, rims, focus rings and pulses. Soft
 * shadows and shape looks are rasterised once into two static caches, keyed by what affects their
 * pixels, and later paints only draw the kept picture. RevealState and RollingText each own a
 * MotionValue running to 1 and derive opacity and offset from it, leaving the repaint to the
 * widget or to whoever listens for changed.
 */
#include "ui/kit/modifiers.h"

#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "ui/kit/motion_value.h"

namespace ombrel {

KitShape KitShape::circle(const QRectF& rect) {
  double side = std::min(rect.width(), rect.height());
  QRectF square(0, 0, side, side);
  square.moveCenter(rect.center());
  return {square, side / 2, Kind::circle};
}

// Position, size and radius all follow the amount: a 20 by 10 rounded rectangle of radius 6, inset
// by 4, becomes 12 by 2 with radius 2. An inset of 6 would give a height of -2, which is held at
// 0.
KitShape KitShape::inset(double amount) const {
  KitShape result = *this;
  result.rect = rect.adjusted(amount, amount, -amount, -amount);
  if (result.rect.width() < 0) result.rect.setWidth(0);
  if (result.rect.height() < 0) result.rect.setHeight(0);
  result.radius = std::max(radius - amount, 0.0);
  // A circle's radius is taken from its new width, since the subtraction above stops at 0
  // separately from the size.
  if (kind == Kind::circle) result.radius = result.rect.width() / 2;
  return result;
}

double KitShape::cornerRadius() const {
  double half = std::min(rect.width(), rect.height()) / 2;
  // Capsules and circles ignore the stored radius. A rounded rectangle of 40 by 10 with radius 8
  // is drawn with 5, half its shorter side.
  if (kind != Kind::roundedRect) return half;
  return std::clamp(radius, 0.0, half);
}

QPainterPath KitShape::path() const {
  QPainterPath result;
  if (kind == Kind::circle) {
    result.addEllipse(rect);
  } else {
    double r = cornerRadius();
    result.addRoundedRect(rect, r, r);
  }
  return result;
}

TextLevel effectiveTextLevel(TextLevel level, bool onGlass) {
  return level == TextLevel::tertiary && onGlass ? TextLevel::secondary : level;
}

QColor textLevelColor(TextLevel level, const Environment& environment) {
  return qColor(effectiveTextLevel(level, environment.onGlass).color(environment.highContrast()));
}

// For blur 24, y 8 and spread -4, the caster shrinks by 4, the blur radius is 12 and the margin is
// 24 + 8 + 4 = 36.
SoftShadowGeometry softShadowGeometry(const KitShape& shape, const ShadowSpec& spec) {
  return {shape.inset(std::max(-spec.spread, 0.0)), spec.blur / 2,
          spec.blur + std::abs(spec.y) + std::abs(spec.spread)};
}

QPainterPath outsidePath(const KitShape& shape, double margin) {
  QPainterPath result;
  // With odd-even filling, a point inside the shape is enclosed twice, by the rectangle and by the
  // shape, and so drops out of the area.
  result.setFillRule(Qt::OddEvenFill);
  result.addRect(shape.rect.adjusted(-margin, -margin, margin, margin));
  result.addPath(shape.path());
  return result;
}

namespace {

// One pass of a box blur of `radius` over the alpha values, along rows or columns.
void boxBlur(std::vector<float>& alpha, int width, int height, int radius, bool rows) {
  if (radius <= 0) return;
  int lines = rows ? height : width;
  int length = rows ? width : height;
  std::vector<float> line(static_cast<std::size_t>(length));
  // The sum is divided by the whole window even near the ends, so pixels beyond the image count as
  // transparent. A radius of 5 averages 11 values.
  float scale = 1.0f / static_cast<float>(2 * radius + 1);
  for (int l = 0; l < lines; ++l) {
    auto at = [&](int i) -> float& {
      std::size_t index =
          rows ? static_cast<std::size_t>(l) * width + i : static_cast<std::size_t>(i) * width + l;
      return alpha[index];
    };
    // The line is copied first because the results are written over the values that later windows
    // still need.
    for (int i = 0; i < length; ++i) line[static_cast<std::size_t>(i)] = at(i);
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) {
      if (i >= 0 && i < length) sum += line[static_cast<std::size_t>(i)];
    }
    // The sum slides with the pixel: the value leaving on one side is subtracted and the one
    // entering on the other is added, so the cost per pixel does not grow with the radius.
    for (int i = 0; i < length; ++i) {
      at(i) = sum * scale;
      int out = i - radius;
      int in = i + radius + 1;
      if (out >= 0) sum -= line[static_cast<std::size_t>(out)];
      if (in < length) sum += line[static_cast<std::size_t>(in)];
    }
  }
}

// Three box blurs come close to a Gaussian of `sigma`.
void gaussianBlur(QImage& image, double sigma) {
  if (sigma <= 0.01) return;
  int width = image.width();
  int height = image.height();
  std::vector<float> alpha(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      alpha[static_cast<std::size_t>(y) * width + x] = static_cast<float>(qAlpha(row[x]));
    }
  }
  // Picks the box width whose three passes together have about the variance of the Gaussian. For
  // sigma 6 this is the root of 145, about 12.04, floored to 12, made odd as 11, which gives
  // radius 5.
  double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int box = std::max(1, static_cast<int>(std::floor(ideal)));
  // An odd width has a middle pixel; an even one would shift the shadow by half a pixel.
  if (box % 2 == 0) --box;
  int radius = std::max(0, (box - 1) / 2);
  for (int pass = 0; pass < 3; ++pass) {
    boxBlur(alpha, width, height, radius, true);
    boxBlur(alpha, width, height, radius, false);
  }
  for (int y = 0; y < height; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      int a = std::clamp(
          static_cast<int>(std::lround(alpha[static_cast<std::size_t>(y) * width + x])), 0, 255);
      // Only alpha survives the blur. Black with any alpha is also valid premultiplied data, and
      // the colour is put in afterwards.
      row[x] = qRgba(0, 0, 0, a);
    }
  }
}

// Shadows painted again and again with one look: a window holds a few dozen at most.
using ShadowPictureKey =
    std::tuple<double, double, double, int, double, QRgb, double, double, double, double, double>;
constexpr std::size_t maxShadowPictures = 64;

// Painting happens on the GUI thread only.
std::map<ShadowPictureKey, QImage>& shadowPictures() {
  static std::map<ShadowPictureKey, QImage> pictures;
  return pictures;
}

}  // namespace

// On a cache miss the caster is filled in black, blurred, coloured and then cut out around the
// shape; after that, hit or miss, the picture is drawn shifted by the shadow's y. Strength stays
// out of the picture and is applied through the painter's opacity.
void paintSoftShadow(QPainter& painter, const KitShape& shape, const ShadowSpec& spec,
                     const QColor& color) {
  if (shape.rect.isEmpty() || spec.opacity <= 0) return;
  SoftShadowGeometry geometry = softShadowGeometry(shape, spec);
  // The picture covers the casting shape with room for the blur on every side.
  double room = std::ceil(geometry.radius * 3 + 2);
  // Without this room the blur would end in a hard line at the picture's edge. A blur radius of 12
  // leaves 38 on every side.
  QRectF area = geometry.caster.rect.adjusted(-room, -room, room, room);
  QSize size(std::max(1, static_cast<int>(std::ceil(area.width()))),
             std::max(1, static_cast<int>(std::ceil(area.height()))));
  QColor solid = color;
  // The picture is made in the opaque colour and the alpha is applied when drawing, so shadows
  // that differ only in strength share one entry.
  solid.setAlphaF(1);
  // The picture, cut to the area around the shape, depends only on the sizes, corners, blur,
  // offset and colour, never on where it is drawn, so every repaint of one shadow reuses it.
  const ShadowPictureKey key{geometry.caster.rect.width(),
                             geometry.caster.rect.height(),
                             geometry.caster.radius,
                             static_cast<int>(geometry.caster.kind),
                             geometry.radius,
                             solid.rgb(),
                             shape.rect.width(),
                             shape.rect.height(),
                             shape.radius,
                             geometry.margin,
                             spec.y};
  auto& pictures = shadowPictures();
  auto found = pictures.find(key);
  if (found == pictures.end()) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter caster(&image);
      caster.setRenderHint(QPainter::Antialiasing);
      caster.translate(-area.topLeft());
      caster.fillPath(geometry.caster.path(), Qt::black);
    }
    gaussianBlur(image, geometry.radius);
    {
      QPainter tint(&image);
      // SourceIn replaces the colour but keeps the blurred alpha, so the fill takes the form of
      // the shadow.
      tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
      tint.fillRect(image.rect(), solid);
    }
    {
      // Cut once here what a clip to the area around the shape would cut on every paint.
      const QPointF origin = area.topLeft() + QPointF(0, spec.y);
      QPainterPath everything;
      everything.addRect(QRectF(origin, QSizeF(size)).adjusted(-1, -1, 1, 1));
      QPainter cut(&image);
      cut.setRenderHint(QPainter::Antialiasing);
      cut.translate(-origin);
      cut.setCompositionMode(QPainter::CompositionMode_Clear);
      // What is cleared is the picture minus the allowed ring: the shape's inside and whatever
      // lies beyond the margin. The hole keeps the shadow from darkening a translucent fill
      // painted over it.
      cut.fillPath(everything.subtracted(outsidePath(shape, geometry.margin)), Qt::black);
    }
    // A full cache is emptied as a whole. This must come before the insert, or found would point
    // at an erased entry.
    if (pictures.size() >= maxShadowPictures) pictures.clear();
    found = pictures.emplace(key, std::move(image)).first;
  }
  const QImage& image = found->second;
  painter.save();
  // The factors multiply: a painter at 0.5, a spec at 0.4 and a colour alpha of 0.5 draw the
  // picture at 0.1.
  painter.setOpacity(painter.opacity() * spec.opacity * color.alphaF());
  painter.drawImage(area.topLeft() + QPointF(0, spec.y), image);
  painter.restore();
}

void paintElevation(QPainter& painter, Elevation elevation, const KitShape& shape) {
  if (std::optional<ShadowSpec> spec = elevation.shadow()) paintSoftShadow(painter, shape, *spec);
}

// Solid glass gets no highlight, and high contrast strengthens the rim.
GlassLook glassLook(const Environment& environment) {
  bool solid = environment.solidGlass();
  GlassLook look;
  look.solid = solid;
  look.fill = solid ? qColor(Brand::raisedColor, Glass::solidOpacity)
                    : qColor(Brand::canvasColor, Glass::fillOpacity);
  look.rim = qColor(Brand::creamColor, environment.highContrast() ? 0.25 : Glass::strokeOpacity);
  if (!solid) look.highlight = qColor(BrandColor::fromHex(0xFFFFFF), Glass::highlightOpacity);
  return look;
}

Environment glassContent(const Environment& environment) {
  // Only onGlass changes in the copy, so the content keeps the panel's other settings. Text
  // colours read this flag to lift tertiary text to secondary.
  Environment content = environment;
  content.onGlass = !environment.solidGlass();
  return content;
}

namespace {

// Paints directly with curves, both into a kept picture and onto the target when a stamp would not
// match. The order matters: the rim covers the fill's edge, and the highlight lies over the rim.
void drawShape(QPainter& painter, const KitShape& shape, const ShapeLook& look) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (look.fill.alpha() > 0) painter.fillPath(shape.path(), look.fill);
  // Strokes sit inside the edge: a line on a shape inset by half its width.
  if (look.rim.alpha() > 0 && look.rimWidth > 0)
    painter.strokePath(shape.inset(look.rimWidth / 2).path(), QPen(look.rim, look.rimWidth));
  if (look.highlight && look.highlight->alpha() > 0) {
    // The highlight strokes the whole outline, and this clip leaves only its top 1.5 units.
    // Intersecting keeps any clip the caller has set.
    painter.setClipRect(QRectF(shape.rect.left(), shape.rect.top(), shape.rect.width(), 1.5),
                        Qt::IntersectClip);
    painter.strokePath(shape.inset(0.5).path(), QPen(*look.highlight, 1));
  }
  painter.restore();
}

// The tolerance absorbs rounding in the scaled positions. At a ratio of 1.5, x = 10 lands on 15
// and counts as whole, while x = 11 lands on 16.5 and does not.
bool whole(double value) { return std::abs(value - std::round(value)) < 1e-6; }

using ShapePictureKey =
    std::tuple<double, double, double, int, QRgb, QRgb, double, bool, QRgb, double>;
// A window's worth of cards, buttons and panels in their few looks.
constexpr std::size_t maxShapePictureBytes = 32u << 20;

// bytes is the sum of the sizes of the kept pictures, so the two fields must change together.
struct ShapePictures {
  std::map<ShapePictureKey, QImage> pictures;
  std::size_t bytes = 0;
};

// Painting happens on the GUI thread only.
ShapePictures& shapePictures() {
  static ShapePictures kept;
  return kept;
}

}  // namespace

// Chooses between a kept picture and direct drawing. A scaled or rotated painter, another
// composition mode, a fractional device position or a very large shape goes to drawShape and
// leaves the cache alone.
void paintShape(QPainter& painter, const KitShape& shape, const ShapeLook& look) {
  if (shape.rect.isEmpty()) return;
  const QTransform& transform = painter.transform();
  const QPaintDevice* device = painter.device();
  const double ratio = device != nullptr ? device->devicePixelRatioF() : 1.0;
  const QPointF at = shape.rect.topLeft();
  // A stamp matches the painted shape only when it lands on whole device pixels.
  const bool stampable = transform.type() <= QTransform::TxTranslate &&
                         painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                         whole((at.x() + transform.dx()) * ratio) &&
                         whole((at.y() + transform.dy()) * ratio) &&
                         shape.rect.width() * shape.rect.height() * ratio * ratio < 4e6;
  if (!stampable) {
    drawShape(painter, shape, look);
    return;
  }
  // Position is left out, so equal shapes in different places share a picture. The pixel ratio is
  // in, because the same size needs another raster on another screen.
  const ShapePictureKey key{shape.rect.width(),
                            shape.rect.height(),
                            shape.radius,
                            static_cast<int>(shape.kind),
                            look.fill.rgba(),
                            look.rim.rgba(),
                            look.rimWidth,
                            look.highlight.has_value(),
                            look.highlight ? look.highlight->rgba() : 0,
                            ratio};
  ShapePictures& kept = shapePictures();
  auto found = kept.pictures.find(key);
  if (found == kept.pictures.end()) {
    // Rounded up so that a partly covered last pixel fits: a width of 33.3 at ratio 1.5 is 49.95
    // and takes 50 pixels.
    const QSize size(static_cast<int>(std::ceil(shape.rect.width() * ratio)),
                     static_cast<int>(std::ceil(shape.rect.height() * ratio)));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Set before painting, so the stamp is drawn in the same logical units as the shape and comes
    // out at its logical size.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
      QPainter stamp(&image);
      KitShape placed = shape;
      // Moved to the origin because the picture begins at the shape's corner; the real position
      // comes back in the final drawImage.
      placed.rect.moveTopLeft({0, 0});
      drawShape(stamp, placed, look);
    }
    const auto bytes = static_cast<std::size_t>(image.sizeInBytes());
    // The budget counts bytes, not entries, since sizes differ widely. A picture just under the
    // 4,000,000 pixel limit takes about 16 MB at four bytes each, half the budget.
    if (kept.bytes + bytes > maxShapePictureBytes) {
      kept.pictures.clear();
      kept.bytes = 0;
    }
    kept.bytes += bytes;
    found = kept.pictures.emplace(key, std::move(image)).first;
  }
  painter.drawImage(at, found->second);
}

void paintGlass(QPainter& painter, const KitShape& shape, bool elevated,
                const Environment& environment) {
  GlassLook look = glassLook(environment);
  if (elevated) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintElevation(painter, Elevation::panel, shape);
    painter.restore();
  }
  paintShape(painter, shape,
             {.fill = look.fill, .rim = look.rim, .rimWidth = 1, .highlight = look.highlight});
}

// High contrast is checked before the colours, so even an explicit tint gives no glow then. A
// given tint wins over the environment's art tint.
std::optional<QColor> tintGlowColor(bool on, std::optional<BrandColor> tint,
                                    const Environment& environment) {
  if (!on || environment.highContrast()) return std::nullopt;
  if (tint) return qColor(*tint);
  if (environment.artTint) return qColor(*environment.artTint);
  return std::nullopt;
}

void paintTintGlow(QPainter& painter, const KitShape& shape, const ShadowSpec& spec,
                   const QColor& tint, double shown) {
  if (shown <= 0) return;
  painter.save();
  // shown multiplies with the spec's own opacity inside paintSoftShadow: 0.5 shown of a 0.6 glow
  // in an opaque tint draws at 0.3.
  painter.setOpacity(painter.opacity() * std::min(shown, 1.0));
  paintSoftShadow(painter, shape, spec, tint);
  painter.restore();
}

KitShape focusRingShape(const KitShape& focused) {
  // For radius 10 the negative inset gives 14, and the line below sets 13. Capsules and circles
  // need no correction, as their corners follow from the size.
  KitShape ring = focused.inset(-4);
  // Growing already added 4 to the radius; the ring's corner is the shape's plus 3.
  if (focused.kind == KitShape::Kind::roundedRect) ring.radius = focused.radius + 3;
  return ring;
}

void paintFocusRing(QPainter& painter, const KitShape& focused, double opacity) {
  if (opacity <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The further inset by 1 is half the pen's width, so the 2 wide line covers the band from 2 to 4
  // outside the focused shape.
  painter.strokePath(focusRingShape(focused).inset(1).path(),
                     QPen(qColor(Brand::creamColor, opacity), 2));
  painter.restore();
}

namespace Reveal {

double delay(int index, bool reduceMotion) {
  if (reduceMotion) return 0;
  // A negative index starts at once, and items past the cap start together with the one at the
  // cap, so a long list does not keep its end waiting.
  return std::clamp(index, 0, Motion::staggerCap) * Motion::stagger;
}

Motion::Animation animation(bool reduceMotion) {
  return reduceMotion ? Motion::standard : Motion::appear;
}

double rise(bool reduceMotion) { return reduceMotion ? 0 : 8; }

bool animates(bool enabled, const Environment& environment) {
  return enabled && !environment.demoScene();
}

}  // namespace Reveal

RevealState::RevealState(QWidget* target, int index, bool enabled)
    : QObject(target), target_(target), index_(index), enabled_(enabled) {
  progress_ = new MotionValue(0, this);
  Environment environment = Environment::of(target);
  animates_ = Reveal::animates(enabled, environment);
  rise_ = Reveal::rise(environment.reduceMotion());
  if (!animates_) {
    // Marks the reveal as done, so a later Show event finds nothing to start and the item stays at
    // full opacity with no offset.
    shown_ = true;
    progress_->jumpTo(1);
  }
  connect(progress_, &MotionValue::valueChanged, this, [this] {
    if (target_ != nullptr) target_->update();
  });
  if (target != nullptr) {
    target->installEventFilter(this);
    // A target that is already visible may get no further Show event, so its reveal starts here.
    if (target->isVisible()) begin();
  }
}

double RevealState::opacity() const { return progress_->value(); }

// The distance shrinks as progress rises: with a rise of 8, progress 0.25 leaves the item 6 below
// its place.
double RevealState::offset() const { return (1 - progress_->value()) * rise_; }

bool RevealState::eventFilter(QObject* watched, QEvent* event) {
  if (watched == target_ && event->type() == QEvent::Show) begin();
  // The event is only observed; the base class returns false, so the widget still handles its own
  // Show.
  return QObject::eventFilter(watched, event);
}

void RevealState::begin() {
  if (shown_) return;
  // Set before the animation starts, so hiding and showing the widget again does not replay it.
  shown_ = true;
  // Read again because Reduce Motion may have changed between construction and the first show;
  // rise_ is then renewed to match.
  Environment environment = Environment::of(target_);
  bool reduceMotion = environment.reduceMotion();
  rise_ = Reveal::rise(reduceMotion);
  // Reduce Motion shortens the fade rather than dropping it.
  progress_->animateTo(1, Reveal::animation(reduceMotion), false,
                       Reveal::delay(index_, reduceMotion));
}

PressLook pressLook(bool pressed, double scale, double dim, bool reduceMotion) {
  // The values are doubles so that the call picks the other overload; a bool would call this one
  // again without end.
  return pressLook(pressed ? 1.0 : 0.0, scale, dim, reduceMotion);
}

PressLook pressLook(double amount, double scale, double dim, bool reduceMotion) {
  amount = std::clamp(amount, 0.0, 1.0);
  // Both values move linearly from 1: halfway to a scale of 0.9 and a dim of 0.8 gives 0.95 and
  // 0.9.
  return {reduceMotion ? 1.0 : 1 + (scale - 1) * amount, 1 + (dim - 1) * amount};
}

// Changes the painter's transform and opacity and does not put them back, so a caller that paints
// on afterwards needs its own save and restore.
void applyPress(QPainter& painter, const QRectF& rect, const PressLook& look) {
  if (look.scale != 1) {
    QPointF centre = rect.center();
    painter.translate(centre);
    painter.scale(look.scale, look.scale);
    painter.translate(-centre);
  }
  painter.setOpacity(painter.opacity() * look.opacity);
}

double coverLift(bool hovering, bool selected) {
  if (selected) return Lift::selected;
  return hovering ? Lift::hover : 0;
}

namespace Pulse {

bool shows(const Environment& environment) {
  return !environment.reduceMotion() && !environment.demoScene();
}

Look look(double progress) {
  // The ring grows and fades on the same eased value: at 0.5 it has scale 1.175 and opacity 0.35,
  // and at 1 it is gone at scale 1.35.
  double eased = Motion::progress(progress);
  return {1 + 0.35 * eased, 0.7 * (1 - eased)};
}

void paint(QPainter& painter, const QRectF& content, const QColor& color, double progress) {
  Look now = look(progress);
  if (now.opacity <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPointF centre = content.center();
  painter.translate(centre);
  painter.scale(now.scale, now.scale);
  painter.translate(-centre);
  QColor ring = color;
  ring.setAlphaF(static_cast<float>(color.alphaF() * now.opacity));
  // The inset is half the line's width, so at the start the ring lies within the content. The
  // painter's scale widens the line too, from 1.5 to about 2 at the end.
  painter.strokePath(KitShape::capsule(content).inset(0.75).path(), QPen(ring, 1.5));
  painter.restore();
}

}  // namespace Pulse

// No value means the text changes at once, which setText turns into a progress of 1.
std::optional<Motion::Animation> rollingAnimation(bool onlyInFront, bool appActive,
                                                  bool reduceMotion) {
  if (onlyInFront && !appActive) return std::nullopt;
  return reduceMotion ? Motion::standard : Motion::smooth;
}

RollingText::RollingText(QObject* parent) : QObject(parent) {
  // Starts at 1, the settled state, in which paint draws only the current text.
  progress_ = new MotionValue(1, this);
  connect(progress_, &MotionValue::valueChanged, this, &RollingText::changed);
}

void RollingText::setText(const QString& text, bool onlyInFront, const Environment& environment) {
  // Setting the same text again must not restart the roll, but the very first call passes even if
  // it equals the initial text.
  if (text == text_ && started_) return;
  bool first = !started_;
  started_ = true;
  // During a roll this takes the text still coming in, so the older one vanishes and the new roll
  // starts from the latest.
  previous_ = text_;
  text_ = text;
  bool active = qGuiApp != nullptr && QGuiApplication::applicationState() == Qt::ApplicationActive;
  crossFade_ = environment.reduceMotion();
  std::optional<Motion::Animation> animation =
      rollingAnimation(onlyInFront, active, environment.reduceMotion());
  // The first text is simply there.
  if (first) animation.reset();
  // Puts the roll back to its start, as the previous one has left progress at 1 or somewhere on
  // the way.
  progress_->jumpTo(animation ? 0 : 1);
  progress_->animateTo(1, animation, false);
  // The text has changed even when progress stays at 1, so listeners are told here as well.
  emit changed();
}

void RollingText::paint(QPainter& painter, const QRectF& rect, int alignment) const {
  double p = progress_->value();
  painter.save();
  // The shifted texts reach past the rectangle during a roll; the clip keeps them off the
  // neighbours.
  painter.setClipRect(rect, Qt::IntersectClip);
  double base = painter.opacity();
  if (p < 1 && !previous_.isEmpty()) {
    // The old digits leave upwards, the new come from below: the count goes up.
    double shift = crossFade_ ? 0 : -rect.height() * 0.6 * p;
    painter.setOpacity(base * (1 - p));
    painter.drawText(rect.translated(0, shift), alignment, previous_);
  }
  // The new text covers what is left of the same distance: in a height of 20 at progress 0.25, the
  // old text sits 3 above at opacity 0.75 and the new one 9 below at 0.25.
  double shift = crossFade_ ? 0 : rect.height() * 0.6 * (1 - p);
  painter.setOpacity(base * p);
  painter.drawText(rect.translated(0, shift), alignment, text_);
  painter.restore();
}

}  // namespace ombrel
