// A library window's state and view store without a model, hand-made view states with
// stores, and store operations that write down what they were asked.
#pragma once

#include <QPainter>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "library/library_collections.h"
#include "model/ports/demo_run.h"
#include "model/ports/issue_catalog.h"
#include "model/ports/ui_preferences.h"
#include "model/view/view_state.h"
#include "ui/kit/tokens.h"
#include "ui/library/fake_preview_timer.h"
#include "ui/library/library_context.h"
#include "ui/library/library_ui_state.h"
#include "ui/library/store_panel.h"
#include "ui/view_store.h"

namespace ombrel::testing {

// The window's state with memory-only collections and preferences, outside a demo scene.
struct WindowState {
  // The body relies on the default member initializers below: waits, collections and preferences
  // already exist when the inputs are filled from them.
  explicit WindowState(ViewState view = {}) {
    LibraryUIState::Inputs inputs;
    inputs.allGames = std::make_shared<AllGamesState>(AllGamesState::Choices{}, collections);
    // The same preferences object goes to the window's state and, through panelContext, to the
    // panels, so a tip dismissed in one is seen by the other.
    inputs.userPreferences = preferences;
    inputs.demo = std::make_shared<FixedDemoRun>();
    inputs.previewTimer = std::make_unique<FakePreviewTimer>(waits);
    ui = std::make_unique<LibraryUIState>(std::move(inputs));
    views = std::make_unique<ViewStore>(std::make_shared<const ViewState>(std::move(view)));
    // The context holds plain pointers into views and ui, which this struct owns, so widgets built
    // from it must be gone before the struct is. The null in the middle stands for having no
    // model; a test that has one sets context.model before it builds its widgets.
    context = LibraryContext{views.get(), nullptr, ui.get()};
  }

  // Replaces the whole view state. Anything that should stay, such as the activities, must be in
  // the new state as well.
  void publish(ViewState view) {
    views->publish(std::make_shared<const ViewState>(std::move(view)));
  }

  std::shared_ptr<FakeWaits> waits = std::make_shared<FakeWaits>();
  std::shared_ptr<LibraryCollections> collections =
      std::make_shared<LibraryCollections>(std::nullopt);
  std::shared_ptr<UIPreferences> preferences = std::make_shared<UIPreferencesStandIn>();
  std::unique_ptr<LibraryUIState> ui;
  std::unique_ptr<ViewStore> views;
  LibraryContext context;
};

// The other fields keep their defaults, so a test that needs a sign-in note or a set-up blocker
// adds it to the returned row.
inline StoreItem storeRow(Store store, StoreItem::State state) {
  StoreItem item;
  item.store = store;
  item.state = std::move(state);
  return item;
}

inline ActivityItem setUpActivity(const std::string& id, Store store) {
  ActivityItem activity;
  activity.id = id;
  activity.scope = ActivityItem::Scope::store(store);
  activity.title = "Setting up " + store::title(store);
  activity.kind = ActivityItem::Kind::storeSetup;
  // Cancellable unless a test turns it off, and not marked as finished here, so the activity
  // counts as work on its store.
  activity.cancellable = true;
  return activity;
}

inline Issue storeIssue(const std::string& id, Store store, const std::string& title) {
  Issue issue;
  issue.id = id;
  // The code is the same for all issues made here. Tests tell them apart by id, store and title.
  issue.code = IssueCode::storeDidntClose;
  issue.scope = ActivityItem::Scope::store(store);
  issue.title = title;
  issue.message = "Try again in a moment.";
  return issue;
}

inline GameItem storeGame(const std::string& id, const std::string& title, Store store,
                          GameState state) {
  GameItem game;
  game.id = id;
  game.title = title;
  game.store = store;
  game.state = std::move(state);
  // Set for each game, so a test that needs one outside the library has to clear it.
  game.inLibrary = true;
  return game;
}

// Store operations that write one line per call.
struct RecordedCalls {
  // Lines in the order of the calls, each a verb and, where there is one, the raw store name or
  // the id, as in "open steam" or "cancel setup".
  std::vector<std::string> lines;
  // Empty means that nothing stands in the way of a repair; a text is the reason why it cannot
  // run.
  std::optional<std::string> steamBlocker;
  // Read once, when operations() runs. Changing it later has no effect on operations already
  // handed out.
  bool withRepair = true;

  // The functions returned keep the address of this object, so it must outlive their users and
  // must not be moved after the call.
  StoreOperations operations() {
    StoreOperations ops;
    auto note = [this](std::string line) { lines.push_back(std::move(line)); };
    ops.setUpStore = [note](Store s) { note("setUp " + std::string(rawValue(s))); };
    ops.cancelTask = [note](const std::string& key) { note("cancel " + key); };
    ops.openStore = [note](Store s) { note("open " + std::string(rawValue(s))); };
    ops.bringStoreToFront = [note](Store s) { note("front " + std::string(rawValue(s))); };
    ops.quitStore = [note](Store s) { note("quit " + std::string(rawValue(s))); };
    // With withRepair off the member is left as an empty function, which is how a panel can tell
    // that there is no repair to offer.
    if (withRepair) ops.repairSteam = [note] { note("repairSteam"); };
    // This one reads the field at each call, so a blocker set after operations() still counts.
    ops.steamRepairBlocker = [this] { return steamBlocker; };
    ops.resolveIssue = [note](const std::string& id) { note("resolve " + id); };
    ops.dismissIssue = [note](const std::string& id) { note("dismiss " + id); };
    ops.showLogs = [note] { note("logs"); };
    // The second argument is ignored, and a missing topic leaves "help " with its trailing space.
    ops.showHelp = [note](std::optional<std::string> topic, std::optional<std::string>) {
      note("help " + topic.value_or(""));
    };
    ops.exportDiagnostics = [note](const Issue& issue) { note("diagnostics " + issue.id); };
    return ops;
  }
};

// Both arguments must outlive the context: it takes a plain pointer to the view store, and its
// operations write into calls. Each call makes a new set of operations and a new issue catalog but
// shares the window's preferences.
inline StorePanelContext panelContext(WindowState& window, RecordedCalls& calls) {
  StorePanelContext context;
  context.views = window.views.get();
  context.operations = calls.operations();
  context.preferences = window.preferences;
  context.issues = std::make_shared<IssueCatalogStandIn>();
  return context;
}

// A window-sized stand-in that paints the library's canvas, so pictures show the bar as it
// sits in the window.
class CanvasHost : public QWidget {
 protected:
  // Fills the whole widget, whatever part asked to be painted, so a saved picture has no unpainted
  // area around the children.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Brand::canvasColor));
  }
};

}  // namespace ombrel::testing
