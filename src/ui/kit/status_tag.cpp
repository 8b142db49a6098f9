/*
 * Turns a game's support level, or any text and tint a caller passes, into a small mark followed
 * by a word. For a support level, look() picks the text, tint and mark together, and
 * supportLabel() supplies the text. All constructors end in setUp(), which needs the text and font
 * already in place. StatusTag has no StatusMark child: it calls the static StatusMark::paint and
 * frameSize, so a mark inside a tag and one standing alone are drawn by the same code.
 */
#include "ui/kit/status_tag.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "compat/compat_labels.h"
#include "core/localizer.h"

namespace ombrel {

namespace {

constexpr double markTextSpacing = Space::xs;

QString qText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

std::string supportLabel(const GameItem::Support& support) {
  if (const auto* compat = std::get_if<GameItem::Compat>(&support))
    return CompatLabels::commaJoined(compat->tag);
  // Reached only when the support is not a Compat, which the test above has returned for. Preview
  // leaves the switch for the return at the end, so every path yields a label.
  switch (std::get<Support>(support)) {
    case Support::tuned:
      return localized("Tuned", "A game's support level");
    case Support::supported:
      return localized("Supported", "A game's support level");
    case Support::tuning:
      return localized("Being tuned", "A game's support level");
    case Support::preview:
      break;
  }
  return localized("Preview", "A game's support level");
}

QPainterPath StatusDrop::path(const QRectF& rect) {
  const double root2 = std::sqrt(2.0);
  // The drop is 2r wide and r(1 + √2) high, and the tighter side decides. In a 6.5 by 8 frame the
  // height allows 3.31 and the width 3.25, so r is 3.25.
  const double r = std::min(rect.height() / (1 + root2), rect.width() / 2);
  const double cx = rect.center().x();
  // The circle's centre: half the drop's height up from the middle finds the point, then r·√2
  // down. In the 6.5 by 8 frame the point lies at about 0.08 and the centre at 4.67.
  const double c = rect.center().y() - r * (1 + root2) / 2 + r * root2;
  QPainterPath path;
  path.moveTo(cx, c - r * root2);
  // This end lies on the circle at 45 degrees, where a line from the point is a tangent, so the
  // straight side runs into the round without a corner.
  path.lineTo(cx + r / root2, c - r / root2);
  // Qt counts angles counter-clockwise on screen: from the upper right, clockwise through the
  // bottom round to the upper left.
  path.arcTo(QRectF(cx - r, c - r, 2 * r, 2 * r), 45, -270);
  // Draws the left side, from the arc's end back up to the point.
  path.closeSubpath();
  return path;
}

StatusMark::StatusMark(Mark mark, BrandColor tint, QWidget* parent)
    : QWidget(parent), mark_(mark), tint_(tint) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSizeF StatusMark::frameSize(Mark mark) {
  return mark == Mark::drop ? QSizeF(6.5, 8) : QSizeF(6, 6);
}

void StatusMark::paint(QPainter& painter, const QRectF& frame, Mark mark, BrandColor tint,
                       Qt::LayoutDirection direction) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor color = qColor(tint);
  const auto ring = [&] {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, 1));
    // Half the 1-wide pen falls outside its path, so the inset keeps the ring as large as the
    // filled dot: 5 across plus the line makes 6.
    painter.drawEllipse(frame.adjusted(0.5, 0.5, -0.5, -0.5));
  };
  switch (mark) {
    case Mark::drop:
      painter.fillPath(StatusDrop::path(frame), color);
      break;
    case Mark::filled:
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      painter.drawEllipse(frame);
      break;
    case Mark::half: {
      // Half of the 6-wide round frame; right-to-left moves it from 0–3 to 3–6.
      QRectF leading(frame.left(), frame.top(), 3, frame.height());
      if (direction == Qt::RightToLeft) leading.moveRight(frame.right());
      painter.setClipRect(leading, Qt::IntersectClip);
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      painter.drawEllipse(frame);
      // The clip has to go before the ring is drawn, or only the leading half of the outline would
      // appear.
      painter.setClipping(false);
      ring();
      break;
    }
    case Mark::outline:
      ring();
      break;
  }
  painter.restore();
}

QSize StatusMark::sizeHint() const {
  const QSizeF size = frameSize(mark_);
  return QSize(static_cast<int>(std::ceil(size.width())),
               static_cast<int>(std::ceil(size.height())));
}

void StatusMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QSizeF size = frameSize(mark_);
  QRectF frame(QPointF(0, 0), size);
  // The widget's size is rounded up, so a drop 6.5 wide in a 7-wide widget starts at 0.25.
  frame.moveCenter(QRectF(rect()).center());
  paint(painter, frame, mark_, tint_, layoutDirection());
}

FontToken StatusTag::defaultFont() { return TextStep::caption.font(FontWeight::medium); }

StatusTag::StatusTag(std::string text, BrandColor tint, bool filled, FontToken font,
                     QWidget* parent)
    : StatusTag(std::move(text), tint, filled ? Mark::filled : Mark::outline, font, parent) {}

StatusTag::StatusTag(std::string text, BrandColor tint, Mark mark, FontToken font, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), tint_(tint), mark_(mark), font_(font) {
  setUp();
}

StatusTag::StatusTag(const GameItem::Support& support, FontToken font, QWidget* parent)
    : QWidget(parent), font_(font) {
  // The fields are filled before setUp(), which takes the accessible name from text_.
  Look shown = look(support);
  text_ = std::move(shown.text);
  tint_ = shown.tint;
  mark_ = shown.mark;
  setUp();
}

// Tuning and preview share the half mark and differ in tint and word. A compatibility tag has an
// outline whatever it says; only blocksPlay changes its tint.
StatusTag::Look StatusTag::look(const GameItem::Support& support) {
  if (const auto* compat = std::get_if<GameItem::Compat>(&support))
    return {supportLabel(support), compat->blocksPlay ? Brand::garnetLitColor : Brand::stoneColor,
            Mark::outline};
  switch (std::get<Support>(support)) {
    case Support::tuned:
      return {supportLabel(support), Brand::garnetLitColor, Mark::drop};
    case Support::supported:
      return {supportLabel(support), Brand::vineColor, Mark::filled};
    case Support::tuning:
      return {supportLabel(support), Color::foil, Mark::half};
    case Support::preview:
      break;
  }
  return {supportLabel(support), Brand::stoneColor, Mark::half};
}

void StatusTag::setUp() {
  setFont(qFont(font_));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // One element read as its word; the mark says nothing of its own.
  setAccessibleName(qText(text_));
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize StatusTag::sizeHint() const {
  const QFontMetricsF metrics(font());
  const QSizeF mark = StatusMark::frameSize(mark_);
  const double width = mark.width() + markTextSpacing + metrics.horizontalAdvance(qText(text_));
  const double height = std::max(mark.height(), metrics.height());
  // Rounded up, since a fraction lost here would leave the word less room than it measures.
  return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

void StatusTag::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QSizeF markSize = StatusMark::frameSize(mark_);
  const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
  const double middle = height() / 2.0;
  // Centred on the tag's height: a 6-high mark in a 16-high tag starts at 5.
  QRectF markFrame(QPointF(0, middle - markSize.height() / 2), markSize);
  if (rightToLeft) markFrame.moveRight(width());
  StatusMark::paint(painter, markFrame, mark_, tint_, layoutDirection());

  const double textStart = markSize.width() + markTextSpacing;
  // Right-to-left mirrors the row: the mark sits at the right edge and the text ends one gap
  // before it. AlignLeading follows the layout direction too, so the word stays next to the mark.
  QRectF textRect = rightToLeft ? QRectF(0, 0, width() - textStart, height())
                                : QRectF(textStart, 0, width() - textStart, height());
  painter.setPen(qColor(textColor()));
  painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
                   qText(text_));
}

}  // namespace ombrel
