/*
 * Exercises one copy of a game folder into its staging folder, by an outside program or by the
 * app's own copier, together with the progress estimate, the time limits and cancelling. The tests
 * use real files, processes and threads; seams replace the program, the clock, the pause between
 * estimates or the copier where a real one would be slow or hard to time. Free space figures and
 * reports cross threads, so both helpers guard them with a lock. Each test starts from the
 * fixture's small source tree, with the staging folder's parent in place but the staging folder
 * itself absent.
 */
#include "library/adding/import_copy_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/error.h"
#include "platform/file_handle.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using ImportSources::CopyRun;
using testing::readFile;
using testing::TempDataRoot;
using testing::writeFile;

// Free space that the test hands out one figure after another (the last one stays).
class FreeSpace {
 public:
  // The list must hold at least one figure, since front() on an empty deque is undefined.
  explicit FreeSpace(std::deque<std::optional<std::int64_t>> figures)
      : figures_(std::move(figures)) {}

  // The probe keeps a pointer to this object, so the object must outlive each run that uses the
  // returned value. Only the free space is scripted; the other answers come from the live probe.
  DiskSpace disk() {
    DiskSpace::Probe probe = DiskSpace::Probe::live();
    probe.available = [this](const fs::path&) {
      std::scoped_lock held(lock_);
      const std::optional<std::int64_t> figure = figures_.front();
      // The last figure is never removed, so it answers all later questions: after 900 and 0 have
      // been read, each further reading is 0.
      if (figures_.size() > 1) figures_.pop_front();
      return figure;
    };
    return DiskSpace(probe);
  }

 private:
  // Guards figures_.
  std::mutex lock_;
  std::deque<std::optional<std::int64_t>> figures_;
};

// What the reporter was told, from whichever thread told it.
class Reports {
 public:
  // The callback keeps a pointer to this object, which must outlive the run. The hook receives the
  // number of reports so far, counting the current one.
  ProgressCallback callback(std::function<void(std::size_t)> after = {}) {
    return [this, after](const std::string& text, std::optional<double> fraction) {
      std::size_t count = 0;
      {
        std::scoped_lock held(lock_);
        texts_.push_back(text);
        fractions_.push_back(fraction);
        count = fractions_.size();
      }
      // Called after the lock is released, so the hook may itself ask for fractions() or texts()
      // without a deadlock.
      if (after) after(count);
    };
  }
  // Returns a copy made under the lock, so the caller can read it while reports still arrive.
  std::vector<std::optional<double>> fractions() const {
    std::scoped_lock held(lock_);
    return fractions_;
  }
  std::vector<std::string> texts() const {
    std::scoped_lock held(lock_);
    return texts_;
  }

 private:
  // Guards texts_ and fractions_.
  mutable std::mutex lock_;
  std::vector<std::string> texts_;
  std::vector<std::optional<double>> fractions_;
};

class ImportCopyRunTest : public ::testing::Test {
 protected:
  ImportCopyRunTest() {
    fs::create_directories(source() / "data");
    writeFile(source() / "game.exe", "MZ game");
    writeFile(source() / "data" / "level.pak", "level");
    fs::create_directories(parent());
  }

  fs::path source() const { return root_ / "other app" / "Game"; }
  fs::path parent() const { return root_ / "bottles" / "steam" / "common"; }
  fs::path staging() const { return parent() / ".ombrel-import-steam-570"; }

  // Leaves out the size, the free space before and the reporter; a test that wants estimates has
  // to add them.
  CopyRun run() const {
    CopyRun run;
    run.source = source();
    run.staging = staging();
    run.arguments = FolderCopy::copyProgramArguments(source(), staging());
    run.logName = "import-steam-570.log";
    run.copyText = "Copying Game";
    run.parent = parent();
    return run;
  }

  // A stand-in for the copy program: a shell script with this body.
  fs::path script(const std::string& body) const {
    // The path is fixed, so a second script in the same test takes the place of the first.
    const fs::path path = root_ / "fake-cp";
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }

  // The run ends on its time limit, with the step's timed-out error.
  static void expectTooLong(const CopyRun& copy, const ImportSources::CopyRunSeams& timed) {
    try {
      ImportSources::copyRun(copy, {}, timed);
      // Reached only if the run returns normally. An exception of another type is not caught here
      // and fails the test by itself.
      ADD_FAILURE() << "no time limit";
    } catch (const OmbrelError& error) {
      EXPECT_EQ(error.message(), "Copying Game took too long.");
      EXPECT_EQ(error.code(), IssueCode::stepTimedOut);
    }
  }

  static ImportSources::CopyRunSeams seams(fs::path program = FolderCopy::copyProgram) {
    ImportSources::CopyRunSeams seams;
    seams.program = std::move(program);
    return seams;
  }

  TempDataRoot root_;
};

TEST_F(ImportCopyRunTest, TheCopyProgramCopiesTheTreeAndItsStatusIsTheResult) {
  EXPECT_EQ(ImportSources::copyRun(run()), 0);
  EXPECT_EQ(readFile(staging() / "game.exe"), "MZ game");
  EXPECT_EQ(readFile(staging() / "data" / "level.pak"), "level");

  // The second run must again find no staging folder. Its script ignores its arguments and only
  // exits, so 3 can come from nowhere but the program's status.
  fs::remove_all(staging());
  EXPECT_EQ(ImportSources::copyRun(run(), {}, seams(script("exit 3"))), 3);
}

TEST_F(ImportCopyRunTest, AChosenFolderIsCopiedByTheAppsOwnCopierNeverByTheProgram) {
  // The script would create this file, so its absence afterwards shows that the program was never
  // started.
  const fs::path started = root_ / "program-started";
  CopyRun chosen = run();
  chosen.chosenFolder = true;
  EXPECT_EQ(ImportSources::copyRun(chosen, {}, seams(script("touch '" + started.string() + "'"))),
            0);
  EXPECT_FALSE(fs::exists(started));
  EXPECT_EQ(readFile(staging() / "data" / "level.pak"), "level");

  // The copier's own errno comes back as the status.
  EXPECT_EQ(ImportSources::copyRun(chosen), EEXIST);
}

TEST_F(ImportCopyRunTest, ProgressComesFromTheFreeSpaceTheCopyUsesUp) {
  const fs::path done = root_ / "enough-reports";
  // One figure for each estimate. The final 0 repeats if more estimates are made before the script
  // notices the file.
  FreeSpace free({900, std::nullopt, 1'100, 0});
  Reports reports;
  CopyRun copy = run();
  copy.size = 200;
  copy.freeBefore = 1'000;
  copy.disk = free.disk();
  // The copier goes on until the reporter has heard four estimates.
  copy.reporter = reports.callback([&](std::size_t count) {
    // Creating the file lets the script's loop end, so the copy cannot finish before the fourth
    // report.
    if (count == 4) writeFile(done, "");
  });
  auto fast = seams(script("while [ ! -e '" + done.string() + "' ]; do sleep 0.02; done"));
  // Takes the place of the wait between estimates, so four reports need only a few milliseconds.
  fast.pause = [](std::stop_token) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };

  EXPECT_EQ(ImportSources::copyRun(copy, {}, fast), 0);
  const auto fractions = reports.fractions();
  ASSERT_GE(fractions.size(), 4u);
  // Used 100 of 200; not measurable (taken as nothing used); more free than before; more used
  // than the whole game.
  EXPECT_EQ(fractions[0], 0.5);
  EXPECT_EQ(fractions[1], 0.0);
  EXPECT_EQ(fractions[2], 0.0);
  EXPECT_EQ(fractions[3], ImportSources::progressCap);
  for (const auto& text : reports.texts()) EXPECT_EQ(text, "Copying Game");

  // Nothing is reported once the run has returned.
  const std::size_t after = reports.fractions().size();
  // Fifty times the shortened pause, long enough for an estimate still running to add a report.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(reports.fractions().size(), after);
}

TEST_F(ImportCopyRunTest, NoEstimateWithoutAFigureToWorkFromOrForAClone) {
  struct Case {
    const char* name;
    bool clone;
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> freeBefore;
  };
  // Each case spoils one condition and keeps the others usable, so that one alone must suppress
  // the estimate. A clone shares its data with the source, so the free space says little about its
  // progress.
  const std::vector<Case> cases{
      {"clone", true, 200, 1'000},
      {"size 0", false, 0, 1'000},
      {"no size", false, std::nullopt, 1'000},
      {"no free space before", false, 200, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reports reports;
    CopyRun copy = run();
    copy.clone = c.clone;
    copy.size = c.size;
    copy.freeBefore = c.freeBefore;
    copy.reporter = reports.callback();
    auto fast = seams(script("sleep 0.3"));
    // Without any pause an estimate would report at once, so 0.3 seconds of copying is ample time
    // for an unwanted report to show.
    fast.pause = [](std::stop_token) {};
    EXPECT_EQ(ImportSources::copyRun(copy, {}, fast), 0);
    EXPECT_TRUE(reports.fractions().empty());
  }
}

TEST_F(ImportCopyRunTest, AFailingCopyEndsTheRunWhileTheEstimateWaits) {
  Reports reports;
  CopyRun copy = run();
  // Size and free space are both given, so the estimate does run and has to be stopped; otherwise
  // the test would pass without one.
  copy.size = 200;
  copy.freeBefore = 1'000;
  copy.reporter = reports.callback();
  // The estimate sleeps its full interval unless the run stops it.
  EXPECT_EQ(ImportSources::copyRun(copy, {}, seams(script("exit 1"))), 1);
  EXPECT_TRUE(reports.fractions().empty());
}

TEST_F(ImportCopyRunTest, CancellingStopsTheCopyProgram) {
  const fs::path pidFile = root_ / "cp.pid";
  CopyRun copy = run();
  copy.size = 200;
  copy.freeBefore = 1'000;
  Reports reports;
  copy.reporter = reports.callback();
  std::stop_source cancel;
  // Waits until the program has written its process id, so the cancel meets a running copy. Its
  // own token ends the wait when the jthread is destroyed, in case the file never appears.
  std::jthread canceller([&](std::stop_token own) {
    while (!own.stop_requested() && !fs::exists(pidFile)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    cancel.request_stop();
  });
  // The id is written to another name and then moved, so the waiting thread never sees an empty
  // file. exec makes sleep take over the shell's process id, so the recorded id is that of the
  // process to be stopped.
  const auto program = script("echo $$ > '" + pidFile.string() + ".part'; mv '" + pidFile.string() +
                              ".part' '" + pidFile.string() + "'; exec sleep 30");
  EXPECT_THROW(ImportSources::copyRun(copy, cancel.get_token(), seams(program)), CancellationError);
  const pid_t pid = std::stoi(readFile(pidFile));
  // Signal 0 sends nothing and only asks whether the process exists. ESRCH means it has been
  // reaped too, since a zombie would still be found.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(ImportCopyRunTest, CancellingAChosenFolderCopyStopsTheCopierBetweenEntries) {
  // Adds enough files that many entries are still to come when the third one cancels.
  for (int i = 0; i < 20; ++i) writeFile(source() / ("file" + std::to_string(i)), "x");
  std::stop_source cancel;
  std::atomic<int> entries = 0;
  auto stopping = seams();
  stopping.beforeEntry = [&](const fs::path&) {
    if (++entries == 3) cancel.request_stop();
  };
  CopyRun chosen = run();
  chosen.chosenFolder = true;
  EXPECT_THROW(ImportSources::copyRun(chosen, cancel.get_token(), stopping), CancellationError);
  // Allows one entry after the cancelling one; running through the whole tree would count over
  // twenty.
  EXPECT_LE(entries.load(), 4);
}

TEST_F(ImportCopyRunTest, TheCopyProgramGetsHalfAnHourForACloneAndSixHoursForACopy) {
  for (const bool clone : {true, false}) {
    SCOPED_TRACE(clone ? "clone" : "copy");
    // The limit is measured on this clock, so hours pass without waiting. It is declared before
    // the run because the seams hold only a pointer to it.
    FakeClock clock;
    auto timed = seams(script("exec sleep 30"));
    timed.clock = &clock;
    CopyRun copy = run();
    copy.clone = clone;
    expectTooLong(copy, timed);
    const auto limit = clone ? ImportSources::cloneLimit : ImportSources::copyLimit;
    EXPECT_EQ(limit, clone ? std::chrono::seconds(1'800) : std::chrono::seconds(21'600));
    // The run may notice the limit a little late, but by less than ten seconds of the fake time.
    EXPECT_GE(clock.now(), limit);
    EXPECT_LT(clock.now(), limit + std::chrono::seconds(10));
  }
}

TEST_F(ImportCopyRunTest, AnOpenedSourceIsCopiedThroughItsDescriptorNeverByTheProgram) {
  const fs::path started = root_ / "program-started";
  CopyRun opened = run();
  // An open descriptor stays with the directory itself, even when its path is renamed. The handle
  // must stay open until the last run that uses its number.
  FileHandle folder(::open(source().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder);
  opened.sourceFolder = folder.fd();
  // The source's path leads elsewhere by now.
  fs::rename(source(), root_ / "moved");
  // Creates a new folder at the old path with a different game.exe and no data folder, so a copy
  // made by path would fail both content checks below.
  writeFile(source() / "game.exe", "not the game");
  EXPECT_EQ(ImportSources::copyRun(opened, {}, seams(script("touch '" + started.string() + "'"))),
            0);
  EXPECT_FALSE(fs::exists(started));
  EXPECT_EQ(readFile(staging() / "game.exe"), "MZ game");
  EXPECT_EQ(readFile(staging() / "data" / "level.pak"), "level");
  // The copier's own errno comes back as the status.
  EXPECT_EQ(ImportSources::copyRun(opened), EEXIST);
}

TEST_F(ImportCopyRunTest, AnOpenedSourceCopyKeepsTheTimeLimitsAndCanBeCancelled) {
  FileHandle folder(::open(source().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder);
  std::atomic<bool> copying = false;
  // Copies nothing and waits to be stopped, then returns the same errno for a time limit and for a
  // cancel. The run itself has to tell the two apart and throw the matching error.
  const auto stalling = [&](int, const fs::path&, const FolderCopy::Stop& stop,
                            const FolderCopy::EntryObserver&) {
    copying = true;
    while (!stop.isStopped()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ECANCELED;
  };
  for (const bool clone : {true, false}) {
    SCOPED_TRACE(clone ? "clone" : "copy");
    FakeClock clock;
    auto timed = seams();
    timed.clock = &clock;
    timed.openedCopier = stalling;
    CopyRun copy = run();
    copy.sourceFolder = folder.fd();
    copy.clone = clone;
    expectTooLong(copy, timed);
    // Exact here, unlike with the outside program: the run must stop the copier at the limit with
    // no overshoot on the fake clock.
    EXPECT_EQ(clock.now(), clone ? ImportSources::cloneLimit : ImportSources::copyLimit);
  }

  // The loop above left this true; without the reset the canceller could fire before this copy has
  // started.
  copying = false;
  std::stop_source cancel;
  std::jthread canceller([&](std::stop_token own) {
    while (!own.stop_requested() && !copying) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    cancel.request_stop();
  });
  auto waiting = seams();
  waiting.openedCopier = stalling;
  CopyRun copy = run();
  copy.sourceFolder = folder.fd();
  EXPECT_THROW(ImportSources::copyRun(copy, cancel.get_token(), waiting), CancellationError);
}

TEST_F(ImportCopyRunTest, ACopyProgramThatCantStartIsThrown) {
  // A program that never ran has no status to return, so the failure arrives as an exception.
  EXPECT_THROW(ImportSources::copyRun(run(), {}, seams(root_ / "no-such-cp")), std::system_error);
}

TEST(ImportProgressFraction, StaysBetweenNothingAndAlmostDone) {
  struct Case {
    std::int64_t freeBefore, freeNow, size;
    double fraction;
  };
  // Used space over the game's size, kept between 0 and the cap. For example, 1000 before and 900
  // now is 100 of 200, so 0.5; with 800 now it is 200 of 200, which is capped and not 1. Size 0
  // must not be divided by, and the last row's difference does not fit in 64 bits, so a plain
  // subtraction would overflow.
  const std::vector<Case> cases{
      {1'000, 900, 200, 0.5},
      {1'000, 1'000, 200, 0.0},
      {1'000, 2'000, 200, 0.0},  // another program freed space
      {1'000, 0, 200, ImportSources::progressCap},
      {1'000, 800, 200, ImportSources::progressCap},
      {1'000, 900, 0, 0.0},
      {INT64_MAX, INT64_MIN, 1, ImportSources::progressCap},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImportSources::progressFraction(c.freeBefore, c.freeNow, c.size), c.fraction)
        << c.freeBefore << " " << c.freeNow << " " << c.size;
  }
}

}  // namespace
}  // namespace ombrel
