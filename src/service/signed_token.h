// Checking a compact signed token against a key ring. A check is a pure function of the
// text, the kind and the ring: no clock, no key statuses. Whether the key id that signed is
// still accepted is every caller's own question to the ring (KeyRing::accepts) afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/strict_json.h"
#include "service/compact_token.h"
#include "service/key_ring.h"

namespace ombrel {

// What a check yields of the payload.
struct Fields {
  StrictJSON::Object members;
  // The key id that signed.
  std::int64_t kid = 0;

  bool operator==(const Fields&) const = default;
};

// Claims of type T read from a token that checked.
template <class T>
struct Verified {
  T claims;
  // The key id that signed.
  std::int64_t kid = 0;
  // The lower-case hexadecimal SHA-256 of the token text.
  std::string hash;

  bool operator==(const Verified&) const = default;
};

namespace SignedToken {

// The token's fields when it takes apart within the kind's size, its payload is a strict
// JSON object holding the kind's key-id member as a plain integer, the ring has a usable key
// for that id, the signature over the kind's signed bytes is valid, "typ" is the kind's raw
// value and "v" is the integer 1; nullopt otherwise. The tag is not compared: callers that
// care compare it themselves.
std::optional<Verified<Fields>> verify(std::string_view text, SignedMessage kind,
                                       const KeyRing& ring);

// The lower-case hexadecimal SHA-256 of a token text.
std::string hash(std::string_view text);

}  // namespace SignedToken

}  // namespace ombrel
