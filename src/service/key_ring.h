// The public keys trusted for one family of signing keys, by key id, with the status of
// each id. A ring only says which key checks a signature and whether its id is still
// accepted; checking is SignedToken's.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "base/enum_text.h"

namespace ombrel {

enum class KeyFamily {
  // Signs the web service's download manifests.
  server,
  // Signs key epochs.
  recovery,
  // Signs the feed index.
  release,
};

template <>
struct EnumText<KeyFamily> {
  static constexpr std::array cases{std::pair{KeyFamily::server, "server"},
                                    std::pair{KeyFamily::recovery, "recovery"},
                                    std::pair{KeyFamily::release, "release"}};
};

enum class KidStatus { active, standby, retired, compromised };

template <>
struct EnumText<KidStatus> {
  static constexpr std::array cases{
      std::pair{KidStatus::active, "active"}, std::pair{KidStatus::standby, "standby"},
      std::pair{KidStatus::retired, "retired"}, std::pair{KidStatus::compromised, "compromised"}};
};

// Whether a new signature by a key of this status is accepted: active and standby only.
constexpr bool isAccepted(KidStatus status) {
  return status == KidStatus::active || status == KidStatus::standby;
}

// A closed range of key ids.
struct KidRange {
  std::int64_t lowerBound = 0;
  std::int64_t upperBound = 0;

  constexpr bool contains(std::int64_t kid) const { return kid >= lowerBound && kid <= upperBound; }
  bool operator==(const KidRange&) const = default;
};

struct KeyRing {
  using Statuses = std::map<std::int64_t, KidStatus>;

  // Key id to raw Ed25519 public key (32 bytes).
  std::map<std::int64_t, std::vector<std::uint8_t>> keys;
  // Absent for a ring whose keys are all active; otherwise an id it does not list is retired.
  std::optional<Statuses> statuses;
  // The only key ids this ring may use.
  KidRange kids = kidRange;

  // The range the trusted keys and the feed's built-in ring give every ring.
  static constexpr KidRange kidRange{1, 99};

  // The key for the id: within `kids`, 32 bytes, and a usable Ed25519 key. Statuses are
  // not consulted.
  std::optional<std::vector<std::uint8_t>> publicKey(std::int64_t kid) const;
  // nullopt for an id outside `kids` or without key data; active for every id of a ring
  // without statuses; otherwise the listed status, retired when unlisted.
  std::optional<KidStatus> status(std::int64_t kid) const;
  // True when the status is active or standby; an unknown id is not accepted.
  bool accepts(std::int64_t kid) const;

  bool operator==(const KeyRing&) const = default;
};

}  // namespace ombrel
