// The home's stage above the shelf: the anchor the home game's cover moves to, the game's
// hero panel (or the first-run home without a game), and the launch overlay while the game
// starts or has just landed.
#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "core/game_item.h"
#include "core/launch_progress.h"
#include "model/view/view_state.h"
#include "ui/library/placeholder_view.h"

namespace ombrel {

class EmptyHome;

// The game's page in the hero's place; the app sets it in, since the page builds on the
// library window.
class HeroContent : public QWidget {
 public:
  using QWidget::QWidget;
  virtual void apply(const GameItem& game, const ViewState& state, bool compact) = 0;
};

class HomeStage : public QWidget {
 public:
  explicit HomeStage(QWidget* parent = nullptr);

  // `launch` is the live launch, `landed` a finished one held for a moment; the overlay shows
  // the live one when both are there.
  void apply(const GameItem* game, const ViewState& state, bool compact,
             const std::optional<LaunchProgress>& launch,
             const std::optional<LaunchProgress>& landed);

  // Present only with a game; named after the game's cover.
  QWidget* anchor() const { return anchor_->isHidden() ? nullptr : anchor_; }
  PlaceholderView* hero() const { return hero_; }
  // Takes the hero placeholder's place while there is a game; the stage owns it.
  void setHeroContent(HeroContent* content);
  // Present only while it shows.
  HeroContent* heroContent() const;
  // The first-run home takes the hero's place while there is no game; the stage owns it.
  void setEmptyHome(EmptyHome* home);
  // Present only while it shows.
  EmptyHome* emptyHome() const;
  // Present only while a launch or a landing shows.
  PlaceholderView* overlay() const { return overlay_->isHidden() ? nullptr : overlay_; }
  // The overlay shows a launch that finished.
  bool overlayFinished() const { return finished_; }
  // The clear column left of the overlay.
  int clearColumnWidth() const { return compact_ ? 400 : 520; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void place();

  QWidget* anchor_;
  PlaceholderView* hero_;
  PlaceholderView* overlay_;
  EmptyHome* emptyHome_ = nullptr;
  HeroContent* heroContent_ = nullptr;
  bool compact_ = false;
  bool finished_ = false;
};

}  // namespace ombrel
