// A game added by the player starts through the engine's start command in a real bottle
// with Debian's Wine: the started event, the snapshot that sees the game, its exit, two
// starts in one bottle one after the other and the launch log's two older copies; a windowed
// program's window on the session's display. Skipped where wine64 is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "base/paths.h"
#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "launch/direct_launcher.h"
#include "launch/placement_world.h"
#include "support/data_root.h"
#include "support/debian_wine.h"
#include "support/logged_events.h"
#include "support/test_support.h"
#include "support/xvfb.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// An installed game of the games bottle that starts its program (at `inBottle`) directly.
Game directGame(const std::string& id, const std::string& title, const std::string& inBottle,
                const std::string& argument) {
  Game game = Processes::game(id, BottleID::games(), {});
  game.title = title;
  game.launch = LaunchMethod::direct(DirectLaunch{HostPath::inBottle(inBottle), {argument}});
  game.mainExe = fs::path(inBottle).filename().string();
  game.processNames = {*game.mainExe};
  game.state = InstallState::installed();
  game.settings = EffectiveSettings::merge(GameSettings::Defaults());
  return game;
}

Game lingering(const std::string& seconds) {
  return directGame("user:linger", "Linger", "drive_c/Games/Linger/linger.exe", seconds);
}

// The shared engine placed at `engine` and a ready copy of the template bottle at `bottle`,
// holding the sample program of the same name at `inBottle`.
void prepareBottle(const fs::path& shared, const fs::path& engine, const Bottle& bottle,
                   const std::string& inBottle) {
  ASSERT_TRUE(testing::placeEngine(shared, engine));
  std::string why;
  ASSERT_TRUE(testing::copyTemplateBottle(bottle.prefix(), why)) << why;
  bottle.markReady();
  // Where the bottle's programs keep the Wine server's folder (TMPDIR).
  fs::create_directories(Paths::tmp());
  const fs::path program = bottle.prefix() / inBottle;
  fs::create_directories(program.parent_path());
  fs::copy_file(testing::sourceDir() / "tests/fixtures/pe" / program.filename(), program);
}

// Ends the bottle's Wine session, in the bottle's own environment: its server lives under
// the data root's tmp.
void endSession(const fs::path& engine, const Bottle& bottle) {
  Process::start(
      {.executable = engine / "bin/wineserver",
       .arguments = {"-k"},
       .environment = bottle.environment(engine, Preferences{}, BottleServices::fromShared())})
      .wait();
}

template <class Condition>
bool waitFor(Condition condition, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

TEST(RealWineDirectStart, AGameStartsIsSeenAndExitsAndStartsInOneBottleQueue) {
  std::string why;
  auto shared = testing::sharedDebianEngine(why);
  if (!shared) GTEST_SKIP() << why;
  testing::TempDataRoot root;
  const fs::path engine = *Paths::runtime("debian-wine");
  const Bottle bottle(BottleID::games());
  ASSERT_NO_FATAL_FAILURE(
      prepareBottle(shared->folder, engine, bottle, "drive_c/Games/Linger/linger.exe"));

  Game game = lingering("8");
  GameLibrary library({game});
  const Preferences preferences;

  // Starts record their steps; the wrapped world notes when each one is inside the gate.
  std::mutex lock;
  std::vector<std::string> steps;
  LaunchWorld world = LaunchWorld::live();
  auto look = world.look;
  world.look = [&, look](const Bottle& b, const std::optional<Store>& s, const fs::path& e,
                         const GameLibrary& l, std::stop_token t) {
    {
      std::scoped_lock guard(lock);
      steps.push_back("look");
    }
    return look(b, s, e, l, t);
  };
  auto spawn = world.spawn;
  world.spawn = [&, spawn](const fs::path& x, const Shell::Options& o, const std::string& log,
                           const Shell::LaunchOptions& lo) {
    {
      std::scoped_lock guard(lock);
      steps.push_back("spawn");
    }
    return spawn(x, o, log, lo);
  };

  Timeline timeline(game.id.rawValue, std::nullopt, "debian-wine", Date::now(),
                    Paths::sessionLogs());
  LaunchControl control;
  DirectLauncher::start(game, library, engine, preferences, &timeline, &control, {}, {}, world);
  EXPECT_EQ(testing::loggedEvents("launch", "direct.started").size(), 1u);
  ASSERT_EQ(timeline.current().phases.back().name, "client_spawned");

  ASSERT_TRUE(waitFor([&] { return Processes::snapshot(library).games.contains(game.id.rawValue); },
                      std::chrono::minutes(2)))
      << "the game never showed up in a snapshot";
  timeline.record(Timeline::Step::gameProcess);
  ASSERT_TRUE(
      waitFor([&] { return !Processes::snapshot(library).games.contains(game.id.rawValue); },
              std::chrono::minutes(1)))
      << "the game's exit was never seen";
  // Eight seconds of play is a close at start.
  EXPECT_TRUE(timeline.gameExited(false));
  EXPECT_EQ(Timeline::read(timeline.file())->result, Timeline::Outcome::closedAtStart);

  // Two starts at once in the same bottle: the second waits for the first at the gate.
  Game quick = lingering("1");
  steps.clear();
  std::exception_ptr failed;
  std::thread other([&] {
    try {
      DirectLauncher::start(quick, library, engine, preferences, nullptr, nullptr, {}, {}, world);
    } catch (...) {
      failed = std::current_exception();
    }
  });
  DirectLauncher::start(quick, library, engine, preferences, nullptr, nullptr, {}, {}, world);
  other.join();
  if (failed) std::rethrow_exception(failed);
  EXPECT_EQ(steps, (std::vector<std::string>{"look", "spawn", "look", "spawn"}));
  EXPECT_EQ(testing::loggedEvents("launch", "direct.started").size(), 3u);

  // Each start rotated the launch log first: the current one and two older copies.
  const std::string log = DirectLauncher::gameLogPath(game, "launch");
  EXPECT_TRUE(fs::exists(*Shell::logFile(log)));
  EXPECT_TRUE(fs::exists(*Shell::logFile(log + ".1")));
  EXPECT_TRUE(fs::exists(*Shell::logFile(log + ".2")));
  EXPECT_FALSE(fs::exists(*Shell::logFile(log + ".3")));

  waitFor([&] { return !Processes::snapshot(library).games.contains(game.id.rawValue); },
          std::chrono::seconds(30));
  endSession(engine, bottle);
}

// A viewable window of that title anywhere in the display's window tree.
bool showsWindow(const std::string& display, const std::string& title) {
  ::Display* client = XOpenDisplay(display.c_str());
  if (client == nullptr) return false;
  std::vector<Window> pending{DefaultRootWindow(client)};
  bool found = false;
  while (!pending.empty() && !found) {
    Window window = pending.back();
    pending.pop_back();
    char* name = nullptr;
    if (XFetchName(client, window, &name) != 0 && name != nullptr) {
      XWindowAttributes attributes{};
      found = title == name && XGetWindowAttributes(client, window, &attributes) != 0 &&
              attributes.map_state == IsViewable;
      XFree(name);
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(client, window, &root, &parent, &children, &count) != 0) {
      pending.insert(pending.end(), children, children + count);
      if (children != nullptr) XFree(children);
    }
  }
  XCloseDisplay(client);
  return found;
}

TEST(RealWineDirectStart, AWindowedProgramShowsItsWindowOnTheSessionsDisplay) {
  std::string why;
  auto shared = testing::sharedDebianEngine(why);
  if (!shared) GTEST_SKIP() << why;
  // The app's own session: the display the program must reach, nothing else of X.
  testing::XvfbSession server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  testing::TempDataRoot root;
  const fs::path engine = *Paths::runtime("debian-wine");
  const Bottle bottle(BottleID::games());
  ASSERT_NO_FATAL_FAILURE(
      prepareBottle(shared->folder, engine, bottle, "drive_c/Games/Probe/window.exe"));

  Game game = directGame("user:probe", "Window Probe", "drive_c/Games/Probe/window.exe", "30");
  GameLibrary library({game});
  DirectLauncher::start(game, library, engine, Preferences{}, nullptr, nullptr, {}, {},
                        LaunchWorld::live());
  EXPECT_TRUE(waitFor([&] { return showsWindow(server.display(), "Window probe"); },
                      std::chrono::minutes(2)))
      << "no window came up on " << server.display();

  endSession(engine, bottle);
}

}  // namespace
}  // namespace ombrel
