// The collections row of the all-games page: a chip for the favourites, one for each
// collection and a last one that opens the collections sheet, in one line that scrolls
// sideways. A chip narrows the grid to its games; pressed again it shows every game. Whether
// or not the chips show, the row keeps the grid's dates of entry in step with the stored
// library and lets go of a chosen collection that disappears. Main thread only.
#pragma once

#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/library_file.h"
#include "ui/kit/kit_button.h"
#include "ui/library/all_games_state.h"
#include "ui/library/change_notice.h"
#include "ui/library/collections_copy.h"
#include "ui/library/library_context.h"

class QHBoxLayout;

namespace ombrel {

struct ViewState;

// One chip: a capsule with an optional star, the title, the count and, while selected, a
// cross; the edit chip is a dashed capsule with its title only.
class CollectionChip : public KitButton {
  Q_OBJECT

 public:
  static constexpr int chipHeight = 28;
  static constexpr double insets = 12;

  explicit CollectionChip(CollectionsRowRules::Chip chip, QWidget* parent = nullptr);

  const CollectionsRowRules::Chip& chip() const { return chip_; }
  void setChip(CollectionsRowRules::Chip chip);
  bool dashed() const { return chip_.kind == CollectionsRowRules::Chip::Kind::edit; }
  CollectionsRowRules::ChipLook look() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  KitShape focusShape() const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  CollectionsRowRules::Chip chip_;
};

class CollectionsRow : public QWidget {
 public:
  // The chips' band: 5 points above and below the chips.
  static constexpr int bandHeight = CollectionChip::chipHeight + 10;
  // How far the page may lay the row up into the room under the bar above it.
  static constexpr int raise = 12;

  struct Inputs {
    // The stored library the dates of entry come from; none: the model's.
    std::function<LibraryFile()> libraryFile{};
  };

  CollectionsRow(LibraryContext& context, Inputs inputs, QWidget* parent = nullptr);
  explicit CollectionsRow(LibraryContext& context, QWidget* parent = nullptr);

  void apply(const ViewState& state);

  bool chipsShown() const { return shown_; }
  // The chips in row order, the edit chip last.
  std::vector<CollectionChip*> chips() const;
  CollectionChip* chip(const std::string& id) const;
  QScrollArea* scroller() const { return scroller_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;

 private:
  void stateChanged(AllGamesState::Field field);
  void render();
  void keepAddedDates();
  void press(const std::string& id);
  void placeChips();

  LibraryContext& context_;
  AllGamesState& state_;
  Inputs inputs_;
  std::set<std::string> library_;
  bool shown_ = false;
  QScrollArea* scroller_ = nullptr;
  QWidget* band_ = nullptr;
  std::map<std::string, CollectionChip*> chips_;
  std::vector<std::string> order_;
  ChangeNotice<AllGamesState::Field>::Handle following_;
};

}  // namespace ombrel
