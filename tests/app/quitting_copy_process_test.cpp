// The built app started while the copy that holds its data folder is quitting, or stops its
// running work for a quit the player confirmed: it hands nothing to the copy that is going,
// waits for it to end and opens its own window with its link; where that copy outlasts the
// wait, it says so. Started with no terminal, as from the desktop, a copy
// that can't open says why in a window too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_handle.h"
#include "platform/process.h"
#include "platform/window_list.h"
#include "support/app_copies.h"
#include "support/probe_game.h"
#include "support/test_support.h"
#include "support/xdotool.h"
#include "support/xvfb.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

class QuittingCopyProcessTest : public ::testing::Test {
 protected:
  QuittingCopyProcessTest() : copies(testing::builtPath("OMBREL_APP_PROGRAM")) {}
  ~QuittingCopyProcessTest() override {
    if (copies.first()) ::kill(copies.first()->pid(), SIGCONT);
  }

  fs::path lockFile() const { return copies.root() / ".instance.lock"; }

  // Whether the copy shows a window of at least the given size on the display before it ends
  // or the wait gives up; a library window is at least 1060 × 700.
  static bool showsAWindow(const std::string& display, Process& copy, int width = 0,
                           int height = 0) {
    const X11WindowList list(display);
    const auto pid = static_cast<std::int64_t>(copy.pid());
    bool shown = false;
    testing::eventually([&] {
      if (!copy.isRunning()) return true;
      const auto windows = list.windows();
      if (!windows) return false;
      for (const WindowInfo& window : *windows)
        if (window.ownerPID == pid && window.isOnscreen == true &&
            ((width == 0 && height == 0) ||
             (window.bounds && window.bounds->width >= width && window.bounds->height >= height)))
          shown = true;
      return shown;
    });
    return shown;
  }

  // The first copy, told to quit and then held mid-quit: it holds the data folder, its channel
  // answers nothing, and its lock says it is quitting.
  void holdTheFirstCopyInItsQuit() {
    copies.startFirst();
    ASSERT_FALSE(HasFatalFailure());
    Process& first = *copies.first();
    const std::string marked = std::to_string(first.pid()) + "\nquitting\n";
    // Stopped the moment its lock says so, long before its quit could be over.
    const FileHandle changes(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    ASSERT_TRUE(changes);
    ASSERT_GE(::inotify_add_watch(changes.fd(), lockFile().c_str(), IN_MODIFY), 0);
    ASSERT_EQ(::kill(first.pid(), SIGTERM), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (testing::contents(lockFile()) != marked) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd wait{changes.fd(), POLLIN, 0};
      ASSERT_TRUE(left.count() > 0 && ::poll(&wait, 1, static_cast<int>(left.count())) >= 0)
          << "the quitting copy never said so in its lock: " << testing::contents(lockFile())
          << "\nlog:\n"
          << copies.log();
      char events[4096];
      while (::read(changes.fd(), events, sizeof events) > 0) {
      }
    }
    ASSERT_EQ(::kill(first.pid(), SIGSTOP), 0);
    ASSERT_TRUE(first.isRunning()) << "the first copy ended before it could be held\n"
                                   << copies.log();
  }

  int errorsFile() {
    copyErrors = copies.root() / "copy-errors.txt";
    return ::open(copyErrors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  }

  static std::size_t count(const std::string& text, const std::string& word) {
    std::size_t found = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
      ++found;
    return found;
  }

  fs::path copyErrors;
  testing::AppCopies copies;
};

TEST_F(QuittingCopyProcessTest, ACopyStartedWhileAnotherQuitsWaitsForItsEndAndOpensItsWindow) {
  testing::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  holdTheFirstCopyInItsQuit();
  ASSERT_FALSE(HasFatalFailure());
  Process& first = *copies.first();

  const int fd = errorsFile();
  Process second = copies.start({.arguments = {"ombrel://elsewhere/after-the-quit"},
                                 .scene = {},
                                 .standardError = fd,
                                 .display = server.display()});
  ::close(fd);
  ASSERT_TRUE(testing::eventually([&] {
    return copies.log().find("lock.holder-quitting") != std::string::npos || !second.isRunning();
  })) << copies.log();
  ASSERT_TRUE(second.isRunning()) << "the copy ended beside the quitting one\nstandard error: "
                                  << testing::contents(copyErrors) << "\nlog:\n"
                                  << copies.log();
  // The quit goes on, and its copy ends.
  ASSERT_EQ(::kill(first.pid(), SIGCONT), 0);
  ASSERT_TRUE(testing::AppCopies::finish(first).has_value()) << "the quitting copy never ended";
  EXPECT_TRUE(copies.endedWith(first, ExitStatus::exited(0)));

  const bool mapped = showsAWindow(server.display(), second, 1060, 700);
  ASSERT_TRUE(mapped) << "the copy started during the quit showed no window; it "
                      << (second.isRunning() ? "runs" : "ended")
                      << "\nstandard error: " << testing::contents(copyErrors) << "\nlog:\n"
                      << copies.log();
  // It holds the data folder now, and serves its channel.
  EXPECT_EQ(testing::contents(lockFile()), std::to_string(second.pid()) + "\n");
  const std::string log = copies.log();
  EXPECT_NE(log.find("lock.taken-after-quit"), std::string::npos) << log;
  EXPECT_EQ(count(log, "channel.listening"), 2u) << log;
  // Its link wasn't handed to the copy that went, and none said it didn't answer.
  EXPECT_EQ(log.find("channel.received"), std::string::npos) << log;
  EXPECT_EQ(log.find("activation.unanswered"), std::string::npos) << log;
  second.kill();
  second.wait();
}

TEST_F(QuittingCopyProcessTest, ACopyThatOutlastsTheWaitIsNamedAsQuittingAndGetsNoLinks) {
  holdTheFirstCopyInItsQuit();
  ASSERT_FALSE(HasFatalFailure());
  const int fd = errorsFile();
  Process second = copies.start({.arguments = {"ombrel://elsewhere/during-the-quit"},
                                 .scene = {},
                                 .standardError = fd,
                                 .display = {}});
  ::close(fd);
  // Its wait, then its own end: a bound only a hang reaches.
  ASSERT_TRUE(testing::AppCopies::finish(second).has_value()) << "the copy kept running";
  EXPECT_TRUE(copies.endedWith(second, ExitStatus::exited(1))) << copies.log();
  EXPECT_EQ(testing::contents(copyErrors),
            "Another Ombrel that uses this data folder was still quitting after 23 s, so this "
            "one did not open; open Ombrel again once it has ended.\n");
  const std::string log = copies.log();
  // It said so only after its wait.
  EXPECT_NE(log.find("lock.holder-quitting"), std::string::npos) << log;
  EXPECT_NE(log.find("activation.holder-still-quitting"), std::string::npos) << log;
  EXPECT_EQ(log.find("start.stalled"), std::string::npos) << log;
  EXPECT_EQ(log.find("channel.received"), std::string::npos) << log;
}

TEST_F(QuittingCopyProcessTest, WithoutATerminalACopyThatCannotOpenSaysWhyInAWindow) {
  testing::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  copies.startFirst();
  ASSERT_FALSE(HasFatalFailure());
  // Holding the lock and its socket, but answering nothing.
  ASSERT_EQ(::kill(copies.first()->pid(), SIGSTOP), 0);
  // Its standard error a file, as a desktop's launch gives it none a player reads.
  const int fd = errorsFile();
  Process second = copies.start({.arguments = {"ombrel://elsewhere/unanswered"},
                                 .scene = {},
                                 .standardError = fd,
                                 .display = server.display()});
  ::close(fd);
  const bool shown = showsAWindow(server.display(), second);
  ASSERT_TRUE(shown) << "no window said why; the copy " << (second.isRunning() ? "runs" : "ended")
                     << "\nlog:\n"
                     << copies.log();
  EXPECT_NE(copies.log().find("start.failure-shown"), std::string::npos) << copies.log();
  EXPECT_EQ(testing::contents(copyErrors),
            "Another Ombrel uses this data folder but did not answer, so nothing was handed "
            "over to it; try again once it has finished starting.\n");
  second.kill();
  second.wait();
}

// The first copy starts a game whose engine is still being checked: the archive the app
// carries is read whole, and one far larger than a quit's wait keeps that work running past
// it. The player's Ctrl+Q asks, the Quit button confirms, and the app stops the work for up
// to 15 s before it goes; a copy started in that time hands it nothing, waits for it to end
// and opens its own window with its link.
class StoppingCopyProcessTest : public QuittingCopyProcessTest {
 protected:
  static constexpr const char* gameID = "user:stop-probe";

  StoppingCopyProcessTest() {
    testing::addProbeGame(copies.root().path(), gameID, "Stop Probe", key);
  }

  // Runs xdotool on the display; what it printed, or none when it failed or hung.
  std::optional<std::string> xdotool(const std::string& display,
                                     std::vector<std::string> arguments) {
    const testing::XdotoolRun run = testing::xdotool(display, std::move(arguments));
    if (!run.ok()) return std::nullopt;
    return run.output;
  }

  const std::string key = std::string(64, 'c');
  testing::TempDir kept;
  const testing::HeldProbeEngine engine =
      testing::heldProbeEngine(kept.path(), "stop-probe-engine", "Stop probe engine");
};

TEST_F(StoppingCopyProcessTest, ACopyStartedWhileTheFirstStopsItsWorkForAQuitWaitsAndOpens) {
  if (!engine.cannotHold.empty()) GTEST_SKIP() << engine.cannotHold;
  if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
  testing::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  testing::startPlayingOnHeldEngine(
      copies, engine, "ombrel://play?game=" + std::string(gameID) + "&k=" + key, server.display());
  if (HasFatalFailure()) return;
  Process& first = *copies.first();

  // The player's Ctrl+Q on the window, then Return on the question: its Quit button.
  std::string question;
  testing::pressQuitForItsQuestion(copies, server.display(), first, question);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(xdotool(server.display(), {"windowfocus", "--sync", question}))
      << "the question couldn't take the focus";
  ASSERT_TRUE(xdotool(server.display(), {"key", "Return"}))
      << "Return couldn't be pressed on the question";
  // Gone, it was answered: the stop of the work has begun.
  ASSERT_TRUE(testing::eventually([&] {
    return !testing::shownWindows(server.display(), first.pid()).contains(question);
  })) << "the quit's question stayed\n"
      << copies.log();

  const int fd = errorsFile();
  Process second = copies.start({.arguments = {"ombrel://elsewhere/during-the-stop"},
                                 .scene = {},
                                 .standardError = fd,
                                 .display = server.display()});
  ::close(fd);
  ASSERT_TRUE(testing::eventually([&] {
    return copies.log().find("lock.holder-quitting") != std::string::npos || !second.isRunning();
  })) << copies.log();
  ASSERT_TRUE(second.isRunning()) << "the copy started during the stop ended: "
                                  << copies.report(second)
                                  << "\nstandard error: " << testing::contents(copyErrors)
                                  << "\nlog:\n"
                                  << copies.log();
  // The stop takes its whole time, longer than the start's own bound; then the work is let go.
  ASSERT_TRUE(testing::eventually([&] {
    return copies.log().find("quit.work-left") != std::string::npos || !first.isRunning();
  })) << copies.log();
  engine.end();
  ASSERT_TRUE(testing::AppCopies::finish(first).has_value()) << "the quitting copy never ended";
  EXPECT_TRUE(copies.endedWith(first, ExitStatus::exited(0))) << copies.log();

  const bool mapped = showsAWindow(server.display(), second, 1060, 700);
  ASSERT_TRUE(mapped) << "the copy started during the stop showed no window; it "
                      << (second.isRunning() ? "runs" : "ended") << "\n"
                      << (second.isRunning() ? std::string() : copies.report(second))
                      << "\nstandard error: " << testing::contents(copyErrors) << "\nlog:\n"
                      << copies.log();
  EXPECT_EQ(testing::contents(lockFile()), std::to_string(second.pid()) + "\n");
  const std::string log = copies.log();
  EXPECT_NE(log.find("quit.work-left"), std::string::npos) << log;
  EXPECT_NE(log.find("lock.taken-after-quit"), std::string::npos) << log;
  // The copy that went took nothing; the new one opened its link itself.
  EXPECT_EQ(log.find("channel.received"), std::string::npos) << log;
  EXPECT_NE(log.find(R"("event":"link.ignored","host":"elsewhere")"), std::string::npos) << log;
  EXPECT_EQ(log.find("activation.unanswered"), std::string::npos) << log;
  EXPECT_EQ(log.find("start.stalled"), std::string::npos) << log;
  EXPECT_EQ(testing::contents(copyErrors), "");
  second.kill();
  second.wait();
}

}  // namespace
}  // namespace ombrel
