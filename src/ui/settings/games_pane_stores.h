// The stores part of the settings window's Games pane: one row per store with where it stands
// and the action that fits it, the Battle.net editions the library lists where the mainland
// China edition is in play, and each store's switch for finding the network proxy by itself.
// The rows follow the store panel's rules; every action is a model operation.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/store.h"
#include "model/view/issue.h"
#include "model/view/pending_prompts.h"
#include "model/view/store_item.h"
#include "ui/kit/help_buttons.h"
#include "ui/library/store_panel.h"

namespace ombrel {

class IssueCatalog;
class SettingsGroup;
struct ViewState;

// What the pane shows of the stores, read from a view state; compared to decide a rebuild.
struct GamesPaneStores {
  struct Row {
    StoreItem item;
    // The short status: a set-up's own step while it runs.
    std::string status;
    // The issue a store that needs attention names, or the one that keeps a store that is not
    // set up from being set up.
    std::optional<Issue> issue;
    // A running set-up that may be called off.
    bool cancellable = false;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> rows;
  // Per shown store: whether its Windows programs find the proxy by themselves.
  std::map<Store, bool> proxy;
  bool macFindsProxy = false;
  StoreChoiceState choice;
  bool operator==(const GamesPaneStores&) const = default;

  static GamesPaneStores of(const ViewState& view, const IssueCatalog* issues);
  // The editions are a choice only once the China edition is in play: suggested, listed or
  // set up.
  bool offersEditions() const;
  // A store row's explanation under its title.
  static std::string explanation(const Row& row);
};

// What the rows ask of the model: the store panel's operations, the proxy switch and the
// Battle.net editions.
struct GamesPaneActions {
  StoreOperations stores;
  std::function<void(bool on, Store store)> setProxyAutoDetect;
  std::function<void(BattlenetRegion region, bool shown)> setBattlenetRegion;
  // Opens Help at the proxy row's topic; no help button without it.
  ShowHelp showHelp;
};

namespace gamesPane {

// One row per store, in the view state's order.
void addStoreRows(SettingsGroup& rows, const GamesPaneStores& facts,
                  const GamesPaneActions& actions);
// The Battle.net regions row, and a switch per edition where there is a choice.
void addEditionRows(SettingsGroup& rows, const GamesPaneStores& facts,
                    const GamesPaneActions& actions);
// The proxy row with what this system's own settings do, then a switch per store.
void addProxyRows(SettingsGroup& rows, const GamesPaneStores& facts,
                  const GamesPaneActions& actions);
// "Battle.net" for the global edition, "Battle.net (China)" for the other.
std::string editionTitle(BattlenetRegion region);

}  // namespace gamesPane

}  // namespace ombrel
