// How much disk space games and Windows environments take, in allocated blocks: game sizes
// for the library and the report of the storage view. Keeps no state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "base/date.h"
#include "core/game.h"
#include "core/library_file.h"

namespace ombrel::DiskUsage {

struct Measured {
  std::int64_t bytes = 0;
  Date at;
  bool operator==(const Measured&) const = default;
};

struct Item {
  struct Environment {
    BottleID bottle;
    bool operator==(const Environment&) const = default;
  };
  struct GameFolder {
    GameID game;
    bool operator==(const GameFolder&) const = default;
  };
  struct StoreShaders {
    BottleID bottle;
    bool operator==(const StoreShaders&) const = default;
  };
  struct GameShaders {
    GameID game;
    bool operator==(const GameShaders&) const = default;
  };
  using Kind = std::variant<Environment, GameFolder, StoreShaders, GameShaders>;

  Kind kind;
  std::string title;
  std::optional<std::int64_t> bytes;
  bool mayShareSpace = false;

  // "environment:", "game:", "shaders:" or "game-shaders:" and the bottle or game id.
  std::string id() const;
  bool operator==(const Item&) const = default;
};

struct Report {
  std::vector<Item> environments;
  std::vector<Item> games;
  std::vector<Item> shaderCaches;
  std::vector<Item> all() const;
  bool operator==(const Report&) const = default;
};

// Where a stored location is now, in its bottle; the adding flow's resolver in the app.
using Resolve =
    std::function<std::optional<std::filesystem::path>(const HostPath&, const BottleID&)>;
// The location as stored, when something is there.
std::optional<std::filesystem::path> plainResolve(const HostPath& path, const BottleID& bottle);

// Allocated bytes of a file or tree, links not followed. A folder is skipped when its path
// equals an excluded one; a case-insensitive match counts only for an excluded path that is
// not itself on disk in that spelling (on Linux two spellings can be two folders).
std::int64_t bytes(const std::filesystem::path& path,
                   const std::set<std::filesystem::path>& excluding = {});

bool needsMeasuring(const LibraryEntry& entry, const Date& now);
// The entry with only what measuring reads (id, bottle, launch, install folder and the last
// size with its date): measured, it comes out as the whole entry would.
LibraryEntry toMeasure(const LibraryEntry& entry);

std::map<GameID, Measured> measure(const std::vector<LibraryEntry>& entries, const Date& now,
                                   const Resolve& resolve = plainResolve,
                                   std::stop_token stop = {});

LibraryFile apply(const std::map<GameID, Measured>& sizes, LibraryFile file);

struct ReportInputs {
  std::vector<Game> games;
  std::vector<BottleID> bottles;
  std::vector<LibraryEntry> entries;
  Resolve resolve = plainResolve;
};
Report report(const ReportInputs& inputs);

bool mayShareSpace(const Game& game);

}  // namespace ombrel::DiskUsage
