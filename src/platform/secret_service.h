// The Secret Service's reach in a run: every wait for it has a bound, an error of the keyring's
// is never taken for there being no keyring, and a store that can't be reached stands in for
// one that might hold the items.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/keychain.h"

namespace ombrel {

// A store that can't be reached in this run: every answer is "not available", so nothing takes
// a missing item for an absent one and makes a new one elsewhere.
class UnreachableKeychain final : public DeviceKeychain {
 public:
  UnreachableKeychain(std::string storeName, std::string why)
      : storeName_(std::move(storeName)), why_(std::move(why)) {}

  KeychainRead copyMatching(const KeychainItemName&) override {
    return {KeychainStatus::notAvailable, std::nullopt};
  }
  std::int32_t add(const KeychainItemName&, std::span<const std::uint8_t>) override {
    return KeychainStatus::notAvailable;
  }
  std::int32_t update(const KeychainItemName&, std::span<const std::uint8_t>) override {
    return KeychainStatus::notAvailable;
  }
  std::string storeName() const override { return storeName_; }
  // Why it can't be reached, in a sentence.
  const std::string& why() const { return why_; }

 private:
  std::string storeName_;
  std::string why_;
};

// Why the store can't be reached in this run, though its items may well be there; none for a
// store that answers.
std::optional<std::string> unreachableReason(const DeviceKeychain& keychain);

// How long a caller waits for the Secret Service to answer one call: a keyring being started
// answers well within it. Once a call has gone unanswered that long, every later call of the
// run answers "not available" at once rather than wait behind it.
inline constexpr std::chrono::milliseconds secretServiceBound = std::chrono::seconds(10);

// The Secret Service on the session bus, or nullptr when there is none: no session bus (none
// named, or nothing listening at its address), or a bus that says nothing owns the service's
// name and nothing can start it (no service file, or its program fails to start or ends). Anything else that keeps the service from answering (the bus
// the start found silent or left out since, a bus or a keyring that stops answering, an error
// of the keyring's) gives an UnreachableKeychain: the items may be there. Items carry the
// attributes "service" and "account" under the schema of that name. Every call into libsecret
// runs on one thread of its own, which the quit never joins; a caller waits for its answer at
// most `bound`, and not past the quit. The form without a bound waits secretServiceBound.
std::shared_ptr<DeviceKeychain> connectSecretService(const std::string& schemaName,
                                                     std::chrono::milliseconds bound);

// Whether a call to the Secret Service went unanswered past its caller's bound: the Secret
// Service is not asked again in this run.
bool secretServiceUnanswered();

}  // namespace ombrel
