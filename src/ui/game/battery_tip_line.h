// The offer, while a game starts or plays on battery, to switch it to the Battery preset; once
// used it confirms this for a few seconds and then closes the offer. Closing it turns the offer
// down for that game for good.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "model/view/pending_prompts.h"
#include "ui/game/game_page_calls.h"

namespace ombrel {

class PageCardCloseButton;
class QuietButton;
class TextBlock;
class TimerHandle;

class BatteryTipLine : public QWidget {
 public:
  struct Calls {
    std::function<void(const std::string& gameID)> apply;
    std::function<void(const std::string& gameID)> dismiss;
    // Calls `fire` once after the delay unless the handle is dropped first.
    std::function<std::unique_ptr<TimerHandle>(double seconds, std::function<void()> fire)> after;
    // Runs work later on the main loop.
    std::function<void(std::function<void()>)> post;
  };

  // The model's actions and the page's timers.
  static Calls callsOf(const GamePageCalls& calls);

  BatteryTipLine(Calls calls, QWidget* parent = nullptr);
  ~BatteryTipLine() override;

  void apply(const BatteryTip& tip, const std::string& title);

  const BatteryTip& tip() const { return tip_; }
  TextBlock* text() const { return text_; }
  // Present only before the preset is used.
  QuietButton* useButton() const;
  PageCardCloseButton* closeButton() const { return close_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void dismissNow();

  Calls calls_;
  BatteryTip tip_;
  bool shown_ = false;
  TextBlock* text_;
  QuietButton* use_;
  PageCardCloseButton* close_;
  std::unique_ptr<TimerHandle> doneTimer_;
};

}  // namespace ombrel
