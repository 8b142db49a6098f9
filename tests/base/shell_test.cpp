/*
 * Runs real child programs, mostly small shell scripts, through Shell and judges them by their
 * exit status and by the log files they leave in a temporary data root. Scripts print "ready
 * <pid>" into their log, which tells the test that the child has reached a known point and which
 * process to look for afterwards. The log tests build files of known size and layout, then open,
 * rotate or trim them and compare the generations byte for byte, with times masked. Failures are
 * provoked for real, by a folder swapped for a link or a file size limit, and Shell::output is
 * checked apart from the logs.
 */
#include "base/shell.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "base/data_folders.h"
#include "base/error.h"
#include "base/log.h"
#include "base/paths.h"
#include "platform/system_log.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::readFile;
using testing::writeFile;

// Replaces each well-formed time after "--- " (2026-03-04T05:06:07Z) with "<t>", so
// whole logs can be compared; a malformed time is left as it is and fails the comparison.
std::string withoutTimes(std::string text) {
  const std::string pattern = "dddd-dd-ddTdd:dd:ddZ";
  for (std::size_t at = text.find("--- "); at != std::string::npos;
       at = text.find("--- ", at + 1)) {
    // Near the end of the text substr gives fewer characters than the pattern has, so the size
    // comparison below must come before any character is read.
    std::string_view time = std::string_view(text).substr(at + 4, pattern.size());
    bool matches = time.size() == pattern.size();
    for (std::size_t i = 0; matches && i < pattern.size(); ++i) {
      matches = pattern[i] == 'd' ? std::isdigit(static_cast<unsigned char>(time[i])) != 0
                                  : time[i] == pattern[i];
    }
    if (matches) text.replace(at + 4, pattern.size(), "<t>");
  }
  return text;
}

// The text is one argument to -c, so the shell parses it whole, and `$$` in it is the pid of the
// launched process itself.
Shell::Options script(const std::string& text) { return {.arguments = {"-c", text}}; }

class ShellTest : public ::testing::Test {
 protected:
  fs::path logs() const { return Paths::logs(); }
  std::string log(const std::string& name) const { return readFile(logs() / name); }

  // Waits (in real time, bounded) until the log holds text; the handshake with a child.
  bool waitForLog(const std::string& name, const std::string& text) const {
    // A thousand tries with 5 ms between them give the child at least five seconds before the wait
    // counts as failed.
    for (int i = 0; i < 1000; ++i) {
      if (log(name).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  // The pid a script printed as "ready <pid>".
  pid_t readyPid(const std::string& name) const {
    std::string text = log(name);
    // The pid starts six characters on, after "ready ", and from_chars stops at the line feed.
    // Without the word or without digits the result stays -1, which gone() reports as not gone, so
    // a missing handshake fails the test.
    std::size_t at = text.find("ready ");
    pid_t pid = -1;
    if (at != std::string::npos)
      std::from_chars(text.data() + at + 6, text.data() + text.size(), pid);
    return pid;
  }

  // Signal 0 only asks whether the process exists. A child that has ended but was not yet
  // collected still exists, so ESRCH shows that it was waited for too. The test for a positive pid
  // matters because kill takes 0 and -1 as groups of processes.
  static bool gone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

  // Members are destroyed in reverse order: the override goes first, then the log it was given,
  // and the data root last, so the folder outlasts both.
  testing::TempDataRoot root_;
  std::shared_ptr<RecordingSystemLog> systemLog_ = std::make_shared<RecordingSystemLog>();
  Shared<SystemLog>::Override systemLogScope_ = SystemLog::sharedHolder().override(systemLog_);
};

TEST(ShellLogHeader, NamesTheProgramAWindowsProgramAndTheStep) {
  struct Case {
    fs::path executable;
    std::vector<std::string> arguments;
    std::optional<std::string> label;
    std::string header;
  };
  // Only the first argument can add a Windows program's name, and only when it ends in .exe, in
  // capitals or not: after helper.dll the b.exe is not considered. Both kinds of slash separate
  // folders and a trailing one is skipped. An empty label still prints its brackets, while an
  // absent one prints none.
  const Case cases[] = {
      {"/bin/true", {}, std::nullopt, "true"},
      {"/opt/engine/bin/wine",
       {"C:\\x\\setup.exe"},
       "Running the installer",
       "wine setup.exe (Running the installer)"},
      {"wine", {"C:\\x\\helper.dll", "b.exe"}, std::nullopt, "wine"},
      {"wine", {"C:/Games\\\\Game.EXE\\"}, std::nullopt, "wine Game.EXE"},
      {"/bin/sh", {"-c", "x.exe"}, "", "sh ()"},
      {"wine", {""}, "Preparing shaders", "wine (Preparing shaders)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shell::logHeader(c.executable, c.arguments, c.label), c.header) << c.header;
  }
}

TEST_F(ShellTest, LaunchWritesAHeaderThenBothStreamsIntoAPrivateLog) {
  Process process = Shell::launch("/bin/sh", script("echo out; echo err >&2; echo more"),
                                  "bottles/steam-client.log", {.label = "Starting Steam"});
  EXPECT_EQ(process.wait(), ExitStatus::exited(0));

  EXPECT_EQ(withoutTimes(log("bottles/steam-client.log")),
            "--- <t> sh (Starting Steam)\nout\nerr\nmore\n");
  // Masking with perms::all leaves the nine access bits, so the comparisons are exact: 0600 for
  // the log and 0700 for its folder.
  auto mode = [](const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; };
  EXPECT_EQ(mode(logs() / "bottles/steam-client.log"),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(mode(logs() / "bottles"), fs::perms::owner_all);
}

TEST_F(ShellTest, RunReturnsTheExitStatusAndContinuesTheLog) {
  struct Case {
    const char* script;
    std::int32_t status;
  };
  // The result is a bare number, so "exit 15" and death by SIGTERM both give 15. Code that must
  // tell them apart needs the ExitStatus of a launched process.
  for (const Case& c : {Case{"exit 0", 0}, Case{"exit 3", 3}, Case{"exit 15", 15},
                        Case{"kill -TERM $$", SIGTERM}, Case{"kill -KILL $$", SIGKILL}}) {
    EXPECT_EQ(Shell::run("/bin/sh", script(c.script), "status.log", 10s, "Checking"), c.status)
        << c.script;
  }
  std::string header = "--- <t> sh (Checking)\n";
  EXPECT_EQ(withoutTimes(log("status.log")), header + header + header + header + header);
}

TEST_F(ShellTest, RunPassesEnvironmentAndWorkingFolder) {
  testing::ScopedEnv inherited("OMBREL_TEST_INHERITED", "yes");
  fs::path folder = root_ / "bottles" / "steam";
  fs::create_directories(folder);

  // The output is compared whole, so the inherited variable set above would show up if the given
  // environment were merged with the app's instead of replacing it. PWD is the shell's own
  // addition, and sorting makes the order fixed.
  Shell::Options options = script("pwd; env | sort");
  options.environment = Shell::Environment{{"WINEPREFIX", folder.string()}, {"WINEDEBUG", "-all"}};
  options.directory = folder;
  EXPECT_EQ(Shell::run("/bin/sh", options, "env.log", 10s, "Reading"), 0);
  std::string text = log("env.log");
  std::string expected = folder.string() + "\nPWD=" + folder.string() +
                         "\nWINEDEBUG=-all\nWINEPREFIX=" + folder.string() + "\n";
  // Cutting after the first line feed drops the header line, whose time changes from run to run.
  EXPECT_EQ(text.substr(text.find('\n') + 1), expected);

  // Without them: the app's environment, and the data root as working folder.
  EXPECT_EQ(Shell::run("/bin/sh", script("pwd; echo $OMBREL_TEST_INHERITED"), "plain.log", 10s,
                       "Reading"),
            0);
  text = log("plain.log");
  EXPECT_EQ(text.substr(text.find('\n') + 1), Paths::dataRoot().string() + "\nyes\n");
}

TEST_F(ShellTest, TimeLimitStopsTheProgramAndFailsWithTookTooLong) {
  // The real clock: the program goes at the first SIGTERM.
  try {
    // With exec the sleep takes over the shell's process, so the printed pid is the sleep's own
    // and the signal reaches it directly, with no shell left in between.
    Shell::run("/bin/sh", script("echo ready $$; exec sleep 30"), "wait.log", 300ms,
               "Waiting for the engine");
    FAIL() << "the run returned";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error, OmbrelError::tookTooLong("Waiting for the engine"));
    EXPECT_STREQ(error.what(), "Waiting for the engine took too long.");
  }
  // Gone, not merely signalled: the run collected it.
  EXPECT_TRUE(waitForLog("wait.log", "ready"));
  EXPECT_TRUE(gone(readyPid("wait.log")));
}

TEST_F(ShellTest, ProgramThatIgnoresTerminateIsKilledAfterTheGrace) {
  FakeClock clock;
  std::vector<Clock::Duration> sleeps;
  clock.onSleep = [&](Clock::Duration duration) {
    // Hold the clock until the program has set its trap.
    if (sleeps.empty()) {
      // Fake time costs no real time, so without this wait the limit could pass before the shell
      // has run its first command, and SIGTERM would then end it. Only the first sleep waits,
      // since the list is empty only then.
      EXPECT_TRUE(waitForLog("stubborn.log", "ready"));
    }
    sleeps.push_back(duration);
  };
  // An ignored signal stays ignored across exec, so the sleep that replaces the shell also
  // survives SIGTERM and only SIGKILL ends it.
  EXPECT_THROW(Shell::run("/bin/sh", script("trap '' TERM; echo ready $$; exec sleep 30"),
                          "stubborn.log", 1s, "Closing Steam", {}, clock),
               OmbrelError);

  EXPECT_TRUE(gone(readyPid("stubborn.log")));
  // Ten polls of the run until its limit, then the whole grace in the stop's steps.
  auto polls = std::count(sleeps.begin(), sleeps.end(), Shell::runPollInterval);
  auto graceSteps = std::count(sleeps.begin(), sleeps.end(), Shell::stopPollInterval);
  // The limit of 1 s in ten polls makes 100 ms a poll. The clock ends at 3 s, so the grace is the
  // other 2 s, and 40 steps make 50 ms each.
  EXPECT_EQ(polls, 10);
  EXPECT_EQ(graceSteps, 40);
  EXPECT_EQ(clock.now(), 3s);
}

TEST_F(ShellTest, StopEndsPoliteProgramsWithTerminateAndOthersWithKill) {
  Process polite = Shell::launch("/bin/sleep", {.arguments = {"30"}}, "polite.log");
  Shell::stop(polite, 5s);
  EXPECT_EQ(polite.exitStatus(), ExitStatus::signalled(SIGTERM));

  Process stubborn = Shell::launch("/bin/sh", script("trap '' TERM; echo ready $$; exec sleep 30"),
                                   "stubborn.log");
  // Stopping before the trap is set would let SIGTERM end the shell, and the expected SIGKILL
  // would never be seen.
  ASSERT_TRUE(waitForLog("stubborn.log", "ready"));
  Shell::stop(stubborn, 100ms);
  EXPECT_EQ(stubborn.exitStatus(), ExitStatus::signalled(SIGKILL));

  // Stopping a program that has ended does nothing.
  Shell::stop(stubborn, 100ms);
  EXPECT_EQ(stubborn.exitStatus(), ExitStatus::signalled(SIGKILL));
}

TEST_F(ShellTest, CancellationStopsTheProgramAndFailsWithCancellation) {
  std::stop_source source;
  std::thread canceller([&] {
    // The stop is requested only after the pid is in the log, because the check after the join
    // reads it from there. If the wait fails, no stop is requested and the run goes on to its 60 s
    // limit.
    if (waitForLog("cancel.log", "ready")) source.request_stop();
  });
  EXPECT_THROW(Shell::run("/bin/sh", script("echo ready $$; exec sleep 30"), "cancel.log", 60s,
                          "Installing", source.get_token()),
               CancellationError);
  canceller.join();
  EXPECT_TRUE(gone(readyPid("cancel.log")));

  // Already cancelled: the program is started, stopped at once, and the run fails.
  std::stop_source cancelled;
  cancelled.request_stop();
  EXPECT_THROW(Shell::run("/bin/sleep", {.arguments = {"30"}}, "cancel.log", 60s, "Installing",
                          cancelled.get_token()),
               CancellationError);
}

TEST_F(ShellTest, ProgramThatCannotStartFailsAndItsLogKeepsTheHeader) {
  EXPECT_THROW(Shell::run(root_ / "missing-tool", {}, "missing.log", 10s, "Checking"),
               std::system_error);
  EXPECT_EQ(withoutTimes(log("missing.log")), "--- <t> missing-tool (Checking)\n");
}

TEST_F(ShellTest, UnopenableLogNeverStopsTheProgram) {
  // A regular file named like the folder makes it impossible to create "taken/x.log". As the log
  // can't show that the script ran, the script leaves a file in its working folder, the data root.
  writeFile(logs() / "taken", "a file where a folder should be");
  EXPECT_EQ(Shell::run("/bin/sh", script("echo lost; touch ran"), "taken/x.log", 10s, "Trying"), 0);
  EXPECT_TRUE(fs::exists(root_ / "ran"));
  EXPECT_EQ(Shell::openLog("taken/x.log", std::nullopt, false), std::nullopt);
}

// A refused name is a log that can't be opened: nothing outside the logs folder is touched,
// nothing throws, and the program still runs, its output going nowhere.
TEST_F(ShellTest, LogNamesThatLeaveTheLogsFolderAreRefused) {
  // The folder must exist before the loop, since is_empty at the end throws for a missing path.
  fs::create_directories(logs());
  const std::string outside(100, 'x');
  // At 100 bytes the file is over the trim limit of 10 used below, so a trim that followed
  // "../x.log" would visibly change it, and a rotation would move it to x.log.1.
  writeFile(root_ / "x.log", outside);
  for (const char* name :
       {"", "/tmp/x.log", "../x.log", "sub/../../x.log", "sub/..", "..", "sub/", ".", "sub/."}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Shell::logFile(name), std::nullopt);
    EXPECT_EQ(Shell::openLog(name, "header", true), std::nullopt);
    Shell::rotateLog(name, 2);
    EXPECT_FALSE(Shell::trimLog(name, 10, 5));
    Process started = Shell::launch("/bin/sh", script("touch launched"), name);
    EXPECT_EQ(started.wait(), ExitStatus::exited(0));
    EXPECT_EQ(Shell::run("/bin/sh", script("echo lost; touch ran"), name, 10s, "Trying"), 0);
    EXPECT_TRUE(fs::exists(root_ / "launched"));
    EXPECT_TRUE(fs::exists(root_ / "ran"));
    // Both marks are removed so that the next name has to produce them again.
    fs::remove(root_ / "launched");
    fs::remove(root_ / "ran");
  }
  EXPECT_EQ(readFile(root_ / "x.log"), outside);
  EXPECT_FALSE(fs::exists(root_ / "x.log.1"));
  EXPECT_TRUE(fs::is_empty(logs()));

  // Two dots are refused only as a whole path component, not as part of a name. The path that
  // comes back is the plain join with the logs folder: "./x.log" keeps its dot.
  for (const char* name : {"x..log", "./x.log", "sub/./y.log", "..hidden.log"}) {
    EXPECT_EQ(Shell::logFile(name), logs() / name);
    EXPECT_TRUE(Shell::openLog(name, std::nullopt, false)) << name;
  }
}

TEST_F(ShellTest, ContinuedLogsOverTheLimitAreRotatedFirst) {
  struct Case {
    std::uintmax_t size;
    bool append;
    bool rotated;
  };
  // The limit itself, 16,000,000 bytes, still passes, and one byte more rotates. With `append`
  // false even an oversized log stays where it is.
  for (const Case& c : {Case{16'000'000, true, false}, Case{16'000'001, true, true},
                        Case{16'000'001, false, false}}) {
    SCOPED_TRACE(c.size);
    fs::remove_all(logs());
    writeFile(logs() / "big.log", "");
    fs::resize_file(logs() / "big.log", c.size);
    auto handle = Shell::openLog("big.log", "wine (Next run)", c.append);
    ASSERT_TRUE(handle);
    EXPECT_EQ(fs::exists(logs() / "big.log.1"), c.rotated);
    // Without a rotation the header follows the old contents, so their size is taken off. After
    // one, the new file holds the header alone. Times have a fixed width, so any well-formed one
    // gives the expected length.
    std::uintmax_t headerSize = fs::file_size(logs() / "big.log") - (c.rotated ? 0 : c.size);
    EXPECT_EQ(headerSize, std::string("--- 2026-03-04T05:06:07Z wine (Next run)\n").size());
  }
}

TEST_F(ShellTest, ALogFolderSwappedForALinkOnceHeldIsNeverWrittenThrough) {
  struct Case {
    const char* step;
    std::function<void()> run;
    // What the held folder holds afterwards, by name.
    std::map<std::string, std::string> held;
  };
  const std::string header = "--- <t> wine (Next run)\n";
  const Case cases[] = {
      {"open",
       [] { ASSERT_TRUE(Shell::openLog("game/a.log", "wine (Next run)", true)); },
       {{"a.log", "live\n" + header}}},
      {"rotate", [] { Shell::rotateLog("game/a.log", 2); }, {{"a.log.1", "live\n"}}},
      {"trim",
       [] { EXPECT_TRUE(Shell::trimLog("game/a.log", 2, 5)); },
       // The marker is refused: by then the log's name leads through the link.
       {{"a.log", ""},
        {"a.log.1",
         "--- <t> the last part of game/a.log, trimmed while it was still being written\n"
         "live\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    fs::remove_all(logs());
    writeFile(logs() / "game" / "a.log", "live\n");
    testing::TempDir players;
    writeFile(players / "a.log", "the player's");
    writeFile(players / "a.log.1", "the player's too");
    const fs::path moved = logs() / "moved";
    bool swapped = false;
    // The hook makes the swap at the worst moment: the folder is already held, and its name now
    // leads to the player's folder. Work done through the held folder lands in "moved", while work
    // that looks the name up again would land in the player's files.
    DataFolders::setHeldHook([&](const fs::path& folder) {
      // The swap must happen once only, as a second pass would rename the link itself. Other
      // folders that reach the hook are passed over.
      if (swapped || folder != logs() / "game") return;
      fs::rename(logs() / "game", moved);
      fs::create_directory_symlink(players.path(), logs() / "game");
      swapped = true;
    });
    c.run();
    // The hook refers to locals of this loop pass, so it is taken out before they go.
    DataFolders::setHeldHook({});
    EXPECT_TRUE(swapped);
    // Comparing the names as well as the contents catches an extra file created through the link,
    // such as a new generation.
    EXPECT_EQ(testing::folderNames(players.path()),
              (std::vector<std::string>{"a.log", "a.log.1"}));
    EXPECT_EQ(readFile(players / "a.log"), "the player's");
    EXPECT_EQ(readFile(players / "a.log.1"), "the player's too");
    for (const auto& [name, text] : c.held)
      EXPECT_EQ(withoutTimes(readFile(moved / name)), text) << name;
  }
}

TEST_F(ShellTest, RotationShiftsGenerationsAndDropsTheOldest) {
  writeFile(logs() / "a.log", "live");
  writeFile(logs() / "a.log.1", "one");
  writeFile(logs() / "a.log.2", "two");
  Shell::rotateLog("a.log", 2);
  EXPECT_FALSE(fs::exists(logs() / "a.log"));
  EXPECT_EQ(log("a.log.1"), "live");
  EXPECT_EQ(log("a.log.2"), "one");

  // Without the log itself nothing moves; nor with no generations to keep.
  Shell::rotateLog("a.log", 2);
  EXPECT_EQ(log("a.log.1"), "live");
  writeFile(logs() / "a.log", "new");
  Shell::rotateLog("a.log", 0);
  EXPECT_EQ(log("a.log"), "new");
}

// count lines of width bytes each: the line's number, dots, a line feed.
std::string lines(std::size_t count, std::size_t width) {
  // Each number overwrites as many dots as it has digits, so line n starts at byte n * width and
  // the tests can work out offsets. The width must exceed the digits of the largest number by at
  // least one, for the line feed.
  std::string text(count * width, '.');
  for (std::size_t i = 0; i < count; ++i) {
    std::string number = std::to_string(i);
    text.replace(i * width, number.size(), number);
    text[i * width + width - 1] = '\n';
  }
  return text;
}

TEST_F(ShellTest, TrimKeepsTheTailFromALineBoundaryAndLeavesAMarker) {
  const std::string contents = lines(700'000, 100);  // 70,000,000 bytes
  writeFile(logs() / "steam-client.log", contents);
  writeFile(logs() / "steam-client.log.1", "older");
  // The running client's own append-mode handle.
  auto client = Shell::openLog("steam-client.log", std::nullopt, false);
  ASSERT_TRUE(client);

  ASSERT_TRUE(Shell::trimLog("steam-client.log"));
  // This handle was opened before the trim, yet its text is expected in steam-client.log below the
  // marker. The trim therefore has to empty the file in place: after a rename the client would go
  // on writing into the kept part.
  client->write("written since\n");

  std::string kept = log("steam-client.log.1");
  std::string header = kept.substr(0, kept.find('\n') + 1);
  EXPECT_EQ(withoutTimes(header),
            "--- <t> the last part of steam-client.log, trimmed while it was still being "
            "written\n");
  // The 20 characters after "--- " are the time. The marker in the emptied log must carry the same
  // one as the kept part's header.
  std::string time = header.substr(4, 20);
  std::string tail = kept.substr(header.size());
  // The limit of 8,000,000 bytes is 80,000 lines of 100. The first is given up, which leaves
  // 79,999 lines, or 7,999,900 bytes.
  EXPECT_LE(tail.size(), 8'000'000u);
  // The last 8,000,000 bytes begin with line 620000; a tail that starts inside the file
  // always gives up its first line, whole or not.
  EXPECT_EQ(tail, contents.substr(62'000'100));
  EXPECT_EQ(log("steam-client.log.2"), "older");
  EXPECT_EQ(log("steam-client.log"), "--- " + time +
                                         " trimmed: the lines before are in steam-client.log.1\n"
                                         "written since\n");

  // One entry in the event log.
  std::string events = readFile(Log::fileURL());
  EXPECT_NE(events.find(R"("cat":"engine","event":"log.trimmed","bytes":70000000,)"
                        R"("log":"steam-client.log"})"),
            std::string::npos)
      << events;
}

// While it lives, no file of this process grows past `bytes`: a write beyond fails with
// EFBIG, as on a full disk, whoever runs the test.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    // Passing the limit also raises SIGXFSZ, which by default ends the process. Ignored, it leaves
    // only the failed write for the code under test to handle.
    previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    // Only the soft limit is lowered. The hard one stays, so the destructor can raise the soft
    // limit again without privileges.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    // The signal's handling goes back after the limit, so no write can meet the low limit while
    // the signal would end the process.
    std::signal(SIGXFSZ, previousSignal_);
  }
  // A copy would put the saved limit and signal handling back a second time, possibly in the
  // middle of another one's life.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previousSignal_)(int) = SIG_DFL;
};

TEST_F(ShellTest, TrimThatCantWriteTheKeptPartLosesNoGeneration) {
  const std::string contents = lines(100, 10);
  writeFile(logs() / "t.log", contents);
  writeFile(logs() / "t.log.1", "newer");
  writeFile(logs() / "t.log.2", "older");
  // The second failure shows that repeated attempts don't push the older generations out one by
  // one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    {
      FileSizeLimit full(40);  // shorter than the kept part's header line
      EXPECT_FALSE(Shell::trimLog("t.log", 100, 500));
    }
    EXPECT_EQ(log("t.log"), contents);
    EXPECT_EQ(log("t.log.1"), "newer");
    EXPECT_EQ(log("t.log.2"), "older");
  }
  // The exact set of names also rules out a half-written file left behind by the failed trims.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(logs())) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"t.log", "t.log.1", "t.log.2"}));

  // With room again the trim goes through as usual.
  ASSERT_TRUE(Shell::trimLog("t.log", 100, 500));
  EXPECT_EQ(log("t.log.2"), "newer");
  std::string kept = log("t.log.1");
  EXPECT_EQ(kept.substr(kept.find('\n') + 1), contents.substr(510));  // whole lines only
}

TEST_F(ShellTest, TrimDoesNothingAtOrBelowTheLimitOrOnWhatIsNotARegularFile) {
  writeFile(logs() / "exact.log", "");
  fs::resize_file(logs() / "exact.log", 64'000'000);
  // A log of exactly the default limit, 64,000,000 bytes, is left alone.
  EXPECT_FALSE(Shell::trimLog("exact.log"));
  EXPECT_EQ(fs::file_size(logs() / "exact.log"), 64'000'000u);
  EXPECT_FALSE(fs::exists(logs() / "exact.log.1"));

  EXPECT_FALSE(Shell::trimLog("missing.log"));
  fs::create_directories(logs() / "folder.log");
  // With a limit of 0 size can't be the reason for refusing the folder, nor the link below, whose
  // target has 1,000 bytes: what counts is the kind of file.
  EXPECT_FALSE(Shell::trimLog("folder.log", 0, 10));
  writeFile(root_ / "elsewhere.log", lines(100, 10));
  fs::create_symlink(root_ / "elsewhere.log", logs() / "link.log");
  EXPECT_FALSE(Shell::trimLog("link.log", 0, 10));
  EXPECT_EQ(fs::file_size(root_ / "elsewhere.log"), 1000u);
  EXPECT_FALSE(fs::exists(logs() / "link.log.1"));
}

TEST_F(ShellTest, TrimTailEdges) {
  struct Case {
    std::string contents;
    std::int64_t keep;
    std::string tail;
  };
  // In the first case the last 7 bytes are "b\ncccc\n", and the cut line "b\n" is dropped. In the
  // second they hold no line feed, so dropping up to one would leave nothing and all 7 stay. A
  // negative amount counts as zero.
  for (const Case& c : {Case{"aaaa\nbbbb\ncccc\n", 7, "cccc\n"},    // from the next line
                        Case{"aaaa\nbbbbbbbbbbbb", 7, "bbbbbbb"},   // no line feed: all of it
                        Case{"aaaa\nbbbb\n", 100, "aaaa\nbbbb\n"},  // the whole file
                        Case{"aaaa\nbbbb\n", -3, ""}}) {            // nothing at all
    SCOPED_TRACE(c.contents);
    fs::remove_all(logs());
    writeFile(logs() / "t.log", c.contents);
    ASSERT_TRUE(Shell::trimLog("t.log", 4, c.keep));
    std::string kept = log("t.log.1");
    EXPECT_EQ(kept.substr(kept.find('\n') + 1), c.tail);
  }
}

TEST_F(ShellTest, BackgroundLaunchRunsUnderTheIdlePolicy) {
  Process process = Shell::launch("/bin/sleep", {.arguments = {"30"}}, "idle.log",
                                  {.qos = QualityOfService::background});
  std::string stat = readFile("/proc/" + std::to_string(process.pid()) + "/stat");
  // The program's name stands in brackets and may itself hold spaces or brackets, so the fields
  // are split only after the last ")" and the space behind it.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::vector<std::string> values;
  for (std::string value; fields >> value;) values.push_back(value);
  // The first value read is field 3 of the stat line, so field 41, the scheduling policy, is at
  // index 38.
  EXPECT_EQ(values.at(41 - 3), std::to_string(SCHED_IDLE));
  Shell::stop(process, 1s);
}

TEST(ShellOutput, ReturnsStandardOutputOfAToolWithAFixedEnvironment) {
  testing::ScopedEnv leak("OMBREL_TEST_SECRET", "x");
  EXPECT_EQ(Shell::output("/usr/bin/env", {}), "LC_ALL=C\nPATH=/usr/bin:/bin:/usr/sbin:/sbin\n");
  // Neither the error stream nor the exit status 3 affects the result: output returns what was
  // printed, even by a tool that reports failure.
  EXPECT_EQ(Shell::output("/bin/sh", {"-c", "echo 'caf\xc3\xa9'; echo err >&2; exit 3"}),
            "caf\xc3\xa9\n");
  EXPECT_EQ(Shell::output("/bin/sh", {"-c", "true"}), "");
}

TEST(ShellOutput, OutputThatIsNotUTF8IsAbsent) {
  // The doubled backslashes leave the octal escapes to the printf tool. In order: a byte that
  // UTF-8 never uses, an overlong form, an encoded surrogate, a value above U+10FFFF, and a
  // sequence cut short after valid text.
  for (const char* bytes :
       {"\\377", "\\300\\257", "\\355\\240\\200", "\\364\\220\\200\\200", "ok\\342\\202"}) {
    EXPECT_EQ(Shell::output("/usr/bin/printf", {bytes}), std::nullopt) << bytes;
  }
  EXPECT_EQ(Shell::output("/usr/bin/printf", {"\\360\\237\\216\\256"}), "\xf0\x9f\x8e\xae");
}

TEST(ShellOutput, FailsOnlyWhenTheToolCannotStart) {
  EXPECT_THROW(Shell::output("/nonexistent/ps", {}), std::system_error);
}

}  // namespace
}  // namespace ombrel
