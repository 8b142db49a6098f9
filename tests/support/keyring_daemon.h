// The desktop's keyring (gnome-keyring's Secret Service) on a bus of the test's, with an
// unlocked login collection in a home of its own, which it ends with.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/process.h"
#include "support/test_support.h"

namespace ombrel::testing {

// Waits, at most `limit`, for a connection to own `name` on the bus at `address`: the owner's
// arrival is watched before it is looked for, so it can't be missed.
bool waitForOwner(const std::string& address, const std::string& name,
                  std::chrono::milliseconds limit);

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
