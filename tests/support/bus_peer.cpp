/*
 * Connects to a bus, takes a name if given one, and sends signals from that connection. emit() and
 * emitToEveryone() send their messages and then call settle(), whose answered call shows that the
 * daemon has handled them. A connection or name that can't be had leaves bus_ null, so ready()
 * must be checked before the other methods are used.
 */
#include "support/bus_peer.h"

#include <systemd/sd-bus.h>

namespace ombrel::testing {

BusPeer::BusPeer(const std::string& address, std::optional<std::string> name) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return;
  if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_start(bus) < 0) {
    sd_bus_unref(bus);
    return;
  }
  bus_ = bus;
  if (name && !claim(*name)) {
    sd_bus_flush_close_unref(bus_);
    bus_ = nullptr;
  }
}

BusPeer::~BusPeer() {
  if (bus_) sd_bus_flush_close_unref(bus_);
}

bool BusPeer::claim(const std::string& name) {
  // With no flags the request neither queues nor replaces, so it fails when another connection
  // owns the name.
  return sd_bus_request_name(bus_, name.c_str(), 0) >= 0;
}

bool BusPeer::release(const std::string& name) {
  return sd_bus_release_name(bus_, name.c_str()) >= 0 && settle();
}

bool BusPeer::emit(const std::string& path, const std::string& interface,
                   const std::string& member, const std::function<int(sd_bus_message*)>& append) {
  sd_bus_message* message = nullptr;
  if (sd_bus_message_new_signal(bus_, &message, path.c_str(), interface.c_str(), member.c_str()) < 0)
    return false;
  // A failed append stops the send, but the message is released either way.
  const bool sent = append(message) >= 0 && sd_bus_send(bus_, message, nullptr) >= 0;
  sd_bus_message_unref(message);
  return sent && settle();
}

bool BusPeer::emitBool(const std::string& path, const std::string& interface,
                       const std::string& member, bool value) {
  return emit(path, interface, member,
              [value](sd_bus_message* m) { return sd_bus_message_append(m, "b", value ? 1 : 0); });
}

bool BusPeer::emitToEveryone(const std::string& path, const std::string& interface,
                             const std::string& member, bool value) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const int r = sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "ListNames", &error, &reply, "");
  sd_bus_error_free(&error);
  if (r < 0) return false;
  std::vector<std::string> names;
  const char* self = nullptr;
  sd_bus_get_unique_name(bus_, &self);
  if (sd_bus_message_enter_container(reply, 'a', "s") > 0) {
    const char* name = nullptr;
    while (sd_bus_message_read_basic(reply, 's', &name) > 0) {
      // Keeps unique names, which start with ':', such as ":1.5". Well-known names would reach the
      // same connections a second time.
      if (name && name[0] == ':' && (!self || std::string(self) != name)) names.emplace_back(name);
    }
  }
  sd_bus_message_unref(reply);
  // With nobody else connected the result is false.
  bool sent = !names.empty();
  for (const std::string& name : names) {
    sd_bus_message* message = nullptr;
    if (sd_bus_message_new_signal(bus_, &message, path.c_str(), interface.c_str(), member.c_str()) < 0)
      return false;
    // `sent` comes last so that one failure is remembered without keeping the signal from later
    // names.
    sent = sd_bus_message_set_destination(message, name.c_str()) >= 0 &&
           sd_bus_message_append(message, "b", value ? 1 : 0) >= 0 &&
           sd_bus_send(bus_, message, nullptr) >= 0 && sent;
    sd_bus_message_unref(message);
  }
  return sent && settle();
}

bool BusPeer::settle() {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  // The daemon handles one connection's messages in order, so its reply to this call shows it is
  // done with those sent before.
  const int r = sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "GetId", &error, &reply, "");
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  return r >= 0;
}

}  // namespace ombrel::testing
