#include "platform/network_monitor.h"

namespace ombrel {

namespace {

// NetworkManager's NMConnectivityState, NMState and NMMetered values.
constexpr std::uint32_t connectivityUnknown = 0;
constexpr std::uint32_t connectivityFull = 4;
constexpr std::uint32_t stateConnectedGlobal = 70;
constexpr std::uint32_t meteredYes = 1;
constexpr std::uint32_t meteredGuessYes = 3;

std::optional<std::uint32_t> unsigned32(const std::optional<DBusValue>& value) {
  if (!value) return std::nullopt;
  if (auto n = dbusUnsigned(*value); n && *n <= UINT32_MAX) return static_cast<std::uint32_t>(*n);
  return std::nullopt;
}

}  // namespace

NetworkManagerMonitor::NetworkManagerMonitor(std::shared_ptr<DBusConnection> bus, bool systemBus)
    : bus_(bus ? std::move(bus)
               : (systemBus ? DBusConnection::open(DBusConnection::Bus::system) : nullptr)) {}

NetworkManagerMonitor::~NetworkManagerMonitor() { stop(); }

NetworkPath NetworkManagerMonitor::pathFor(std::optional<std::uint32_t> connectivity,
                                           std::optional<std::uint32_t> state,
                                           std::optional<std::uint32_t> metered) {
  bool online = connectivity == connectivityFull ||
                ((!connectivity || connectivity == connectivityUnknown) &&
                 state == stateConnectedGlobal);
  const bool isMetered = metered == meteredYes || metered == meteredGuessYes;
  return NetworkPath{online, isMetered || !online};
}

void NetworkManagerMonitor::start(Handler handler) {
  if (!bus_ || !bus_->hasOwner(service)) {
    handler(NetworkPath{});
    return;
  }
  {
    std::scoped_lock lock(lock_);
    handler_ = handler;
  }
  subscription_ = bus_->watchProperties(service, path, interface,
                                        [this](const auto& values) { changed(values); });
  NetworkPath now;
  {
    std::scoped_lock lock(lock_);
    connectivity_ = unsigned32(bus_->property(service, path, interface, "Connectivity"));
    state_ = unsigned32(bus_->property(service, path, interface, "State"));
    metered_ = unsigned32(bus_->property(service, path, interface, "Metered"));
    now = pathFor(connectivity_, state_, metered_);
  }
  handler(now);
}

void NetworkManagerMonitor::changed(const std::map<std::string, DBusValue>& values) {
  Handler handler;
  NetworkPath now;
  {
    std::scoped_lock lock(lock_);
    bool relevant = false;
    for (const auto& [name, value] : values) {
      std::optional<std::uint32_t>* slot = name == "Connectivity" ? &connectivity_
                                           : name == "State"      ? &state_
                                           : name == "Metered"    ? &metered_
                                                                  : nullptr;
      if (!slot) continue;
      *slot = unsigned32(value);
      relevant = true;
    }
    if (!relevant || !handler_) return;
    handler = handler_;
    now = pathFor(connectivity_, state_, metered_);
  }
  handler(now);
}

void NetworkManagerMonitor::stop() {
  subscription_.reset();
  std::scoped_lock lock(lock_);
  handler_ = nullptr;
}

void FakeNetworkMonitor::start(Handler handler) {
  std::scoped_lock lock(lock_);
  handler_ = std::move(handler);
}

void FakeNetworkMonitor::stop() {
  std::scoped_lock lock(lock_);
  handler_ = nullptr;
}

void FakeNetworkMonitor::report(const NetworkPath& path) {
  Handler handler;
  {
    std::scoped_lock lock(lock_);
    handler = handler_;
  }
  if (handler) handler(path);
}

bool FakeNetworkMonitor::started() const {
  std::scoped_lock lock(lock_);
  return static_cast<bool>(handler_);
}

}  // namespace ombrel
