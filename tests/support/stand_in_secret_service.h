// A stand-in Secret Service on a test's bus: it owns the service's name and answers as the test
// tells it, so a test meets a keyring that fails, one whose search fails, one that takes a
// write and never answers, or one that keeps items and shows the test what it holds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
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
    // Keeps items as a keyring does, in one unlocked collection that the "default" alias
    // names: searches, secrets and writes (CreateItem, replacing an item of the same
    // attributes when asked) work, and the test can see and change what it holds.
    keeping,
  };

  // An item's attributes, "xdg:schema" among them for the items libsecret writes.
  using Attributes = std::map<std::string, std::string>;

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
  // session's, the properties' and the searches, refused so far, as "<interface>.<member>";
  // keeping: the calls it doesn't serve, refused so far.
  std::size_t searches();
  std::vector<std::string> otherCalls();
  // Waits, at most `limit`, until `count` writes came.
  bool waitForWrites(std::size_t count, std::chrono::milliseconds limit);

  // keeping: the items held, by their attributes, and the attributes of each write, in the
  // order they came.
  std::map<Attributes, std::vector<std::uint8_t>> items();
  std::vector<Attributes> writesMade();
  // keeping: the secret of every item whose attributes hold `attributes`, or a new item of
  // them when there is none.
  void setSecret(const Attributes& attributes, const std::vector<std::uint8_t>& secret);
  // keeping: a write that would make a new item is answered as done, and nothing is kept.
  void loseNewItems(bool lose);

  // For the bus's callback, on the worker: answers a call made to the service.
  int answer(sd_bus_message* message);

 private:
  // The lockedItem mode's calls; whether it answered this one.
  bool answerLocked(sd_bus_message* message);
  // The keeping mode's calls; whether it answered this one.
  bool answerKeeping(sd_bus_message* message);

  struct Item {
    Attributes attributes;
    std::vector<std::uint8_t> secret;
  };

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
  // keeping: each item under its object path's last component.
  std::map<std::string, Item> items_;
  std::size_t madeItems_ = 0;
  std::vector<Attributes> writesMade_;
  bool loseNewItems_ = false;
  bool leave_ = false;
  std::jthread worker_;
};

}  // namespace ombrel::testing
