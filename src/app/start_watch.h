// A copy started while another holds the data root only hands its links over and ends. Should
// anything on its way there hang (the display's answer, the bus's greeting, the toolkit's
// start, the hand-over, the exit), the watch ends it within a bound and says where it stood:
// a second launch never stays behind as a process that does nothing. A copy that takes the
// data root itself is never ended by it, however slow its start. A wait the start makes on
// purpose (for a copy that quits to end) is not held against it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace ombrel {

class StartWatch {
 public:
  static constexpr std::chrono::milliseconds bound{10000};

  struct Setup {
    std::chrono::milliseconds bound = StartWatch::bound;
    // Whether another copy holds the data root; asked once, at the bound.
    std::function<bool()> anotherCopyRuns;
    // Ends the process with the status; _exit when empty.
    std::function<void(int status)> end;
    // A seam for a test: the watch looked before its deadline and sleeps until `until`. Runs on
    // the watch's thread with its lock held, so it must not call the watch.
    std::function<void(std::chrono::steady_clock::time_point until)> sleeps;
  };

  explicit StartWatch(Setup setup);
  // Ends the thread without acting.
  ~StartWatch();
  StartWatch(const StartWatch&) = delete;
  StartWatch& operator=(const StartWatch&) = delete;

  // Where the start stands, for the log: a text that lives as long as the process.
  void reach(const char* stage) noexcept;
  // This copy holds the data root, or needs no hand-over: the watch ends.
  void settle() noexcept;
  // The hand-over is done and the copy ends with `status`; past the bound it ends so.
  void ending(int status) noexcept;
  // A wait of at most `most` begins now: the bound counts afresh from its end.
  void waiting(std::chrono::milliseconds most) noexcept;

  // What the watch does once the bound has passed: the status the process ends with, or none
  // where the start goes on (a first copy, or one that settled meanwhile). Asks whether
  // another copy runs.
  std::optional<int> verdict(std::chrono::milliseconds waited);

  // The process's watch, from the top of main; once.
  static void begin();
  static void reached(const char* stage) noexcept;
  static void settled() noexcept;
  static void endingWith(int status) noexcept;
  static void waitingFor(std::chrono::milliseconds most) noexcept;

 private:
  void watch();

  Setup setup_;
  std::atomic<const char*> stage_{"the start"};
  std::atomic<int> status_{-1};
  // Guards done_, which ends the wait, and deadline_, which moves it.
  std::mutex lock_;
  std::condition_variable changed_;
  bool done_ = false;
  std::chrono::steady_clock::time_point deadline_;
  std::thread thread_;
};

}  // namespace ombrel
