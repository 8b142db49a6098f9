// Stand-ins for the engine in bottle tests: a runner that records every program run (and
// can answer a run itself, to fail it or let its time limit pass) in front of the fake
// engine's scripts, and another process holding the Wine server's lock.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bottles/program_runner.h"
#include "support/fake_engine.h"
#include "support/file_holder.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel::testing {

class RecordingRunner {
 public:
  // Returns an exit status to answer the run without starting it, or nullopt to run it;
  // may throw to fail the run.
  using Answer = std::function<std::optional<std::int32_t>(const ProgramRun&)>;

  RecordingRunner() = default;
  explicit RecordingRunner(Answer answer) : answer_(std::move(answer)) {}

  ProgramRunner runner() {
    return [this](const ProgramRun& run, std::stop_token stop) -> std::int32_t {
      {
        std::scoped_lock lock(mutex_);
        runs_.push_back(run);
      }
      if (answer_) {
        if (std::optional<std::int32_t> status = answer_(run)) return *status;
      }
      return shellRunner()(run, std::move(stop));
    };
  }

  void clear() {
    std::scoped_lock lock(mutex_);
    runs_.clear();
  }

  std::vector<ProgramRun> runs() const {
    std::scoped_lock lock(mutex_);
    return runs_;
  }

  // "wine wineboot.exe -u" style lines: the program's file name and the arguments.
  std::vector<std::string> commands() const {
    std::vector<std::string> lines;
    for (const ProgramRun& run : runs()) {
      std::string line = run.program.filename().string();
      for (const std::string& argument : run.arguments) line += " " + argument;
      lines.push_back(line);
    }
    return lines;
  }

 private:
  Answer answer_;
  // Guards runs_.
  mutable std::mutex mutex_;
  std::vector<ProgramRun> runs_;
};

// The engine category's event-log entries with this event name, in the order logged.
inline std::vector<nlohmann::json> engineEvents(std::string_view event) {
  return loggedEvents("engine", event);
}

// What the engine's programs do that the first setup looks at: wineboot makes system.reg and
// user.reg, and reg.exe add of RetinaMode lands in user.reg.
inline void actLikeWine(const ProgramRun& run) {
  const std::filesystem::path prefix = run.environment.at("WINEPREFIX");
  if (run.arguments[0] == "wineboot.exe") {
    if (!std::filesystem::exists(prefix / "system.reg")) {
      writeFile(prefix / "system.reg", "WINE REGISTRY\n");
    }
    if (!std::filesystem::exists(prefix / "user.reg")) {
      writeFile(prefix / "user.reg", "WINE REGISTRY\n");
    }
  } else if (run.arguments.size() == 10 && run.arguments[4] == "RetinaMode") {
    std::ofstream(prefix / "user.reg", std::ios::app)
        << "[Software\\\\Wine\\\\Mac Driver]\n\"RetinaMode\"=\"" << run.arguments[8] << "\"\n";
  }
}

// A fake engine's runs as "wine wineboot.exe -u" style lines.
inline std::vector<std::string> commandsOf(const FakeEngine& engine) {
  std::vector<std::string> lines;
  for (const FakeEngine::Run& run : engine.runs()) {
    std::string line = run.program;
    for (const std::string& argument : run.arguments) line += " " + argument;
    lines.push_back(line);
  }
  return lines;
}

// Another process holding a write lock on a file, as a running Wine server holds its lock
// (a lock of this process would not show in its own F_GETLK).
class HeldLock {
 public:
  explicit HeldLock(const std::filesystem::path& file) : file_(file) {
    // The folders made for the lock go again afterwards (it may lie outside the test's own).
    for (std::filesystem::path at = file.parent_path(); !at.empty() && !std::filesystem::exists(at);
         at = at.parent_path()) {
      made_.push_back(at);
    }
    try {
      holder_.emplace(file, FileHolder::Hold::recordLock);
    } catch (const std::runtime_error& error) {
      removeMade();
      throw std::runtime_error(std::string("The test could not hold the lock: ") + error.what());
    }
  }
  ~HeldLock() {
    release();
    removeMade();
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  pid_t pid() const { return holder_ ? holder_->pid() : -1; }

  void release() { holder_.reset(); }

 private:
  void removeMade() {
    std::error_code ignored;
    if (!made_.empty()) std::filesystem::remove(file_, ignored);
    for (const std::filesystem::path& folder : made_) std::filesystem::remove(folder, ignored);
  }

  std::filesystem::path file_;
  std::vector<std::filesystem::path> made_;
  std::optional<FileHolder> holder_;
};

// Polls the condition until it holds or the limit has passed; for real programs, which take
// their own time.
inline bool within(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The desktop the app runs on, named by its own DISPLAY and WAYLAND_DISPLAY for the test.
class AppOnADesktop {
 public:
  // The environment a headless step ran with, the desktop's variables put back; a test fails
  // when it had them.
  static Shell::Environment withTheDesktop(Shell::Environment step) {
    EXPECT_FALSE(step.contains("DISPLAY"));
    EXPECT_FALSE(step.contains("WAYLAND_DISPLAY"));
    step.emplace("DISPLAY", ":5");
    step.emplace("WAYLAND_DISPLAY", "wayland-5");
    return step;
  }

 private:
  ScopedEnv display_{"DISPLAY", ":5"};
  ScopedEnv wayland_{"WAYLAND_DISPLAY", "wayland-5"};
};

}  // namespace ombrel::testing
