// A socket of the test's own in front of a bus: each connection made to it is carried to the
// bus and back byte for byte (passed descriptors too), and the test sees every connection as
// it is accepted, who made it, and the moment the bus first answered it after the greeting
// (the reply to its Hello). Nothing is missed: the proxy is in the path of every byte.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_handle.h"

namespace ombrel::testing {

class BusProxy {
 public:
  // Listens at `socket` and carries each connection to the bus listening at `bus`.
  BusProxy(std::filesystem::path socket, std::filesystem::path bus);
  ~BusProxy();
  BusProxy(const BusProxy&) = delete;
  BusProxy& operator=(const BusProxy&) = delete;

  bool listening() const { return listening_; }
  // The address to hand a program in place of the bus's own.
  std::string address() const { return "unix:path=" + socket_.string(); }

  struct Seen {
    // The connecting process (its credentials on the socket).
    pid_t peer = 0;
    // When the bus's first message to it (the reply to its Hello) went through.
    std::optional<std::chrono::steady_clock::time_point> answered;
    // The client's first words, which name its library: sd-bus asks "AUTH EXTERNAL" and sends
    // its DATA, libdbus sends "AUTH EXTERNAL " with its user's id, GLib asks "AUTH" alone.
    std::string opening;
  };
  std::vector<Seen> connections();
  // The connections `pid` made.
  std::size_t connectionsFrom(pid_t pid);
  // Waits, at most `limit`, until the bus has answered a connection of `pid`; when it had.
  std::optional<std::chrono::steady_clock::time_point> waitForAnswer(
      pid_t pid, std::chrono::milliseconds limit);

 private:
  struct Carried {
    FileHandle client;
    FileHandle bus;
    Seen seen;
    std::thread up;
    std::thread down;
  };

  void accept();
  void carry(Carried& carried, bool towardBus);

  std::filesystem::path socket_;
  std::filesystem::path bus_;
  FileHandle listener_;
  bool listening_ = false;
  std::thread accepter_;
  // Guards carried_ and each one's `seen`, and stopping_.
  std::mutex lock_;
  std::condition_variable changed_;
  std::list<Carried> carried_;
  bool stopping_ = false;
};

}  // namespace ombrel::testing
