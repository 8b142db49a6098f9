#include "platform/display_modes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "support/test_support.h"

extern char** environ;

namespace ombrel {
namespace {

// An Xvfb of this test's own, on a display number it picks itself.
class OwnXServer {
 public:
  OwnXServer() {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) return;
    int pipeFDs[2];
    if (::pipe(pipeFDs) != 0) return;
    const std::string fd = std::to_string(pipeFDs[1]);
    const char* arguments[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen", "0",
                               "1280x720x24", "-nolisten",  "tcp",      nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFDs[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = ::posix_spawn(&pid_, "/usr/bin/Xvfb", &actions, nullptr,
                                      const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFDs[1]);
    if (spawned != 0) {
      pid_ = -1;
      ::close(pipeFDs[0]);
      return;
    }
    // Xvfb writes its display number and a line feed once it accepts clients.
    std::string number;
    char byte = 0;
    while (number.size() < 16 && ::read(pipeFDs[0], &byte, 1) == 1 && byte != '\n') number += byte;
    ::close(pipeFDs[0]);
    if (!number.empty() && byte == '\n') display_ = ":" + number;
  }
  ~OwnXServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

TEST(DisplayModes, NoDisplayGivesNoRates) {
  testing::ScopedEnv display("DISPLAY", std::nullopt);
  EXPECT_TRUE(XRandRDisplayModes().refreshRates().empty());
  testing::ScopedEnv missing("DISPLAY", ":987654");
  EXPECT_TRUE(XRandRDisplayModes().refreshRates().empty());
}

TEST(DisplayModes, AnXServerReportsItsModes) {
  OwnXServer server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed.";
  testing::ScopedEnv display("DISPLAY", server.display());
  // A busy machine may take a moment to set the server's screen up.
  std::vector<double> rates;
  for (int attempt = 0; attempt < 50 && rates.empty(); ++attempt) {
    rates = XRandRDisplayModes().refreshRates();
    if (rates.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Xvfb's modes carry no pixel clock, so their rate reads as 0, as some real displays' do.
  ASSERT_FALSE(rates.empty());
  for (double rate : rates) EXPECT_TRUE(std::isfinite(rate) && rate >= 0) << rate;
}

}  // namespace
}  // namespace ombrel
