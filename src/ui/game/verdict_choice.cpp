/*
 * Draws a verdict button by hand and computes the height it needs for a given width. look() turns
 * selection and button state into opacities and a border width, and paintEvent applies them. The
 * measuring helpers use the same fonts, padding and gap as the painting, so a change to one has to
 * be made in the other or the description gets cut off. Selection comes in through setSelected();
 * a click does not change it here.
 */
#include "ui/game/verdict_choice.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "ui/game/run_report_copy.h"

namespace ombrel {
namespace {

constexpr double kPadding = 12;
constexpr double kMark = 13;
constexpr double kLineGap = 6;
constexpr FontToken kTitleFont{13, FontWeight::medium, FontDesign::standard};
constexpr FontToken kDetailFont{12, FontWeight::regular, FontDesign::standard};

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The box is 10000 tall so that only the width limits the wrapping. A width below 1, as when the
// button is narrower than its padding, is raised to 1.
double detailHeight(const QString& text, double width) {
  const QFontMetricsF metrics(qFont(kDetailFont));
  return metrics
      .boundingRect(QRectF(0, 0, std::max(1.0, width), 10000), Qt::TextWordWrap, text)
      .height();
}

// The title row is at least as tall as the round mark, so a small font can't squeeze the mark.
double titleHeight() { return std::max(kMark, QFontMetricsF(qFont(kTitleFont)).height()); }

}  // namespace

// Selection outranks hover: a picked button has a fill of 0.08 whether or not the pointer is over
// it. Unpicked, hover gives 0.06 when enabled, while a disabled button gets 0.03, the same as at
// rest, and so doesn't react.
VerdictChoice::Look VerdictChoice::look(bool selected, const ButtonState& state) {
  Look look;
  if (selected)
    look.fillOpacity = 0.08;
  else if (state.hover)
    look.fillOpacity = state.enabled ? 0.06 : 0.03;
  if (selected) {
    look.borderOpacity = 0.7;
    look.borderWidth = 1.5;
  } else {
    look.borderOpacity = state.highContrast ? 0.4 : 0.14;
  }
  look.opacity = state.pressed ? 0.85 : 1;
  return look;
}

BrandColor VerdictChoice::tone(RunVerdict verdict) {
  switch (verdict) {
    case RunVerdict::great:
      return Brand::vineColor;
    case RunVerdict::playable:
      return Color::foil;
    case RunVerdict::problems:
      return Brand::garnetLitColor;
  }
  // Reached only by a value outside the three enumerators; the switch has no default.
  return Brand::vineColor;
}

VerdictChoice::VerdictChoice(RunVerdict verdict, QWidget* parent)
    : KitButton(parent), verdict_(verdict) {
  setObjectName(QString("verdict_%1").arg(qs(std::string(rawValue(verdict)))));
  setText(qs(RunVerdicts::title(verdict)));
  setAccessibleName(qs(RunVerdicts::title(verdict)));
  setAccessibleDescription(qs(RunReportCopy::verdictDetail(verdict)));
  setCheckable(false);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Selection changes colors and border but not the size, so a repaint is enough and no new layout
// is requested.
void VerdictChoice::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

QSize VerdictChoice::sizeHint() const {
  const int width = 150;
  return {width, heightForWidth(width)};
}

// At a width of 150 the text gets 150 - 24 = 126. The sum is rounded up, so a fraction never costs
// the last line of text its bottom edge.
int VerdictChoice::heightForWidth(int width) const {
  const double inner = width - 2 * kPadding;
  return int(std::ceil(2 * kPadding + titleHeight() + kLineGap +
                       detailHeight(qs(RunReportCopy::verdictDetail(verdict_)), inner)));
}

KitShape VerdictChoice::focusShape() const { return KitShape::rounded(QRectF(rect()), Radius::m); }

void VerdictChoice::paintEvent(QPaintEvent*) {
  const Look now = look();
  const bool highContrast = state().highContrast;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(now.opacity);
  // A pen draws half its width on each side of the path. Insetting by that half, 0.75 for the 1.5
  // border, keeps the whole stroke inside the widget.
  const QRectF bounds = QRectF(rect()).adjusted(now.borderWidth / 2, now.borderWidth / 2,
                                                -now.borderWidth / 2, -now.borderWidth / 2);
  QPainterPath shape;
  shape.addRoundedRect(bounds, Radius::m, Radius::m);
  painter.fillPath(shape, qColor(Brand::creamColor, now.fillOpacity));
  painter.setPen(QPen(qColor(Brand::creamColor, now.borderOpacity), now.borderWidth));
  painter.drawPath(shape);

  const double line = titleHeight();
  const QRectF mark(kPadding, kPadding + (line - kMark) / 2, kMark, kMark);
  const BrandColor toneColor = tone(verdict_);
  if (selected_) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(toneColor));
    // Insetting the 13-unit mark by 3 on each side leaves a dot of 7 inside the ring.
    painter.drawEllipse(mark.adjusted(3, 3, -3, -3));
  }
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(selected_ ? qColor(toneColor) : qColor(TextLevel::tertiaryColor(highContrast)),
                      1.2));
  // 0.6 is half the pen's 1.2, so the ring's outer edge meets the mark's box.
  painter.drawEllipse(mark.adjusted(0.6, 0.6, -0.6, -0.6));

  painter.setFont(qFont(kTitleFont));
  painter.setPen(qColor(Brand::creamColor));
  // The title starts at 12 + 13 + 8 = 33; at a width of 150 it gets 105 and ends at 138, one
  // padding from the edge.
  const QRectF titleBox(kPadding + kMark + 8, kPadding, width() - 2 * kPadding - kMark - 8, line);
  painter.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft, text());

  painter.setFont(qFont(kDetailFont));
  painter.setPen(qColor(Brand::stoneColor));
  const QRectF detailBox(kPadding, kPadding + line + kLineGap, width() - 2 * kPadding,
                         height() - 2 * kPadding - line - kLineGap);
  painter.drawText(detailBox, Qt::TextWordWrap | Qt::AlignTop | Qt::AlignLeft,
                   qs(RunReportCopy::verdictDetail(verdict_)));
}

}  // namespace ombrel
