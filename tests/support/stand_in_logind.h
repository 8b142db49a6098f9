// A stand-in for logind's inhibitor locks on a test's private bus: Inhibit answers with the
// write end of a pipe, whose read end the stand-in keeps, so a test can see when the caller
// closed its descriptor (the lock released).
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sd_bus;

namespace ombrel::testing {

class StandInLogind {
 public:
  struct Request {
    std::string what;
    std::string who;
    std::string why;
    std::string mode;
  };

  explicit StandInLogind(const std::string& address);
  ~StandInLogind();
  StandInLogind(const StandInLogind&) = delete;
  StandInLogind& operator=(const StandInLogind&) = delete;

  bool ready() const { return bus_ != nullptr; }
  // The Inhibit calls answered so far.
  std::vector<Request> requests();
  // How many of the locks handed out are still held (their descriptor open somewhere).
  int held();
  // How many are held once no more than `count` are, waited for at most 20 s. A lock's
  // hang-up reaches its read end only when every copy of the write end is closed: the
  // caller's, and those of the reply on its way, which the bus daemon and this stand-in close
  // in their own time after the caller has the answer.
  int heldOnceAtMost(int count);

  // Guards requests_, locks_ and bus_ calls; public for the vtable's C callback.
  std::recursive_mutex lock;
  std::vector<Request> requests_;
  // The read ends of the handed-out locks.
  std::vector<int> locks_;

 private:
  sd_bus* bus_ = nullptr;
  std::jthread worker_;
};

}  // namespace ombrel::testing
