// The library window's root while a demo scene runs: the view the scene asks for on the
// brand's canvas, the scene's accessibility overrides for everything below it, and the window
// look the scene asks for. A scene whose view is not built yet shows a plain placeholder in
// the same chrome, so every scene of the catalogue can be opened and pictured.
#pragma once

#include <QWidget>
#include <memory>

#include "demo/demo_scene.h"

class QEvent;
class QPaintEvent;
class QResizeEvent;

namespace ombrel {

class AppModel;

// The window look of a scene. The library look leaves the window as the library window
// makes it; the settings look gives it the title and an opaque title strip drawn at the top
// of the root, since the desktop's own title bar is in no picture of the window.
namespace DemoWindowChrome {

// The title strip's height in points.
inline constexpr int titleBarHeight = 28;

// Restyles the window for the look; doing it again changes nothing.
void dress(QWidget* window, const DemoScene::Window& look);

}  // namespace DemoWindowChrome

// The stand-in for a view that is not built yet: the scene's id and a plain note.
class DemoPlaceholder final : public QWidget {
 public:
  explicit DemoPlaceholder(const QString& sceneID, QWidget* parent = nullptr);
};

class DemoRoot final : public QWidget {
 public:
  // The model is the one the library window holds; the dump and the library root read it.
  DemoRoot(DemoScene scene, std::shared_ptr<AppModel> model, QWidget* parent = nullptr);

  const DemoScene& scene() const { return scene_; }
  // The model the window holds; a scene's own view may read it while it is made.
  const std::shared_ptr<AppModel>& model() const { return model_; }
  // The scene's view: the state dump, the scene's own view, or the placeholder.
  QWidget* content() const { return content_; }
  // The settings look's title strip; nullptr in the library look.
  QWidget* titleBar() const { return titleBar_; }
  // Where the content is placed: everything under the title strip.
  QRect contentArea() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void placeContent();

  DemoScene scene_;
  std::shared_ptr<AppModel> model_;
  QWidget* content_ = nullptr;
  QWidget* titleBar_ = nullptr;
};

}  // namespace ombrel
