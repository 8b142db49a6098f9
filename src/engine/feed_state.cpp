#include "engine/feed_state.h"

#include "base/log.h"
#include "engine/runtime_memo.h"

namespace ombrel {

namespace {

std::string description(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

struct SharedState {
  // Guards current.
  std::mutex lock;
  std::shared_ptr<FeedState> current;
};

SharedState& sharedState() {
  static auto* state = new SharedState{{}, std::make_shared<InMemoryFeedState>()};
  return *state;
}

}  // namespace

std::exception_ptr FeedState::update(std::string_view label, bool invalidating,
                                     const Change& change) {
  try {
    commit(change);
  } catch (...) {
    std::exception_ptr error = std::current_exception();
    Log::error("feed", "state.save-failed", {{"what", label}, {"error", description(error)}});
    return error;
  }
  if (invalidating) RuntimeMemo::invalidate();
  return nullptr;
}

void FeedState::change(bool invalidating, const Change& change) {
  commit(change);
  if (invalidating) RuntimeMemo::invalidate();
}

std::shared_ptr<FeedState> FeedState::shared() {
  SharedState& state = sharedState();
  std::scoped_lock lock(state.lock);
  return state.current;
}

void FeedState::setShared(std::shared_ptr<FeedState> feedState) {
  SharedState& state = sharedState();
  std::scoped_lock lock(state.lock);
  state.current = feedState ? std::move(feedState) : std::make_shared<InMemoryFeedState>();
}

FeedState::State InMemoryFeedState::current() const {
  std::scoped_lock lock(lock_);
  return state_;
}

void InMemoryFeedState::failWrites(std::exception_ptr error) {
  std::scoped_lock lock(lock_);
  failure_ = std::move(error);
}

int InMemoryFeedState::writes() const {
  std::scoped_lock lock(lock_);
  return writes_;
}

void InMemoryFeedState::commit(const Change& change) {
  std::scoped_lock lock(lock_);
  State copy = state_;
  change(copy);
  if (failure_) std::rethrow_exception(failure_);
  state_ = std::move(copy);
  ++writes_;
}

}  // namespace ombrel
