// What the collections sheet holds while it is up and the rules of its buttons: the text of
// the new-collection field, the collection whose name is being edited with its draft and
// problem, the collection asked about for removal, which field has the keyboard focus, and
// which button answers Return. Every change of a collection goes straight to the store.
// Plain C++, main thread only; the sheet's widgets draw it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/game_item.h"
#include "library/library_collections.h"

namespace ombrel {

class CollectionsSheetState {
 public:
  enum class Field { newName, rename };
  enum class DefaultButton { save, create, done };
  enum class RowForm { plain, renaming, removing };

  static constexpr int width = 480;
  // Rows shown before the list scrolls.
  static constexpr std::size_t visibleRows = 7;
  static constexpr int scrolledHeight = 252;

  struct Inputs {
    std::shared_ptr<LibraryCollections> collections{};
    // The game of pick mode; none manages the collections.
    std::optional<GameItem> game{};
    // The games in the library; only these are counted.
    std::set<std::string> library{};
    // Opened with a removal question or a rename editor already up.
    std::optional<std::string> removing{};
    std::optional<std::string> renaming{};
  };

  explicit CollectionsSheetState(Inputs inputs);

  // The pick's game among the games, or none (manage mode) for a pick without a game or with
  // one that is not among them.
  static std::optional<GameItem> pickedGame(const CollectionPick& pick,
                                            const std::vector<GameItem>& games);

  LibraryCollections& collections() const { return *collections_; }
  const std::optional<GameItem>& game() const { return game_; }
  bool pickMode() const { return game_.has_value(); }
  const std::set<std::string>& library() const { return library_; }
  void setLibrary(std::set<std::string> library) { library_ = std::move(library); }

  std::string title() const;
  std::string detail() const;

  const std::string& newName() const { return newName_; }
  void setNewName(std::string text) { newName_ = std::move(text); }
  const std::optional<std::string>& renaming() const { return renaming_; }
  const std::string& draft() const { return draft_; }
  void setDraft(std::string text) { draft_ = std::move(text); }
  const std::optional<std::string>& renameProblem() const { return renameProblem_; }
  const std::optional<std::string>& removing() const { return removing_; }
  const std::optional<Field>& focus() const { return focus_; }
  void setFocus(std::optional<Field> field) { focus_ = field; }

  // The new name is usable.
  bool canCreate() const;
  DefaultButton defaultButton() const;
  RowForm form(const std::string& collectionID) const;

  // Favourites in pick mode, then one row per collection.
  std::size_t rowCount() const;
  bool scrolls() const { return rowCount() > visibleRows; }
  std::size_t favoritesCount() const;
  std::size_t count(const LibraryCollection& collection) const;
  bool isFavorite() const;
  bool contains(const std::string& collectionID) const;

  void setFavorite(bool on);
  void setMember(const std::string& collectionID, bool on);

  void create();
  void startRename(const std::string& collectionID);
  void commitRename();
  void cancelRename();
  void askRemove(const std::string& collectionID);
  void confirmRemove(const std::string& collectionID);
  void cancelRemove();

  // Escape: closes an open editor, else an open question; true when the sheet itself closes.
  bool stepBack();
  // Return: the focused field's own action, else the default button's; true when the sheet
  // closes.
  bool pressReturn();

 private:
  std::shared_ptr<LibraryCollections> collections_;
  std::optional<GameItem> game_;
  std::set<std::string> library_;
  std::string newName_;
  std::optional<std::string> renaming_;
  std::string draft_;
  std::optional<std::string> renameProblem_;
  std::optional<std::string> removing_;
  std::optional<Field> focus_;
};

}  // namespace ombrel
