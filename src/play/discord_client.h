// The connection to the chat app's local socket. It shows at most one activity: it keeps
// what should be shown and what the chat app was last told on this connection, connects
// when there is something to show, sends SET_ACTIVITY when the two differ, answers pings,
// clears and closes when nothing is to be shown, and while the chat app can't be reached
// tries again at most every 30 seconds. All its work runs on a queue of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/serial_queue.h"
#include "play/discord_ipc.h"

namespace ombrel {

class DiscordLink {
 public:
  virtual ~DiscordLink() = default;
  // None shows nothing; `newSession` says a new play begins. Returns at once.
  virtual void set(std::optional<DiscordIPC::Activity> activity, bool newSession) = 0;
  // Shows nothing and closes the connection; returns once that is done.
  virtual void stop() = 0;
};

class DiscordClient final : public DiscordLink,
                            public std::enable_shared_from_this<DiscordClient> {
 public:
  using Duration = std::chrono::nanoseconds;

  struct Setup {
    std::string clientID;
    // Asked afresh at each attempt; the default search list when empty.
    std::function<std::vector<std::string>()> socketPaths;
    // Reported in every SET_ACTIVITY; this process when 0.
    std::int32_t pid = 0;
    // Told "connected", "activity", "cleared", "closed" and "pong", on the client's queue.
    std::function<void(const std::string&)> observe;
    Duration retryInterval = std::chrono::seconds(30);
    Duration handshakeTimeout = std::chrono::seconds(3);
    // When attempts begin; the continuous clock when empty.
    std::function<Duration()> now;
    // Calls `fire`, from any thread, once `delay` has passed; the client's own queue times
    // its retries when empty.
    std::function<void(Duration delay, std::function<void()> fire)> after;
  };

  static std::shared_ptr<DiscordClient> make(Setup setup);
  ~DiscordClient() override;
  DiscordClient(const DiscordClient&) = delete;
  DiscordClient& operator=(const DiscordClient&) = delete;

  void set(std::optional<DiscordIPC::Activity> activity, bool newSession) override;
  void stop() override;
  // Waits until the work handed over so far has run; for tests.
  void settle();

 private:
  struct Connection;
  explicit DiscordClient(Setup setup);

  void reconcile();
  bool connect();
  bool handshake(int fd);
  void startReading(int fd);
  void readAvailable(const std::shared_ptr<Connection>& connection);
  void processBuffer();
  bool send(DiscordIPC::Opcode opcode, const DiscordIPC::Bytes& payload);
  void disconnect(const char* reason, bool retry);
  void scheduleRetry();
  void retryDue(std::uint64_t serial);
  void tell(const char* event);

  Setup setup_;
  // Set by stop() so an attempt in progress gives up between sockets.
  std::atomic<bool> stopping_{false};
  // Everything below is touched only on queue_.
  std::shared_ptr<Connection> connection_;
  DiscordIPC::Bytes buffer_;
  std::optional<DiscordIPC::Activity> desired_;
  std::optional<DiscordIPC::Activity> shown_;
  std::optional<Duration> lastAttempt_;
  std::optional<std::uint64_t> retry_;
  std::uint64_t retrySerial_ = 0;
  bool missLogged_ = false;
  // Last, so its thread has ended before the rest goes.
  SerialQueue queue_;
};

}  // namespace ombrel
