#include "ui/game/facts_line.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include "ui/kit/environment.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

constexpr const char* separator = "\u2003\u2003";

QFont lineFont() { return qFont(TextStep::callout.font(FontWeight::regular)); }

// Lays the runs out over as many lines as the width needs; the height they take.
double layOut(QTextLayout& layout, double width) {
  layout.beginLayout();
  double y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  return y;
}

}  // namespace

std::vector<FactsLine::Run> FactsLine::runs(const std::optional<std::string>& hint,
                                            const std::optional<std::string>& played,
                                            bool highContrast) {
  std::vector<Run> out;
  if (hint) out.push_back({*hint, TextLevel::secondaryColor});
  if (hint && played) out.push_back({separator, TextLevel::secondaryColor});
  if (played) out.push_back({*played, TextLevel::tertiaryColor(highContrast)});
  return out;
}

FactsLine::FactsLine(QWidget* parent) : QWidget(parent) {
  setObjectName("factsLine");
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void FactsLine::setTexts(std::optional<std::string> hint, std::optional<std::string> played) {
  if (hint == hint_ && played == played_) return;
  hint_ = std::move(hint);
  played_ = std::move(played);
  setAccessibleName(QString::fromStdString(text()));
  updateGeometry();
  update();
}

std::string FactsLine::text() const {
  std::string whole;
  for (const Run& run : runs(hint_, played_, false)) whole += run.text;
  return whole;
}

QSize FactsLine::sizeHint() const {
  const QFontMetrics metrics(lineFont());
  return {metrics.horizontalAdvance(QString::fromStdString(text())) + 1,
          text().empty() ? 0 : metrics.height()};
}

int FactsLine::heightForWidth(int width) const {
  if (text().empty()) return 0;
  QTextLayout layout(QString::fromStdString(text()), lineFont());
  return static_cast<int>(std::ceil(layOut(layout, std::max(1, width))));
}

void FactsLine::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::ParentChange) update();
  QWidget::changeEvent(event);
}

void FactsLine::paintEvent(QPaintEvent*) {
  const std::vector<Run> parts = runs(hint_, played_, Environment::of(this).highContrast());
  if (parts.empty()) return;
  QString whole;
  QList<QTextLayout::FormatRange> formats;
  for (const Run& run : parts) {
    const QString piece = QString::fromStdString(run.text);
    QTextLayout::FormatRange range;
    range.start = static_cast<int>(whole.size());
    range.length = static_cast<int>(piece.size());
    range.format.setForeground(qColor(run.color));
    formats.push_back(range);
    whole += piece;
  }
  QTextLayout layout(whole, lineFont());
  layout.setFormats(formats);
  layOut(layout, width());
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  layout.draw(&painter, QPointF(0, 0));
}

}  // namespace ombrel
