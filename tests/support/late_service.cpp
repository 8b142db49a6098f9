/*
 * Runs an sd-bus service on a connection and worker thread of its own, holding each method call
 * for a set delay before answering it. The constructor connects, exports an object, claims a name
 * and only then starts the worker. Calls arrive through take, which queues them with a due time,
 * and leave through serve, which asks the answer function for a reply and sends it. Both counts
 * rise under the lock that the waiting methods use, so a test can block until enough calls have
 * come or been answered.
 */
#include "support/late_service.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdint>

#include "platform/desktop_look.h"

namespace ombrel::testing {

LateService::LateService(const std::string& address, const std::string& name,
                         const std::string& path, std::optional<std::chrono::milliseconds> delay,
                         Answer answer)
    : delay_(delay), answer_(std::move(answer)) {
  if (sd_bus_new(&bus_) < 0) return;
  const auto taken = [](sd_bus_message* call, void* data, sd_bus_error*) {
    return static_cast<LateService*>(data)->take(call);
  };
  if (sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
      sd_bus_start(bus_) < 0 || sd_bus_add_object(bus_, &slot_, path.c_str(), taken, this) < 0 ||
      sd_bus_request_name(bus_, name.c_str(), 0) < 0) {
    // A null bus_ is what ready() reports as failure, so a half-made connection is dropped here
    // and no worker starts.
    sd_bus_slot_unref(slot_);
    slot_ = nullptr;
    sd_bus_unref(bus_);
    bus_ = nullptr;
    return;
  }
  worker_ = std::jthread([this](std::stop_token stop) { serve(stop); });
}

LateService::~LateService() {
  // Assigning an empty jthread requests a stop and joins, so the worker is done with held_ and
  // bus_ before they are released.
  worker_ = {};
  for (const Held& held : held_) sd_bus_message_unref(held.call);
  sd_bus_slot_unref(slot_);
  if (bus_) sd_bus_flush_close_unref(bus_);
}

int LateService::take(sd_bus_message* call) {
  // Called under the lock, from the worker's processing.
  std::uint8_t type = 0;
  if (sd_bus_message_get_type(call, &type) < 0 || type != SD_BUS_MESSAGE_METHOD_CALL) return 0;
  const auto due = std::chrono::steady_clock::now() + delay_.value_or(std::chrono::milliseconds(0));
  // The extra reference keeps the message alive after this callback returns. Without a delay
  // nothing is queued, yet the call still counts as asked.
  if (delay_) held_.push_back({sd_bus_message_ref(call), due});
  ++asked_;
  changed_.notify_all();
  // Taken: the answer goes later, or never.
  return 1;
}

void LateService::serve(std::stop_token stop) {
  while (!stop.stop_requested()) {
    // In microseconds: the worker wakes at least every 50 ms, so a stop request is noticed even on
    // a quiet bus.
    std::uint64_t wait = 50'000;
    {
      std::scoped_lock guard(lock_);
      while (sd_bus_process(bus_, nullptr) > 0) {
      }
      const auto now = std::chrono::steady_clock::now();
      // One delay serves all calls, so arrival order is also due order and looking at the front is
      // enough.
      while (!held_.empty() && held_.front().due <= now) {
        sd_bus_message* call = held_.front().call;
        held_.pop_front();
        if (sd_bus_message* reply = answer_(call)) {
          sd_bus_send(bus_, reply, nullptr);
          sd_bus_message_unref(reply);
          sd_bus_flush(bus_);
        }
        sd_bus_message_unref(call);
        // Counts the call once it has left the queue, even when answer_ gave null and nothing was
        // sent.
        ++answered_;
        changed_.notify_all();
      }
      if (!held_.empty()) {
        const auto until =
            std::chrono::duration_cast<std::chrono::microseconds>(held_.front().due - now);
        // With the next answer 20 ms away this waits 20,000; with 2 s it stays at 50,000; a
        // remainder under one microsecond becomes 1.
        wait = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(until.count()), 1, wait);
      }
    }
    sd_bus_wait(bus_, wait);
  }
}

bool LateService::waitForAsked(int count, std::chrono::milliseconds cap) {
  std::unique_lock guard(lock_);
  // The count runs from construction, not from this call; false means the cap passed first.
  return changed_.wait_for(guard, cap, [&] { return asked_ >= count; });
}

bool LateService::waitForAnswered(int count, std::chrono::milliseconds cap) {
  std::unique_lock guard(lock_);
  return changed_.wait_for(guard, cap, [&] { return answered_ >= count; });
}

bool LateService::emit(const std::string& path, const std::string& interface,
                       const std::string& member,
                       const std::function<int(sd_bus_message*)>& append) {
  std::scoped_lock guard(lock_);
  sd_bus_message* signal = nullptr;
  bool sent = sd_bus_message_new_signal(bus_, &signal, path.c_str(), interface.c_str(),
                                        member.c_str()) >= 0 &&
              append(signal) >= 0 && sd_bus_send(bus_, signal, nullptr) >= 0;
  sd_bus_message_unref(signal);
  sent = sent && sd_bus_flush(bus_) >= 0;
  return sent;
}

std::unique_ptr<LateService> lateLookPortal(const std::string& address,
                                            std::optional<std::chrono::milliseconds> delay) {
  return std::make_unique<LateService>(
      address, DesktopLookWatch::service, DesktopLookWatch::path, delay,
      [](sd_bus_message* call) -> sd_bus_message* {
        const char *space = nullptr, *key = nullptr;
        // A call that doesn't start with two strings gets no reply.
        if (sd_bus_message_read(call, "ss", &space, &key) < 0) return nullptr;
        sd_bus_message* reply = nullptr;
        if (sd_bus_message_new_method_return(call, &reply) < 0) return nullptr;
        if (std::string(key) == DesktopLookWatch::contrastKey) {
          sd_bus_message_append(reply, "v", "u", 1u);
        } else {
          sd_bus_message_append(reply, "v", "b", 0);
        }
        return reply;
      });
}

}  // namespace ombrel::testing
