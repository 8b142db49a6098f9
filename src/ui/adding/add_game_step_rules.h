// What the add-game sheet's chooser and done step show, worked out without widgets: the
// applications games can be brought over from, their found texts and symbols, whether Steam is
// ready, and the done step's explanation and Play button.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/game_item.h"
#include "library/adding/add_game_rows.h"
#include "model/view/store_item.h"

namespace ombrel {

namespace AddGameSymbol {
inline constexpr const char* steam = "cart";
inline constexpr const char* installer = "shippingbox";
inline constexpr const char* folder = "folder";
inline constexpr const char* otherApp = "square.grid.2x2";
}  // namespace AddGameSymbol

namespace AddGameChooserRules {

// "CrossOver" first, always, then each other application of the candidates once, in their order.
std::vector<std::string> bringOverApps(const std::vector<ImportCandidateItem>& candidates);
// The candidates of one application, in their order.
std::vector<ImportCandidateItem> candidatesOf(const std::vector<ImportCandidateItem>& candidates,
                                              const std::string& app);
// How many games were found in the application and what copying them costs.
std::string foundText(const std::string& app, const std::vector<ImportCandidateItem>& ofApp);
std::string bringOverSymbol(const std::string& app);
// The bring-over step's header line: the sharing sentence only where every chosen copy shares
// its data, then who keeps the originals (`app`, or the folder the player chose when none).
std::string bringOverDetail(const std::vector<ImportCandidateItem>& chosen,
                            const std::optional<std::string>& app);
// Set up unless Steam is missing from the list, not set up, or being set up.
bool steamIsSetUp(const std::vector<StoreItem>& stores);
std::string untestedFootnote();
std::string dropFootnote();

}  // namespace AddGameChooserRules

namespace AddGameDoneRules {

std::string explanation(const std::optional<GameItem::Support>& support);
// No Play while the game's label blocks play or its page offers no action; none for a game
// the view state doesn't hold yet.
bool showsPlay(const GameItem* game);
bool blocksPlay(const GameItem* game);

}  // namespace AddGameDoneRules

}  // namespace ombrel
