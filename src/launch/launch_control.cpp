/*
 * Keeps one launch's shared state behind a mutex, so the threads that use the control can read and
 * change it at the same time. The getters hand out copies, which stay valid after the lock is
 * released, but two calls in a row can see different moments. A program's handle guards its
 * process with a lock of its own.
 */
#include "launch/launch_control.h"

namespace ombrel {

std::optional<SessionPlan::Look> LaunchControl::session() const {
  std::scoped_lock guard(lock_);
  return state_.session;
}

void LaunchControl::setSession(const SessionPlan::Look& look) {
  std::scoped_lock guard(lock_);
  state_.session = look;
}

bool LaunchControl::isWarmingUp() const {
  std::scoped_lock guard(lock_);
  return state_.warmingUp;
}

void LaunchControl::setWarmingUp(bool warmingUp) {
  std::scoped_lock guard(lock_);
  state_.warmingUp = warmingUp;
}

bool LaunchControl::wasSkipped() const {
  std::scoped_lock guard(lock_);
  return state_.skipped;
}

void LaunchControl::skip() {
  std::scoped_lock guard(lock_);
  state_.skipped = true;
}

std::shared_ptr<const RunningProgram> LaunchControl::startCommand() const {
  std::scoped_lock guard(lock_);
  return command_;
}

void LaunchControl::setStartCommand(std::shared_ptr<const RunningProgram> command) {
  std::scoped_lock guard(lock_);
  command_ = std::move(command);
}

RunningProgram::RunningProgram(Process process, std::set<pid_t> preexisting)
    : id_(UUID::random()), process_(std::move(process)), preexisting_(std::move(preexisting)) {}

pid_t RunningProgram::pid() const {
  std::scoped_lock guard(lock_);
  return process_.pid();
}

bool RunningProgram::isRunning() const {
  std::scoped_lock guard(lock_);
  return process_.isRunning();
}

// The lock is held inside isRunning() and not during the sleep, so other threads can ask for the
// pid between polls.
void RunningProgram::waitForExit(std::stop_token stop, Clock& clock) const {
  while (isRunning() && !stop.stop_requested()) clock.sleep(pollInterval, stop);
}

}  // namespace ombrel
