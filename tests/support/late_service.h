// A stand-in service on a test's bus that answers every call made to its object late, or never:
// a desktop service still being started, or one without a backend, while the bus itself answers
// at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace ombrel::testing {

class LateService {
 public:
  // Makes the answer to a call: a method return or an error of the call's; null for none.
  using Answer = std::function<sd_bus_message*(sd_bus_message* call)>;

  // Owns `name` and takes every call made to `path`; each is answered `delay` after it came
  // (nullopt: never). Check ready() before use.
  LateService(const std::string& address, const std::string& name, const std::string& path,
              std::optional<std::chrono::milliseconds> delay, Answer answer);
  ~LateService();
  LateService(const LateService&) = delete;
  LateService& operator=(const LateService&) = delete;

  bool ready() const { return bus_ != nullptr; }
  int asked() const { return asked_; }
  int answered() const { return answered_; }
  // Waits, at most `cap`, until `count` calls have come.
  bool waitForAsked(int count, std::chrono::milliseconds cap);
  // Waits, at most `cap`, until `count` answers have gone out.
  bool waitForAnswered(int count, std::chrono::milliseconds cap);
  // Emits a signal from the service's own connection (so it counts as the service's).
  bool emit(const std::string& path, const std::string& interface, const std::string& member,
            const std::function<int(sd_bus_message*)>& append);

 private:
  struct Held {
    sd_bus_message* call;
    std::chrono::steady_clock::time_point due;
  };
  int take(sd_bus_message* call);
  void serve(std::stop_token stop);

  sd_bus* bus_ = nullptr;
  sd_bus_slot* slot_ = nullptr;
  std::optional<std::chrono::milliseconds> delay_;
  Answer answer_;
  // Guards bus_ calls, held_ and the counts' changes.
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Held> held_;
  std::atomic<int> asked_{0};
  std::atomic<int> answered_{0};
  std::jthread worker_;
};

// The desktop's settings portal as a bus still starting it: each read answered `delay` late
// (nullopt: never), with high contrast and animations off.
std::unique_ptr<LateService> lateLookPortal(const std::string& address,
                                            std::optional<std::chrono::milliseconds> delay);

}  // namespace ombrel::testing
