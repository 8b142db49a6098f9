/*
 * Connects to a test's bus, takes the Secret Service name and answers calls from a worker thread.
 * The worker runs sd_bus_process, which hands messages to the filter handle() and so to answer(),
 * where a call gets its reply and is counted. The counts are written and read under lock_, so a
 * test may ask for them while the worker serves. A failed setup leaves bus_ null, ready_ false and
 * no worker.
 */
#include "support/failing_search_keyring.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>

namespace ombrel::testing {

namespace {

constexpr const char* serviceName = "org.freedesktop.secrets";

bool is(sd_bus_message* message, const char* interface, const char* member) {
  return sd_bus_message_is_method_call(message, interface, member) > 0;
}

int handle(sd_bus_message* message, void* self, sd_bus_error*) {
  return static_cast<FailingSearchKeyring*>(self)->answer(message);
}

}  // namespace

FailingSearchKeyring::FailingSearchKeyring(const std::string& address) {
  if (sd_bus_new(&bus_) < 0) {
    bus_ = nullptr;
    return;
  }
  // The filter is in place before the name is requested, so the first call sent to the name
  // already finds it. With flags of 0 the request neither queues nor replaces an owner: it fails
  // when another service has the name.
  if (sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
      sd_bus_start(bus_) < 0 || sd_bus_add_filter(bus_, nullptr, &handle, this) < 0 ||
      sd_bus_request_name(bus_, serviceName, 0) < 0) {
    sd_bus_flush_close_unref(bus_);
    bus_ = nullptr;
    return;
  }
  ready_ = true;
  worker_ = std::jthread([this](std::stop_token stop) {
    while (!stop.stop_requested()) {
      int processed = 0;
      {
        // Held for one round of processing, as the filter changes the counts there, and released
        // before the wait so that searches() and otherCalls() aren't held up by it.
        std::scoped_lock guard(lock_);
        processed = sd_bus_process(bus_, nullptr);
      }
      if (processed < 0) return;
      // The wait is short so that a stop is seen soon; nothing is missed meanwhile.
      if (processed == 0) sd_bus_wait(bus_, 50'000);
    }
  });
}

FailingSearchKeyring::~FailingSearchKeyring() {
  worker_.request_stop();
  // The worker uses bus_, so it must have ended before the bus is closed. After a failed setup
  // there is no thread to join.
  if (worker_.joinable()) worker_.join();
  if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
}

std::size_t FailingSearchKeyring::searches() {
  std::scoped_lock guard(lock_);
  return searches_;
}

std::vector<std::string> FailingSearchKeyring::otherCalls() {
  std::scoped_lock guard(lock_);
  return otherCalls_;
}

// On the worker, under lock_.
int FailingSearchKeyring::answer(sd_bus_message* message) {
  std::uint8_t type = 0;
  if (sd_bus_message_get_type(message, &type) < 0 || type != SD_BUS_MESSAGE_METHOD_CALL) return 0;
  const char* destination = sd_bus_message_get_destination(message);
  const char* unique = nullptr;
  sd_bus_get_unique_name(bus_, &unique);
  const bool toUs =
      destination != nullptr && (std::strcmp(destination, serviceName) == 0 ||
                                 (unique != nullptr && std::strcmp(destination, unique) == 0));
  // 0 passes the message on to the bus library's own handling; 1, returned below, marks it as
  // dealt with.
  if (!toUs) return 0;
  if (is(message, "org.freedesktop.DBus.Properties", "GetAll")) {
    sd_bus_message* reply = nullptr;
    if (sd_bus_message_new_method_return(message, &reply) < 0) return -1;
    sd_bus_message_open_container(reply, 'a', "{sv}");
    sd_bus_message_close_container(reply);
    sd_bus_send(bus_, reply, nullptr);
    sd_bus_message_unref(reply);
    return 1;
  }
  if (is(message, "org.freedesktop.Secret.Service", "OpenSession")) {
    const char* algorithm = nullptr;
    if (sd_bus_message_read(message, "s", &algorithm) < 0 || algorithm == nullptr ||
        std::strcmp(algorithm, "plain") != 0) {
      sd_bus_reply_method_errorf(message, "org.freedesktop.DBus.Error.NotSupported",
                                 "Only plain sessions.");
      return 1;
    }
    sd_bus_reply_method_return(message, "vo", "s", "", "/org/freedesktop/secrets/session/s1");
    return 1;
  }
  if (is(message, "org.freedesktop.Secret.Service", "SearchItems")) {
    // Counted before the error is sent, so a caller that has its answer finds its search in the
    // count.
    ++searches_;
    sd_bus_reply_method_errorf(message, "org.freedesktop.DBus.Error.Failed",
                               "The keyring's search failed.");
    return 1;
  }
  const char* interface = sd_bus_message_get_interface(message);
  const char* member = sd_bus_message_get_member(message);
  // A method call may come without an interface: a bare "Lock" is kept as ".Lock".
  otherCalls_.push_back(std::string(interface != nullptr ? interface : "") + "." +
                        (member != nullptr ? member : ""));
  sd_bus_reply_method_errorf(message, "org.freedesktop.DBus.Error.Failed",
                             "The keyring refused the call.");
  return 1;
}

}  // namespace ombrel::testing
