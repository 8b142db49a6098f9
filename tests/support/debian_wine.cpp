/*
 * Builds costly Wine fixtures once, keeps them in a cache folder and gives tests copies or links
 * of them. Each fixture follows the same path: take the cache lock, look for its marker, clear
 * leftovers, make it, then write the marker. The placed engine and the template bottle both start
 * from the shared engine. Asking for an engine or archive also records the current data root, and
 * a test listener later ends the Wine processes found below it through /proc.
 */
#include "support/debian_wine.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "core/paths.h"
#include "platform/file_handle.h"
#include "platform/process.h"
#include "support/test_support.h"

namespace ombrel::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kVersion = "debian-wine";
constexpr auto kBootLimit = std::chrono::minutes(5);

std::string packageVersion(const std::string& package) {
  // A failed query and an empty version both become "none", so the cache key changes once the
  // package is installed.
  std::optional<std::string> version =
      Shell::output("/usr/bin/dpkg-query", {"-W", "-f=${Version}", package});
  return version && !version->empty() ? *version : "none";
}

// Keeps the key a single path component: a version such as "1:8.0~repack-4" becomes
// "1_8.0_repack-4".
std::string fileName(std::string text) {
  for (char& c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '+' || c == '-';
    if (!plain) c = '_';
  }
  return text;
}

// <build folder of this test program>/wine-template/<key>: Wine's packages and the tool.
fs::path cacheFolder() {
  std::error_code error;
  // If the link can't be read the path is empty, and the cache goes to the system's temporary
  // folder instead.
  fs::path build = fs::read_symlink("/proc/self/exe", error).parent_path();
  if (error || build.empty()) build = fs::temp_directory_path();
  const fs::path tool = sourceDir() / "tools/make-engine-archive";
  std::optional<std::string> digest = Shell::output("/usr/bin/sha256sum", {tool.string()});
  // A new package version or an edited tool gives another key, and so another folder: old fixtures
  // are not updated in place but left unused. Twelve digits of the tool's digest are enough to
  // tell its revisions apart.
  const std::string key = "wine64-" + packageVersion("wine64") + "-wine32-" +
                          packageVersion("wine32:i386") + "-tool-" +
                          (digest ? digest->substr(0, 12) : std::string("unknown"));
  return build / "wine-template" / fileName(key);
}

// Holds the cache's lock for its life: one test at a time makes or checks what is shared.
class CacheLock {
 public:
  // The lock belongs to this opening of the file and goes when handle_ closes it. A second
  // CacheLock taken in the same process while one is held opens the file anew and would wait for
  // itself, so a function that holds one must not call another that takes it. O_CLOEXEC keeps
  // programs started meanwhile, such as a Wine server, from inheriting the lock and holding it on.
  explicit CacheLock(const fs::path& folder) {
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    handle_ = FileHandle(::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (handle_) {
      // A signal can interrupt the wait, which is no reason to go on without the lock.
      while (::flock(handle_.fd(), LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }

 private:
  FileHandle handle_;
};

// The marker sits beside the item, not in it: "engine" has "engine.ready". The item's own
// existence proves nothing, since a run that was stopped midway leaves a partial folder.
bool ready(const fs::path& item) {
  std::error_code error;
  fs::path marker = item;
  marker += ".ready";
  return fs::exists(marker, error);
}

// Call this last, once the item is complete and while the cache lock is still held.
void markReady(const fs::path& item) {
  fs::path marker = item;
  marker += ".ready";
  writeFile(marker, "");
}

// Leaves a marker where it is. The callers clear an item after finding it without one, or a folder
// that has none.
void clear(const fs::path& item) {
  std::error_code ignored;
  fs::remove_all(item, ignored);
}

// Runs an engine program for the template; nullopt when it exits with 0.
std::optional<std::string> runForTemplate(const fs::path& program,
                                          std::vector<std::string> arguments,
                                          const Shell::Environment& environment,
                                          const std::string& log) {
  // A program that can't be started or runs over the limit is reported as text like a bad exit
  // status, so the caller has one failure path to clean up after.
  try {
    const std::int32_t status =
        Shell::run(program, {.arguments = std::move(arguments), .environment = environment}, log,
                   kBootLimit, "Making the template bottle");
    if (status == 0) return std::nullopt;
    return program.filename().string() + " exited with " + std::to_string(status) + "\n" +
           readFile(Shell::logFile(log).value());
  } catch (const std::exception& error) {
    return error.what();
  }
}

// One budget for a whole endBottleSessions() call, shared by the quitting servers and the killing
// that follows.
constexpr auto kSessionEndLimit = std::chrono::seconds(20);

struct WineProcess {
  pid_t pid = 0;
  fs::path executable;
  std::map<std::string, std::string> environment;
};

// Compares whole path components, without touching the disk, so it still works once the root is
// deleted. For root /tmp/a, /tmp/a/b gives "b" and passes, while /tmp/ab gives "../ab" and fails,
// though it begins with the same text. The root itself gives "." and passes.
bool isBelow(const fs::path& path, const fs::path& root) {
  const fs::path relative = path.lexically_normal().lexically_relative(root.lexically_normal());
  return !relative.empty() && *relative.begin() != "..";
}

// The running processes whose WINEPREFIX lies below `root`, read from /proc (a zombie has
// no environment left and is not among them).
std::vector<WineProcess> wineProcesses(const fs::path& root) {
  std::vector<WineProcess> found;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    pid_t pid = 0;
    const auto [end, failed] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // The whole name must be a number, which drops entries such as "self". The test program is
    // left out too, so that it can't end itself.
    if (failed != std::errc() || end != name.data() + name.size() || pid == ::getpid()) continue;
    const std::string block = readFile(entry.path() / "environ");
    WineProcess process{.pid = pid, .executable = {}, .environment = {}};
    // The block is a run of NAME=value items with a zero byte after each; the minimum covers a
    // last item without one. For "A=1", zero, "B=2", the first stop is 3 and the second is the
    // block's size, 7.
    for (std::size_t at = 0; at < block.size();) {
      const std::size_t stop = std::min(block.find('\0', at), block.size());
      const std::string item = block.substr(at, stop - at);
      // Split at the first equals sign, as a value may hold more of them (WINEDLLOVERRIDES does).
      if (const std::size_t equals = item.find('='); equals != std::string::npos)
        process.environment.emplace(item.substr(0, equals), item.substr(equals + 1));
      at = stop + 1;
    }
    const auto prefix = process.environment.find("WINEPREFIX");
    if (prefix == process.environment.end() || !isBelow(prefix->second, root)) continue;
    // An unreadable link leaves the path empty. Such a process is still listed and can be killed,
    // but it isn't taken for a server.
    process.executable = fs::read_symlink(entry.path() / "exe", error);
    found.push_back(std::move(process));
  }
  return found;
}

// The data roots of the tests that asked for the engine, and the listener that ends what
// is left in them once each test has ended.
class SessionSweep final : public ::testing::EmptyTestEventListener {
 public:
  static void remember(const fs::path& root) {
    // The listener is added once, when the first root is remembered, so a program whose tests
    // never ask for the engine runs without it.
    static SessionSweep* sweep = [] {
      auto* made = new SessionSweep;
      // The listeners own it from here.
      ::testing::UnitTest::GetInstance()->listeners().Append(made);
      return made;
    }();
    std::scoped_lock guard(sweep->lock_);
    sweep->roots_.insert(root);
  }

  // Googletest calls this after the fixture is destroyed, when the environment may name another
  // data root or none. That is why the path was stored while the test ran.
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::set<fs::path> roots;
    {
      std::scoped_lock guard(lock_);
      // Taken out in one step, so the lock isn't held through a sweep that can last many seconds,
      // and the next test starts with an empty set.
      roots.swap(roots_);
    }
    for (const fs::path& root : roots) {
      if (wineProcesses(root).empty()) continue;
      std::fprintf(stderr, "Ending the Wine programs left running in %s\n", root.c_str());
      endBottleSessions(root);
    }
  }

 private:
  std::mutex lock_;
  std::set<fs::path> roots_;
};

void rememberDataRoot() {
  const char* dataRoot = std::getenv("OMBREL_DATA_ROOT");
  // Without a data root there is nothing to sweep.
  if (dataRoot && *dataRoot) SessionSweep::remember(dataRoot);
}

}  // namespace

std::vector<pid_t> wineProcessesBelow(const fs::path& root) {
  std::vector<pid_t> pids;
  for (const WineProcess& process : wineProcesses(root)) pids.push_back(process.pid);
  return pids;
}

void endBottleSessions(const fs::path& root) {
  const auto deadline = std::chrono::steady_clock::now() + kSessionEndLimit;
  // Each server quits, and kills its programs as it goes.
  for (const WineProcess& process : wineProcesses(root)) {
    // Matched by the start of the name, which also takes a server called wineserver64.
    if (!process.executable.filename().string().starts_with("wineserver")) continue;
    try {
      // The server to stop is found through WINEPREFIX, so the command gets the environment of the
      // very process it is to end.
      Process quit = Process::start({.executable = process.executable,
                                     .arguments = {"-k"},
                                     .environment = process.environment});
      while (quit.isRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // Past the deadline the quit command itself may still be running; killing it keeps wait()
      // from blocking.
      quit.kill();
      quit.wait();
    } catch (const std::exception&) {
      // Its prefix may be gone already; what is left is killed below.
    }
  }
  // What a server left, or what runs without one, by force.
  while (std::chrono::steady_clock::now() < deadline) {
    // Listed anew each round, since a killed process takes a moment to go and a dying program may
    // have started another.
    const std::vector<pid_t> left = wineProcessesBelow(root);
    if (left.empty()) return;
    for (pid_t pid : left) ::kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool debianWineInstalled() {
  for (const char* needed : {"/usr/lib/wine/wine64", "/usr/bin/jq", "/usr/bin/dpkg-query"}) {
    if (!fs::exists(needed)) return false;
  }
  return true;
}

bool debianWine32Installed() { return fs::exists("/usr/lib/wine/wine"); }

std::optional<std::string> makeEngineArchive(const Shell::Options& options,
                                             const std::string& label,
                                             std::chrono::milliseconds timeout) {
  if (!debianWineInstalled()) return "Debian's wine64 (or jq) is not installed.";
  constexpr const char* log = "make-engine-archive.log";
  try {
    const std::int32_t status =
        Shell::run(sourceDir() / "tools/make-engine-archive", options, log, timeout, label);
    if (status == 0) return std::nullopt;
    return "make-engine-archive exited with " + std::to_string(status) + ":\n" +
           readFile(Shell::logFile(log).value());
  } catch (const std::exception& error) {
    return std::string("make-engine-archive could not run: ") + error.what();
  }
}

std::optional<DebianEngine> sharedDebianEngine(std::string& why, bool only64Bit) {
  // Comes before the early returns, so the root is remembered whatever the outcome.
  rememberDataRoot();
  if (!debianWineInstalled()) {
    why = "Debian's wine64 (or jq) is not installed.";
    return std::nullopt;
  }
  const fs::path cache = cacheFolder();
  // Held until the function returns, so the check, the making and the marker are one step to other
  // tests.
  CacheLock lock(cache);
  // The two variants have separate folders and markers, so a test that wants one can't be handed
  // the other.
  const fs::path folder = cache / (only64Bit ? "engine-64-bit" : "engine");
  if (!ready(folder)) {
    clear(folder);
    // The same version names the engine in placedDebianEngine(), so the two must stay equal.
    std::vector<std::string> arguments = {"--folder", folder.string(), "--version", kVersion};
    if (only64Bit) arguments.emplace_back("--64-bit-only");
    if (auto failed = makeEngineArchive({.arguments = arguments, .directory = cache},
                                        "Making the shared engine folder")) {
      // Drops the partial folder at once; with no marker written, the next test that asks tries
      // again.
      clear(folder);
      why = "The engine can't be made here: " + *failed;
      return std::nullopt;
    }
    markReady(folder);
  }
  std::error_code error;
  // Read from the folder itself and not from the installed packages, so it is right for the 64-bit
  // variant as well.
  const bool has32Bit = fs::exists(folder / "lib/i386-linux-gnu/wine/i386-unix/ntdll.so", error);
  return DebianEngine{folder, has32Bit};
}

std::optional<fs::path> sharedDebianArchive(std::string& why) {
  rememberDataRoot();
  if (!debianWineInstalled()) {
    why = "Debian's wine64 (or jq) is not installed.";
    return std::nullopt;
  }
  const fs::path cache = cacheFolder();
  CacheLock lock(cache);
  const fs::path folder = cache / "archive";
  if (!ready(folder)) {
    clear(folder);
    // The archive and engines.json go into one folder, so a single marker covers both.
    if (auto failed = makeEngineArchive({.arguments = {"--output", folder.string(), "--engines",
                                                       (folder / "engines.json").string()},
                                         .directory = cache},
                                        "Making the shared engine archive")) {
      clear(folder);
      why = "The engine archive can't be made here: " + *failed;
      return std::nullopt;
    }
    markReady(folder);
  }
  return folder;
}

bool placeEngine(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::create_directories(to.parent_path(), error);
  // Hard links make this quick and small, but a linked file is the shared file: a test that writes
  // into one in place changes it for all. Replacing the file is harmless to the others.
  fs::copy(from, to,
           fs::copy_options::recursive | fs::copy_options::copy_symlinks |
               fs::copy_options::create_hard_links,
           error);
  if (!error) return true;
  // Links fail across file systems, perhaps after part of the tree was made. That part goes first,
  // or the plain copy would stop at files that already exist.
  fs::remove_all(to, error);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  return !error;
}

std::optional<DebianEngine> placedDebianEngine(std::string& why) {
  std::optional<DebianEngine> shared = sharedDebianEngine(why);
  // No shared engine is a reason to skip, so nothing is reported here; a failed placement below is
  // reported as a test failure.
  if (!shared) return std::nullopt;
  const std::optional<fs::path> placed = Paths::runtime(kVersion);
  if (!placed || !placeEngine(shared->folder, *placed)) {
    why = "The engine couldn't be placed in the data root.";
    ADD_FAILURE() << why;
    return std::nullopt;
  }
  return DebianEngine{*placed, shared->has32Bit};
}

std::optional<DebianEngine> placedDebianEngineAndBottle(const fs::path& prefix, std::string& why) {
  std::optional<DebianEngine> engine = placedDebianEngine(why);
  if (!engine || !copyTemplateBottle(prefix, why)) return std::nullopt;
  return engine;
}

bool copyTemplateBottle(const fs::path& prefix, std::string& why) {
  // Must come before the lock below, because sharedDebianEngine() takes the same one.
  std::optional<DebianEngine> engine = sharedDebianEngine(why);
  if (!engine) return false;
  const fs::path cache = cacheFolder();
  // Made as the app makes a bottle: its user is "player".
  const fs::path made = cache / "prefix-player";
  {
    // Covers the making alone. A finished template isn't written to again, so tests can copy it
    // side by side.
    CacheLock lock(cache);
    if (!ready(made)) {
      clear(made);
      const fs::path home = cache / "home";
      // Made afresh together with the prefix, whose user folders link into it.
      clear(home);
      fs::create_directories(home);
      Shell::Environment environment = wineEnvironment(made, home);
      environment["USER"] = "player";
      if (auto failed = runForTemplate(engine->folder / "bin/wine", {"wineboot", "-i"}, environment,
                                       "template-wineboot.log")) {
        why = "The template bottle can't be made here: " + *failed;
        clear(made);
        return false;
      }
      // wineboot can return while the server still runs. The server writes the registry files as
      // it exits, so a copy taken earlier could miss them.
      if (auto failed = runForTemplate(engine->folder / "bin/wineserver", {"-w"}, environment,
                                       "template-wineboot-wait.log")) {
        why = "The template bottle's Wine server didn't end: " + *failed;
        clear(made);
        return false;
      }
      markReady(made);
    }
  }
  std::error_code error;
  fs::create_directories(prefix.parent_path(), error);
  // Skipped when the parent couldn't be made, so the message below gives that first error.
  if (!error) {
    fs::copy(made, prefix, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  }
  if (error) {
    why = "The template bottle couldn't be copied: " + error.message();
    return false;
  }
  // Wine linked the user's Documents, Desktop and the rest to the template's home: a copy
  // that kept them would have every test's games save into one folder. Each copy links them to
  // the home its own data root gives Wine, as a bottle the app makes has them.
  const char* dataRoot = std::getenv("OMBREL_DATA_ROOT");
  // Without a data root the home goes beside the prefix: /tmp/t/bottle gets /tmp/t/bottle-home.
  const fs::path home = dataRoot && *dataRoot ? fs::path(dataRoot) / "home"
                                              : prefix.parent_path() / (prefix.filename().string() + "-home");
  const fs::path templateHome = cache / "home";
  for (const auto& user : fs::directory_iterator(prefix / "drive_c/users", error)) {
    for (const auto& entry : fs::directory_iterator(user.path(), error)) {
      if (!entry.is_symlink()) continue;
      const fs::path target = fs::read_symlink(entry.path(), error);
      // A link to <cache>/home/Documents gives "Documents" and is moved to <home>/Documents. A
      // target outside the template's home gives a path that starts with ".." and its link stays
      // as it is.
      const fs::path below = target.lexically_relative(templateHome);
      if (error || below.empty() || below.string().starts_with("..")) continue;
      fs::create_directories(home / below, error);
      // Removes the link, not the folder it leads to, which the other copies still come from.
      fs::remove(entry.path(), error);
      fs::create_directory_symlink(below == "." ? home : home / below, entry.path(), error);
      if (error) {
        why = "The template bottle's links couldn't be moved to the test's home: " + error.message();
        return false;
      }
    }
  }
  return true;
}

// USER is not among these variables; copyTemplateBottle() adds it for the template, whose user
// name has to be fixed.
Shell::Environment wineEnvironment(const fs::path& prefix, const fs::path& home) {
  return {{"WINEPREFIX", prefix.string()},
          {"HOME", home.string()},
          {"PATH", "/usr/bin:/bin"},
          {"LANG", "C.UTF-8"},
          {"WINEDEBUG", "-all"},
          {"WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d"}};
}

}  // namespace ombrel::testing
