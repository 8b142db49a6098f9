// The settings other players use for a game, on its page: the card that lists them with Use
// These Settings and Not Now, and the line that says, once they are in use, that the game
// runs with them, with Undo and a control that hides the line. Both act through their calls.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "model/ports/player_settings.h"

namespace ombrel {

class PageCard;
class QuietButton;
class TextBlock;

// One suggested setting: its name, the experimental tag where it applies, and its value.
class PlayerSettingsRow : public QWidget {
 public:
  explicit PlayerSettingsRow(const PlayerSettingsOffer::Row& row, QWidget* parent = nullptr);
  TextBlock* nameText() const { return name_; }
  TextBlock* valueText() const { return value_; }
  bool experimental() const { return experimental_; }

 private:
  TextBlock* name_;
  TextBlock* value_;
  bool experimental_;
};

class PlayerSettingsCard : public QWidget {
 public:
  struct Calls {
    std::function<void(const std::string& gameID)> use;
    std::function<void(const std::string& gameID)> notNow;
  };

  PlayerSettingsCard(PlayerSettingsOffer offer, std::string title, bool compact, Calls calls,
                     QWidget* parent = nullptr);

  const PlayerSettingsOffer& offer() const { return offer_; }
  PageCard* card() const { return card_; }
  TextBlock* sentenceText() const { return sentence_; }
  // The compact form's one-line summary; null in the regular form.
  TextBlock* summaryText() const { return summary_; }
  // The regular form's rows; empty in the compact form.
  const std::vector<PlayerSettingsRow*>& rows() const { return rows_; }
  QuietButton* useButton() const { return use_; }
  QuietButton* notNowButton() const { return notNow_; }

 private:
  PlayerSettingsOffer offer_;
  PageCard* card_ = nullptr;
  TextBlock* sentence_ = nullptr;
  TextBlock* summary_ = nullptr;
  std::vector<PlayerSettingsRow*> rows_;
  QuietButton* use_ = nullptr;
  QuietButton* notNow_ = nullptr;
};

class PlayerSettingsLine : public QWidget {
 public:
  struct Calls {
    std::function<void(const std::string& gameID)> undo;
    // Forgets the line; the settings stay.
    std::function<void(const std::string& gameID)> forget;
  };

  PlayerSettingsLine(std::string gameID, const std::string& title, Calls calls,
                     QWidget* parent = nullptr);

  const std::string& gameID() const { return gameID_; }
  QuietButton* undoButton() const { return undo_; }
  QWidget* hideButton() const { return hide_; }

 private:
  std::string gameID_;
  QuietButton* undo_;
  QWidget* hide_;
};

}  // namespace ombrel
