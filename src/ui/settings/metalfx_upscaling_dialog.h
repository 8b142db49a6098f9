// The question before MetalFX upscaling is turned on for a game: what the game is told, its
// risk, and the account-risk acknowledgement where the risk calls for one. The dialog changes
// no setting; it reports the choice and closes. Main thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "graphics/metalfx_upscaling.h"

class QCheckBox;

namespace ombrel {

class PrimaryButton;
class QuietButton;

class MetalFXUpscalingDialog : public QWidget {
 public:
  static constexpr int width = 460;

  // The presenter's confirmation; the dialog writes only its acknowledgement.
  struct Binding {
    std::function<MetalFXUpscaling::Confirmation()> get;
    std::function<void(const MetalFXUpscaling::Confirmation&)> set;
  };

  struct Actions {
    std::function<void()> onTurnOn;
    std::function<void()> onCancel;
    // Closes the dialog, after either action.
    std::function<void()> dismiss;
  };

  MetalFXUpscalingDialog(std::string game, MetalFXUpscaling::Offer offer, Binding binding,
                         Actions actions, QWidget* parent = nullptr);

  // The title, or "this game" when there is none.
  static std::string gameName(const std::string& game);

  // Turn on, when the confirmation allows it; then closes.
  void turnOn();
  void cancel();

  const std::string& game() const { return game_; }
  const MetalFXUpscaling::Offer& offer() const { return offer_; }
  MetalFXUpscaling::Confirmation confirmation() const;
  PrimaryButton* turnOnButton() const { return turnOn_; }
  QuietButton* cancelButton() const { return cancel_; }
  // None when the risk needs no acknowledgement.
  QCheckBox* acknowledgement() const { return acknowledge_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void follow();

  std::string game_;
  MetalFXUpscaling::Offer offer_;
  Binding binding_;
  Actions actions_;
  PrimaryButton* turnOn_ = nullptr;
  QuietButton* cancel_ = nullptr;
  QCheckBox* acknowledge_ = nullptr;
};

}  // namespace ombrel
