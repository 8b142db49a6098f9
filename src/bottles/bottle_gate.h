// Keeps work on one bottle from overlapping: one piece of work per bottle at a time, the
// others queued per bottle in arrival order, work on different bottles free to run side by
// side. The app's bottle work shares one gate; the redistributable installer keeps a private
// one under the single key "windows-components" so that one install runs at a time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/identifiers.h"
#include "platform/shared.h"

namespace ombrel {

class BottleGate {
 public:
  // Gates are keyed by text so that keys that are no bottle, such as windowsComponentsKey,
  // can share the mechanism; a BottleID keys by its raw value.
  using Key = std::string;

  static constexpr std::string_view windowsComponentsKey = "windows-components";

  BottleGate() = default;
  BottleGate(const BottleGate&) = delete;
  BottleGate& operator=(const BottleGate&) = delete;

  // The app's one gate, made on first use.
  static std::shared_ptr<BottleGate> shared();
  // Where shared() comes from; tests override it for a scope.
  static Shared<BottleGate>& sharedHolder();

  // Returns once the caller holds the key. A free key is taken at once, even when stop is
  // already requested. On a held key the caller queues behind earlier callers; a stop
  // requested before or while it waits throws CancellationError and the caller does not hold
  // the key. A stop that comes after the key was handed over does nothing.
  void enter(std::string_view key, std::stop_token stop = {});
  void enter(const BottleID& bottle, std::stop_token stop = {}) { enter(bottle.rawValue(), stop); }

  // Hands the key to the next waiter, or frees it. Every enter() that returned must be
  // matched by exactly one leave(); withBottle() does it.
  void leave(std::string_view key);
  void leave(const BottleID& bottle) { leave(bottle.rawValue()); }

  bool isHeld(std::string_view key) const;
  bool isHeld(const BottleID& bottle) const { return isHeld(bottle.rawValue()); }

  // How many callers wait for the key (the holder not counted).
  std::size_t waiterCount(std::string_view key) const;

  // Enters, runs the operation in the caller's thread, and leaves whether it returned or
  // threw; returns its value or passes its error on unchanged. A failed enter() throws
  // before the operation runs.
  template <typename Operation>
  std::invoke_result_t<Operation&> withBottle(std::string_view key, Operation&& operation,
                                              std::stop_token stop = {}) {
    enter(key, stop);
    Holding holding(*this, Key(key));
    return std::invoke(operation);
  }
  template <typename Operation>
  std::invoke_result_t<Operation&> withBottle(const BottleID& bottle, Operation&& operation,
                                              std::stop_token stop = {}) {
    return withBottle(std::string_view(bottle.rawValue()), std::forward<Operation>(operation),
                      stop);
  }

 private:
  struct Waiter {
    std::uint64_t id = 0;
    bool admitted = false;
    bool cancelled = false;
  };

  class Holding {
   public:
    Holding(BottleGate& gate, Key key) : gate_(gate), key_(std::move(key)) {}
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;
    ~Holding() { gate_.leave(key_); }

   private:
    BottleGate& gate_;
    Key key_;
  };

  // Removes a queued waiter and wakes it with a cancellation; nothing when it is no longer
  // queued (admitted or cancelled already). Called with mutex_ held.
  void cancelLocked(const Key& key, std::uint64_t waiter);

  // Guards held_, waiters_ and nextWaiter_, and every Waiter they point to.
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::set<Key, std::less<>> held_;
  // Per held key, its waiters in arrival order; a key never maps to an empty queue.
  std::map<Key, std::deque<std::shared_ptr<Waiter>>, std::less<>> waiters_;
  std::uint64_t nextWaiter_ = 1;
};

}  // namespace ombrel
