#include "feed/feed_runtime_trust.h"

#include <mutex>
#include <optional>

#include "engine/runtime_memo.h"
#include "service/trusted_keys.h"

namespace ombrel::FeedRuntimeTrust {

namespace {

struct Registration {
  std::shared_ptr<TrustedKeys> trust;
  // Names the store registered; a new number for every store, so a freed store's address
  // reused by another never passes for it.
  std::uint64_t identity = 0;
};

struct RingKey {
  std::int64_t forgotten = 0;
  std::uint64_t identity = 0;
  bool operator==(const RingKey&) const = default;
};

struct Process {
  // Guards registration and nextIdentity.
  std::mutex registrationLock;
  Registration registration;
  std::uint64_t nextIdentity = 1;
  // Guards ringKey, ring and computations; never held while a ring is worked out.
  std::mutex ringLock;
  std::optional<RingKey> ringKey;
  KeyRing ring;
  std::int64_t computations = 0;
};

Process& process() {
  // Never destroyed: lookups may run while the process ends.
  static auto* state = new Process();
  return *state;
}

Registration registered() {
  Process& p = process();
  std::scoped_lock lock(p.registrationLock);
  return p.registration;
}

}  // namespace

void registerTrust(std::shared_ptr<TrustedKeys> trust) {
  Process& p = process();
  {
    std::scoped_lock lock(p.registrationLock);
    const bool same = trust && trust == p.registration.trust;
    p.registration.identity = !trust ? 0 : same ? p.registration.identity : p.nextIdentity++;
    p.registration.trust = std::move(trust);
  }
  RuntimeMemo::invalidate();
}

KeyRing keyRing() {
  Process& p = process();
  const Registration registration = registered();
  const RingKey key{RuntimeMemo::generation(), registration.identity};
  {
    std::scoped_lock lock(p.ringLock);
    if (p.ringKey == key) return p.ring;
  }
  KeyRing ring = registration.trust ? registration.trust->ring(KeyFamily::release)
                                    : VerifiedFeedMemo::builtInTrust().ring;
  std::scoped_lock lock(p.ringLock);
  p.ringKey = key;
  p.ring = ring;
  ++p.computations;
  return ring;
}

std::int64_t adoptedTrust() {
  const Registration registration = registered();
  return registration.trust ? registration.trust->feedFloor() : 0;
}

FeedTrust trust() { return FeedTrust{keyRing(), adoptedTrust()}; }

std::int64_t ringComputations() {
  Process& p = process();
  std::scoped_lock lock(p.ringLock);
  return p.computations;
}

}  // namespace ombrel::FeedRuntimeTrust
