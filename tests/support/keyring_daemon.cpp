#include "support/keyring_daemon.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "support/process_end.h"

namespace ombrel::testing {

namespace {

constexpr const char* keyringProgram = "/usr/bin/gnome-keyring-daemon";
constexpr const char* secretsName = "org.freedesktop.secrets";

struct Owned {
  const char* name;
  bool seen = false;
};

int ownerChanged(sd_bus_message* message, void* data, sd_bus_error*) {
  auto* owned = static_cast<Owned*>(data);
  const char* name = nullptr;
  const char* before = nullptr;
  const char* after = nullptr;
  if (sd_bus_message_read(message, "sss", &name, &before, &after) > 0 && name && after && *after &&
      std::string_view(name) == owned->name) {
    owned->seen = true;
  }
  return 0;
}

}  // namespace

bool waitForOwner(const std::string& address, const std::string& name,
                  std::chrono::milliseconds limit) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return false;
  bool found = false;
  Owned owned{name.c_str()};
  if (sd_bus_set_address(bus, address.c_str()) >= 0 && sd_bus_set_bus_client(bus, 1) >= 0 &&
      sd_bus_start(bus) >= 0 &&
      sd_bus_match_signal(bus, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus", "NameOwnerChanged", &ownerChanged, &owned) >= 0) {
    sd_bus_message* reply = nullptr;
    int has = 0;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s",
                           name.c_str()) >= 0 &&
        sd_bus_message_read(reply, "b", &has) > 0 && has) {
      owned.seen = true;
    }
    sd_bus_message_unref(reply);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!owned.seen) {
      const int r = sd_bus_process(bus, nullptr);
      if (r < 0) break;
      if (r > 0) continue;
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      sd_bus_wait(bus, static_cast<std::uint64_t>(left.count()));
    }
    found = owned.seen;
  }
  sd_bus_flush_close_unref(bus);
  return found;
}

KeyringDaemon::KeyringDaemon(const std::string& address) {
  if (::access(keyringProgram, X_OK) != 0) {
    unavailable_ = "gnome-keyring-daemon is not installed (Debian package gnome-keyring)";
    return;
  }
  const std::filesystem::path password = home_ / "password";
  writeFile(password, "test");
  const std::filesystem::path home = home_.path();
  std::map<std::string, std::string> environment{
      {"PATH", "/usr/bin:/bin"},
      {"HOME", home.string()},
      {"XDG_RUNTIME_DIR", home.string()},
      {"XDG_DATA_HOME", (home / "data").string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
      {"XDG_CACHE_HOME", (home / "cache").string()},
      {"DBUS_SESSION_BUS_ADDRESS", address},
  };
  // The login collection is made and unlocked with the password read from standard input.
  process_.emplace(
      Process::start({.executable = "/bin/sh",
                      .arguments = {"-c",
                                    std::string("exec ") + keyringProgram +
                                        " --foreground --unlock --components=secrets < \"$0\"",
                                    password.string()},
                      .environment = environment,
                      .lifetime = ChildLifetime::endsWithApp}));
  if (!waitForOwner(address, secretsName, std::chrono::seconds(30))) {
    unavailable_ = "gnome-keyring-daemon did not take its name on the bus";
  }
}

KeyringDaemon::~KeyringDaemon() {
  if (!process_) return;
  process_->kill();
  ::kill(process_->pid(), SIGCONT);
  if (!endsWithin(*process_, std::chrono::seconds(30)))
    ADD_FAILURE() << "gnome-keyring-daemon didn't end within 30 s of SIGKILL.";
}

void KeyringDaemon::pause() {
  if (process_) ::kill(process_->pid(), SIGSTOP);
}

void KeyringDaemon::resume() {
  if (process_) ::kill(process_->pid(), SIGCONT);
}

}  // namespace ombrel::testing
