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

Shared<FeedState>& FeedState::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder = new Shared<FeedState>([] { return std::make_shared<InMemoryFeedState>(); });
  return *holder;
}

std::shared_ptr<FeedState> FeedState::shared() { return sharedHolder().get(); }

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
