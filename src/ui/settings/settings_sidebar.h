// The list down the leading side of the settings and Help windows: its ground, and an entry
// that shows whether it is the one open.
#pragma once

#include <QWidget>

#include "ui/kit/kit_button.h"

namespace ombrel {

// The panel ground with a hairline along its trailing edge.
class SidebarGround : public QWidget {
 public:
  explicit SidebarGround(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// One entry: the raised ground and a bar while open, a faint ground on hover; a title too
// long for the list ends in an ellipsis.
class SidebarItem : public KitButton {
 public:
  static constexpr int height = 30;

  explicit SidebarItem(const QString& title, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool selected() const { return selected_; }
  QSize sizeHint() const override { return {120, height}; }
  QSize minimumSizeHint() const override { return {40, height}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool selected_ = false;
};

}  // namespace ombrel
