// The home's stage above the shelf: the anchor the home game's cover moves to, the game's
// hero panel (or the first-run home without a game), and the launch overlay while the game
// starts or has just landed.
#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "base/brand.h"
#include "core/game_item.h"
#include "core/launch_progress.h"
#include "model/view/view_state.h"
#include "ui/library/placeholder_view.h"

namespace ombrel {

class EmptyHome;
class PresenceFade;

// The game's page in the hero's place; the app sets it in, since the page builds on the
// library window.
class HeroContent : public QWidget {
 public:
  using QWidget::QWidget;
  virtual void apply(const GameItem& game, const ViewState& state, bool compact) = 0;
  // The stage offers the room it has before it measures the content; content taller than
  // that may let some of its rows step aside.
  virtual void fitTo(QSize room) { (void)room; }
};

// The launch overlay laid over the page while the game starts and for a moment after it
// landed; the app sets it in, since it builds on the game page.
class LaunchOverlayContent : public QWidget {
 public:
  using QWidget::QWidget;
  virtual void apply(const GameItem& game, const ViewState& state, bool compact,
                     const LaunchProgress& progress, bool finished) = 0;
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
  PlaceholderView* overlay() const { return showing_ && !overlay_->isHidden() ? overlay_ : nullptr; }
  // Takes the overlay placeholder's place; the stage owns it.
  void setOverlayContent(LaunchOverlayContent* content);
  // Present only while a launch or a landing shows.
  LaunchOverlayContent* overlayContent() const;
  // The overlay shows a launch that finished.
  bool overlayFinished() const { return finished_; }
  // The clear column left of the overlay.
  int clearColumnWidth() const { return compact_ ? 400 : 520; }
  // The overlay's layer fades in as a launch shows and out once it and its landing are over.
  PresenceFade& overlayFade() const { return *overlayFade_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void place();
  // The home's views take the game's art tint; while a new game's loads, the last one stays.
  void followTint(const GameItem& game);
  void setTint(BrandColor tint);

  std::string tintGame_;
  std::optional<BrandColor> tint_;
  QWidget* anchor_;
  PlaceholderView* hero_;
  // The overlay's layer and, inside it, what fades as one.
  QWidget* overlayLayer_;
  QWidget* overlayRow_;
  PlaceholderView* overlay_;
  PresenceFade* overlayFade_;
  EmptyHome* emptyHome_ = nullptr;
  HeroContent* heroContent_ = nullptr;
  LaunchOverlayContent* overlayContent_ = nullptr;
  bool compact_ = false;
  bool finished_ = false;
  // A launch or a landing shows; the layer may still be fading out after it.
  bool showing_ = false;
};

}  // namespace ombrel
