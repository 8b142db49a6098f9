// Work handed to the main thread. The interface layer's event loop implements it; code
// below it never assumes which loop that is.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

namespace ombrel {

class MainQueue {
 public:
  virtual ~MainQueue() = default;

  // Runs `work` later on the main thread, in the order posted. Safe from any thread.
  virtual void post(std::function<void()> work) = 0;

  // Runs `work` on the main thread once `delay` has passed on the continuous clock (which
  // counts a suspend), unless `stop` was requested by then. Safe from any thread. The one
  // way to time main-thread work: nothing sleeps a thread to wait for the main thread.
  virtual void postAfter(std::chrono::nanoseconds delay, std::stop_token stop,
                         std::function<void()> work) = 0;

  // Whether the calling thread is the queue's main thread. Queues that can't tell answer
  // true, so checks built on it never fire falsely.
  virtual bool isMain() const { return true; }
};

// Debug builds stop at a main-thread member called from another thread.
void assertMain(const MainQueue& queue);

// Runs `work` on the queue's thread and waits for it, passing on what it throws; runs it
// here when there is no queue.
void runOnMainAndWait(MainQueue* queue, const std::function<void()>& work);

// Keeps posted work until a test drains it on its own thread. Timed work waits on the
// queue's own clock, which moves only by advance().
class ManualMainQueue final : public MainQueue {
 public:
  // The thread that makes the queue is its main thread until drain() runs elsewhere.
  ManualMainQueue() : main_(std::this_thread::get_id()) {}

  void post(std::function<void()> work) override {
    {
      std::scoped_lock guard(lock_);
      work_.push_back(std::move(work));
    }
    posted_.notify_all();
  }

  void postAfter(std::chrono::nanoseconds delay, std::stop_token stop,
                 std::function<void()> work) override {
    auto unlessStopped = [stop = std::move(stop), work = std::move(work)] {
      if (!stop.stop_requested()) work();
    };
    if (delay <= std::chrono::nanoseconds::zero()) return post(std::move(unlessStopped));
    std::scoped_lock guard(lock_);
    // Work due at the same time keeps the order it was posted in.
    timed_.emplace(std::pair(now_ + delay, nextTimed_++), std::move(unlessStopped));
  }

  // Moves the queue's clock on and queues the timed work now due, earliest first; drain()
  // then runs it.
  void advance(std::chrono::nanoseconds by) {
    {
      std::scoped_lock guard(lock_);
      now_ += by;
      while (!timed_.empty() && timed_.begin()->first.first <= now_) {
        work_.push_back(std::move(timed_.begin()->second));
        timed_.erase(timed_.begin());
      }
    }
    posted_.notify_all();
  }

  // How much timed work waits for its time.
  std::size_t timedPending() const {
    std::scoped_lock guard(lock_);
    return timed_.size();
  }

  // Runs what is queued, and what that work posts, until nothing is left; how many ran.
  std::size_t drain() {
    {
      std::scoped_lock guard(lock_);
      main_ = std::this_thread::get_id();
    }
    std::size_t count = 0;
    while (true) {
      std::function<void()> next;
      {
        std::scoped_lock guard(lock_);
        if (work_.empty()) return count;
        next = std::move(work_.front());
        work_.pop_front();
      }
      next();
      ++count;
    }
  }

  bool isMain() const override {
    std::scoped_lock guard(lock_);
    return main_ == std::this_thread::get_id();
  }

  std::size_t pending() const {
    std::scoped_lock guard(lock_);
    return work_.size();
  }

  // Waits until some work is queued; false when the time passed first.
  bool waitForWork(std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    return posted_.wait_for(guard, timeout, [this] { return !work_.empty(); });
  }

 private:
  // Guards work_, timed_, now_, nextTimed_ and main_.
  mutable std::mutex lock_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> work_;
  std::map<std::pair<std::chrono::nanoseconds, std::size_t>, std::function<void()>> timed_;
  std::chrono::nanoseconds now_{};
  std::size_t nextTimed_ = 0;
  std::thread::id main_;
};

}  // namespace ombrel
