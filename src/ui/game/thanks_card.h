// The card that follows an answer on its way to the players' list, in the place of the
// question: a few seconds with Undo, sending, then sent (with "Add a Note…" and a thank-you
// that goes by itself after eight seconds), kept for later, or refused. Each phase's heading
// is announced to screen readers. It keeps no state: it shows the note it is given and calls
// what its owner hands in.
#pragma once

#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "compat/player_reports.h"
#include "model/ports/player_reports.h"
#include "ui/library/library_ui_state.h"

class QAbstractButton;

namespace ombrel {

class MotionValue;
class PageCard;
class TextBlock;

class RunThanksCard : public QWidget {
 public:
  // How long the thank-you stays after the answer went.
  static constexpr std::chrono::seconds sentShown{8};

  struct Calls {
    // Takes the answer back while it waits; the report taken back, or none.
    std::function<std::optional<RunReport>(const UUID& reportID)> undo;
    std::function<void(const LibraryUIState::Sheet& sheet)> show;
    // Clears the note when it still has this id.
    std::function<void(const UUID& reportID)> dismiss;
    // Runs `work` after `delay` on the continuous clock unless `stop` was asked.
    std::function<void(std::chrono::milliseconds delay, std::stop_token stop,
                       std::function<void()> work)>
        after;
    // Says the text to screen readers.
    std::function<void(const std::string& text)> announce;
  };

  struct Inputs {
    PlayerReports::Thanks thanks;
    // The players' board entry of the game, when it has one.
    std::optional<PlayerReportBoard::Game> board;
    bool compact = false;
  };

  RunThanksCard(Inputs inputs, Calls calls, QWidget* parent = nullptr);
  ~RunThanksCard() override;

  // A later form of the same answer: the card changes in place, the old look fading into the
  // new one when the phase changes, and the phase's own work (announcement, thank-you wait)
  // starts again only then.
  void apply(Inputs inputs);

  // The sent checkmark's look as it appears: it fades in as it grows from 0.6 about its middle.
  struct MarkLook {
    double opacity = 1;
    double scale = 1;
    bool operator==(const MarkLook&) const = default;
  };
  static MarkLook markLook(double progress);
  // How far the checkmark has come, 0 to 1; none outside the sent phase.
  MotionValue* markShown() const { return markShown_; }
  // How far the last change of phase has come, 0 (the old look) to 1 (the new one).
  MotionValue* phaseShown() const { return phaseShown_; }

  const PlayerReports::Thanks& thanks() const { return inputs_.thanks; }
  PageCard* card() const { return card_; }
  TextBlock* detail() const { return detail_; }
  // Each present only in its phases.
  QAbstractButton* undoButton() const { return undo_; }
  QAbstractButton* addNoteButton() const { return addNote_; }
  // The symbol of the phase; empty while sending, which shows a spinner.
  const std::string& symbol() const { return symbol_; }
  // Stops the thank-you's wait without clearing the note, for a card that takes its place.
  void handOver();
  // The card goes from the page: a thank-you on screen ends now.
  void leave();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Makes the page card of the phase; `appear`: its checkmark comes in with its motion.
  PageCard* build(bool appear);
  void startPhase();
  // Stops the wait; `dismiss` clears the note too.
  void endSentWait(bool dismiss);
  void undo();

  Inputs inputs_;
  Calls calls_;
  PageCard* card_ = nullptr;
  TextBlock* detail_ = nullptr;
  QAbstractButton* undo_ = nullptr;
  QAbstractButton* addNote_ = nullptr;
  std::string symbol_;
  MotionValue* markShown_ = nullptr;
  MotionValue* phaseShown_ = nullptr;
  // The look of the phase before, painted over the new card as it fades away.
  QWidget* fading_ = nullptr;
  // The phase whose work last started; none before the card first showed.
  std::optional<PlayerReports::Thanks::Phase> startedPhase_;
  std::optional<std::stop_source> sentWait_;
};

}  // namespace ombrel
