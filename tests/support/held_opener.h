// A stand-in xdg-open alone on PATH for the value's life that notes the target it was given,
// then holds its answer on a FIFO until the test lets it end with its exit code: a desktop
// that takes as long as the test says to find no program for a folder or an address.
#pragma once

#include <string>

#include "support/test_support.h"

namespace ombrel::testing {

class HeldOpener {
 public:
  explicit HeldOpener(int exitCode);
  // Lets one still held go.
  ~HeldOpener();
  HeldOpener(const HeldOpener&) = delete;
  HeldOpener& operator=(const HeldOpener&) = delete;

  // Lets the stand-in end and returns once it has ended: it must have been started.
  void release();
  bool released() const { return released_; }
  // The target it was given.
  std::string asked() const;

 private:
  TempDir folder_;
  ScopedEnv path_;
  bool released_ = false;
};

}  // namespace ombrel::testing
