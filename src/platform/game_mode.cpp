/*
 * Asks the GameMode daemon over D-Bus about game processes, and looks on disk for its library and
 * program. The by-pid requests share one helper that turns a D-Bus reply into an Answer, keeping a
 * refusal apart from silence. Reachability rests on presence(), which asks the bus for the owner
 * of the daemon's name and, without one, whether the bus can start it. availability() gathers the
 * disk checks and the bus check into one value.
 */
#include "platform/game_mode.h"

#include <unistd.h>

#include <memory>

#include "platform/dbus.h"
#include "platform/desktop_session.h"

namespace ombrel::GameMode {

namespace {

constexpr const char* libraryName = "libgamemodeauto.so.0";
// Serves as bus name and interface name alike in byPID().
constexpr const char* service = "com.feralinteractive.GameMode";
constexpr const char* object = "/com/feralinteractive/GameMode";

// A bus-level error: the request never reached the daemon, or no answer came back.
bool unanswered(const std::string& error) {
  // An error name outside this list makes byPID() report a refusal, with value -1.
  static const char* const names[] = {
      "org.freedesktop.DBus.Error.NoReply",        "org.freedesktop.DBus.Error.ServiceUnknown",
      "org.freedesktop.DBus.Error.NameHasNoOwner", "org.freedesktop.DBus.Error.Disconnected",
      "org.freedesktop.DBus.Error.Timeout",        "org.freedesktop.DBus.Error.TimedOut",
      "org.freedesktop.DBus.Error.NoServer",       "org.freedesktop.DBus.Error.NoNetwork",
      "org.freedesktop.DBus.Error.Failed"};
  if (error.empty()) return true;
  for (const char* name : names)
    if (error == name) return true;
  return false;
}

// A "…ByPID" request: the caller's pid, then the game's; the daemon answers one integer.
Answer byPID(DBusConnection& bus, const char* member, pid_t game, std::chrono::milliseconds limit) {
  // Zero and negative pids name no single process, so no call is made; the empty Answer reads as
  // no answer.
  if (game <= 0) return {};
  const DBusConnection::Reply reply = bus.callWithin(
      service, object, service, member, {std::int32_t(::getpid()), std::int32_t(game)}, limit);
  // A reply that is empty or doesn't start with a 32-bit integer gives an empty Answer, not 0,
  // which would read as done.
  if (reply.values) {
    if (!reply.values->empty())
      if (const auto* value = std::get_if<std::int32_t>(&reply.values->front()))
        return Answer{.value = *value, .reason = std::nullopt};
    return {};
  }
  if (unanswered(reply.error)) return {};
  // The error name is never empty here, as unanswered() takes that case, so a refusal always
  // carries some text.
  return Answer{.value = -1, .reason = reply.message.empty() ? reply.error : reply.message};
}

// The folders must be relative: joining an absolute path to `root` would replace it. With the
// error_code overload, a folder that can't be examined counts as a miss instead of throwing.
bool foundIn(const std::filesystem::path& root, std::initializer_list<const char*> folders) {
  std::error_code error;
  for (const char* folder : folders)
    if (std::filesystem::exists(root / folder / libraryName, error)) return true;
  return false;
}

}  // namespace

std::optional<std::string> preloadLibrary(const std::filesystem::path& root) {
  if (foundIn(root, {"usr/lib/x86_64-linux-gnu", "usr/lib64", "usr/lib", "usr/local/lib"}))
    return std::string(libraryName);
  return std::nullopt;
}

bool has32BitLibrary(const std::filesystem::path& root) {
  return foundIn(root, {"usr/lib/i386-linux-gnu", "usr/lib32"});
}

Presence presence(DBusConnection& bus, std::chrono::milliseconds limit) {
  const DBusConnection::Reply owner =
      bus.callWithin("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "GetNameOwner", {std::string(service)}, limit);
  if (owner.values) return Presence::running;
  // NameHasNoOwner is the bus's own answer, so the bus works and just the daemon is missing. Any
  // other error, a timeout included, is put down to the bus.
  if (owner.error != "org.freedesktop.DBus.Error.NameHasNoOwner") return Presence::busFailed;
  // A service file on disk counts only when this bus reads it: a bus of its own (a sandbox,
  // a test's) may start nothing of the system's.
  return bus.canStart(service) ? Presence::startable : Presence::absent;
}

bool reachable(DBusConnection& bus) {
  const Presence found = presence(bus, answerLimit);
  return found == Presence::running || found == Presence::startable;
}

bool hasDaemon(const std::filesystem::path& root) {
  std::error_code error;
  return std::filesystem::exists(root / "usr/bin/gamemoded", error);
}

bool reachable(const std::map<std::string, std::string>& environment) {
  const auto address = environment.find("DBUS_SESSION_BUS_ADDRESS");
  if (address == environment.end() || address->second.empty()) return false;
  const std::shared_ptr<DBusConnection> bus = DBusConnection::openAddress(address->second);
  return bus && reachable(*bus);
}

bool reachable() { return reachable(DesktopSession::variables()); }

std::shared_ptr<void> watchDaemon(const std::string& address, std::function<void()> changed) {
  if (address.empty() || !changed) return nullptr;
  struct Watch {
    // Members are destroyed in reverse order, so this must stay declared before the subscription.
    std::shared_ptr<DBusConnection> bus;
    // Goes before its connection.
    std::unique_ptr<DBusConnection::Subscription> owner;
  };
  auto watch = std::make_shared<Watch>();
  watch->bus = DBusConnection::openAddress(address);
  if (!watch->bus) return nullptr;
  // The callback's argument is dropped, so `changed` isn't told whether the daemon came or went;
  // it has to ask, for instance through presence().
  watch->owner =
      watch->bus->watchOwner(service, [changed = std::move(changed)](const std::string&) {
        changed();
      });
  if (!watch->owner) return nullptr;
  return watch;
}

std::shared_ptr<void> watchDaemon(std::function<void()> changed) {
  // Kept in a local because the iterator below points into it. An empty address is left to the
  // other overload, which returns nullptr for it.
  const DesktopSession::Variables session = DesktopSession::variables();
  const auto address = session.find("DBUS_SESSION_BUS_ADDRESS");
  return address == session.end() ? nullptr : watchDaemon(address->second, std::move(changed));
}

Answer registerGame(DBusConnection& bus, pid_t game, std::chrono::milliseconds limit) {
  return byPID(bus, "RegisterGameByPID", game, limit);
}

Answer unregisterGame(DBusConnection& bus, pid_t game, std::chrono::milliseconds limit) {
  return byPID(bus, "UnregisterGameByPID", game, limit);
}

Answer statusOf(DBusConnection& bus, pid_t game, std::chrono::milliseconds limit) {
  return byPID(bus, "QueryStatusByPID", game, limit);
}

// The fields are independent: the library can be installed while the daemon can't be reached, and
// the reverse.
Availability availability() {
  return Availability{.reachable = reachable(),
                      .library = preloadLibrary().has_value(),
                      .library32Bit = has32BitLibrary(),
                      .daemon = hasDaemon()};
}

}  // namespace ombrel::GameMode
