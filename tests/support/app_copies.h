// Copies of the built app run as processes of their own over one data folder of the test's,
// as a desktop session would start them: a private runtime folder and session bus, offscreen
// unless a display is named, no network.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/data_root.h"
#include "support/private_bus.h"
#include "support/test_support.h"

namespace ombrel::testing {

// Waits, at most `limit`, for the condition; copies start and end in their own time. A start
// of the sanitizer build on a machine loaded far past its cores has taken over 30 s, so the
// bound is wide: a wait that is met ends at once.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(120));

// A whole file's text; empty when it can't be read.
std::string contents(const std::filesystem::path& file);

// Where each thread of the process stands, from gdb, for a failure's message: what a copy that
// holds its window or its quit waits on. Empty where gdb isn't installed.
std::string threadStacks(pid_t pid);

class AppCopies {
 public:
  struct Start {
    std::vector<std::string> arguments;
    std::optional<std::string> scene;
    // Where the copy's standard error goes; -1: a file of the copy's own, shown in its report.
    int standardError = -1;
    // An X display to run on instead of offscreen.
    std::optional<std::string> display;
    // Variables set over the others; none removes one.
    std::map<std::string, std::optional<std::string>> changes = {};
  };

  explicit AppCopies(std::filesystem::path program);
  // Ends the first copy when it still runs. A sanitizer's error report of a copy whose report
  // no failure showed fails the test with its text: a copy nobody asked about may have been
  // ended by one.
  ~AppCopies();
  AppCopies(const AppCopies&) = delete;
  AppCopies& operator=(const AppCopies&) = delete;

  // A sanitizer that ends a copy exits with a status of its own, never one the app ends with
  // (a raw exit_group, which no exit of the app's sees).
  static constexpr int addressSanitizerStatus = 86;
  static constexpr int undefinedSanitizerStatus = 87;

  // The copy's variables; the sanitizer options the tests run with are kept, each copy
  // writing AddressSanitizer's report to a file of its own (`reports` names it).
  std::map<std::string, std::string> environment(const Start& start,
                                                 const std::filesystem::path& reports) const;
  Process start(const Start& start);
  // What a copy left: its status, any sanitizer report of it and, where the support kept it,
  // its standard error. For a failure's message: reading it marks the reports as shown.
  std::string report(Process& copy);
  // The standard error the support kept of a copy; empty where the test took it.
  std::string errors(const Process& copy) const;
  // Whether the copy ended with `expected`; when not, the failure carries its report.
  ::testing::AssertionResult endedWith(Process& copy, ExitStatus expected);
  // Starts the first copy and waits until it holds the data folder and listens; a failure is
  // a fatal test failure of the caller (check HasFatalFailure()).
  void startFirst(std::optional<std::string> display = {});

  const TempDataRoot& root() const { return root_; }
  // The copies' session bus.
  PrivateBus& bus() { return bus_; }
  // The copies' private runtime folder.
  const std::filesystem::path& runtime() const { return runtime_.path(); }
  std::filesystem::path logFile() const;
  std::string log() const { return contents(logFile()); }
  std::optional<Process>& first() { return first_; }
  // Waits for a copy to end; its exit status, or none when it kept running (then ended).
  static std::optional<ExitStatus> finish(Process& copy);
  // A status in words: "exited 1", "ended by AddressSanitizer (86)", "ended by signal 9".
  static std::string describe(const std::optional<ExitStatus>& status);

 private:
  struct Copy {
    pid_t pid;
    // Where the support kept its standard error; empty when the test took it.
    std::filesystem::path errors;
    // AddressSanitizer's log_path: it writes <reports>.<pid>. UndefinedBehaviorSanitizer
    // writes to the standard error whatever its log_path.
    std::filesystem::path reports;
    // Whether a failure showed its report.
    bool shown;
  };
  const Copy* copyOf(pid_t pid) const;
  Copy* copyOf(pid_t pid);
  // The files of sanitizer reports under `reports`, by name.
  static std::vector<std::filesystem::path> reportFiles(const Copy& copy);

  std::filesystem::path program_;
  TempDir kept_;
  std::vector<Copy> copies_;
  TempDataRoot root_;
  TempDir runtime_;
  PrivateBus bus_;
  std::optional<Process> first_;
};

// The shown top-level windows of the process on the display, by id, as xdotool names them;
// empty where xdotool fails.
std::set<std::string> shownWindows(const std::string& display, pid_t pid);

// Whether the process shows a window of at least the given size on the display now; a library
// window is at least 1060 × 700.
bool showsWindowOfSize(const std::string& display, pid_t pid, double width, double height);

// Whether the process has the file open.
bool holdsOpen(pid_t pid, const std::filesystem::path& file);

// An engine release whose install the test holds, so that a game started on it holds the
// start's work running until `end()`; then the check of its archive fails on its digest and the
// work ends. Held by its read (`heldProbeEngine`): an archive of holes, which takes no room and
// which the app reads longer than the test, even past a quit's stop. Held by the
// engine folder's lock (`lockedProbeEngine`): the data root's engine folder is locked as
// another install would lock it, the start waits for it, and the archive is empty; nothing
// then depends on how fast the machine reads, and no file outgrows a file-size limit.
struct HeldProbeEngine {
  std::filesystem::path archive;
  std::filesystem::path releases;
  // What the start holds open while the engine holds it: the archive, or the folder's lock.
  std::filesystem::path held;
  // The lock's descriptor, for an engine held by the lock.
  std::shared_ptr<int> lock;
  // The archive's size when held by its read. The digest reads holes from memory at the speed
  // of SHA-256: 1.6 GB/s for OpenSSL's with the CPU's SHA extensions on the development machine
  // (`openssl speed -evp sha256`, 1 MiB blocks, quiet), so some 170 s, against the quit's 15 s
  // stop and the 20 s the whole test took in a full run.
  static constexpr std::uintmax_t heldBytes = std::uintmax_t{256} << 30;
  // Why the archive couldn't be made to hold the read, when it couldn't; the test then skips.
  std::string cannotHold;
  // The environment a copy is started with to take it as its engine.
  std::map<std::string, std::optional<std::string>> environment() const;
  void end() const;
};
HeldProbeEngine heldProbeEngine(const std::filesystem::path& folder, const std::string& id,
                                const std::string& title);
HeldProbeEngine lockedProbeEngine(const std::filesystem::path& folder,
                                  const std::filesystem::path& dataRoot, const std::string& id,
                                  const std::string& title);

// Starts the first copy on the display with a link that plays a game on the held engine, and
// waits until its start is held by it (reads its archive, or waits for its folder's lock); a
// failure is a fatal test failure of the caller (check HasFatalFailure()).
void startPlayingOnHeldEngine(AppCopies& copies, const HeldProbeEngine& engine,
                              const std::string& link, const std::string& display);

// The player's Ctrl+Q on the copy's shown window; waits for the quit's question and sets
// `question` to its window. A failure is a fatal test failure of the caller (check
// HasFatalFailure()).
void pressQuitForItsQuestion(AppCopies& copies, const std::string& display, Process& copy,
                             std::string& question);

}  // namespace ombrel::testing

namespace ombrel {
// GoogleTest's words for a status in a failure, in place of its bytes.
inline void PrintTo(const ExitStatus& status, std::ostream* out) {
  *out << testing::AppCopies::describe(status);
}
}  // namespace ombrel
