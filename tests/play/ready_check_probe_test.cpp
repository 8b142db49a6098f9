#include "play/ready_check_probe.h"

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/process.h"

namespace ombrel {
namespace {

constexpr std::uint64_t kSecond = 1'000'000'000;

ProcessSample process(pid_t pid, std::string identity, std::uint64_t cpu, std::int64_t memory = 0,
                      double start = 100) {
  ProcessSample sample;
  sample.pid = pid;
  sample.parent = 1;
  sample.program = identity.starts_with("/") ? identity : "/usr/bin/" + identity;
  sample.identity = identity;
  sample.name = identity.starts_with("/") ? identity.substr(identity.rfind('/') + 1) : identity;
  sample.cpuNanoseconds = cpu;
  sample.memoryBytes = memory;
  sample.startTime = start;
  return sample;
}

std::vector<std::string> names(const std::vector<ReadyCheck::BusyApp>& apps) {
  std::vector<std::string> out;
  for (const auto& app : apps) out.push_back(app.name + " " + std::to_string(app.cpuPercent));
  return out;
}

const ReadyCheckProbe::Own nobody{.pid = 99999, .folders = {"/data/Ombrel"}};

TEST(ReadyCheckProbe, CountsProcessorTimeInTheWindowPerApp) {
  struct Case {
    const char* name;
    std::vector<ProcessSample> before;
    std::vector<ProcessSample> after;
    ReadyCheck::Memory memory;
    double seconds;
    std::vector<std::string> busy;
  };
  const std::int64_t large = ReadyCheckProbe::largeMemoryBytes;
  const Case cases[] = {
      {"a process that started in the window counts all its time",
       {},
       {process(10, "blender", kSecond / 2)},
       ReadyCheck::Memory::normal,
       1,
       {"blender 50"}},
      {"a reused pid counts the new process's whole time",
       {process(10, "blender", 5 * kSecond)},
       {process(10, "make", kSecond / 2, 0, 200)},
       ReadyCheck::Memory::normal,
       1,
       {"make 50"}},
      {"a reading that went down counts nothing",
       {process(10, "blender", 5 * kSecond)},
       {process(10, "blender", 4 * kSecond)},
       ReadyCheck::Memory::normal,
       1,
       {}},
      {"processes of one app add up",
       {process(10, "org.chromium.Chromium", kSecond), process(11, "org.chromium.Chromium", 0)},
       {process(10, "org.chromium.Chromium", kSecond + kSecond / 5),
        process(11, "org.chromium.Chromium", kSecond / 5)},
       ReadyCheck::Memory::normal,
       1,
       {"org.chromium.Chromium 40"}},
      {"29.5 % rounds up, 29.4 % down",
       {},
       {process(10, "up", 295'000'000), process(11, "down", 294'000'000)},
       ReadyCheck::Memory::normal,
       1,
       {"up 30"}},
      {"a long window divides",
       {},
       {process(10, "x", 3 * kSecond)},
       ReadyCheck::Memory::normal,
       2,
       {"x 150"}},
      {"large memory counts only while memory is short",
       {},
       {process(10, "big", 0, large), process(11, "small", 0, large - 1)},
       ReadyCheck::Memory::warning,
       1,
       {"big 0"}},
      {"large memory under normal pressure",
       {},
       {process(10, "big", 0, large)},
       ReadyCheck::Memory::normal,
       1,
       {}},
      {"four candidates give three",
       {},
       {process(10, "a", kSecond), process(11, "b", kSecond, 5), process(12, "c", kSecond, 5),
        process(13, "d", kSecond / 2)},
       ReadyCheck::Memory::normal,
       1,
       {"b 100", "c 100", "a 100"}},
      {"a window of zero", {}, {process(10, "a", kSecond)}, ReadyCheck::Memory::normal, 0, {}},
      {"the session's own processes are never listed, however busy",
       {},
       {[] {
          ProcessSample server = process(10, "", 4 * kSecond, large);
          server.program = "/usr/lib/xorg/Xorg";
          server.name = "Xorg";
          return server;
        }(),
        [] {
          ProcessSample shell = process(11, "", 2 * kSecond);
          shell.program = "/usr/bin/gnome-shell";
          shell.name = "gnome-shell";
          return shell;
        }(),
        process(12, "org.gnome.TextEditor", kSecond / 2)},
       ReadyCheck::Memory::critical,
       1,
       {"org.gnome.TextEditor 50"}},
      {"streaming and chat are left out",
       {},
       {process(10, "com.obsproject.Studio", kSecond), process(11, "/opt/discord/Discord", kSecond),
        process(12, "/usr/bin/obs", kSecond), process(13, "discord", kSecond)},
       ReadyCheck::Memory::normal,
       1,
       {}},
      {"the data root, Wine and this app's tree are left out",
       {},
       {process(10, "/data/Ombrel/engines/x/bin/game", kSecond),
        process(11, "/usr/bin/wineserver", kSecond),
        process(12, "/usr/lib/wine/wine64-preloader", kSecond),
        [] {
          ProcessSample child = process(13, "helper", kSecond);
          child.parent = 99999;
          return child;
        }(),
        [] {
          ProcessSample grandchild = process(14, "grandchild", kSecond);
          grandchild.parent = 13;
          return grandchild;
        }()},
       ReadyCheck::Memory::normal,
       1,
       {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(names(ReadyCheckProbe::busyApps(test.before, test.after, test.memory, test.seconds,
                                              nobody, {})),
              test.busy);
  }
}

// A quit asks windows to close, so an app names the processes that showed one; an app with
// none can't be asked.
TEST(ReadyCheckProbe, GivesTheProcessesOfAnAppThatShowAWindowForItsQuit) {
  const auto busy = ReadyCheckProbe::busyApps(
      {},
      {process(20, "org.gnome.Builder", kSecond, 10, 300),
       process(21, "org.gnome.Builder", 0, 5, 250), process(22, "org.gnome.Builder", 0, 1, 310),
       process(30, "org.freedesktop.Bustle", kSecond / 2, 0, 400)},
      ReadyCheck::Memory::normal, 1, nobody, {20, 22, 99});
  ASSERT_EQ(busy.size(), 2u);
  EXPECT_EQ(busy[0].bundleID, "org.gnome.Builder");
  EXPECT_EQ(busy[0].memoryBytes, 16);
  EXPECT_EQ(busy[0].windowOwners,
            (std::vector<ReadyCheck::BusyApp::Process>{{.pid = 20, .startTime = 300},
                                                       {.pid = 22, .startTime = 310}}));
  EXPECT_EQ(busy[1].bundleID, "org.freedesktop.Bustle");
  EXPECT_TRUE(busy[1].windowOwners.empty());
}

TEST(ReadyCheckProbe, ExcludesByIdPrefixOrByNameInAnyCase) {
  EXPECT_TRUE(ReadyCheckProbe::isExcluded("Anything", "com.hnc.Discord"));
  EXPECT_TRUE(ReadyCheckProbe::isExcluded("Discord Canary", std::nullopt));
  EXPECT_TRUE(ReadyCheckProbe::isExcluded("obs studio", std::nullopt));
  EXPECT_FALSE(ReadyCheckProbe::isExcluded("OBS Studio Pro", std::nullopt));
  EXPECT_FALSE(ReadyCheckProbe::isExcluded("Firefox", "org.mozilla.firefox"));
}

class FakeSampler final : public ProcessSampler {
 public:
  std::vector<std::vector<ProcessSample>> looks;
  std::vector<ProcessSample> sample() override {
    std::vector<ProcessSample> next = looks.front();
    looks.erase(looks.begin());
    return next;
  }
};

TEST(ReadyCheckProbe, RunsTwoLooksOneWindowApartWithPowerMemoryAndHeat) {
  auto sampler = std::make_shared<FakeSampler>();
  sampler->looks = {{process(10, "x", kSecond)}, {process(10, "x", 2 * kSecond)}};
  std::vector<double> waits;
  const ReadyCheckProbe probe({
      .sampler = sampler,
      .power =
          [] {
            return PowerState{true, true, PowerState::Thermal::fair};
          },
      .memory = [] { return ReadyCheck::Memory::critical; },
      .wait = [&](std::chrono::duration<double> window) { waits.push_back(window.count()); },
      .clock = nullptr,
      .windowOwners = [] { return std::set<pid_t>{10}; },
      .own = nobody,
  });
  const Date at = Date::fromUnixSeconds(1'800'000'000);
  const ReadyCheck check = probe.run("steam:10", 1, [at] { return at; });
  EXPECT_EQ(waits, std::vector<double>{1});
  EXPECT_EQ(check.gameID, "steam:10");
  EXPECT_EQ(check.checkedAt, at);
  EXPECT_EQ(names(check.busyApps), std::vector<std::string>{"x 100"});
  EXPECT_EQ(check.busyApps.front().windowOwners,
            (std::vector<ReadyCheck::BusyApp::Process>{{.pid = 10, .startTime = 100}}));
  EXPECT_EQ(check.memory, ReadyCheck::Memory::critical);
  EXPECT_EQ(check.heat, ReadyCheck::Heat::fair);
  EXPECT_TRUE(check.lowPowerMode);
  EXPECT_TRUE(check.onBattery);
}

// A wait ends late and each look takes a while, so the window that passed between the two
// looks is longer than the one asked for: a program that ran all of it used one processor's
// time, not more.
TEST(ReadyCheckProbe, DividesByTheTimeThatPassedNotTheWindowAsked) {
  double now = 500;
  struct TimedSampler final : ProcessSampler {
    double& now;
    std::vector<std::vector<ProcessSample>> looks;
    explicit TimedSampler(double& clock) : now(clock) {}
    std::vector<ProcessSample> sample() override {
      now += 0.2;
      std::vector<ProcessSample> next = looks.front();
      looks.erase(looks.begin());
      return next;
    }
  };
  auto sampler = std::make_shared<TimedSampler>(now);
  // From the first look's middle (500.1) to the second's (501.6): 1.5 seconds, all of them
  // used by "game-launcher", half of them by "helper".
  sampler->looks = {
      {process(10, "game-launcher", kSecond), process(11, "helper", 0)},
      {process(10, "game-launcher", kSecond + 1'500'000'000), process(11, "helper", 750'000'000)}};
  const ReadyCheckProbe probe({
      .sampler = sampler,
      .power = [] { return PowerState{}; },
      .memory = [] { return ReadyCheck::Memory::normal; },
      .wait = [&](std::chrono::duration<double> window) { now += window.count() + 0.3; },
      .clock = [&] { return now; },
      .windowOwners = nullptr,
      .own = nobody,
  });
  const ReadyCheck check = probe.run("steam:10", 1, [] { return Date::fromUnixSeconds(0); });
  EXPECT_EQ(names(check.busyApps), (std::vector<std::string>{"game-launcher 100", "helper 50"}));
}

// The live probe divides by what its clock says passed, so the clock must read the continuous
// clock in seconds to the nanosecond. A reading taken between two of the system's own that fall
// in one second, past its first tenth, lies between them; one that took the nanoseconds for
// another unit is off by a tenth of a second at the least.
TEST(ReadyCheckProbe, TheLiveClockReadsTheContinuousClockInSeconds) {
  for (int tries = 0; tries < 100; ++tries) {
    timespec before{};
    timespec after{};
    ::clock_gettime(CLOCK_BOOTTIME, &before);
    const double read = ReadyCheckProbe::continuousSeconds();
    ::clock_gettime(CLOCK_BOOTTIME, &after);
    if (before.tv_sec != after.tv_sec || before.tv_nsec < 100'000'000) {
      // Once more at the middle of the next second, on the clock itself.
      const timespec middle{after.tv_sec + 1, 500'000'000};
      while (::clock_nanosleep(CLOCK_BOOTTIME, TIMER_ABSTIME, &middle, nullptr) == EINTR) {
      }
      continue;
    }
    const double seconds = static_cast<double>(before.tv_sec);
    // A nanosecond either way for the double's rounding.
    const double earliest = seconds + static_cast<double>(before.tv_nsec - 1) / 1e9;
    const double latest = seconds + static_cast<double>(after.tv_nsec + 1) / 1e9;
    EXPECT_GE(read, earliest) << std::fixed << "the system's clock read " << earliest
                              << " s just before the probe's " << read << " s";
    EXPECT_LE(read, latest) << std::fixed << "the system's clock read " << latest
                            << " s just after the probe's " << read << " s";
    return;
  }
  FAIL() << "in 100 tries, no two readings of the continuous clock fell in one second past its "
            "first tenth";
}

// The live look over /proc sees a child that spins, but the child runs in no app's scope (a
// test's process, as a terminal's command or the session's own would), so it is never listed.
TEST(ReadyCheckProbe, TheLiveLookSeesABusyChildOutsideAnyAppAndListsNothing) {
  // It ends with the test, however the test ends.
  Process spinning = Process::start({.executable = "/bin/sh",
                                     .arguments = {"-c", "while :; do :; done"},
                                     .lifetime = ChildLifetime::endsWithApp});
  const pid_t child = spinning.pid();
  // Not this app's tree: the probe is told of no own process.
  const ReadyCheckProbe::Own own{.pid = -1, .folders = {}};
  auto sampler = ProcessSampler::live();
  const std::vector<ProcessSample> before = sampler->sample();
  // Look until the child has used a whole second of processor time; the limit only bounds a
  // child that never gets the processor.
  std::vector<ProcessSample> after;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (;;) {
    after = sampler->sample();
    const auto found = std::find_if(after.begin(), after.end(),
                                    [&](const ProcessSample& p) { return p.pid == child; });
    if (found != after.end() && found->cpuNanoseconds >= kSecond) break;
    ASSERT_LT(std::chrono::steady_clock::now(), limit)
        << "the spinning child never used a second of processor time";
  }
  const auto seen = std::find_if(after.begin(), after.end(),
                                 [&](const ProcessSample& p) { return p.pid == child; });
  ASSERT_NE(seen, after.end());
  EXPECT_EQ(seen->identity, "");
  EXPECT_EQ(seen->name, std::filesystem::path(seen->program).filename().string());
  std::vector<ProcessSample> earlier;
  for (const ProcessSample& p : before)
    if (p.pid == child) earlier.push_back(p);
  EXPECT_TRUE(
      ReadyCheckProbe::busyApps(earlier, {*seen}, ReadyCheck::Memory::normal, 1, own, {child})
          .empty());
}

}  // namespace
}  // namespace ombrel
