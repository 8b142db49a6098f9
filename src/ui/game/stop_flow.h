// The playing panel's stop: the confirmation, the request to close, the 10-second watch, and
// the force-stop question raised at most once for each attempt, whichever of the watch and
// the answer comes first. Plain C++ over injected calls, so the whole flow runs in tests.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ombrel {

class StopFlow {
 public:
  // Ends a pending timer when dropped.
  class Timer {
   public:
    virtual ~Timer() = default;
  };

  struct Calls {
    // Asks the game to close; answers true when it did not, on the main thread.
    std::function<void(const std::string& gameID, std::function<void(bool stillRunning)>)>
        requestClose;
    std::function<void(const std::string& gameID)> forceStop;
    // Calls `fire` once after the delay, unless the returned timer is dropped first.
    std::function<std::unique_ptr<Timer>(std::chrono::milliseconds, std::function<void()>)> after;
    // Tells the panel to draw again.
    std::function<void()> changed;
  };

  static constexpr std::chrono::milliseconds watchDelay{10'000};

  StopFlow(std::string gameID, Calls calls);

  bool confirmStop() const { return confirmStop_; }
  bool stopping() const { return stopping_; }
  bool offerForceStop() const { return offerForceStop_; }
  int attempt() const { return attempt_; }

  // "Stop…": asks first.
  void pressStop();
  // The confirmation's buttons.
  void confirm();
  void cancel();
  // The force-stop question's buttons.
  void forceStop();
  void keepWaiting();

 private:
  void startStop();
  void offerForceStopIfStill(int attempt);
  void answered(int attempt, bool stillRunning);

  std::string gameID_;
  Calls calls_;
  bool confirmStop_ = false;
  bool stopping_ = false;
  bool offerForceStop_ = false;
  int attempt_ = 0;
  std::optional<int> askedAttempt_;
  std::unique_ptr<Timer> watch_;
  // Answers that come after the flow is gone are dropped.
  std::shared_ptr<StopFlow*> self_;
};

}  // namespace ombrel
