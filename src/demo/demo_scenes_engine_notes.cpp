/*
 * Builds the scenes for the note that a game runs on another engine than the one asked for. A
 * Subject says which game and store a scene is about, and scene() puts it into the base state,
 * applies a change to the game, sets its store to match and adds the note. The change is a
 * function: starting() gives one for a launch, playingScene() one for a running game. The game
 * must be changed before the store is set, because the store's state depends on whether the game
 * plays.
 */
#include <functional>
#include <optional>
#include <string>

#include "core/localizer.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/demo_scenes_page.h"
#include "model/app_model.h"

// The note that a game runs on another engine this time, because its Windows environment
// already had a session on that engine: for a store whose client was open, one whose client was
// closed, and a game of no store, each while starting and while playing.
namespace ombrel {
namespace {

constexpr const char* runningEngine = "ombrel-20261028.116-r1";
constexpr const char* wantedEngine = "Experimental (ombrel-20261111.1-dev)";

// The game a scene is about, with the store it belongs to; no store means a game of its own.
// storeOpen says whether the store's client was open before the game started.
struct Subject {
  std::string id;
  std::optional<Store> store;
  bool storeOpen = false;
  // A game of its own, added after the catalogue's; none for a catalogue game.
  std::optional<GameItem> game;
};

// The number is counted up from the next free one, so two such games need different values of
// numberAbove; the callers pass 1 and 2.
GameItem subjectGame(std::string id, Origin origin, std::optional<Store> store,
                     std::int64_t numberAbove) {
  GameItem game;
  game.id = std::move(id);
  game.title = "Northern Citadel: The Long Road Home";
  game.number = DemoFixtures::nextGameNumber() + numberAbove;
  game.origin = origin;
  game.store = store;
  game.support =
      DemoFixtures::compatLabel(CompatVerdict::shouldRun, {GraphicsAPI::d3d11}, false);
  game.art = GameItem::Art::label();
  game.state = GameState::installed();
  game.primary = PrimaryAction::play();
  game.inLibrary = true;
  game.playtime = 18'000;
  game.lastPlayed = DemoPage::before(93'600);
  game.firstSession = false;
  return game;
}

// Brings no game of its own, because the base state already lists this one.
Subject overwatch() { return {"overwatch-2", Store::battlenet, true, std::nullopt}; }

Subject storeClosed() {
  return {"steam:engine-note", Store::steam, false,
          subjectGame("steam:engine-note", Origin::steam, Store::steam, 1)};
}

Subject added() {
  return {"added-engine-note", std::nullopt, false,
          subjectGame("added-engine-note", Origin::added, std::nullopt, 2)};
}

// Everything is added to a fresh base state. A subject's own game has to be in the list before the
// edit, which finds it by ID.
DemoScene scene(std::string id, const Subject& subject,
                const std::function<void(GameItem&)>& change) {
  ViewState state = DemoFixtures::baseState();
  if (subject.game) {
    std::vector<GameItem> games = state.games.rows();
    games.push_back(*subject.game);
    state.games = std::move(games);
  }
  state.selectedID = subject.id;
  DemoPage::edit(state, subject.id, [&](GameItem& game) {
    change(game);
    // The label rows are made from the game, so they come after the change.
    game.labelRows = DemoFixtures::labelRows(game, true);
  });
  const GameItem* game = state.game(subject.id);
  if (subject.store) {
    const bool playing = game && game->state.is<GameState::Playing>();
    // A playing game means its store is open, even if it was closed before. For Steam with
    // storeOpen false, the starting scene gets ready and the playing scene gets open.
    const StoreItem::State storeState =
        playing || subject.storeOpen ? StoreItem::State::open() : StoreItem::State::ready();
    for (StoreItem& row : state.stores) {
      if (row.store != *subject.store) continue;
      // The row is made anew, so apart from store and state its fields return to their defaults.
      row = StoreItem{.store = row.store, .state = storeState};
    }
  }
  const std::string title = game ? game->title : std::string();
  // The note uses storeOpen and not the store's state above, so it still tells a closed client
  // from an open one once the game plays.
  state.sessionEngineNotes[subject.id] =
      AppModel::sharedEngineNotice({.title = title,
                                    .store = subject.store,
                                    .used = AppModel::engineLabel(runningEngine),
                                    .requested = AppModel::engineLabel(wantedEngine),
                                    .clientOpen = subject.storeOpen});
  return DemoPage::scene(std::move(id), std::move(state));
}

// The progress moves into the returned function, which therefore does not depend on the caller's
// value and can be run more than once.
std::function<void(GameItem&)> starting(LaunchProgress progress) {
  return [progress = std::move(progress)](GameItem& game) {
    game.state = GameState::starting(progress);
    game.primary = PrimaryAction::disabled(localized("Starting\u2026"));
  };
}

LaunchProgress launch(std::vector<LaunchProgress::Step> steps, LaunchProgress::Step current,
                      double startedAgo, bool storeOpen, bool storeStarting) {
  LaunchProgress progress = DemoPage::progress(std::move(steps), std::move(current), startedAgo);
  progress.requestSent = true;
  progress.storeOpen = storeOpen;
  progress.storeStarting = storeStarting;
  return progress;
}

// The steps name Battle.net and its client counts as open, so this fits a subject of that store;
// the launches of the others are written out in the list.
DemoScene launchScene(std::string id, const Subject& subject, double startedAgo) {
  return scene(std::move(id), subject,
               starting(launch({LaunchProgress::Step::preparingShaders(),
                                LaunchProgress::Step::openingStore(Store::battlenet),
                                LaunchProgress::Step::startingGame()},
                               LaunchProgress::Step::startingGame(), startedAgo, true, false)));
}

DemoScene playingScene(std::string id, const Subject& subject, double sinceAgo) {
  return scene(std::move(id), subject, [sinceAgo](GameItem& game) {
    game.state = GameState::playing(DemoPage::before(sinceAgo));
    game.primary = PrimaryAction::showGame();
    game.lastPlayed = DemoFixtures::now();
  });
}

}  // namespace

std::vector<DemoScene> DemoScenes::engineNotes() {
  static const std::vector<DemoScene> scenes = [] {
    // Used by two scenes each. A scene copies the game into its own state, so the change made for
    // one does not reach the other.
    const Subject steam = storeClosed();
    const Subject own = added();
    return std::vector<DemoScene>{
        launchScene("launch-engine-note", overwatch(), 9),
        launchScene("launch-engine-note-slow", overwatch(), 41),
        playingScene("playing-engine-note", overwatch(), 200),
        scene("launch-engine-note-store-closed", steam,
              starting(launch({LaunchProgress::Step::preparingShaders(),
                               LaunchProgress::Step::openingStore(Store::steam),
                               LaunchProgress::Step::startingGame()},
                              LaunchProgress::Step::openingStore(Store::steam), 9, false, true))),
        playingScene("playing-engine-note-store-closed", steam, 740),
        scene("launch-engine-note-added", own,
              starting(launch({LaunchProgress::Step::preparingShaders(),
                               LaunchProgress::Step::startingGame()},
                              LaunchProgress::Step::startingGame(), 9, false, false))),
        playingScene("playing-engine-note-added", own, 2'540),
    };
  }();
  return scenes;
}

}  // namespace ombrel
