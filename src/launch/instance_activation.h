// "Bring the running copy to the front" between two copies of the app on one data folder:
// the copy holding the instance lock listens on a Unix socket in the data root (0600 in
// the 0700 folder) and accepts one message, "activate", and only from a peer of its own
// user id, each peer with its own short deadline while others are served; the second copy
// checks the socket file and then the listener's user id in turn, sends it and waits for "ok".
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "base/main_queue.h"

namespace ombrel::InstanceActivation {

inline constexpr std::string_view message = "activate\n";
inline constexpr std::string_view reply = "ok\n";

// The data root's ".instance.socket".
std::filesystem::path defaultSocket();

class Listener {
 public:
  // Listens at `socket`, replacing a socket file a copy that ended left there; each
  // accepted activation posts `onActivate` to the queue. nullptr when the socket can't be
  // made (logged); the app then goes on without it.
  static std::unique_ptr<Listener> start(const std::filesystem::path& socket,
                                         std::shared_ptr<MainQueue> queue,
                                         std::function<void()> onActivate);
  // Stops listening and removes the socket file.
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

 private:
  struct State;
  explicit Listener(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// Sends the activation to the copy listening at `socket`, unless that copy is this process.
// Only a socket of this user's own at the path itself (no link), in a folder no other user
// can write to, is tried. True when it answered "ok" within `wait`.
bool activate(const std::filesystem::path& socket,
              std::chrono::milliseconds wait = std::chrono::seconds(2));

}  // namespace ombrel::InstanceActivation
