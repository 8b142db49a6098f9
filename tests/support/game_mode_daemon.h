// GameMode's real daemon on a private session bus of the test's own, with its reaper slowed
// to ten minutes: a registration that ends before then was ended by the app, not by the
// daemon noticing a process gone. A stand-in daemon beside it refuses with words of its own,
// which the real one never gives.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/process.h"
#include "support/private_bus.h"
#include "support/test_support.h"

struct sd_bus;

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

}  // namespace ombrel::testing
