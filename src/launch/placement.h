// Where each Windows program of the engine runs and what it is: a store's client, a helper
// that belongs to no game, one or more games of the library, or a program the library does
// not know. Only processes whose program lies under the runtimes folder count, so Wine
// processes of other applications are never placed; processes of the engine whose Wine
// prefix lies outside the bottles count as foreign.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/game_library.h"
#include "core/identifiers.h"
#include "core/store.h"
#include "launch/process_table.h"

namespace ombrel::Processes {

// Everything outside the process list that placement needs, so that tests can supply
// their own.
struct Sources {
  // The runtimes folder's path with a trailing "/".
  std::string runtimes;
  // The bottles folder's path with a trailing "/", then its canonical path when it differs.
  std::vector<std::string> bottleRoots;
  std::function<std::optional<std::string>(pid_t)> executable;
  // The process's WINEPREFIX.
  std::function<std::optional<std::string>(pid_t)> prefix;
  // The bottles whose Wine server runs, in the bottles folder's listing order.
  std::function<std::vector<BottleID>()> liveBottles;
  // A Windows path mapped through the bottle's drives.
  std::function<std::optional<std::filesystem::path>(std::string_view, const BottleID&)> hostPath;
  std::function<std::string(const std::filesystem::path&)> canonical;
  std::function<bool(const std::filesystem::path&, const BottleID&)> isGameFolder;

  // The live lookups: the data root's folders, the shared process information, the bottles'
  // server locks and drive links.
  static Sources live();
  // The same over the given process information.
  static Sources live(std::shared_ptr<ProcessInfo> info);
};

// Where a process runs.
struct Placement {
  // In the bottle; `via` says how that was found: "prefix", "store", "parent" or "folder".
  struct InBottle {
    BottleID bottle;
    std::string via;
    bool operator==(const InBottle&) const = default;
  };
  // In a Wine prefix that is none of the app's bottles.
  struct Foreign {
    bool operator==(const Foreign&) const = default;
  };
  // The bottle can't be told.
  struct Unknown {
    bool operator==(const Unknown&) const = default;
  };
  using Value = std::variant<InBottle, Foreign, Unknown>;

  Value value;

  static Placement inBottle(BottleID bottle, std::string via) {
    return Placement{InBottle{std::move(bottle), std::move(via)}};
  }
  static Placement foreign() { return Placement{Foreign{}}; }
  static Placement unknown() { return Placement{Unknown{}}; }

  // nullptr unless in a bottle. Not on a temporary, whose bottle would go with it.
  const BottleID* bottle() const&;
  const BottleID* bottle() const&& = delete;
  std::optional<BottleID> optionalBottle() const;
  bool isForeign() const { return std::holds_alternative<Foreign>(value); }
  // The label in the process log: `via`, "other prefix" or "none".
  std::string label() const;

  bool operator==(const Placement&) const = default;
};

// Places the processes of one scan; every answer is remembered for the rest of the scan.
class Placer {
 public:
  Placer(const std::vector<Row>& rows, Sources sources);
  // For rows whose parents were left unread: each parent is asked of `parents` when the walk
  // toward the ancestors needs it, and the row's own `parent` is not looked at.
  using ParentLookup = std::function<std::optional<pid_t>(pid_t)>;
  Placer(const std::vector<Row>& rows, Sources sources, ParentLookup parents);

  Placement placement(pid_t pid);

  // nullptr for a pid that is not among the rows.
  const Row* row(pid_t pid) const;
  const Sources& sources() const { return sources_; }

 private:
  bool isEngineProcess(pid_t pid) const;

  std::unordered_map<pid_t, Row> byPID_;
  Sources sources_;
  std::unordered_map<pid_t, Placement> known_;
  ParentLookup parents_;
};

// The folder of a game that was added directly: the canonical path of its install folder
// with a trailing "/", lower-cased.
struct FolderRoot {
  GameID game;
  BottleID bottle;
  std::string path;
  bool operator==(const FolderRoot&) const = default;
};

// The bottle of a WINEPREFIX value: the first part below one of the roots, tried on the
// standardised path and then on its canonical form.
std::optional<BottleID> bottle(std::string_view prefixValue, const std::vector<std::string>& roots);

// The name ends with ".exe" or ".tmp" (without regard to case).
bool isWindowsProgram(std::string_view name);
// A Wine, store or overlay helper that belongs to no game; never a game's program.
bool isHelperProgram(std::string_view name);
bool isAntiCheatHelper(std::string_view name);

// The store whose client program has this name: with a bottle, the store whose own bottle
// it is; otherwise one of the three built-in stores. The client of a store with a
// description counts only in that store's own bottle.
std::optional<Store> clientStore(std::string_view program, const std::optional<BottleID>& bottle);
// The store one of whose session programs the command runs, from that store's client folder
// in its own bottle.
std::optional<Store> sessionStore(std::string_view command, const BottleID& bottle);

// Lower-cased lists of each store.
std::vector<std::string> clientNames(Store store);
// Windows folders such as "c:\program files (x86)\steam\".
std::vector<std::string> clientFolders(Store store);
std::vector<std::string> steamappsFolders(Store store);

// Game folders (game id to its lower-cased canonical folder, or none) worked out once per
// scan.
using FolderCache = std::map<GameID, std::optional<std::string>>;

// Of several games a program's name matched, those whose install folder holds the program
// deepest.
std::vector<GameID> narrowByFolder(const std::vector<GameID>& candidates, std::string_view command,
                                   const GameLibrary& library, const Sources& sources,
                                   FolderCache& cache);

// The folders of the games that were added directly, in library order.
std::vector<FolderRoot> folderRoots(const GameLibrary& library, const Sources& sources);
// The game whose folder holds the program deepest, in the bottle (any bottle when none).
struct FolderMatch {
  GameID game;
  BottleID bottle;
  bool operator==(const FolderMatch&) const = default;
};
std::optional<FolderMatch> folderMatch(std::string_view command,
                                       const std::optional<BottleID>& bottle,
                                       const std::vector<FolderRoot>& roots,
                                       const GameLibrary& library, const Sources& sources);

// Whether a folder is specific enough to stand for one game: not a shared folder of the
// bottle's drive C, not the data root or inside it, not the file system's top, a disk's or
// a home folder's root, and not the user's home folder or a folder directly inside it.
bool isGameFolder(const std::filesystem::path& folder, const BottleID& bottle);

// What one row is, as the scan applies it.
struct Outcome {
  enum class Kind { ignored, client, helper, game, unknownProgram };

  Kind kind = Kind::ignored;
  // The client's store.
  std::optional<Store> store;
  // The games of a game outcome, best first.
  std::vector<GameID> candidates;
  Placement placement = Placement::unknown();
  // For an unknown program in a bottle: the store whose session program it is.
  std::optional<Store> sessionStore;
  // "store", "helper", "unknown" or "game " and the first candidate's id.
  std::string kindText;
};

// Classifies the rows of one scan in turn; holds the scan's folder cache and roots.
class Classifier {
 public:
  // With `placeHelpers`, helpers are placed too (for the process log).
  Classifier(const GameLibrary& library, Placer& placer, bool placeHelpers);

  Outcome classify(const Row& row);

 private:
  const GameLibrary& library_;
  Placer& placer_;
  bool placeHelpers_;
  FolderCache folders_;
  std::optional<std::vector<FolderRoot>> roots_;
};

}  // namespace ombrel::Processes
