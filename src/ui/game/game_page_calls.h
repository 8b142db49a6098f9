// What the game page's controls call: the model's actions, the window's sheets and the app's
// services. An empty closure is a service the app lacks; the control that needs it is not
// offered. Every closure runs on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/primary_action.h"
#include "core/store.h"
#include "ui/library/library_ui_state.h"

namespace ombrel {

class AppModel;
struct ViewState;

struct GamePageCalls {
  std::function<void(const PrimaryAction&, const std::string& gameID)> perform;
  std::function<void(const std::string& issueID)> resolveIssue;
  std::function<void(const std::string& gameID)> showGame;
  std::function<void(const std::string& activityID)> cancelTask;
  std::function<void(Store)> bringStoreToFront;
  // Stops waiting for the game's window, or ends the launch under way.
  std::function<void(const std::string& gameID)> cancelLaunch;
  std::function<void(const std::string& gameID)> revealInFinder;
  // Brings an open client forward, else opens it.
  std::function<void(Store)> openStore;
  std::function<void()> showLogs;
  // The window's sheets: settings, run report, performance result.
  std::function<void(const LibraryUIState::Sheet&)> show;
  std::function<void(const std::string& url)> openURL;
  std::function<bool()> shortcutsAvailable;
  std::function<std::set<std::string>()> shortcuts;
  std::function<void(const std::string& gameID)> addShortcut;
  std::function<void(const std::string& gameID)> removeShortcut;
  // Asks before removing the game.
  std::function<void(const std::string& gameID, const std::string& title)> remove;
  // The removal entry's title for the game.
  std::function<std::string(const std::string& gameID, const std::optional<Store>&)> removalTitle;
  // An issue keeps the store from being set up.
  std::function<bool(const ViewState&, Store)> storeBlocked;

  // The live model (held weakly) and the window's interface state, which outlives the page.
  static GamePageCalls of(const std::shared_ptr<AppModel>& model, LibraryUIState* ui);
};

}  // namespace ombrel
