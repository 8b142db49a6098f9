// The values save backups pass between their parts: whose saves to look for (SaveTarget),
// one save folder found in a bottle (SaveLocation), what one look found (SaveScan) and the
// name keys that tie folders to a game (SaveNames).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/date.h"
#include "core/game.h"
#include "core/game_library.h"
#include "core/identifiers.h"
#include "library/removal_plan.h"

namespace ombrel {

// The removal's backup target is the same value: one type for both.
using SaveTarget = Removal::SaveTarget;

// Byte counts from files and manifests, summed without overflow: a negative size counts as
// none, and a sum past the largest count stays there.
namespace SaveSums {
std::int64_t add(std::int64_t total, std::int64_t more);
}  // namespace SaveSums

namespace SaveTargets {
// "environment:" + the bottle id: the scan for saves no game of the bottle covers.
std::string environmentID(const BottleID& bottle);
bool isEnvironment(const SaveTarget& target);
// "everything:" + the bottle id: a whole-environment backup.
std::string everythingKey(const BottleID& bottle);
bool isEverything(std::string_view key);
// A library game's target: its bottle's prefix unless another is given, its process names
// with its main program's name first when it is not among them.
SaveTarget fromGame(const Game& game, std::optional<std::filesystem::path> prefix = std::nullopt);
// The files that may be the game's program, in the order they are tried: a direct launch's
// program, then its main program inside its install folder. Path arithmetic only, so the
// main thread may ask.
std::vector<std::filesystem::path> programFiles(const Game& game);
// A target made on the main thread, whose product and publisher names are still to be read
// from the first of its program files that exists.
struct Unread {
  SaveTarget target;
  std::vector<std::filesystem::path> programs{};
  bool operator==(const Unread&) const = default;
};
// The unread targets of the installed games of the library, in library order: added games
// too.
std::vector<Unread> installed(const GameLibrary& library);
// The program's version resource names the target's product and publisher: a non-empty
// "ProductName" becomes its only product name, a non-empty "CompanyName" its only publisher
// name. A file that isn't a readable PE image changes nothing. Reads the file, so never on
// the main thread.
void readProgramNames(SaveTarget& target, const std::filesystem::path& program);
// The targets with the names of their programs read; off the main thread.
std::vector<SaveTarget> read(const std::vector<Unread>& unread);
// The targets as they are, without reading a file: for the main thread's own bookkeeping.
std::vector<SaveTarget> unread(const std::vector<Unread>& unread);
}  // namespace SaveTargets

struct SaveLocation {
  enum class Kind {
    myGames,
    savedGames,
    documents,
    appDataLocal,
    appDataLocalLow,
    appDataRoaming,
    steamUserdata,
    registry,
  };
  Kind kind = Kind::documents;
  // Relative to the bottle's drive_c ("registry": to the prefix), as found on disk.
  std::string relativePath{};
  std::int64_t files = 0;
  std::int64_t bytes = 0;
  std::optional<Date> newest{};
  std::optional<std::vector<std::string>> sharedWith{};

  // Equal paths, or one inside the other, ignoring case.
  bool overlaps(const SaveLocation& other) const;
  bool operator==(const SaveLocation&) const = default;
};

std::string rawValue(SaveLocation::Kind kind);
std::optional<SaveLocation::Kind> saveLocationKindFromRaw(std::string_view text);

// The JSON form inside manifests. Throws nlohmann::json::exception or std::invalid_argument
// for a document that can't be read.
nlohmann::json toJSON(const SaveLocation& location);
SaveLocation saveLocationFromJSON(const nlohmann::json& json);

// ISO 8601 in UTC with whole seconds ("2026-03-01T18:04:05Z"), the only form read back.
std::string wholeSecondsText(const Date& date);
std::optional<Date> dateFromWholeSecondsText(std::string_view text);

struct SaveScan {
  SaveTarget target;
  std::vector<SaveLocation> locations{};
  std::vector<SaveLocation> leftOut{};
  bool steamCloud = false;
  std::vector<std::string> outside{};
  std::string fingerprint{};

  bool isEmpty() const { return locations.empty(); }
  std::int64_t bytes() const;
  std::int64_t files() const;
  std::optional<Date> newest() const;
  bool operator==(const SaveScan&) const = default;
};

struct SaveNames {
  std::set<std::string> game{};
  std::set<std::string> publisher{};
  std::set<std::string> initials{};
  std::set<std::string> series{};

  // Latin ASCII, lower case, only a-z and 0-9.
  static std::string key(std::string_view text);
  bool operator==(const SaveNames&) const = default;
};

}  // namespace ombrel
