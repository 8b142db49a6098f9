// power-profiles-daemon as Debian 12 names it, on a test's private bus: it serves its
// ActiveProfile and announces a new one as the daemon does.
#pragma once

#include <mutex>
#include <string>
#include <thread>

struct sd_bus;

namespace ombrel::testing {

class StandInPowerProfiles {
 public:
  StandInPowerProfiles(const std::string& address, std::string profile);
  ~StandInPowerProfiles();
  StandInPowerProfiles(const StandInPowerProfiles&) = delete;
  StandInPowerProfiles& operator=(const StandInPowerProfiles&) = delete;

  bool ready() const { return bus_ != nullptr; }
  // Takes the profile and announces the change of ActiveProfile.
  void set(const std::string& profile);

  // Guards profile and bus_ calls; public for the vtable's C callback.
  std::recursive_mutex lock;
  std::string profile;

 private:
  sd_bus* bus_ = nullptr;
  std::jthread worker_;
};

}  // namespace ombrel::testing
