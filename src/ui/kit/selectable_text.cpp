/*
 * Sets up a read-only text editor to behave like a label: no frame, no scroll bars, no background,
 * and a height that follows its lines. The size methods measure a copy of the document at the
 * width asked about, and resizeEvent() asks for a new layout when the height no longer fits.
 */
#include "ui/kit/selectable_text.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <cmath>
#include <memory>

namespace ombrel {

namespace {

int ceiling(double value) { return static_cast<int>(std::ceil(value)); }

}  // namespace

QString plainToolTip(const QString& text) {
  // Plain text goes back untouched, since escapes would show literally in it. "a<b>c" looks like
  // markup and becomes "<qt>a&lt;b&gt;c</qt>", which displays as written.
  if (!Qt::mightBeRichText(text)) return text;
  return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

SelectableText::SelectableText(const QString& text, const FontToken& font, BrandColor color,
                               QWidget* parent)
    : QTextEdit(parent) {
  setFrameShape(QFrame::NoFrame);
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  setAcceptRichText(false);
  // Tab moves on to the next control instead of being kept by the editor.
  setTabChangesFocus(true);
  // Paths have no spaces to break at; they wrap anywhere rather than run out of the card.
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document()->setDocumentMargin(0);
  setFont(qFont(font));
  document()->setDefaultFont(qFont(font));
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
  setColor(color);
  setPlainText(text);
  setAccessibleName(text);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void SelectableText::setColor(BrandColor color) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Text, qColor(color));
  palette.setColor(QPalette::Base, Qt::transparent);
  setPalette(palette);
}

int SelectableText::heightForWidth(int width) const {
  // Setting a width lays the document out again, so this is done on a copy and the text on screen
  // stays undisturbed.
  std::unique_ptr<QTextDocument> measure(document()->clone());
  measure->setTextWidth(width);
  return ceiling(measure->size().height());
}

QSize SelectableText::sizeHint() const {
  std::unique_ptr<QTextDocument> measure(document()->clone());
  // A width of -1 turns wrapping off, which gives the width of the longest line.
  measure->setTextWidth(-1);
  const QSizeF natural = measure->size();
  return QSize(ceiling(natural.width()), ceiling(natural.height()));
}

QSize SelectableText::minimumSizeHint() const {
  return QSize(0, ceiling(QFontMetricsF(font()).height()));
}

void SelectableText::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  // A new width can mean more or fewer lines: ask the layout for the height again.
  const int wanted = heightForWidth(width());
  // Asking only on a difference ends the cycle once the layout has granted the height.
  if (wanted != height()) updateGeometry();
}

}  // namespace ombrel
