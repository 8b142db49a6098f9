#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <vector>

namespace ombrel::testing {

namespace {

// A loaded machine may take its time to start a server; one that never answers still ends
// the wait.
constexpr auto kStartLimit = std::chrono::seconds(60);

}  // namespace

Xvfb::Xvfb(const std::string& screen, Reset reset)
    : Xvfb(Options{.screen = screen, .reset = reset, .countsClients = false}) {}

Xvfb::Xvfb(const Options& options) {
  if (!std::filesystem::exists("/usr/bin/Xvfb")) return;
  std::vector<std::string> arguments{"-displayfd", "1", "-nolisten", "tcp"};
  if (options.reset == Reset::never) arguments.emplace_back("-noreset");
  // The audit trail's lines go to standard error, one as each client connects and leaves.
  int errors = -1;
  if (options.countsClients) {
    folder_.emplace();
    clientLog_ = folder_->path() / "clients.txt";
    errors = ::open(clientLog_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (errors < 0) return;
    arguments.insert(arguments.end(), {"-audit", "2"});
  }
  arguments.insert(arguments.end(), {"-screen", "0", options.screen});
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) {
    if (errors >= 0) ::close(errors);
    return;
  }
  try {
    server_.emplace(Process::start({.executable = "/usr/bin/Xvfb",
                                    .arguments = arguments,
                                    .standardOutput = pipe[1],
                                    .standardError = errors}));
  } catch (...) {
    ::close(pipe[0]);
    ::close(pipe[1]);
    if (errors >= 0) ::close(errors);
    throw;
  }
  ::close(pipe[1]);
  if (errors >= 0) ::close(errors);
  // Xvfb writes its display number and a line feed once it accepts clients, and closes the
  // pipe; a server that ends first closes it too.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  char c = 0;
  while (number.size() < 16) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd wait{pipe[0], POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || ::read(pipe[0], &c, 1) != 1 || c == '\n') break;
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

std::size_t Xvfb::timesLeftAlone() const {
  if (clientLog_.empty()) return 0;
  // "AUDIT: <date>: <server's pid>: client 3 connected from local host ( … )", and
  // "… client 3 disconnected" as it leaves; a refused client is neither.
  std::istringstream lines(readFile(clientLog_));
  std::size_t connected = 0;
  std::size_t alone = 0;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t client = line.find(": client ");
    if (!line.starts_with("AUDIT: ") || client == std::string::npos) continue;
    if (line.find(" connected from ", client) != std::string::npos) {
      ++connected;
    } else if (line.ends_with(" disconnected") && connected > 0) {
      if (--connected == 0) ++alone;
    }
  }
  return alone;
}

XvfbSession::XvfbSession(const std::string& screen) : server_(screen) {
  if (server_.display().empty()) return;
  display_.emplace("DISPLAY", server_.display());
  wayland_.emplace("WAYLAND_DISPLAY", std::nullopt);
  authority_.emplace("XAUTHORITY", std::nullopt);
}

}  // namespace ombrel::testing
