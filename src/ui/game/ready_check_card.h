// The card before play that says what on this computer may slow the game: busy apps, memory,
// heat, the power-saver profile. It offers to quit up to two of the apps, links to the setting that
// turns the check off and to its help, and can be closed. It changes nothing itself: every
// control calls what its owner hands in.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "model/ready_check.h"

class QAbstractButton;

namespace ombrel {

class PageCard;
class TextBlock;

class ReadyCheckCard : public QWidget {
 public:
  struct Calls {
    // Given the app's identity.
    std::function<void(const std::string& bundleID)> quit;
    std::function<void()> dismiss;
    // Absent: no "Turn Off…".
    std::function<void()> settings;
    // Absent: no help button.
    std::function<void()> help;
  };

  ReadyCheckCard(const ReadyCheck& check, Calls calls, QWidget* parent = nullptr);

  const ReadyCheck& check() const { return check_; }
  PageCard* card() const { return card_; }
  TextBlock* headline() const { return headline_; }
  const std::vector<QAbstractButton*>& quitButtons() const { return quit_; }
  QAbstractButton* helpButton() const { return help_; }
  QAbstractButton* turnOffButton() const { return turnOff_; }
  // The room before "Turn Off…".
  int turnOffInset() const { return turnOffInset_; }

 private:
  ReadyCheck check_;
  PageCard* card_ = nullptr;
  TextBlock* headline_ = nullptr;
  std::vector<QAbstractButton*> quit_;
  QAbstractButton* help_ = nullptr;
  QAbstractButton* turnOff_ = nullptr;
  int turnOffInset_ = 0;
};

}  // namespace ombrel
