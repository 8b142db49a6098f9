// What a game's page shows while the game plays: how long it has played (or that it runs
// without a window), "Show <title>", "Stop…" with its confirmation and the force-stop question,
// the overflow menu, the notes of the session, the battery tip and the check before play.
// While the game finishes up after its window closed, the still-closing panel stands in its
// place.
#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "ui/game/game_page_calls.h"
#include "ui/game/stop_flow.h"

namespace ombrel {

class Alert;

class BatteryTipLine;
class GameOverflow;
class PrimaryButton;
class QuietButton;
class ReadyCheckCard;
class StatusTag;
class TextBlock;

class PlayingPanel : public QWidget {
 public:
  PlayingPanel(GamePageCalls calls, QWidget* parent = nullptr);
  ~PlayingPanel() override;

  // `since` is when play began.
  void apply(const GameItem& game, const ViewState& state, Date since);

  // The tag's text at a moment: "Playing" below a minute and with no start known.
  static std::string tagText(Date since, Date now);

  const std::string& gameID() const { return gameID_; }
  StatusTag* tag() const { return tag_; }
  PrimaryButton* showButton() const { return show_; }
  QuietButton* stopButton() const { return stop_; }
  GameOverflow* overflow() const { return overflow_; }
  std::vector<TextBlock*> notes() const { return notes_; }
  // Present only while shown.
  TextBlock* windowlessNote() const;
  BatteryTipLine* batteryTip() const;
  ReadyCheckCard* readyCheck() const { return readyCheck_; }
  const StopFlow& stopFlow() const { return *flow_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::unique_ptr<StopFlow> makeFlow(std::string gameID);
  void setTag(const std::string& text, bool windowless);
  void refreshTag();
  void flowChanged();
  void ask();

  GamePageCalls calls_;
  std::string gameID_;
  std::string title_;
  Date since_;
  bool windowless_ = false;
  std::unique_ptr<StopFlow> flow_;
  QWidget* tagRow_;
  StatusTag* tag_ = nullptr;
  PrimaryButton* show_;
  QuietButton* stop_;
  GameOverflow* overflow_;
  TextBlock* windowlessNote_;
  QWidget* noteBox_;
  std::vector<TextBlock*> notes_;
  std::vector<std::string> shownLines_;
  BatteryTipLine* tip_;
  ReadyCheckCard* readyCheck_ = nullptr;
  std::optional<ReadyCheck> shownCheck_;
  QTimer minute_;
  bool asking_ = false;
  // The question on screen: while it waits (in a loop of its own, where snapshots still land)
  // no second one is raised, and it is taken down when the panel goes.
  std::shared_ptr<Alert> shown_;
};

class StillClosingPanel : public QWidget {
 public:
  StillClosingPanel(GamePageCalls calls, QWidget* parent = nullptr);

  void apply(const GameItem& game);

  StatusTag* tag() const { return tag_; }
  QuietButton* forceStopButton() const { return force_; }
  QWidget* helpButton() const { return help_; }
  TextBlock* note() const { return note_; }

 private:
  void confirmForceStop();

  GamePageCalls calls_;
  std::string gameID_;
  std::string title_;
  StatusTag* tag_;
  QuietButton* force_;
  QWidget* help_;
  TextBlock* note_;
};

}  // namespace ombrel
