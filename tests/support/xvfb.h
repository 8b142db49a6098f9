// An Xvfb of the test's own, on the display number it picks itself (-displayfd), ended with
// the value. The display is empty when Xvfb isn't installed or didn't come up.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/process.h"
#include "support/test_support.h"

namespace ombrel::testing {

class Xvfb {
 public:
  // An X server starts over (a new generation: its screens set up again, connections refused
  // meanwhile) each time its last client leaves, unless told not to. A test's own server
  // keeps running as it is by default, so that a connection made after another one closed
  // finds it answering; `startsOver` gives a server as one started for a single program is.
  enum class Reset { never, startsOver };

  struct Options {
    // Its size and depth, as Xvfb's -screen takes them.
    std::string screen = "1280x1024x24";
    Reset reset = Reset::never;
    // Keeps the server's account of clients connecting and leaving, for timesLeftAlone().
    bool countsClients = false;
  };

  explicit Xvfb(const std::string& screen = "1280x1024x24", Reset reset = Reset::never);
  explicit Xvfb(const Options& options);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return display_; }

  // How many times so far the last client connected to the server left it (a server that
  // starts over did each time); needs `countsClients`, and is 0 without it.
  std::size_t timesLeftAlone() const;

 private:
  std::optional<TempDir> folder_;
  std::filesystem::path clientLog_;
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
