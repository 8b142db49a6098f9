// An Xvfb of the test's own, on the display number it picks itself (-displayfd), ended with
// the value. The display is empty when Xvfb isn't installed or didn't come up.
#pragma once

#include <optional>
#include <string>

#include "platform/process.h"
#include "support/test_support.h"

namespace ombrel::testing {

class Xvfb {
 public:
  // `screen`: its size and depth, as Xvfb's -screen takes them.
  explicit Xvfb(const std::string& screen = "1280x1024x24");
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return display_; }

 private:
  std::optional<Process> server_;
  std::string display_;
};

// An Xvfb of the test's own named by the app's DISPLAY, as a desktop session's would be,
// with no Wayland display or X authority besides. The environment is set only when the
// server came up, and restored before it ends.
class XvfbSession {
 public:
  explicit XvfbSession(const std::string& screen = "1280x1024x24");
  XvfbSession(const XvfbSession&) = delete;
  XvfbSession& operator=(const XvfbSession&) = delete;

  const std::string& display() const { return server_.display(); }

 private:
  Xvfb server_;
  std::optional<ScopedEnv> display_;
  std::optional<ScopedEnv> wayland_;
  std::optional<ScopedEnv> authority_;
};

}  // namespace ombrel::testing
