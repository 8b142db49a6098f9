// The gamepad monitor's timers on a clock the test moves by hand.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "controllers/gamepad_backend.h"

namespace ombrel::testing_support {

class ManualTimers final : public GamepadTimers {
 public:
  double now = 100;
  bool active = true;

  double uptime() const override { return now; }
  bool appActive() const override { return active; }

  std::unique_ptr<Timer> repeat(double interval, std::function<void()> tick) override {
    return add(interval, true, std::move(tick));
  }
  std::unique_ptr<Timer> once(double delay, std::function<void()> work) override {
    return add(delay, false, std::move(work));
  }
  void post(std::function<void()> work) override {
    std::scoped_lock guard(postedLock_);
    posted_.push_back(std::move(work));
  }
  // Runs what was posted, as the main loop would; the count run.
  int runPosted() {
    int ran = 0;
    while (true) {
      // Swapped out and run without the lock, so work may post more without a deadlock; the outer
      // loop runs and counts that too.
      std::vector<std::function<void()>> due;
      {
        std::scoped_lock guard(postedLock_);
        due.swap(posted_);
      }
      if (due.empty()) return ran;
      for (auto& work : due) work();
      ran += static_cast<int>(due.size());
    }
  }

  // Moves the clock, firing every timer that falls due on the way, in time order.
  void advance(double seconds) {
    double until = now + seconds;
    while (true) {
      auto next = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
        return a.second.due < b.second.due;
      });
      // The small slack lets a timer due exactly at the end still fire when adding intervals has
      // rounded its time up.
      if (next == entries_.end() || next->second.due > until + 1e-9) break;
      now = next->second.due;
      // The work is copied and the entry moved on or erased before the call, because the work may
      // destroy its own handle and with it the entry. With now at 100, a repeat of 0.5 and
      // advance(1.2), it runs at 100.5 and 101, and the clock ends at 101.2.
      auto work = next->second.work;
      int key = next->first;
      if (next->second.repeats) {
        next->second.due += next->second.interval;
      } else {
        entries_.erase(next);
      }
      work();
      (void)key;
    }
    now = until;
  }

  // Compares exactly, so pass the same constant the timer was made with; one-shot timers are not
  // counted.
  bool running(double interval) const {
    for (const auto& [key, entry] : entries_) {
      if (entry.repeats && entry.interval == interval) return true;
    }
    return false;
  }

 private:
  struct Entry {
    double due;
    double interval;
    bool repeats;
    std::function<void()> work;
  };
  class Handle final : public Timer {
   public:
    Handle(ManualTimers* owner, int key) : owner_(owner), key_(key) {}
    // Letting go of the handle cancels the timer, so the owner must outlive it; for a one-shot
    // that already fired there is nothing left to erase.
    ~Handle() override { owner_->entries_.erase(key_); }

   private:
    ManualTimers* owner_;
    int key_;
  };

  std::unique_ptr<Timer> add(double interval, bool repeats, std::function<void()> work) {
    int key = nextKey_++;
    entries_[key] = Entry{now + interval, interval, repeats, std::move(work)};
    return std::make_unique<Handle>(this, key);
  }

  std::map<int, Entry> entries_;
  int nextKey_ = 1;
  std::mutex postedLock_;
  std::vector<std::function<void()>> posted_;
};

}  // namespace ombrel::testing_support
