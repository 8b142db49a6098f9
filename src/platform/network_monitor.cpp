#include "platform/network_monitor.h"

#include <iterator>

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
  constexpr const char* names[] = {"Connectivity", "State", "Metered"};
  {
    std::scoped_lock lock(lock_);
    handler_ = std::move(handler);
    unread_ = static_cast<int>(std::size(names));
  }
  subscription_ = bus_->watchProperties(service, path, interface,
                                        [this](const auto& values) { changed(values); });
  // Sent one after another with no wait between: the answers come on the bus's own thread,
  // and may come before a read's handle is kept. The monitor's lock isn't held while sending,
  // as an answer's handler takes it under the bus's.
  std::vector<std::unique_ptr<DBusConnection::Subscription>> reads;
  for (const std::string name : names) {
    auto sent = bus_->callAsync(
        service, path, "org.freedesktop.DBus.Properties", "Get",
        {std::string(interface), name}, readLimit, [this, name](const DBusConnection::Reply& reply) {
          read(name, reply.values && !reply.values->empty()
                         ? unsigned32(reply.values->front())
                         : std::nullopt);
        });
    if (sent) {
      reads.push_back(std::move(sent));
    } else {
      read(name, std::nullopt);
    }
  }
  std::scoped_lock lock(lock_);
  reads_ = std::move(reads);
}

std::optional<std::uint32_t>* NetworkManagerMonitor::slot(const std::string& name) {
  return name == "Connectivity" ? &connectivity_
         : name == "State"      ? &state_
         : name == "Metered"    ? &metered_
                                : nullptr;
}

void NetworkManagerMonitor::read(const std::string& name, std::optional<std::uint32_t> value) {
  Handler handler;
  NetworkPath now;
  {
    std::scoped_lock lock(lock_);
    // The bus keeps one sender's order: an answer that came is newer than a change announced
    // before it, and one that failed leaves what a change said.
    if (value) *slot(name) = value;
    if (unread_ == 0 || --unread_ > 0 || !handler_) return;
    handler = handler_;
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
      std::optional<std::uint32_t>* changing = slot(name);
      if (!changing) continue;
      *changing = unsigned32(value);
      relevant = true;
    }
    if (!relevant || unread_ > 0 || !handler_) return;
    handler = handler_;
    now = pathFor(connectivity_, state_, metered_);
  }
  handler(now);
}

void NetworkManagerMonitor::stop() {
  std::vector<std::unique_ptr<DBusConnection::Subscription>> reads;
  {
    std::scoped_lock lock(lock_);
    handler_ = nullptr;
    reads = std::move(reads_);
  }
  // Outside the lock: dropping a read or the watch waits for an answer's handler that runs.
  reads.clear();
  subscription_.reset();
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
