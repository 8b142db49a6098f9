/*
 * Answers process queries from a table that tests fill and change. order_ keeps the listing's
 * order and entries_ the details, and both hold the same pids. The public methods take lock_
 * themselves, or call one that does, so a test may alter the table while other threads read it. A
 * pid that isn't in the table reads as a process that has gone: no value, or not alive.
 */
#include "support/fake_process_info.h"

#include <algorithm>

namespace ombrel::testing {

void FakeProcessInfo::add(pid_t pid, Entry entry) {
  std::scoped_lock guard(lock_);
  // Checked before the assignment below, which would make the pid present. Adding 10, 20 and 10
  // again lists 10, 20, with the newer details for 10.
  if (!entries_.contains(pid)) order_.push_back(pid);
  entries_[pid] = std::move(entry);
}

void FakeProcessInfo::addProgram(pid_t pid, pid_t parent, std::string executable,
                                 std::string command, std::vector<std::string> environment,
                                 std::optional<double> start) {
  // add() takes the lock; taking it here as well would deadlock, as std::mutex isn't recursive.
  add(pid, Entry{.executable = std::move(executable),
                 .parent = parent,
                 .startTime = start,
                 .arguments = std::vector<std::string>{std::move(command)},
                 .environment = std::move(environment)});
}

void FakeProcessInfo::remove(pid_t pid) {
  std::scoped_lock guard(lock_);
  // The count of environment reads is kept, so it goes on from there if the pid is added again.
  entries_.erase(pid);
  order_.erase(std::remove(order_.begin(), order_.end(), pid), order_.end());
}

void FakeProcessInfo::setListingFails(bool fails) {
  std::scoped_lock guard(lock_);
  listingFails_ = fails;
}

int FakeProcessInfo::environmentReads(pid_t pid) const {
  std::scoped_lock guard(lock_);
  auto found = environmentReads_.find(pid);
  return found == environmentReads_.end() ? 0 : found->second;
}

// The caller must hold lock_ and keep it while using the pointer, which remove() would leave
// dangling.
const FakeProcessInfo::Entry* FakeProcessInfo::find(pid_t pid) const {
  auto found = entries_.find(pid);
  return found == entries_.end() ? nullptr : &found->second;
}

std::optional<std::vector<pid_t>> FakeProcessInfo::allPIDs() const {
  std::scoped_lock guard(lock_);
  // No value means the listing failed, unlike an empty list. Lookups by pid work regardless.
  if (listingFails_) return std::nullopt;
  return order_;
}

std::optional<std::string> FakeProcessInfo::executablePath(pid_t pid) const {
  std::scoped_lock guard(lock_);
  const Entry* entry = find(pid);
  return entry ? entry->executable : std::nullopt;
}

std::optional<pid_t> FakeProcessInfo::parent(pid_t pid) const {
  std::scoped_lock guard(lock_);
  const Entry* entry = find(pid);
  return entry ? entry->parent : std::nullopt;
}

std::optional<double> FakeProcessInfo::startTime(pid_t pid) const {
  std::scoped_lock guard(lock_);
  const Entry* entry = find(pid);
  return entry ? entry->startTime : std::nullopt;
}

std::optional<std::string> FakeProcessInfo::argumentBlock(pid_t pid, BlockParts parts) const {
  std::scoped_lock guard(lock_);
  const Entry* entry = find(pid);
  if (!entry || !entry->arguments) return std::nullopt;
  std::string commandLine;
  if (parts != BlockParts::environment) {
    for (const std::string& argument : *entry->arguments) {
      commandLine += argument;
      // Every argument ends in a NUL, the last one too: "a.exe" and "-x" take 6 + 3 = 9 bytes.
      commandLine.push_back('\0');
    }
  }
  std::optional<std::string> environment;
  if (parts != BlockParts::arguments) {
    // Counted only when the block is readable and its environment was asked for. Otherwise
    // environment stays without a value, which differs from an empty one.
    ++environmentReads_[pid];
    environment.emplace();
    for (const std::string& item : entry->environment) {
      *environment += item;
      environment->push_back('\0');
    }
  }
  return ProcProcessInfo::makeBlock(commandLine, entry->executable.value_or(""), environment);
}

bool FakeProcessInfo::isAlive(pid_t pid) const {
  std::scoped_lock guard(lock_);
  const Entry* entry = find(pid);
  return entry && entry->alive;
}

}  // namespace ombrel::testing
