// The player's favourites and named collections of games, kept in collections.json apart
// from the library. Used on the main thread; every change is published to the listeners at
// once and written through the JSON store.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json_store.h"
#include "platform/shared.h"

namespace ombrel {

struct LibraryCollection {
  std::string id;
  std::string name;
  std::vector<std::string> games;
  // Keys this version does not know, written back as they were read.
  std::map<std::string, std::string> unknownKeys{};

  bool operator==(const LibraryCollection&) const = default;
};

struct CollectionsFile {
  std::int64_t schema = 1;
  std::vector<std::string> favorites{};
  std::vector<LibraryCollection> collections{};
  // Top-level keys this version does not know, as JSON texts, written back unchanged.
  std::map<std::string, std::string> unknownKeys{};

  bool operator==(const CollectionsFile&) const = default;

  // Lenient reading; throws DecodingError only when the top level is no JSON object.
  static CollectionsFile read(const nlohmann::json& document);
  nlohmann::json json() const;
};

// What a view filters by.
struct CollectionChoice {
  struct Favorites {
    bool operator==(const Favorites&) const = default;
  };
  struct Collection {
    std::string id;
    bool operator==(const Collection&) const = default;
  };
  std::variant<Favorites, Collection> value;
  bool operator==(const CollectionChoice&) const = default;
};

// A request to show the collection picker, for a game or for managing collections.
struct CollectionPick {
  std::optional<std::string> gameID;
  std::string identity() const { return gameID.value_or(""); }
  bool operator==(const CollectionPick&) const = default;
};

class LibraryCollections {
 public:
  // notFound: no collection has the id (nothing was renamed).
  enum class RenameResult { renamed, empty, taken, notFound };

  static constexpr std::size_t nameLimit = 40;

  // Loads the content once; memory only without a store.
  explicit LibraryCollections(std::optional<JSONStore> store);

  // Over collections.json in the data root.
  static std::shared_ptr<LibraryCollections> shared();
  static Shared<LibraryCollections>& sharedHolder();

  const CollectionsFile& file() const { return file_; }
  // Called after every published change.
  void onChange(std::function<void(const CollectionsFile&)> listener);

  std::optional<CollectionPick> picking;

  const std::vector<std::string>& favorites() const { return file_.favorites; }
  std::set<std::string> favoriteIDs() const;
  bool isFavorite(std::string_view gameID) const;
  void setFavorite(std::string_view gameID, bool on);
  void toggleFavorite(std::string_view gameID);

  const std::vector<LibraryCollection>& collections() const { return file_.collections; }
  std::optional<LibraryCollection> collection(std::string_view id) const;
  bool contains(std::string_view gameID, std::string_view collectionID) const;
  void setGame(std::string_view gameID, std::string_view collectionID, bool on);
  std::optional<std::set<std::string>> gameIDs(const CollectionChoice& choice) const;

  // Blanks collapsed to one space, cut at 40 user-perceived characters, trimmed; nullopt
  // when nothing is left.
  static std::optional<std::string> cleanName(std::string_view name);
  // Names folded for sameness: case, diacritics and width.
  static std::string foldedName(std::string_view name);

  std::optional<LibraryCollection> create(std::string_view name,
                                          const std::optional<std::string>& adding = std::nullopt);
  RenameResult rename(std::string_view collectionID, std::string_view name);
  void remove(std::string_view collectionID);
  // Old game id to new one, looked up once.
  void remap(const std::map<std::string, std::string>& ids);

  void commit(CollectionsFile file);

  // The error of the last write while the content shown is not yet on disk; null once a
  // write succeeded.
  std::exception_ptr saveFailure() const { return saveFailure_; }
  // Writes the content shown again after a failed write.
  void saveAgain();

 private:
  void save();

  std::optional<JSONStore> store_;
  CollectionsFile file_;
  std::exception_ptr saveFailure_;
  std::vector<std::function<void(const CollectionsFile&)>> listeners_;
};

}  // namespace ombrel
