/*
 * Answers Inhibit calls on a private bus with pipe descriptors and tells from the pipes which
 * locks are still held. The callback records a request and its read end under the lock that the
 * query methods take too. The kernel reports a release as a hang-up, so no message from the caller
 * is needed.
 */
#include "support/stand_in_logind.h"

#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "support/private_bus.h"

namespace ombrel::testing {
namespace {

constexpr const char* service = "org.freedesktop.login1";
constexpr const char* path = "/org/freedesktop/login1";
constexpr const char* manager = "org.freedesktop.login1.Manager";

int inhibit(sd_bus_message* message, void* data, sd_bus_error*) {
  auto* logind = static_cast<StandInLogind*>(data);
  const char* what = nullptr;
  const char* who = nullptr;
  const char* why = nullptr;
  const char* mode = nullptr;
  const int r = sd_bus_message_read(message, "ssss", &what, &who, &why, &mode);
  if (r < 0) return r;
  int ends[2];
  if (::pipe(ends) != 0) return -errno;
  {
    std::scoped_lock guard(logind->lock);
    // Recorded before the reply goes out, so a caller that has its answer finds the request
    // listed. The strings belong to the message and are copied here.
    logind->requests_.push_back({what, who, why, mode});
    logind->locks_.push_back(ends[0]);
  }
  // The reply carries its own copy of the write end.
  const int replied = sd_bus_reply_method_return(message, "h", ends[1]);
  ::close(ends[1]);
  return replied;
}

// The method takes four strings and returns one descriptor ("h").
const sd_bus_vtable vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "ssss", "h", inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

}  // namespace

StandInLogind::StandInLogind(const std::string& address) {
  // Where the connection fails, no worker starts and ready() stays false.
  bus_ = connectStandIn(address, service, path, manager, vtable, this);
  if (bus_) worker_ = serveStandIn(bus_, lock);
}

StandInLogind::~StandInLogind() {
  // The worker uses bus_, so it has to end before the bus is closed; the read ends go last.
  worker_.request_stop();
  if (worker_.joinable()) worker_.join();
  if (bus_) sd_bus_flush_close_unref(bus_);
  for (int fd : locks_) ::close(fd);
}

std::vector<StandInLogind::Request> StandInLogind::requests() {
  std::scoped_lock guard(lock);
  return requests_;
}

namespace {

// The read ends whose write ends are still open somewhere.
std::vector<int> openLocks(const std::vector<int>& locks) {
  std::vector<int> open;
  for (int fd : locks) {
    pollfd end{.fd = fd, .events = POLLIN, .revents = 0};
    // Every write end closed: the read end reports the hang-up.
    if (::poll(&end, 1, 0) == 0 || !(end.revents & POLLHUP)) open.push_back(fd);
  }
  return open;
}

}  // namespace

int StandInLogind::held() {
  std::scoped_lock guard(lock);
  return static_cast<int>(openLocks(locks_).size());
}

int StandInLogind::heldOnceAtMost(int count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    // Copied under the lock but polled without it, so Inhibit calls can be answered during the
    // wait.
    std::vector<int> open;
    {
      std::scoped_lock guard(lock);
      open = openLocks(locks_);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // At the deadline the count is returned as it is, so a result above `count` means the wait ran
    // out.
    if (static_cast<int>(open.size()) <= count || left.count() <= 0)
      return static_cast<int>(open.size());
    // Sleeps until one of them hangs up; the stand-in never closes a read end before its end.
    std::vector<pollfd> ends;
    // poll reports a hang-up whether or not it was asked for.
    for (int fd : open) ends.push_back({.fd = fd, .events = POLLIN, .revents = 0});
    ::poll(ends.data(), ends.size(), static_cast<int>(left.count()));
  }
}

}  // namespace ombrel::testing
