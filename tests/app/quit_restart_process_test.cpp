// A quit held past the watch's bound in a process set up as the app's main sets up a live run
// (the watch's setup for the run, the data folder's lock), started with a game's link, with a
// library change, a feed-state commit and a timeline write pending and a relaunch owed, as
// after an installed update or a move: the watch saves what can be saved, says what it could
// not, and the new copy starts in the process's place with no argument, finding the saves on
// disk and the data folder's lock free.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/quit_saves.h"
#include "app/quit_signals.h"
#include "app/quit_watch.h"
#include "base/data_folders.h"
#include "base/date.h"
#include "base/paths.h"
#include "base/serial_queue.h"
#include "core/paths.h"
#include "feed/feed_state_store.h"
#include "launch/instance_lock.h"
#include "launch/timeline.h"
#include "library/library_store.h"
#include "model/app_location.h"
#include "platform/system_log.h"
#include "support/app_copies.h"
#include "support/child_process.h"
#include "support/qt/qt_testing.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the child is asked to hold, by the variable of that name.
constexpr const char* caseVariable = "OMBREL_TEST_QUIT_CASE";
constexpr const char* prefixVariable = "OMBREL_TEST_RELAUNCH_PREFIX";

// The texts the cut's line names them by.
constexpr const char* libraryText = "the library";
constexpr const char* timelinesText = "the launch timelines";
constexpr const char* feedText = "the feed state";
constexpr const char* playText =
    "the end of any play still running (its play time, captures and tuning)";

// A write held where it would reach the disk, until let go.
class Gate {
 public:
  // Runs on the held thread.
  void hold() {
    std::unique_lock lock(lock_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  bool entered(std::chrono::milliseconds limit) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, limit, [&] { return entered_; });
  }
  void open() {
    const std::scoped_lock lock(lock_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  // Guards entered_ and open_.
  std::mutex lock_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool open_ = false;
};

// A system log whose call for the cut's line never returns: the log itself hangs.
class HangingSystemLog final : public SystemLog {
 public:
  bool isEnabled(std::string_view, std::string_view, Type) const override { return true; }
  void emit(const Entry& entry) override {
    if (entry.publicText != "quit.cut-short") return;
    for (;;) ::pause();
  }
};

// A system log slow to take the cut's line: it needs a part of the quarter of the saves' bound
// the cut leaves it, and the last resort's alarm would end it where the cut left it none.
class SlowSystemLog final : public SystemLog {
 public:
  bool isEnabled(std::string_view, std::string_view, Type) const override { return true; }
  void emit(const Entry& entry) override {
    if (entry.publicText == "quit.cut-short")
      std::this_thread::sleep_for(QuitWatch::savesBound / 16);
  }
};

[[noreturn]] void holdForGood() {
  for (;;) ::pause();
}

int childFailed(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  return 3;
}

// The child: the quit's process as main sets it up, its pending writes, then a quit that
// holds the interface thread for good. It never returns once the quit began: the watch ends
// it, by the relaunch when all goes well.
OMBREL_CHILD_PROCESS(quitHeldWithARelaunchOwed) {
  const std::string held = std::getenv(caseVariable) ? std::getenv(caseVariable) : "";
  const char* prefix = std::getenv(prefixVariable);
  if (prefix == nullptr) return childFailed("no relaunch was named");
  // The data folder's lock, as the app takes and keeps it; a descriptor of it some part
  // opened without close-on-exec stands for any such one.
  InstanceLock::Outcome taken = InstanceLock::acquire(InstanceLock::defaultURL());
  auto* acquired = std::get_if<InstanceLock::Acquired>(&taken);
  if (acquired == nullptr) return childFailed("the data folder's lock couldn't be taken");
  InstanceLock::keepForLife(*acquired->lock);
  static std::shared_ptr<InstanceLock> lock = acquired->lock;
  if (::dup(lock->descriptor()) < 0) return childFailed("the lock couldn't be copied");

  // The library: a change its writer holds for an hour after the one it wrote.
  auto library =
      std::make_shared<LibraryStore>(Paths::libraryFile(), LibraryStore::Options{.interval = 1h});
  LibraryStore::sharedHolder().set(library);
  library->update([](LibraryFile& file) { file.tombstones.insert("steam:10"); });
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!(library->idle() && fs::exists(Paths::libraryFile()))) {
    if (std::chrono::steady_clock::now() > deadline)
      return childFailed("the library's first change was never written");
    std::this_thread::sleep_for(10ms);
  }
  library->update([](LibraryFile& file) { file.tombstones.insert("steam:20"); });

  // The feed state: a commit under way, held as it writes.
  static Gate feedGate;
  auto feed = std::make_shared<FeedStateStore>(DataFolders::path(DataFolder::feeds));
  FeedState::sharedHolder().set(feed);
  std::thread([feed] {
    feed->change(false, [](FeedState::State& state) {
      state.chosenVersion = "9.9";
      feedGate.hold();
    });
  }).detach();
  if (!feedGate.entered(60s)) return childFailed("the feed's commit never began");

  // A timeline: its record handed to the writer, which is held by the write before it.
  static Gate timelineGate;
  Timeline::writer().async([] { timelineGate.hold(); });
  if (!timelineGate.entered(60s)) return childFailed("the timelines' writer never ran");
  static auto* timeline =
      new Timeline("steam:30", Store::steam, std::nullopt, Date::now(), Paths::sessionLogs());
  (void)timeline;

  // The relaunch, as an installed update asks for it.
  if (!AppLocation::relaunch(prefix)) return childFailed("the new copy didn't answer its check");

  QuitWatch::Setup setup = QuitSaves::forRun(true);
  // The quit is held for good: the bound only says when the cut comes.
  setup.bound = 200ms;
  if (held != "hanging saves") {
    // The disk takes the held writes once the cut has begun.
    setup.cutting = [] {
      feedGate.open();
      timelineGate.open();
    };
  }
  if (held == "a hanging log") SystemLog::sharedHolder().set(std::make_shared<HangingSystemLog>());
  if (held == "hanging saves") SystemLog::sharedHolder().set(std::make_shared<SlowSystemLog>());
  QuitWatch::install(std::move(setup));

  if (held == "a signal in the teardown") {
    testing::qtApp();
    auto catcher = std::make_unique<QuitSignals>([](int) {});
    if (!catcher->catching()) return childFailed("the quit signals couldn't be caught");
    QuitWatch::reached(QuitWatch::Stage::heard);
    QuitWatch::begun();
    QuitWatch::reached(QuitWatch::Stage::flushed);
    // The loop has ended: its catcher goes, and the player's second SIGTERM comes in the
    // teardown.
    catcher.reset();
    ::kill(::getpid(), SIGTERM);
    holdForGood();
  }
  QuitWatch::arm();
  // The interface thread took the quit up and holds before the play's end and the flush.
  QuitWatch::reached(QuitWatch::Stage::heard);
  QuitWatch::begun();
  holdForGood();
}

// The new copy: answers the check a relaunch makes; started in the old one's place, it keeps
// what it found (how many arguments and which, the data folder as the old copy left it,
// whether the lock was free), then, where asked, becomes the built app.
constexpr const char* newCopy = R"(#!/bin/sh
if [ "$1" = --version ]; then echo 'Ombrel 9.9'; exit 0; fi
marks="$OMBREL_TEST_MARKS"
printf '%s\n' "$#" "$@" > "$marks/arguments"
cp -R "$OMBREL_DATA_ROOT" "$marks/root"
if /usr/bin/flock -n "$OMBREL_DATA_ROOT/.instance.lock" true; then echo free; else echo held; fi > "$marks/lock"
: > "$marks/restarted"
if [ -n "$OMBREL_TEST_THEN" ]; then exec "$OMBREL_TEST_THEN"; fi
exit 0
)";

// The log's events named `event`, in order, each with its place among the log's lines.
std::vector<std::pair<std::size_t, nlohmann::json>> events(const std::string& log,
                                                           std::string_view event) {
  std::vector<std::pair<std::size_t, nlohmann::json>> found;
  std::istringstream lines(log);
  std::size_t index = 0;
  for (std::string line; std::getline(lines, line); ++index) {
    const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
    if (!entry.is_discarded() && entry.value("event", "") == event)
      found.emplace_back(index, entry);
  }
  return found;
}

// The file under `folder` whose name ends so; none when there is none.
std::optional<fs::path> fileNamed(const fs::path& folder, std::string_view ends) {
  std::error_code error;
  for (fs::recursive_directory_iterator walk(folder, error), end; !error && walk != end;
       walk.increment(error)) {
    if (walk->is_regular_file(error) && walk->path().filename().string().ends_with(ends))
      return walk->path();
  }
  return std::nullopt;
}

std::string joined(const std::vector<const char*>& items) {
  std::string text;
  for (const char* item : items) text += (text.empty() ? "" : "; ") + std::string(item);
  return text.empty() ? "nothing" : text;
}

struct HeldCase {
  const char* name;
  // What the child holds (its case variable).
  const char* held;
  // The cut's line, or none where the log itself hangs.
  std::optional<std::string> stage;
  std::vector<const char*> saved;
  std::vector<const char*> unsaved;
  // Whether the feed commit and the timeline were on disk when the new copy started.
  bool heldWritesLanded;
  // The new copy goes on as the built app, which must take the lock and listen.
  bool becomesTheApp;
};

void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.name; }

const std::string beforeTheFlush =
    "the quit on the interface thread, before play was finished and the library flushed";

class QuitRestartTest : public ::testing::TestWithParam<HeldCase> {};

TEST_P(QuitRestartTest, AHeldQuitThatOwesARelaunchSavesThenStartsTheNewCopy) {
  const HeldCase& c = GetParam();
  testing::AppCopies copies(testing::thisProgram());
  testing::TempDir scratch;
  const fs::path prefix = scratch / "Ombrel";
  const fs::path marks = scratch / "marks";
  fs::create_directories(prefix / "bin");
  fs::create_directories(marks);
  std::ofstream(prefix / "bin" / "ombrel") << newCopy;
  fs::permissions(prefix / "bin" / "ombrel", fs::perms::owner_all);
  std::map<std::string, std::optional<std::string>> changes = {
      {caseVariable, c.held},
      {prefixVariable, prefix.string()},
      {"OMBREL_TEST_MARKS", marks.string()},
      // The child keeps the environment it is given: its data root is the copies' own.
      {testing::ScratchHome::variable, testing::ScratchHome::enter().path().string()},
  };
  if (c.becomesTheApp)
    changes["OMBREL_TEST_THEN"] = testing::builtPath("OMBREL_APP_PROGRAM").string();
  // Started from a game's shortcut: the link was for this start only.
  std::vector<std::string> arguments = testing::childArguments("quitHeldWithARelaunchOwed");
  arguments.push_back("ombrel://play?game=steam:30");
  Process copy = copies.start({.arguments = arguments,
                               .scene = {},
                               .standardError = -1,
                               .display = {},
                               .changes = changes});
  const bool restarted =
      testing::eventually([&] { return fs::exists(marks / "restarted") || !copy.isRunning(); });
  ASSERT_TRUE(fs::exists(marks / "restarted"))
      << "no new copy started; the process " << (restarted ? "ended" : "still runs") << "\n"
      << copies.report(copy) << "\nlog:\n"
      << copies.log();

  // The new copy replaced the process: it got no argument (the game's link is not opened
  // again), and nothing of the old one held the data folder's lock.
  EXPECT_EQ(testing::contents(marks / "arguments"), "0\n");
  EXPECT_EQ(testing::contents(marks / "lock"), "free\n") << "the old copy's lock crossed the exec";

  // What it found on disk was saved before it started.
  const fs::path found = marks / "root";
  const std::string library = testing::contents(found / "library.json");
  EXPECT_NE(library.find("steam:20"), std::string::npos) << "the library's change was lost\n"
                                                         << library;
  const std::string state = testing::contents(found / "feeds" / "state.json");
  const std::optional<fs::path> timeline =
      fileNamed(found, "-" + Timeline::slug("steam:30") + ".json");
  if (c.heldWritesLanded) {
    EXPECT_NE(state.find("9.9"), std::string::npos) << "the feed's commit was lost\n" << state;
    EXPECT_TRUE(timeline) << "the timeline's write was lost";
  } else {
    EXPECT_EQ(state.find("9.9"), std::string::npos) << state;
    EXPECT_FALSE(timeline);
  }

  // The old copy's last word, before the new copy's start.
  const std::string log = copies.log();
  const auto cuts = events(log, "quit.cut-short");
  if (c.stage) {
    ASSERT_EQ(cuts.size(), 1u) << log;
    const nlohmann::json& cut = cuts[0].second;
    EXPECT_EQ(cut.value("stage", ""), *c.stage);
    EXPECT_EQ(cut.value("saved", ""), joined(c.saved)) << cut.dump();
    EXPECT_EQ(cut.value("unsaved", ""), joined(c.unsaved)) << cut.dump();
  } else {
    EXPECT_TRUE(cuts.empty()) << log;
  }

  if (c.becomesTheApp) {
    // The built app in the old copy's place takes the data folder and listens: it hands
    // nothing to the copy that went.
    auto afterTheCut = [&](std::string_view event) {
      const std::string now = copies.log();
      const auto cut = events(now, "quit.cut-short");
      const auto seen = events(now, event);
      return !cut.empty() && !seen.empty() && seen.back().first > cut.back().first;
    };
    ASSERT_TRUE(testing::eventually([&] { return afterTheCut("channel.listening"); }))
        << copies.report(copy) << "\nlog:\n"
        << copies.log();
    EXPECT_TRUE(afterTheCut("lock taken")) << copies.log();
    ASSERT_EQ(::kill(copy.pid(), SIGTERM), 0);
    const std::optional<ExitStatus> ended = testing::AppCopies::finish(copy);
    ASSERT_TRUE(ended) << "the new copy kept running after SIGTERM";
  } else {
    ASSERT_TRUE(testing::AppCopies::finish(copy)) << "the new copy never ended";
  }
  EXPECT_TRUE(copies.endedWith(copy, ExitStatus::exited(0))) << copies.log();
}

INSTANTIATE_TEST_SUITE_P(
    Holds, QuitRestartTest,
    ::testing::Values(
        // The writes under way land once the cut begins: all of them are saved first.
        HeldCase{"TheWritesLandAtTheCut",
                 "writes that land",
                 beforeTheFlush,
                 {libraryText, timelinesText, feedText},
                 {playText},
                 true,
                 true},
        // The disk never takes the feed's commit or the timeline: the cut gives them up at its
        // own bound, names them in a log slow to take the line, and the new copy still starts.
        HeldCase{"TheWritesHang",
                 "hanging saves",
                 beforeTheFlush,
                 {libraryText},
                 {timelinesText, feedText, playText},
                 false,
                 false},
        // The log itself hangs: the last resort's alarm starts the new copy.
        HeldCase{"TheLogHangs", "a hanging log", std::nullopt, {}, {}, true, false},
        // A quit signal comes in the teardown, once the loop's catcher is gone.
        HeldCase{"ASignalInTheTeardown",
                 "a signal in the teardown",
                 "the teardown of the windows, the services and the toolkit",
                 {libraryText, timelinesText, feedText},
                 {},
                 true,
                 false}),
    [](const ::testing::TestParamInfo<HeldCase>& named) { return std::string(named.param.name); });

}  // namespace
}  // namespace ombrel
