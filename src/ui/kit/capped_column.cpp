/*
 * Answers height-for-width queries at the width the parent widget can really give its contents.
 */
#include "ui/kit/capped_column.h"

#include <QWidget>
#include <algorithm>

namespace ombrel {

int CappedColumn::capped(int width) const {
  const QWidget* holder = parentWidget();
  if (holder == nullptr) return width;
  const QMargins margins = holder->contentsMargins();
  // With a maximum width of 300 and side margins of 10, 500 becomes 280.
  return std::min(width, holder->maximumWidth() - margins.left() - margins.right());
}

int CappedColumn::heightForWidth(int width) const {
  return QVBoxLayout::heightForWidth(capped(width));
}

int CappedColumn::minimumHeightForWidth(int width) const {
  return QVBoxLayout::minimumHeightForWidth(capped(width));
}

}  // namespace ombrel
