#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "support/process_end.h"

namespace ombrel::testing {

namespace {

// A loaded machine may take its time to start a server; one that never answers still ends
// the wait.
constexpr auto kStartLimit = std::chrono::seconds(60);

}  // namespace

Xvfb::Xvfb(const std::string& screen) : Xvfb(Options{.screen = screen}) {}

Xvfb::Xvfb(const Options& options) : auditLog_(options.auditLog) {
  if (!std::filesystem::exists("/usr/bin/Xvfb")) return;
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return;
  std::vector<std::string> arguments;
  if (options.display) arguments.push_back(*options.display);
  for (const char* argument : {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0"})
    arguments.emplace_back(argument);
  arguments.push_back(options.screen);
  if (options.reset == Reset::never) arguments.emplace_back("-noreset");
  int log = -1;
  if (options.auditLog) {
    // Level 4 names each connection accepted, with the client's pid.
    arguments.insert(arguments.end(), {"-audit", "4"});
    log = ::open(options.auditLog->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  }
  server_.emplace(Process::start({.executable = "/usr/bin/Xvfb",
                                  .arguments = arguments,
                                  .standardOutput = pipe[1],
                                  .standardError = log,
                                  .lifetime = ChildLifetime::endsWithApp}));
  ::close(pipe[1]);
  if (log >= 0) ::close(log);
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

Xvfb::~Xvfb() { stop(); }

void Xvfb::stop() {
  if (!server_) return;
  endsOnRequest(*server_, "Xvfb" + (display_.empty() ? "" : " on " + display_));
  server_.reset();
}

std::size_t Xvfb::connectionsFrom(pid_t pid) const {
  if (!auditLog_) return 0;
  std::ifstream log(*auditLog_);
  const std::string client = " pid=" + std::to_string(pid) + " )";
  std::size_t count = 0;
  for (std::string line; std::getline(log, line);)
    if (line.find(" connected from ") != std::string::npos && line.ends_with(client)) ++count;
  return count;
}

std::size_t Xvfb::timesLeftAlone() const {
  if (!auditLog_) return 0;
  // "AUDIT: <date>: <server's pid>: client 3 connected from local host ( … )", and
  // "… client 3 disconnected" as it leaves; a refused client is neither.
  std::ifstream log(*auditLog_);
  std::size_t connected = 0;
  std::size_t alone = 0;
  for (std::string line; std::getline(log, line);) {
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

XvfbSession::XvfbSession(const std::string& screen)
    : XvfbSession(Xvfb::Options{.screen = screen}) {}

XvfbSession::XvfbSession(const Xvfb::Options& options) : server_(options) {
  if (server_.display().empty()) return;
  display_.emplace("DISPLAY", server_.display());
  wayland_.emplace("WAYLAND_DISPLAY", std::nullopt);
  authority_.emplace("XAUTHORITY", std::nullopt);
}

Openbox::Openbox(const std::filesystem::path& scratch) {
  if (!std::filesystem::exists("/usr/bin/openbox")) return;
  const std::filesystem::path ready = scratch / "openbox-ready";
  std::filesystem::remove(ready);
  process_.emplace(Process::start(
      {.executable = "/usr/bin/openbox",
       .arguments = {"--sm-disable", "--startup", "/usr/bin/touch " + ready.string()},
       .lifetime = ChildLifetime::endsWithApp}));
  // The start-up command runs once openbox manages the screen; a generous bound for a busy
  // machine.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(ready) && process_->isRunning() &&
         std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  up_ = std::filesystem::exists(ready);
}

Openbox::~Openbox() {
  if (!process_) return;
  endsOnRequest(*process_, "openbox");
}

}  // namespace ombrel::testing
