// A stand-in Secret Service on a test's bus: it owns the service's name and answers as the test
// tells it, so a test meets a keyring that fails, one whose search fails, or one that takes a
// write and never answers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sd_bus;
struct sd_bus_message;

namespace ombrel::testing {

class StandInSecretService {
 public:
  enum class Mode {
    // Every call is answered with org.freedesktop.DBus.Error.Failed.
    failing,
    // Opens a plain session and finds no item; a write (CreateItem) is taken and never answered.
    silentWrites,
    // As silentWrites, but the service leaves the bus once a write came: the bus answers it
    // with NoReply.
    droppedWrites,
    // One matching item in a locked collection: unlocking it asks for a prompt, which the
    // player dismisses. A write (CreateItem) is counted and refused.
    lockedItem,
    // Opens plain sessions as a keyring does and answers every search with an error: it may
    // hold the items but can't say whether it does. Every other call (a write's among them) is
    // counted and refused.
    failingSearch,
  };

  StandInSecretService(const std::string& address, Mode mode);
  ~StandInSecretService();
  StandInSecretService(const StandInSecretService&) = delete;
  StandInSecretService& operator=(const StandInSecretService&) = delete;

  // Whether it owns the service's name.
  bool ready() const { return ready_; }
  // Writes taken so far.
  std::size_t writes();
  // Unlock prompts shown so far (each one dismissed).
  std::size_t prompts();
  // failingSearch: the searches answered with an error so far, and the calls other than the
  // session's, the properties' and the searches, refused so far, as "<interface>.<member>".
  std::size_t searches();
  std::vector<std::string> otherCalls();
  // Waits, at most `limit`, until `count` writes came.
  bool waitForWrites(std::size_t count, std::chrono::milliseconds limit);

  // For the bus's callback, on the worker: answers a call made to the service.
  int answer(sd_bus_message* message);

 private:
  // The lockedItem mode's calls; whether it answered this one.
  bool answerLocked(sd_bus_message* message);

  Mode mode_;
  sd_bus* bus_ = nullptr;
  bool ready_ = false;
  // Guards everything below, and every use of bus_ once serving.
  std::mutex lock_;
  std::condition_variable changed_;
  std::size_t writes_ = 0;
  std::size_t prompts_ = 0;
  std::size_t searches_ = 0;
  std::vector<std::string> otherCalls_;
  bool leave_ = false;
  std::jthread worker_;
};

}  // namespace ombrel::testing
