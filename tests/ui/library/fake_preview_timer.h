// A preview timer on a clock that moves only when a test says so.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ui/library/backdrop_preview.h"

namespace ombrel::testing {

// The clock and the waits of one fake timer, kept by the test.
struct FakeWaits {
  struct Armed {
    std::chrono::milliseconds due;
    std::function<void()> fired;
  };

  std::chrono::milliseconds now{0};
  std::optional<Armed> armed;
  // The functions of cancelled waits, for a test that lets one wake late.
  std::vector<std::function<void()>> cancelled;
  // The length of every wait started.
  std::vector<std::chrono::milliseconds> started;

  // Moves the clock on, ending each wait whose time comes on the way.
  void advance(std::chrono::milliseconds by) {
    const std::chrono::milliseconds target = now + by;
    while (armed && armed->due <= target) {
      now = armed->due;
      std::function<void()> ending = std::move(armed->fired);
      armed.reset();
      ending();
    }
    now = target;
  }
};

class FakePreviewTimer final : public PreviewTimer {
 public:
  explicit FakePreviewTimer(std::shared_ptr<FakeWaits> waits) : waits_(std::move(waits)) {}

  void start(std::chrono::milliseconds duration, std::function<void()> fired) override {
    cancel();
    waits_->started.push_back(duration);
    waits_->armed = FakeWaits::Armed{waits_->now + duration, std::move(fired)};
  }
  void cancel() override {
    if (!waits_->armed) return;
    waits_->cancelled.push_back(std::move(waits_->armed->fired));
    waits_->armed.reset();
  }

 private:
  std::shared_ptr<FakeWaits> waits_;
};

}  // namespace ombrel::testing
