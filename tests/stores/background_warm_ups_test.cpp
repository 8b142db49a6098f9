/*
 * Tests how background helper runs are stopped before a game is played. A run is known in two
 * ways: in this process's book, through registerRun and finish, and in a record file that can
 * outlive the app. stopForPlay asks the registered runs to stop and waits for them up to a
 * deadline, then deals with a leftover named in the file. The tests play the part of the runs, the
 * leftover helper or the file, and check the count, the record and the logged event.
 */
#include "stores/background_warm_ups.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "platform/process.h"
#include "platform/process_info.h"
#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
namespace B = BackgroundWarmUps;
using namespace std::chrono_literals;
using testing::loggedEvents;

struct BookFixture : ::testing::Test {
  testing::TempDataRoot root;
  ProcProcessInfo info;
  fs::path helper = root / "Helpers" / "zu2-vurazovo";

  // Writes the record by hand, as an earlier run of the app would have left it.
  void writeRecord(pid_t pid, const std::string& path) {
    nlohmann::json json{{"pid", pid},
                        {"helper", path},
                        {"started", 1000.5},
                        {"archiverFolders", std::vector<std::string>{}}};
    testing::writeFile(B::recordFile(), json.dump());
  }

  // A copy of sleep standing in for the helper, so its program is the helper's path.
  Process startHelper() {
    fs::create_directories(helper.parent_path());
    fs::copy_file("/bin/sleep", helper, fs::copy_options::overwrite_existing);
    // The sleep ends after 30 seconds in any case, and its lifetime is tied to the test process.
    auto process = Process::start(
        {.executable = helper, .arguments = {"30"}, .lifetime = ChildLifetime::endsWithApp});
    // A child may still show its parent's program until it has started its own. The wait is
    // limited to 200 * 10 ms, about two seconds.
    for (int i = 0; i < 200 && info.executablePath(process.pid()) != helper.string(); ++i) {
      std::this_thread::sleep_for(10ms);
    }
    return process;
  }
};

TEST_F(BookFixture, NothingToStop) {
  EXPECT_EQ(B::stopForPlay(5s, helper, info), 0);
  EXPECT_TRUE(loggedEvents("launch").empty());
}

TEST_F(BookFixture, RegistrationRecordsTheRunAndSortsTheFolders) {
  auto id = UUID::random();
  B::registerRun(id, 4242, helper, {"b", "a"});
  auto saved = B::record();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->pid, 4242);
  EXPECT_EQ(saved->archiverFolders, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(saved->helper, helper.string());
  EXPECT_FALSE(B::stopRequested(id));
  // A finish of another pid's run leaves the file.
  auto other = UUID::random();
  B::registerRun(other, 1111, helper, {});
  // The file names pid 4242 again, so finishing the run with pid 1111 must not remove it.
  // Finishing the run that does have pid 4242 then does.
  writeRecord(4242, helper.string());
  B::finish(other);
  EXPECT_TRUE(fs::exists(B::recordFile()));
  B::finish(id);
  EXPECT_FALSE(fs::exists(B::recordFile()));
  EXPECT_TRUE(B::runs().empty());
}

TEST_F(BookFixture, RunsThatStopAreCounted) {
  auto a = UUID::random();
  auto b = UUID::random();
  B::registerRun(a, 10, helper, {});
  B::registerRun(b, 11, helper, {});
  // stopForPlay blocks, so the runs have to finish on another thread. They finish once both have
  // been asked: asking one and waiting for it before asking the next would use up the deadline.
  std::thread runs([&] {
    while (!B::stopRequested(a) || !B::stopRequested(b)) std::this_thread::sleep_for(5ms);
    B::finish(a);
    B::finish(b);
  });
  EXPECT_EQ(B::stopForPlay(5s, helper, info), 2);
  runs.join();
  auto logged = loggedEvents("launch", "shader-prep.stopped-for-play");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["runs"], 2);
}

TEST_F(BookFixture, ARunThatDoesntStopIsWaitedForUntilTheDeadline) {
  FakeClock clock;
  auto id = UUID::random();
  B::registerRun(id, 12, helper, {});
  EXPECT_EQ(B::stopForPlay(5s, helper, info, clock), 1);
  // The fake clock lets the five seconds pass without a real wait. The run is counted although it
  // didn't stop, and it stays in the book until it finishes itself.
  EXPECT_GE(clock.now(), 5s);
  EXPECT_EQ(B::runs().size(), 1u);
  // The book is shared by the whole process, so the run must be taken out before the next test.
  B::finish(id);
}

TEST_F(BookFixture, ALeftoverWhoseHelperIsGoneIsCleared) {
  // macOS gives out pids below 100000, so no process can have this one.
  writeRecord(999'999, helper.string());
  EXPECT_EQ(B::stopForPlay(1s, helper, info), 0);
  EXPECT_FALSE(fs::exists(B::recordFile()));
  EXPECT_TRUE(loggedEvents("launch").empty());
}

TEST_F(BookFixture, AGoneHelpersArchiverFoldersAreClearedWithinItsWindow) {
  testing::ScopedEnv caches("OMBREL_USER_CACHES", (root / "caches").string());
  const fs::path archiver = root / "caches" / "com.apple.gpuarchiver";
  struct Case {
    std::string name;
    std::chrono::seconds startedAgo;
    bool removed;
  };
  // The new folder was made now: within two hours of a start a moment ago, not of one three
  // hours back.
  for (const Case& c : {Case{"StartedJustNow", 0s, true}, Case{"StartedLongBefore", 3h, false}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(archiver);
    fs::create_directories(archiver / "gpuarchiver-a1");
    testing::writeFile(archiver / "gpuarchiver-c3" / "PersistentState" / "data", "x");
    const auto old = fs::file_time_type::clock::now() - 60s;
    for (const char* item : {"gpuarchiver-a1", "gpuarchiver-c3/PersistentState/data",
                             "gpuarchiver-c3/PersistentState", "gpuarchiver-c3"}) {
      fs::last_write_time(archiver / item, old);
    }
    // The record lists gpuarchiver-a1 as present before the helper started, so it stays in both
    // cases. gpuarchiver-c3 isn't listed and goes only if it falls within the window after the
    // start.
    nlohmann::json json{
        {"pid", 999'999},
        {"helper", helper.string()},
        {"started", Date::fromTimePoint(std::chrono::system_clock::now() - c.startedAgo)
                        .secondsSinceReference},
        {"archiverFolders", std::vector<std::string>{"gpuarchiver-a1"}}};
    testing::writeFile(B::recordFile(), json.dump());
    // False means that no process was stopped; the folders and the record are cleared all the
    // same.
    EXPECT_FALSE(B::stopLeftover(helper, info));
    EXPECT_FALSE(fs::exists(B::recordFile()));
    EXPECT_TRUE(fs::exists(archiver / "gpuarchiver-a1")) << "there when the helper started";
    EXPECT_EQ(fs::exists(archiver / "gpuarchiver-c3"), !c.removed);
  }
}

TEST_F(BookFixture, ALeftoverHelperIsStopped) {
  auto process = startHelper();
  writeRecord(process.pid(), helper.string());
  EXPECT_EQ(B::stopForPlay(1s, helper, info), 1);
  auto status = process.wait();
  EXPECT_TRUE(status.wasSignalled());
  // sleep doesn't handle SIGTERM, so the signal itself ends it and shows up in the exit status.
  EXPECT_EQ(status.rawValue(), SIGTERM);
  EXPECT_FALSE(fs::exists(B::recordFile()));
}

TEST_F(BookFixture, AProgramThatIsntOurHelperIsNeverSignalled) {
  auto process = startHelper();
  // The file names a program of its choosing: the app's own helper lies elsewhere.
  writeRecord(process.pid(), helper.string());
  // The record and the process agree here, but the helper passed in is another path. In the second
  // half the record and the helper agree, but the pid runs something else. A signal needs all
  // three to match.
  EXPECT_EQ(B::stopForPlay(1s, root / "other-helper", info), 0);
  EXPECT_TRUE(process.isRunning());
  // A pid now running another program is not signalled either.
  writeRecord(process.pid(), (root / "gone-helper").string());
  EXPECT_EQ(B::stopForPlay(1s, root / "gone-helper", info), 0);
  EXPECT_TRUE(process.isRunning());
  process.kill();
  process.wait();
}

}  // namespace
}  // namespace ombrel
