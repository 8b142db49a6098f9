/*
 * Carries out changes to the feed's state document. update() and change() both pass a callback to
 * the store's commit(), then raise the change counter and, when asked, invalidate the runtime
 * memo; they differ in whether a failure is returned or thrown. The in-memory store runs the
 * callback on a copy, so a failed commit leaves the document untouched.
 */
#include "engine/feed_state.h"

#include "base/log.h"
#include "base/paths.h"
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

std::filesystem::path FeedState::root() const { return Paths::dataRoot() / "feeds"; }

void FeedState::markInstalled(const FeedItem& item, const FeedIndex& index,
                              const std::optional<std::string>& receipt, const Date& at) {
  // A fresh record replaces the old one whole, so a reinstall also clears an earlier disabled flag
  // and health.
  Record record;
  record.index = item.indexText.value_or(index.text);
  record.path = item.path;
  record.installedAt = at;
  record.receipt = receipt;
  change(true, [&](State& state) { state.records[item.path] = record; });
}

std::exception_ptr FeedState::update(std::string_view label, bool invalidating,
                                     const Change& change) {
  try {
    commit(change);
    // Counted only after commit() returns, so a memo keyed on changes() doesn't move on for a
    // failed write.
    committed();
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
  committed();
  if (invalidating) RuntimeMemo::invalidate();
}

Shared<FeedState>& FeedState::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder = new Shared<FeedState>([] { return std::make_shared<InMemoryFeedState>(); });
  return *holder;
}

std::shared_ptr<FeedState> FeedState::shared() { return sharedHolder().get(); }

std::filesystem::path InMemoryFeedState::root() const {
  return root_.empty() ? FeedState::root() : root_;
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
  // The mutex isn't recursive and stays held while the callback runs, so a callback must not call
  // current() or another locking method on this same object.
  std::scoped_lock lock(lock_);
  State copy = state_;
  change(copy);
  if (failure_) std::rethrow_exception(failure_);
  state_ = std::move(copy);
  ++writes_;
}

}  // namespace ombrel
