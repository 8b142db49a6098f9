/*
 * Looks up a key and its status by id; an id outside the ring's range is unknown to both, even
 * with key data present.
 */
#include "service/key_ring.h"

#include "service/ed25519.h"

namespace ombrel {

std::optional<std::vector<std::uint8_t>> KeyRing::publicKey(std::int64_t kid) const {
  if (!kids.contains(kid)) return std::nullopt;
  auto key = keys.find(kid);
  if (key == keys.end() || key->second.size() != Ed25519::publicKeyBytes) return std::nullopt;
  if (!Ed25519::isPublicKey(key->second)) return std::nullopt;
  return key->second;
}

std::optional<KidStatus> KeyRing::status(std::int64_t kid) const {
  if (!kids.contains(kid) || !keys.contains(kid)) return std::nullopt;
  // An absent map means every key is active, but an empty one means every key is retired.
  if (!statuses) return KidStatus::active;
  auto listed = statuses->find(kid);
  return listed == statuses->end() ? KidStatus::retired : listed->second;
}

bool KeyRing::accepts(std::int64_t kid) const {
  std::optional<KidStatus> known = status(kid);
  return known && isAccepted(*known);
}

}  // namespace ombrel
