// What one launch shares with the play flow and the shader warm-up (LaunchControl), and the
// handle of a Windows program started in a bottle (RunningProgram).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>

#include "base/uuid.h"
#include "launch/session_plan.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace ombrel {

class RunningProgram;

class LaunchControl {
 public:
  struct State {
    bool warmingUp = false;
    bool skipped = false;
    std::optional<SessionPlan::Look> session;
  };

  LaunchControl() = default;
  LaunchControl(const LaunchControl&) = delete;
  LaunchControl& operator=(const LaunchControl&) = delete;

  std::optional<SessionPlan::Look> session() const;
  void setSession(const SessionPlan::Look& look);
  bool isWarmingUp() const;
  void setWarmingUp(bool warmingUp);
  bool wasSkipped() const;
  // Never undone: a new launch makes a new control.
  void skip();
  // The start command a direct start spawned, with the pids of the programs its bottle ran
  // just before; none for a start its store's client makes.
  std::shared_ptr<const RunningProgram> startCommand() const;
  void setStartCommand(std::shared_ptr<const RunningProgram> command);

 private:
  // Guards state_ and command_.
  mutable std::mutex lock_;
  State state_;
  std::shared_ptr<const RunningProgram> command_;
};

class RunningProgram {
 public:
  static constexpr std::chrono::milliseconds pollInterval{500};

  RunningProgram(Process process, std::set<pid_t> preexisting);
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  const UUID& id() const { return id_; }
  const std::set<pid_t>& preexisting() const { return preexisting_; }
  pid_t pid() const;
  bool isRunning() const;
  // Returns once the process has ended, or when stop is requested (so quitting the app
  // never hangs on a program that keeps running).
  void waitForExit(std::stop_token stop = {}, Clock& clock = Clock::system()) const;

 private:
  UUID id_;
  mutable std::mutex lock_;
  mutable Process process_;
  std::set<pid_t> preexisting_;
};

}  // namespace ombrel
