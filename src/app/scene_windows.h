// The windows of the app's scenes and the placeholder roots they show until their own
// interfaces arrive: plain windows for settings, the open-source notices and help, and the
// library window's placeholder (the window itself is in library_main_window.h).
#pragma once

#include <QWidget>

#include "app/library_main_window.h"

class QString;

namespace ombrel {

// A dark ground with one heading: the root of a window whose interface comes later.
class PlaceholderPage final : public QWidget {
 public:
  explicit PlaceholderPage(const QString& heading, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The library window's root for now: the app mark and the product name on the dark ground.
class LibraryPlaceholder final : public QWidget {
 public:
  explicit LibraryPlaceholder(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A top-level window around a placeholder root, without menus of its own.
class SceneWindow final : public QWidget {
 public:
  SceneWindow(const QString& title, const QString& heading, QSize size);
};

}  // namespace ombrel
