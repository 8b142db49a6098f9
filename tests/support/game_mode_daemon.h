// GameMode's real daemon on a private session bus of the test's own, with its reaper slowed
// to ten minutes: a registration that ends before then was ended by the app, not by the
// daemon noticing a process gone.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/process.h"
#include "support/private_bus.h"
#include "support/test_support.h"

namespace ombrel {
class DBusConnection;
}

namespace ombrel::testing {

class GameModeDaemon {
 public:
  // `settings` is more of gamemode.ini's text (a [filter] section, say).
  explicit GameModeDaemon(const std::string& settings = "");
  ~GameModeDaemon();
  GameModeDaemon(const GameModeDaemon&) = delete;
  GameModeDaemon& operator=(const GameModeDaemon&) = delete;

  // Why there is no daemon, for GTEST_SKIP(); nullopt once it owns its name.
  const std::optional<std::string>& unavailable() const { return unavailable_; }
  const std::string& address() const { return bus_.address(); }
  // The daemon's QueryStatusByPID answer for the process (0 off, 1 on for others, 2 on for
  // it); -9 when it gave none.
  std::int32_t status(pid_t pid);

 private:
  PrivateBus bus_;
  TempDir config_;
  std::shared_ptr<DBusConnection> connection_;
  std::optional<Process> process_;
  std::optional<std::string> unavailable_;
};

}  // namespace ombrel::testing
