// The player's stored library, the value of library.json: the games, their settings, the
// ids games were once known by, the ids of removed games and the player's personal choices.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_settings.h"
#include "core/library_entry.h"

namespace ombrel {

class JSONStore;

// The player's own marks on a game, kept per game id.
struct PersonalChoices {
  bool inYourGames = false;
  std::optional<ArtChoice> artwork{};

  bool isDefault() const { return *this == PersonalChoices(); }

  bool operator==(const PersonalChoices&) const = default;
};

// One item of a stored list or map, read on its own: when its reading fails for any reason
// the value is absent, and the rest of the file is still read.
template <class T>
struct Lenient {
  std::optional<T> value;

  bool operator==(const Lenient&) const = default;
};

template <class BasicJSON, class T>
void from_json(const BasicJSON& json, Lenient<T>& lenient) {
  lenient.value.reset();
  try {
    lenient.value.emplace(json.template get<T>());
  } catch (const std::exception&) {
    lenient.value.reset();
  }
}

// Follows the aliases table from `id` to the id it stops at: one without an alias, or the
// last before the walk would step onto an id already met (so a loop cannot hang it).
std::string followAliases(std::string_view id, const std::map<std::string, std::string>& aliases);

struct LibraryFile {
  // The layout this build writes. Nothing reads the number back to decide anything.
  static constexpr std::int64_t currentSchema = 1;

  // A file read without "schema" has 0 and keeps it.
  std::int64_t schema = currentSchema;
  // In the order the library store keeps them.
  std::vector<LibraryEntry> entries{};
  // All keys below, the alias targets and the tombstones are game id texts.
  std::map<std::string, GameSettings> settings{};
  // An id a game was once known by, mapped to the id it was given instead.
  std::map<std::string, std::string> aliases{};
  // Ids of games removed from the library.
  std::set<std::string> tombstones{};
  std::map<std::string, PersonalChoices> personal{};

  // The game's id at the end of its alias chain.
  std::string canonicalID(std::string_view id) const;
  // The file under canonical ids: entry ids, settings and personal keys and tombstones. Of
  // entries that come to share an id the first stays; a setting or choice moved onto an id
  // that already holds one is dropped.
  LibraryFile canonicalized() const;
  // Records that the game once known as `oldID` is now `newID`, unless the two are equal or
  // `newID` already leads back to `oldID`, and canonicalises the file.
  void addAlias(std::string_view oldID, std::string_view newID);
  // Adds the game's canonical id to the tombstones and deletes its entries.
  void removeGame(std::string_view id);

  // The settings under the game's canonical id; empty settings when there are none.
  GameSettings settingsFor(std::string_view id) const;
  // Empty settings remove the game's key.
  void setSettings(const GameSettings& settings, std::string_view id);
  // Applies `change` to the game's choices (the default ones when none are kept); choices
  // that end up default remove the game's key.
  void updatePersonal(std::string_view id, const std::function<void(PersonalChoices&)>& change);

  // What reading a document gave, with a description of every item it could not keep.
  struct Reading;
  // The document read item by item; throws DecodingError only when it is no JSON object.
  // `repeatedKeys` are the places of keys the text repeated (JSONRead::parse): each one
  // lost its earlier values, so each counts as dropped.
  static Reading read(const nlohmann::json& document,
                      const std::vector<std::string>& repeatedKeys = {});

  struct Loaded;
  struct LoadSeams {
    // Names the copy; the system clock when empty.
    std::function<std::chrono::system_clock::time_point()> now;
    // Called before the copy is written; a non-zero errno makes the write fail with it.
    std::function<int(const std::filesystem::path&)> failCopy;
  };
  // Loads the file through its store. When reading dropped anything, first keeps a copy of
  // the document as it was read beside the file (once for the same bytes), named like the
  // store's own copies of unreadable files, and logs what was dropped, so that nothing is
  // lost for good when the file is written again. nullopt when there is no readable file.
  static std::optional<Loaded> load(const JSONStore& store, const LoadSeams& seams = {});

  bool operator==(const LibraryFile&) const = default;
};

struct LibraryFile::Reading {
  LibraryFile file;
  // One line per item or value that could not be kept, in reading order: where it stood
  // ("entries[2]", "settings[\"steam:620\"].rawMouse"), then ": " and why when an item as a
  // whole failed.
  std::vector<std::string> dropped;
};

struct LibraryFile::Loaded {
  LibraryFile file;
  std::vector<std::string> dropped;
  // The file name of the copy of what was read, kept when anything was dropped; absent when
  // nothing was dropped or the copy could not be written.
  std::optional<std::string> copy;
};

// "personal" is written only when not empty; the other five keys always. Reading is
// LibraryFile::read without the list of what was dropped.
void to_json(nlohmann::json& json, const LibraryFile& file);
void from_json(const nlohmann::json& json, LibraryFile& file);

// "inYourGames" always, "artwork" when present. Reading throws DecodingError only for a
// value that is no object; an unreadable "inYourGames" or "artwork" gives its default.
void to_json(nlohmann::json& json, const PersonalChoices& choices);
void from_json(const nlohmann::json& json, PersonalChoices& choices);

}  // namespace ombrel
