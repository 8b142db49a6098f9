/*
 * Paints the library backdrop: blurred art under a veil, the sharp hero picture fading out towards
 * the bottom, then washes, a glow and a final veil. The view takes its facts through apply(),
 * which animates what changed and hands a new game to the fade; the fade decides which game lies
 * on top and which beneath, and its start swaps the two cache slots. Slot 1 belongs to the top
 * layer and slot 0 to the one under it, and painting fills them on demand. The previewing variant
 * builds those facts from the window and the hovered cover, and the free functions at the end
 * report the hovering.
 */
#include "ui/library/backdrop.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <algorithm>
#include <functional>
#include <utility>

#include "ui/kit/app_mark.h"
#include "ui/kit/environment.h"
#include "ui/kit/game_play_watch.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/tokens.h"
#include "ui/library/cover_pictures.h"
#include "ui/library/cover_tile.h"
#include "ui/library/library_ui_state.h"
#include "ui/library/library_window_root.h"

namespace ombrel {

namespace {

// The art's band of rows that decides its veil: the lower half, or all of it when only the
// blurred art shows.
constexpr ArtGroundVeil::Band lowerBand{0.5, 1};
constexpr ArtGroundVeil::Band fullBand{0, 1};

// `size` scaled to cover `rect`, its aspect kept, centred.
QRectF filling(const QSizeF& size, const QRectF& rect) {
  // An empty size would divide by zero below. Otherwise the larger ratio wins, so nothing of the
  // rectangle stays bare: 200 × 100 into 100 × 100 keeps scale 1 and sticks out by 50 on the left
  // and on the right.
  if (size.isEmpty()) return rect;
  const double scale = std::max(rect.width() / size.width(), rect.height() / size.height());
  const QSizeF scaled = size * scale;
  return {rect.center().x() - scaled.width() / 2, rect.center().y() - scaled.height() / 2,
          scaled.width(), scaled.height()};
}

// Solid down to the solid end, fading out by the fade end.
QLinearGradient heroMask(double height, double fadeEnd) {
  // Only the alpha of these colours matters, since applyMask uses the gradient as a mask. The
  // height is at least 1 so that the gradient line never has zero length.
  QLinearGradient mask(0, 0, 0, std::max(height, 1.0));
  mask.setColorAt(0, Qt::black);
  mask.setColorAt(BackdropGeometry::solidEnd(fadeEnd), Qt::black);
  mask.setColorAt(std::max(fadeEnd, 0.0), QColor(0, 0, 0, 0));
  return mask;
}

// DestinationIn multiplies what the image already holds by the mask's alpha, so the image needs an
// alpha channel and must be fully drawn before this call.
void applyMask(QImage& image, double fadeEnd) {
  QPainter painter(&image);
  painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  painter.fillRect(image.rect(), heroMask(image.height(), fadeEnd));
}

// No game counts as a label too, so a false answer also means that the game may be dereferenced.
bool isLabel(const std::optional<GameItem>& game) {
  return !game || std::holds_alternative<GameItem::Art::Label>(game->art.value);
}

}  // namespace

// Keeps the picture for drawing and an opaque RGBX copy for measuring. A null picture leaves the
// pixels at zero width and height, for which the veil is the minimum; the pixel pointer itself is
// still set.
BlurredArt::BlurredArt(const QImage& picture) {
  image_ = picture;
  // Onto black, so the measured bytes are what an opaque picture composites to.
  struct Held {
    QImage rgbx;
    ArtGroundVeil::Pixels pixels;
  };
  auto held = std::make_shared<Held>();
  held->rgbx = QImage(picture.size(), QImage::Format_RGBX8888);
  if (!held->rgbx.isNull()) {
    held->rgbx.fill(Qt::black);
    QPainter painter(&held->rgbx);
    painter.drawImage(held->rgbx.rect(), picture);
    // The painter must be finished before the image is read or replaced below, as a paint device
    // may not go away under an active painter.
    painter.end();
    // Rows may be padded; the veil reads w × 4 bytes per row, so keep a packed copy.
    const int w = held->rgbx.width();
    const int h = held->rgbx.height();
    if (held->rgbx.bytesPerLine() != w * 4) {
      QImage packed(w, h, QImage::Format_RGBX8888);
      for (int y = 0; y < h; ++y)
        std::copy_n(held->rgbx.constScanLine(y), w * 4, packed.scanLine(y));
      held->rgbx = packed;
    }
    // Taken only after any repacking, because the span points straight into the buffer of this
    // image and would dangle if the image were replaced later.
    held->pixels.bytes = std::span<const std::uint8_t>(
        held->rgbx.constBits(), static_cast<std::size_t>(held->rgbx.sizeInBytes()));
    held->pixels.width = w;
    held->pixels.height = h;
  }
  // Points at the pixels but shares ownership of the whole holder. Whoever keeps this pointer,
  // such as the veil memo, therefore keeps the image bytes alive as well.
  pixels_ = std::shared_ptr<const ArtGroundVeil::Pixels>(held, &held->pixels);
}

// Draws the generated hero for a game without a picture: panel colour, then a tinted wash and a
// faint mark if there is a title, then a vignette. Clip and opacity are combined with the caller's
// and restored at the end.
void paintLabelHero(QPainter& painter, const QRectF& rect,
                    const std::optional<std::string>& title) {
  painter.save();
  painter.setClipRect(rect, Qt::IntersectClip);
  painter.fillRect(rect, qColor(Brand::panelColor));
  if (title) {
    // The title's label cover colour, the same on every screen and every start.
    const std::uint32_t hex = LabelCover::tint(LabelCover::paletteIndex(*title)).topHex;
    // The colour is packed as red, green, blue from the high byte down, and the shift binds
    // tighter than the mask: 0x1a2b3c gives 26, 43 and 60.
    const QColor tint(static_cast<int>(hex >> 16 & 0xff), static_cast<int>(hex >> 8 & 0xff),
                      static_cast<int>(hex & 0xff));
    QLinearGradient wash(rect.topLeft(), QPointF(rect.left(), rect.top() + rect.height() * 0.6));
    QColor top = tint;
    top.setAlphaF(0.6);
    QColor clear = tint;
    clear.setAlphaF(0);
    wash.setColorAt(0, top);
    wash.setColorAt(1, clear);
    painter.fillRect(rect, wash);
    const double side = 0.55 * rect.height();
    // The mark hangs over the right edge by 18% of its side, and the clip cuts that part off. At a
    // height of 1000 the side is 550, so 99 lie outside.
    const QRectF mark(rect.right() - side + 0.18 * side, rect.top() + 0.1 * rect.height(), side,
                      side);
    painter.save();
    painter.setOpacity(painter.opacity() * 0.06);
    painter.setRenderHint(QPainter::Antialiasing);
    paintDodMark(painter, mark, true, qColor(Brand::creamColor));
    painter.restore();
  }
  const QPointF centre(rect.left() + 0.68 * rect.width(), rect.top() + 0.38 * rect.height());
  // The radius is a fixed length, not a share of the rectangle: the first 60 units around the
  // centre stay clear, and from 980 outwards the darkening stays at 0.75.
  QRadialGradient vignette(centre, 980);
  QColor clear = qColor(Brand::canvasColor);
  clear.setAlphaF(0);
  vignette.setColorAt(0, clear);
  vignette.setColorAt(60.0 / 980.0, clear);
  vignette.setColorAt(1, qColor(Brand::canvasColor, 0.75));
  painter.fillRect(rect, vignette);
  painter.restore();
}

// The rendered images of one layer. Key and size decide whether the whole entry is still good;
// title and fade end concern only the hero, so a change in them redraws the hero and leaves the
// ground alone.
struct BackdropView::Cached {
  BackdropShown key;
  std::optional<std::string> title;
  QSize size;
  QImage ground;
  QImage hero;
  bool heroPicture = false;
  double fadeEnd = -1;
};

BackdropView::BackdropView(Facts facts, Inputs inputs, QWidget* parent)
    : QWidget(parent),
      facts_(std::move(facts)),
      art_(inputs.art ? std::move(inputs.art) : std::make_shared<BackdropArtStandIn>()),
      play_(inputs.play ? inputs.play : GamePlayWatch::shared().get().get()),
      opacity_(new MotionValue(1, this)),
      scale_(new MotionValue(1, this)),
      blurred_(new MotionValue(facts_.blurredOnly ? 1 : 0, this)),
      veil_(new MotionValue(facts_.veil, this)),
      heroFade_(new MotionValue(1, this)) {
  setObjectName("backdrop");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Qt does not clear the background under this attribute, so paintEvent has to cover the whole
  // widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
  BackdropFade::Inputs fade;
  fade.waitTimer =
      inputs.waitTimer ? std::move(inputs.waitTimer) : std::make_unique<QtPreviewTimer>();
  fade.fadeTimer =
      inputs.fadeTimer ? std::move(inputs.fadeTimer) : std::make_unique<QtPreviewTimer>();
  fade.art = art_;
  fade_ = std::make_unique<BackdropFade>(facts_.game, std::move(fade));
  fade_->onFade([this](std::uint64_t) { started(); });
  fade_->onChange([this] { update(); });
  for (MotionValue* value : {opacity_, scale_, blurred_, veil_, heroFade_})
    connect(value, &MotionValue::valueChanged, this, [this] { update(); });
  // Has to follow the creation of fade_, which it uses, and comes before loadShown, whose callback
  // reads the reduced-motion flag set here.
  environmentChanged();
  loadShown();
}

// Defined here because Cached is complete only in this file, and the unique pointers to it need
// the full type to delete it.
BackdropView::~BackdropView() = default;

// Equal facts end the call at once, so callers may pass them as often as they like. The new facts
// are stored before anything is compared, and so the fade and the painting already work with them.
void BackdropView::apply(const Facts& facts) {
  if (facts == facts_) return;
  const Facts before = std::exchange(facts_, facts);
  if (facts_.blurredOnly != before.blurredOnly)
    blurred_->animateTo(facts_.blurredOnly ? 1 : 0, Motion::select, false);
  // The curve follows from the target and not from the direction: a veil going to 0.7 uses select,
  // one going to 0.6 or lower uses appear.
  if (facts_.veil != before.veil)
    veil_->animateTo(facts_.veil, facts_.veil > 0.6 ? Motion::select : Motion::appear, false);
  if (facts_.game != before.game) {
    // Before it first appears there is nothing on screen to fade from.
    if (appeared_) {
      // The top layer may go on showing the old game for a while; started() runs when the fade
      // begins.
      fade_->setGame(facts_.game);
    } else {
      fade_->reset(facts_.game);
      loadShown();
    }
  }
  update();
}

void BackdropView::loadShown() {
  // A game shown without a fade (the first one, or one set before the view appeared) has no
  // fade to load its pictures for it.
  const std::optional<GameItem> top = fade_->top();
  // Label art has no picture to load, and no game has no art at all.
  if (!top || isLabel(top)) return;
  if (art_->heroInMemory(top->art) && art_->tint(top->art)) return;
  // The load may finish after the view is destroyed; the guarded pointer is then null and the
  // callback does nothing.
  QPointer<BackdropView> self(this);
  art_->loadHero(top->art, [self, id = top->id, art = top->art] {
    if (!self) return;
    // Stored before the check on the top game; heroPicture() uses it only for equal art, so a late
    // picture cannot show up under another game.
    if (QImage picture = self->art_->hero(art); !picture.isNull())
      self->loadedHero_.emplace(art, std::move(picture));
    const std::optional<GameItem>& now = self->fade_->top();
    // The top game may have changed during the load, and its layer must not be touched by an
    // answer meant for an earlier one.
    if (!now || now->id != id) return;
    // A picture that replaces the generated hero on screen fades in over it.
    const auto& shown = self->cached_[1];
    if (shown && !shown->heroPicture && !shown->hero.isNull() &&
        !self->heroPicture(art).isNull() && !self->reduceMotion_) {
      // The generated hero has to be saved before the slot is reset below, or there would be
      // nothing left to fade in over.
      self->labelUnder_ = shown->hero;
      self->heroFade_->jumpTo(0);
      self->heroFade_->animateTo(1, Motion::curve(ArtRule::fadeSeconds), false);
    }
    // The slot's key depends on the game alone and cannot tell that a picture has arrived, so the
    // slot is dropped to make the next paint rebuild both ground and hero.
    self->cached_[1].reset();
    self->update();
  });
}

// Runs when the fade puts a new game on top. After the swap slot 1 holds what used to lie beneath;
// its key normally no longer fits the new game, and the next paint then replaces it.
void BackdropView::started() {
  // The outgoing top layer lies beneath now, and so do its pictures.
  std::swap(cached_[0], cached_[1]);
  // The picture fade and the saved generated hero belonged to the layer that has just moved down,
  // and paintLayer applies them to slot 1 only.
  heroFade_->jumpTo(1);
  labelUnder_ = QImage();
  loadShown();
  // Under Reduce Motion or while a game plays the new layer only fades; it still takes as long.
  opacity_->jumpTo(0);
  opacity_->animateTo(1, Motion::crossfade, false);
  const bool playing = play_ != nullptr && play_->playing();
  if (Motion::runs(reduceMotion_, playing)) {
    scale_->jumpTo(insertionScale);
    scale_->animateTo(1, Motion::slow, false);
  } else {
    // Set explicitly, so that the new layer does not inherit a scale left over from an earlier
    // zoom.
    scale_->jumpTo(1);
  }
  update();
}

QColor BackdropView::glowColor() const {
  // The shown game's own tint, so the glow follows the cover the pointer is on.
  const std::optional<BrandColor> own = facts_.game ? art_->tint(facts_.game->art) : std::nullopt;
  // The order is the game's own tint, then the environment's art tint, then the fixed fallback.
  return qColor(own.value_or(Environment::of(this).artTint.value_or(fallbackArtTint)));
}

// Called at construction and again from event(). Only a change of contrast repaints here, since it
// alters the veil and the glow; reduced motion merely affects animations started later.
void BackdropView::environmentChanged() {
  const Environment environment = Environment::of(this);
  const bool contrast = environment.highContrast();
  reduceMotion_ = environment.reduceMotion();
  if (contrast != highContrast_) {
    highContrast_ = contrast;
    update();
  }
  fade_->setDemo(environment.demoScene());
  environmentRead();
}

double BackdropView::topOpacity() const { return opacity_->value(); }
double BackdropView::topScale() const { return scale_->value(); }
double BackdropView::blurredAmount() const { return blurred_->value(); }
double BackdropView::veilShown() const { return veil_->value(); }
bool BackdropView::drawsGlow() const { return facts_.game.has_value() && !highContrast_; }
// Empty under the same conditions in which paintLayer draws no art veil, so a value is the one
// used for the top layer.
std::optional<double> BackdropView::artVeil() const {
  const std::optional<GameItem>& top = fade_->top();
  if (!top || isLabel(top) || !art_->blurred(top->art)) return std::nullopt;
  return veilOf(top);
}
// False while the fade still shows another game on top, and also until a paint has filled the
// slot, because only hero() records whether a picture was used.
bool BackdropView::showsHeroPicture() const {
  const std::optional<GameItem>& top = fade_->top();
  return facts_.game && top && top->id == facts_.game->id && cached_[1] && cached_[1]->heroPicture;
}

double BackdropView::heroPictureOpacity() const { return heroFade_->value(); }

// Moves the five animated values to the same moment; the timers of the fade are not touched.
void BackdropView::seek(double seconds) {
  for (MotionValue* value : {opacity_, scale_, blurred_, veil_, heroFade_}) value->seek(seconds);
}

QImage BackdropView::heroPicture(const GameItem::Art& art) const {
  // Heroes are asked for whole, so the loaded one is for the wanted size whenever it is for
  // the same art.
  const bool loaded = loadedHero_ && loadedHero_->first == art;
  return ArtRule::shown(
      loaded ? loadedHero_->second : QImage(), loaded, loaded, [&] { return art_->hero(art); },
      [&] { return art_->largestHero(art); });
}

// Measures the art for both bands and blends by how far the view has gone to blurred only: 0.6 and
// 0.8 at a quarter of the way give 0.65. This runs on each paint, which the memo in opacity()
// keeps cheap. Without blurred art the plain minimum is returned, with no contrast extra.
double BackdropView::veilOf(const std::optional<GameItem>& game) const {
  if (!game) return ArtGroundVeil::minimum;
  const std::shared_ptr<const BlurredArt> blurred = art_->blurred(game->art);
  if (!blurred) return ArtGroundVeil::minimum;
  const double lower = ArtGroundVeil::opacity(blurred->pixels(), highContrast_, lowerBand);
  const double full = ArtGroundVeil::opacity(blurred->pixels(), highContrast_, fullBand);
  const double b = std::clamp(blurred_->value(), 0.0, 1.0);
  return lower + (full - lower) * b;
}

// A changed key or size replaces the whole slot, hero included. If the blurred art is not in
// memory, the plain canvas colour is cached until the slot is replaced or reset. The returned
// reference is valid only that long.
const QImage& BackdropView::ground(const std::optional<GameItem>& game, int slot) {
  std::unique_ptr<Cached>& cache = cached_[slot];
  const BackdropShown key = BackdropShown::of(game);
  if (!cache || cache->key != key || cache->size != size()) {
    cache = std::make_unique<Cached>();
    cache->key = key;
    cache->size = size();
  }
  if (cache->ground.isNull()) {
    QImage image(size(), QImage::Format_RGB32);
    image.fill(qColor(Brand::canvasColor));
    if (game && !isLabel(game)) {
      if (const auto blurred = art_->blurred(game->art)) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(filling(blurred->image().size(), image.rect()), blurred->image());
      }
    }
    cache->ground = std::move(image);
  }
  return cache->ground;
}

const QImage& BackdropView::hero(const std::optional<GameItem>& game, int slot, double fadeEnd) {
  // Called for its effect: afterwards the slot exists and fits this game and size, which the
  // dereference below depends on.
  ground(game, slot);
  Cached& cache = *cached_[slot];
  const std::optional<std::string> title =
      game ? std::optional<std::string>(game->title) : std::nullopt;
  // The fade end is baked into the image by the mask, so a new shelf height means a new hero.
  if (cache.hero.isNull() || cache.fadeEnd != fadeEnd || cache.title != title) {
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage picture = game && !isLabel(game) ? heroPicture(game->art) : QImage();
    // A picture that is not in memory yet shows the generated hero meanwhile.
    if (!picture.isNull())
      painter.drawImage(filling(picture.size(), image.rect()), picture);
    else
      paintLabelHero(painter, image.rect(), title);
    // applyMask opens its own painter on this image, and Qt allows just one at a time.
    painter.end();
    applyMask(image, fadeEnd);
    cache.hero = std::move(image);
    cache.heroPicture = !picture.isNull();
    cache.fadeEnd = fadeEnd;
    cache.title = title;
  }
  return cache.hero;
}

// Draws one layer from the bottom up: ground, veil, hero. Opacities are multiplied into the
// painter's own, so the fade set by paintEvent holds for all of them.
void BackdropView::paintLayer(QPainter& painter, const std::optional<GameItem>& game, int slot,
                              double fadeEnd) {
  painter.drawImage(0, 0, ground(game, slot));
  const bool art = game && !isLabel(game) && art_->blurred(game->art) != nullptr;
  if (art) painter.fillRect(rect(), qColor(Brand::canvasColor, veilOf(game)));
  // Once the view is fully blurred the hero is neither drawn nor built.
  const double heroShown = 1 - std::clamp(blurred_->value(), 0.0, 1.0);
  if (heroShown > 0) {
    painter.save();
    painter.setOpacity(painter.opacity() * heroShown);
    const double fading = slot == 1 ? std::clamp(heroFade_->value(), 0.0, 1.0) : 1;
    const QImage& drawn = hero(game, slot, fadeEnd);
    // The saved generated hero stays at full strength beneath while the picture gains opacity over
    // it. After a resize its size no longer fits and it is left out.
    if (fading < 1 && !labelUnder_.isNull() && labelUnder_.size() == drawn.size()) {
      painter.drawImage(0, 0, labelUnder_);
      painter.setOpacity(painter.opacity() * fading);
    }
    painter.drawImage(0, 0, drawn);
    painter.restore();
  }
}

// The order matters: each step covers the ones before it, from the canvas colour over the two
// layers, the washes and the glow to the window's veil.
void BackdropView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::canvasColor));
  if (width() <= 0 || height() <= 0) return;
  const double w = width();
  const double h = height();
  const double fadeEnd = BackdropGeometry::fadeEnd(facts_.shelfHeight, h);
  const double hidden = std::clamp(blurred_->value(), 0.0, 1.0);

  // The lower layer is drawn at full opacity, so the canvas colour does not shine through halfway
  // into a crossfade.
  if (const std::optional<BackdropLayer> under = fade_->under())
    paintLayer(painter, under->game, 0, fadeEnd);
  painter.save();
  painter.setOpacity(std::clamp(opacity_->value(), 0.0, 1.0));
  const double scale = scale_->value();
  if (scale != 1) {
    // Scales about the centre by moving it to the origin and back. At a width of 800 and a scale
    // of 1.05, x = 400 stays put and x = 0 moves to -20.
    painter.translate(w / 2, h / 2);
    painter.scale(scale, scale);
    painter.translate(-w / 2, -h / 2);
  }
  paintLayer(painter, fade_->top(), 1, fadeEnd);
  painter.restore();

  if (hidden < 1) {
    // Darkens the left side: at a width of 1000 the canvas colour has opacity 0.95 at the edge,
    // 0.8 at 340 and none from 720 on. It goes away with the hero as the view turns to blurred
    // only.
    QLinearGradient leading(0, 0, w, 0);
    leading.setColorAt(0, qColor(Brand::canvasColor, 0.95));
    leading.setColorAt(0.34, qColor(Brand::canvasColor, 0.8));
    leading.setColorAt(0.72, qColor(Brand::canvasColor, 0));
    painter.save();
    painter.setOpacity(1 - hidden);
    painter.fillRect(rect(), leading);
    painter.restore();
  }
  // Unlike the leading wash, this one stays when only the blurred art shows; it is clear from 16%
  // of the height down.
  QLinearGradient top(0, 0, 0, h);
  top.setColorAt(0, qColor(Brand::canvasColor, 0.78));
  top.setColorAt(0.16, qColor(Brand::canvasColor, 0));
  painter.fillRect(rect(), top);

  if (drawsGlow() && hidden < 1) {
    const QColor tint = glowColor();
    QColor inner = tint;
    inner.setAlphaF(BackdropGeometry::glowOpacity);
    QColor outer = tint;
    outer.setAlphaF(0);
    // The gradient is redrawn only when something it is made from changes: size, fade end or tint.
    // Other frames of an animation reuse the image.
    if (glow_.size() != size() || glowFadeEnd_ != fadeEnd || glowTint_ != tint) {
      QImage image(size(), QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QRadialGradient glow(QPointF(BackdropGeometry::glowX * w, BackdropGeometry::glowY * h),
                           BackdropGeometry::glowRadius * std::max(w, h));
      glow.setColorAt(0, inner);
      glow.setColorAt(1, outer);
      QPainter into(&image);
      into.fillRect(image.rect(), glow);
      into.end();
      // The same mask as the hero's, so glow and hero end at the same height.
      applyMask(image, fadeEnd);
      glow_ = std::move(image);
      glowFadeEnd_ = fadeEnd;
      glowTint_ = tint;
    }
    painter.save();
    painter.setOpacity(1 - hidden);
    painter.drawImage(0, 0, glow_);
    painter.restore();
  }

  const double veil = std::clamp(veil_->value(), 0.0, 1.0);
  if (veil > 0) painter.fillRect(rect(), qColor(Brand::canvasColor, veil));
}

// From here on apply() fades to a new game instead of setting it outright.
void BackdropView::showEvent(QShowEvent*) { appeared_ = true; }

// Both slots hold images of the old size. The glow compares its own size when it is painted and
// needs no reset.
void BackdropView::resizeEvent(QResizeEvent*) {
  cached_[0].reset();
  cached_[1].reset();
}

// Reads the environment again when it has changed or when the view gets another parent; the event
// is passed on to QWidget in either case.
bool BackdropView::event(QEvent* event) {
  if (event->type() == Environment::changedEvent() || event->type() == QEvent::ParentChange)
    environmentChanged();
  return QWidget::event(event);
}

// Starts with empty facts, so no game is shown until show(), a preview change or a change in
// playing leads to a refresh.
PreviewingBackdrop::PreviewingBackdrop(BackdropPreview& preview, Games games, Inputs inputs,
                                       QWidget* parent)
    : BackdropView(Facts{}, std::move(inputs), parent),
      preview_(preview),
      games_(std::move(games)) {
  watch_ = preview_.changes().observe([this](BackdropPreview::Field) { refresh(); });
  if (play() != nullptr)
    connect(play(), &GamePlayWatch::playingChanged, this, [this] { refresh(); });
}

void PreviewingBackdrop::show(const Window& window) {
  window_ = window;
  // The games may have changed even when the window's facts did not.
  refresh();
}

// Hovered covers count only if the window allows previews and motion may run, given reduced motion
// and a game being played.
bool PreviewingBackdrop::previewCounts() const {
  const bool playing = play() != nullptr && play()->playing();
  return window_.previews && Motion::runs(reduceMotion(), playing);
}

// Puts together a full set of facts on each call and leaves it to apply() to ignore an unchanged
// one, so any of the triggers may call it freely.
void PreviewingBackdrop::refresh() {
  static const std::vector<GameItem> none;
  const std::vector<GameItem>& games = games_ ? games_() : none;
  const GameItem* selected = window_.selected ? &*window_.selected : nullptr;
  const GameItem* shown = previewedGame(selected, games, preview_.gameID(), previewCounts());
  Facts facts;
  // Copied, because the pointer refers to a game held elsewhere while the facts must stand on
  // their own; a null pointer leaves the backdrop without a game.
  if (shown != nullptr) facts.game = *shown;
  facts.shelfHeight = window_.shelfHeight;
  facts.veil = window_.veil;
  facts.blurredOnly = window_.blurredOnly;
  apply(facts);
}

// Without a cover reduced motion is taken as off, and without a watch the shared one is asked
// whether a game is being played.
void previewsBackdrop(LibraryUIState& ui, const std::string& gameID, bool entered,
                      const QWidget* cover, GamePlayWatch* play) {
  if (play == nullptr) play = GamePlayWatch::shared().get().get();
  const bool reduceMotion = cover != nullptr && Environment::of(cover).reduceMotion();
  const bool playing = play != nullptr && play->playing();
  ui.backdropPreview().hover(gameID, entered, Motion::runs(reduceMotion, playing));
}

// Reported as a pointer leaving the cover. The motion flag is passed as true outright, as there is
// no cover here whose environment could be read.
void coverGone(LibraryUIState& ui, const std::string& gameID) {
  ui.backdropPreview().hover(gameID, false, true);
}

}  // namespace ombrel
