// The model's published view state: one immutable snapshot behind a shared pointer. A new
// snapshot replaces it only when it differs, so handing the snapshot on copies a pointer, an
// equal rebuild tells nobody, and a snapshot someone holds stays whole after a newer one is
// published.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "model/view/view_state.h"

namespace ombrel {

class PublishedView {
 public:
  using Notice = std::function<void()>;
  using Snapshot = std::shared_ptr<const ViewState>;

  explicit PublishedView(const Notice* notice)
      : notice_(notice), current_(std::make_shared<const ViewState>()) {}
  PublishedView(const PublishedView&) = delete;
  PublishedView& operator=(const PublishedView&) = delete;

  const ViewState& get() const { return *current_; }
  const ViewState& operator*() const { return *current_; }
  const ViewState* operator->() const { return current_.get(); }
  // The current snapshot itself; never null.
  const Snapshot& shared() const { return current_; }

  // Publishes `next` when it differs from the current snapshot: the model's notice first,
  // then the swap, then the subscribers in the order they came. Returns whether it did.
  bool set(ViewState next) {
    if (next == *current_) return false;
    announce();
    current_ = std::make_shared<const ViewState>(std::move(next));
    tell();
    return true;
  }

  // Called with each newly published snapshot; kept as long as the field lives.
  void subscribe(std::function<void(const ViewState&)> subscriber) {
    subscribers_.push_back(
        [subscriber = std::move(subscriber)](const Snapshot& snapshot) { subscriber(*snapshot); });
  }
  void subscribeShared(std::function<void(const Snapshot&)> subscriber) {
    subscribers_.push_back(std::move(subscriber));
  }

 private:
  void announce() const {
    if (notice_ && *notice_) (*notice_)();
  }
  void tell() const {
    // Held here, so a subscriber that publishes again cannot free what the others are given.
    const Snapshot published = current_;
    for (const auto& subscriber : subscribers_) subscriber(published);
  }

  const Notice* notice_;
  Snapshot current_;
  std::vector<std::function<void(const Snapshot&)>> subscribers_;
};

}  // namespace ombrel
