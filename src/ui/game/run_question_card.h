// The card that asks, after a play, how the game ran: the question as its heading (one row in
// the narrow form), how long the player played, three verdict buttons, what one tap sends and
// a close button that puts the question off. A verdict either goes to the players' list at
// once (taken back within a few seconds from the thanks card) or opens the full report with it
// picked. The card keeps no state: each press calls what its owner hands in.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "model/ports/run_reports.h"
#include "ui/library/library_ui_state.h"

class QAbstractButton;

namespace ombrel {

class PageCard;
class TextBlock;

class RunQuestionCard : public QWidget {
 public:
  struct Calls {
    // The model's one-tap answer: records it and sends it after the undo wait.
    std::function<void(const std::string& gameID, RunVerdict verdict)> answer;
    // The window's sheets, for the report with the verdict picked.
    std::function<void(const LibraryUIState::Sheet& sheet)> show;
    // Not now: the question stays away for a while.
    std::function<void(const std::string& gameID)> notNow;
  };

  struct Inputs {
    RunQuestion question;
    std::string title;
    bool compact = false;
    bool saysPlayed = false;
    // The game's answers go to the players' list on one tap.
    bool canSendOneTap = false;
  };

  RunQuestionCard(Inputs inputs, Calls calls, QWidget* parent = nullptr);

  const Inputs& inputs() const { return inputs_; }
  bool oneTapSends() const;
  PageCard* card() const { return card_; }
  // Great, Playable, Had problems.
  const std::vector<QAbstractButton*>& verdictButtons() const { return verdicts_; }
  // The heading of the one-row form, else null.
  TextBlock* rowHeading() const { return rowHeading_; }
  // The played line, when it shows.
  TextBlock* playedText() const { return played_; }

 private:
  void press(RunVerdict verdict);

  Inputs inputs_;
  Calls calls_;
  PageCard* card_ = nullptr;
  TextBlock* rowHeading_ = nullptr;
  TextBlock* played_ = nullptr;
  std::vector<QAbstractButton*> verdicts_;
};

}  // namespace ombrel
