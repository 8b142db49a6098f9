// The one-line text form of a set of Ed25519 public keys, in which the built-in keys are
// written: "1=<44 characters of Base64>,2=<...>". Key ids 1-254, each once.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

using KeyRingKeys = std::map<std::int64_t, std::vector<std::uint8_t>>;

// The keys of a key-ring text, all or nothing: any faulty entry (an id outside 1-254 or
// repeated, a space between the id and "=", a key that is not padded standard Base64 of
// 32 bytes, a piece of blanks only) gives no keys at all. Empty pieces between commas are
// skipped; spaces and tabs around an entry and around its key are allowed.
KeyRingKeys parseKeyRing(std::string_view text);

// The text of the keys: entries in ascending id order, "id=base64", joined by "," with no
// spaces.
std::string keyRingText(const KeyRingKeys& keys);

}  // namespace ombrel
