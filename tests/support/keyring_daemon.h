// The desktop's keyring (gnome-keyring's Secret Service) on a bus of the test's, with an
// unlocked login collection in a home of its own, which it ends with.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/test_support.h"

struct sd_bus;

namespace ombrel::testing {

// Waits, at most `limit`, for a connection to own `name` on the bus at `address`: the owner's
// arrival is watched before it is looked for, so it can't be missed.
bool waitForOwner(const std::string& address, const std::string& name,
                  std::chrono::milliseconds limit);

// A client of a keyring on a test's bus, speaking the Secret Service over a plain session as a
// test's own tool: it makes collections without a prompt (gnome-keyring's own call for tools),
// puts items in them, locks them, and lists what they hold.
class KeyringClient {
 public:
  using Attributes = std::map<std::string, std::string>;
  struct Item {
    // The collection's object path.
    std::string collection;
    Attributes attributes;
    // None for an item of a locked collection.
    std::optional<std::vector<std::uint8_t>> secret;
    bool operator==(const Item&) const = default;
  };

  explicit KeyringClient(const std::string& address);
  ~KeyringClient();
  KeyringClient(const KeyringClient&) = delete;
  KeyringClient& operator=(const KeyringClient&) = delete;

  // Why it can't speak to the keyring; nullopt once its session is open.
  std::optional<std::string> unavailable() const { return unavailable_; }
  // The object path of the collection the "default" alias names.
  std::optional<std::string> defaultCollection();
  // A new collection of that label, unlocked, with that password; its object path.
  std::optional<std::string> makeCollection(const std::string& label, const std::string& password);
  bool addItem(const std::string& collection, const Attributes& attributes,
               const std::vector<std::uint8_t>& secret);
  bool lock(const std::string& collection);
  // Every item of every collection whose attributes hold `wanted`, in no set order.
  std::vector<Item> items(const Attributes& wanted);

 private:
  sd_bus* bus_ = nullptr;
  std::string session_;
  std::optional<std::string> unavailable_;
};

class KeyringDaemon {
 public:
  // Starts the keyring on the bus at `address`; check unavailable() before use.
  explicit KeyringDaemon(const std::string& address);
  ~KeyringDaemon();
  KeyringDaemon(const KeyringDaemon&) = delete;
  KeyringDaemon& operator=(const KeyringDaemon&) = delete;

  // Why there is no keyring, for GTEST_SKIP(); nullopt once it owns its name on the bus.
  std::optional<std::string> unavailable() const { return unavailable_; }
  pid_t pid() const { return process_ ? process_->pid() : -1; }
  // Stops the keyring where it stands (SIGSTOP): what reaches it waits unanswered. resume()
  // lets it go on; it ends resumed either way.
  void pause();
  void resume();

 private:
  TempDir home_;
  std::optional<Process> process_;
  std::optional<std::string> unavailable_;
};

}  // namespace ombrel::testing
