// Whether the network is usable and whether it is expensive, as NetworkManager says over
// D-Bus. Without NetworkManager (no system bus, or nobody owns its name) the network counts
// as usable and not expensive, reported once at start. With it, the start waits on none of
// its answers: the path is first reported once it has answered the three reads (or they
// failed), so one that owns its name and hangs holds no caller.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dbus.h"

namespace ombrel {

struct NetworkPath {
  bool online = true;
  // Metered, or not usable.
  bool expensive = false;

  bool operator==(const NetworkPath&) const = default;
};

class NetworkMonitor {
 public:
  using Handler = std::function<void(const NetworkPath&)>;

  virtual ~NetworkMonitor() = default;
  // Reports the path on every change, the first time once it is known: on the calling
  // thread or the monitor's own, never holding the start up for an answer of a service.
  virtual void start(Handler handler) = 0;
  virtual void stop() = 0;
};

class NetworkManagerMonitor final : public NetworkMonitor {
 public:
  static constexpr const char* service = "org.freedesktop.NetworkManager";
  static constexpr const char* path = "/org/freedesktop/NetworkManager";
  static constexpr const char* interface = "org.freedesktop.NetworkManager";

  // How long each of the start's reads is waited for, off the caller's thread: nothing waits
  // on them, so a NetworkManager busy for seconds is still heard.
  static constexpr std::chrono::seconds readLimit{30};

  // The system bus when none is given; a bus that can't be reached is no NetworkManager.
  explicit NetworkManagerMonitor(std::shared_ptr<DBusConnection> bus = nullptr, bool systemBus = true);
  ~NetworkManagerMonitor() override;

  void start(Handler handler) override;
  void stop() override;

  // The path for NetworkManager's values: online when connectivity is full (or unknown while
  // the state says globally connected); expensive when metered (yes or guessed yes) or offline.
  static NetworkPath pathFor(std::optional<std::uint32_t> connectivity,
                             std::optional<std::uint32_t> state,
                             std::optional<std::uint32_t> metered);

 private:
  void changed(const std::map<std::string, DBusValue>& values);
  // One of the start's reads ended, with the value or without one.
  void read(const std::string& name, std::optional<std::uint32_t> value);
  std::optional<std::uint32_t>* slot(const std::string& name);

  std::shared_ptr<DBusConnection> bus_;
  // Guards the three values, unread_, handler_ and reads_.
  std::mutex lock_;
  std::optional<std::uint32_t> connectivity_;
  std::optional<std::uint32_t> state_;
  std::optional<std::uint32_t> metered_;
  // The start's reads still unanswered: until none is, changes are only taken, not reported.
  int unread_ = 0;
  Handler handler_;
  std::unique_ptr<DBusConnection::Subscription> subscription_;
  std::vector<std::unique_ptr<DBusConnection::Subscription>> reads_;
};

// Reports what a test sets.
class FakeNetworkMonitor final : public NetworkMonitor {
 public:
  void start(Handler handler) override;
  void stop() override;
  // Reports the path to the started handler, on the calling thread.
  void report(const NetworkPath& path);
  bool started() const;

 private:
  // Guards handler_.
  mutable std::mutex lock_;
  Handler handler_;
};

}  // namespace ombrel
