#include "core/game_library.h"

#include "base/path_text.h"
#include "base/unicode.h"

namespace ombrel {

GameLibrary::GameLibrary(std::vector<Game> games, std::map<GameID, GameID> aliases)
    : games_(std::move(games)), aliases_(std::move(aliases)) {
  for (std::size_t i = 0; i < games_.size(); ++i) {
    byID_.emplace(games_[i].id, i);
    for (const std::string& processName : games_[i].processNames) {
      std::vector<std::size_t>& listed = byProcessName_[Unicode::lowercased(processName)];
      if (listed.empty() || listed.back() != i) listed.push_back(i);
    }
  }
}

const GameLibrary& GameLibrary::empty() {
  static const GameLibrary library;
  return library;
}

const Game* GameLibrary::byID(const GameID& id) const {
  auto found = byID_.find(id);
  return found == byID_.end() ? nullptr : &games_[found->second];
}

const Game* GameLibrary::game(const GameID& id) const {
  if (const Game* direct = byID(id)) return direct;
  auto alias = aliases_.find(id);
  if (alias == aliases_.end()) return nullptr;
  return byID(alias->second);
}

std::vector<Game> GameLibrary::games(const BottleID& bottle) const {
  std::vector<Game> result;
  for (const Game& game : games_) {
    if (game.bottle == bottle) result.push_back(game);
  }
  return result;
}

std::vector<GameID> GameLibrary::gameIDs(std::string_view program,
                                         const std::optional<BottleID>& bottle) const {
  std::string name = Unicode::lowercased(lastPathPart(program));
  auto listed = byProcessName_.find(name);
  if (listed == byProcessName_.end()) return {};
  std::vector<GameID> first;
  std::vector<GameID> second;
  for (std::size_t index : listed->second) {
    const Game& game = games_[index];
    if (bottle && game.bottle != *bottle) continue;
    bool main = game.mainExe && Unicode::lowercased(*game.mainExe) == name;
    (main ? first : second).push_back(game.id);
  }
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace ombrel
