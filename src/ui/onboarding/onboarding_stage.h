// The backdrop of onboarding: the dark canvas, a tilted wall of the catalogue's covers on the
// right that slowly drifts, the fades that keep the page column readable and a soft rose glow.
// The wall drifts only while the page allows it and somebody can see it, and a paused wall
// resumes where it stopped. It takes no input and is hidden from assistive technology.
// Main thread only; covers are decoded off it (OnboardingWallArt).
#pragma once

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/date.h"
#include "core/game_item.h"
#include "ui/onboarding/onboarding_logic.h"

namespace ombrel {

class MotionValue;
class PowerSaverWatch;

// Which covers a load is for: the wall's games in order, at a display scale.
struct WallArtKey {
  std::vector<std::string> games;
  double scale = 1;
  bool operator==(const WallArtKey&) const = default;
};

class OnboardingStage final : public QWidget {
 public:
  explicit OnboardingStage(QWidget* parent = nullptr);
  ~OnboardingStage() override;

  void setGames(const GameList& games);
  void setStepAllowsDrift(bool allows);
  // The time the drift counts by; the clock's by default.
  void setClock(std::function<Date()> now);

  bool isDrifting() const;
  const OnboardingDrift::Clock& clock() const { return clock_; }
  const std::vector<GameItem>& wall() const { return wall_; }
  // The covers of the last load that ended, from files on this computer only; none before
  // the first.
  const std::optional<std::map<std::string, QImage>>& covers() const { return covers_; }
  WallArtKey artKey() const;
  // The window probe's last report.
  bool windowShown() const { return windowShown_; }
  void setWindowShown(bool shown);
  // Where the stage hears of the power-saver profile while it shows; power-profiles-daemon
  // by default, none in a demo scene.
  void setPowerSaverWatch(std::shared_ptr<PowerSaverWatch> watch);
  bool lowPower() const { return lowPower_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void applyDrift();
  void loadCovers();
  void takeCovers(std::map<std::string, QImage> found);
  void paintWall(QPainter& painter);
  void renderWall();
  void reportWindow();
  void setLowPower(bool on);

  std::vector<GameItem> wall_;
  bool stepAllowsDrift_ = false;
  bool windowShown_ = true;
  bool lowPower_ = false;
  std::optional<std::map<std::string, QImage>> covers_;
  std::optional<WallArtKey> loaded_;
  int generation_ = 0;
  OnboardingDrift::Clock clock_;
  std::function<Date()> now_;
  QTimer ticker_;
  MotionValue* reveal_;
  QPixmap wallPicture_;
  QPointer<QWidget> watchedWindow_;
  std::shared_ptr<PowerSaverWatch> powerSaver_;
};

}  // namespace ombrel
