/*
 * Gives Qt's accessibility layer a tree for a view that paints its own content. The factory makes
 * a CouchViewInterface for a couch view, and that one lists real child widgets first and then one
 * CouchItemInterface per painted element. Items hold just the view and a place in its list, and
 * look the element up at each call, so a shorter list turns the later ones invalid. Pressing a
 * button item goes back to the view's press().
 */
#include "ui/couch/couch_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>
#include <map>

#include "ui/couch/couch_view.h"

namespace ombrel {

namespace {

// One painted element of a couch view, by its place in the view's list; it reads the list
// anew at every question, so it tells what the last frame showed.
class CouchItemInterface final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  CouchItemInterface(CouchView* view, int index) : view_(view), index_(index) {}

  // QPointer turns null when the view is destroyed, and a list that shrank leaves this index past
  // its end. With 3 elements, the item at index 3 is invalid until the list grows again.
  bool isValid() const override {
    return view_ && index_ < static_cast<int>(view_->accessibleItems().size());
  }
  // No QObject stands behind a painted element, so Qt finds its place through parent() and
  // window() instead.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    return view_ && view_->window() ? view_->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text kind) const override {
    const CouchAccessibleItem* shown = item();
    if (!shown) return {};
    switch (kind) {
      case QAccessible::Name: return shown->name;
      case QAccessible::Description: return shown->description;
      case QAccessible::Value: return shown->value;
      default: return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const CouchAccessibleItem* shown = item();
    if (!shown) return {};
    // Rounds outwards so the whole element is covered: x 10.4 with width 20.3 ends at 30.7, which
    // becomes x 10 with width 21.
    const QRect local = shown->rect.toAlignedRect();
    return QRect(view_->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override {
    const CouchAccessibleItem* shown = item();
    if (!shown) return QAccessible::NoRole;
    switch (shown->kind) {
      case CouchAccessibleItem::Kind::heading: return QAccessible::Heading;
      case CouchAccessibleItem::Kind::text: return QAccessible::StaticText;
      case CouchAccessibleItem::Kind::button: return QAccessible::Button;
    }
    return QAccessible::NoRole;
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    const CouchAccessibleItem* shown = item();
    if (!shown) {
      state.invalid = true;
      return state;
    }
    // The couch focus is the grid's and the card's own: no element takes the keyboard's.
    if (shown->target == CouchAccessibleItem::Target::cover ||
        shown->target == CouchAccessibleItem::Target::panelRow ||
        shown->target == CouchAccessibleItem::Target::streamingHelp) {
      state.selectable = true;
      state.selected = shown->selected;
    }
    return state;
  }

  // Headings and texts offer no action. The cast comes before the conversion to void*, because
  // with two base classes the action part lies at another address than the object.
  void* interface_cast(QAccessible::InterfaceType type) override {
    const CouchAccessibleItem* shown = item();
    if (type == QAccessible::ActionInterface && shown &&
        shown->kind == CouchAccessibleItem::Kind::button)
      return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  // Does nothing for an unknown action or an element that has gone since the reader asked.
  void doAction(const QString& action) override {
    const CouchAccessibleItem* shown = item();
    if (action != pressAction() || !shown) return;
    // The view's list changes with what the press draws: act on a copy.
    const CouchAccessibleItem pressed = *shown;
    view_->press(pressed);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // The pointer leads into the view's own list and holds only until that list changes, so each
  // method fetches it anew and none keeps it.
  const CouchAccessibleItem* item() const {
    if (!isValid()) return nullptr;
    return &view_->accessibleItems()[static_cast<std::size_t>(index_)];
  }

  QPointer<CouchView> view_;
  int index_;
};

// The view: its real child widgets (the exit button), then what it paints.
class CouchViewInterface final : public QAccessibleWidget {
 public:
  explicit CouchViewInterface(CouchView* view) : QAccessibleWidget(view, QAccessible::Client) {}
  // Items are registered apart from the view's interface, so they are removed here by id along
  // with it.
  ~CouchViewInterface() override {
    for (const auto& [index, id] : items_) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return QAccessibleWidget::childCount() + painted(); }
  // With 1 child widget and 3 painted elements, index 0 is the widget, 1 to 3 are elements 0 to 2,
  // and 4 gives null.
  QAccessibleInterface* child(int index) const override {
    const int widgets = QAccessibleWidget::childCount();
    if (index < widgets) return QAccessibleWidget::child(index);
    if (index - widgets >= painted()) return nullptr;
    return item(index - widgets);
  }
  // The reverse of child(), with the same offset. An item whose place is beyond the present list
  // gives -1; anything not among the made items is left to the widget's own lookup.
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (const auto& [index, id] : items_) {
      if (QAccessible::accessibleInterface(id) == child) {
        return index < painted() ? QAccessibleWidget::childCount() + index : -1;
      }
    }
    return QAccessibleWidget::indexOfChild(child);
  }
  // Real widgets win over painted elements. Among these the first hit in list order is taken, so
  // that order decides which of two overlapping ones is found.
  QAccessibleInterface* childAt(int x, int y) const override {
    if (QAccessibleInterface* widget = QAccessibleWidget::childAt(x, y)) return widget;
    const auto* view = static_cast<const CouchView*>(object());
    const QPointF at = view->mapFromGlobal(QPoint(x, y));
    // The panel's parts come first and lie over the covers.
    for (int i = 0; i < painted(); ++i) {
      if (view->accessibleItems()[static_cast<std::size_t>(i)].rect.contains(at)) return item(i);
    }
    return nullptr;
  }

 private:
  int painted() const {
    return static_cast<int>(static_cast<const CouchView*>(object())->accessibleItems().size());
  }
  // Keeps one interface per index, so repeated questions get the same object and indexOfChild()
  // can recognise it. Items past a shortened list stay in the map and serve again when it grows.
  QAccessibleInterface* item(int index) const {
    auto found = items_.find(index);
    if (found == items_.end()) {
      auto* made = new CouchItemInterface(static_cast<CouchView*>(object()), index);
      found = items_.emplace(index, QAccessible::registerAccessibleInterface(made)).first;
    }
    return QAccessible::accessibleInterface(found->second);
  }

  // Made on first question, one per place in the list; Qt owns them once registered.
  mutable std::map<int, QAccessible::Id> items_;
};

// Returning null leaves the object to Qt's other factories. The name is a first filter; the
// dynamic_cast decides whether it is a couch view.
QAccessibleInterface* couchFactory(const QString&, QObject* object) {
  if (auto* view = qobject_cast<QWidget*>(object); view && view->objectName() == "couchView") {
    if (auto* couch = dynamic_cast<CouchView*>(view)) return new CouchViewInterface(couch);
  }
  return nullptr;
}

}  // namespace

namespace CouchAccessible {

// The static's initialiser runs once, so further calls don't register the factory again.
void install() {
  static const bool installed = [] {
    QAccessible::installFactory(couchFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace CouchAccessible

}  // namespace ombrel
