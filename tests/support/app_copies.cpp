/*
 * Starts copies of the app with an environment built from scratch, keeps a record of each one's
 * process number, standard error and sanitizer reports, and turns these into text for a test's
 * failure. start() adds the record that report(), errors() and the destructor later look up by
 * process number; a record that report() has shown is passed over by the destructor. The free
 * functions watch a copy from outside, through its windows on an X display and its open files
 * under /proc, mostly polled with eventually(). The probe engines give a copy something to wait on
 * until the test calls end().
 */
#include "support/app_copies.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <utility>

#include "base/log.h"
#include "launch/instance_lock.h"
#include "platform/file_handle.h"
#include "platform/window_list.h"
#include "support/xdotool.h"

namespace ombrel::testing {

namespace fs = std::filesystem;

// The condition is tried before the clock is read, so one that already holds succeeds even with a
// limit of zero. It is also tried once more after the last sleep, so a wait can pass its limit by
// some 50 ms plus the time the condition itself takes.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::string contents(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string threadStacks(pid_t pid) {
  const fs::path gdb = "/usr/bin/gdb";
  std::error_code missing;
  if (!fs::exists(gdb, missing)) return {};
  TempDir folder;
  const fs::path out = folder / "stacks";
  // One descriptor serves as both standard output and standard error, so the two share a file
  // position and gdb's messages land among its stacks instead of over them.
  const FileHandle written(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!written) return {};
  try {
    Process looking = Process::start(
        {.executable = gdb,
         .arguments = {"-p", std::to_string(pid), "-batch", "-ex", "thread apply all bt 25"},
         .standardOutput = written.fd(),
         .standardError = written.fd(),
         .lifetime = ChildLifetime::endsWithApp});
    // gdb on a busy machine: a bound only a hang reaches.
    if (!eventually([&] { return !looking.isRunning(); }, std::chrono::seconds(90))) {
      // What gdb wrote before it was ended is still returned below.
      looking.kill();
      looking.wait();
    }
  } catch (const std::exception&) {
    // A gdb that can't be started costs only the stacks: the text is meant for a failure's message
    // and must not put an error of its own in its place.
    return {};
  }
  return contents(out);
}

// The runtime folder is handed to the copies as XDG_RUNTIME_DIR, which has to be accessible to its
// owner alone, mode 0700.
AppCopies::AppCopies(fs::path program) : program_(std::move(program)) {
  std::error_code ignored;
  fs::permissions(runtime_.path(), fs::perms::owner_all, ignored);
}

AppCopies::~AppCopies() {
  // Ended before the reports are read, so that its files no longer grow. Copies that start()
  // returned to a test are the test's to end.
  if (first_) {
    first_->kill();
    first_->wait();
  }
  for (const Copy& copy : copies_) {
    // report() has already put this copy's text into a message; judging it here would tell of the
    // same end twice.
    if (copy.shown) continue;
    std::string reports;
    for (const fs::path& file : reportFiles(copy))
      reports += file.filename().string() + ":\n" + contents(file);
    // Read as well as the report files, because UndefinedBehaviorSanitizer's errors are found only
    // here.
    const std::string errors = copy.errors.empty() ? std::string() : contents(copy.errors);
    // A warning (a stack switch the runtime noted) ends nothing; an error ended the copy.
    if (reports.find("ERROR: ") != std::string::npos ||
        errors.find("runtime error:") != std::string::npos ||
        errors.find("Sanitizer: ") != std::string::npos) {
      ADD_FAILURE() << "a sanitizer ended the copy " << copy.pid
                    << " (or a program of it) and no failure showed it\n"
                    << reports << "its standard error:\n"
                    << errors;
    } else if (!reports.empty()) {
      std::cout << "a sanitizer's note from the copy " << copy.pid << ":\n" << reports << "\n";
    }
  }
}

namespace {

// The options the tests themselves run with, then the copies' own: the sanitizers' parsers
// take the last of a name given twice.
std::string sanitizerOptions(const char* variable, const std::string& own) {
  const char* kept = std::getenv(variable);
  // Unset and empty are treated alike, so the result never begins with a stray colon. Kept
  // "detect_leaks=1" and own "detect_leaks=0" give "detect_leaks=1:detect_leaks=0", and the copy's
  // 0 wins.
  if (kept == nullptr || *kept == '\0') return own;
  return std::string(kept) + ":" + own;
}

}  // namespace

// Nothing of the test's environment is passed on except the sanitizer options. The order is the
// rule of precedence: the fixed values, then the scene and display, and the caller's changes last,
// so a change can override even DISPLAY.
std::map<std::string, std::string> AppCopies::environment(const Start& start,
                                                          const fs::path& reports) const {
  std::map<std::string, std::string> values{
      {"PATH", "/usr/bin:/bin"},
      {"HOME", root_.path().string()},
      {"OMBREL_DATA_ROOT", root_.path().string()},
      {"XDG_RUNTIME_DIR", runtime_.path().string()},
      {"QT_QPA_PLATFORM", "offscreen"},
      {"OMBREL_OFFLINE", "1"},
      {"TZ", "UTC"},
      {"LC_ALL", "C.UTF-8"},
      // A copy that hands over ends through exit() with its application object alive.
      {"ASAN_OPTIONS",
       sanitizerOptions("ASAN_OPTIONS", "detect_leaks=0:log_path=" + reports.string() +
                                            ":exitcode=" + std::to_string(addressSanitizerStatus))},
      {"UBSAN_OPTIONS",
       sanitizerOptions("UBSAN_OPTIONS",
                        "print_stacktrace=1:log_path=" + reports.string() +
                            ":exitcode=" + std::to_string(undefinedSanitizerStatus))},
      // A desktop session has its bus. Without one, libdbus would fork to autolaunch a bus
      // from inside Qt's accessibility start-up, which can hang a copy in a sanitizer build.
      {"DBUS_SESSION_BUS_ADDRESS",
       bus_.unavailable() ? "unix:path=" + (runtime_ / "bus").string() : bus_.address()},
  };
  if (start.scene) values["OMBREL_SCENE"] = *start.scene;
  if (start.display) {
    values["QT_QPA_PLATFORM"] = "xcb";
    values["DISPLAY"] = *start.display;
  }
  // A name with no value is removed: {"OMBREL_OFFLINE", nullopt} starts the copy without that
  // variable, while an empty string would leave it set but empty.
  for (const auto& [name, value] : start.changes) {
    if (value) {
      values[name] = *value;
    } else {
      values.erase(name);
    }
  }
  return values;
}

// Names are numbered by the records kept so far, so the first copy writes to copy-1-stderr.txt.
// The record is added only once the process has started; a start that throws leaves none, and the
// next one takes the same number and empties the file.
Process AppCopies::start(const Start& start) {
  const std::string name = "copy-" + std::to_string(copies_.size() + 1);
  Copy copy{.pid = 0, .errors = {}, .reports = kept_ / (name + "-sanitizer"), .shown = false};
  FileHandle errors;
  // A descriptor from the caller leaves `copy.errors` empty, which report() and errors() read as
  // output they can't show.
  if (start.standardError < 0) {
    copy.errors = kept_ / (name + "-stderr.txt");
    errors =
        FileHandle(::open(copy.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!errors) throw std::runtime_error("Could not make a file for a copy's standard error.");
  }
  Process::Options options;
  options.executable = program_;
  options.arguments = start.arguments;
  options.environment = environment(start, copy.reports);
  // `errors` has to stay open until Process::start has returned, which is why it is declared
  // outside the block that opens it.
  options.standardError = errors ? errors.fd() : start.standardError;
  options.lifetime = ChildLifetime::endsWithApp;
  Process process = Process::start(options);
  copy.pid = process.pid();
  copies_.push_back(std::move(copy));
  return process;
}

// Gives a pointer into `copies_`, good only until the next start() adds a record, since growing
// the vector may move its elements. Null for a process that start() didn't make.
const AppCopies::Copy* AppCopies::copyOf(pid_t pid) const {
  // The latest first: a number an ended copy had may be a later one's.
  for (auto copy = copies_.rbegin(); copy != copies_.rend(); ++copy)
    if (copy->pid == pid) return &*copy;
  return nullptr;
}

AppCopies::Copy* AppCopies::copyOf(pid_t pid) {
  // The cast is sound because this overload is only called on an object that isn't const.
  return const_cast<Copy*>(std::as_const(*this).copyOf(pid));
}

// A sanitizer adds the writing process's number to the log path, so one copy can leave several
// files when programs it started wrote reports too. A folder that can't be read gives an empty
// list.
std::vector<fs::path> AppCopies::reportFiles(const Copy& copy) {
  const std::string prefix = copy.reports.filename().string() + ".";
  std::vector<fs::path> files;
  std::error_code unreadable;
  for (const auto& entry : fs::directory_iterator(copy.reports.parent_path(), unreadable))
    if (entry.path().filename().string().starts_with(prefix)) files.push_back(entry.path());
  // A directory is listed in no set order; sorting keeps the messages steady. The order is that of
  // text, so a name ending in 1000 comes before one ending in 999.
  std::sort(files.begin(), files.end());
  return files;
}

std::string AppCopies::describe(const std::optional<ExitStatus>& status) {
  if (!status) return "still running";
  // Asked before the numbers are compared: `number` holds the signal for a copy that was
  // signalled, and only otherwise an exit status.
  if (status->wasSignalled()) return "ended by signal " + std::to_string(status->number);
  if (status->number == addressSanitizerStatus)
    return "ended by AddressSanitizer (" + std::to_string(status->number) + ")";
  if (status->number == undefinedSanitizerStatus)
    return "ended by UndefinedBehaviorSanitizer (" + std::to_string(status->number) + ")";
  return "exited " + std::to_string(status->number);
}

std::string AppCopies::report(Process& copy) {
  std::ostringstream out;
  out << "the copy " << copy.pid() << ": " << describe(copy.exitStatus());
  Copy* kept = copyOf(copy.pid());
  if (kept == nullptr) return out.str() + "; it is not one of these copies";
  // From here on the destructor leaves this copy alone, so the returned text has to reach a
  // message, or a sanitizer's error would go unseen.
  kept->shown = true;
  const std::vector<fs::path> files = reportFiles(*kept);
  if (files.empty()) out << "; no AddressSanitizer report";
  for (const fs::path& file : files)
    out << "\nsanitizer report " << file.filename().string() << ":\n" << contents(file);
  if (kept->errors.empty()) {
    out << "\nits standard error went to the test's own file";
  } else {
    const std::string errors = contents(kept->errors);
    out << "\nits standard error:" << (errors.empty() ? " none" : "\n" + errors);
  }
  return out.str();
}

// Unlike report(), this doesn't mark the copy as shown: a test may read the text, and the
// destructor still judges it.
std::string AppCopies::errors(const Process& copy) const {
  const Copy* kept = copyOf(copy.pid());
  return kept == nullptr || kept->errors.empty() ? std::string() : contents(kept->errors);
}

::testing::AssertionResult AppCopies::endedWith(Process& copy, ExitStatus expected) {
  // A copy without a status yet never equals `expected` and is described as still running, so a
  // test lets it end first, for instance with finish().
  if (copy.exitStatus() == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "expected the copy to have " << describe(expected) << "; " << report(copy);
}

// Waits in two steps, first for the lock on the data folder and then for the log line saying that
// the copy listens. A second copy started between the two could find the folder taken and nobody
// answering yet.
void AppCopies::startFirst(std::optional<std::string> display) {
  first_.emplace(start({.arguments = {}, .scene = {}, .standardError = -1, .display = display}));
  ASSERT_TRUE(eventually([&] {
    return InstanceLock::isHeldByAnotherCopy(root_ / ".instance.lock");
  })) << "the first copy never took the lock";
  ASSERT_TRUE(eventually([&] { return log().find("channel.listening") != std::string::npos; }))
      << log();
}

// A copy that had to be killed gives none rather than its signal, so a caller can tell a copy that
// hung from one that ended by a signal of its own.
std::optional<ExitStatus> AppCopies::finish(Process& copy) {
  if (!eventually([&] { return !copy.isRunning(); })) {
    copy.kill();
    copy.wait();
    return std::nullopt;
  }
  return copy.wait();
}

fs::path AppCopies::logFile() const { return root_ / "logs" / std::string(Log::fileName); }

std::set<std::string> shownWindows(const std::string& display, pid_t pid) {
  std::set<std::string> found;
  // Both conditions at once: without --all, any window with a name would do.
  const XdotoolRun run = xdotool(
      display, {"search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", "."});
  if (!run.ok()) return found;
  // One window id to a line. The ids are kept as text in a set, which lets a caller compare the
  // windows before and after an action.
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) found.insert(line);
  return found;
}

bool showsWindowOfSize(const std::string& display, pid_t pid, double width, double height) {
  // A list that can't be had counts as no window, so a caller that polls simply tries again.
  const std::optional<std::vector<WindowInfo>> windows = X11WindowList(display).windows();
  if (!windows) return false;
  return std::any_of(windows->begin(), windows->end(), [&](const WindowInfo& window) {
    // The bounds are tested for presence before they are read. Both limits are inclusive: a window
    // 1060 wide meets a width of 1060.
    return window.ownerPID == static_cast<std::int64_t>(pid) && window.isOnscreen == true &&
           window.bounds && window.bounds->width >= width && window.bounds->height >= height;
  });
}

// Each entry in the process's fd folder is a link to the open file. The link's text is compared
// with `file` as it stands, so the path has to be absolute and free of symbolic links. A process
// that has ended has no such folder, which gives false.
bool holdsOpen(pid_t pid, const fs::path& file) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    // A descriptor may be closed between the listing and this read; the link then reads as an
    // empty path and the search goes on.
    std::error_code unreadable;
    if (fs::read_symlink(entry.path(), unreadable) == file) return true;
  }
  return false;
}

namespace {

// Writes a list of one release, with `id` as both its id and its version. Both texts go into the
// JSON unescaped, so they must hold no quote or backslash.
void writeReleases(const HeldProbeEngine& engine, const std::string& id, const std::string& title) {
  std::ofstream(engine.releases) << R"([{"features":[],"id":")" << id
                                 << R"(","installedBytes":1048576,)"
                                 << R"("runtimeArchive":"engine.tar.gz","runtimeSHA256":")"
                                 << std::string(64, '0') << R"(","runtimeVersion":")" << id
                                 << R"(",)"
                                 << R"("title":")" << title << R"("}])";
}

}  // namespace

HeldProbeEngine heldProbeEngine(const fs::path& folder, const std::string& id,
                                const std::string& title) {
  HeldProbeEngine engine{.archive = folder / "engine.tar.gz",
                         .releases = folder / "engines.json",
                         .held = folder / "engine.tar.gz",
                         .lock = {},
                         .cannotHold = {}};
  // Makes the file, empty, since resize_file can only change one that exists.
  std::ofstream(engine.archive).close();
  // Past the file-size limit the resize would end the test program by SIGXFSZ.
  rlimit limit{};
  // Only a finite limit below the size counts. With a limit of 100 GiB against the 256 GiB needed,
  // the archive stays empty and `cannotHold` gives the reason.
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < HeldProbeEngine::heldBytes) {
    engine.cannotHold = "the file-size limit of " + std::to_string(limit.rlim_cur) +
                        " bytes is below the archive of holes the stop needs to read through (" +
                        std::to_string(HeldProbeEngine::heldBytes) + " bytes)";
  } else {
    // Growing a file this way writes no data: the new range reads as zeros and, on a file system
    // with sparse files, takes up no blocks.
    fs::resize_file(engine.archive, HeldProbeEngine::heldBytes);
  }
  writeReleases(engine, id, title);
  return engine;
}

// Here `held` is the lock file and not the archive, so holdsOpen() looks for a start that has
// opened the lock. The lock is taken before this returns, so no copy started afterwards can get it
// first.
HeldProbeEngine lockedProbeEngine(const fs::path& folder, const fs::path& dataRoot,
                                  const std::string& id, const std::string& title) {
  // The engine folder as the app makes it: the owner's alone.
  const fs::path runtimes = dataRoot / "runtimes";
  fs::create_directories(runtimes);
  fs::permissions(runtimes, fs::perms::owner_all);
  HeldProbeEngine engine{.archive = folder / "engine.tar.gz",
                         .releases = folder / "engines.json",
                         .held = runtimes / ".install.lock",
                         .lock = {},
                         .cannotHold = {}};
  std::ofstream(engine.archive).close();
  writeReleases(engine, id, title);
  // A flock belongs to the open file and is shared by descriptors inherited from it. O_CLOEXEC
  // keeps it out of the programs the test starts; otherwise a copy could keep the lock held after
  // end() closed it here.
  const int fd = ::open(engine.held.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // LOCK_NB makes a lock held by somebody else a failure at once instead of a wait without end.
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ADD_FAILURE() << "the engine folder's lock couldn't be taken: " << std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return engine;
  }
  // Copies of the engine share this one descriptor, and the last of them to go closes it. A value
  // of -1 says that end() has already done so; closing the number again could hit a file opened
  // since.
  engine.lock = std::shared_ptr<int>(new int(fd), [](int* held) {
    if (*held >= 0) ::close(*held);
    delete held;
  });
  return engine;
}

// Meant for the `changes` of a start, where these values are set over the copy's others.
std::map<std::string, std::optional<std::string>> HeldProbeEngine::environment() const {
  return {{"OMBREL_ENGINE_RELEASES", releases.string()},
          {"OMBREL_RUNTIME_ARCHIVE", archive.string()}};
}

void HeldProbeEngine::end() const {
  // Closing the only descriptor gives up the lock. The -1 is written through the shared pointer,
  // so each copy of the engine sees it, and a second call does nothing.
  if (lock) {
    if (*lock >= 0) ::close(*lock);
    *lock = -1;
    return;
  }
  // Cuts the archive to nothing, so a reader anywhere in it meets the end of the file at its next
  // read.
  fs::resize_file(archive, 0);
}

void startPlayingOnHeldEngine(AppCopies& copies, const HeldProbeEngine& engine,
                              const std::string& link, const std::string& display) {
  // Kept as the first copy, so the destructor of `copies` ends it even when a check below fails.
  copies.first().emplace(copies.start({.arguments = {link},
                                       .scene = {},
                                       .standardError = -1,
                                       .display = display,
                                       .changes = engine.environment()}));
  Process& first = *copies.first();
  ASSERT_TRUE(eventually([&] {
    // The start after the link's press: the start-up's own look at the engine folder opens
    // its lock for a moment too.
    const bool pressed = !engine.lock || copies.log().find("game-link.press") != std::string::npos;
    // A copy that ended also stops the wait, which would otherwise run to its full limit; the
    // check after it tells the two outcomes apart.
    return (pressed && holdsOpen(first.pid(), engine.held)) || !first.isRunning();
  })) << "the game's start was never held by its engine\n"
      << copies.log();
  ASSERT_TRUE(first.isRunning()) << copies.report(first) << "\n" << copies.log();
}

void pressQuitForItsQuestion(AppCopies& copies, const std::string& display, Process& copy,
                             std::string& question) {
  // The windows shown before the keys are pressed: the question is recognized only by not being
  // among them, so this has to come first.
  const std::set<std::string> before = shownWindows(display, copy.pid());
  ASSERT_FALSE(before.empty()) << "the copy shows no window\n" << copies.log();
  // Focus first, then the keys to the focused window through the X server's test input: keys
  // sent to the window itself fail once what they start has closed it.
  const XdotoolRun focus = xdotool(display, {"windowfocus", "--sync", *before.begin()});
  ASSERT_TRUE(focus.ok()) << "the app's window couldn't take the focus: " << focus.failure;
  // --clearmodifiers lifts any modifier keys held at that moment, so the app sees Ctrl+Q and
  // nothing more.
  const XdotoolRun press = xdotool(display, {"key", "--clearmodifiers", "ctrl+q"});
  ASSERT_TRUE(press.ok()) << "Ctrl+Q couldn't be pressed on the app's window: " << press.failure;
  // A value left from an earlier call would end the wait below at once.
  question.clear();
  ASSERT_TRUE(eventually([&] {
    for (const std::string& window : shownWindows(display, copy.pid()))
      if (!before.contains(window)) question = window;
    return !question.empty() || !copy.isRunning();
  })) << "the quit asked nothing\n"
      << copies.log();
  // The wait also ends when the copy does, so an empty text here means that it quit without a
  // question.
  ASSERT_FALSE(question.empty()) << "the copy ended without asking\n" << copies.log();
}

}  // namespace ombrel::testing
