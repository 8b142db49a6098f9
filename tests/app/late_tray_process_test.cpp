// The built app on a desktop whose tray starts after the app's window shows, as at a login
// where the app starts first: Debian's watchers with a host on the session bus, and its trayer
// on the X server. The player keeps the item in the tray at all times; the tray that comes
// takes it in, and the log says so.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/brand.h"
#include "platform/process.h"
#include "support/app_copies.h"
#include "support/child_output.h"
#include "support/private_bus.h"
#include "support/process_end.h"
#include "support/stand_in_tray.h"
#include "support/test_support.h"
#include "support/xvfb.h"

// Starts the app without a tray, brings a tray up afterwards, and checks both the tray's own view
// and the app's log. The fixture holds one display, one bus and the processes, so set-up, test
// body and tear-down work on the same session. The order matters: the log must show the window
// painted and the tray item made before a tray program runs. Tear-down then ends the tray programs
// first and the app second, and expects the app to exit with 0.
extern char** environ;

namespace ombrel {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds quitLimit{10};

// The tray that starts late: the programs started in that order, or trayer.
struct LateTray {
  // Also becomes the last part of the test's name, so it keeps to letters, digits and underscores,
  // as GoogleTest requires.
  const char* name;
  // Each inner list is an executable's path followed by its arguments. The last program is the
  // host; those before it are started once.
  std::vector<std::vector<std::string>> programs;
  bool x;
  friend void PrintTo(const LateTray& tray, std::ostream* out) { *out << tray.name; }
};

class LateTrayProcessTest : public ::testing::TestWithParam<LateTray> {
 protected:
  void SetUp() override {
    for (const auto& program : GetParam().programs)
      if (!fs::exists(program.front())) GTEST_SKIP() << program.front() << " is not installed";
    if (GetParam().x && !fs::exists("/usr/bin/trayer"))
      GTEST_SKIP() << "trayer (Debian's XEmbed system tray) is not installed";
    if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    if (auto reason = copies.bus().unavailable()) GTEST_SKIP() << *reason;
  }
  // Runs after a skip in SetUp too; the app was not started then, so copy is empty and there is
  // nothing to signal.
  void TearDown() override {
    for (Process& running : started) testing::endsOnRequest(running, "the tray");
    if (!copy) return;
    ::kill(copy->pid(), SIGTERM);
    ASSERT_TRUE(testing::eventually([&] { return !copy->isRunning(); }, quitLimit))
        << "the app kept running after SIGTERM\nlog:\n"
        << copies.log();
    EXPECT_TRUE(copies.endedWith(*copy, ExitStatus::exited(0))) << copies.log();
  }

  bool logged(const std::string& text) const {
    return copies.log().find(text) != std::string::npos;
  }

  // The bus's watcher holds an item, and the host that registered with it runs; a host that
  // asked the watcher before it served its object ends at once, and is started again.
  bool startTheBusTray() {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
      const std::string text = *entry;
      // Splits at the first equals sign only, so "A=b=c" gives the name "A" and the value "b=c".
      const std::size_t equals = text.find('=');
      if (equals != std::string::npos)
        environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // Set after the copy of the test's own environment, so these two replace the values of the
    // desktop the test runs on.
    environment["DISPLAY"] = server.display();
    environment["DBUS_SESSION_BUS_ADDRESS"] = copies.bus().address();
    auto start = [&](const std::vector<std::string>& program) {
      return Process::start({.executable = program.front(),
                             .arguments = {program.begin() + 1, program.end()},
                             .environment = environment,
                             .standardError = errors.fd(),
                             .lifetime = ChildLifetime::endsWithApp});
    };
    const auto& programs = GetParam().programs;
    // Starts all but the last: none for a list of one, index 0 for a list of two. Writing the
    // bound as at + 1 avoids the unsigned wrap of size() - 1 on an empty list.
    for (std::size_t at = 0; at + 1 < programs.size(); ++at) started.push_back(start(programs[at]));
    for (int tries = 0; tries < 4; ++tries) {
      started.push_back(start(programs.back()));
      // The reference holds until the next push_back, which comes only in the next round.
      Process& host = started.back();
      const bool came = testing::eventually(
          [&] {
            const std::optional<std::vector<std::string>> items =
                testing::registeredItems(copies.bus().address());
            // A host that has ended also stops the wait, so a retry needn't sit out the 30
            // seconds; the check below tells the two outcomes apart.
            return (items && !items->empty()) || !host.isRunning();
          },
          std::chrono::seconds(30));
      if (came && host.isRunning()) return true;
    }
    return false;
  }

  // Members are destroyed in reverse order, so the process handles go before the bus and the
  // display their programs use.
  testing::Xvfb server{"640x120x24"};
  testing::AppCopies copies{testing::builtPath("OMBREL_APP_PROGRAM")};
  testing::ChildOutput errors{"the tray"};
  std::vector<Process> started;
  std::optional<Process> copy;
};

TEST_P(LateTrayProcessTest, TheTrayThatStartsAfterTheWindowTakesTheItem) {
  const fs::path config = copies.runtime() / "config";
  fs::create_directories(config / "ombrel");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // app starts and can read it.
  std::ofstream(config / "ombrel" / "preferences.json") << R"({"ui.menuBarMode": "always"})";
  std::optional<testing::XTray> panel;
  if (GetParam().x) panel.emplace(server.display(), testing::XTray::Starts::later);
  copy.emplace(copies.start({.arguments = {},
                             .scene = {},
                             .standardError = -1,
                             .display = server.display(),
                             .changes = {{"XDG_CONFIG_HOME", config.string()}}}));
  ASSERT_TRUE(testing::eventually(
      [&] { return logged("library-window.painted") && logged("\"tray.made\""); },
      std::chrono::seconds(90)))
      << "the app " << (copy->isRunning() ? "runs" : "ended") << "\nlog:\n"
      << copies.log();
  EXPECT_TRUE(logged("\"tray\":\"none\"")) << "a tray was there before the test started one\n"
                                           << copies.log();
  if (panel) {
    ASSERT_TRUE(panel->begin()) << panel->why();
    EXPECT_TRUE(testing::eventually([&] { return panel->holdsAWindowNamed(Brand::name); }))
        << "the X tray that started later holds no window of the app's\nlog:\n"
        << copies.log();
  } else {
    EXPECT_TRUE(startTheBusTray()) << "the watcher that started later holds no item\n"
                                   << errors.shown() << "\nlog:\n"
                                   << copies.log();
  }
  // For a bus tray this is "event":"tray.found","tray":"bus"; the search is for plain text, so the
  // two fields must stand side by side in this order.
  const std::string found =
      std::string(R"("event":"tray.found")") + R"(,"tray":")" + (panel ? "x" : "bus") + "\"";
  EXPECT_TRUE(testing::eventually([&] { return logged(found) && logged("\"tray.holds\""); }))
      << "the log doesn't say the tray came and took the item\n"
      << copies.log();
}

INSTANTIATE_TEST_SUITE_P(
    Debian, LateTrayProcessTest,
    ::testing::Values(LateTray{.name = "trayer", .programs = {}, .x = true},
                      LateTray{.name = "gtk_sni_tray_standalone_with_its_watcher",
                               .programs = {{"/usr/bin/gtk-sni-tray-standalone", "--watcher"}},
                               .x = false},
                      LateTray{.name = "status_notifier_watcher_and_a_host",
                               .programs = {{"/usr/bin/status-notifier-watcher"},
                                            {"/usr/bin/gtk-sni-tray-standalone"}},
                               .x = false}),
    [](const ::testing::TestParamInfo<LateTray>& tray) { return std::string(tray.param.name); });

}  // namespace
}  // namespace ombrel
