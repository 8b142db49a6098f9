// Copies of the built app run as processes of their own over one data folder of the test's,
// as a desktop session would start them: a private runtime folder and session bus, offscreen
// unless a display is named, no network.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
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
    // Where the copy's standard error goes; -1: inherited.
    int standardError = -1;
    // An X display to run on instead of offscreen.
    std::optional<std::string> display;
    // Variables set over the others; none removes one.
    std::map<std::string, std::optional<std::string>> changes = {};
  };

  explicit AppCopies(std::filesystem::path program);
  // Ends the first copy when it still runs.
  ~AppCopies();
  AppCopies(const AppCopies&) = delete;
  AppCopies& operator=(const AppCopies&) = delete;

  std::map<std::string, std::string> environment(const Start& start) const;
  Process start(const Start& start) const;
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

 private:
  std::filesystem::path program_;
  TempDataRoot root_;
  TempDir runtime_;
  PrivateBus bus_;
  std::optional<Process> first_;
};

}  // namespace ombrel::testing
