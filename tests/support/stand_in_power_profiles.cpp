/*
 * Serves one property on a private bus and signals its changes. Bus reads on the worker and set()
 * on the test's thread meet at the same lock, which guards both the profile and the connection.
 */
#include "support/stand_in_power_profiles.h"

#include <systemd/sd-bus.h>

#include <utility>

#include "support/private_bus.h"

namespace ombrel::testing {

namespace {

constexpr const char* service = "net.hadess.PowerProfiles";
constexpr const char* path = "/net/hadess/PowerProfiles";

int getProfile(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* data,
               sd_bus_error*) {
  auto* daemon = static_cast<StandInPowerProfiles*>(data);
  std::scoped_lock guard(daemon->lock);
  return sd_bus_message_append(reply, "s", daemon->profile.c_str());
}

constexpr sd_bus_vtable vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("ActiveProfile", "s", getProfile, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_VTABLE_END};

}  // namespace

StandInPowerProfiles::StandInPowerProfiles(const std::string& address, std::string initial)
    : profile(std::move(initial)) {
  // The service name doubles as the interface name.
  bus_ = connectStandIn(address, service, path, service, vtable, this);
  if (bus_) worker_ = serveStandIn(bus_, lock);
}

StandInPowerProfiles::~StandInPowerProfiles() {
  worker_.request_stop();
  if (worker_.joinable()) worker_.join();
  if (bus_) sd_bus_flush_close_unref(bus_);
}

void StandInPowerProfiles::set(const std::string& next) {
  std::scoped_lock guard(lock);
  // Stored before the signal: sd-bus fetches the value through getProfile, which takes the lock
  // again on this thread, hence a recursive mutex.
  profile = next;
  if (!bus_) return;
  sd_bus_emit_properties_changed(bus_, path, service, "ActiveProfile", nullptr);
  // Sends the signal now instead of leaving it to the worker's next round.
  sd_bus_flush(bus_);
}

}  // namespace ombrel::testing
