// The one-line header above the all-games grid. While the player searches it reads "Results"
// with the number of games found; on the catalog tab it shows the two tab links and the
// number of catalog games; on the Your Games tab the tab links, a capsule row of store
// filters (when there is more than one to offer) and the sort button with its popover of the
// four orders. It changes nothing but the tab, the filter and the sort of the page's choices.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/kit_button.h"
#include "ui/library/all_games_state.h"
#include "ui/library/change_notice.h"

namespace ombrel {

class SectionHeading;
class TextBlock;
class ViewStore;

// A bar control that shows whether it is chosen, with the "selected" accessible state.
class BarChoiceButton : public KitButton {
  Q_OBJECT

 public:
  explicit BarChoiceButton(const QString& title, QWidget* parent = nullptr);
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  // Read out after the name; empty for none.
  const QString& accessibleValue() const { return value_; }
  void setAccessibleValue(const QString& value) { value_ = value; }
  // The first text baseline from the top.
  virtual double baseline() const = 0;

 private:
  bool selected_ = false;
  QString value_;
};

// A text link: cream when chosen, brighter under the pointer, warm grey otherwise.
class GridLink : public BarChoiceButton {
  Q_OBJECT

 public:
  GridLink(const QString& title, FontToken font, bool chevron = false, QWidget* parent = nullptr);
  QColor textColor() const;
  double baseline() const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  KitShape focusShape() const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  FontToken font_;
  bool chevron_;
};

// One capsule segment of the filter row.
class FilterSegment : public BarChoiceButton {
  Q_OBJECT

 public:
  static constexpr double height = 24;
  static constexpr double padding = 10;

  FilterSegment(AllGamesState::Filter filter, QWidget* parent = nullptr);
  AllGamesState::Filter filter() const { return filter_; }
  QColor textColor() const;
  // Of cream.
  double fillOpacity() const;
  // Of cream; 0 draws no outline.
  double outlineOpacity() const;
  double baseline() const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // Left and Right go to the row first; true when taken.
  std::function<bool(FilterSegment*, int key)> arrow;

 protected:
  KitShape focusShape() const override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  AllGamesState::Filter filter_;
};

// The popover of the sort orders, one row each with a check mark on the chosen one.
class SortChoices : public QWidget {
  Q_OBJECT

 public:
  static constexpr double minimumWidth = 200;
  static constexpr double rowHeight = 28;

  SortChoices(AllGamesState& state, std::function<void()> closed, QWidget* transientParent);
  // The row of each order, in order.
  const std::vector<KitButton*>& rows() const { return rows_; }
  void placeUnder(const QRect& anchor);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::vector<KitButton*> rows_;
  std::function<void()> closed_;
};

class FilterSortBar : public QWidget {
  Q_OBJECT

 public:
  enum class Face { searching, catalog, yourGames };

  FilterSortBar(ViewStore* views, AllGamesState& state, QWidget* parent = nullptr);
  ~FilterSortBar() override;

  Face face() const { return face_; }
  // The filters the row offers now; the row shows only with two or more.
  const std::vector<AllGamesState::Filter>& filters() const { return filters_; }
  GridLink* tabLink(AllGamesState::Tab tab) const;
  FilterSegment* segment(AllGamesState::Filter filter) const;
  QWidget* filterRow() const { return filterRow_; }
  GridLink* sortButton() const { return sortButton_; }
  SectionHeading* resultsHeading() const { return results_; }
  // The number of games, or empty when it does not show.
  QString countText() const;
  TextBlock* count() const { return count_; }
  // The focus id of the control with keyboard focus: the tab's title, "filter." and the
  // filter's title, or "sort"; none when no control of the bar has it.
  std::optional<std::string> focusedID() const;

  bool showingSort() const { return popover_ != nullptr; }
  SortChoices* sortPopover() const { return popover_; }
  void setShowingSort(bool showing);

  // Reads the choices and the view store again.
  void refresh();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool step(FilterSegment* from, int key);
  void place();
  int barHeight() const;

  ViewStore* views_;
  AllGamesState& state_;
  Face face_ = Face::yourGames;
  std::vector<AllGamesState::Filter> filters_;
  std::map<AllGamesState::Tab, GridLink*> tabs_;
  std::map<AllGamesState::Filter, FilterSegment*> segments_;
  QWidget* filterRow_;
  TextBlock* sortLabel_;
  GridLink* sortButton_;
  SectionHeading* results_;
  TextBlock* count_;
  SortChoices* popover_ = nullptr;
  ChangeNotice<AllGamesState::Field>::Handle following_;
};

}  // namespace ombrel
