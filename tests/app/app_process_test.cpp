// The built app as a process of its own: two copies on one data folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "app/instance_channel.h"
#include "platform/file_handle.h"
#include "platform/process.h"
#include "platform/window_list.h"
#include "support/app_copies.h"
#include "support/silent_display.h"
#include "support/test_support.h"
#include "support/xvfb.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// The windows of one process as the X server has them, for a failure's message.
std::string windowsOf(const X11WindowList& list, std::int64_t pid) {
  // A list that could not be read is told apart from one without windows of this process, which
  // gives an empty string.
  const auto windows = list.windows();
  if (!windows) return "unreadable";
  std::ostringstream out;
  for (const WindowInfo& window : *windows) {
    if (window.ownerPID != pid) continue;
    // In the text -1 stands for a value that is absent, so a window without bounds prints as
    // -1x-1.
    out << "[" << (window.bounds ? window.bounds->width.value_or(-1) : -1) << "x"
        << (window.bounds ? window.bounds->height.value_or(-1) : -1) << " onscreen "
        << (window.isOnscreen ? int(*window.isOnscreen) : -1) << " layer "
        << window.layer.value_or(-1) << "] ";
  }
  return out.str();
}

// Runs real processes through one `AppCopies` per test, whose data folder and log its copies
// share. Most tests start a first copy, start another beside it, then judge that one by its exit
// status and error output and the first by what the log says. Log entries come from other
// processes, so a test polls for them instead of expecting them at once.
class AppProcessTest : public ::testing::Test {
 protected:
  AppProcessTest() : copies(testing::builtPath("OMBREL_APP_PROGRAM")) {}

  void startFirstCopy(std::optional<std::string> display = {}) { copies.startFirst(display); }
  // Valid only after `startFirstCopy()` has succeeded, as it dereferences the copy without a
  // check.
  Process& firstCopy() { return *copies.first(); }

  // Waits for the first copy's window as the X server has it: the app's own, viewable, at
  // least its minimum size.
  void expectTheWindowMaps(const std::string& display) {
    const X11WindowList list(display);
    const auto pid = static_cast<std::int64_t>(firstCopy().pid());
    // An unreadable window list counts as "not yet" and is asked for again, so a passing failure
    // does not end the wait.
    ASSERT_TRUE(testing::eventually([&] {
      const auto windows = list.windows();
      if (!windows) return false;
      // The sizes and the onscreen flag are optional. An empty one compares as less than any
      // number and unequal to `true`, so a window with missing values doesn't pass.
      for (const WindowInfo& window : *windows)
        if (window.ownerPID == pid && window.isOnscreen == true && window.bounds &&
            window.bounds->width >= 1060 && window.bounds->height >= 700)
          return true;
      return false;
    })) << "no window of the app was mapped; the app "
        << (firstCopy().isRunning() ? "runs" : "ended") << "; its windows: " << windowsOf(list, pid)
        << "\nlog:\n"
        << copies.log();
  }

  // Starts a copy with these links and changes and waits for it to end.
  Process runCopy(std::vector<std::string> arguments,
                  std::map<std::string, std::optional<std::string>> changes = {}) {
    Process copy = copies.start({.arguments = std::move(arguments),
                                 .scene = {},
                                 .standardError = -1,
                                 .display = {},
                                 .changes = std::move(changes)});
    // The copy has ended by the time it is returned, killed if need be, so callers can ask for its
    // exit status straight away.
    finishSecond(copy);
    return copy;
  }
  // A copy beside the running one only hands over and ends: within seconds, never at the
  // harness's cap. One that doesn't is a failure that shows where it waits (then it is
  // killed).
  void finishSecond(Process& copy) {
    if (testing::eventually([&] { return !copy.isRunning(); }, secondCopyLimit)) return;
    // `ADD_FAILURE` records the failure without returning, so the kill below still happens. The
    // stacks have to be taken before it, while the threads exist.
    ADD_FAILURE() << "the copy " << copy.pid() << " kept running\nthreads:\n"
                  << testing::threadStacks(copy.pid()) << "\nlog:\n"
                  << copies.log();
    copy.kill();
    // Reaps the killed copy, so it is really gone before the test goes on.
    copy.wait();
  }

  // The start's own bound on a copy that would hand over is 10 s; the rest is for a sanitizer
  // build on a loaded machine.
  static constexpr std::chrono::seconds secondCopyLimit{20};
  // The instance channel's "channel.received" entries in the shared log.
  std::size_t receivedCount() {
    // Works on one snapshot of the log. The count covers the whole test so far, so callers compare
    // it with a running total, not with what the latest copy added.
    const std::string log = copies.log();
    std::size_t count = 0;
    for (std::size_t at = log.find("channel.received"); at != std::string::npos;
         at = log.find("channel.received", at + 1))
      ++count;
    return count;
  }

  testing::AppCopies copies;
};

TEST_F(AppProcessTest, SecondLaunchHandsItsLinkToTheRunningCopyAndEnds) {
  startFirstCopy();
  // A fatal assertion inside a helper returns from that helper alone. This check stops the test
  // itself before it uses a first copy that may not exist.
  ASSERT_FALSE(HasFatalFailure());
  // The link carries a host to look for in the log and a key that must not turn up there.
  Process second = copies.start({.arguments = {"ombrel://handed-over/?game=steam:10&key=secret"},
                                 .scene = {},
                                 .standardError = -1,
                                 .display = {}});
  ASSERT_TRUE(testing::eventually([&] { return !second.isRunning(); }))
      << "the second copy kept running";
  EXPECT_TRUE(copies.endedWith(second, ExitStatus::exited(0)));
  // The second copy's end does not mean the first has logged the link yet, so the entry is waited
  // for. Once it is there, the checks below can use a single reading of the log.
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
  // A machine without Xvfb skips the test instead of failing it.
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  startFirstCopy(server.display());
  ASSERT_FALSE(HasFatalFailure());
  expectTheWindowMaps(server.display());
  ASSERT_FALSE(HasFatalFailure());
  // Xvfb has no tray: the item is made and stays out of sight.
  ASSERT_TRUE(testing::eventually([&] {
    return copies.log().find("tray.made") != std::string::npos;
  })) << copies.log();
  EXPECT_NE(copies.log().find("\"trayAvailable\":false"), std::string::npos) << copies.log();

  // No links this time: the hand-over carries just the wish to come forward, which the log shows
  // as `"activate":true`.
  Process second = copies.start(
      {.arguments = {}, .scene = {}, .standardError = -1, .display = server.display()});
  finishSecond(second);
  EXPECT_TRUE(copies.endedWith(second, ExitStatus::exited(0))) << copies.log();
  ASSERT_TRUE(testing::eventually([&] {
    return copies.log().find("\"activate\":true") != std::string::npos;
  })) << copies.log();
  EXPECT_TRUE(firstCopy().isRunning());
}

// An X server the app alone uses (one started for it) starts over as its last client leaves
// and refuses connections meanwhile: the app's start keeps one open all the way to Qt's.
TEST_F(AppProcessTest, OnAServerOnlyTheAppUsesItsStartNeverLeavesTheServerAlone) {
  // With `startsOver` the server resets once its last client leaves, so a gap between two of the
  // app's connections would show up as a time left alone.
  testing::Xvfb server({.screen = "1280x1024x24",
                        .auditLog = copies.root() / "x-audit.log",
                        .reset = testing::Xvfb::Reset::startsOver});
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  // The test's own connections come once the copy listens, which it does after Qt's
  // connection is open.
  startFirstCopy(server.display());
  ASSERT_FALSE(HasFatalFailure());
  expectTheWindowMaps(server.display());
  ASSERT_FALSE(HasFatalFailure());
  // Read after the window has mapped, so the count covers the whole start.
  EXPECT_EQ(server.timesLeftAlone(), 0u);
  EXPECT_TRUE(firstCopy().isRunning());
}

TEST_F(AppProcessTest, SceneRunBesideARunningCopySaysSoAndEndsWithTwo) {
  startFirstCopy();
  ASSERT_FALSE(HasFatalFailure());
  // A scene run is not handed to the running copy; it refuses with its own status, 2, apart from
  // the 0 of a hand-over and the 1 of a failed start.
  Process second = copies.start(
      {.arguments = {}, .scene = "debug-viewstate", .standardError = -1, .display = {}});
  ASSERT_TRUE(testing::eventually([&] { return !second.isRunning(); }))
      << "the scene run kept running";
  EXPECT_TRUE(copies.endedWith(second, ExitStatus::exited(2)));
  // Searched for instead of compared whole, so other lines on the error output do no harm.
  EXPECT_NE(copies.errors(second).find("Another Ombrel uses this data folder.\n"),
            std::string::npos)
      << copies.errors(second);
}

TEST_F(AppProcessTest, ARelaunchWithMoreLinksThanAllowedHandsOverTheFirstOnes) {
  startFirstCopy();
  ASSERT_FALSE(HasFatalFailure());
  std::vector<std::string> links;
  // Eight more than one hand-over may carry. The log should therefore show `mostURLs` links
  // received and a dropped count of 8, whatever the limit is set to.
  for (std::size_t index = 0; index < InstanceChannel::mostURLs + 8; ++index)
    links.push_back("ombrel://elsewhere/" + std::to_string(index));
  Process copy = runCopy(links);
  EXPECT_TRUE(copies.endedWith(copy, ExitStatus::exited(0)));
  // One entry for the whole batch: the links travel together, not one message each.
  ASSERT_TRUE(testing::eventually([&] { return receivedCount() == 1; })) << copies.log();
  const std::string log = copies.log();
  EXPECT_NE(log.find("\"links\":" + std::to_string(InstanceChannel::mostURLs)), std::string::npos)
      << log;
  EXPECT_NE(log.find("links.dropped"), std::string::npos) << log;
  EXPECT_NE(log.find("\"count\":8"), std::string::npos) << log;
}

TEST_F(AppProcessTest, ARelaunchTheRunningCopyDoesNotAnswerSaysSoAndFails) {
  startFirstCopy();
  ASSERT_FALSE(HasFatalFailure());
  // Holding the lock and its socket, but answering nothing.
  ASSERT_EQ(::kill(firstCopy().pid(), SIGSTOP), 0);
  // The kernel still completes connections to a stopped process's listening socket, so this copy
  // can connect and then gets no reply. It has to give up by itself within the limit of
  // `finishSecond`.
  Process copy = runCopy({"ombrel://play?game=steam:10"});
  ::kill(firstCopy().pid(), SIGCONT);
  // The first copy has been resumed before any check, so a failing one does not leave it stopped.
  EXPECT_TRUE(copies.endedWith(copy, ExitStatus::exited(1)));
  EXPECT_EQ(copies.errors(copy),
            "Another Ombrel uses this data folder but did not answer, so nothing was handed "
            "over to it; try again once it has finished starting.\n");
}

TEST_F(AppProcessTest, IdleConnectionsToTheRunningCopyDoNotKeepARelaunchOut) {
  startFirstCopy();
  ASSERT_FALSE(HasFatalFailure());
  const auto sockets = InstanceChannel::socketPaths(
      {.dataRoot = copies.root().path(), .runtime = copies.runtime(), .fallback = {}});
  // An empty fallback leaves the runtime folder's socket as the one path; the code below relies on
  // `sockets[0]` being there.
  ASSERT_EQ(sockets.size(), 1u);
  std::vector<int> idle;
  // Opens four connections more than the listener's `mostPeers` and sends nothing on them, so the
  // relaunch arrives when every place could be taken.
  for (std::size_t count = 0; count < InstanceChannel::Listener::mostPeers + 4; ++count) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // `sun_path` is a small fixed array. `snprintf` keeps within it and ends the text with a zero,
    // which lets the whole structure's size be passed to `connect`.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", sockets[0].c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    idle.push_back(fd);
  }
  Process copy = runCopy({"ombrel://elsewhere/after-idle"});
  EXPECT_TRUE(copies.endedWith(copy, ExitStatus::exited(0)));
  EXPECT_TRUE(testing::eventually([&] { return receivedCount() == 1; })) << copies.log();
  // Closed only now: the connections had to stay open until the relaunch had been received.
  for (int fd : idle) ::close(fd);
}

TEST_F(AppProcessTest, ARelaunchFindsTheRunningCopyWhateverItsRuntimeFolderAndDataRootPath) {
  startFirstCopy();
  ASSERT_FALSE(HasFatalFailure());
  testing::TempDir otherRuntime;
  // The XDG rules ask for a runtime folder that its owner alone can use, mode 0700, so the
  // stand-alone folder is given exactly that.
  fs::permissions(otherRuntime.path(), fs::perms::owner_all, fs::perm_options::replace);
  const fs::path linkedRuntime = otherRuntime.path() / "runtime-link";
  // The links name the same folders by other paths, so a copy that compared path texts would miss
  // the running one.
  fs::create_directory_symlink(copies.runtime(), linkedRuntime);
  const fs::path linkedRoot = otherRuntime.path() / "root-link";
  fs::create_directory_symlink(copies.root().path(), linkedRoot);
  struct Case {
    const char* name;
    std::map<std::string, std::optional<std::string>> changes;
  };
  // Each case changes one variable, so a failure points to the runtime folder or the data root,
  // not to a mixture.
  const Case cases[] = {
      {"AnotherRuntimeFolder", {{"XDG_RUNTIME_DIR", otherRuntime.path().string()}}},
      {"NoRuntimeFolder", {{"XDG_RUNTIME_DIR", std::nullopt}}},
      {"TheRuntimeFolderThroughALink", {{"XDG_RUNTIME_DIR", linkedRuntime.string()}}},
      {"TheDataRootThroughALink", {{"OMBREL_DATA_ROOT", linkedRoot.string()}}},
  };
  // The log keeps growing over the cases, so the expected count rises with them: 1 after the
  // first, 4 after the last. Waiting in every round keeps a late entry from being counted for the
  // next case.
  std::size_t handed = 0;
  for (const Case& test : cases) {
    Process copy = runCopy({"ombrel://elsewhere/" + std::string(test.name)}, test.changes);
    EXPECT_TRUE(copies.endedWith(copy, ExitStatus::exited(0))) << test.name;
    ++handed;
    EXPECT_TRUE(testing::eventually([&] { return receivedCount() == handed; })) << test.name << "\n"
                                                                                << copies.log();
  }
  EXPECT_TRUE(firstCopy().isRunning());
}

TEST_F(AppProcessTest, ACopyBesideTheRunningOneEndsWithinTheBoundWhereverItsStartWaits) {
  startFirstCopy();
  ASSERT_FALSE(HasFatalFailure());
  const testing::SilentDisplay silent;
  ASSERT_FALSE(silent.display().empty());
  Process second = copies.start({.arguments = {"ombrel://elsewhere/Stalled"},
                                 .scene = {},
                                 .standardError = -1,
                                 .display = silent.display()});
  // The limit of 20 seconds here is above the start's own 10, so a copy that ends itself passes
  // and one that hangs is reported with its stacks.
  finishSecond(second);
  EXPECT_TRUE(copies.endedWith(second, ExitStatus::exited(1)));
  const std::string log = copies.log();
  // The exit status alone would not tell a stall from other failures; the log entry and its stage
  // show that the start's bound ended the copy during the display check.
  EXPECT_NE(log.find("\"event\":\"start.stalled\""), std::string::npos) << log;
  EXPECT_NE(log.find("\"stage\":\"the display check\""), std::string::npos) << log;
  EXPECT_TRUE(firstCopy().isRunning());
}

// No first copy runs here, so each copy has the data folder to itself and its end is down to the
// display alone.
TEST_F(AppProcessTest, WithoutADisplayTheAppSaysItNeedsAGraphicalSessionAndEndsWithOne) {
  struct Case {
    const char* name;
    std::map<std::string, std::optional<std::string>> changes;
  };
  // Three ways to have no display: nothing set at all, X11 asked for without a `DISPLAY`, and a
  // `DISPLAY` whose number no server holds.
  const Case cases[] = {
      {"NoDisplay", {{"QT_QPA_PLATFORM", std::nullopt}, {"DISPLAY", std::nullopt}}},
      {"X11WithoutADisplay", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", std::nullopt}}},
      {"ADisplayNoServerHolds", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":4321"}}},
  };
  for (const Case& test : cases) {
    Process copy = runCopy({}, test.changes);
    EXPECT_TRUE(copies.endedWith(copy, ExitStatus::exited(1))) << test.name;
    // The whole error output is compared, so an extra line, such as one of Qt's own about its
    // platform plugin, would fail the case.
    EXPECT_EQ(copies.errors(copy),
              "Ombrel needs a graphical session: start it from your desktop, or with DISPLAY "
              "naming a running X server.\n")
        << test.name;
  }
}

}  // namespace
}  // namespace ombrel
