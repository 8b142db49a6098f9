// A stand-in xdg-open in front of PATH for the test's life: one that fails as xdg-open does
// where the desktop lacks the tool it needs (3), one that fails so only after two seconds (a
// desktop slow to find it has nothing), one that fails as it does where no program takes the
// address (4, a desktop without a mail app), one whose program took the target (0), or one
// that never ends, as a handler that stays in the foreground does. Every one started is ended
// with the value.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/test_support.h"

namespace ombrel::testing {

class StandInOpener {
 public:
  enum class Kind { fails, failsLate, noProgram, opens, neverEnds };
  // How long a failsLate one takes to fail.
  static constexpr int lateSeconds = 2;
  explicit StandInOpener(Kind kind);
  ~StandInOpener();
  StandInOpener(const StandInOpener&) = delete;
  StandInOpener& operator=(const StandInOpener&) = delete;

  // The process ids of those started so far, and the targets they were given.
  std::vector<pid_t> started() const;
  std::vector<std::string> targets() const;
  // Whether a process this stand-in started still runs.
  static bool runs(pid_t pid);

 private:
  TempDir folder_;
  std::string before_;
};

}  // namespace ombrel::testing
