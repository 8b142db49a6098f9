/*
 * Hands each key from holder to holder under one mutex. A caller that finds the key held queues a
 * Waiter and sleeps on a condition variable shared by all keys, until leave() admits it or a stop
 * cancels it. Both outcomes are flags on the Waiter, set under the mutex.
 */
#include "bottles/bottle_gate.h"

#include <algorithm>

#include "base/error.h"

namespace ombrel {

Shared<BottleGate>& BottleGate::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder = new Shared<BottleGate>([] { return std::make_shared<BottleGate>(); });
  return *holder;
}

std::shared_ptr<BottleGate> BottleGate::shared() { return sharedHolder().get(); }

void BottleGate::enter(std::string_view key, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  if (!held_.contains(key)) {
    held_.emplace(key);
    return;
  }
  if (stop.stop_requested()) throw CancellationError();

  auto waiter = std::make_shared<Waiter>();
  waiter->id = nextWaiter_++;
  auto queue = waiters_.find(key);
  if (queue == waiters_.end())
    queue = waiters_.emplace(Key(key), std::deque<std::shared_ptr<Waiter>>{}).first;
  queue->second.push_back(waiter);

  // False means the stop came while neither flag was set. The lock is held again by then, so the
  // waiter is still queued and cancelLocked() can remove it before any leave() admits it.
  const bool woken =
      changed_.wait(lock, stop, [&] { return waiter->admitted || waiter->cancelled; });
  if (!woken) cancelLocked(Key(key), waiter->id);
  // A stop that raced with the hand-over loses: the caller holds the key and must leave it.
  if (waiter->admitted) return;
  throw CancellationError();
}

void BottleGate::leave(std::string_view key) {
  std::scoped_lock lock(mutex_);
  auto queue = waiters_.find(key);
  // On a hand-over the key stays in held_, so a newcomer can't slip in ahead of the queue. With A
  // holding and B and C queued, the first leave() admits B, the second C, and the third frees the
  // key.
  if (queue != waiters_.end()) {
    auto next = queue->second.front();
    queue->second.pop_front();
    // An empty queue must not stay in the map, since front() above is taken without a check.
    if (queue->second.empty()) waiters_.erase(queue);
    next->admitted = true;
    // Waiters of every key share changed_, so waking just one could wake the wrong thread.
    changed_.notify_all();
    return;
  }
  if (auto item = held_.find(key); item != held_.end()) held_.erase(item);
}

bool BottleGate::isHeld(std::string_view key) const {
  std::scoped_lock lock(mutex_);
  return held_.contains(key);
}

std::size_t BottleGate::waiterCount(std::string_view key) const {
  std::scoped_lock lock(mutex_);
  auto queue = waiters_.find(key);
  return queue == waiters_.end() ? 0 : queue->second.size();
}

void BottleGate::cancelLocked(const Key& key, std::uint64_t waiter) {
  auto queue = waiters_.find(key);
  if (queue == waiters_.end()) return;
  auto& list = queue->second;
  auto item = std::find_if(list.begin(), list.end(),
                           [&](const std::shared_ptr<Waiter>& w) { return w->id == waiter; });
  if (item == list.end()) return;
  (*item)->cancelled = true;
  list.erase(item);
  if (list.empty()) waiters_.erase(queue);
  changed_.notify_all();
}

}  // namespace ombrel
