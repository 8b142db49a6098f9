#include "ui/kit/environment.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ombrel {

namespace {

// What widgets were given, beside them rather than in Qt properties: every paint asks up the
// parent chain, and a property lookup compares names against each class's property list.
struct Given {
  std::optional<Environment> whole;
  std::optional<Environment::Layer> layer;
  bool followsDesktop = false;
};

Environment::Desktop& desktopLook() {
  static Environment::Desktop look;
  return look;
}

void takeDesktop(Environment& environment) {
  environment.systemHighContrast = desktopLook().highContrast;
  environment.systemReduceMotion = desktopLook().reduceMotion;
}

// Widgets live on the GUI thread only.
std::unordered_map<const QObject*, Given>& given() {
  static std::unordered_map<const QObject*, Given> table;
  return table;
}

Given& givenTo(QWidget* widget) {
  auto& table = given();
  auto found = table.find(widget);
  if (found != table.end()) return found->second;
  QObject::connect(widget, &QObject::destroyed, [](QObject* gone) { given().erase(gone); });
  return table[widget];
}

const Given* givenTo(const QWidget* widget) {
  const auto& table = given();
  auto found = table.find(widget);
  return found == table.end() ? nullptr : &found->second;
}

// Whether `widget` is `root` or lies below it through its parents, windows included, as
// Environment::of() looks.
bool within(const QWidget* widget, const QWidget* root) {
  for (const QWidget* at = widget; at != nullptr; at = at->parentWidget())
    if (at == root) return true;
  return false;
}

// Tells `root` and everything below it, parents before their children. A receiver may delete,
// make or move widgets of the tree while it is told, the root included: the walk holds guarded
// pointers, reads a widget's children only once the widget has been told, and skips one that is
// gone or no longer below the root. A widget made during the walk reads the environment as it is
// now, whether the walk reaches it or not.
void tellTree(QWidget* root) {
  const QPointer<QWidget> top(root);
  std::vector<QPointer<QWidget>> waiting{top};
  // A widget moved within the tree may be waiting twice; it is told once.
  std::unordered_set<const QWidget*> told;
  while (!waiting.empty()) {
    const QPointer<QWidget> widget = std::move(waiting.back());
    waiting.pop_back();
    if (!top) return;
    if (!widget || !within(widget, top) || !told.insert(widget).second) continue;
    QEvent event(Environment::changedEvent());
    QCoreApplication::sendEvent(widget, &event);
    if (!widget) continue;
    widget->update();
    const QObjectList& children = widget->children();
    // A widget deleting its children leaves a null where each was.
    for (auto child = children.rbegin(); child != children.rend(); ++child)
      if (*child != nullptr && (*child)->isWidgetType())
        waiting.emplace_back(static_cast<QWidget*>(*child));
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
  std::vector<const Layer*> layers;
  Environment result;
  takeDesktop(result);
  if (given().empty()) return result;
  for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
    const Given* here = givenTo(at);
    if (here == nullptr) continue;
    if (here->layer) layers.push_back(&*here->layer);
    if (here->whole) {
      result = *here->whole;
      break;
    }
  }
  // Outermost first, so the nearest layer has the last word.
  for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) (*layer)->applyTo(result);
  return result;
}

bool Environment::isProvidedBy(const QWidget* widget) {
  const Given* here = widget != nullptr ? givenTo(widget) : nullptr;
  return here != nullptr && here->whole.has_value();
}

void Environment::provide(QWidget* widget, const Environment& environment) {
  if (widget == nullptr) return;
  Given& here = givenTo(widget);
  Environment provided = environment;
  if (here.followsDesktop) takeDesktop(provided);
  if (here.whole == provided) return;
  here.whole = provided;
  tellTree(widget);
}

void Environment::adjust(QWidget* widget, const Layer& layer) {
  if (widget == nullptr) return;
  Given& here = givenTo(widget);
  if (here.layer == layer) return;
  here.layer = layer;
  tellTree(widget);
}

void Environment::withdraw(QWidget* widget) {
  if (widget == nullptr) return;
  const Given* here = givenTo(static_cast<const QWidget*>(widget));
  if (here == nullptr || (!here->whole && !here->layer)) return;
  Given& held = givenTo(widget);
  held.whole.reset();
  held.layer.reset();
  tellTree(widget);
}

Environment::Desktop Environment::desktop() { return desktopLook(); }

void Environment::setDesktop(const Desktop& desktop) {
  if (desktopLook() == desktop) return;
  desktopLook() = desktop;
  std::vector<QPointer<QWidget>> following;
  for (auto& [object, here] : given()) {
    if (!here.followsDesktop || !here.whole) continue;
    takeDesktop(*here.whole);
    // The table holds widgets only: givenTo() is the one way in.
    following.emplace_back(static_cast<QWidget*>(const_cast<QObject*>(object)));
  }
  // A receiver may close a window or open one: each is told while it is still there.
  for (const QPointer<QWidget>& root : following)
    if (root) tellTree(root);
  // Windows with no environment of their own draw with the desktop's look directly; a window
  // with a parent, a popover, is told with its parent's tree.
  std::vector<QPointer<QWidget>> windows;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->parentWidget() == nullptr) windows.emplace_back(window);
  for (const QPointer<QWidget>& window : windows)
    if (window && window->parentWidget() == nullptr && !isProvidedBy(window)) tellTree(window);
}

void Environment::followDesktop(QWidget* root) {
  if (root == nullptr) return;
  Given& here = givenTo(root);
  here.followsDesktop = true;
  provide(root, here.whole.value_or(Environment{}));
}

QEvent::Type Environment::changedEvent() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

}  // namespace ombrel
