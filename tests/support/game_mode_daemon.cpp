#include "support/game_mode_daemon.h"

#include <signal.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/dbus.h"

namespace ombrel::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* service = "com.feralinteractive.GameMode";
constexpr const char* object = "/com/feralinteractive/GameMode";

int refuse(sd_bus_message* message, void* data, sd_bus_error* error) {
  auto* daemon = static_cast<RefusingGameMode*>(data);
  (void)message;
  return sd_bus_error_set(error, "com.feralinteractive.GameMode.Error.Refused",
                          daemon->words.c_str());
}

int answerZero(sd_bus_message* message, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(message, "i", 0);
}

const sd_bus_vtable refusingVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("RegisterGameByPID", "ii", "i", refuse, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("UnregisterGameByPID", "ii", "i", answerZero, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("QueryStatusByPID", "ii", "i", answerZero, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

}  // namespace

GameModeDaemon::GameModeDaemon(const std::string& settings, Start when) {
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
  if (when == Start::now) start();
}

GameModeDaemon::~GameModeDaemon() { stop(); }

bool GameModeDaemon::start() {
  if (!connection_) return false;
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
  while (!connection_->hasOwner(service)) {
    if (std::chrono::steady_clock::now() > deadline || !process_->isRunning()) {
      unavailable_ = "gamemoded didn't answer on the session bus";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void GameModeDaemon::stop() {
  if (!process_) return;
  resume();
  process_->terminate();
  process_->wait();
  process_.reset();
}

void GameModeDaemon::pause() {
  if (!process_ || paused_) return;
  ::kill(process_->pid(), SIGSTOP);
  paused_ = true;
}

void GameModeDaemon::resume() {
  if (!process_ || !paused_) return;
  ::kill(process_->pid(), SIGCONT);
  paused_ = false;
}

bool GameModeDaemon::restartBus() {
  stop();
  connection_.reset();
  bus_.restart();
  if (bus_.unavailable()) {
    unavailable_ = bus_.unavailable();
    return false;
  }
  connection_ = DBusConnection::openAddress(bus_.address());
  return start();
}

namespace {

std::int32_t askByPID(DBusConnection* connection, const char* member, pid_t pid) {
  if (!connection) return -9;
  const auto answer = connection->callTyped(service, object, service, member,
                                            {std::int32_t(::getpid()), std::int32_t(pid)});
  if (!answer || answer->empty()) return -9;
  const auto* value = std::get_if<std::int32_t>(&answer->front());
  return value ? *value : -9;
}

}  // namespace

std::int32_t GameModeDaemon::status(pid_t pid) {
  return askByPID(connection_.get(), "QueryStatusByPID", pid);
}

std::int32_t GameModeDaemon::registerElsewhere(pid_t pid) {
  return askByPID(connection_.get(), "RegisterGameByPID", pid);
}

RefusingGameMode::RefusingGameMode(const std::string& address, std::string said)
    : words(std::move(said)) {
  bus_ = connectStandIn(address, service, object, service, refusingVtable, this);
  if (bus_) worker_ = serveStandIn(bus_, lock);
}

RefusingGameMode::~RefusingGameMode() {
  worker_.request_stop();
  if (worker_.joinable()) worker_.join();
  if (bus_) sd_bus_flush_close_unref(bus_);
}

}  // namespace ombrel::testing
