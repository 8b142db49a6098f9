// GameMode's real daemon on a private session bus of the test's own, with its reaper slowed
// to ten minutes: a registration that ends before then was ended by the app, not by the
// daemon noticing a process gone. Stand-in daemons beside it refuse with words of their own,
// which the real one never gives, or take a request and never answer it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/private_bus.h"
#include "support/test_support.h"

struct sd_bus;
struct sd_bus_message;

namespace ombrel {
class DBusConnection;
}

namespace ombrel::testing {

class GameModeDaemon {
 public:
  enum class Start { now, later };
  // `settings` is more of gamemode.ini's text (a [filter] section, say). With Start::later
  // only the bus runs until start().
  explicit GameModeDaemon(const std::string& settings = "", Start when = Start::now);
  ~GameModeDaemon();
  GameModeDaemon(const GameModeDaemon&) = delete;
  GameModeDaemon& operator=(const GameModeDaemon&) = delete;

  // Why there is no daemon, for GTEST_SKIP(); nullopt once it owns its name.
  const std::optional<std::string>& unavailable() const { return unavailable_; }
  const std::string& address() const { return bus_.address(); }
  // Starts the daemon (again) and waits until it owns its name; false with unavailable() set.
  bool start();
  // Ends the daemon, which forgets every process it counted.
  void stop();
  // Stops the daemon's process where it stands, so it answers nothing until resume().
  void pause();
  void resume();
  // Ends the bus and the daemon and starts both anew: every connection to the old bus drops.
  bool restartBus();
  // The daemon's QueryStatusByPID answer for the process (0 off, 1 on for others, 2 on for
  // it); -9 when it gave none.
  std::int32_t status(pid_t pid);
  // Registers the process from the test's own connection, as an earlier run of the app left
  // it; the daemon's reply.
  std::int32_t registerElsewhere(pid_t pid);

 private:
  PrivateBus bus_;
  TempDir config_;
  std::shared_ptr<DBusConnection> connection_;
  std::optional<Process> process_;
  std::optional<std::string> unavailable_;
  bool paused_ = false;
};

// A daemon of GameMode's name that refuses every registration with a D-Bus error of its own
// and counts nothing.
class RefusingGameMode {
 public:
  RefusingGameMode(const std::string& address, std::string words);
  ~RefusingGameMode();
  bool ready() const { return bus_ != nullptr; }

  // Guards bus_ calls; public for the vtable's C callbacks.
  std::recursive_mutex lock;
  const std::string words;

 private:
  sd_bus* bus_ = nullptr;
  std::jthread worker_;
};

// A daemon of GameMode's name that takes each request and never answers it. With
// Then::leave it leaves the bus as soon as it holds one, so the bus tells the caller that no
// reply will come (org.freedesktop.DBus.Error.NoReply); with Then::hold it keeps the request
// until it is destroyed, and the caller's own limit ends the wait.
class SilentGameMode {
 public:
  enum class Then { leave, hold };
  SilentGameMode(const std::string& address, Then then);
  ~SilentGameMode();
  SilentGameMode(const SilentGameMode&) = delete;
  SilentGameMode& operator=(const SilentGameMode&) = delete;
  bool ready() const { return ready_; }
  // The members of the requests it took, in order.
  std::vector<std::string> taken();

  // Public for the vtable's C callback.
  void take(sd_bus_message* message);

 private:
  const Then then_;
  bool ready_ = false;
  // Guards held_ and taken_.
  std::mutex lock_;
  std::vector<sd_bus_message*> held_;
  std::vector<std::string> taken_;
  std::jthread worker_;
};

}  // namespace ombrel::testing
