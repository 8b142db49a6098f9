// The prefix build over real Wine on a desktop of the test's own: an Xvfb the app's DISPLAY
// names, watched for every window mapped on it. Wine's own window for a build or update
// ("The Wine configuration in … is being updated") would be one. Skipped where wine64 or
// Xvfb is missing.
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "bottles/first_setup.h"
#include "bottles/windows_files.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "engine/engine_programs.h"
#include "support/data_root.h"
#include "support/debian_wine.h"
#include "support/xvfb.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Counts the windows mapped on the display's screen since the last count.
class MappedWindows {
 public:
  explicit MappedWindows(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
    if (!x_) return;
    XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
    XSync(x_, False);
  }
  ~MappedWindows() {
    if (x_) XCloseDisplay(x_);
  }
  MappedWindows(const MappedWindows&) = delete;
  MappedWindows& operator=(const MappedWindows&) = delete;

  bool open() const { return x_ != nullptr; }
  int count() {
    // The round trip brings every event the server queued for this client before it.
    XSync(x_, False);
    int mapped = 0;
    while (XPending(x_) > 0) {
      XEvent event;
      XNextEvent(x_, &event);
      if (event.type == MapNotify) ++mapped;
    }
    return mapped;
  }

 private:
  Display* x_;
};

TEST(PrefixBuildOverWine, ShowsNoWindowOnTheDesktopAndLeavesAPrefixThatDoes) {
  testing::TempDataRoot root;
  Paths::createFolders();
  // A copy of the template, not marked ready: the setup builds it again from wineboot on.
  const Bottle bottle(BottleID::games());
  std::string why;
  const std::optional<testing::DebianEngine> shared =
      testing::placedDebianEngineAndBottle(bottle.prefix(), why);
  if (!shared) GTEST_SKIP() << why;
  ASSERT_FALSE(bottle.isReady());
  testing::XvfbSession desktop;
  if (desktop.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  MappedWindows windows(desktop.display());
  ASSERT_TRUE(windows.open());
  const fs::path engine = shared->folder;
  const Preferences preferences;
  const BottleServices services = BottleServices::fromShared();

  FirstSetup::prepare(bottle, engine, preferences, services);
  EXPECT_TRUE(bottle.isReady());
  EXPECT_EQ(windows.count(), 0) << "a window showed while the bottle was set up";

  // The engine's update of the bottle's Windows files, as after an engine change.
  EXPECT_TRUE(WindowsFiles::update(bottle, engine, preferences, services, {}, {}))
      << testing::readFile(*Shell::logFile("games-windows-files.log"));
  EXPECT_EQ(windows.count(), 0) << "a window showed while the Windows files were updated";

  // The prefix shows the player's windows on the display all the same.
  const std::int32_t status = Shell::run(
      EnginePrograms::wine(engine),
      {.arguments = {(testing::sourceDir() / "tests/fixtures/pe/window.exe").string(), "1"},
       .environment = bottle.environment(engine, preferences, services)},
      "window-probe.log", std::chrono::minutes(2), "Showing the window probe");
  EXPECT_EQ(status, 0) << testing::readFile(*Shell::logFile("window-probe.log"));
  EXPECT_GT(windows.count(), 0) << "the window probe's window never showed";
  testing::endBottleSessions(root.path());
}

}  // namespace
}  // namespace ombrel
