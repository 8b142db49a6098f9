#include "app/quit_controller.h"

#include <QCoreApplication>

#include "app/quit_watch.h"
#include "base/log.h"
#include "launch/instance_lock.h"
#include "model/view/view_state.h"

namespace ombrel {

QuitController::Reply QuitController::requestQuit() {
  if (ended_) return Reply::now;
  if (stopping_) return Reply::later;
  if (!setup_.liveRun || !setup_.liveRun()) {
    end();
    return Reply::now;
  }
  const std::optional<QuitPrompt> prompt = QuitPrompt::make(setup_.view());
  if (!prompt) {
    end();
    return Reply::now;
  }
  const bool confirmed = confirmed_;
  confirmed_ = false;
  if (!confirmed && !(setup_.ask && setup_.ask(*prompt))) return Reply::cancel;
  if (!prompt->stopsWork()) {
    end();
    return Reply::now;
  }
  stopWorkThenQuit();
  return ended_ ? Reply::now : Reply::later;
}

bool QuitController::quitsAfterLastWindow() {
  if (!setup_.liveRun || !setup_.liveRun()) return true;
  return !QuitPrompt::make(setup_.view()).has_value();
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
