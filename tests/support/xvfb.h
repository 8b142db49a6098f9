// An Xvfb of the test's own, on the display number it picks itself (-displayfd), ended with
// the value. The display is empty when Xvfb isn't installed or didn't come up.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/process.h"
#include "support/test_support.h"

namespace ombrel::testing {

class Xvfb {
 public:
  struct Options {
    // Its size and depth, as Xvfb's -screen takes them.
    std::string screen = "1280x1024x24";
    // Where the server writes a line for each connection it accepts and each that ends (its
    // audit trail); none when absent.
    std::optional<std::filesystem::path> auditLog{};
    // The display to take, such as ":7"; one of its own choosing when absent.
    std::optional<std::string> display{};
  };

  explicit Xvfb(const std::string& screen = "1280x1024x24");
  explicit Xvfb(const Options& options);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return display_; }

  // The connections the server accepted from the process so far, by its audit trail. A
  // connection is written there before the server answers it, so every one that was answered
  // counts. Zero without a trail.
  std::size_t connectionsFrom(pid_t pid) const;
  // Ends the server and waits for it, as a desktop's server going away would.
  void stop();

 private:
  std::optional<Process> server_;
  std::optional<std::filesystem::path> auditLog_;
  std::string display_;
};

// An Xvfb of the test's own named by the app's DISPLAY, as a desktop session's would be,
// with no Wayland display or X authority besides. The environment is set only when the
// server came up, and restored before it ends.
class XvfbSession {
 public:
  explicit XvfbSession(const std::string& screen = "1280x1024x24");
  explicit XvfbSession(const Xvfb::Options& options);
  XvfbSession(const XvfbSession&) = delete;
  XvfbSession& operator=(const XvfbSession&) = delete;

  const std::string& display() const { return server_.display(); }
  Xvfb& server() { return server_; }

 private:
  Xvfb server_;
  std::optional<ScopedEnv> display_;
  std::optional<ScopedEnv> wayland_;
  std::optional<ScopedEnv> authority_;
};

// openbox managing the display $DISPLAY names, up once it ran its start-up command (a file
// appearing in `scratch`); ended by its pid. Not up when openbox isn't installed.
class Openbox {
 public:
  explicit Openbox(const std::filesystem::path& scratch);
  ~Openbox();
  Openbox(const Openbox&) = delete;
  Openbox& operator=(const Openbox&) = delete;

  bool up() const { return up_; }

 private:
  std::optional<Process> process_;
  bool up_ = false;
};

}  // namespace ombrel::testing
