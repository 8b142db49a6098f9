// Marks a widget as drawing only: screen readers pass over it, as they would over an image
// without meaning. Qt has no such flag, so the widget answers as an invisible element.
#pragma once

class QWidget;

namespace ombrel {

void markDecorative(QWidget* widget);
bool isDecorative(const QWidget* widget);

}  // namespace ombrel
