#include "ui/kit/environment.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>
#include <vector>

Q_DECLARE_METATYPE(ombrel::Environment)
Q_DECLARE_METATYPE(ombrel::Environment::Layer)

namespace ombrel {

namespace {

constexpr const char* kProperty = "_ombrel_environment";
constexpr const char* kLayerProperty = "_ombrel_environment_layer";

void tellTree(QWidget* widget) {
  QEvent event(Environment::changedEvent());
  QCoreApplication::sendEvent(widget, &event);
  widget->update();
  for (QWidget* child : widget->findChildren<QWidget*>()) {
    QEvent childEvent(Environment::changedEvent());
    QCoreApplication::sendEvent(child, &childEvent);
    child->update();
  }
}

}  // namespace

void Environment::Layer::applyTo(Environment& environment) const {
  if (demoHighContrast) environment.demoHighContrast = demoHighContrast;
  if (demoReduceMotion) environment.demoReduceMotion = demoReduceMotion;
  if (demoReduceTransparency) environment.demoReduceTransparency = demoReduceTransparency;
  if (onGlass) environment.onGlass = *onGlass;
  if (compact) environment.compact = *compact;
  if (popoverRows) environment.popoverRows = *popoverRows;
  if (demoNow) environment.demoNow = demoNow;
  if (artTint) environment.artTint = artTint;
}

Environment Environment::of(const QWidget* widget) {
  std::vector<Layer> layers;
  Environment result;
  for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
    QVariant layer = at->property(kLayerProperty);
    if (layer.isValid()) layers.push_back(layer.value<Layer>());
    QVariant whole = at->property(kProperty);
    if (whole.isValid()) {
      result = whole.value<Environment>();
      break;
    }
  }
  // Outermost first, so the nearest layer has the last word.
  for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) layer->applyTo(result);
  return result;
}

bool Environment::isProvidedBy(const QWidget* widget) {
  return widget != nullptr && widget->property(kProperty).isValid();
}

void Environment::provide(QWidget* widget, const Environment& environment) {
  if (widget == nullptr) return;
  QVariant old = widget->property(kProperty);
  if (old.isValid() && old.value<Environment>() == environment) return;
  widget->setProperty(kProperty, QVariant::fromValue(environment));
  tellTree(widget);
}

void Environment::adjust(QWidget* widget, const Layer& layer) {
  if (widget == nullptr) return;
  QVariant old = widget->property(kLayerProperty);
  if (old.isValid() && old.value<Layer>() == layer) return;
  widget->setProperty(kLayerProperty, QVariant::fromValue(layer));
  tellTree(widget);
}

void Environment::withdraw(QWidget* widget) {
  if (widget == nullptr) return;
  if (!widget->property(kProperty).isValid() && !widget->property(kLayerProperty).isValid()) {
    return;
  }
  widget->setProperty(kProperty, QVariant());
  widget->setProperty(kLayerProperty, QVariant());
  tellTree(widget);
}

QEvent::Type Environment::changedEvent() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

}  // namespace ombrel
