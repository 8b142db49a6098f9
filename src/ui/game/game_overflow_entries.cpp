/*
 * Decides which entries a game's menu lists and in what order. Each entry needs its service flag,
 * and most also need a test of the game's state, support or store. The functions keep no state, so
 * the same game, stores and services give an equal list, which lets a caller compare two lists to
 * see whether the menu changed.
 */
#include "ui/game/game_overflow_entries.h"

#include <algorithm>

#include "core/game_link_id.h"
#include "core/localizer.h"

namespace ombrel::GameOverflowEntries {
namespace {

bool blocksPlay(const GameItem& game) {
  // The pointer is null when support holds another alternative, and such a game does not count as
  // blocked.
  const auto* compat = std::get_if<GameItem::Compat>(&game.support);
  return compat && compat->blocksPlay;
}

// A store that is missing from the list, or listed in a state other than Ready or Open, gives
// false.
bool storeOpenable(const GameItem& game, const std::vector<StoreItem>& stores) {
  if (!game.store) return false;
  return std::any_of(stores.begin(), stores.end(), [&](const StoreItem& item) {
    return item.store == *game.store &&
           (item.state.is<StoreItem::State::Ready>() || item.state.is<StoreItem::State::Open>());
  });
}

// Waiting for its store, starting or playing.
bool running(const GameItem& game) {
  return game.state.is<GameState::WaitingForStore>() || game.state.is<GameState::Starting>() ||
         game.state.is<GameState::Playing>();
}

bool notInstalledStoreGame(const GameItem& game) {
  return game.inLibrary && game.storesScanned && game.store && game.origin != Origin::added &&
         game.origin != Origin::imported && game.state.is<GameState::NotInstalled>();
}

}  // namespace

bool validLinkID(const std::string& id) { return GameLinkText::validGameID(id).has_value(); }

bool canAddToApplications(const GameItem& game, bool available) {
  return available && game.inLibrary && game.state.isInstalled() && validLinkID(game.id);
}

bool offersRemoval(const GameItem& game) {
  // A store game that is neither installed nor imported depends on the last test: with
  // storesScanned still false it gets no removal entry, and an added one gets none even after the
  // scan.
  return !game.store || game.origin == Origin::imported || game.state.isInstalled() ||
         notInstalledStoreGame(game);
}

std::vector<Entry> entries(const GameItem& game, const ViewState& state, const Services& services) {
  return entriesWith(game, state.stores, services);
}

std::vector<Entry> entriesWith(const GameItem& game, const std::vector<StoreItem>& stores,
                               const Services& services) {
  std::vector<Entry> list;
  auto add = [&](Entry::Kind kind, std::string title, std::optional<std::string> tooltip = {}) {
    list.push_back({kind, std::move(title), std::move(tooltip), false});
  };
  if (services.settings) add(Entry::Kind::settings, localized("Game Settings…"));
  if (services.play && blocksPlay(game)) add(Entry::Kind::tryAnyway, localized("Try Anyway"));
  const bool installed = game.state.isInstalled();
  if (services.revealInFinder && installed)
    add(Entry::Kind::showInFinder, localized("Show in the file manager"));
  if (services.openStore && storeOpenable(game, stores))
    add(Entry::Kind::openStore, localized("Open %@", "", {store::title(*game.store)}));
  if (services.showLogs) add(Entry::Kind::showLogs, localized("Show Logs"));
  if (services.performanceSummary && installed && !running(game))
    add(Entry::Kind::performanceSummary, localized("Performance Summary…"));
  // Having a shortcut is tested first, so a game with one is never offered a second. Removing asks
  // nothing about the game's state, so the shortcut of a game no longer installed can still be
  // taken away.
  if (services.shortcutIDs.count(game.id) != 0) {
    if (services.removeShortcut)
      add(Entry::Kind::removeShortcut, localized("Remove from Applications"),
          localized("Moves %@’s entry in your desktop’s app menu, and its icon, to the Trash.",
                    "", {game.title}));
  } else if (services.addShortcut && canAddToApplications(game, services.shortcutsAvailable)) {
    add(Entry::Kind::addShortcut, localized("Add to Applications"),
        localized("Start %@ from your desktop’s app menu.", "", {game.title}));
  }
  // The same offersRemoval test decides in GameOverflowPopover::services whether the title is
  // filled in, so the two must stay in step or the row could lack its text.
  if (services.remove && offersRemoval(game))
    list.push_back({Entry::Kind::remove, services.removalTitle, std::nullopt, true});
  return list;
}

}  // namespace ombrel::GameOverflowEntries
