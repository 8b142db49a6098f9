/*
 * Finds the apps that load the machine by comparing two looks at the process list. run() calls the
 * functions in Setup, waits between the looks and passes both samples to busyApps(), which works
 * on its arguments alone and can be fed made-up ones. There processes are summed by identity, with
 * the program's own process tree, its folders, Wine's programs and a fixed list of apps left out.
 * The live clock and the live wait use the same system clock, which also counts time spent
 * suspended.
 */
#include "play/ready_check_probe.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <map>
#include <set>
#include <string_view>

#include "base/paths.h"
#include "platform/window_list.h"

namespace ombrel {

namespace {

// Changes only ASCII letters, so the bytes of other UTF-8 characters pass through and the locale
// plays no part.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Compares the whole file name, case included: "/usr/bin/wineserver" matches, "winecfg" doesn't.
bool isWineProgram(const std::string& program) {
  static const std::set<std::string> names = {
      "wine", "wine64", "wine-preloader", "wine64-preloader", "wineserver", "wineserver64"};
  return names.contains(std::filesystem::path(program).filename().string());
}

// The own process and every descendant the look saw.
std::set<pid_t> ownTree(const std::vector<ProcessSample>& processes, pid_t own) {
  std::set<pid_t> tree = {own};
  bool grew = true;
  // Repeats until a pass adds nothing, because a child can be listed before its parent. With own
  // 10 and the list 30 (parent 20), 20 (parent 10), the first pass adds 20, the second 30, and the
  // third ends the loop.
  while (grew) {
    grew = false;
    for (const ProcessSample& process : processes)
      if (!tree.contains(process.pid) && tree.contains(process.parent))
        grew = tree.insert(process.pid).second || grew;
  }
  return tree;
}

bool under(const std::string& program, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    // An empty folder would become the prefix "/" and match every absolute path.
    if (folder.empty()) continue;
    // The closing slash keeps "/data/app" from matching "/data/app2/tool".
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    if (program.starts_with(prefix)) return true;
  }
  return false;
}

void waitOnContinuousClock(std::chrono::duration<double> window) {
  if (window.count() <= 0) return;
  timespec left{};
  // 1.5 seconds split into 1 second and 500,000,000 nanoseconds, as tv_nsec must stay below a full
  // second.
  left.tv_sec = static_cast<time_t>(window.count());
  left.tv_nsec = static_cast<long>((window.count() - static_cast<double>(left.tv_sec)) * 1e9);
  // A signal cuts the sleep short and leaves the remaining time in `left`, so the loop sleeps only
  // the rest. The call returns its error instead of setting errno; any other error ends the wait.
  while (::clock_nanosleep(CLOCK_BOOTTIME, 0, &left, &left) == EINTR) {
  }
}

ReadyCheck::Memory memoryNow() {
  switch (MemoryPressure::current()) {
    case MemoryPressure::Level::critical:
      return ReadyCheck::Memory::critical;
    case MemoryPressure::Level::warning:
      return ReadyCheck::Memory::warning;
    case MemoryPressure::Level::normal:
      break;
  }
  return ReadyCheck::Memory::normal;
}

ReadyCheck::Heat heatOf(PowerState::Thermal thermal) {
  switch (thermal) {
    case PowerState::Thermal::nominal:
      return ReadyCheck::Heat::nominal;
    case PowerState::Thermal::fair:
      return ReadyCheck::Heat::fair;
    case PowerState::Thermal::serious:
      return ReadyCheck::Heat::serious;
    case PowerState::Thermal::critical:
      return ReadyCheck::Heat::critical;
  }
  // Reached only by a value outside the named levels, which then reads as serious rather than as
  // cool.
  return ReadyCheck::Heat::serious;
}

}  // namespace

ReadyCheckProbe::ReadyCheckProbe(Setup setup) : setup_(std::move(setup)) {}

ReadyCheckProbe ReadyCheckProbe::live() {
  return ReadyCheckProbe(Setup{
      .sampler = ProcessSampler::live(),
      .power = [] { return PowerState::current(); },
      .memory = memoryNow,
      .wait = waitOnContinuousClock,
      .clock = continuousSeconds,
      .windowOwners = [] { return X11WindowList().closableOwners(); },
      .own = Own{.pid = ::getpid(), .folders = {Paths::dataRoot().string()}},
  });
}

ReadyCheck ReadyCheckProbe::run(const std::string& gameID, double intervalSeconds,
                                const std::function<Date()>& now) const {
  // Each look reads the processes one after another, so a look counts as taken at its middle.
  const auto look = [&](double& at) {
    const double start = setup_.clock ? setup_.clock() : 0;
    std::vector<ProcessSample> processes = setup_.sampler->sample();
    // A look from 10.0 to 10.2 counts as taken at 10.1; with a second one from 12.1 to 12.3, the
    // interval is 2.1 seconds.
    at = setup_.clock ? (start + setup_.clock()) / 2 : 0;
    return processes;
  };
  double first = 0;
  double second = 0;
  const std::vector<ProcessSample> before = look(first);
  setup_.wait(std::chrono::duration<double>(std::max(intervalSeconds, 0.0)));
  const std::vector<ProcessSample> after = look(second);
  // Without a clock, or when it didn't advance, the interval asked for stands in.
  const double passed = setup_.clock && second > first ? second - first : intervalSeconds;
  // Power and memory are read after both looks, so the time this takes stays out of the measured
  // interval.
  const PowerState power = setup_.power();
  const ReadyCheck::Memory memory = setup_.memory();
  ReadyCheck check;
  check.gameID = gameID;
  // Without this function apps are still listed, just with no window owners.
  const std::set<pid_t> owners = setup_.windowOwners ? setup_.windowOwners() : std::set<pid_t>{};
  check.busyApps = busyApps(before, after, memory, passed, setup_.own, owners);
  check.checkedAt = now();
  check.memory = memory;
  check.heat = heatOf(power.thermal);
  check.lowPowerMode = power.lowPowerMode;
  check.onBattery = power.onBattery;
  return check;
}

// Only differences between two readings mean anything here, since the count starts at boot.
double ReadyCheckProbe::continuousSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::vector<ReadyCheck::BusyApp> ReadyCheckProbe::busyApps(const std::vector<ProcessSample>& before,
                                                           const std::vector<ProcessSample>& after,
                                                           ReadyCheck::Memory memory,
                                                           double seconds, const Own& own,
                                                           const std::set<pid_t>& windowOwners) {
  std::vector<ReadyCheck::BusyApp> busy;
  // Written as a negation so that NaN is turned away too; the load below divides by this value.
  if (!(seconds > 0)) return busy;
  std::map<pid_t, const ProcessSample*> earlier;
  // The pointers refer into `before`, which the caller keeps alive for the whole call.
  for (const ProcessSample& process : before) earlier[process.pid] = &process;
  // Taken from the second look, the one whose processes are counted, so children started during
  // the wait belong to the tree as well.
  const std::set<pid_t> tree = ownTree(after, own.pid);

  struct Totals {
    std::uint64_t cpu = 0;
    std::int64_t memory = 0;
    std::string name;
    std::vector<ReadyCheck::BusyApp::Process> windowOwners;
  };
  std::map<std::string, Totals> apps;
  for (const ProcessSample& process : after) {
    // A process without an identity can't be assigned to an app and is passed over.
    if (process.identity.empty() || tree.contains(process.pid) || isWineProgram(process.program) ||
        under(process.program, own.folders))
      continue;
    std::uint64_t used = process.cpuNanoseconds;
    // A pid can be reused, so identity and start time must match before the earlier reading is
    // subtracted. A process without such a match counts all its CPU time as spent between the
    // looks.
    if (auto seen = earlier.find(process.pid); seen != earlier.end() &&
                                               seen->second->identity == process.identity &&
                                               seen->second->startTime == process.startTime) {
      const std::uint64_t then = seen->second->cpuNanoseconds;
      // The counters are unsigned: a reading lower than the earlier one would wrap to a huge
      // number, so it counts as 0.
      used = process.cpuNanoseconds >= then ? process.cpuNanoseconds - then : 0;
    }
    Totals& totals = apps[process.identity];
    totals.cpu += used;
    totals.memory += process.memoryBytes;
    // When processes of one identity differ in name, the last one in the sample gives the app its
    // name.
    totals.name = process.name;
    // The start time goes along with the pid, so a later user of the pair can tell whether the pid
    // still means the same process.
    if (windowOwners.contains(process.pid))
      totals.windowOwners.push_back({.pid = process.pid, .startTime = process.startTime});
  }

  const bool lowMemory =
      memory == ReadyCheck::Memory::warning || memory == ReadyCheck::Memory::critical;
  for (const auto& [identity, totals] : apps) {
    // Percent of one core, so an app can pass 100: 3,000,000,000 ns over 2 seconds is 3e9 / 2e7 =
    // 150. The factor 1e7 is the nanoseconds in a second divided by 100.
    const std::int64_t percent = std::llround(static_cast<double>(totals.cpu) / (seconds * 1e7));
    // With memory short, a large app is listed even when idle; otherwise its size alone never
    // lists it.
    if (percent < busyCPUPercent && !(lowMemory && totals.memory >= largeMemoryBytes)) continue;
    if (isExcluded(totals.name, identity)) continue;
    busy.push_back(ReadyCheck::BusyApp{
        .name = totals.name,
        .bundleID = identity,
        .cpuPercent = percent,
        .memoryBytes = totals.memory,
        .windowOwners = totals.windowOwners,
    });
  }
  // Busiest first, then largest, then by name, so the cut below drops the least of them.
  std::sort(busy.begin(), busy.end(), [](const auto& a, const auto& b) {
    if (a.cpuPercent != b.cpuPercent) return a.cpuPercent > b.cpuPercent;
    if (a.memoryBytes != b.memoryBytes) return a.memoryBytes > b.memoryBytes;
    return a.name < b.name;
  });
  if (busy.size() > maxBusyApps) busy.resize(maxBusyApps);
  return busy;
}

// An id matches by how it begins, a name only as a whole and in either case: "OBS" is excluded,
// "OBS Helper" isn't unless its id matches.
bool ReadyCheckProbe::isExcluded(const std::string& name, const std::optional<std::string>& appID) {
  static constexpr std::array<std::string_view, 4> prefixes = {
      "com.obsproject.", "com.streamlabs.", "com.hnc.discord", "com.apple.facetime"};
  static constexpr std::array<std::string_view, 9> names = {"obs",
                                                            "obs studio",
                                                            "streamlabs",
                                                            "streamlabs desktop",
                                                            "streamlabs obs",
                                                            "discord",
                                                            "discord ptb",
                                                            "discord canary",
                                                            "facetime"};
  // Without an id the name alone decides.
  if (appID) {
    const std::string id = lowered(*appID);
    for (std::string_view prefix : prefixes)
      if (id.starts_with(prefix)) return true;
  }
  // Desktop ids here are rarely reverse names ("discord", "obs"), so the name counts too.
  const std::string lower = lowered(name);
  return std::find(names.begin(), names.end(), lower) != names.end();
}

}  // namespace ombrel
