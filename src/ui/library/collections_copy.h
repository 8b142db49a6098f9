// The collections as the all-games page and its sheet word and count them: the texts, the
// chips of the collections row with their looks, the dates games were added, and the grid's
// empty texts while a collection is chosen. Plain C++; the widgets draw what it works out.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/date.h"
#include "core/game_item.h"
#include "core/library_file.h"
#include "library/library_collections.h"

namespace ombrel {

class AllGamesState;

namespace CollectionsCopy {

// "No games", "1 game" or "12 games".
std::string countText(std::size_t count);
// The value unchanged without the mark; with it "In Favorites", after ", " when the value
// says something already.
std::string favoriteValue(const std::string& value, bool favorite);
// The sheet's title: for a game's title, or for managing collections without one.
std::string sheetTitle(const std::optional<std::string>& gameTitle);
std::string sheetDetail(bool pick);
std::string renameLabel(const std::string& name);
std::string removeLabel(const std::string& name);
std::string removeQuestion(const std::string& name);
std::string nameTaken(const std::string& name);

}  // namespace CollectionsCopy

namespace CollectionsRowRules {

// The ids of the games that are in the library.
std::set<std::string> librarySet(const std::vector<GameItem>& games);
// How many of the ids are in the library.
std::size_t countIn(const std::vector<std::string>& ids, const std::set<std::string>& library);

// The chips show on the Your Games tab, with no search, while the library has a game.
bool chipsVisible(const AllGamesState& state, const std::set<std::string>& library);

struct Chip {
  enum class Kind { favorites, collection, edit };
  Kind kind = Kind::favorites;
  // The collection's id; "favorites" and "edit" for the other two.
  std::string id;
  std::string title;
  std::size_t count = 0;
  bool selected = false;

  // What pressing the chip makes the grid's choice; the edit chip asks for the sheet instead.
  std::optional<CollectionChoice> choice() const;
  std::optional<std::string> accessibleValue() const;
  std::optional<std::string> hint() const;
  std::string tooltip() const;
  bool operator==(const Chip&) const = default;
};

// The favourites, each collection in the store's order, then the edit chip.
std::vector<Chip> chips(const std::optional<CollectionChoice>& choice,
                        const LibraryCollections& collections,
                        const std::set<std::string>& library);
// The grid's choice after pressing a chip: a selected chip lets go, another takes over.
std::optional<CollectionChoice> pressed(const Chip& chip);

// A chip's colours and strokes.
struct ChipLook {
  bool creamText = false;
  // Of cream.
  double fillOpacity = 0.03;
  double borderOpacity = 0.14;
  double borderWidth = 1;
  bool dashed = false;
  double pressScale = 1;
  bool operator==(const ChipLook&) const = default;
};
ChipLook chipLook(bool selected, bool hovered, bool pressed, bool dashed, bool highContrast,
                  bool reduceMotion);

// The choice once the collections changed: a collection that is gone lets go; the favourites
// and a renamed collection stay.
std::optional<CollectionChoice> keptChoice(const std::optional<CollectionChoice>& choice,
                                           const std::vector<LibraryCollection>& collections);

// Each game's earliest date of entry after 1970, under its current id.
std::map<std::string, Date> addedDates(const LibraryFile& file);

struct EmptyTexts {
  std::optional<std::string> title;
  std::optional<std::string> detail;
  bool operator==(const EmptyTexts&) const = default;
};
// What the grid's empty state says while a collection is chosen; both absent otherwise.
EmptyTexts collectionEmptyTexts(const AllGamesState& state, const std::vector<GameItem>& games);

}  // namespace CollectionsRowRules

}  // namespace ombrel
