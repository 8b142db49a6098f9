#include "support/xvfb.h"

#include <poll.h>
#include <unistd.h>

#include <filesystem>

namespace ombrel::testing {

Xvfb::Xvfb(const std::string& screen) {
  if (!std::filesystem::exists("/usr/bin/Xvfb")) return;
  int pipe[2];
  if (::pipe(pipe) != 0) return;
  server_.emplace(Process::start(
      {.executable = "/usr/bin/Xvfb",
       .arguments = {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", screen},
       .standardOutput = pipe[1]}));
  ::close(pipe[1]);
  // Xvfb writes its display number and a line feed once it accepts clients.
  std::string number;
  pollfd wait{pipe[0], POLLIN, 0};
  char c = 0;
  while (number.size() < 16 && ::poll(&wait, 1, 10'000) > 0) {
    if (::read(pipe[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(pipe[0]);
  if (!number.empty() && c == '\n') display_ = ":" + number;
}

Xvfb::~Xvfb() {
  if (!server_) return;
  server_->terminate();
  server_->wait();
}

XvfbSession::XvfbSession(const std::string& screen) : server_(screen) {
  if (server_.display().empty()) return;
  display_.emplace("DISPLAY", server_.display());
  wayland_.emplace("WAYLAND_DISPLAY", std::nullopt);
  authority_.emplace("XAUTHORITY", std::nullopt);
}

}  // namespace ombrel::testing
