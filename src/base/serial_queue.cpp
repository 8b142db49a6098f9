/*
 * Runs functions one at a time on a thread of its own. async() and asyncAfter() store work under
 * lock_ and wake run(), which moves due work from delayed_ to the end of ready_ and runs the
 * front. sync() queues its work through async() and waits on a promise.
 */
#include "base/serial_queue.h"

#include <future>
#include <stdexcept>

namespace ombrel {

// run() starts at once, so the members it uses must be declared before thread_.
SerialQueue::SerialQueue() : thread_([this] { run(); }) {}

// Waits for the function now running; work still queued is dropped.
SerialQueue::~SerialQueue() {
  {
    std::scoped_lock guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void SerialQueue::async(std::function<void()> work) {
  {
    std::scoped_lock guard(lock_);
    ready_.push_back(std::move(work));
  }
  changed_.notify_all();
}

void SerialQueue::asyncAfter(std::chrono::milliseconds delay, std::function<void()> work) {
  {
    std::scoped_lock guard(lock_);
    // sequence_ keeps keys unique, so equal times run in call order.
    delayed_.emplace(std::make_pair(std::chrono::steady_clock::now() + delay, sequence_++),
                     std::move(work));
  }
  changed_.notify_all();
}

void SerialQueue::sync(const std::function<void()>& work) {
  if (isCurrent()) throw std::logic_error("A serial queue can't wait for itself.");
  std::promise<void> done;
  async([&] {
    try {
      work();
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  done.get_future().get();
}

void SerialQueue::run() {
  std::unique_lock guard(lock_);
  while (true) {
    if (stopping_) return;
    auto now = std::chrono::steady_clock::now();
    while (!delayed_.empty() && delayed_.begin()->first.first <= now) {
      ready_.push_back(std::move(delayed_.begin()->second));
      delayed_.erase(delayed_.begin());
    }
    if (!ready_.empty()) {
      std::function<void()> next = std::move(ready_.front());
      ready_.pop_front();
      // Unlocked so that the work can queue more work itself.
      guard.unlock();
      next();
      guard.lock();
      continue;
    }
    if (delayed_.empty()) {
      changed_.wait(guard);
    } else {
      changed_.wait_until(guard, delayed_.begin()->first.first);
    }
  }
}

}  // namespace ombrel
