// Whether the network is usable and whether it is expensive, as NetworkManager says over
// D-Bus. Without NetworkManager (no system bus, or nobody owns its name) the network counts
// as usable and not expensive, reported once at start.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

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
  // Reports the path now and on every change, on the monitor's own thread.
  virtual void start(Handler handler) = 0;
  virtual void stop() = 0;
};

class NetworkManagerMonitor final : public NetworkMonitor {
 public:
  static constexpr const char* service = "org.freedesktop.NetworkManager";
  static constexpr const char* path = "/org/freedesktop/NetworkManager";
  static constexpr const char* interface = "org.freedesktop.NetworkManager";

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

  std::shared_ptr<DBusConnection> bus_;
  // Guards the three values and handler_.
  std::mutex lock_;
  std::optional<std::uint32_t> connectivity_;
  std::optional<std::uint32_t> state_;
  std::optional<std::uint32_t> metered_;
  Handler handler_;
  std::unique_ptr<DBusConnection::Subscription> subscription_;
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
