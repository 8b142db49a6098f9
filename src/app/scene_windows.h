// The windows of the app's scenes and the placeholder roots they show until their own
// interfaces arrive: the library window with its menu bar, and plain windows for settings,
// the open-source notices and help.
#pragma once

#include <QMainWindow>
#include <QWidget>
#include <functional>
#include <memory>

class QString;

namespace ombrel {

class AppModel;
class LibraryRouting;
class LibraryWindow;
class ViewStore;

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

class LibraryMainWindow final : public QMainWindow {
 public:
  // `shown` runs each time the window's root appears. The model is the one every root gets.
  // With a view store and outside a demo scene the root is the library window's own; else
  // a placeholder the demo harness may replace.
  LibraryMainWindow(std::shared_ptr<AppModel> model, bool demoScene, std::function<void()> shown,
                    ViewStore* views = nullptr, std::shared_ptr<LibraryWindow> mailbox = nullptr);

  // The focused window's interface state the menus act on; none while the root is the
  // placeholder.
  LibraryRouting* routing() const { return routing_; }
  const std::shared_ptr<AppModel>& model() const { return model_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<AppModel> model_;
  std::function<void()> shown_;
  LibraryRouting* routing_ = nullptr;
  bool painted_ = false;
};

// A top-level window around a placeholder root, without menus of its own.
class SceneWindow final : public QWidget {
 public:
  SceneWindow(const QString& title, const QString& heading, QSize size);
};

}  // namespace ombrel
