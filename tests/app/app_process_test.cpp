// The built app as a process of its own: two copies on one data folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/instance_channel.h"
#include "base/log.h"
#include "launch/instance_lock.h"
#include "platform/process.h"
#include "platform/window_list.h"
#include "support/data_root.h"
#include "support/private_bus.h"
#include "support/test_support.h"
#include "support/xvfb.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits, at most `limit`, for the condition; the copies start in their own time.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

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
  AppProcessTest() {
    std::error_code ignored;
    fs::permissions(runtime.path(), fs::perms::owner_all, ignored);
  }

  ~AppProcessTest() override {
    if (first) {
      first->kill();
      first->wait();
    }
  }

  std::map<std::string, std::string> environment(std::optional<std::string> scene = {}) const {
    std::map<std::string, std::string> values{
        {"PATH", "/usr/bin:/bin"},
        {"HOME", root.path().string()},
        {"OMBREL_DATA_ROOT", root.path().string()},
        {"XDG_RUNTIME_DIR", runtime.path().string()},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"OMBREL_OFFLINE", "1"},
        {"TZ", "UTC"},
        {"LC_ALL", "C.UTF-8"},
        // A copy that hands over ends through exit() with its application object alive.
        {"ASAN_OPTIONS", "detect_leaks=0"},
    };
    // A desktop session has its bus. Without one, libdbus would fork to autolaunch a bus
    // from inside Qt's accessibility start-up, which can hang the copy in a sanitizer build.
    values["DBUS_SESSION_BUS_ADDRESS"] =
        bus.unavailable() ? "unix:path=" + (runtime / "bus").string() : bus.address();
    if (scene) values["OMBREL_SCENE"] = *scene;
    return values;
  }

  Process start(std::vector<std::string> arguments, std::optional<std::string> scene = {},
                int standardError = -1, std::optional<std::string> display = {}) const {
    Process::Options options;
    options.executable = OMBREL_APP_PROGRAM;
    options.arguments = std::move(arguments);
    options.environment = environment(std::move(scene));
    if (display) {
      (*options.environment)["QT_QPA_PLATFORM"] = "xcb";
      (*options.environment)["DISPLAY"] = *display;
    }
    options.standardError = standardError;
    options.lifetime = ChildLifetime::endsWithApp;
    return Process::start(options);
  }

  // Starts the first copy and waits until it holds the data folder and listens.
  void startFirstCopy(std::optional<std::string> display = {}) {
    first.emplace(start({}, std::nullopt, -1, display));
    const fs::path lock = root / ".instance.lock";
    ASSERT_TRUE(eventually([&] { return InstanceLock::isHeldByAnotherCopy(lock); }))
        << "the first copy never took the lock";
    ASSERT_TRUE(eventually([&] {
      return contents(logFile()).find("channel.listening") != std::string::npos;
    })) << contents(logFile());
  }

  fs::path logFile() const { return root / "logs" / std::string(Log::fileName); }

  testing::TempDataRoot root;
  testing::TempDir runtime;
  testing::PrivateBus bus;
  std::optional<Process> first;
};

TEST_F(AppProcessTest, SecondLaunchHandsItsLinkToTheRunningCopyAndEnds) {
  startFirstCopy();
  Process second = start({"ombrel://handed-over/?game=steam:10&key=secret"});
  ASSERT_TRUE(eventually([&] { return !second.isRunning(); })) << "the second copy kept running";
  EXPECT_EQ(second.exitStatus(), ExitStatus::exited(0));
  ASSERT_TRUE(eventually([&] {
    return contents(logFile()).find("\"handed-over\"") != std::string::npos;
  })) << contents(logFile());
  const std::string log = contents(logFile());
  EXPECT_NE(log.find("channel.received"), std::string::npos);
  // The link's key never reaches the log.
  EXPECT_EQ(log.find("secret"), std::string::npos);
  EXPECT_TRUE(first->isRunning());
}

TEST_F(AppProcessTest, OnADisplayTheLibraryWindowMapsAndASecondLaunchBringsItForward) {
  testing::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  startFirstCopy(server.display());
  const X11WindowList list(server.display());
  const auto pid = static_cast<std::int64_t>(first->pid());
  // The window as the X server has it: the app's own, viewable, at least its minimum size.
  ASSERT_TRUE(eventually([&] {
    const auto windows = list.windows();
    if (!windows) return false;
    for (const WindowInfo& window : *windows)
      if (window.ownerPID == pid && window.isOnscreen == true && window.bounds &&
          window.bounds->width >= 1060 && window.bounds->height >= 700)
        return true;
    return false;
  })) << "no window of the app was mapped; the app " << (first->isRunning() ? "runs" : "ended")
      << "; its windows: " << windowsOf(list, pid) << "\nlog:\n" << contents(logFile());
  // Xvfb has no tray: the item is made and stays out of sight.
  ASSERT_TRUE(eventually([&] {
    return contents(logFile()).find("tray.made") != std::string::npos;
  })) << contents(logFile());
  EXPECT_NE(contents(logFile()).find("\"trayAvailable\":false"), std::string::npos)
      << contents(logFile());

  Process second = start({}, std::nullopt, -1, server.display());
  ASSERT_TRUE(eventually([&] { return !second.isRunning(); })) << "the second copy kept running";
  EXPECT_EQ(second.exitStatus(), ExitStatus::exited(0));
  ASSERT_TRUE(eventually([&] {
    return contents(logFile()).find("\"activate\":true") != std::string::npos;
  })) << contents(logFile());
  EXPECT_TRUE(first->isRunning());
}

TEST_F(AppProcessTest, SceneRunBesideARunningCopySaysSoAndEndsWithTwo) {
  startFirstCopy();
  const fs::path errors = root / "second-errors.txt";
  const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  Process second = start({}, std::string("debug-viewstate"), fd);
  ::close(fd);
  ASSERT_TRUE(eventually([&] { return !second.isRunning(); })) << "the scene run kept running";
  EXPECT_EQ(second.exitStatus(), ExitStatus::exited(2));
  EXPECT_NE(contents(errors).find("Another Ombrel uses this data folder.\n"), std::string::npos)
      << contents(errors);
}

}  // namespace
}  // namespace ombrel
