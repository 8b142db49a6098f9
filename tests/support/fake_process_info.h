// A process table held in memory, for tests of the code that reads processes. Argument
// blocks are laid out by the live reader's own block maker, so the parser sees what it
// sees on a real system.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_info.h"

namespace ombrel::testing {

class FakeProcessInfo final : public ProcessInfo {
 public:
  struct Entry {
    std::optional<std::string> executable = std::nullopt;
    // nullopt: the process has gone for the reader that asks for its parent.
    std::optional<pid_t> parent = std::nullopt;
    std::optional<double> startTime = std::nullopt;
    // nullopt: the block may not be read.
    std::optional<std::vector<std::string>> arguments = std::nullopt;
    std::vector<std::string> environment = {};
    bool alive = true;
  };

  // Adds a process at the end of the listing (replacing one of the same pid in place).
  void add(pid_t pid, Entry entry);
  // A Windows program of an engine: argv[0] `command`, the program `executable`, the
  // environment entries as given.
  void addProgram(pid_t pid, pid_t parent, std::string executable, std::string command,
                  std::vector<std::string> environment = {}, std::optional<double> start = {});
  void remove(pid_t pid);
  // Makes the listing itself fail (or work again).
  void setListingFails(bool fails);

  // How often the environment of a pid was read.
  int environmentReads(pid_t pid) const;

  std::optional<std::vector<pid_t>> allPIDs() const override;
  std::optional<std::string> executablePath(pid_t pid) const override;
  std::optional<pid_t> parent(pid_t pid) const override;
  std::optional<double> startTime(pid_t pid) const override;
  std::optional<std::string> argumentBlock(pid_t pid, BlockParts parts) const override;
  bool isAlive(pid_t pid) const override;

 private:
  const Entry* find(pid_t pid) const;

  // Guards every member below.
  mutable std::mutex lock_;
  std::vector<pid_t> order_;
  std::map<pid_t, Entry> entries_;
  bool listingFails_ = false;
  mutable std::map<pid_t, int> environmentReads_;
};

}  // namespace ombrel::testing
