// The game library as the interface and the play flow see it: every game in display order,
// the same games by id, and the ids the player's data used to carry mapped to the ids the
// games carry now. An immutable value, shared freely between threads.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/game.h"
#include "core/identifiers.h"

namespace ombrel {

class GameLibrary {
 public:
  // No games and no aliases.
  GameLibrary() = default;
  // When two games share an id, the first is the one found by id.
  explicit GameLibrary(std::vector<Game> games, std::map<GameID, GameID> aliases = {});

  static const GameLibrary& empty();

  const std::vector<Game>& games() const { return games_; }
  const std::map<GameID, GameID>& aliases() const { return aliases_; }

  // The game filed under the id itself, aliases left aside; nullptr when none is.
  const Game* byID(const GameID& id) const;
  // The game of an id, else of the id it is an alias of (looked up once); nullptr when
  // unknown. The pointer lives as long as the library.
  const Game* game(const GameID& id) const;
  // The games whose bottle is `bottle`, in library order.
  std::vector<Game> games(const BottleID& bottle) const;
  // The games a running program belongs to, by the program's last path part compared
  // without regard to case with their process names (only games of `bottle` when given):
  // those whose main program is that name first, then the others, each in library order.
  std::vector<GameID> gameIDs(std::string_view program,
                              const std::optional<BottleID>& bottle = std::nullopt) const;

  bool operator==(const GameLibrary& other) const {
    return games_ == other.games_ && aliases_ == other.aliases_;
  }

 private:
  std::vector<Game> games_;
  // Indexes into games_: by id, and by lower-cased process name in library order.
  std::map<GameID, std::size_t> byID_;
  std::unordered_map<std::string, std::vector<std::size_t>> byProcessName_;
  std::map<GameID, GameID> aliases_;
};

}  // namespace ombrel
