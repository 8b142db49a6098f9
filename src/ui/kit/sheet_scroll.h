// The body of a sheet whose height follows its content: as tall as the content while the
// window has room for it, and scrolling above the sheet's footer when the window is shorter,
// so the footer's buttons stay whole and nothing is drawn over anything else.
#pragma once

#include <QScrollArea>

namespace ombrel {

class SheetScroll final : public QScrollArea {
 public:
  // The lowest the body goes before the sheet itself is cut: a few lines of text.
  static constexpr int shortestBody = 96;

  // Takes `content` as its widget; the content keeps its own look over the sheet's colour.
  explicit SheetScroll(QWidget* content, QWidget* parent = nullptr);

  // The content's own height for a width.
  int contentHeight(int width) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace ombrel
