// A monitor on a test's private bus: every message the bus routes, copied to it as the bus
// handles it (the bus's BecomeMonitor), so what a program asked of the bus can be read back
// without any program having to wait for it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

struct sd_bus;

namespace ombrel::testing {

class BusMonitor {
 public:
  struct Message {
    // "call", "reply", "error" or "signal".
    std::string kind;
    std::string sender;
    std::string destination;
    std::string interface;
    std::string member;
    // The first argument, where it is a text.
    std::string argument;
    bool operator==(const Message&) const = default;
  };

  explicit BusMonitor(const std::string& address);
  ~BusMonitor();
  BusMonitor(const BusMonitor&) = delete;
  BusMonitor& operator=(const BusMonitor&) = delete;

  bool ready() const { return bus_ != nullptr; }
  // Every message the bus has copied here so far. A message the bus handled before the call
  // (a question whose answer its sender already has) is among them.
  std::vector<Message> messages();

 private:
  sd_bus* bus_ = nullptr;
  std::vector<Message> seen_;
};

}  // namespace ombrel::testing
