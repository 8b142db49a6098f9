#include "ui/game/stop_flow.h"

#include <gtest/gtest.h>

#include <vector>

namespace ombrel {
namespace {

// Holds the close requests and the watch timers until a test answers or fires them.
struct Harness {
  struct PendingTimer {
    std::function<void()> fire;
    bool live = true;
  };
  class Handle final : public StopFlow::Timer {
   public:
    explicit Handle(std::shared_ptr<PendingTimer> timer) : timer_(std::move(timer)) {}
    ~Handle() override { timer_->live = false; }

   private:
    std::shared_ptr<PendingTimer> timer_;
  };

  std::vector<std::function<void(bool)>> requests;
  std::vector<std::shared_ptr<PendingTimer>> timers;
  std::vector<std::string> forced;
  StopFlow flow{"g1", calls()};

  StopFlow::Calls calls() {
    StopFlow::Calls made;
    made.requestClose = [this](const std::string& id, std::function<void(bool)> done) {
      EXPECT_EQ(id, "g1");
      requests.push_back(std::move(done));
    };
    made.forceStop = [this](const std::string& id) { forced.push_back(id); };
    made.after = [this](std::chrono::milliseconds delay, std::function<void()> fire) {
      EXPECT_EQ(delay, StopFlow::watchDelay);
      timers.push_back(std::make_shared<PendingTimer>(PendingTimer{std::move(fire)}));
      return std::make_unique<Handle>(timers.back());
    };
    return made;
  }

  void stop() {
    flow.pressStop();
    flow.confirm();
  }
  // Fires the newest watch, as the clock reaching 10 seconds would, when it still runs.
  void tenSecondsPass() {
    if (!timers.empty() && timers.back()->live) timers.back()->fire();
  }
};

TEST(StopFlow, ConfirmationComesFirstAndCancelLeavesTheGameAlone) {
  Harness h;
  h.flow.pressStop();
  EXPECT_TRUE(h.flow.confirmStop());
  h.flow.cancel();
  EXPECT_FALSE(h.flow.confirmStop());
  EXPECT_FALSE(h.flow.stopping());
  EXPECT_TRUE(h.requests.empty());
}

TEST(StopFlow, AnswerThatClosedWithinTenSecondsNeverAsks) {
  Harness h;
  h.stop();
  EXPECT_TRUE(h.flow.stopping());
  ASSERT_EQ(h.requests.size(), 1u);
  h.requests[0](false);
  EXPECT_FALSE(h.flow.stopping());
  h.tenSecondsPass();
  EXPECT_FALSE(h.flow.offerForceStop());
}

TEST(StopFlow, WatchAsksOnceAndALaterStillRunningAnswerDoesNotAskAgain) {
  Harness h;
  h.stop();
  h.tenSecondsPass();
  EXPECT_TRUE(h.flow.offerForceStop());
  h.flow.forceStop();
  EXPECT_EQ(h.forced, std::vector<std::string>{"g1"});
  EXPECT_FALSE(h.flow.offerForceStop());
  h.requests[0](true);
  EXPECT_FALSE(h.flow.offerForceStop());
  // Still "Stopping…" until the game's state changes.
  EXPECT_TRUE(h.flow.stopping());
}

TEST(StopFlow, StillRunningAnswerAsksAtOnce) {
  Harness h;
  h.stop();
  h.requests[0](true);
  EXPECT_TRUE(h.flow.offerForceStop());
  h.tenSecondsPass();  // the watch was ended with the answer
  h.flow.keepWaiting();
  EXPECT_FALSE(h.flow.stopping());
  EXPECT_FALSE(h.flow.offerForceStop());
}

TEST(StopFlow, KeepWaitingThenAStaleAnswerChangesNothingAndANewStopAsksAgain) {
  Harness h;
  h.stop();
  h.tenSecondsPass();
  h.flow.keepWaiting();
  h.stop();
  ASSERT_EQ(h.requests.size(), 2u);
  EXPECT_EQ(h.flow.attempt(), 2);
  // The first attempt's answer comes late: the second stop is still under way.
  h.requests[0](false);
  EXPECT_TRUE(h.flow.stopping());
  h.tenSecondsPass();
  EXPECT_TRUE(h.flow.offerForceStop());
  // A false answer of the current attempt withdraws the question.
  h.requests[1](false);
  EXPECT_FALSE(h.flow.offerForceStop());
  EXPECT_FALSE(h.flow.stopping());
}

TEST(StopFlow, AnswerAfterTheFlowIsGoneIsDropped) {
  std::function<void(bool)> late;
  {
    StopFlow::Calls calls;
    calls.requestClose = [&](const std::string&, std::function<void(bool)> done) {
      late = std::move(done);
    };
    StopFlow flow("g1", calls);
    flow.pressStop();
    flow.confirm();
  }
  ASSERT_TRUE(late);
  late(true);
}

}  // namespace
}  // namespace ombrel
