// What the scene tests share: a scene of the catalogue shown as the app shows it (its root as
// the library window's content at the scene's size), its state dump, and its picture taken
// the way the snapshot harness takes one.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/main_queue.h"
#include "demo/demo_root_view.h"
#include "demo/demo_scene.h"
#include "demo/snapshot_harness.h"
#include "demo/view_state_dump.h"
#include "model/app_model.h"
#include "model/issue_texts.h"
#include "support/qt/qt_testing.h"

namespace ombrel::testing {

// <build>/pictures/scenes/<name>.png, where the suite leaves every scene's picture for review;
// the folder is made on first use.
inline std::filesystem::path scenePicturePath(const std::string& name) {
  std::filesystem::path path = picturePath("scenes/" + name);
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  return path;
}

// The scene a request names (an id with its modifiers and size), as the app resolves it.
inline DemoScene sceneNamed(const std::string& request) {
  std::optional<DemoScene> scene = DemoScene::named(request);
  if (!scene) ADD_FAILURE() << "no scene " << request;
  return scene.value_or(DemoScene{});
}

// The lines of a dump section: after its title line up to the next title or blank line.
inline std::vector<std::string> dumpSection(const ViewState& state, const std::string& title) {
  const std::vector<std::string> lines = ViewStateDump::lines(state, "demo scene", "/scratch");
  std::vector<std::string> section;
  auto line = std::find(lines.begin(), lines.end(), title);
  if (line == lines.end()) return section;
  for (++line; line != lines.end() && line->starts_with("  "); ++line) section.push_back(*line);
  return section;
}

// The widgets below `widget` that are a T, in tree order; by their C++ type, since not every
// view declares itself to Qt's type system.
template <class T>
std::vector<T*> childrenOf(const QWidget* widget) {
  std::vector<T*> found;
  for (QWidget* child : widget->findChildren<QWidget*>())
    if (auto* typed = dynamic_cast<T*>(child)) found.push_back(typed);
  return found;
}

// The scene in a library window at its size, shown and laid out.
class ShownScene {
 public:
  explicit ShownScene(const DemoScene& scene) : scene_(scene) {
    qtApp();
    root_ = new DemoRoot(scene_, nullptr, &window_);
    window_.setCentralWidget(root_);
    window_.resize(SnapshotHarness::pointSize(scene_.size));
    window_.show();
    QApplication::processEvents();
  }

  const DemoScene& scene() const { return scene_; }
  DemoRoot& root() { return *root_; }
  QMainWindow& window() { return window_; }
  template <class View>
  View* content() {
    return dynamic_cast<View*>(root_->content());
  }

  // Written as the harness writes it, under <build>/pictures/scenes/<id>.png.
  void picture() {
    QApplication::processEvents();
    const std::optional<std::string> failure =
        SnapshotHarness::pictureFailure(&window_, scenePicturePath(scene_.id));
    EXPECT_FALSE(failure.has_value()) << failure.value_or("");
  }

 private:
  DemoScene scene_;
  QMainWindow window_;
  DemoRoot* root_;
};

// A scene over a demo model, as the app shows it: the roots that read the model get one.
class ModelScene {
 public:
  explicit ModelScene(const std::string& id) : scene_(sceneNamed(id)) {
    qtApp();
    ModelSetup setup;
    setup.main = main_;
    // Worded as the app words its issues, so the pictures read as the app's.
    setup.ports.issues = std::make_shared<IssueTexts>();
    model_ = AppModel::makeDemo(setup, scene_.run());
    root_ = new DemoRoot(scene_, model_, &window_);
    window_.setCentralWidget(root_);
    window_.resize(SnapshotHarness::pointSize(scene_.size));
    window_.show();
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      main_->drain();
    }
  }
  const DemoScene& scene() const { return scene_; }
  DemoRoot& root() { return *root_; }
  void picture() {
    QApplication::processEvents();
    const std::optional<std::string> failure =
        SnapshotHarness::pictureFailure(&window_, scenePicturePath(scene_.id));
    EXPECT_FALSE(failure.has_value()) << failure.value_or("");
  }

 private:
  DemoScene scene_;
  std::shared_ptr<ManualMainQueue> main_ = std::make_shared<ManualMainQueue>();
  std::shared_ptr<AppModel> model_;
  QMainWindow window_;
  DemoRoot* root_;
};

}  // namespace ombrel::testing
