#include "support/stand_in_power_profiles.h"

#include <systemd/sd-bus.h>

#include <utility>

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
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return;
  if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_start(bus) < 0 ||
      sd_bus_add_object_vtable(bus, nullptr, path, service, vtable, this) < 0 ||
      sd_bus_request_name(bus, service, 0) < 0) {
    sd_bus_unref(bus);
    return;
  }
  bus_ = bus;
  worker_ = std::jthread([this](std::stop_token stop) {
    while (!stop.stop_requested()) {
      int r = 0;
      {
        std::scoped_lock guard(lock);
        r = sd_bus_process(bus_, nullptr);
      }
      if (r < 0) return;
      if (r == 0) sd_bus_wait(bus_, 50'000);
    }
  });
}

StandInPowerProfiles::~StandInPowerProfiles() {
  worker_.request_stop();
  if (worker_.joinable()) worker_.join();
  if (bus_) sd_bus_flush_close_unref(bus_);
}

void StandInPowerProfiles::set(const std::string& next) {
  std::scoped_lock guard(lock);
  profile = next;
  if (!bus_) return;
  sd_bus_emit_properties_changed(bus_, path, service, "ActiveProfile", nullptr);
  sd_bus_flush(bus_);
}

}  // namespace ombrel::testing
