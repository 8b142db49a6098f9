// A small library for the all-games page's tests: five games of the player's (playing,
// installed, added, uninstalled, downloading) over two stores, and two catalog games.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/library_collections.h"
#include "model/view/view_state.h"
#include "ui/library/all_games_state.h"
#include "ui/view_store.h"

namespace ombrel::testing {

// Builds a game with full support; a caller that needs another support value sets it afterwards,
// as frost does. inLibrary defaults to true, and the two catalog games pass false, which keeps
// them off the library tab.
inline GameItem row(std::string id, std::string title, GameState state, std::optional<Store> store,
                    Origin origin, PrimaryAction primary, bool inLibrary = true) {
  GameItem made;
  made.id = std::move(id);
  made.title = std::move(title);
  made.state = std::move(state);
  made.store = store;
  made.origin = origin;
  made.primary = std::move(primary);
  made.inLibrary = inLibrary;
  made.support = Support::tuned;
  return made;
}

inline StoreItem gridStoreRow(Store store, StoreItem::State state) {
  StoreItem made;
  made.store = store;
  made.state = std::move(state);
  return made;
}

// In the recently-played order: tide (playing), peak, cinder, then the never played moon and
// harbor by title.
inline std::shared_ptr<ViewState> fixtureLibrary() {
  auto view = std::make_shared<ViewState>();
  GameItem peak = row("peak", "Hollow Peak", GameState::installed(), Store::steam, Origin::steam,
                      PrimaryAction::play());
  peak.number = 1;
  // The playtimes 7200, 600 and 50 put peak, tide and cinder in that order under "most played".
  // Moon and harbor set none, so they fall back to title order behind them.
  peak.playtime = 7200;
  peak.lastPlayed = Date{3000};
  GameItem tide = row("tide", "Brass Tide", GameState::playing(Date{4000}), Store::steam,
                      Origin::steam, PrimaryAction::showGame());
  tide.number = 2;
  tide.playtime = 600;
  // Older than peak's 3000 and cinder's 2000, so tide can't lead the recently-played order by its
  // last play; the lead has to come from its playing state.
  tide.lastPlayed = Date{100};
  GameItem moon = row("moon", "Moonfall", GameState::installed(), std::nullopt, Origin::added,
                      PrimaryAction::play());
  moon.number = 3;
  GameItem cinder = row("cinder", "Cinder Road", GameState::notInstalled(), Store::steam,
                        Origin::steam, PrimaryAction::install());
  cinder.number = 4;
  cinder.playtime = 50;
  cinder.lastPlayed = Date{2000};
  GameItem harbor = row("harbor", "Quiet Harbor", GameState::downloading(0.42), Store::gog,
                        Origin::gog, PrimaryAction::disabled("Downloading…"));
  harbor.number = 5;
  GameItem ember = row("ember", "Ember Saga", GameState::notInstalled(), Store::steam,
                       Origin::catalog, PrimaryAction::install(), false);
  ember.number = 6;
  GameItem frost = row("frost", "Frostline", GameState::notInstalled(), std::nullopt,
                       Origin::catalog, PrimaryAction::install(), false);
  frost.number = 7;
  frost.support = GameItem::Compat{"DirectX 12 · experimental", "", false};
  // Listed in an order that matches none of the sorts, so a grid that skipped sorting would fail
  // the tests.
  view->games = {peak, tide, moon, cinder, harbor, ember, frost};
  view->stores = {gridStoreRow(Store::steam, StoreItem::State::ready()),
                  gridStoreRow(Store::gog, StoreItem::State::notSetUp())};
  return view;
}

// The page's choices over collections in memory, and a view store holding the library.
struct AllGamesFixture {
  explicit AllGamesFixture(std::shared_ptr<ViewState> view = fixtureLibrary())
      : views(std::move(view)) {}

  // Edits a copy of the current snapshot and publishes that, so a snapshot already handed out
  // doesn't change under its reader.
  void publish(const std::function<void(ViewState&)>& change) {
    auto next = std::make_shared<ViewState>(views.view());
    change(*next);
    views.publish(next);
  }

  ViewStore views;
  // Has to stay declared above state: members are initialised in declaration order, and state
  // takes this pointer. Sharing it lets a test change a favourite and have the page's state see
  // it.
  std::shared_ptr<LibraryCollections> collections =
      std::make_shared<LibraryCollections>(std::nullopt);
  AllGamesState state{AllGamesState::Choices{}, collections};
};

}  // namespace ombrel::testing
