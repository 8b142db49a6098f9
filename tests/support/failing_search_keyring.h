// A stand-in Secret Service on a test's bus whose searches fail: it opens sessions as a keyring
// does and answers every search with an error, so a test meets a keyring that is there and may
// hold the items but can't say whether it does. Every other call to it (a write's among them)
// is counted and refused.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sd_bus;
struct sd_bus_message;

namespace ombrel::testing {

class FailingSearchKeyring {
 public:
  FailingSearchKeyring(const std::string& address);
  ~FailingSearchKeyring();
  FailingSearchKeyring(const FailingSearchKeyring&) = delete;
  FailingSearchKeyring& operator=(const FailingSearchKeyring&) = delete;

  // Whether it owns the service's name.
  bool ready() const { return ready_; }
  // Searches answered with an error so far.
  std::size_t searches();
  // The calls other than the session's, the properties' and the searches, refused so far, as
  // "<interface>.<member>".
  std::vector<std::string> otherCalls();

  // For the bus's callback, on the worker: answers a call made to the service.
  int answer(sd_bus_message* message);

 private:
  sd_bus* bus_ = nullptr;
  bool ready_ = false;
  // Guards the counts, and every use of bus_ once serving.
  std::mutex lock_;
  std::size_t searches_ = 0;
  std::vector<std::string> otherCalls_;
  std::jthread worker_;
};

}  // namespace ombrel::testing
