// Lets the library window take installers and game folders dragged onto it: while something
// is dragged over, an overlay over the whole window says what a drop would add; a drop opens
// the add-game sheet on it. A drop never runs anything by itself.
#pragma once

#include <QObject>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "ui/adding/add_game_drop_rules.h"
#include "ui/library/add_game_start.h"

namespace ombrel {

class MotionValue;

class AddGameDropOverlay : public QWidget {
 public:
  explicit AddGameDropOverlay(QWidget* parent = nullptr);
  void setHover(std::optional<AddGameDropHover> hover);
  const std::optional<AddGameDropHover>& hover() const { return hover_; }
  // What the overlay says for its hover.
  static std::string message(AddGameDropHover hover);
  // The overlay's coming and going.
  MotionValue& fade() { return *opacity_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<AddGameDropHover> hover_;
  // The last hover shown, kept while the overlay fades out.
  AddGameDropHover shown_ = AddGameDropHover::unknown;
  MotionValue* opacity_;
};

class AddGameDropTarget : public QObject {
 public:
  // `open` shows the add-game sheet for a usable drop.
  AddGameDropTarget(QWidget* window, MainQueue& main, std::function<void(AddGameStart)> open);
  ~AddGameDropTarget() override;

  AddGameDragState& drag() { return *drag_; }
  AddGameDropOverlay* overlay() const { return overlay_; }
  // A demo scene shows the overlay in one state for good; drags still work underneath.
  void setDemoHover(std::optional<AddGameDropHover> hover);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void show();

  QWidget* window_;
  std::function<void(AddGameStart)> open_;
  std::unique_ptr<AddGameDragState> drag_;
  AddGameDropOverlay* overlay_;
  std::optional<AddGameDropHover> demo_;
};

}  // namespace ombrel
