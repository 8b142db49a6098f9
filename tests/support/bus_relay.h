// A relay in front of a bus: every connection made to its socket is carried on to the bus byte
// for byte, and each message a client sends is shown to the test before it goes on, so the
// test can stop the bus, or a service on it, at that very message. It carries no descriptors.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/file_handle.h"

namespace ombrel::testing {

class BusRelay {
 public:
  struct Sent {
    // The client's connection, numbered from 1 in the order they were made.
    int connection = 0;
    // Whether the client authenticated as GLib does, asking for the mechanisms first (sd-bus
    // and libdbus name theirs at once).
    bool glib = false;
    // 1 a method call, 2 a return, 3 an error, 4 a signal.
    std::uint8_t type = 0;
    std::string path;
    std::string interface;
    std::string member;
    std::string destination;
  };
  // Called on the relay's thread before the message goes on; it may stop the bus.
  using Seen = std::function<void(const Sent&)>;

  // Listens at `socket`; the bus is the daemon's socket at `bus`.
  BusRelay(const std::filesystem::path& socket, std::filesystem::path bus, Seen seen);
  ~BusRelay();
  BusRelay(const BusRelay&) = delete;
  BusRelay& operator=(const BusRelay&) = delete;

  bool listening() const { return static_cast<bool>(listener_); }
  // The address clients are given.
  std::string address() const { return "unix:path=" + socket_.string(); }
  // Connections made through the relay so far, and those of them GLib made.
  int connections() const;
  int glibConnections() const;
  // Waits, at most `limit`, until GLib has begun a connection: its first word came.
  bool waitForGlib(std::chrono::milliseconds limit);

 private:
  void serve();

  std::filesystem::path socket_;
  std::filesystem::path bus_;
  Seen seen_;
  FileHandle listener_;
  FileHandle wake_;
  // Guards the counts.
  mutable std::mutex lock_;
  std::condition_variable counted_;
  int connections_ = 0;
  int glibConnections_ = 0;
  std::thread worker_;
};

}  // namespace ombrel::testing
