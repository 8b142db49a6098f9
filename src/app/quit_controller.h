// The one way the app quits. Menu Quit, Ctrl+Q, the tray's Quit, closing the last window
// and the end of the desktop session all come here. While work runs or games play it asks
// first; a confirmed quit with work running stops the work, waits at most 15 s for it, and
// quits whatever the result. One question is shown at a time: a second ask brings it forward.
// The question follows what runs: its words change with the work, and once nothing it names is
// left the quit goes on as one with nothing running. A quit confirmed ahead (an update's
// restart, couch mode's yes) is never dropped: it takes a shown question away and goes ahead,
// or waits for a launch being opened. From the moment a quit goes ahead (the stop of the work
// included) this copy is marked as going, for a copy started meanwhile, and the process's quit
// watch bounds the rest once the work is stopped (app/quit_watch.h). Until then a launch another
// copy hands over wins: the question is withdrawn as if cancelled. Main thread only.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "app/quit_prompt.h"

namespace ombrel {

struct ViewState;

class QuitController {
 public:
  enum class Reply { now, cancel, later };

  struct Setup {
    // No demo scene, no snapshot run and no demo model; outside one every quit goes at once.
    std::function<bool()> liveRun;
    std::function<ViewState()> view;
    // Shows the question; true when the player chose "Quit". It may serve the event loop
    // until answered, and the controller's other calls may come meanwhile.
    std::function<bool(const QuitPrompt&)> ask;
    // Cancels every task and calls back once none is left or the time is up.
    std::function<void(std::chrono::milliseconds within, std::function<void(bool)> done)>
        stopAllWork;
    // Ends the play of running games (play time, captures, tuning); runs once, before the
    // flush, so what it records is written.
    std::function<void()> finishPlay;
    // Writes out what is pending; runs once, right before the end.
    std::function<void()> flush;
    // Ends the event loop.
    std::function<void()> quit;
    // Work that ends by itself runs (play's end starts it: a store's client quit after play,
    // the shaders after play, the frame-rate share). No question names it, but an app without
    // a window waits for it to end. Empty: none.
    std::function<bool()> endsByItself = {};
  };

  static constexpr std::chrono::milliseconds stopWait{15000};

  explicit QuitController(Setup setup) : setup_(std::move(setup)) {}

  // What can be done to the question while `ask` shows it.
  struct Question {
    // Brings it forward.
    std::function<void()> raise;
    // Takes it away, as if the player had cancelled it.
    std::function<void()> withdraw;
    // Changes its words to what runs now.
    std::function<void(const QuitPrompt&)> reword = {};
  };
  void setQuestion(Question question) { question_ = std::move(question); }

  // A quit asked for by the player. While its question is shown or the work is being
  // stopped, a second ask changes nothing and answers later; the shown question comes forward.
  // A quit confirmed ahead instead withdraws the question and goes ahead.
  Reply requestQuit();
  // Closing the last window ends the app only when nothing would be cut short and no work
  // that ends by itself runs.
  bool quitsAfterLastWindow();
  // What runs has changed: a shown question takes the new words, or goes once it names
  // nothing any more, and the quit then goes on.
  void viewChanged();

  // Another copy hands this one a launch (its links, or just a relaunch). False once this
  // copy's quit has gone ahead: the other copy then waits for its end and opens itself.
  // Otherwise the launch is this copy's: a question on screen is withdrawn, and no quit goes
  // ahead until launchHandled() says its window and links are open.
  bool takeLaunch();
  void launchHandled();
  // The desktop session ends, or a termination signal came: no question can be shown, so
  // the app quits after the flush; work in flight is cancelled and not waited for.
  void sessionEnding();

  // Couch mode asked and the player said yes: the next quit asks nothing.
  void confirmAhead() { confirmed_ = true; }
  bool stopping() const { return stopping_; }
  bool ended() const { return ended_; }

 private:
  // The question, then the quit; `confirmed` asks nothing.
  Reply decide(bool confirmed);
  // The quit once said yes to, over what runs now.
  Reply goOn();
  void goAhead();
  void stopWorkThenQuit();
  void end();

  Setup setup_;
  Question question_;
  bool confirmed_ = false;
  // The question is on screen; withdrawn once a launch took it away.
  bool asking_ = false;
  bool withdrawn_ = false;
  // The shown question went for a quit confirmed ahead, or as nothing it named was left.
  bool confirmedMeanwhile_ = false;
  bool emptied_ = false;
  // The words on screen.
  std::optional<QuitPrompt> shown_;
  // Launches taken and not yet handled, and a quit confirmed ahead that waits for them.
  int launches_ = 0;
  bool heldForLaunch_ = false;
  bool stopping_ = false;
  bool ended_ = false;
};

// The running app's way out for the paths that end it on the player's earlier word: the
// relaunch after an installed update and the onboarding's move step. They ask nothing more,
// and the work, the play and the feed end as at any other quit. Main thread only.
namespace AppQuit {

// Set by the app once its quit controller exists; empty again as it goes.
void set(std::function<void()> quit);
// The set quit; without one (no app assembled) the event loop just ends.
void now();

}  // namespace AppQuit

}  // namespace ombrel
