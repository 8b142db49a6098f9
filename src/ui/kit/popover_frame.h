// What every popover under a control is made of: its panel, a fixed-width column on the
// raised surface with a faint rim whose height follows its content at that width; the
// hairline between its sections; the popup window that carries one panel; and the holder of
// an owner's one popup.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "ui/kit/arrow_popup.h"

namespace ombrel {

class PopoverPanel : public QWidget {
 public:
  explicit PopoverPanel(int width, QWidget* parent = nullptr);

  int columnWidth() const { return width_; }

  // The column's height at the panel's width, so wrapped lines are never cut.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int width_;
};

// A 1-point divider across a popover, in the hairline colour of the environment's contrast.
class PopoverHairline : public QWidget {
 public:
  explicit PopoverHairline(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The popup that carries one panel under its control.
template <class Panel>
class PopoverWindow : public ArrowPopupWindow {
 public:
  // `closed` runs each time the popup hides.
  PopoverWindow(Panel* content, std::function<void()> closed, QWidget* transientParent)
      : ArrowPopupWindow(content->columnWidth(), std::move(closed), transientParent),
        content_(content) {
    setPanel(content_);
  }
  Panel* content() const { return content_; }

 private:
  Panel* content_;
};

// An owner's one popup: placed under the anchor and shown when it opens, deleted when another
// takes its place and when the owner goes.
template <class Window>
class PopoverHolder {
 public:
  PopoverHolder() = default;
  PopoverHolder(const PopoverHolder&) = delete;
  PopoverHolder& operator=(const PopoverHolder&) = delete;
  ~PopoverHolder() { discard(); }

  Window* window() const { return window_.data(); }

  // Shows `window` under `anchor` in place of the popup open before.
  void open(Window* window, const QWidget* anchor) {
    discard();
    window_ = window;
    window_->placeUnder(QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()));
    window_->show();
  }
  // Hides the popup and keeps it.
  void hide() {
    if (window_) window_->hide();
  }
  // Hides the popup and lets it go once the event that closed it is done.
  void close() {
    if (!window_) return;
    Window* old = window_.data();
    window_.clear();
    old->hide();
    old->deleteLater();
  }
  // Takes the popup away at once; its going is not told to its closed callback as the player
  // closing it, since the holder no longer holds it when it hides.
  void discard() {
    if (!window_) return;
    Window* old = window_.data();
    window_.clear();
    delete old;
  }

 private:
  QPointer<Window> window_;
};

}  // namespace ombrel
