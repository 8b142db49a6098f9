// The built app as a process of its own: two copies on one data folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "platform/process.h"
#include "platform/window_list.h"
#include "support/app_copies.h"
#include "support/xvfb.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// The windows of one process as the X server has them, for a failure's message.
std::string windowsOf(const X11WindowList& list, std::int64_t pid) {
  const auto windows = list.windows();
  if (!windows) return "unreadable";
  std::ostringstream out;
  for (const WindowInfo& window : *windows) {
    if (window.ownerPID != pid) continue;
    out << "[" << (window.bounds ? window.bounds->width.value_or(-1) : -1) << "x"
        << (window.bounds ? window.bounds->height.value_or(-1) : -1) << " onscreen "
        << (window.isOnscreen ? int(*window.isOnscreen) : -1) << " layer "
        << window.layer.value_or(-1) << "] ";
  }
  return out.str();
}

class AppProcessTest : public ::testing::Test {
 protected:
  AppProcessTest() : copies(OMBREL_APP_PROGRAM) {}

  void startFirstCopy(std::optional<std::string> display = {}) { copies.startFirst(display); }
  Process& firstCopy() { return *copies.first(); }

  testing::AppCopies copies;
};

TEST_F(AppProcessTest, SecondLaunchHandsItsLinkToTheRunningCopyAndEnds) {
  startFirstCopy();
  ASSERT_FALSE(HasFatalFailure());
  Process second = copies.start({.arguments = {"ombrel://handed-over/?game=steam:10&key=secret"},
                                 .scene = {},
                                 .standardError = -1,
                                 .display = {}});
  ASSERT_TRUE(testing::eventually([&] { return !second.isRunning(); }))
      << "the second copy kept running";
  EXPECT_EQ(second.exitStatus(), ExitStatus::exited(0));
  ASSERT_TRUE(testing::eventually([&] {
    return copies.log().find("\"handed-over\"") != std::string::npos;
  })) << copies.log();
  const std::string log = copies.log();
  EXPECT_NE(log.find("channel.received"), std::string::npos);
  // The link's key never reaches the log.
  EXPECT_EQ(log.find("secret"), std::string::npos);
  EXPECT_TRUE(firstCopy().isRunning());
}

TEST_F(AppProcessTest, OnADisplayTheLibraryWindowMapsAndASecondLaunchBringsItForward) {
  testing::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  startFirstCopy(server.display());
  ASSERT_FALSE(HasFatalFailure());
  const X11WindowList list(server.display());
  const auto pid = static_cast<std::int64_t>(firstCopy().pid());
  // The window as the X server has it: the app's own, viewable, at least its minimum size.
  ASSERT_TRUE(testing::eventually([&] {
    const auto windows = list.windows();
    if (!windows) return false;
    for (const WindowInfo& window : *windows)
      if (window.ownerPID == pid && window.isOnscreen == true && window.bounds &&
          window.bounds->width >= 1060 && window.bounds->height >= 700)
        return true;
    return false;
  })) << "no window of the app was mapped; the app "
      << (firstCopy().isRunning() ? "runs" : "ended") << "; its windows: " << windowsOf(list, pid)
      << "\nlog:\n"
      << copies.log();
  // Xvfb has no tray: the item is made and stays out of sight.
  ASSERT_TRUE(testing::eventually([&] {
    return copies.log().find("tray.made") != std::string::npos;
  })) << copies.log();
  EXPECT_NE(copies.log().find("\"trayAvailable\":false"), std::string::npos) << copies.log();

  Process second = copies.start(
      {.arguments = {}, .scene = {}, .standardError = -1, .display = server.display()});
  ASSERT_TRUE(testing::eventually([&] { return !second.isRunning(); }))
      << "the second copy kept running";
  EXPECT_EQ(second.exitStatus(), ExitStatus::exited(0));
  ASSERT_TRUE(testing::eventually([&] {
    return copies.log().find("\"activate\":true") != std::string::npos;
  })) << copies.log();
  EXPECT_TRUE(firstCopy().isRunning());
}

TEST_F(AppProcessTest, SceneRunBesideARunningCopySaysSoAndEndsWithTwo) {
  startFirstCopy();
  ASSERT_FALSE(HasFatalFailure());
  const fs::path errors = copies.root() / "second-errors.txt";
  const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  Process second = copies.start(
      {.arguments = {}, .scene = "debug-viewstate", .standardError = fd, .display = {}});
  ::close(fd);
  ASSERT_TRUE(testing::eventually([&] { return !second.isRunning(); }))
      << "the scene run kept running";
  EXPECT_EQ(second.exitStatus(), ExitStatus::exited(2));
  EXPECT_NE(testing::contents(errors).find("Another Ombrel uses this data folder.\n"),
            std::string::npos)
      << testing::contents(errors);
}

}  // namespace
}  // namespace ombrel
