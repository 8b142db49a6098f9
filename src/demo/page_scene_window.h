// The library window on its home over a scene's state, with the game page in the home
// stage's hero place and the launch overlay over it, as the app assembles them. The scene's
// clock is the demo clock. The page's controls reach the model of the window the scene shows
// in, when there is one; the page's facts come from the scene's state, never from files, and
// closing the tuning session line takes the notice out of the state shown.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "demo/demo_scene.h"
#include "model/view/view_state.h"
#include "ui/library/launch_landing.h"
#include "ui/library/library_ui_state.h"

class QResizeEvent;

namespace ombrel {

class AppModel;
class GamePageView;
class LaunchOverlay;
class LibraryWindowRoot;
class ViewStore;
struct GamePageCalls;

// The page the window opens on, the search the command palette opens with (any text, the
// empty one too, opens the palette), and the launch that has just landed on the home.
struct PageSceneOpening {
  LibraryUIState::Route route = LibraryUIState::Route::home;
  std::optional<std::string> query;
  std::optional<LaunchLanding> landing;
};

class PageSceneWindow : public QWidget {
 public:
  using Opening = PageSceneOpening;

  // `learnedShaders` stands in for the games' pipeline caches: learned counts by game id.
  PageSceneWindow(const ViewState& state, std::shared_ptr<AppModel> model,
                  QWidget* parent = nullptr,
                  std::map<std::string, std::int64_t> learnedShaders = {},
                  std::function<void(GamePageCalls&)> adjust = {}, Opening opening = {});
  ~PageSceneWindow() override;

  // A scene's root: the window over the state, with the model of the demo root it shows in.
  // `adjust` puts the scene's own answers in place of the model's (run changes, thanks).
  static DemoRootKind root(ViewState state,
                           std::map<std::string, std::int64_t> learnedShaders = {},
                           std::function<void(GamePageCalls&)> adjust = {});
  // The window over the state, opened as asked.
  static DemoRootKind root(ViewState state, Opening opening);

  LibraryWindowRoot* library() const { return root_; }
  GamePageView* page() const { return page_; }
  LaunchOverlay* overlay() const { return overlay_; }

  QSize sizeHint() const override { return {1280, 820}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::unique_ptr<ViewStore> views_;
  LibraryWindowRoot* root_ = nullptr;
  GamePageView* page_ = nullptr;
  LaunchOverlay* overlay_ = nullptr;
};

}  // namespace ombrel
