// The built app on an X server of the test's own, with work running: a game whose start waits
// for an engine folder the test holds locked. A copy opened while the quit's question is on screen
// hands its link over, and the running copy withdraws the question and opens the link in its
// window. A window closed while the work runs leaves the app running until the work has ended;
// then it quits as that close would have, unless a relaunch brought the window back.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>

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

class QuitQuestionProcessTest : public ::testing::Test {
 protected:
  static constexpr const char* gameID = "user:quit-probe";

  QuitQuestionProcessTest() : copies(testing::builtPath("OMBREL_APP_PROGRAM")) {
    testing::addProbeGame(copies.root().path(), gameID, "Quit Probe", key);
  }

  void SetUp() override {
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  }

  // The first copy on the display, starting the game: its engine's install waits for the
  // folder, and its library window is up.
  void startWorking() {
    testing::startPlayingOnHeldEngine(copies, engine,
                                      "ombrel://play?game=" + std::string(gameID) + "&k=" + key,
                                      server.display());
    if (::testing::Test::HasFatalFailure()) return;
    Process& first = *copies.first();
    ASSERT_TRUE(testing::eventually([&] { return libraryShown(first) || !first.isRunning(); }))
        << copies.log();
    ASSERT_TRUE(first.isRunning()) << copies.report(first) << "\n" << copies.log();
  }

  bool libraryShown(Process& copy) {
    return testing::showsWindowOfSize(server.display(), copy.pid(), 1060, 700);
  }

  // Another copy opened on the display as the desktop opens one; waits for its end.
  std::optional<ExitStatus> openAnother(std::vector<std::string> arguments) {
    Process other = copies.start({.arguments = std::move(arguments),
                                  .scene = {},
                                  .standardError = -1,
                                  .display = server.display()});
    const std::optional<ExitStatus> status = testing::AppCopies::finish(other);
    if (status != ExitStatus::exited(0))
      ADD_FAILURE() << copies.report(other) << "\n" << copies.log();
    return status;
  }

  // The work's end: the folder is let go, and the start fails on its archive's digest.
  void endTheWork() { engine.end(); }

  // Closes the copy's window as the window manager's close button does; the copy runs on.
  void closeTheWindow(Process& copy) {
    ASSERT_EQ(X11WindowList(server.display()).askToClose({copy.pid()}), 1u) << copies.log();
    ASSERT_TRUE(testing::eventually([&] {
      return !copy.isRunning() || !testing::showsWindowOfSize(server.display(), copy.pid(), 1, 1);
    })) << "the window stayed\n"
        << copies.log();
    ASSERT_TRUE(copy.isRunning()) << "the close quit while work ran\n"
                                  << copies.report(copy) << "\n"
                                  << copies.log();
  }

  // A relaunch brings the window back.
  void relaunch(Process& copy) {
    EXPECT_EQ(openAnother({}), ExitStatus::exited(0));
    ASSERT_TRUE(testing::eventually([&] { return libraryShown(copy) || !copy.isRunning(); }))
        << copies.log();
    ASSERT_TRUE(copy.isRunning()) << copies.report(copy) << "\n" << copies.log();
  }

  static std::size_t count(const std::string& text, const std::string& word) {
    std::size_t found = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
      ++found;
    return found;
  }

  const std::string key = std::string(64, 'c');
  // Made before the copies, so that it outlives them: a copy ended at the test's end is ended
  // by the support, never by its display going.
  testing::Xvfb server;
  testing::AppCopies copies;
  testing::TempDir kept;
  const testing::HeldProbeEngine engine = testing::lockedProbeEngine(
      kept.path(), copies.root().path(), "quit-probe-engine", "Quit probe engine");
};

TEST_F(QuitQuestionProcessTest, ALinkOpenedDuringTheQuestionWithdrawsItAndOpensInTheRunningCopy) {
  startWorking();
  ASSERT_FALSE(HasFatalFailure());
  Process& first = *copies.first();

  // The player's Ctrl+Q on the window: the question comes, as work runs.
  std::string question;
  testing::pressQuitForItsQuestion(copies, server.display(), first, question);
  if (HasFatalFailure()) return;

  // A link opened now goes to the running copy, which takes it.
  EXPECT_EQ(openAnother({"ombrel://elsewhere/during-the-question"}), ExitStatus::exited(0));
  ASSERT_TRUE(testing::eventually([&] {
    return !first.isRunning() ||
           !testing::shownWindows(server.display(), first.pid()).contains(question);
  })) << "the question stayed after the link was taken, for a yes that would lose it\n"
      << copies.log();
  ASSERT_TRUE(first.isRunning()) << copies.report(first) << "\n" << copies.log();
  ASSERT_TRUE(testing::eventually([&] {
    return copies.log().find(R"("event":"link.ignored","host":"elsewhere")") != std::string::npos;
  })) << "the link was never opened\n"
      << copies.log();
  EXPECT_TRUE(libraryShown(first)) << copies.log();
  const std::string log = copies.log();
  EXPECT_EQ(count(log, "channel.received"), 1u) << log;
  EXPECT_EQ(count(log, "quit.withdrawn"), 1u) << log;
  EXPECT_EQ(log.find("channel.going"), std::string::npos) << log;
}

// The question follows what runs: once the work it names has ended, it goes, and the app quits
// as a quit with nothing running does, through the same saves.
TEST_F(QuitQuestionProcessTest, AQuestionWhoseWorkEndedGoesAndTheAppQuits) {
  startWorking();
  ASSERT_FALSE(HasFatalFailure());
  Process& first = *copies.first();
  std::string question;
  testing::pressQuitForItsQuestion(copies, server.display(), first, question);
  if (HasFatalFailure()) return;

  endTheWork();
  ASSERT_TRUE(testing::AppCopies::finish(first).has_value())
      << "the question outlived the work it named\n"
      << copies.log();
  EXPECT_TRUE(copies.endedWith(first, ExitStatus::exited(0))) << copies.log();
  const std::string log = copies.log();
  bool withdrawnAsEnded = false;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    withdrawnAsEnded =
        withdrawnAsEnded || (line.find(R"("event":"quit.withdrawn")") != std::string::npos &&
                             line.find(R"("reason":"ended")") != std::string::npos);
  EXPECT_TRUE(withdrawnAsEnded) << log;
  EXPECT_EQ(log.find("quit.cut-short"), std::string::npos) << log;
}

// Closing the window while the work runs asks nothing and leaves the app running. Once the work
// has ended and nothing shows, it quits as the close would have, through the same saves; a
// relaunch meanwhile brings the window back, and then the end of the work quits nothing. Closed
// again, it runs on unseen anew, and the work's end quits it then.
enum class Relaunch { none, keptOpen, closedAgain };

class WindowlessProcessTest : public QuitQuestionProcessTest,
                              public ::testing::WithParamInterface<Relaunch> {};

TEST_P(WindowlessProcessTest, AWindowClosedWhileWorkRunsLeavesNoAppNobodySees) {
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  const Relaunch relaunched = GetParam();
  startWorking();
  ASSERT_FALSE(HasFatalFailure());
  Process& first = *copies.first();

  closeTheWindow(first);
  if (HasFatalFailure()) return;
  if (relaunched != Relaunch::none) {
    relaunch(first);
    if (HasFatalFailure()) return;
  }
  if (relaunched == Relaunch::closedAgain) {
    closeTheWindow(first);
    if (HasFatalFailure()) return;
  }

  endTheWork();
  if (relaunched != Relaunch::keptOpen) {
    ASSERT_TRUE(testing::AppCopies::finish(first).has_value())
        << "the app ran on with nothing to show\n"
        << copies.log();
    EXPECT_TRUE(copies.endedWith(first, ExitStatus::exited(0))) << copies.log();
    const std::string log = copies.log();
    EXPECT_EQ(count(log, "windowless.quits"), 1u) << log;
    // Each close that left the app running is told.
    EXPECT_EQ(count(log, "windowless.runs-on"), relaunched == Relaunch::none ? 1u : 2u) << log;
    EXPECT_EQ(log.find("quit.cut-short"), std::string::npos) << log;
    EXPECT_FALSE(
        nlohmann::json::parse(testing::contents(copies.root() / "library.json"), nullptr, false)
            .is_discarded());
    return;
  }
  // The work's end reached the app, and a relaunch after it is still answered.
  ASSERT_TRUE(testing::eventually([&] {
    return copies.log().find("task.failed") != std::string::npos || !first.isRunning();
  })) << copies.log();
  EXPECT_EQ(openAnother({}), ExitStatus::exited(0));
  EXPECT_TRUE(first.isRunning()) << copies.report(first) << "\n" << copies.log();
  EXPECT_TRUE(libraryShown(first)) << copies.log();
  EXPECT_EQ(copies.log().find("windowless.quits"), std::string::npos) << copies.log();
}

INSTANTIATE_TEST_SUITE_P(Relaunch, WindowlessProcessTest,
                         ::testing::Values(Relaunch::none, Relaunch::keptOpen,
                                           Relaunch::closedAgain),
                         [](const ::testing::TestParamInfo<Relaunch>& test) {
                           switch (test.param) {
                             case Relaunch::none:
                               return std::string("LeftAlone");
                             case Relaunch::keptOpen:
                               return std::string("RelaunchedAndLeftOpen");
                             case Relaunch::closedAgain:
                               return std::string("RelaunchedBeforeTheWorkEnded");
                           }
                           return std::string("Unknown");
                         });

}  // namespace
}  // namespace ombrel
