/*
 * Paints rounded glass and tells its children through the panel's environment layer that they sit
 * on it, again when the environment or parent changes.
 */
#include "ui/kit/glass_panel.h"

#include <QEvent>
#include <QPainter>

namespace ombrel {

GlassPanel::GlassPanel(double cornerRadius, QWidget* parent)
    : QWidget(parent), cornerRadius_(cornerRadius) {
  setAttribute(Qt::WA_TranslucentBackground);
  updateContent();
}

void GlassPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintGlass(painter, shape(), false, Environment::of(this));
}

bool GlassPanel::event(QEvent* event) {
  bool handled = QWidget::event(event);
  if (event->type() == Environment::changedEvent() || event->type() == QEvent::ParentChange) {
    updateContent();
  }
  return handled;
}

void GlassPanel::updateContent() {
  Environment::Layer layer;
  // Read from the parent, as the panel's own environment already carries this layer.
  layer.onGlass = glassContent(Environment::of(parentWidget())).onGlass;
  Environment::adjust(this, layer);
}

}  // namespace ombrel
