// Windows programs of a real engine (Debian's Wine laid out as an engine folder) are found
// and placed in their bottle; the same program under the system's own Wine is left alone.
// Skipped where wine64 is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/paths.h"
#include "engine/engine_programs.h"
#include "launch/process_args.h"
#include "launch/processes.h"
#include "platform/process.h"
#include "platform/running_programs.h"
#include "support/data_root.h"
#include "support/debian_wine.h"
#include "support/game_builder.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Processes::Program;

// The pids whose program is `loader` and whose first argument ends in `name`.
std::vector<pid_t> processesOf(const fs::path& loader, std::string_view name) {
  std::vector<pid_t> found;
  for (pid_t pid : RunningPrograms::processIDs().value_or(std::vector<pid_t>{})) {
    if (RunningPrograms::executable(pid) != loader) continue;
    auto first = ProcessArgs::firstArgument(pid);
    if (first && first->ends_with(name)) found.push_back(pid);
  }
  return found;
}

TEST(ProcessesWine, RealWindowsProgramsArePlacedInTheirBottle) {
  if (!testing::debianWineInstalled()) GTEST_SKIP() << "Debian's wine64 (or jq) is not installed.";
  testing::TempDataRoot root;
  const fs::path engine = Paths::runtime("debian-wine").value();
  if (std::optional<std::string> why = testing::makeEngineArchive(
          {.arguments = {"--folder", engine.string(), "--version", "debian-wine"}},
          "Making the engine folder", std::chrono::minutes(5))) {
    GTEST_SKIP() << *why;
  }
  const fs::path prefix = Paths::bottle(BottleID::games());
  fs::create_directories(prefix);
  fs::create_directories(root / "tmp");
  std::map<std::string, std::string> environment = {{"PATH", "/usr/bin:/bin"},
                                                    {"HOME", root.path().string()},
                                                    {"TMPDIR", (root / "tmp").string()},
                                                    {"WINEPREFIX", prefix.string()},
                                                    {"WINEDEBUG", "-all"},
                                                    {"WINEDLLOVERRIDES", "mscoree,mshtml="}};

  // Started by path, cmd.exe's first argument is its Windows path; it starts ping by name.
  Process ours = Process::start(
      {.executable = EnginePrograms::wine(engine),
       .arguments = {"C:\\windows\\system32\\cmd.exe", "/c", "ping -n 300 127.0.0.1 >nul"},
       .environment = environment});
  GameLibrary library({testing::gameWith({.id = GameID{"user:shell"},
                                          .title = "Shell",
                                          .mainExe = "cmd.exe",
                                          .processNames = {"CMD.EXE"}})});

  // The first start sets the prefix up, which takes a while.
  Processes::Scan scan;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
  auto pingRuns = [&] {
    return !processesOf(fs::canonical(engine / "lib/wine/wine"), "ping").empty();
  };
  while (!(pingRuns() && !(scan = Processes::scan(library)).snapshot.games.empty())) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "cmd.exe never showed up";
    ASSERT_TRUE(ours.isRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  const Processes::Snapshot& snap = scan.snapshot;
  std::vector<pid_t> shells = snap.programsNamed("cmd.exe", BottleID::games());
  ASSERT_EQ(shells.size(), 1u);
  EXPECT_EQ(snap.games, std::set<std::string>{"user:shell"});
  EXPECT_EQ(snap.gamePIDs.at("user:shell"), shells);
  EXPECT_EQ(snap.busyBottles, Processes::BottleSet{BottleID::games()});
  EXPECT_EQ(snap.bottlesInUse, Processes::BottleSet{BottleID::games()});
  // Wine's own services are helpers, and ping, started by name, is no Windows program by its
  // name.
  EXPECT_EQ(snap.programs, std::vector<Program>({{shells[0], "cmd.exe", BottleID::games()}}));
  auto owned =
      std::find_if(scan.owned.begin(), scan.owned.end(),
                   [&](const Processes::Owned& item) { return item.row.pid == shells[0]; });
  ASSERT_NE(owned, scan.owned.end());
  EXPECT_EQ(owned->via, "prefix");
  EXPECT_EQ(owned->row.command, "C:\\windows\\system32\\cmd.exe");
  EXPECT_EQ(Processes::runningEngine(BottleID::games(), snap), engine);
  EXPECT_EQ(Processes::pids("CMD.exe", BottleID::games()), shells);

  // The system's Wine runs the same program in the same prefix: not the app's own.
  Process system = Process::start(
      {.executable = "/usr/lib/wine/wine64",
       .arguments = {"C:\\windows\\system32\\cmd.exe", "/c", "ping -n 300 127.0.0.1 >nul"},
       .environment = environment});
  std::vector<pid_t> theirs;
  deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while ((theirs = processesOf("/usr/lib/wine/wine64", "cmd.exe")).empty()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the system's cmd.exe never ran";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  Processes::Snapshot after = Processes::snapshot(library);
  EXPECT_EQ(after.programsNamed("cmd.exe"), shells);
  EXPECT_EQ(Processes::pids("cmd.exe"), shells);

  system.kill();
  ours.kill();
  (void)system.wait();
  (void)ours.wait();
  Process::start({.executable = EnginePrograms::wineserver(engine),
                  .arguments = {"-k"},
                  .environment = environment})
      .wait();
}

}  // namespace
}  // namespace ombrel
