// The game library as the interface and the play flow see it: every game in display order,
// the same games by id, and the ids the player's data used to carry mapped to the ids the
// games carry now. An immutable value, shared freely between threads.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/game.h"
#include "core/identifiers.h"

namespace ombrel {

// A value that never changes once made: copies share its games and look-ups, so handing the
// library to a worker, a closure or a snapshot costs no copy of thousands of games.
class GameLibrary {
 public:
  // No games and no aliases.
  GameLibrary();
  // When two games share an id, the first is the one found by id.
  explicit GameLibrary(std::vector<Game> games, std::map<GameID, GameID> aliases = {});
  // Copies only; a move copies too, so that no library is ever left without its games.
  GameLibrary(const GameLibrary&) = default;
  GameLibrary& operator=(const GameLibrary&) = default;

  static const GameLibrary& empty();

  const std::vector<Game>& games() const { return data_->games; }
  const std::map<GameID, GameID>& aliases() const { return data_->aliases; }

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
    return data_ == other.data_ ||
           (data_->games == other.data_->games && data_->aliases == other.data_->aliases);
  }

 private:
  struct Data {
    std::vector<Game> games;
    // Indexes into games: by id, and by lower-cased process name in library order.
    std::map<GameID, std::size_t> byID;
    std::unordered_map<std::string, std::vector<std::size_t>> byProcessName;
    std::map<GameID, GameID> aliases;
  };

  std::shared_ptr<const Data> data_;
};

}  // namespace ombrel
