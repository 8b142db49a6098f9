// An Xvfb of the test's own, on the display number it picks itself (-displayfd), ended with
// the value. The display is empty when Xvfb isn't installed or didn't come up.
#pragma once

#include <optional>
#include <string>

#include "platform/process.h"

namespace ombrel::testing {

class Xvfb {
 public:
  Xvfb();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return display_; }

 private:
  std::optional<Process> server_;
  std::string display_;
};

}  // namespace ombrel::testing
