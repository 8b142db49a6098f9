/*
 * Exercises BottleGate, which lets one caller at a time into a bottle and queues the others, using
 * real threads. The usual pattern is that the test thread takes the bottle first, starts threads
 * that must queue, and uses the waiter count to know they are queued before it goes on. Arrivals
 * then shows who got in and in what order. Threads are joined before their results are read, so
 * the checks don't depend on timing.
 */
#include "bottles/bottle_gate.h"

#include <gtest/gtest.h>

#include <latch>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"

namespace ombrel {
namespace {

const BottleID& steam() { return BottleID::steam(); }

// Spins until the queue has exactly this length. There is no timeout: a count that is never
// reached hangs the test. Callers add one waiter at a time, so the count can't jump past the
// expected one.
void waitForWaiters(const BottleGate& gate, const BottleID& bottle, std::size_t count) {
  while (gate.waiterCount(bottle.rawValue()) != count) std::this_thread::yield();
}

// Records the order in which callers got the bottle.
class Arrivals {
 public:
  void add(std::string name) {
    std::scoped_lock lock(mutex_);
    names_.push_back(std::move(name));
  }
  std::vector<std::string> names() const {
    std::scoped_lock lock(mutex_);
    return names_;
  }

 private:
  // Mutable so that names(), which is const, can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> names_;
};

TEST(BottleGate, HandsTheBottleOnInArrivalOrderThenFreesIt) {
  BottleGate gate;
  Arrivals arrivals;
  // Held by the test thread first, so that every thread started below has to queue.
  gate.enter(steam());
  std::vector<std::jthread> waiters;
  for (std::string name : {"second", "third", "fourth"}) {
    std::size_t queued = waiters.size();
    // The name is captured by value because the loop variable is gone after its iteration. The
    // gate and arrivals are captured by reference; both are declared before the threads and so
    // outlive them.
    waiters.emplace_back(
        [&gate, &arrivals, name] { gate.withBottle(steam(), [&] { arrivals.add(name); }); });
    // The next thread starts only when this one is queued: counts 1, 2, then 3. Without this the
    // scheduler would decide the arrival order.
    waitForWaiters(gate, steam(), queued + 1);
  }
  EXPECT_TRUE(arrivals.names().empty());

  // One leave is enough for all three: each withBottle gives the bottle up when its operation
  // ends, which lets the next waiter in.
  gate.leave(steam());
  for (auto& waiter : waiters) waiter.join();

  EXPECT_EQ(arrivals.names(), (std::vector<std::string>{"second", "third", "fourth"}));
  EXPECT_FALSE(gate.isHeld(steam()));
  EXPECT_EQ(gate.waiterCount(steam().rawValue()), 0u);
}

TEST(BottleGate, AWaiterCancelledWhileQueuedLeavesTheQueue) {
  struct Case {
    const char* name;
    bool anotherWaiterBehind;
  };
  for (const Case& c : {Case{"alone", false}, Case{"with a waiter behind", true}}) {
    SCOPED_TRACE(c.name);
    BottleGate gate;
    Arrivals arrivals;
    gate.enter(steam());

    std::stop_source stop;
    // A plain bool will do: the thread writes it and the test reads it only after join, which
    // orders the two.
    bool cancelled = false;
    std::jthread first([&] {
      try {
        gate.enter(steam(), stop.get_token());
        // Reached only if enter wrongly handed over the bottle; the name would then show up in the
        // arrivals check below.
        arrivals.add("cancelled one");
        gate.leave(steam());
      } catch (const CancellationError&) {
        cancelled = true;
      }
    });
    waitForWaiters(gate, steam(), 1);
    std::jthread second;
    if (c.anotherWaiterBehind) {
      second = std::jthread([&] { gate.withBottle(steam(), [&] { arrivals.add("next"); }); });
      waitForWaiters(gate, steam(), 2);
    }

    stop.request_stop();
    first.join();
    EXPECT_TRUE(cancelled);
    // With a waiter behind, the count goes from 2 to 1: only the cancelled one leaves, and the
    // other keeps its place.
    EXPECT_EQ(gate.waiterCount(steam().rawValue()), c.anotherWaiterBehind ? 1u : 0u);
    EXPECT_TRUE(gate.isHeld(steam())) << "a cancelled waiter never takes the bottle";

    gate.leave(steam());
    // In the "alone" case no thread was started, and joining an empty jthread throws.
    if (second.joinable()) second.join();
    EXPECT_EQ(arrivals.names(), c.anotherWaiterBehind ? std::vector<std::string>{"next"}
                                                      : std::vector<std::string>{});
    EXPECT_FALSE(gate.isHeld(steam()));
  }
}

TEST(BottleGate, AnAlreadyCancelledCallerFailsOnAHeldBottleButTakesAFreeOne) {
  BottleGate gate;
  std::stop_source stop;
  stop.request_stop();

  gate.enter(BottleID::games());
  EXPECT_THROW(gate.enter(BottleID::games(), stop.get_token()), CancellationError);
  EXPECT_EQ(gate.waiterCount(BottleID::games().rawValue()), 0u);
  gate.leave(BottleID::games());
  EXPECT_FALSE(gate.isHeld(BottleID::games()));

  // The same stopped token as above is no obstacle now: the token matters only when the caller
  // would have to wait, and a free bottle is taken at once.
  gate.enter(BottleID::games(), stop.get_token());
  EXPECT_TRUE(gate.isHeld(BottleID::games()));
  gate.leave(BottleID::games());
}

TEST(BottleGate, AThrowingOperationReleasesTheBottleAndItsErrorPassesOn) {
  BottleGate gate;
  // Declared outside the try block, so the thread outlives the unwinding. A jthread inside it
  // would be joined while the exception passes.
  std::jthread waiter;
  bool waiterRan = false;
  try {
    gate.withBottle(steam(), [&] {
      waiter = std::jthread([&] { gate.withBottle(steam(), [&] { waiterRan = true; }); });
      // Throwing only after the waiter has queued proves that the release on the error path also
      // hands the bottle on.
      waitForWaiters(gate, steam(), 1);
      throw std::runtime_error("The store client didn’t start.");
    });
    FAIL() << "the operation's error was swallowed";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "The store client didn’t start.");
  }
  // Returns only if the bottle was released; otherwise the waiter would still be queued and the
  // test would hang here.
  waiter.join();
  EXPECT_TRUE(waiterRan);
  EXPECT_FALSE(gate.isHeld(steam()));
}

TEST(BottleGate, WithBottleReturnsTheOperationsValue) {
  BottleGate gate;
  EXPECT_EQ(gate.withBottle(steam(), [] { return std::string("done"); }), "done");
  EXPECT_FALSE(gate.isHeld(steam()));
}

TEST(BottleGate, DifferentBottlesRunAtTheSameTime) {
  BottleGate gate;
  // Each operation waits inside its gate until the other is inside its own too: a gate
  // that made the two bottles wait for each other would never get both in.
  std::latch bothInside(2);
  auto work = [&](const BottleID& bottle) {
    gate.withBottle(bottle, [&] {
      EXPECT_TRUE(gate.isHeld(bottle));
      bothInside.arrive_and_wait();
    });
  };
  // A thread copies its arguments; cref makes it pass on a reference to the ID instead.
  std::jthread onSteam(work, std::cref(steam()));
  std::jthread onGames(work, std::cref(BottleID::games()));
  onSteam.join();
  onGames.join();
  EXPECT_FALSE(gate.isHeld(steam()));
  EXPECT_FALSE(gate.isHeld(BottleID::games()));
}

TEST(BottleGate, TheWindowsComponentsKeyOfAPrivateGateIsItsOwn) {
  BottleGate components;
  components.enter(BottleGate::windowsComponentsKey);
  EXPECT_TRUE(components.isHeld(BottleGate::windowsComponentsKey));
  // Holding the components key holds no bottle, here or in the shared gate.
  EXPECT_FALSE(components.isHeld(steam()));
  EXPECT_FALSE(BottleGate::shared()->isHeld(BottleGate::windowsComponentsKey));
  // If the components key blocked bottles, this would wait forever, as the key is held until the
  // line below.
  EXPECT_TRUE(components.withBottle(BottleID::games(), [] { return true; }));
  components.leave(BottleGate::windowsComponentsKey);
  EXPECT_FALSE(components.isHeld(BottleGate::windowsComponentsKey));
}

}  // namespace
}  // namespace ombrel
