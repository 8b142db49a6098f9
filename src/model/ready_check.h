// A check of whether the machine is ready for a game: busy applications, memory, heat and
// power. The probe that fills it belongs to the play session services.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/date.h"

namespace ombrel {

struct ReadyCheck {
  struct BusyApp {
    // One of the app's processes and when it started, so that a quit reaches no process that
    // took its pid since.
    struct Process {
      std::int64_t pid = 0;
      std::optional<double> startTime;
      bool operator==(const Process&) const = default;
    };
    std::string name;
    // The application's identity: its desktop-file or Flatpak id.
    std::optional<std::string> bundleID;
    std::int64_t cpuPercent = 0;
    std::int64_t memoryBytes = 0;
    // The app's processes that showed a window its close button could close, which is what a
    // quit asks. Empty: the app can't be asked and gets no Quit.
    std::vector<Process> windowOwners;
    bool operator==(const BusyApp&) const = default;
  };
  enum class Memory { normal, warning, critical };
  enum class Heat { nominal, fair, serious, critical };
  enum class Finding { busy, memory, heat, lowPowerMode };

  std::string gameID;
  Date checkedAt;
  std::vector<BusyApp> busyApps;
  Memory memory = Memory::normal;
  Heat heat = Heat::nominal;
  bool lowPowerMode = false;
  bool onBattery = false;

  std::vector<Finding> findings() const;
  bool isClear() const { return findings().empty(); }
  std::vector<std::string> detailLines() const;
  ReadyCheck removingApp(const std::string& bundleID) const;

  bool operator==(const ReadyCheck&) const = default;
};

}  // namespace ombrel
