// A check of whether the machine is ready for a game: busy applications, memory, heat and
// power. The probe that fills it belongs to the play session services.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
  // At or above this share of one core an app is busy; below it, it is listed for its memory.
  static constexpr std::int64_t busyCPUPercent = 30;
  // What a busy app's detail line begins with, and the word of its condition key.
  static constexpr std::string_view busyWord = "Busy";
  static constexpr std::string_view memoryWord = "Memory";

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
  // Plain lines for the launch timeline and run reports, apps first: "Busy: Editor 45%",
  // "Memory: Editor 2.5 GB", "Memory pressure: warning", "Heat: fair", the power-saver
  // profile, "On battery".
  std::vector<std::string> detailLines() const;
  // What a detail line is about without its measurement, so that the same app at another
  // reading is the same condition: "Busy:Editor", "Memory:Editor", "pressure:warning"; none
  // for the other lines.
  static std::optional<std::string> conditionKey(const std::string& line);
  // A memory size in binary units, as the card shows it: "512 MB", "2.5 GB".
  static std::string memoryText(std::int64_t bytes);
  ReadyCheck removingApp(const std::string& bundleID) const;

  bool operator==(const ReadyCheck&) const = default;
};

}  // namespace ombrel
