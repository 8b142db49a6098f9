/*
 * Draws the words that mark a setting as changed or experimental, and the button form that resets
 * one. ChangedTag picks its form once, in its constructor: given a reset action it holds a
 * ChangedTagStyle child that supplies the size, the painting and the clicks; without one it paints
 * the bare word itself. The button turns its animated hover and press amounts into opacities and
 * dimming. Size hints and painting both use the widget's own font, so the constructors set it.
 */
#include "ui/kit/changed_tag.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "core/localizer.h"
#include "ui/kit/environment.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

QString qText(const std::string& text) { return QString::fromStdString(text); }

QFont tagFont() { return qFont(TextStep::caption.font(FontWeight::medium)); }

// Rounds up, since a width of 41.2 cut to 41 could clip the last letter; 42 holds it.
QSize wordSize(const QFont& font, const QString& word) {
  const QFontMetricsF metrics(font);
  return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(word))),
               static_cast<int>(std::ceil(metrics.height())));
}

QPainterPath capsule(const QRectF& rect) {
  QPainterPath path;
  const double radius = rect.height() / 2;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

}  // namespace

ChangedTagStyle::ChangedTagStyle(const QString& title, QWidget* parent) : KitButton(parent) {
  setText(title);
  setFont(tagFont());
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ChangedTagStyle::Look ChangedTagStyle::look(const ButtonState& state) {
  const bool on = active(state);
  return {on ? 0.07 : 0, on && state.highContrast ? 0.7 : 0};
}

// Asks for the look of an enabled, hovered button whatever the real state is, then scales it by
// the hover amount. The capsule can so fade out after the pointer has left, when the real state
// already gives 0. Halfway through, the fill is 0.07 * 0.5 = 0.035.
ChangedTagStyle::Look ChangedTagStyle::currentLook() const {
  ButtonState lit = state();
  lit.enabled = true;
  lit.hover = true;
  const Look full = look(lit);
  const double amount = hoverAmount();
  return {full.fillOpacity * amount, full.ringOpacity * amount};
}

PressLook ChangedTagStyle::currentPress() const {
  return pressLook(pressAmount(), 1, Lift::pressedDim, environment().reduceMotion());
}

QSize ChangedTagStyle::sizeHint() const {
  // The word at its full size, never cut, with the capsule's room around it.
  const QSize word = wordSize(font(), text());
  // A word of 50 by 14 gives a tag of 62 by 16.
  return QSize(word.width() + static_cast<int>(2 * horizontalPadding),
               word.height() + static_cast<int>(2 * verticalPadding));
}

KitShape ChangedTagStyle::focusShape() const { return KitShape::capsule(QRectF(rect())); }

// Tests the centre of the pixel against the painted shape, so clicks in the corners outside the
// capsule don't count. In a tag 16 high, pixel (0, 0) lies about 10.6 from the corner's centre (8,
// 8), beyond the radius of 8.
bool ChangedTagStyle::hitButton(const QPoint& position) const {
  return capsule(QRectF(rect())).contains(QPointF(position) + QPointF(0.5, 0.5));
}

void ChangedTagStyle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  // Pressing dims without shrinking.
  applyPress(painter, box, currentPress());
  const Look now = currentLook();
  if (now.fillOpacity > 0)
    painter.fillPath(capsule(box), qColor(Brand::creamColor, now.fillOpacity));
  if (now.ringOpacity > 0) {
    painter.setPen(QPen(qColor(Color::foil, now.ringOpacity), 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel inward, so the 1-wide line stays within the widget instead of losing its outer
    // half.
    painter.drawPath(capsule(box.adjusted(0.5, 0.5, -0.5, -0.5)));
  }
  // Set anew because the ring may have left a translucent pen.
  painter.setPen(qColor(Color::foil));
  painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text());
}

std::string ChangedTag::title() { return localized("Changed", "A setting the player changed"); }

std::string ChangedTag::resetHelp() {
  return localized("Use %@’s setting", "Help of the button that resets a setting", {Brand::name});
}

std::string ChangedTag::resetLabel(const std::optional<std::string>& setting) {
  // An empty name counts as none, so the label never ends in a bare "Reset ".
  if (setting && !setting->empty())
    return localized("Reset %@", "Spoken label of the button that resets a setting", {*setting});
  return localized("Reset", "Spoken label of the button that resets a setting");
}

std::string ChangedTag::resetHint() {
  return localized("Changed from %@’s setting", "Spoken hint of the button that resets a setting",
                   {Brand::name});
}

std::string ChangedTag::plainHelp() {
  return localized("Changed from %@’s setting.", "Help of the tag of a changed setting",
                   {Brand::name});
}

std::string ChangedTag::plainLabel() {
  return localized("Changed from %@’s setting", "Spoken label of the tag of a changed setting",
                   {Brand::name});
}

ChangedTag::ChangedTag(std::optional<std::string> setting, std::function<void()> reset,
                       QWidget* parent)
    : QWidget(parent), reset_(std::move(reset)) {
  setFont(tagFont());
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Tests the member, as the parameter has been moved from by now.
  if (reset_) {
    button_ = new ChangedTagStyle(qText(title()), this);
    button_->setToolTip(qText(resetHelp()));
    button_->setAccessibleName(qText(resetLabel(setting)));
    button_->setAccessibleDescription(qText(resetHint()));
    connect(button_, &QAbstractButton::clicked, this, [this] { reset_(); });
    // Focus given to the tag goes on to the button.
    setFocusProxy(button_);
  } else {
    setToolTip(qText(plainHelp()));
    setAccessibleName(qText(plainLabel()));
  }
}

QSize ChangedTag::sizeHint() const {
  return button_ ? button_->sizeHint() : wordSize(font(), qText(title()));
}

void ChangedTag::resizeEvent(QResizeEvent*) {
  // No layout holds the button, so it gets its place here.
  if (button_) button_->setGeometry(rect());
}

void ChangedTag::paintEvent(QPaintEvent*) {
  // The child button paints the word; drawing here too would double it.
  if (button_) return;
  QPainter painter(this);
  painter.setPen(qColor(Color::foil));
  painter.drawText(QRectF(rect()), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                   qText(title()));
}

std::string ExperimentalTag::title() {
  return localized("Experimental", "Marks an experimental setting");
}

std::string ExperimentalTag::help() {
  return localized("Experimental: it’s new, and some games may not run with it yet.",
                   "Help of the tag of an experimental setting");
}

ExperimentalTag::ExperimentalTag(TextStep step, QWidget* parent) : QWidget(parent), step_(step) {
  // The step reaches the size hint and the painting only through this font.
  setFont(qFont(step_.font(FontWeight::medium)));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setToolTip(qText(help()));
  setAccessibleName(qText(title()));
}

QSize ExperimentalTag::sizeHint() const { return wordSize(font(), qText(title())); }

void ExperimentalTag::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(qColor(Color::foil));
  painter.drawText(QRectF(rect()), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                   qText(title()));
}

}  // namespace ombrel
