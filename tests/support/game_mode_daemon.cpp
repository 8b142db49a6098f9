#include "support/game_mode_daemon.h"

#include <signal.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/dbus.h"
#include "support/process_end.h"

namespace ombrel::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* service = "com.feralinteractive.GameMode";
constexpr const char* object = "/com/feralinteractive/GameMode";

// sd_bus_error_set returns a negative number, which as a handler's result makes sd-bus send the
// filled-in error as the reply.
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

int takeSilently(sd_bus_message* message, void* data, sd_bus_error*) {
  static_cast<SilentGameMode*>(data)->take(message);
  // Handled, and no reply is sent.
  return 1;
}

const sd_bus_vtable silentVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("RegisterGameByPID", "ii", "i", takeSilently, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("UnregisterGameByPID", "ii", "i", takeSilently, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("QueryStatusByPID", "ii", "i", takeSilently, SD_BUS_VTABLE_UNPRIVILEGED),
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
  // The extra text follows the [general] lines, so keys before its first section header still
  // belong to [general], while "[filter]\n..." opens a new section.
  writeFile(config_ / "gamemode.ini", "[general]\nreaper_freq=600\n" + settings);
  connection_ = DBusConnection::openAddress(bus_.address());
  if (!connection_) {
    unavailable_ = "the private bus can't be reached";
    return;
  }
  // With Start::later unavailable_ stays empty although no daemon runs yet.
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
    // A daemon that exits early ends the wait at once instead of using up the ten seconds.
    // process_ stays set on this failure, so stop() still cleans it up.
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
  // A process held by SIGSTOP can't act on a request to end, so it has to continue first. This
  // also clears paused_ for the next start().
  resume();
  endsOnRequest(*process_, "gamemoded");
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
  // The daemon ends while its bus is still up, and the old connection is dropped before the bus
  // restarts; the address is then read anew.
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
  // The caller's own pid goes first and the pid asked about second, matching the "ii" signature.
  const auto answer = connection->callTyped(service, object, service, member,
                                            {std::int32_t(::getpid()), std::int32_t(pid)});
  if (!answer || answer->empty()) return -9;
  // A reply whose first value isn't a 32-bit integer counts as no answer, so it gives -9 too.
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
  // Without a bus no worker starts, which is why the destructor checks both.
  if (bus_) worker_ = serveStandIn(bus_, lock);
}

RefusingGameMode::~RefusingGameMode() {
  worker_.request_stop();
  if (worker_.joinable()) worker_.join();
  if (bus_) sd_bus_flush_close_unref(bus_);
}

SilentGameMode::SilentGameMode(const std::string& address, Then then) : then_(then) {
  // The worker's lambda takes over this pointer and releases it on every way out of its loop.
  sd_bus* bus = connectStandIn(address, service, object, service, silentVtable, this);
  if (!bus) return;
  ready_ = true;
  // Its own loop, as it leaves the bus from here once it holds a request.
  worker_ = std::jthread([this, bus](std::stop_token stop) {
    while (!stop.stop_requested()) {
      const int r = sd_bus_process(bus, nullptr);
      if (r < 0) break;
      bool leave = false;
      {
        std::scoped_lock guard(lock_);
        // take() runs inside sd_bus_process on this same thread and has released lock_ by now, so
        // a request just taken is seen in this round.
        leave = then_ == Then::leave && !taken_.empty();
      }
      if (leave) break;
      // Waits only when nothing was processed, and at most 50 ms, so a stop request is noticed
      // soon even on a quiet bus.
      if (r == 0) sd_bus_wait(bus, 50'000);
    }
    sd_bus_flush_close_unref(bus);
  });
}

SilentGameMode::~SilentGameMode() {
  worker_.request_stop();
  if (worker_.joinable()) worker_.join();
  // The worker has ended, so held_ needs no lock here.
  for (sd_bus_message* message : held_) sd_bus_message_unref(message);
}

void SilentGameMode::take(sd_bus_message* message) {
  std::scoped_lock guard(lock_);
  // The extra reference keeps the message alive after the callback returns; the destructor drops
  // it.
  held_.push_back(sd_bus_message_ref(message));
  taken_.emplace_back(sd_bus_message_get_member(message));
}

std::vector<std::string> SilentGameMode::taken() {
  std::scoped_lock guard(lock_);
  return taken_;
}

}  // namespace ombrel::testing
