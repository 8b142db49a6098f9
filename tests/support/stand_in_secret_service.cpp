#include "support/stand_in_secret_service.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>

namespace ombrel::testing {

namespace {

constexpr const char* serviceName = "org.freedesktop.secrets";
constexpr const char* lockedItemPath = "/org/freedesktop/secrets/collection/login/1";
constexpr const char* promptPath = "/org/freedesktop/secrets/prompt/p1";

bool is(sd_bus_message* message, const char* interface, const char* member) {
  return sd_bus_message_is_method_call(message, interface, member) > 0;
}

int handle(sd_bus_message* message, void* self, sd_bus_error*) {
  return static_cast<StandInSecretService*>(self)->answer(message);
}

}  // namespace

StandInSecretService::StandInSecretService(const std::string& address, Mode mode) : mode_(mode) {
  if (sd_bus_new(&bus_) < 0) {
    bus_ = nullptr;
    return;
  }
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
        std::scoped_lock guard(lock_);
        if (bus_ == nullptr) return;
        processed = sd_bus_process(bus_, nullptr);
        if (leave_) {
          // Gone without a word: the bus answers what it was asked with NoReply.
          sd_bus_close(bus_);
          sd_bus_unref(bus_);
          bus_ = nullptr;
          return;
        }
      }
      if (processed < 0) return;
      if (processed == 0) sd_bus_wait(bus_, 50'000);
    }
  });
}

StandInSecretService::~StandInSecretService() {
  worker_.request_stop();
  if (worker_.joinable()) worker_.join();
  if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
}

std::size_t StandInSecretService::prompts() {
  std::scoped_lock guard(lock_);
  return prompts_;
}

std::size_t StandInSecretService::searches() {
  std::scoped_lock guard(lock_);
  return searches_;
}

std::vector<std::string> StandInSecretService::otherCalls() {
  std::scoped_lock guard(lock_);
  return otherCalls_;
}

std::size_t StandInSecretService::writes() {
  std::scoped_lock guard(lock_);
  return writes_;
}

bool StandInSecretService::waitForWrites(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock guard(lock_);
  return changed_.wait_for(guard, limit, [&] { return writes_ >= count; });
}

// On the worker, under lock_.
int StandInSecretService::answer(sd_bus_message* message) {
  std::uint8_t type = 0;
  if (sd_bus_message_get_type(message, &type) < 0 || type != SD_BUS_MESSAGE_METHOD_CALL) return 0;
  const char* destination = sd_bus_message_get_destination(message);
  const char* unique = nullptr;
  sd_bus_get_unique_name(bus_, &unique);
  const bool toUs =
      destination != nullptr && (std::strcmp(destination, serviceName) == 0 ||
                                 (unique != nullptr && std::strcmp(destination, unique) == 0));
  if (!toUs) return 0;
  if (mode_ == Mode::failing) {
    sd_bus_reply_method_errorf(message, "org.freedesktop.DBus.Error.Failed", "The keyring failed.");
    return 1;
  }
  if (mode_ == Mode::lockedItem && answerLocked(message)) return 1;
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
    if (mode_ == Mode::failingSearch) {
      ++searches_;
      sd_bus_reply_method_errorf(message, "org.freedesktop.DBus.Error.Failed",
                                 "The keyring's search failed.");
      return 1;
    }
    sd_bus_reply_method_return(message, "aoao", 0, 0);
    return 1;
  }
  if (mode_ == Mode::failingSearch) {
    const char* interface = sd_bus_message_get_interface(message);
    const char* member = sd_bus_message_get_member(message);
    otherCalls_.push_back(std::string(interface != nullptr ? interface : "") + "." +
                          (member != nullptr ? member : ""));
    sd_bus_reply_method_errorf(message, "org.freedesktop.DBus.Error.Failed",
                               "The keyring refused the call.");
    return 1;
  }
  if (is(message, "org.freedesktop.Secret.Collection", "CreateItem")) {
    ++writes_;
    if (mode_ == Mode::droppedWrites) leave_ = true;
    changed_.notify_all();
    // Taken, and never answered.
    return 1;
  }
  return 0;
}

// On the worker, under lock_.
bool StandInSecretService::answerLocked(sd_bus_message* message) {
  if (is(message, "org.freedesktop.Secret.Service", "SearchItems")) {
    sd_bus_reply_method_return(message, "aoao", 0, 1, lockedItemPath);
    return true;
  }
  if (is(message, "org.freedesktop.DBus.Properties", "GetAll")) {
    const char* path = sd_bus_message_get_path(message);
    if (path == nullptr || std::strcmp(path, lockedItemPath) != 0) return false;
    sd_bus_message* reply = nullptr;
    if (sd_bus_message_new_method_return(message, &reply) < 0) return true;
    sd_bus_message_open_container(reply, 'a', "{sv}");
    sd_bus_message_append(reply, "{sv}", "Locked", "b", 1);
    sd_bus_message_append(reply, "{sv}", "Label", "s", "item");
    sd_bus_message_append(reply, "{sv}", "Created", "t", std::uint64_t{0});
    sd_bus_message_append(reply, "{sv}", "Modified", "t", std::uint64_t{0});
    sd_bus_message_open_container(reply, 'e', "sv");
    sd_bus_message_append(reply, "s", "Attributes");
    sd_bus_message_open_container(reply, 'v', "a{ss}");
    sd_bus_message_append(reply, "a{ss}", 0);
    sd_bus_message_close_container(reply);
    sd_bus_message_close_container(reply);
    sd_bus_message_close_container(reply);
    sd_bus_send(bus_, reply, nullptr);
    sd_bus_message_unref(reply);
    return true;
  }
  if (is(message, "org.freedesktop.Secret.Service", "Unlock")) {
    sd_bus_reply_method_return(message, "aoo", 0, promptPath);
    return true;
  }
  if (is(message, "org.freedesktop.Secret.Prompt", "Prompt")) {
    ++prompts_;
    changed_.notify_all();
    sd_bus_reply_method_return(message, "");
    // The player dismisses it.
    sd_bus_emit_signal(bus_, promptPath, "org.freedesktop.Secret.Prompt", "Completed", "bv", 1,
                       "ao", 0);
    return true;
  }
  if (is(message, "org.freedesktop.Secret.Collection", "CreateItem")) {
    ++writes_;
    changed_.notify_all();
    sd_bus_reply_method_errorf(message, "org.freedesktop.Secret.Error.IsLocked",
                               "The collection is locked.");
    return true;
  }
  return false;
}

}  // namespace ombrel::testing
