// The built app on a desktop whose tray watcher answers the start's question (a host is
// registered) and then takes every call without an answer: the tray's item goes to it off the
// interface thread, so while the watcher holds the item's registration the player's Ctrl+Q is
// taken and ends the app, and the toolkit never asks the watcher anything.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/app_copies.h"
#include "support/private_bus.h"
#include "support/stand_in_tray.h"
#include "support/test_support.h"
#include "support/xdotool.h"
#include "support/xvfb.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Qt's tray waited on the watcher with libdbus's 25 s on the interface thread, the window
// showing and a Ctrl+Q pressed meanwhile taken only then; the window is there and the app's own
// quit takes well under a second each.
constexpr std::chrono::seconds pressLimit{15};
constexpr std::chrono::seconds quitLimit{15};

TEST(SilentTrayWatcherProcessTest, CtrlQEndsTheAppWhileTheWatcherHoldsTheItemsRegistration) {
  if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
  testing::Xvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  testing::AppCopies copies(testing::builtPath("OMBREL_APP_PROGRAM"));
  if (auto reason = copies.bus().unavailable()) GTEST_SKIP() << *reason;
  testing::StandInTray watcher(copies.bus().address(), testing::StandInTray::Answers::theStartOnly);
  ASSERT_TRUE(watcher.ready());
  // The player keeps the item in the tray at all times: it goes there as the app starts.
  const fs::path config = copies.runtime() / "config";
  fs::create_directories(config / "ombrel");
  std::ofstream(config / "ombrel" / "preferences.json") << R"({"ui.menuBarMode": "always"})";
  Process copy = copies.start({.arguments = {},
                               .scene = {},
                               .standardError = -1,
                               .display = server.display(),
                               .changes = {{"XDG_CONFIG_HOME", config.string()}}});
  auto held = [&](const std::string& member) {
    for (const testing::StandInTray::Held& call : watcher.held())
      if (call.member == member) return true;
    return false;
  };
  // The first call the watcher holds: whatever made it waits on it from now on.
  ASSERT_TRUE(testing::eventually([&] { return !watcher.held().empty(); }))
      << "the app never called the watcher; it " << (copy.isRunning() ? "runs" : "ended")
      << "\nlog:\n"
      << copies.log();
  const Clock::time_point heldFrom = Clock::now();
  // The interface thread paints the window meanwhile.
  ASSERT_TRUE(testing::eventually(
      [&] { return copies.log().find("library-window.painted") != std::string::npos; }, pressLimit))
      << "the window wasn't painted while the watcher held the call; the app "
      << (copy.isRunning() ? "runs" : "ended") << "\nlog:\n"
      << copies.log() << "\nthreads:\n"
      << testing::threadStacks(copy.pid());

  auto xdotool = [&](std::vector<std::string> arguments, std::chrono::seconds limit) {
    return testing::xdotool(server.display(), std::move(arguments), limit).failure;
  };

  // The window, then focus on it, then the player's keys to the focused window through the X
  // server's test input: keys sent to the window itself would fail once the quit has closed it.
  // The watcher still holds the call meanwhile.
  const std::string notFocused =
      xdotool({"search", "--sync", "--all", "--onlyvisible", "--pid", std::to_string(copy.pid()),
               "--name", ".", "windowfocus", "--sync"},
              pressLimit);
  ASSERT_EQ(notFocused, "") << "the app's window didn't show and take the focus while the "
                               "watcher held the call\nlog:\n"
                            << copies.log();
  const std::string notPressed = xdotool({"key", "--clearmodifiers", "ctrl+q"}, pressLimit);
  ASSERT_EQ(notPressed, "") << "Ctrl+Q couldn't be pressed\nlog:\n" << copies.log();
  const Clock::time_point pressed = Clock::now();
  const bool ended = testing::eventually([&] { return !copy.isRunning(); }, quitLimit);
  const auto quit = Clock::now() - pressed;
  const std::string stacks = ended ? std::string() : testing::threadStacks(copy.pid());
  std::string calls;
  for (const testing::StandInTray::Held& call : watcher.held()) calls += " " + call.member;
  ASSERT_TRUE(ended) << "the app kept running after Ctrl+Q\nheld by the watcher:" << calls
                     << "\nlog:\n"
                     << copies.log() << "\nthreads:\n"
                     << stacks;
  // For the record of a run beside load.
  std::cout << "pressed "
            << std::chrono::duration_cast<std::chrono::milliseconds>(pressed - heldFrom).count()
            << " ms after the watcher held its first call, quit "
            << std::chrono::duration_cast<std::chrono::milliseconds>(quit).count()
            << " ms after Ctrl+Q; held by the watcher:" << calls << "\n";
  EXPECT_TRUE(copies.endedWith(copy, ExitStatus::exited(0))) << copies.log();
  // The orderly quit ended the app: a quit the watch had to cut short ends with 0 too, and says
  // so in the log.
  const std::string log = copies.log();
  EXPECT_EQ(log.find("\"quit.cut-short\""), std::string::npos)
      << "the quit was cut short, as one held by the watcher would be:\n"
      << log;
  // The item's registration was what the watcher held, and nothing of the toolkit's reached it.
  EXPECT_TRUE(held("RegisterStatusNotifierItem")) << calls;
  EXPECT_FALSE(held("Introspect")) << "the toolkit asked the watcher:" << calls;
  EXPECT_NE(copies.log().find("\"tray\":\"bus\""), std::string::npos) << copies.log();
}

}  // namespace
}  // namespace ombrel
