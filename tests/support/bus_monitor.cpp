/*
 * Opens a bus connection, has the daemon make it a monitor, and turns the copied messages into
 * plain records when asked. No thread reads in between: messages() drains the connection on the
 * caller's thread and adds to seen_, so its result grows from call to call. A failed setup leaves
 * bus_ null, and messages() then returns nothing.
 */
#include "support/bus_monitor.h"

#include <systemd/sd-bus.h>

namespace ombrel::testing {

namespace {

// sd-bus gives null for a header the message lacks, such as a reply's interface; that becomes an
// empty string.
std::string text(const char* value) { return value ? value : ""; }

}  // namespace

BusMonitor::BusMonitor(const std::string& address) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return;
  // A monitor takes messages that are not its own; sd-bus drops those otherwise.
  if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_set_monitor(bus, 1) < 0 || sd_bus_start(bus) < 0) {
    sd_bus_unref(bus);
    return;
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  // No rules: everything.
  const int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus.Monitoring", "BecomeMonitor", &error,
                                   &reply, "asu", 0, 0u);
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  if (r < 0) {
    sd_bus_flush_close_unref(bus);
    return;
  }
  // Set only once the daemon has agreed, so ready() means monitoring has begun.
  bus_ = bus;
}

BusMonitor::~BusMonitor() {
  if (bus_) sd_bus_close_unref(bus_);
}

std::vector<BusMonitor::Message> BusMonitor::messages() {
  if (!bus_) return {};
  // What the socket holds now: the bus copies a question here before it answers it.
  for (;;) {
    sd_bus_message* message = nullptr;
    const int r = sd_bus_process(bus_, &message);
    if (r <= 0) break;
    // A step may do work without yielding a message; only a result of zero or less ends the drain.
    if (!message) continue;
    Message seen;
    std::uint8_t type = 0;
    sd_bus_message_get_type(message, &type);
    seen.kind = type == SD_BUS_MESSAGE_METHOD_CALL     ? "call"
                : type == SD_BUS_MESSAGE_METHOD_RETURN ? "reply"
                : type == SD_BUS_MESSAGE_METHOD_ERROR  ? "error"
                                                       : "signal";
    seen.sender = text(sd_bus_message_get_sender(message));
    seen.destination = text(sd_bus_message_get_destination(message));
    seen.interface = text(sd_bus_message_get_interface(message));
    seen.member = text(sd_bus_message_get_member(message));
    char kind = 0;
    const char* argument = nullptr;
    // The text read belongs to the message, so it is copied before the unref. A first argument of
    // another type leaves it empty.
    if (sd_bus_message_peek_type(message, &kind, nullptr) > 0 && (kind == 's' || kind == 'o') &&
        sd_bus_message_read_basic(message, kind, &argument) > 0)
      seen.argument = text(argument);
    seen_.push_back(std::move(seen));
    sd_bus_message_unref(message);
  }
  return seen_;
}

}  // namespace ombrel::testing
