/*
 * Puts a content widget into a frameless area that scrolls only vertically and reports the
 * content's height as its own. The three size methods all rest on contentHeight, so they agree for
 * a given width, and eventFilter has the surrounding layout ask again when the content's layout
 * changes.
 */
#include "ui/kit/sheet_scroll.h"

#include <QEvent>
#include <QLayout>
#include <algorithm>

namespace ombrel {

SheetScroll::SheetScroll(QWidget* content, QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setWidget(content);
  // Taking the content fills its background; the sheet's own colour shows through instead.
  content->setAutoFillBackground(false);
}

int SheetScroll::contentHeight(int width) const {
  const QWidget* content = widget();
  if (content == nullptr) return 0;
  if (const QLayout* layout = content->layout(); layout && layout->hasHeightForWidth())
    return layout->totalHeightForWidth(width);
  if (content->hasHeightForWidth()) return content->heightForWidth(width);
  return content->sizeHint().height();
}

int SheetScroll::heightForWidth(int width) const {
  return contentHeight(width) + 2 * frameWidth();
}

QSize SheetScroll::sizeHint() const {
  const QWidget* content = widget();
  const int wanted = content ? content->sizeHint().width() : 0;
  const int width = this->width() > 0 ? this->width() : wanted;
  return {wanted, heightForWidth(width)};
}

bool SheetScroll::eventFilter(QObject* watched, QEvent* event) {
  // QScrollArea's setWidget puts this filter on the content; the base class sees each event first
  // and its answer is returned unchanged.
  const bool handled = QScrollArea::eventFilter(watched, event);
  // The content grew or shrank: the sheet around asks the body's height again.
  if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
  return handled;
}

QSize SheetScroll::minimumSizeHint() const {
  const int width = this->width() > 0 ? this->width() : sizeHint().width();
  // Content 60 high asks for 60 and content 400 high for 96, so a short body is not padded out to
  // the limit.
  return {0, std::min(shortestBody, heightForWidth(width))};
}

}  // namespace ombrel
