#include "ui/kit/environment.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

Q_DECLARE_METATYPE(ombrel::Environment)

namespace ombrel {

namespace {

constexpr const char* kProperty = "_ombrel_environment";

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

Environment Environment::of(const QWidget* widget) {
  for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
    QVariant value = at->property(kProperty);
    if (value.isValid()) return value.value<Environment>();
  }
  return {};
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

void Environment::withdraw(QWidget* widget) {
  if (widget == nullptr || !isProvidedBy(widget)) return;
  widget->setProperty(kProperty, QVariant());
  tellTree(widget);
}

QEvent::Type Environment::changedEvent() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

}  // namespace ombrel
