/*
 * Builds view states and scenes for a store added beside the base ones, in two situations: the
 * sources page of onboarding, and the home page with one installed game. Each scene builder first
 * makes its plain ViewState, then wraps it, so the states can also be used without a scene.
 */
#include "demo/demo_added_stores.h"

#include "core/library_entry.h"
#include "core/localizer.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_onboarding.h"
#include "demo/demo_scenes.h"
#include "demo/demo_scenes_page.h"

namespace ombrel::AddedStoreScenes {
namespace {

// The store's own origin; both Battle.net editions are Battle.net's.
Origin originOf(Store store) {
  if (store == Store::battlenet || store == Store::battlenetCN) return Origin::battlenet;
  // A store whose raw value names no origin falls back to the catalogue's.
  return origin::fromRaw(rawValue(store)).value_or(Origin::catalog);
}

}  // namespace

ViewState onboardingState(Store store, bool blocked) {
  ViewState state;
  state.mac = DemoOnboarding::machine();
  state.onboarding = OnboardingState::sources;
  StoreItem added{.store = store, .state = StoreItem::State::notSetUp()};
  if (blocked) added.setUpBlockedBy = IssueCode::installerSignerUnknown;
  state.stores = {StoreItem{.store = Store::battlenet, .state = StoreItem::State::notSetUp()},
                  StoreItem{.store = Store::steam, .state = StoreItem::State::notSetUp()},
                  std::move(added)};
  state.games = DemoOnboarding::catalogueBeforeSetUp();
  return state;
}

DemoScene onboarding(std::string id, Store store, bool blocked,
                     std::set<OnboardingSource> chosen) {
  // The same state feeds both the root and the plan, so the page and the scene around it agree.
  const ViewState state = onboardingState(store, blocked);
  return DemoScenes::planned(std::move(id), DemoScene::defaultSize,
                             DemoOnboarding::root(std::move(chosen), state), state);
}

DemoScene onboardingUnverified(std::string id, Store store) {
  return onboarding(std::move(id), store, true, {OnboardingSource::steam});
}

ViewState homeGameState(Store store, std::string gameID, std::string title, double playtime,
                        double lastPlayedAgo) {
  ViewState state = DemoFixtures::baseState();
  // Appended without a search for an existing row. The base state already lists Battle.net and
  // Steam, so either of those would then appear twice.
  state.stores.push_back(StoreItem{.store = store, .state = StoreItem::State::ready()});
  GameItem game;
  game.id = gameID;
  game.title = std::move(title);
  game.number = DemoFixtures::nextGameNumber();
  game.origin = originOf(store);
  game.store = store;
  game.support = Support::preview;
  game.art = GameItem::Art::label();
  game.state = GameState::installed();
  game.primary = PrimaryAction::play();
  game.inLibrary = true;
  game.playtime = playtime;
  game.lastPlayed = DemoPage::before(lastPlayedAgo);
  game.labelRows = {LabelRow{localized("Store"), store::title(store), std::nullopt}};
  // The list is replaced as a whole: rows copied out, game appended, result assigned back.
  std::vector<GameItem> games = state.games.rows();
  games.push_back(std::move(game));
  state.games = std::move(games);
  // Moved from last, since the game's own id was copied from it above.
  state.selectedID = std::move(gameID);
  return state;
}

DemoScene homeGame(std::string id, Store store, std::string gameID, std::string title) {
  // Two hours of play, last played one day before the demo clock.
  return DemoPage::scene(std::move(id),
                         homeGameState(store, std::move(gameID), std::move(title), 7'200, 86'400));
}

}  // namespace ombrel::AddedStoreScenes
