/*
 * Lays out and paints up to two facts as one wrapping line of text in two colours. The two
 * optional strings are the only state: runs() turns them into coloured pieces, text() joins these,
 * and drawnText() swaps some spaces for non-breaking ones. Height, reported lines and painting
 * each build a fresh layout from drawnText() and the same font, so they break at the same places
 * for the same width.
 */
#include "ui/game/facts_line.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include "ui/kit/environment.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

// These em spaces are not the plain space that drawn() replaces, so the line can still break
// between the hint and the played text.
constexpr const char* separator = "\u2003\u2003";

QFont lineFont() { return qFont(TextStep::callout.font(FontWeight::regular)); }

// A number keeps the unit after it on its line ("2 h", "12 min"), and from `from` on each
// sentence stays on one line ("Played 4 min.", never "Played" over "4 min."), moving to the
// next line whole when it doesn't fit. The length stays the same, so the runs' ranges hold.
QString drawn(QString text, qsizetype from) {
  // Starts at 1 and stops one short of the end because both neighbours of a space are looked at.
  for (qsizetype at = 1; at + 1 < text.size(); ++at) {
    if (text[at] != u' ') continue;
    const bool unit = text[at - 1].isDigit() && text[at + 1].isLetter();
    // A space after a full stop stays breakable, so "Played 4 min. Last played today." can only
    // wrap between its two sentences.
    const bool inSentence = at > from && text[at - 1] != u'.';
    if (unit || inSentence) text[at] = QChar(0x00A0);
  }
  return text;
}

// Lays the runs out over as many lines as the width needs; the height they take.
double layOut(QTextLayout& layout, double width) {
  // Lines can only be created between beginLayout and endLayout, and each needs its width before
  // its height is known. An invalid line means the text is used up.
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
  // Unchanged texts return early, which spares the layout pass and the repaint.
  if (hint == hint_ && played == played_) return;
  hint_ = std::move(hint);
  played_ = std::move(played);
  setAccessibleName(QString::fromStdString(text()));
  updateGeometry();
  update();
}

std::string FactsLine::text() const {
  std::string whole;
  // Only the text is used here, so the contrast flag passed to runs() makes no difference.
  for (const Run& run : runs(hint_, played_, false)) whole += run.text;
  return whole;
}

QSize FactsLine::sizeHint() const {
  const QFontMetrics metrics(lineFont());
  // The preferred width fits everything on one line. With no text the height is 0, as in
  // heightForWidth, so an empty line takes no room.
  return {metrics.horizontalAdvance(QString::fromStdString(text())) + 1,
          text().empty() ? 0 : metrics.height()};
}

int FactsLine::heightForWidth(int width) const {
  if (text().empty()) return 0;
  QTextLayout layout(drawnText(), lineFont());
  return static_cast<int>(std::ceil(layOut(layout, std::max(1, width))));
}

std::vector<std::string> FactsLine::lines(int width) const {
  std::vector<std::string> out;
  if (text().empty()) return out;
  const QString whole = drawnText();
  QTextLayout layout(whole, lineFont());
  layOut(layout, std::max(1, width));
  for (int index = 0; index < layout.lineCount(); ++index) {
    const QTextLine line = layout.lineAt(index);
    // The pieces are cut from the string that was laid out, so they hold its non-breaking spaces.
    out.push_back(whole.mid(line.textStart(), line.textLength()).toStdString());
  }
  return out;
}

QString FactsLine::drawnText() const {
  // The played text is the tail of the whole, so its start is found by subtracting its length.
  // Both are counted in QString units, since the UTF-8 byte counts would differ for non-ASCII
  // text. Without a played text the start is the end of the string, and only the number-and-unit
  // rule applies.
  const QString whole = QString::fromStdString(text());
  const qsizetype played = played_ ? whole.size() - QString::fromStdString(*played_).size()
                                   : whole.size();
  return drawn(whole, played);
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
    // The ranges are counted on the text before drawn() changes it.
    range.start = static_cast<int>(whole.size());
    range.length = static_cast<int>(piece.size());
    range.format.setForeground(qColor(run.color));
    formats.push_back(range);
    whole += piece;
  }
  QTextLayout layout(drawnText(), lineFont());
  layout.setFormats(formats);
  layOut(layout, width());
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  layout.draw(&painter, QPointF(0, 0));
}

}  // namespace ombrel
