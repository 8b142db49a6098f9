/*
 * Works out the words and values that the collections row and sheet draw, from plain data and
 * without touching a widget. The chips are built from the grid's choice, the stored collections
 * and the set of library ids; a pressed chip is then turned back into the grid's next choice.
 * Counts look at that id set too, so a stored id whose game isn't in the library adds nothing.
 * Nothing is remembered between calls: a caller has to ask again when one of the inputs changes.
 */
#include "ui/library/collections_copy.h"

#include <algorithm>

#include "core/localizer.h"
#include "ui/library/all_games_state.h"

namespace ombrel {

namespace CollectionsCopy {

std::string countText(std::size_t count) {
  if (count == 0) return localized("No games");
  if (count == 1) return localized("1 game");
  return localized("%@ games", "A number of games", {std::to_string(count)});
}

std::string favoriteValue(const std::string& value, bool favorite) {
  if (!favorite) return value;
  const std::string mark = localized("In Favorites");
  return value.empty() ? mark : value + ", " + mark;
}

std::string sheetTitle(const std::optional<std::string>& gameTitle) {
  if (!gameTitle) return localized("Your collections");
  return localized("Add %@ to a collection", "The title of the collections sheet for a game",
                   {*gameTitle});
}

std::string sheetDetail(bool pick) {
  return pick ? localized("Check where it belongs, or name a new collection.")
              : localized(
                    "Make a collection, or rename and remove yours. Your games stay in your "
                    "library.");
}

std::string renameLabel(const std::string& name) { return localized("Rename %@", {}, {name}); }

std::string removeLabel(const std::string& name) { return localized("Remove %@", {}, {name}); }

std::string removeQuestion(const std::string& name) {
  return localized("Remove “%@”? Its games stay in your library.", {}, {name});
}

std::string nameTaken(const std::string& name) {
  return localized("Another collection is called “%@”.", {}, {name});
}

}  // namespace CollectionsCopy

namespace CollectionsRowRules {

namespace {

constexpr const char* favoritesID = "favorites";
constexpr const char* editID = "edit";

bool isFavorites(const std::optional<CollectionChoice>& choice) {
  return choice && std::holds_alternative<CollectionChoice::Favorites>(choice->value);
}

// The pointer leads into the choice that was passed in, so it holds only while that object lives
// unchanged. Null stands for two cases alike: no choice at all, and the favourites.
const std::string* collectionID(const std::optional<CollectionChoice>& choice) {
  if (!choice) return nullptr;
  const auto* chosen = std::get_if<CollectionChoice::Collection>(&choice->value);
  return chosen ? &chosen->id : nullptr;
}

}  // namespace

std::set<std::string> librarySet(const std::vector<GameItem>& games) {
  std::set<std::string> ids;
  for (const GameItem& game : games) {
    if (game.inLibrary) ids.insert(game.id);
  }
  return ids;
}

std::size_t countIn(const std::vector<std::string>& ids, const std::set<std::string>& library) {
  // The stored lists hold each id once; a repeated one still counts once.
  const std::set<std::string> unique(ids.begin(), ids.end());
  // With the ids a, a and b and a library of a and c the result is 1: the set drops the second a,
  // and b isn't in the library.
  return static_cast<std::size_t>(std::count_if(
      unique.begin(), unique.end(), [&](const std::string& id) { return library.contains(id); }));
}

bool chipsVisible(const AllGamesState& state, const std::set<std::string>& library) {
  return state.tab() == AllGamesState::Tab::yourGames && !state.isSearching() && !library.empty();
}

std::optional<CollectionChoice> Chip::choice() const {
  switch (kind) {
    case Kind::favorites:
      return CollectionChoice{CollectionChoice::Favorites{}};
    case Kind::collection:
      return CollectionChoice{CollectionChoice::Collection{id}};
    case Kind::edit:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> Chip::accessibleValue() const {
  // The edit chip carries a count of 0, which would otherwise be read out as "No games".
  if (kind == Kind::edit) return std::nullopt;
  return CollectionsCopy::countText(count);
}

std::optional<std::string> Chip::hint() const {
  if (kind == Kind::edit) return std::nullopt;
  return selected ? localized("Shows every game again") : localized("Shows only these games");
}

std::string Chip::tooltip() const {
  if (kind == Kind::edit) return localized("Make, rename and remove collections");
  return selected ? localized("Show every game again") : localized("Show only these games");
}

std::vector<Chip> chips(const std::optional<CollectionChoice>& choice,
                        const LibraryCollections& collections,
                        const std::set<std::string>& library) {
  std::vector<Chip> made;
  made.push_back(Chip{Chip::Kind::favorites, favoritesID, localized("Favorites"),
                      countIn(collections.favorites(), library), isFavorites(choice)});
  // Null when nothing or the favourites are chosen, and then no collection chip is selected. A
  // choice holds either the favourites or one id, so the favourites chip and a collection's chip
  // are never selected together.
  const std::string* chosen = collectionID(choice);
  for (const LibraryCollection& collection : collections.collections()) {
    made.push_back(Chip{Chip::Kind::collection, collection.id, collection.name,
                        countIn(collection.games, library), chosen && *chosen == collection.id});
  }
  made.push_back(Chip{Chip::Kind::edit, editID,
                      collections.collections().empty() ? localized("New Collection…")
                                                        : localized("Edit Collections…"),
                      0, false});
  return made;
}

// Letting go and the edit chip both come out as nullopt, so a caller must sort out the edit chip
// before it takes the result as a choice.
std::optional<CollectionChoice> pressed(const Chip& chip) {
  if (chip.selected) return std::nullopt;
  return chip.choice();
}

ChipLook chipLook(bool selected, bool hovered, bool pressed, bool dashed, bool highContrast,
                  bool reduceMotion) {
  ChipLook look;
  look.creamText = selected || hovered || highContrast;
  // Selection goes before hovering: a chip that is both gets 0.14, not 0.08.
  look.fillOpacity = selected ? 0.14 : hovered ? 0.08 : 0.03;
  // High contrast gives hovered and resting chips the same 0.45 border, so there the pointer shows
  // in the fill alone, 0.08 against 0.03.
  if (selected)
    look.borderOpacity = highContrast ? 0.9 : 0.55;
  else if (hovered)
    look.borderOpacity = highContrast ? 0.45 : 0.24;
  else
    look.borderOpacity = highContrast ? 0.45 : 0.14;
  look.borderWidth = selected && highContrast ? 1.5 : 1;
  look.dashed = dashed;
  // With reduced motion the scale stays 1 even while pressed, and painting then skips its
  // transform.
  look.pressScale = pressed && !reduceMotion ? 0.97 : 1;
  return look;
}

std::optional<CollectionChoice> keptChoice(const std::optional<CollectionChoice>& choice,
                                           const std::vector<LibraryCollection>& collections) {
  const std::string* chosen = collectionID(choice);
  // No choice and the favourites both have no collection id and come back as they are. Below, ids
  // are compared and not names, which is why a rename doesn't lose the choice.
  if (!chosen) return choice;
  const bool exists =
      std::any_of(collections.begin(), collections.end(),
                  [&](const LibraryCollection& collection) { return collection.id == *chosen; });
  return exists ? choice : std::nullopt;
}

std::map<std::string, Date> addedDates(const LibraryFile& file) {
  std::map<std::string, Date> dates;
  // A file that stores no date for an entry reads it as the start of 1970.
  const Date reference = Date::fromUnixSeconds(0);
  for (const LibraryEntry& entry : file.entries) {
    if (!(entry.addedAt > reference)) continue;
    const std::string id = file.canonicalID(entry.id.rawValue);
    // Several entries can resolve to one current id. emplace() leaves a date that is already
    // there, so the next line has to lower it: entries from 2021 and 2019 give 2019 in either
    // order.
    const auto [found, inserted] = dates.emplace(id, entry.addedAt);
    if (!inserted && entry.addedAt < found->second) found->second = entry.addedAt;
  }
  return dates;
}

EmptyTexts collectionEmptyTexts(const AllGamesState& state, const std::vector<GameItem>& games) {
  const std::optional<CollectionChoice>& choice = state.collection();
  if (!choice || !state.collections()) return {};
  const std::optional<std::set<std::string>> chosen = state.collections()->gameIDs(*choice);
  if (!chosen) return {};
  // The caller is taken to ask while the grid is empty; that isn't checked here. A library game
  // that belongs to the choice then means that a filter hides it, while no such game means that
  // there is nothing to show.
  const bool hidden = std::any_of(games.begin(), games.end(), [&](const GameItem& game) {
    return game.inLibrary && chosen->contains(game.id);
  });
  if (hidden) return {localized("No games in this collection match the filter."), std::nullopt};
  if (const std::string* id = collectionID(choice)) {
    const std::optional<LibraryCollection> collection = state.collections()->collection(*id);
    const std::string name = collection ? collection->name : std::string();
    return {localized("Nothing in “%@” yet.", {}, {name}),
            localized("Right-click a game, then choose Add to Collection.")};
  }
  return {localized("No favorites yet."),
          localized("Right-click a game, then choose Favorite. Favorites come first on the "
                    "shelf.")};
}

}  // namespace CollectionsRowRules

}  // namespace ombrel
