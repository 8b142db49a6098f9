#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace ombrel::testing {

Xvfb::Xvfb(const std::string& screen) : Xvfb(Options{.screen = screen}) {}

Xvfb::Xvfb(const Options& options) : auditLog_(options.auditLog) {
  if (!std::filesystem::exists("/usr/bin/Xvfb")) return;
  int pipe[2];
  if (::pipe(pipe) != 0) return;
  std::vector<std::string> arguments;
  if (options.display) arguments.push_back(*options.display);
  for (const char* argument : {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0"})
    arguments.emplace_back(argument);
  arguments.push_back(options.screen);
  int log = -1;
  if (options.auditLog) {
    // Level 4 names each connection accepted, with the client's pid.
    arguments.insert(arguments.end(), {"-audit", "4"});
    log = ::open(options.auditLog->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  }
  server_.emplace(Process::start({.executable = "/usr/bin/Xvfb",
                                  .arguments = arguments,
                                  .standardOutput = pipe[1],
                                  .standardError = log}));
  ::close(pipe[1]);
  if (log >= 0) ::close(log);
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

Xvfb::~Xvfb() { stop(); }

void Xvfb::stop() {
  if (!server_) return;
  server_->terminate();
  server_->wait();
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
       .arguments = {"--sm-disable", "--startup", "/usr/bin/touch " + ready.string()}}));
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
  process_->terminate();
  process_->wait();
}

}  // namespace ombrel::testing
