/*
 * Runs a stop as a few flags and an attempt number. confirm() starts an attempt, which sets a
 * timer and asks for the close; the timer and the answer both carry that number, so a late one
 * from an older attempt changes nothing.
 */
#include "ui/game/stop_flow.h"

namespace ombrel {

StopFlow::StopFlow(std::string gameID, Calls calls)
    : gameID_(std::move(gameID)), calls_(std::move(calls)),
      self_(std::make_shared<StopFlow*>(this)) {}

void StopFlow::pressStop() {
  if (stopping_) return;
  confirmStop_ = true;
  if (calls_.changed) calls_.changed();
}

void StopFlow::confirm() {
  if (!confirmStop_) return;
  confirmStop_ = false;
  startStop();
}

void StopFlow::cancel() {
  confirmStop_ = false;
  if (calls_.changed) calls_.changed();
}

void StopFlow::forceStop() {
  if (!offerForceStop_) return;
  offerForceStop_ = false;
  if (calls_.forceStop) calls_.forceStop(gameID_);
  if (calls_.changed) calls_.changed();
}

void StopFlow::keepWaiting() {
  offerForceStop_ = false;
  stopping_ = false;
  if (calls_.changed) calls_.changed();
}

void StopFlow::startStop() {
  stopping_ = true;
  // Counted before the calls go out, since an answer may come at once and is matched against it.
  const int n = ++attempt_;
  const std::weak_ptr<StopFlow*> weak = self_;
  if (calls_.after) {
    watch_ = calls_.after(watchDelay, [weak, n] {
      if (const auto held = weak.lock()) (*held)->offerForceStopIfStill(n);
    });
  }
  if (calls_.changed) calls_.changed();
  if (!calls_.requestClose) {
    answered(n, false);
    return;
  }
  calls_.requestClose(gameID_, [weak, n](bool stillRunning) {
    if (const auto held = weak.lock()) (*held)->answered(n, stillRunning);
  });
}

void StopFlow::answered(int n, bool stillRunning) {
  // The watch belongs to the newest attempt; an older answer leaves it running.
  if (attempt_ != n) return;
  // An answer ends the watch: still running after 3 seconds raises the question then, not at 10.
  watch_.reset();
  if (stillRunning) {
    offerForceStopIfStill(n);
    return;
  }
  stopping_ = false;
  offerForceStop_ = false;
  if (calls_.changed) calls_.changed();
}

void StopFlow::offerForceStopIfStill(int n) {
  // If the watch asked at 10 seconds, an answer at 12 does not ask again for the same attempt.
  if (!stopping_ || attempt_ != n || askedAttempt_ == n) return;
  askedAttempt_ = n;
  offerForceStop_ = true;
  if (calls_.changed) calls_.changed();
}

}  // namespace ombrel
