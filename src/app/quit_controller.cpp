#include "app/quit_controller.h"

#include <QCoreApplication>
#include <utility>

#include "app/quit_watch.h"
#include "base/log.h"
#include "launch/instance_lock.h"
#include "model/view/view_state.h"

namespace ombrel {

QuitController::Reply QuitController::requestQuit() {
  if (ended_) return Reply::now;
  if (stopping_) return Reply::later;
  const bool confirmed = std::exchange(confirmed_, false);
  if (asking_) {
    if (confirmed) {
      // The player's word was given before: the question goes, and the quit with it.
      if (!confirmedMeanwhile_) {
        confirmedMeanwhile_ = true;
        Log::info("app", "quit.withdrawn", {{"reason", "confirmed"}});
        // Unless a launch or the work's end took it away already.
        if (!withdrawn_ && !emptied_ && question_.withdraw) question_.withdraw();
      }
      return Reply::later;
    }
    Log::info("app", "quit.asked-already");
    if (question_.raise) question_.raise();
    return Reply::later;
  }
  if (launches_ > 0) {
    // A launch another copy handed over comes first; the player asks again once it is open,
    // and a quit already said yes to goes then.
    Log::info("app", "quit.held-for-launch");
    if (!confirmed) return Reply::cancel;
    heldForLaunch_ = true;
    return Reply::later;
  }
  return decide(confirmed);
}

QuitController::Reply QuitController::decide(bool confirmed) {
  if (!setup_.liveRun || !setup_.liveRun()) {
    end();
    return Reply::now;
  }
  const std::optional<QuitPrompt> prompt = QuitPrompt::make(setup_.view());
  if (!prompt) {
    end();
    return Reply::now;
  }
  if (confirmed) return goOn();
  asking_ = true;
  withdrawn_ = false;
  confirmedMeanwhile_ = false;
  emptied_ = false;
  shown_ = prompt;
  const bool yes = setup_.ask && setup_.ask(*prompt);
  asking_ = false;
  shown_.reset();
  const bool withdrawn = std::exchange(withdrawn_, false);
  const bool emptied = std::exchange(emptied_, false);
  // The session ended while the question was shown.
  if (ended_) return Reply::now;
  if (std::exchange(confirmedMeanwhile_, false)) {
    if (launches_ == 0) return goOn();
    heldForLaunch_ = true;
    return Reply::later;
  }
  // A launch came while the question was shown, even just as the player said yes.
  if (withdrawn) return Reply::cancel;
  // What it named has ended: the quit goes on over what runs now.
  if (emptied) return decide(false);
  if (!yes) return Reply::cancel;
  return goOn();
}

QuitController::Reply QuitController::goOn() {
  if (ended_) return Reply::now;
  if (stopping_) return Reply::later;
  const std::optional<QuitPrompt> prompt =
      setup_.liveRun && setup_.liveRun() ? QuitPrompt::make(setup_.view()) : std::nullopt;
  // Only games left, or nothing at all: nothing to stop.
  if (!prompt || !prompt->stopsWork()) {
    end();
    return Reply::now;
  }
  stopWorkThenQuit();
  return ended_ ? Reply::now : Reply::later;
}

bool QuitController::quitsAfterLastWindow() {
  if (!setup_.liveRun || !setup_.liveRun()) return true;
  // The shown question decides, and a launch being opened brings a window.
  if (asking_ || launches_ > 0) return false;
  if (setup_.endsByItself && setup_.endsByItself()) return false;
  return !QuitPrompt::make(setup_.view()).has_value();
}

void QuitController::viewChanged() {
  if (!asking_ || withdrawn_ || confirmedMeanwhile_ || emptied_) return;
  const std::optional<QuitPrompt> prompt = QuitPrompt::make(setup_.view());
  if (prompt == shown_) return;
  if (!prompt) {
    emptied_ = true;
    Log::info("app", "quit.withdrawn", {{"reason", "ended"}});
    if (question_.withdraw) question_.withdraw();
    return;
  }
  shown_ = prompt;
  Log::info("app", "quit.reworded");
  if (question_.reword) question_.reword(*prompt);
}

bool QuitController::takeLaunch() {
  if (ended_ || stopping_) return false;
  ++launches_;
  if (asking_ && !withdrawn_) {
    withdrawn_ = true;
    Log::info("app", "quit.withdrawn", {{"reason", "launch"}});
    if (question_.withdraw) question_.withdraw();
  }
  return true;
}

void QuitController::launchHandled() {
  if (launches_ > 0) --launches_;
  if (launches_ > 0 || !heldForLaunch_ || asking_) return;
  heldForLaunch_ = false;
  Log::info("app", "quit.after-launch");
  goOn();
}

void QuitController::sessionEnding() {
  if (ended_) return;
  if (setup_.liveRun && setup_.liveRun() && setup_.stopAllWork)
    setup_.stopAllWork(std::chrono::milliseconds(0), [](bool) {});
  end();
}

void QuitController::goAhead() {
  // The quit can't be called off from here. A copy started meanwhile reads the mark and waits
  // for this one's end, and one that read the lock before it is told over the channel that
  // this copy is going: no hand-over is taken by a copy that would lose it.
  InstanceLock::markThisCopyQuitting();
}

void QuitController::stopWorkThenQuit() {
  stopping_ = true;
  goAhead();
  if (!setup_.stopAllWork) {
    end();
    return;
  }
  setup_.stopAllWork(stopWait, [this](bool allStopped) {
    if (!allStopped) Log::info("app", "quit.work-left");
    end();
  });
}

void QuitController::end() {
  if (ended_) return;
  ended_ = true;
  stopping_ = false;
  goAhead();
  // However the quit began, the watch bounds it from here: the toolkit's teardown can wait on
  // the bus without end.
  QuitWatch::reached(QuitWatch::Stage::heard);
  QuitWatch::begun();
  if (setup_.liveRun && setup_.liveRun()) {
    if (setup_.finishPlay) setup_.finishPlay();
    if (setup_.flush) setup_.flush();
  }
  QuitWatch::reached(QuitWatch::Stage::flushed);
  if (setup_.quit) setup_.quit();
}

namespace {

// Main thread only, like every quit.
std::function<void()>& appQuit() {
  static std::function<void()> quit;
  return quit;
}

}  // namespace

void AppQuit::set(std::function<void()> quit) { appQuit() = std::move(quit); }

void AppQuit::now() {
  if (appQuit()) {
    appQuit()();
  } else {
    QCoreApplication::quit();
  }
}

}  // namespace ombrel
