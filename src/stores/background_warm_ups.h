// The app-wide book of background shader-preparation runs: in memory the runs of this
// instance with their stop requests, on disk shader-prep.json naming the latest run's helper
// so a later instance can stop one left behind. A game start asks every run to give way.
//
// A helper left behind is signalled only when the recorded path is the app's helper now and
// the process's real program (from /proc) is that helper; never pid 1 or below or the app.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/uuid.h"
#include "platform/clock.h"

namespace ombrel {
class ProcessInfo;
}

namespace ombrel::BackgroundWarmUps {

struct Run {
  pid_t pid = 0;
  bool stopRequested = false;
  bool operator==(const Run&) const = default;
};

struct Record {
  pid_t pid = 0;
  std::string helper;
  Date started;
  std::vector<std::string> archiverFolders;
  bool operator==(const Record&) const = default;
};

inline constexpr std::chrono::seconds defaultStopWait{5};
inline constexpr std::chrono::milliseconds lookPause{50};
inline constexpr std::chrono::seconds leftoverGrace{2};
// The archiver folders a helper left behind made: from just before its registration to two
// hours after.
inline constexpr std::chrono::seconds archiverWindowBefore{1};
inline constexpr std::chrono::seconds archiverWindowAfter{7200};

// <data root>/shader-prep.json
std::filesystem::path recordFile();

void registerRun(const UUID& id, pid_t pid, const std::filesystem::path& helper,
                 const std::set<std::string>& archiverFolders);
bool stopRequested(const UUID& id);
void finish(const UUID& id);
std::optional<Record> record();
std::vector<Run> runs();

// The process runs (not a zombie), is not pid 1 or below or the app, and its program is
// `path`.
bool isHelper(pid_t pid, const std::string& path, const ProcessInfo& info);

// Signals a helper left behind by an earlier instance, when it is the app's current helper.
bool stopLeftover(const std::filesystem::path& currentHelper, const ProcessInfo& info,
                  Clock& clock = Clock::system());
bool stopLeftover();

// The number of runs asked to stop, plus one for a helper left behind that was signalled.
int stopForPlay(std::chrono::milliseconds wait, const std::filesystem::path& currentHelper,
                const ProcessInfo& info, Clock& clock = Clock::system());
int stopForPlay(std::chrono::milliseconds wait = defaultStopWait);

}  // namespace ombrel::BackgroundWarmUps
