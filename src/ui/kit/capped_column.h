// A column laid out in a widget held narrower than the layouts around it. A box layout asks
// its items for their height at the box's whole width, but a widget with a maximum width is
// laid out narrower, and its wrapped lines need the height of that narrower width.
#pragma once

#include <QVBoxLayout>

namespace ombrel {

class CappedColumn final : public QVBoxLayout {
 public:
  using QVBoxLayout::QVBoxLayout;
  int heightForWidth(int width) const override;
  int minimumHeightForWidth(int width) const override;

 private:
  int capped(int width) const;
};

}  // namespace ombrel
