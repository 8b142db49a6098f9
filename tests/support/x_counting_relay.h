// A relay between X clients and a test's own X server, on a display of its own: it passes
// every byte both ways and counts them, so a test can tell how much a client asked of the
// server (its requests) and how much the server sent that the client has not read yet.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ombrel::testing {

// A display number's lock file, as X servers take theirs ("/tmp/.X<n>-lock", holding the
// owner's pid), so no server started meanwhile takes the number. Removed as the value goes.
class DisplayLock {
 public:
  // Held unless a process that still runs holds it; one whose owner has ended (a test killed
  // mid-run) is taken again.
  explicit DisplayLock(std::filesystem::path path);
  ~DisplayLock();
  DisplayLock(const DisplayLock&) = delete;
  DisplayLock& operator=(const DisplayLock&) = delete;

  bool held() const { return held_; }

 private:
  std::filesystem::path path_;
  bool held_ = false;
  // The file taken, told apart from one another taker put at the path later.
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

class XCountingRelay {
 public:
  // Relays to the server of `serverDisplay` (":N", listening in /tmp/.X11-unix). The display
  // is empty when no free display could be taken.
  explicit XCountingRelay(const std::string& serverDisplay);
  ~XCountingRelay();
  XCountingRelay(const XCountingRelay&) = delete;
  XCountingRelay& operator=(const XCountingRelay&) = delete;

  // ":M", for XOpenDisplay.
  const std::string& display() const { return display_; }
  // What the clients sent the server so far: their connection set-up and requests.
  std::uint64_t bytesFromClients() const { return fromClients_.load(); }
  // What the server sent the clients so far: replies, events and errors.
  std::uint64_t bytesFromServer() const { return fromServer_.load(); }
  // What the server sent that no client read yet: held by the relay, or waiting in a
  // client's socket (with the kernel's own overhead of what waits there).
  std::uint64_t unreadByClients() const;

 private:
  struct Pair;
  void run();

  std::string display_;
  std::optional<DisplayLock> displayLock_;
  std::string socketPath_;
  std::vector<int> listeners_;
  std::string upstream_;
  int wake_ = -1;
  std::atomic<std::uint64_t> fromClients_{0};
  std::atomic<std::uint64_t> fromServer_{0};
  // Guards pairs_ and what each holds.
  mutable std::mutex lock_;
  std::vector<std::unique_ptr<Pair>> pairs_;
  std::thread thread_;
};

}  // namespace ombrel::testing
