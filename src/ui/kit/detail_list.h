// A list of name and value rows (renderer, mouse, store, status and the like): names in a
// column of fixed width, values wrapping and selectable, each row with its help as tooltip.
#pragma once

#include <QWidget>
#include <vector>

#include "core/game_item.h"

namespace ombrel {

class SelectableText;

class DetailList : public QWidget {
 public:
  static constexpr double defaultNameWidth = 80;

  explicit DetailList(std::vector<LabelRow> rows, double nameWidth = defaultNameWidth,
                      QWidget* parent = nullptr);

  const std::vector<LabelRow>& rows() const { return rows_; }
  double nameWidth() const { return nameWidth_; }
  // One widget per row, in the order given; each is one element read as its name and value.
  QWidget* rowWidget(std::size_t index) const;

 private:
  std::vector<LabelRow> rows_;
  double nameWidth_;
  std::vector<QWidget*> rowWidgets_;
};

}  // namespace ombrel
