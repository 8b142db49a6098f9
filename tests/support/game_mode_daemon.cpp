#include "support/game_mode_daemon.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/dbus.h"

namespace ombrel::testing {

namespace fs = std::filesystem;

GameModeDaemon::GameModeDaemon(const std::string& settings) {
  if (!fs::exists("/usr/bin/gamemoded")) {
    unavailable_ = "gamemoded isn't installed (Debian's gamemode)";
    return;
  }
  if (bus_.unavailable()) {
    unavailable_ = bus_.unavailable();
    return;
  }
  writeFile(config_ / "gamemode.ini", "[general]\nreaper_freq=600\n" + settings);
  connection_ = DBusConnection::openAddress(bus_.address());
  if (!connection_) {
    unavailable_ = "the private bus can't be reached";
    return;
  }
  process_.emplace(Process::start(
      {.executable = "/usr/bin/gamemoded",
       .environment =
           std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", bus_.address()},
                                              {"PATH", "/usr/bin:/bin"},
                                              {"HOME", config_.path().string()},
                                              {"XDG_CONFIG_HOME", config_.path().string()}},
       .directory = config_.path(),
       .lifetime = ChildLifetime::endsWithApp}));
  // Ready once it owns its name; it takes a few milliseconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!connection_->hasOwner("com.feralinteractive.GameMode")) {
    if (std::chrono::steady_clock::now() > deadline || !process_->isRunning()) {
      unavailable_ = "gamemoded didn't answer on the session bus";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

GameModeDaemon::~GameModeDaemon() {
  if (!process_) return;
  process_->terminate();
  process_->wait();
}

std::int32_t GameModeDaemon::status(pid_t pid) {
  if (!connection_) return -9;
  const char* name = "com.feralinteractive.GameMode";
  const auto answer =
      connection_->callTyped(name, "/com/feralinteractive/GameMode", name, "QueryStatusByPID",
                             {std::int32_t(::getpid()), std::int32_t(pid)});
  if (!answer || answer->empty()) return -9;
  const auto* value = std::get_if<std::int32_t>(&answer->front());
  return value ? *value : -9;
}

}  // namespace ombrel::testing
