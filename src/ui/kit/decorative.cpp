/*
 * The mark is a dynamic property on the widget. An accessibility factory, installed with the first
 * mark, answers for marked widgets with an element that has no role and no children and is
 * invisible.
 */
#include "ui/kit/decorative.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace ombrel {

namespace {

constexpr const char* kProperty = "ombrelDecorative";

class DecorativeAccessible final : public QAccessibleWidget {
 public:
  explicit DecorativeAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.invisible = true;
    return state;
  }
  // Agrees with child() below: widgets inside a marked one are not reached through it either.
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
};

QAccessibleInterface* decorativeAccessible(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  // Null leaves the object to Qt's other factories.
  if (widget == nullptr || !isDecorative(widget)) return nullptr;
  return new DecorativeAccessible(widget);
}

}  // namespace

void markDecorative(QWidget* widget) {
  static const bool installed = [] {
    QAccessible::installFactory(decorativeAccessible);
    return true;
  }();
  (void)installed;
  widget->setProperty(kProperty, true);
}

bool isDecorative(const QWidget* widget) { return widget->property(kProperty).toBool(); }

}  // namespace ombrel
