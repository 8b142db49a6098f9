/*
 * Runs a real Wine server on a bottle's prefix, polls until the bottle reports it, then kills it
 * and expects the report to turn false. The engine, prefix and temporary folder are set up before
 * the start, because the server gets their paths through its program path and environment.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "bottles/bottle.h"
#include "core/paths.h"
#include "platform/process.h"
#include "support/data_root.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDataRoot;

// Debian's Wine server, copied into an engine folder, serves a bottle: the lock is found
// where this Wine keeps it and the server's engine is known.
TEST(BottleServer, RealWineServerIsSeenRunningFromItsEngine) {
  const fs::path system = "/usr/lib/wine/wineserver64";
  if (!fs::exists(system)) GTEST_SKIP() << "Debian's wine64 is not installed";
  TempDataRoot root;
  fs::path engine = Paths::runtime("8.0").value();
  fs::create_directories(engine / "bin");
  // Placed as bin/wineserver below the engine folder, because the test expects serverProcess to
  // return that folder.
  fs::copy_file(system, engine / "bin" / "wineserver");
  Bottle bottle(BottleID::games());
  fs::create_directories(bottle.prefix());
  fs::create_directories(Paths::tmp());

  Process server = Process::start(Process::Options{
      .executable = engine / "bin" / "wineserver",
      .arguments = {"-f", "-p"},  // in the foreground, so the test can end it
      .environment = std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"},
                                                        {"HOME", Paths::home().string()},
                                                        {"TMPDIR", Paths::tmp().string()},
                                                        {"WINEPREFIX", bottle.prefix().string()},
                                                        {"WINEDEBUG", "-all"}},
  });
  bool running = false;
  // Waits up to 1000 × 20 ms, about 20 seconds, for the server to take its lock, and gives up
  // early if the process has already ended.
  for (int attempt = 0; attempt < 1000 && !running && server.isRunning(); ++attempt) {
    running = bottle.serverRunning();
    if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(running);
  if (running) {
    auto lock = bottle.serverLockPath();
    ASSERT_TRUE(lock);
    // The lock file lies two folders below the temporary folder, as in tmp/a/b/lock, so three
    // steps up lead back to it.
    EXPECT_EQ(lock->parent_path().parent_path().parent_path(), Paths::tmp());
    EXPECT_EQ(bottle.serverProcess(), engine);
  }
  server.kill();
  // Waits for the process to be gone, so that the last check doesn't race with its exit.
  server.wait();
  EXPECT_FALSE(bottle.serverRunning());
}

}  // namespace
}  // namespace ombrel
