// Work handed to the main thread. The interface layer's event loop implements it; code
// below it never assumes which loop that is.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ombrel {

class MainQueue {
 public:
  virtual ~MainQueue() = default;

  // Runs `work` later on the main thread, in the order posted. Safe from any thread.
  virtual void post(std::function<void()> work) = 0;

  // Whether the calling thread is the queue's main thread. Queues that can't tell answer
  // true, so checks built on it never fire falsely.
  virtual bool isMain() const { return true; }
};

// Debug builds stop at a main-thread member called from another thread.
void assertMain(const MainQueue& queue);

// Runs `work` on the queue's thread and waits for it, passing on what it throws; runs it
// here when there is no queue.
void runOnMainAndWait(MainQueue* queue, const std::function<void()>& work);

// Keeps posted work until a test drains it on its own thread.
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
  // Guards work_ and main_.
  mutable std::mutex lock_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> work_;
  std::thread::id main_;
};

}  // namespace ombrel
