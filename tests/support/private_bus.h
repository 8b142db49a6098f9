// A private D-Bus daemon for one test, and a stand-in NetworkManager on it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "support/test_support.h"

struct sd_bus;
struct sd_bus_vtable;

namespace ombrel::testing {

class SpawnedChild;

class PrivateBus {
 public:
  // Starts dbus-daemon on a temporary configuration; check address() before use. The bus
  // starts services on demand from the service files of `services` alone, when given. A
  // daemon that prints no address within its bound fails the test.
  explicit PrivateBus(const std::optional<std::filesystem::path>& services = std::nullopt);
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Why there is no bus, for GTEST_SKIP(); nullopt when the daemon runs.
  std::optional<std::string> unavailable() const { return unavailable_; }
  const std::string& address() const { return address_; }
  // The bus's socket, which the address names.
  std::filesystem::path socket() const { return folder_ / "bus"; }
  // The daemon's pid; -1 without one.
  pid_t daemonPid() const;
  // Ends the bus daemon, which drops every connection to it, and starts a new one at the
  // same socket; address() is the new one's.
  void restart();
  // Stops the daemon where it stands (SIGSTOP), and returns once it has stopped: connections
  // stay open and nothing is answered, as a bus that hangs. resume() lets it go on; the bus
  // ends resumed either way.
  void pause();
  void resume();

 private:
  void launch(const std::filesystem::path& config);
  // What the daemon (and the services it started) wrote to its standard error, for a failure.
  std::string daemonErrors() const;
  // Ends the daemon, resumed first, within a bound.
  void end();

  TempDir folder_;
  std::unique_ptr<SpawnedChild> daemon_;
  std::string address_;
  std::optional<std::string> unavailable_;
};

// Writes <folder>/<name>.service, which a bus reading that folder starts `exec` for.
void writeServiceFile(const std::filesystem::path& folder, const std::string& name,
                      const std::string& exec);

// A stand-in service's own connection to the bus at address: where name is given, it owns that
// name and serves vtable (called with self) as interface at path. Null when any step fails.
sd_bus* connectStandIn(const std::string& address, const char* name, const char* path,
                       const char* interface, const sd_bus_vtable* vtable, void* self);
// Answers what comes to bus on a thread of its own, each step under lock, until stopped.
std::jthread serveStandIn(sd_bus* bus, std::recursive_mutex& lock);

// A connection that owns NetworkManager's name (unless `ownsName` is false: an impostor),
// serves Connectivity, State and Metered, and announces changes to them.
class StandInNetworkManager {
 public:
  StandInNetworkManager(const std::string& address, bool ownsName = true);
  ~StandInNetworkManager();

  void set(std::uint32_t connectivity, std::uint32_t state, std::uint32_t metered);
  // Announces the values as changed without changing what Get answers (an impostor's lie).
  void announce(std::uint32_t connectivity, std::uint32_t metered);
  bool ready() const { return bus_ != nullptr; }
  // Answers nothing while the lock lives, as a NetworkManager that owns its name and hangs;
  // what it was asked meanwhile is answered once the lock goes.
  std::unique_lock<std::recursive_mutex> hold() { return std::unique_lock(lock); }

  // Guards the values and bus_ calls; public for the vtable's C callbacks.
  std::recursive_mutex lock;
  std::uint32_t connectivity = 4;
  std::uint32_t state = 70;
  std::uint32_t metered = 2;

 private:
  sd_bus* bus_ = nullptr;
  std::jthread worker_;
};

}  // namespace ombrel::testing
