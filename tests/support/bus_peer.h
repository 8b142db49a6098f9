// A connection on a test's private bus that may own a well-known name and emits signals from
// it: a stand-in for a system service such as logind, or an impostor when it owns nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sd_bus;
struct sd_bus_message;

namespace ombrel::testing {

class BusPeer {
 public:
  // Owns `name` when one is given; check ready() before use.
  BusPeer(const std::string& address, std::optional<std::string> name);
  ~BusPeer();
  BusPeer(const BusPeer&) = delete;
  BusPeer& operator=(const BusPeer&) = delete;

  bool ready() const { return bus_ != nullptr; }

  // Emits a signal whose arguments `append` adds, and returns once the bus daemon has routed
  // it, so a signal sent after it by any connection arrives after it.
  bool emit(const std::string& path, const std::string& interface, const std::string& member,
            const std::function<int(sd_bus_message*)>& append);
  bool emitBool(const std::string& path, const std::string& interface, const std::string& member,
                bool value);
  // Sends the signal straight to every other connection on the bus, as an impostor would:
  // a signal with a destination reaches it whatever its match rules say.
  bool emitToEveryone(const std::string& path, const std::string& interface,
                      const std::string& member, bool value);

  bool claim(const std::string& name);
  bool release(const std::string& name);

 private:
  // A round trip to the daemon: what was sent before has been routed once it returns.
  bool settle();

  sd_bus* bus_ = nullptr;
};

// What a bus watcher handed over from its own thread, waited for with a generous bound that
// only a hang reaches.
template <typename T>
class Received {
 public:
  void add(T value) {
    std::scoped_lock lock(lock_);
    values_.push_back(std::move(value));
    changed_.notify_all();
  }
  std::vector<T> waitFor(std::size_t count) {
    std::unique_lock lock(lock_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return values_.size() >= count; });
    return values_;
  }
  std::vector<T> now() {
    std::scoped_lock lock(lock_);
    return values_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<T> values_;
};

}  // namespace ombrel::testing
