/*
 * Holds the sheet's editing state and passes each edit of a collection on to the shared store, so
 * nothing is kept here that has to be saved later. At most one row editor and one removal question
 * exist, each known by collection id; opening one through startRename() or askRemove() drops the
 * other. Keys come in through stepBack() and pressReturn(), which return true only when the caller
 * should close the sheet. Without a game the membership calls do nothing and their queries answer
 * false.
 */
#include "ui/library/collections_sheet_state.h"

#include <algorithm>
#include <utility>

#include "ui/library/collections_copy.h"

namespace ombrel {

CollectionsSheetState::CollectionsSheetState(Inputs inputs)
    : collections_(std::move(inputs.collections)),
      game_(std::move(inputs.game)),
      library_(std::move(inputs.library)),
      renaming_(std::move(inputs.renaming)),
      removing_(std::move(inputs.removing)) {
  // The other methods dereference the store without a check, so a null input is replaced here.
  if (!collections_) collections_ = std::make_shared<LibraryCollections>(std::nullopt);
  if (renaming_) {
    const std::optional<LibraryCollection> renamed = collections_->collection(*renaming_);
    // An id the store does not know leaves an empty draft, while the editor still counts as open.
    draft_ = renamed ? renamed->name : std::string();
  } else if (collections_->collections().empty()) {
    // With no collections there is nothing else to act on, so typing starts in the new-name field.
    focus_ = Field::newName;
  }
}

std::optional<GameItem> CollectionsSheetState::pickedGame(const CollectionPick& pick,
                                                          const std::vector<GameItem>& games) {
  if (!pick.gameID) return std::nullopt;
  const auto found = std::find_if(games.begin(), games.end(),
                                  [&](const GameItem& game) { return game.id == *pick.gameID; });
  if (found == games.end()) return std::nullopt;
  return *found;
}

std::string CollectionsSheetState::title() const {
  return CollectionsCopy::sheetTitle(game_ ? std::optional(game_->title) : std::nullopt);
}

std::string CollectionsSheetState::detail() const {
  return CollectionsCopy::sheetDetail(pickMode());
}

bool CollectionsSheetState::canCreate() const {
  return LibraryCollections::cleanName(newName_).has_value();
}

CollectionsSheetState::DefaultButton CollectionsSheetState::defaultButton() const {
  // An open editor outranks a typed new name, so Return saves the rename first.
  if (renaming_) return DefaultButton::save;
  if (canCreate()) return DefaultButton::create;
  return DefaultButton::done;
}

CollectionsSheetState::RowForm CollectionsSheetState::form(const std::string& collectionID) const {
  // On one id the editor wins over the question.
  if (renaming_ == collectionID) return RowForm::renaming;
  if (removing_ == collectionID) return RowForm::removing;
  return RowForm::plain;
}

std::size_t CollectionsSheetState::rowCount() const {
  // Seven collections make 7 rows when managing, which fit visibleRows, but 8 in pick mode, which
  // scroll.
  return collections_->collections().size() + (pickMode() ? 1 : 0);
}

std::size_t CollectionsSheetState::favoritesCount() const {
  return CollectionsRowRules::countIn(collections_->favorites(), library_);
}

std::size_t CollectionsSheetState::count(const LibraryCollection& collection) const {
  return CollectionsRowRules::countIn(collection.games, library_);
}

bool CollectionsSheetState::isFavorite() const {
  return game_ && collections_->isFavorite(game_->id);
}

bool CollectionsSheetState::contains(const std::string& collectionID) const {
  return game_ && collections_->contains(game_->id, collectionID);
}

void CollectionsSheetState::setFavorite(bool on) {
  if (game_) collections_->setFavorite(game_->id, on);
}

void CollectionsSheetState::setMember(const std::string& collectionID, bool on) {
  if (game_) collections_->setGame(game_->id, collectionID, on);
}

void CollectionsSheetState::create() {
  if (!canCreate()) return;
  // The text goes over as typed; canCreate() only checks that a usable name can be made of it.
  collections_->create(newName_, game_ ? std::optional(game_->id) : std::nullopt);
  // The focus stays, so that another name can be typed at once.
  newName_.clear();
}

void CollectionsSheetState::startRename(const std::string& collectionID) {
  removing_.reset();
  renameProblem_.reset();
  const std::optional<LibraryCollection> renamed = collections_->collection(collectionID);
  draft_ = renamed ? renamed->name : std::string();
  renaming_ = collectionID;
  focus_ = Field::rename;
}

void CollectionsSheetState::commitRename() {
  if (!renaming_) return;
  // Only a taken name keeps the editor and its draft open for another try; the other results close
  // it.
  switch (collections_->rename(*renaming_, draft_)) {
    case LibraryCollections::RenameResult::taken:
      renameProblem_ =
          CollectionsCopy::nameTaken(LibraryCollections::cleanName(draft_).value_or(draft_));
      return;
    case LibraryCollections::RenameResult::renamed:
    case LibraryCollections::RenameResult::empty:
    // The collection went away meanwhile: there is nothing left to name.
    case LibraryCollections::RenameResult::notFound:
      cancelRename();
      return;
  }
}

void CollectionsSheetState::cancelRename() {
  renaming_.reset();
  renameProblem_.reset();
  draft_.clear();
  // With the focus gone, the next Return goes to the default button.
  focus_.reset();
}

void CollectionsSheetState::askRemove(const std::string& collectionID) {
  // An open editor closes without saving.
  renaming_.reset();
  renameProblem_.reset();
  draft_.clear();
  // A focus on the new-name field survives, since only the rename field disappears.
  if (focus_ == Field::rename) focus_.reset();
  removing_ = collectionID;
}

void CollectionsSheetState::confirmRemove(const std::string& collectionID) {
  collections_->remove(collectionID);
  removing_.reset();
}

void CollectionsSheetState::cancelRemove() { removing_.reset(); }

bool CollectionsSheetState::stepBack() {
  // One Escape closes one thing: with both an editor and a question set by the inputs, the sheet
  // closes on the third.
  if (renaming_) {
    cancelRename();
    return false;
  }
  if (removing_) {
    removing_.reset();
    return false;
  }
  return true;
}

bool CollectionsSheetState::pressReturn() {
  if (focus_ == Field::rename && renaming_) {
    commitRename();
    return false;
  }
  if (focus_ == Field::newName) {
    // A blank name does nothing, and the sheet stays.
    create();
    return false;
  }
  // With no field focused and "RPG" typed, the first Return creates the collection and clears the
  // text, and the second finds done and closes the sheet.
  switch (defaultButton()) {
    case DefaultButton::save:
      commitRename();
      return false;
    case DefaultButton::create:
      create();
      return false;
    case DefaultButton::done:
      return true;
  }
  return false;
}

}  // namespace ombrel
