// A library window's context over a demo model that neither polls nor plays a live scene, with
// the window's state over memory-only preferences and a view store, for the views' tests.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/json_store.h"
#include "base/main_queue.h"
#include "library/library_collections.h"
#include "model/app_model.h"
#include "model/ports/demo_run.h"
#include "model/ports/ui_preferences.h"
#include "model/view/view_state.h"
#include "support/data_root.h"
#include "support/qt/qt_testing.h"
#include "ui/library/fake_preview_timer.h"
#include "ui/library/library_context.h"
#include "ui/library/library_ui_state.h"
#include "ui/view_store.h"

namespace ombrel::testing {

struct DemoWindowContext {
  // The collections are kept in the data root's "collections.json" when `collectionsOnDisk`,
  // in memory otherwise.
  DemoWindowContext(const std::string& scene, const ViewState& state,
                    bool collectionsOnDisk = false) {
    qtApp();
    collections = std::make_shared<LibraryCollections>(
        collectionsOnDisk ? std::optional(JSONStore(root / "collections.json")) : std::nullopt);
    ModelSetup setup;
    setup.main = main;
    setup.startPolling = false;
    model = AppModel::makeDemo(std::move(setup),
                               DemoRun::Scene{.id = scene, .live = false, .state = {}});
    LibraryUIState::Inputs inputs;
    inputs.allGames = std::make_shared<AllGamesState>(AllGamesState::Choices{}, collections);
    inputs.userPreferences = std::make_shared<UIPreferencesStandIn>();
    inputs.demo = std::make_shared<FixedDemoRun>();
    inputs.previewTimer = std::make_unique<FakePreviewTimer>(waits);
    ui = std::make_unique<LibraryUIState>(std::move(inputs));
    views = std::make_unique<ViewStore>(std::make_shared<const ViewState>(state));
    context = LibraryContext{views.get(), model, ui.get()};
  }

  void publish(ViewState state) {
    views->publish(std::make_shared<const ViewState>(std::move(state)));
  }

  TempDataRoot root;
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  std::shared_ptr<AppModel> model;
  std::shared_ptr<FakeWaits> waits = std::make_shared<FakeWaits>();
  std::shared_ptr<LibraryCollections> collections;
  std::unique_ptr<LibraryUIState> ui;
  std::unique_ptr<ViewStore> views;
  LibraryContext context;
};

}  // namespace ombrel::testing
