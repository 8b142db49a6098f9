// What removing a game will do, worked out before anything is touched: the folder that goes
// to the Trash or the uninstaller that runs, the leftovers cleaned up, how the library
// forgets the game, and what the player is told.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/identifiers.h"
#include "core/library_entry.h"
#include "platform/trash.h"

namespace ombrel {

namespace Removal {

// The game's own Windows uninstaller, as the engine's uninstaller tool lists it.
struct Uninstaller {
  std::string key;
  std::string name;
  bool operator==(const Uninstaller&) const = default;
};

struct Kind {
  struct RemoveFromLibrary {
    bool trashFolder = false;
    bool operator==(const RemoveFromLibrary&) const = default;
  };
  struct Uninstall {
    std::optional<Uninstaller> uninstaller;
    bool operator==(const Uninstall&) const = default;
  };
  std::variant<RemoveFromLibrary, Uninstall> value;
  bool operator==(const Kind&) const = default;
};

// What the save backup before a removal covers.
struct SaveTarget {
  GameID game;
  std::string title;
  BottleID bottle;
  std::filesystem::path prefix{};
  std::optional<std::int64_t> steamAppID{};
  std::optional<std::filesystem::path> installFolder{};
  std::vector<std::string> programs{};
  std::vector<std::string> productNames{};
  std::vector<std::string> publisherNames{};
  std::optional<std::filesystem::path> program{};
  bool operator==(const SaveTarget&) const = default;
};

}  // namespace Removal

struct RemovalPlan {
  struct TrashItem {
    std::filesystem::path url;
    // What was at the url when the plan was made: the run trashes only that, never what
    // took its place since (none when nothing could be looked at).
    std::optional<EntryIdentity> identity{};
    // The question the player answered found nothing at the url: whatever stands there now
    // was never confirmed and stays.
    bool absentWhenAsked = false;
    // The item as it is now.
    static TrashItem of(const std::filesystem::path& url);
    bool operator==(const TrashItem&) const = default;
  };
  struct DeleteCacheRoot {
    std::filesystem::path url;
    bool operator==(const DeleteCacheRoot&) const = default;
  };
  struct RunUninstaller {
    std::string key;
    BottleID bottle;
    bool operator==(const RunUninstaller&) const = default;
  };
  struct RemoveGameEnvironment {
    std::string exe;
    BottleID bottle;
    bool operator==(const RemoveGameEnvironment&) const = default;
  };
  struct ClearMetalCaches {
    std::vector<std::string> owners;
    bool operator==(const ClearMetalCaches&) const = default;
  };
  struct Forget {
    GameID game;
    bool tombstone = false;
    bool operator==(const Forget&) const = default;
  };
  struct LeaveLibrary {
    GameID game;
    bool operator==(const LeaveLibrary&) const = default;
  };
  using Step = std::variant<TrashItem, DeleteCacheRoot, RunUninstaller, RemoveGameEnvironment,
                            ClearMetalCaches, Forget, LeaveLibrary>;

  GameID game{};
  std::string title{};
  std::vector<Step> steps{};
  std::vector<std::string> processNames{};
  std::optional<BottleID> idleBottle{};
  bool offersFolderToTrash = false;
  std::optional<std::string> savesNote{};
  std::optional<std::int64_t> trashBytes{};
  std::optional<BottleID> bottle{};
  std::optional<std::filesystem::path> program{};
  std::optional<Removal::SaveTarget> saves{};

  std::optional<RunUninstaller> uninstallerStep() const;
  // A step changes the game's files on disk.
  bool removesFiles() const;

  // Only takes the game out of the player's own games.
  static RemovalPlan leavingLibrary(const GameID& game, std::string title,
                                    std::optional<BottleID> bottle);

  bool operator==(const RemovalPlan&) const = default;
};

namespace Removal {

// Where a stored location is now; the adding flow's resolver in the app.
using Resolve =
    std::function<std::optional<std::filesystem::path>(const HostPath&, const BottleID&)>;
std::optional<std::filesystem::path> plainResolve(const HostPath& path, const BottleID& bottle);

struct PlanInputs {
  // Every entry of the library file; the game's own may be among them.
  std::vector<LibraryEntry> context;
  // The catalog's program names; Catalog::profiles() when absent.
  std::optional<std::vector<std::string>> catalogPrograms = std::nullopt;
  Resolve resolve = plainResolve;
};

RemovalPlan plan(const LibraryEntry& entry, const Kind& kind, const PlanInputs& inputs);

// The folder a removal of the entry that trashes files would send to the Trash: the game's
// folder, or its whole Windows environment when it is the only game of an imported one; none
// for a game the app doesn't launch itself. Whether it may go is the plan's to say.
std::optional<std::filesystem::path> trashTarget(const LibraryEntry& entry,
                                                 const PlanInputs& inputs);

// What was at each place a removal would trash when the player was asked about it; none where
// nothing was.
using Confirmed = std::map<std::filesystem::path, std::optional<EntryIdentity>>;

// What the removal question finds on the disk as it is formed. It reads the disk: away from
// the main thread.
struct Asked {
  // The plan offers the game's folder to the Trash.
  bool offersFolderToTrash = false;
  // Nothing stands where a removal that trashes files would take the game's folder (or its
  // whole environment) from: nothing goes to the Trash, and the question says so.
  bool folderAbsent = false;
  Confirmed confirmed;
  bool operator==(const Asked&) const = default;
};
Asked ask(const LibraryEntry& entry, const PlanInputs& inputs);

// A plan made after the answer trashes only what the player confirmed: each item takes the
// identity the question saw at its place, and one the question found nothing at, or never
// looked at, stays whatever is there now.
void takeConfirmed(RemovalPlan& plan, const Confirmed& confirmed);

}  // namespace Removal

}  // namespace ombrel
