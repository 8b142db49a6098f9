/*
 * Builds the look-ups once in the constructor and only reads them afterwards, so copies can share
 * one Data without locking. Both indexes hold positions in games, which stay right because the
 * vector does not change again.
 */
#include "core/game_library.h"

#include "base/path_text.h"
#include "base/unicode.h"

namespace ombrel {

GameLibrary::GameLibrary() {
  // One shared empty Data, so data_ is not null here either and the look-ups need no test for it.
  static const std::shared_ptr<const Data> none = std::make_shared<const Data>();
  data_ = none;
}

GameLibrary::GameLibrary(std::vector<Game> games, std::map<GameID, GameID> aliases) {
  auto data = std::make_shared<Data>();
  data->games = std::move(games);
  data->aliases = std::move(aliases);
  for (std::size_t i = 0; i < data->games.size(); ++i) {
    data->byID.emplace(data->games[i].id, i);
    for (const std::string& processName : data->games[i].processNames) {
      std::vector<std::size_t>& listed = data->byProcessName[Unicode::lowercased(processName)];
      // Indexes arrive in rising order, so a look at the last one is enough: game 3 listing
      // "A.exe" and "a.exe" enters once.
      if (listed.empty() || listed.back() != i) listed.push_back(i);
    }
  }
  data_ = std::move(data);
}

const GameLibrary& GameLibrary::empty() {
  static const GameLibrary library;
  return library;
}

const Game* GameLibrary::byID(const GameID& id) const {
  auto found = data_->byID.find(id);
  return found == data_->byID.end() ? nullptr : &data_->games[found->second];
}

const Game* GameLibrary::game(const GameID& id) const {
  // A game's present id wins over an alias of the same text. With aliases a to b and b to c, a is
  // looked up as b and no further.
  if (const Game* direct = byID(id)) return direct;
  auto alias = data_->aliases.find(id);
  if (alias == data_->aliases.end()) return nullptr;
  return byID(alias->second);
}

std::vector<Game> GameLibrary::games(const BottleID& bottle) const {
  std::vector<Game> result;
  for (const Game& game : data_->games) {
    if (game.bottle == bottle) result.push_back(game);
  }
  return result;
}

std::vector<GameID> GameLibrary::gameIDs(std::string_view program,
                                         const std::optional<BottleID>& bottle) const {
  std::string name = Unicode::lowercased(lastPathPart(program));
  auto listed = data_->byProcessName.find(name);
  if (listed == data_->byProcessName.end()) return {};
  std::vector<GameID> first;
  std::vector<GameID> second;
  for (std::size_t index : listed->second) {
    const Game& game = data_->games[index];
    if (bottle && game.bottle != *bottle) continue;
    // This only orders games already found by process name: matches 1, 4 and 7 with 4 as the main
    // program give 4, 1, 7.
    bool main = game.mainExe && Unicode::lowercased(*game.mainExe) == name;
    (main ? first : second).push_back(game.id);
  }
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace ombrel
