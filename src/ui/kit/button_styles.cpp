/*
 * Turns a button's state into a look, meaning sizes, colours and opacities, and paints each kind
 * of button from it. The look functions depend only on the style and the state passed in; sizeHint
 * and paintEvent both read them, so measuring and drawing agree. A paintEvent takes the look at
 * rest and the look under hover, then blends the two by the animated hover amount, after applying
 * the press effect to the painter. The primary button's glow goes another way: it is handed to the
 * window's focus ring overlay and must be refreshed whenever the button's place, state or
 * environment changes.
 */
#include "ui/kit/button_styles.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/kit/focus_ring_overlay.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/symbols.h"

namespace ombrel {

namespace {

// Not clamped: an amount of 0 gives `rest`, 1 gives `hover`, and 0.5 between 0.94 and 1 gives
// 0.97.
double mix(double rest, double hover, double amount) { return rest + (hover - rest) * amount; }

// Blends alpha along with the colour channels. The amount is clamped here, since a channel outside
// 0 to 1 is no valid colour.
QColor mix(const QColor& rest, const QColor& hover, double amount) {
  auto channel = [amount](float a, float b) {
    return static_cast<float>(a + (b - a) * std::clamp(amount, 0.0, 1.0));
  };
  QColor result;
  result.setRgbF(channel(rest.redF(), hover.redF()), channel(rest.greenF(), hover.greenF()),
                 channel(rest.blueF(), hover.blueF()), channel(rest.alphaF(), hover.alphaF()));
  return result;
}

QColor cream(double opacity) { return qColor(Brand::creamColor, opacity); }

// Rounded up to a whole point, so a title isn't given a fraction less than it needs.
double textWidth(const FontToken& font, const QString& text) {
  return std::ceil(QFontMetricsF(qFont(font)).horizontalAdvance(text));
}

int whole(double points) { return static_cast<int>(std::ceil(points)); }

// The hover look between rest and hover, as the hover animation stands.
ButtonState withHover(ButtonState state, bool hover) {
  // `state` is a copy, so the caller can derive both the rest and the hover look from one state.
  state.hover = hover;
  return state;
}

}  // namespace

// Looks.

PrimaryButtonStyle::Look PrimaryButtonStyle::look(const ButtonState& state) const {
  // The minimum width covers the whole button, padding included. A disabled button ignores hover
  // and loses its rim and its glow.
  Look look;
  look.font = (compact ? TextStep::bodyDense : TextStep::body).font(FontWeight::semibold);
  look.horizontalPadding = compact ? 16 : 24;
  look.height = compact ? 32 : 44;
  look.minWidth = compact ? 0 : 172;
  look.fillOpacity = !state.enabled ? 0.35 : state.hover ? 1 : 0.94;
  look.rimOpacity = state.enabled ? 0.4 : 0;
  look.glow = glow && state.enabled;
  return look;
}

QuietButtonStyle::Look QuietButtonStyle::look(const ButtonState& state) const {
  Look look;
  look.font = TextStep::bodyDense.font(FontWeight::medium);
  look.text = state.enabled ? qColor(Brand::creamColor)
                            : qColor(TextLevel::tertiaryColor(state.highContrast));
  // A square button takes its width from its height and needs no padding; otherwise a height of 32
  // gets 12 points a side and one of 44 gets 16.
  look.horizontalPadding = square ? 0 : height < 40 ? 12 : 16;
  if (square) look.width = height;
  look.height = height;
  // A disabled button does not react to hover.
  look.fillOpacity = state.hover && state.enabled ? 0.10 : 0.04;
  look.rimOpacity = state.highContrast ? 0.55 : 0.16;
  look.rimWidth = state.highContrast ? 1.5 : 1;
  return look;
}

std::optional<QColor> PopoverRowLook::fill() const {
  // No fill at rest, whatever the pressed or focused state; the caller draws nothing for an empty
  // result.
  if (!hover) return std::nullopt;
  return destructive ? qColor(Brand::garnetColor, 0.16) : cream(0.07);
}

PopoverRowLook PopoverRowStyle::look(const ButtonState& state) const {
  // The fields go by position; the fourth is the destructive flag, which a plain popover row never
  // sets.
  return {state.hover, state.pressed, state.focused, false, state.highContrast};
}

BarIconButtonStyle::Look BarIconButtonStyle::look(const ButtonState& state) const {
  // High contrast brightens the icon and strengthens the ring even when the button isn't lit,
  // while the disc depends on being lit alone.
  bool isLit = lit(state, active);
  Look look;
  look.icon = isLit || state.highContrast ? qColor(Brand::creamColor) : qColor(rest);
  look.size = size;
  look.discOpacity = isLit ? 0.08 : 0;
  look.ringOpacity = state.highContrast ? 0.55 : isLit ? 0.14 : 0;
  look.focusRingOpacity = state.focused ? 1 : 0;
  return look;
}

BarTagButtonStyle::Look BarTagButtonStyle::look(const ButtonState& state) const {
  Look look;
  look.horizontalPadding = iconOnly ? 0 : horizontalPadding;
  // The width is set for an icon-only tag alone; otherwise it stays empty and sizeHint measures
  // the content.
  if (iconOnly) look.width = height;
  look.height = height;
  look.fillOpacity = state.hover ? 0.07 : 0;
  look.outlineOpacity = state.highContrast ? 0.55 : 0;
  return look;
}

double TextActionButton::textOpacity(bool destructive, bool active, bool highContrast) {
  return destructive || active || highContrast ? 1 : 0.8;
}

TextActionButton::TextActionStyle::Look TextActionButton::TextActionStyle::look(
    const ButtonState& state, bool asRow) const {
  Look look;
  look.font = TextStep::bodyDense.font();
  BrandColor base = destructive ? Color::danger : Brand::creamColor;
  // The disabled colour comes first, so a disabled destructive action loses its danger colour too.
  if (!state.enabled) {
    look.text = qColor(TextLevel::tertiaryColor(state.highContrast));
  } else if (asRow) {
    // A row shows hover through its fill, so its text keeps full opacity throughout.
    look.text = qColor(base);
  } else {
    look.text =
        qColor(base, textOpacity(destructive, state.hover || state.pressed, state.highContrast));
  }
  look.minHeight = 28;
  if (asRow) {
    look.horizontalPadding = Space::xs;
    // Filled in for rows only; paintEvent relies on this when it dereferences the row look.
    look.row =
        PopoverRowLook{state.hover, state.pressed, state.focused, destructive, state.highContrast};
    look.focusRadius = PopoverRowLook::focusRadius;
  } else {
    look.horizontalPadding = 0;
    look.focusRadius = 3;
  }
  return look;
}

namespace {

// The popover-row look painted over a button's rectangle, the hover animated by `amount`.
void paintRowLook(QPainter& painter, const QRectF& rect, const PopoverRowLook& rest,
                  const PopoverRowLook& hovered, double amount) {
  KitShape shape = KitShape::rounded(rect, Radius::m);
  std::optional<QColor> fill = hovered.fill();
  // The hovered fill keeps its hue and only its alpha grows, so halfway a garnet fill of 0.16
  // stands at 0.08. Blending the channels from Qt::transparent, which is black, would darken it on
  // the way.
  QColor faded = Qt::transparent;
  if (fill && amount > 0) {
    faded = *fill;
    faded.setAlphaF(static_cast<float>(fill->alphaF() * amount));
  }
  double rim = mix(rest.rimOpacity(), hovered.rimOpacity(), amount);
  paintShape(painter, shape, ShapeLook::of(faded, cream(rim)));
}

}  // namespace

// PrimaryButton.

PrimaryButton::PrimaryButton(const QString& title, PrimaryButtonStyle style, QWidget* parent)
    : KitButton(parent), style_(style) {
  setText(title);
  setForceHover(style.forceHover);
  setForceFocused(style.forceFocused);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Made before the first updateGlow, which drives it. Each change of its value runs updateGlow
  // again, and that moves the glow shown by the overlay along with the animation.
  glowMotion_ = new MotionValue(0, this);
  connect(glowMotion_, &MotionValue::valueChanged, this, [this] { updateGlow(); });
  updateGlow(false);
}

void PrimaryButton::setStyle(const PrimaryButtonStyle& style) {
  style_ = style;
  setForceHover(style.forceHover);
  setForceFocused(style.forceFocused);
  // The compact flag changes font, padding and height, so the layout has to ask for the size hint
  // again.
  updateGeometry();
  updateGlow();
  restate();
}

QSize PrimaryButton::sizeHint() const {
  Look now = look();
  // For a regular button, a title 100 points wide needs 100 + 2 × 24 = 148 and gets the minimum of
  // 172; one of 140 gets 188.
  double width = std::max(textWidth(now.font, text()) + 2 * now.horizontalPadding, now.minWidth);
  return {whole(width), whole(now.height)};
}

void PrimaryButton::paintEvent(QPaintEvent*) {
  ButtonState now = state();
  // Both looks come from the same state except for hover, so a disabled button has equal fills in
  // them and stays still under the pointer.
  Look rest = style_.look(withHover(now, false));
  Look hovered = style_.look(withHover(now, true));
  Environment environment = this->environment();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Applied before anything is drawn, so that the shape and the title take the press together.
  applyPress(painter, QRectF(rect()),
             pressLook(pressAmount(), rest.pressScale, rest.pressDim, environment.reduceMotion()));
  KitShape shape = KitShape::rounded(QRectF(rect()), Radius::m);
  paintShape(painter, shape,
             ShapeLook::of(cream(mix(rest.fillOpacity, hovered.fillOpacity, hoverAmount())),
                           qColor(BrandColor::fromHex(0xFFFFFF), rest.rimOpacity)));
  painter.setFont(qFont(rest.font));
  painter.setPen(qColor(Brand::canvasColor));
  if (rolling_)
    rolling_->paint(painter, QRectF(rect()), Qt::AlignCenter);
  else
    keptTitle().draw(painter, QRectF(rect()), Qt::AlignCenter, text());
}

void PrimaryButton::rollTitle(const QString& title) {
  if (!rolling_) {
    rolling_ = new RollingText(this);
    connect(rolling_, &RollingText::changed, this, [this] { update(); });
  }
  // The button's own text is set as well: sizeHint measures it, and paintEvent returns to it once
  // rolling stops.
  setText(title);
  rolling_->setText(title, false, environment());
}

void PrimaryButton::stopRolling() {
  delete rolling_;
  // paintEvent chooses how to draw the title by this pointer, so it must be cleared with the
  // deletion. Calling this without a rolling title is harmless, as deleting null does nothing.
  rolling_ = nullptr;
  update();
}

// Moves the glow towards on or off and passes its current strength to the overlay. It also runs on
// every step of the animation, each time asking for the target that fits the state at that moment.
void PrimaryButton::updateGlow(bool animate) {
  // A button that is its own window has no surrounding window to hold a glow.
  if (window() == this) return;
  Environment environment = this->environment();
  std::optional<QColor> color =
      tintGlowColor(look().glow && isVisible(), std::nullopt, environment);
  glowMotion_->animateTo(color ? 1 : 0, Motion::glow, environment.reduceMotion() || !animate);
  // The glow is removed only when it is no longer wanted and has faded out; until then the overlay
  // keeps showing it at the falling value. An overlay is only looked up here, and having none is
  // fine.
  if (glowMotion_->value() <= 0 && !color) {
    if (FocusRingOverlay* overlay = FocusRingOverlay::find(this)) overlay->hideGlow(this);
    return;
  }
  FocusRingOverlay* overlay = FocusRingOverlay::of(this);
  // While the glow fades out there is no colour from tintGlowColor, so the environment's art tint
  // stands in, or an invalid colour when there is none.
  QColor tint = color.value_or(environment.artTint ? qColor(*environment.artTint) : QColor());
  overlay->showGlow(this, KitShape::rounded(QRectF(rect()), Radius::m), Glow::button, tint,
                    glowMotion_->value());
}

void PrimaryButton::moveEvent(QMoveEvent* event) {
  KitButton::moveEvent(event);
  // The glow lives in the overlay and not in the button's own painting, so it has to be placed
  // again after a move.
  updateGlow();
}

void PrimaryButton::resizeEvent(QResizeEvent* event) {
  KitButton::resizeEvent(event);
  // The glow's shape is made from the button's rectangle, which has just changed.
  updateGlow();
}

bool PrimaryButton::event(QEvent* event) {
  // The base class handles the event first; the glow is then refreshed as a side effect, and the
  // base's result is returned unchanged.
  bool handled = KitButton::event(event);
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
      // Appearing, vanishing and changing parents switch the glow without a fade; a new parent can
      // also mean another window and so another overlay.
      updateGlow(false);
      break;
    case QEvent::EnabledChange:
      updateGlow();
      break;
    default:
      // Compared here instead of as a case label, since the event's number comes from a call.
      if (event->type() == Environment::changedEvent()) updateGlow();
      break;
  }
  return handled;
}

// QuietButton.

QuietButton::QuietButton(const QString& title, QuietButtonStyle style, QWidget* parent)
    : KitButton(parent), style_(style) {
  setText(title);
  setForceHover(style.forceHover);
  setForceFocused(style.forceFocused);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QuietButton::setSymbol(const QString& name, double size) {
  symbol_ = name;
  symbolSize_ = size;
  // A symbol takes the place of the title in both sizeHint and paintEvent, so the width may
  // change.
  updateGeometry();
  update();
}

void QuietButton::setStyle(const QuietButtonStyle& style) {
  style_ = style;
  setForceHover(style.forceHover);
  setForceFocused(style.forceFocused);
  updateGeometry();
  restate();
}

QSize QuietButton::sizeHint() const {
  Look now = look();
  // A symbol is given 1.2 times its size: one of 15 points counts as 18, and with 12 points of
  // padding a side the button is 42 wide. A square button ignores this content.
  double content = symbol_.isEmpty() ? textWidth(now.font, text()) : symbolSize_ * 1.2;
  double width = now.width.value_or(content + 2 * now.horizontalPadding);
  return {whole(width), whole(now.height)};
}

void QuietButton::paintEvent(QPaintEvent*) {
  ButtonState now = state();
  Look rest = style_.look(withHover(now, false));
  Look hovered = style_.look(withHover(now, true));
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  applyPress(
      painter, QRectF(rect()),
      pressLook(pressAmount(), rest.pressScale, rest.pressDim, environment().reduceMotion()));
  KitShape shape = KitShape::rounded(QRectF(rect()), Radius::m);
  // The rim stays as it is through hover, press and the disabled state.
  paintShape(painter, shape,
             ShapeLook::of(cream(mix(rest.fillOpacity, hovered.fillOpacity, hoverAmount())),
                           cream(rest.rimOpacity), rest.rimWidth));
  // One pen serves the symbol and the title, so both take the disabled colour.
  painter.setPen(rest.text);
  if (!symbol_.isEmpty()) {
    Symbols::draw(painter, symbol_.toStdString(), QRectF(rect()), symbolSize_);
  } else {
    painter.setFont(qFont(rest.font));
    keptTitle().draw(painter, QRectF(rect()), Qt::AlignCenter, text());
  }
}

// TextActionButton.

TextActionButton::TextActionButton(const QString& title, bool destructive, bool forceFocused,
                                   bool forceHover, std::function<void()> action, QWidget* parent)
    : KitButton(parent), style_{destructive, forceFocused, forceHover}, action_(std::move(action)) {
  setText(title);
  setForceHover(forceHover);
  setForceFocused(forceFocused);
  // The title stretches over the whole width, from the leading edge.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, [this] {
    // Calling an empty std::function would throw, so a button without an action just does nothing.
    if (action_) action_();
  });
}

QSize TextActionButton::sizeHint() const {
  TextActionStyle::Look now = look();
  QFontMetricsF metrics(qFont(now.font));
  double width = textWidth(now.font, text()) + 2 * now.horizontalPadding;
  // At least 28 points high, and more when the font's line is taller than that.
  return {whole(width), whole(std::max(now.minHeight, metrics.height()))};
}

// Equal to the size hint, so a layout has no leave to squeeze the title below its full width.
QSize TextActionButton::minimumSizeHint() const { return sizeHint(); }

KitShape TextActionButton::focusShape() const {
  // Follows the look, so the ring has the row's corner radius in a row and a tight 3 points around
  // plain text.
  return KitShape::rounded(QRectF(rect()), look().focusRadius);
}

bool TextActionButton::hoverTarget(const ButtonState& state) const {
  // Plain text actions brighten for the press too; rows fill on hover only.
  return asRow() ? state.hover : state.hover || state.pressed;
}

void TextActionButton::paintEvent(QPaintEvent*) {
  ButtonState now = state();
  bool row = asRow();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The text's brightness follows the hover animation; at rest and when active differ only
  // for a plain action.
  ButtonState restState = now;
  restState.hover = false;
  // Cleared together with hover, because a press alone already brightens a plain action; left set,
  // it would make the rest colour equal the active one and hide the fade.
  restState.pressed = false;
  ButtonState activeState = now;
  activeState.hover = true;
  TextActionStyle::Look rest = style_.look(restState, row);
  TextActionStyle::Look active = style_.look(activeState, row);
  // Only rows have a press effect and a background. Both looks were made with the same `row` flag,
  // so both carry the row look dereferenced below.
  if (row) {
    applyPress(painter, QRectF(rect()),
               pressLook(pressAmount(), PopoverRowLook::pressScale, PopoverRowLook::pressDim,
                         environment().reduceMotion()));
    paintRowLook(painter, QRectF(rect()), *rest.row, *active.row, hoverAmount());
  }
  painter.setFont(qFont(rest.font));
  // For a plain action in its normal state the opacity runs from 0.8 to 1, so halfway the text
  // stands at 0.9.
  painter.setPen(mix(rest.text, active.text, hoverAmount()));
  QRectF textRect = QRectF(rect()).adjusted(rest.horizontalPadding, 0, -rest.horizontalPadding, 0);
  keptTitle().draw(painter, textRect, Qt::AlignLeft | Qt::AlignVCenter, text(), true);
}

// PopoverRow.

PopoverRow::PopoverRow(const QString& title, PopoverRowStyle style, QWidget* parent)
    : KitButton(parent), style_(style) {
  setText(title);
  setForceHover(style.forceHover);
  setForceFocused(style.forceFocused);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PopoverRow::setStyle(const PopoverRowStyle& style) {
  style_ = style;
  setForceHover(style.forceHover);
  setForceFocused(style.forceFocused);
  // No new geometry is needed, as the size hint doesn't read the style.
  restate();
}

QSize PopoverRow::sizeHint() const {
  // A row with a layout is as large as its contents ask, but never lower than the 28 points of a
  // plain titled row.
  if (layout() != nullptr) return layout()->sizeHint().expandedTo(QSize(0, 28));
  FontToken font = TextStep::bodyDense.font();
  return {whole(textWidth(font, text()) + 2 * Space::xs), 28};
}

void PopoverRow::paintEvent(QPaintEvent*) {
  ButtonState now = state();
  PopoverRowLook rest = style_.look(withHover(now, false));
  PopoverRowLook hovered = style_.look(withHover(now, true));
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  applyPress(painter, QRectF(rect()),
             pressLook(pressAmount(), PopoverRowLook::pressScale, PopoverRowLook::pressDim,
                       environment().reduceMotion()));
  paintRowLook(painter, QRectF(rect()), rest, hovered, hoverAmount());
  // With a layout the child widgets show the content, so the row's own text is not drawn beneath
  // them; sizeHint makes the same distinction.
  if (!text().isEmpty() && layout() == nullptr) {
    painter.setFont(qFont(TextStep::bodyDense.font()));
    painter.setPen(textLevelColor(TextLevel::primary, environment()));
    keptTitle().draw(painter, QRectF(rect()).adjusted(Space::xs, 0, -Space::xs, 0),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
  }
}

// BarIconButton.

BarIconButton::BarIconButton(const QString& symbol, BarIconButtonStyle style, double symbolSize,
                             QWidget* parent)
    : KitButton(parent), style_(style), symbol_(symbol), symbolSize_(symbolSize) {
  setForceHover(style.forceHover);
  setForceFocused(style.forceFocused);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // A button may start out active, and the style that says so is in place only after the base
  // constructor has run.
  restate();
}

void BarIconButton::setStyle(const BarIconButtonStyle& style) {
  style_ = style;
  setForceHover(style.forceHover);
  setForceFocused(style.forceFocused);
  updateGeometry();
  restate();
}

QSize BarIconButton::sizeHint() const { return {whole(style_.size), whole(style_.size)}; }

KitShape BarIconButton::focusShape() const { return KitShape::circle(QRectF(rect())); }

bool BarIconButton::hoverTarget(const ButtonState& state) const {
  // Being active counts like hovering, so switching it on or off goes through the same animation.
  return BarIconButtonStyle::lit(state, style_.active);
}

void BarIconButton::paintEvent(QPaintEvent*) {
  ButtonState now = state();
  BarIconButtonStyle dark = style_;
  // The active flag is taken out of both looks because hoverTarget already counts it. Left in, it
  // would act on the rest look as well, and the change would jump instead of fading with the hover
  // amount.
  dark.active = false;
  Look rest = dark.look(withHover(now, false));
  Look lit = dark.look(withHover(now, true));
  double amount = hoverAmount();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  applyPress(
      painter, QRectF(rect()),
      pressLook(pressAmount(), rest.pressScale, rest.pressDim, environment().reduceMotion()));
  KitShape circle = KitShape::circle(QRectF(rect()));
  paintShape(painter, circle,
             ShapeLook::of(cream(mix(rest.discOpacity, lit.discOpacity, amount)),
                           cream(mix(rest.ringOpacity, lit.ringOpacity, amount))));
  // The icon's colour blends by the same amount as the disc and the ring, so all three light up
  // together.
  painter.setPen(mix(rest.icon, lit.icon, amount));
  Symbols::draw(painter, symbol_.toStdString(), QRectF(rect()), symbolSize_);
}

// BarTagButton.

BarTagButton::BarTagButton(const QString& title, BarTagButtonStyle style, QWidget* parent)
    : KitButton(parent), style_(style) {
  setText(title);
  setForceHover(style.forceHover);
  setForceFocused(style.forceFocused);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void BarTagButton::setSymbol(const QString& name, double size) {
  symbol_ = name;
  symbolSize_ = size;
  updateGeometry();
  update();
}

void BarTagButton::setSymbolColor(std::optional<BrandColor> color) {
  symbolColor_ = color;
  // Colour doesn't affect the size, so a repaint is enough here, unlike for the symbol or the
  // font.
  update();
}

void BarTagButton::setTextFont(const FontToken& font) {
  font_ = font;
  updateGeometry();
  update();
}

QSize BarTagButton::sizeHint() const {
  Look now = look();
  double content = 0;
  if (!symbol_.isEmpty()) content += symbolSize_ * 1.2;
  if (!text().isEmpty() && !style_.iconOnly) {
    // The gap is added only when a symbol and a text stand side by side. paintEvent moves the text
    // by the same symbol width and gap, so the two sums must be changed together.
    content += textWidth(font_, text()) + (symbol_.isEmpty() ? 0 : Space::xxs + 2);
  }
  // An icon-only tag has its width from the look, which overrides the measured content.
  double width = now.width.value_or(content + 2 * now.horizontalPadding);
  return {whole(width), whole(now.height)};
}

KitShape BarTagButton::focusShape() const {
  QRectF box(rect());
  return style_.iconOnly ? KitShape::circle(box) : KitShape::capsule(box);
}

void BarTagButton::paintEvent(QPaintEvent*) {
  ButtonState now = state();
  Look rest = style_.look(withHover(now, false));
  Look hovered = style_.look(withHover(now, true));
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  applyPress(
      painter, QRectF(rect()),
      pressLook(pressAmount(), rest.pressScale, rest.pressDim, environment().reduceMotion()));
  // The focus shape doubles as the painted one, so the ring and the fill keep the same outline.
  KitShape shape = focusShape();
  paintShape(painter, shape,
             ShapeLook::of(cream(mix(rest.fillOpacity, hovered.fillOpacity, hoverAmount())),
                           cream(rest.outlineOpacity)));
  painter.setPen(textLevelColor(TextLevel::primary, environment()));
  QRectF content = QRectF(rect()).adjusted(rest.horizontalPadding, 0, -rest.horizontalPadding, 0);
  bool showsText = !text().isEmpty() && !style_.iconOnly;
  if (!symbol_.isEmpty()) {
    double side = symbolSize_ * 1.2;
    // Beside a text the symbol sits in a box at the leading edge; on its own it gets the whole
    // button.
    QRectF box =
        showsText ? QRectF(content.left(), content.top(), side, content.height()) : QRectF(rect());
    if (symbolColor_) painter.setPen(qColor(*symbolColor_));
    Symbols::draw(painter, symbol_.toStdString(), box, symbolSize_);
    // Undoes the symbol's own colour, which must not carry over to the title.
    painter.setPen(textLevelColor(TextLevel::primary, environment()));
    content.setLeft(content.left() + side + Space::xxs + 2);
  }
  if (showsText) {
    painter.setFont(qFont(font_));
    keptTitle().draw(painter, content, Qt::AlignLeft | Qt::AlignVCenter, text());
  }
}

void popoverRows(QWidget* list) {
  Environment::Layer layer;
  // Only this one value is set; the layer's other fields stay as constructed.
  layer.popoverRows = true;
  Environment::adjust(list, layer);
}

}  // namespace ombrel
