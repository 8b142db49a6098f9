// What of a floating part (a sheet, a popover, a panel, a question) is cut off, read from the
// widget tree's geometry: each visible text, label and button that is not whole inside the
// part (nor inside the shown part of a scrolling body it sits in), and each wrapped text
// given fewer lines than it needs.
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QWidget>
#include <string>
#include <vector>

#include "ui/kit/text_block.h"

namespace ombrel::testing {

inline std::vector<std::string> cutOffIn(QWidget& part) {
  std::vector<std::string> found;
  for (QWidget* child : part.findChildren<QWidget*>()) {
    if (!child->isVisibleTo(&part) || child->size().isEmpty()) continue;
    std::string what;
    auto* text = dynamic_cast<TextBlock*>(child);
    if (text) {
      what = "text \"" + text->text() + "\"";
    } else if (auto* label = qobject_cast<QLabel*>(child)) {
      what = "label \"" + label->text().toStdString() + "\"";
    } else if (auto* button = qobject_cast<QAbstractButton*>(child)) {
      what = "button \"" + button->text().toStdString() + "\"";
    } else {
      continue;
    }
    const QRect at(child->mapTo(&part, QPoint(0, 0)), child->size());
    if (!part.rect().contains(at)) {
      found.push_back(what + " lies outside");
      continue;
    }
    // Inside a scrolling body it shows without scrolling.
    for (QWidget* up = child->parentWidget(); up && up != &part; up = up->parentWidget()) {
      auto* scroll = qobject_cast<QAbstractScrollArea*>(up);
      if (!scroll) continue;
      const QRect inView(child->mapTo(scroll->viewport(), QPoint(0, 0)), child->size());
      if (!scroll->viewport()->rect().contains(inView))
        found.push_back(what + " is scrolled out of its body");
    }
    if (text && text->height() < text->heightForWidth(text->width()))
      found.push_back(what + " is shorter than its lines");
  }
  return found;
}

}  // namespace ombrel::testing
