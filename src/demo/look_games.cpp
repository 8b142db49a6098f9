/*
 * Builds fixed library entries from a small table and appends them to a demo state. game() looks
 * an id up in the table and fills a complete GameItem from its row, and with() uses it to extend a
 * state that lacks the game.
 */
#include "demo/look_games.h"

#include <cstdint>
#include <vector>

#include "demo/demo_fixtures.h"

namespace ombrel {

namespace {

struct Row {
  const char* id;
  const char* title;
  std::optional<std::int64_t> steamAppID;
  int order;
  double playtime;
  // Seconds before the fixtures' clock, so 3 * 86'400 is three days ago.
  double lastPlayedAgo;
};

constexpr Row rows[] = {
    {"sekiro", "Sekiro: Shadows Die Twice", 814'380, 0, 52'000, 3 * 86'400},
    {"guild-wars-2", "Guild Wars 2", std::nullopt, 1, 36'000, 5 * 86'400},
    {"deadlock", "Deadlock", 1'422'450, 2, 10'800, 720},
    {"lethal-company", "Lethal Company", 1'966'720, 3, 14'400, 86'400},
    {"repo", "R.E.P.O.", 3'241'660, 4, 6'000, 2 * 86'400},
};

}  // namespace

std::optional<GameItem> LookGames::game(const std::string& id) {
  for (const Row& row : rows) {
    if (id != row.id) continue;
    GameItem game;
    game.id = row.id;
    game.title = row.title;
    // After the catalogue and the numbers the added fixture games take.
    game.number = DemoFixtures::nextGameNumber() + 20 + row.order;
    // The Steam id alone decides origin and store: a row without one, such as guild-wars-2, counts
    // as added and gets no store.
    game.origin = row.steamAppID ? Origin::steam : Origin::added;
    if (row.steamAppID) game.store = Store::steam;
    game.steamAppID = row.steamAppID;
    game.support =
        DemoFixtures::compatLabel(CompatVerdict::shouldRun, {GraphicsAPI::d3d11}, false);
    game.art = GameItem::Art::label();
    game.state = GameState::installed();
    game.primary = PrimaryAction::play();
    game.inLibrary = true;
    game.playtime = row.playtime;
    game.lastPlayed = DemoFixtures::now().adding(-row.lastPlayedAgo);
    game.firstSession = false;
    // Comes last because the labels are made from the game as filled so far.
    game.labelRows = DemoFixtures::labelRows(game, false);
    return game;
  }
  return std::nullopt;
}

ViewState LookGames::with(ViewState state, const std::string& id) {
  if (state.game(id)) return state;
  std::optional<GameItem> extra = game(id);
  if (!extra) return state;
  // Works on a plain copy of the rows, then puts the longer list back.
  std::vector<GameItem> games = state.games.rows();
  games.push_back(std::move(*extra));
  state.games = std::move(games);
  return state;
}

}  // namespace ombrel
