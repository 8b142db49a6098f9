#include "model/ready_check.h"

#include <algorithm>

namespace ombrel {

std::vector<ReadyCheck::Finding> ReadyCheck::findings() const {
  std::vector<Finding> result(busyApps.size(), Finding::busy);
  if (memory != Memory::normal) result.push_back(Finding::memory);
  if (heat == Heat::serious || heat == Heat::critical) result.push_back(Finding::heat);
  if (lowPowerMode) result.push_back(Finding::lowPowerMode);
  return result;
}

std::vector<std::string> ReadyCheck::detailLines() const {
  std::vector<std::string> lines;
  if (memory == Memory::warning) lines.push_back("Memory pressure: warning");
  if (memory == Memory::critical) lines.push_back("Memory pressure: critical");
  if (lowPowerMode) lines.push_back("Power-saver profile: on");
  if (heat == Heat::serious) lines.push_back("Heat: serious");
  if (heat == Heat::critical) lines.push_back("Heat: critical");
  if (onBattery) lines.push_back("On battery");
  for (const BusyApp& app : busyApps)
    lines.push_back("Busy: " + app.name + " (" + std::to_string(app.cpuPercent) + "% CPU)");
  return lines;
}

ReadyCheck ReadyCheck::removingApp(const std::string& bundleID) const {
  ReadyCheck copy = *this;
  std::erase_if(copy.busyApps, [&](const BusyApp& app) { return app.bundleID == bundleID; });
  return copy;
}

}  // namespace ombrel
