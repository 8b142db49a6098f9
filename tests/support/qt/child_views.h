// Lookups by C++ type. findChild<T>() matches on T's meta object, so for a view without its
// own Q_OBJECT it hands back any widget of the nearest base that has one, cast to T.
#pragma once

#include <QObject>
#include <QString>
#include <vector>

namespace ombrel::testing {

// The children of `root` that are a `View`, named `name` when one is given.
template <class View>
std::vector<View*> childViews(const QObject& root, const QString& name = {},
                              Qt::FindChildOptions options = Qt::FindChildrenRecursively) {
  std::vector<View*> found;
  for (QObject* child : root.findChildren<QObject*>(name, options))
    if (auto* view = dynamic_cast<View*>(child)) found.push_back(view);
  return found;
}

template <class View>
View* childView(const QObject& root, const QString& name = {},
                Qt::FindChildOptions options = Qt::FindChildrenRecursively) {
  const std::vector<View*> found = childViews<View>(root, name, options);
  return found.empty() ? nullptr : found.front();
}

}  // namespace ombrel::testing
