#include "app/quit_watch.h"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/quit_saves.h"
#include "library/library_store.h"
#include "platform/process.h"
#include "platform/system_log.h"
#include "support/app_copies.h"
#include "support/child_output.h"
#include "support/child_process.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/process_end.h"

namespace ombrel {
namespace {

using namespace std::chrono_literals;

// Caps on waits for what the watch does by itself; a watch that works meets them at once.
constexpr auto cap = 20s;

struct Ended {
  std::promise<int> status;
  std::future<int> told = status.get_future();
};

QuitWatch::Setup quickSetup(const std::shared_ptr<Ended>& ended) {
  QuitWatch::Setup setup;
  setup.bound = 50ms;
  // The quick save has three quarters of it beside a loaded machine.
  setup.savesBound = 1000ms;
  setup.end = [ended](int status) { ended->status.set_value(status); };
  return setup;
}

struct CutCase {
  const char* name;
  QuitWatch::Stage stage;
  // The quit's own record of play counts as unsaved only before the flush.
  bool playUnsaved;
};

class QuitWatchCutTest : public ::testing::TestWithParam<CutCase> {};

// The orderly quit held past the bound: what can be saved is, a save that hangs is given up
// at its own bound, and one log event names what was not saved before the process ends.
TEST_P(QuitWatchCutTest, PastTheBoundItSavesWhatItCanSaysWhatItCouldNotAndEnds) {
  testing::TempDataRoot root;
  auto ended = std::make_shared<Ended>();
  auto released = std::make_shared<std::promise<void>>();
  std::shared_future<void> release = released->get_future().share();
  bool saved = false;
  QuitWatch::Setup setup = quickSetup(ended);
  setup.saves = {
      {.what = "the library", .run = [&saved] { saved = true; }},
      // A disk that stopped: the save never returns while the watch waits.
      {.what = "the launch timelines", .run = [release] { release.wait(); }},
  };
  setup.heldByTheQuit = {"the end of play"};
  {
    QuitWatch watch(setup);
    watch.reach(GetParam().stage);
    watch.wake();
    ASSERT_EQ(ended->told.wait_for(cap), std::future_status::ready);
    EXPECT_EQ(ended->told.get(), 0);
  }
  released->set_value();
  EXPECT_TRUE(saved);
  const auto events = testing::loggedEvents("app", "quit.cut-short");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["saved"], "the library");
  EXPECT_EQ(events[0]["unsaved"], GetParam().playUnsaved ? "the launch timelines; the end of play"
                                                         : "the launch timelines");
}

INSTANTIATE_TEST_SUITE_P(
    Stages, QuitWatchCutTest,
    ::testing::Values(CutCase{"NotTakenUp", QuitWatch::Stage::running, true},
                      CutCase{"BeforeTheFlush", QuitWatch::Stage::heard, true},
                      CutCase{"InTheTeardown", QuitWatch::Stage::teardown, false}),
    [](const ::testing::TestParamInfo<CutCase>& named) { return std::string(named.param.name); });

// Past main the process's statics may be going: the watch only ends it, with main's status.
TEST(QuitWatchTest, PastMainItEndsWithMainsStatusAndSavesNothing) {
  testing::TempDataRoot root;
  auto ended = std::make_shared<Ended>();
  bool ran = false;
  QuitWatch::Setup setup = quickSetup(ended);
  setup.saves = {{.what = "the library", .run = [&ran] { ran = true; }}};
  QuitWatch watch(setup);
  watch.wake();
  watch.finish(3);
  ASSERT_EQ(ended->told.wait_for(cap), std::future_status::ready);
  EXPECT_EQ(ended->told.get(), 3);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(testing::loggedEvents("app", "quit.cut-short").empty());
}

// Unwoken, the watch does nothing however long it lives; a process that ends before the
// bound ends as its quit says.
TEST(QuitWatchTest, UnwokenOrEndedInTimeItNeverActs) {
  testing::TempDataRoot root;
  for (const bool woken : {false, true}) {
    SCOPED_TRACE(woken);
    auto ended = std::make_shared<Ended>();
    QuitWatch::Setup setup = quickSetup(ended);
    setup.bound = woken ? std::chrono::milliseconds(60000) : std::chrono::milliseconds(1);
    {
      QuitWatch watch(setup);
      if (woken) watch.wake();
    }
    EXPECT_EQ(ended->told.wait_for(0ms), std::future_status::timeout);
  }
  EXPECT_TRUE(testing::loggedEvents("app", "quit.cut-short").empty());
}

// A cut that has begun its saves and main's return exclude each other: the return waits for
// the cut to end the process, so no save runs while the statics it uses are destroyed.
TEST(QuitWatchTest, MainsReturnWaitsForACutThatBeganItsSaves) {
  testing::TempDataRoot root;
  auto ended = std::make_shared<Ended>();
  std::mutex lock;
  std::condition_variable changed;
  // Guarded by lock.
  bool held = false;
  bool returned = false;
  bool returnWaits = false;
  std::optional<bool> returnedAtTheSave;
  QuitWatch::Setup setup = quickSetup(ended);
  setup.saves = {{.what = "the library", .run = [&] {
                    const std::scoped_lock hold(lock);
                    returnedAtTheSave = returned;
                  }}};
  // The cut held at the race point until main's return has either gone by or waits.
  setup.cutting = [&] {
    std::unique_lock hold(lock);
    held = true;
    changed.notify_all();
    changed.wait_for(hold, cap, [&] { return returned || returnWaits; });
  };
  setup.returnWaits = [&] {
    const std::scoped_lock hold(lock);
    returnWaits = true;
    changed.notify_all();
  };
  QuitWatch watch(setup);
  watch.reach(QuitWatch::Stage::teardown);
  watch.wake();
  bool cutHeld = false;
  {
    std::unique_lock hold(lock);
    cutHeld = changed.wait_for(hold, cap, [&] { return held; });
  }
  ASSERT_TRUE(cutHeld) << "the cut never began";
  std::thread mainReturn([&] {
    watch.finish(3);
    const std::scoped_lock hold(lock);
    returned = true;
    changed.notify_all();
  });
  const bool cut = ended->told.wait_for(cap) == std::future_status::ready;
  mainReturn.join();
  ASSERT_TRUE(cut) << "the cut never ended the process";
  EXPECT_EQ(ended->told.get(), 0);
  EXPECT_EQ(returnedAtTheSave, std::optional(false)) << "a save ran past main's return";
}

// A live run's quit held past the bound before the interface thread's flush: a change the
// library held, which its writer would write only later, is on disk once the cut ended.
TEST(QuitWatchTest, ALiveRunsCutQuitWritesTheChangeTheLibraryHeld) {
  testing::TempDataRoot root;
  const std::filesystem::path file = root / "library.json";
  // An hour between writes: a second change waits on the writer for the rest of the test.
  auto store = std::make_shared<LibraryStore>(file, LibraryStore::Options{.interval = 1h});
  Shared<LibraryStore>::Override shared(LibraryStore::sharedHolder(), store);
  store->update([](LibraryFile& library) { library.tombstones.insert("steam:10"); });
  ASSERT_TRUE(testing::eventually(
      [&] { return store->idle() && std::filesystem::exists(file); }, cap))
      << "the first change was never written";
  store->update([](LibraryFile& library) { library.tombstones.insert("steam:20"); });
  auto ended = std::make_shared<Ended>();
  QuitWatch::Setup setup = QuitSaves::live();
  const QuitWatch::Setup quick = quickSetup(ended);
  setup.bound = quick.bound;
  setup.savesBound = quick.savesBound;
  setup.end = quick.end;
  {
    QuitWatch watch(setup);
    watch.wake();
    ASSERT_EQ(ended->told.wait_for(cap), std::future_status::ready);
  }
  std::ifstream read(file);
  const std::string text{std::istreambuf_iterator<char>(read), {}};
  EXPECT_NE(text.find("steam:20"), std::string::npos) << text;
  const auto events = testing::loggedEvents("app", "quit.cut-short");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0]["saved"].get<std::string>().find("the library"), std::string::npos)
      << events[0].dump();
}

// Stands for a log that hangs: the system log's call for the cut's line never returns.
class HangingSystemLog final : public SystemLog {
 public:
  bool isEnabled(std::string_view, std::string_view, Type) const override { return true; }
  void emit(const Entry& entry) override {
    if (entry.publicText != "quit.cut-short") return;
    for (;;) ::pause();
  }
};

constexpr const char* restartVariable = "OMBREL_TEST_RESTART";

// The child: a watch whose cut's log line never comes out. With a restart, as every run's
// watch has one (QuitSaves::forRun), that has nothing to start: no relaunch was asked.
OMBREL_CHILD_PROCESS(quitWatchCutWhileTheLogHangs) {
  SystemLog::sharedHolder().set(std::make_shared<HangingSystemLog>());
  QuitWatch::Setup setup =
      std::getenv(restartVariable) != nullptr ? QuitSaves::forRun(false) : QuitWatch::Setup{};
  setup.bound = 10ms;
  setup.saves = {{.what = "the timer", .run = [] {
                    itimerval left{};
                    ::getitimer(ITIMER_REAL, &left);
                    const auto us = std::chrono::seconds(left.it_value.tv_sec) +
                                    std::chrono::microseconds(left.it_value.tv_usec);
                    std::fputs(us.count() > 0 && us <= QuitWatch::savesBound
                                   ? "the end is due within the saves' bound\n"
                                   : "the end is not due within the saves' bound\n",
                               stderr);
                  }}};
  auto* watch = new QuitWatch(setup);
  watch->wake();
  for (;;) ::pause();
}

// Where the log itself hangs, the process still ends at the watch's whole bound: its timer,
// set as the cut begins, goes off within the saves' bound, with no line. Where the watch has
// a restart, the timer's handler runs it first, and ends the process when it returns.
TEST(QuitWatchLastResortTest, WhereTheLogHangsTheProcessEndsAtTheSavesBound) {
  testing::TempDataRoot root;
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "with a restart that has nothing to start" : "without a restart");
    std::map<std::string, std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string text = *variable;
      const std::size_t equals = text.find('=');
      if (equals != std::string::npos)
        environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    if (restart) environment[restartVariable] = "1";
    testing::ChildOutput errors("the cut quit's process");
    Process child =
        Process::start({.executable = testing::thisProgram(),
                        .arguments = testing::childArguments("quitWatchCutWhileTheLogHangs"),
                        .environment = environment,
                        .standardError = errors.fd(),
                        .lifetime = ChildLifetime::endsWithApp});
    // A bound only a process that never ends reaches.
    const std::optional<ExitStatus> ended = testing::endsWithin(child, 60s);
    ASSERT_TRUE(ended) << "the process never ended\n" << errors;
    EXPECT_EQ(*ended, ExitStatus::signalled(SIGALRM)) << errors;
    EXPECT_NE(errors.text().find("the end is due within the saves' bound"), std::string::npos)
        << errors;
  }
}

}  // namespace
}  // namespace ombrel
