/*
 * Shows the real library window over a fixed state, with a game page and a launch overlay in its
 * home stage. The constructor copies the state into its own ViewStore, builds the window root on
 * it, and replaces the page calls that would load data with answers from the scene. The root()
 * functions wrap this as a scene root and take the model from the DemoRoot parent.
 */
#include "demo/page_scene_window.h"

#include <QResizeEvent>
#include <chrono>
#include <functional>
#include <utility>

#include "demo/demo_fixtures.h"
#include "demo/demo_root_view.h"
#include "model/app_model.h"
#include "model/ports/ui_preferences.h"
#include "services/release_notes.h"
#include "ui/game/battery_tip_line.h"
#include "ui/game/game_page_calls.h"
#include "ui/game/game_page_view.h"
#include "ui/game/launch_overlay.h"
#include "ui/kit/environment.h"
#include "ui/library/home_stage.h"
#include "ui/library/library_parts.h"
#include "ui/library/library_window_root.h"
#include "ui/library/top_bar.h"
#include "ui/library/update_bell.h"
#include "ui/view_store.h"

namespace ombrel {

namespace {

// No hover preview or landing hold runs in a picture.
class StillTimer final : public PreviewTimer {
 public:
  // The callback is dropped uncalled, so whatever waits for the timer does not happen and cancel()
  // has nothing to stop.
  void start(std::chrono::milliseconds, std::function<void()>) override {}
  void cancel() override {}
};

}  // namespace

PageSceneWindow::PageSceneWindow(const ViewState& state, std::shared_ptr<AppModel> model,
                                 QWidget* parent, std::map<std::string, std::int64_t> learnedShaders,
                                 std::function<void(GamePageCalls&)> adjust, Opening opening)
    : QWidget(parent), views_(std::make_unique<ViewStore>(std::make_shared<const ViewState>(state))) {
  setObjectName("pageSceneWindow");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  LibraryWindowRoot::Inputs inputs;
  // A plain pointer: the store must outlive the window root, which the destructor sees to.
  inputs.views = views_.get();
  inputs.model = model;
  inputs.route = opening.route;
  inputs.query = std::move(opening.query);
  inputs.landing = std::move(opening.landing);
  inputs.demo = true;
  inputs.parts = builtLibraryParts();
  inputs.preferences = std::make_shared<UIPreferencesStandIn>();
  inputs.previewTimer = std::make_unique<StillTimer>();
  inputs.landingTimer = std::make_unique<StillTimer>();
  // The window's root provides a whole environment: it keeps the scene's overrides, and
  // elapsed times and "ago" dates count from the scene's clock, so a picture never ages.
  inputs.environment = Environment::of(parent);
  inputs.environment.demoNow = DemoFixtures::now();
  root_ = new LibraryWindowRoot(std::move(inputs), this);
  root_->setMinimumSize(0, 0);
  // The bell's panel sums the notes up as the app's does.
  if (auto* bar = dynamic_cast<TopBar*>(root_->topBar()))
    bar->updateBadge()->setHeadline(&ReleaseNotesText::headline);

  // Needs the root built above, as the calls take a pointer to its ui().
  GamePageCalls calls = GamePageCalls::of(model, &root_->ui());
  // The scene's state holds the page's facts and boards as the picture shows them.
  calls.loadGamePage = nullptr;
  // Reports completion at once, so a caller waiting for the refresh goes on with the boards
  // already in the state.
  calls.refreshPlayerBoards = [](std::function<void()> done) { done(); };
  // Answers from the map before returning, so the stop token goes unused. An id not in the map
  // gives none, which differs from a stored 0.
  calls.learnedShaders = [learned = std::move(learnedShaders)](
                             const std::string& id, std::stop_token,
                             std::function<void(std::optional<std::int64_t>)> done) {
    const auto found = learned.find(id);
    done(found == learned.end() ? std::nullopt : std::optional(found->second));
  };
  calls.dismissTuningSaved = [views = views_.get()] {
    // Published states are const, so the change is made on a copy that then replaces the shown
    // one.
    auto shown = std::make_shared<ViewState>(views->view());
    shown->tuningSaved.reset();
    views->publish(std::move(shown));
  };
  // Runs after the replacements above, so a scene can override them, and before the overlay and
  // the page receive the calls.
  if (adjust) adjust(calls);
  LaunchOverlay::Calls overlayCalls;
  overlayCalls.bringStoreToFront = calls.bringStoreToFront;
  overlayCalls.skipWarmUp = calls.skipWarmUp;
  // The overlay takes its share first, because the calls are moved into the page two lines on.
  overlayCalls.battery = BatteryTipLine::callsOf(calls);
  overlay_ = new LaunchOverlay(std::move(overlayCalls));
  page_ = new GamePageView(std::move(calls));
  root_->homeStage()->setOverlayContent(overlay_);
  root_->homeStage()->setHeroContent(page_);
}

PageSceneWindow::~PageSceneWindow() {
  // The window goes before the store it reads.
  delete root_;
  root_ = nullptr;
}

DemoRootKind PageSceneWindow::root(ViewState state,
                                   std::map<std::string, std::int64_t> learnedShaders,
                                   std::function<void(GamePageCalls&)> adjust) {
  // Shared, so copies of the builder do not copy the state; each window built from it makes its
  // own.
  auto shown = std::make_shared<const ViewState>(std::move(state));
  return DemoRootKind::content([shown, learnedShaders, adjust](QWidget* parent) -> QWidget* {
    const auto* demo = dynamic_cast<DemoRoot*>(parent);
    // Under a parent that is not a DemoRoot the window gets a null model.
    return new PageSceneWindow(*shown, demo ? demo->model() : nullptr, parent, learnedShaders,
                               adjust);
  });
}

DemoRootKind PageSceneWindow::root(ViewState state, Opening opening) {
  auto shown = std::make_shared<const ViewState>(std::move(state));
  return DemoRootKind::content([shown, opening](QWidget* parent) -> QWidget* {
    const auto* demo = dynamic_cast<DemoRoot*>(parent);
    // No learned shaders and no adjust function: the lookup answers none for every id, and the
    // calls stay as the constructor sets them.
    return new PageSceneWindow(*shown, demo ? demo->model() : nullptr, parent, {}, {}, opening);
  });
}

void PageSceneWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout manages the root, so it is fitted to the window by hand on every resize.
  if (root_) root_->setGeometry(rect());
}

}  // namespace ombrel
