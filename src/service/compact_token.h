// Compact signed tokens: "tag.payload.signature", where the payload is unpadded Base64URL
// of a JSON object and the signature unpadded Base64URL of a 64-byte Ed25519 signature over
// the kind's domain string, a zero byte and the payload bytes. The domain string binds a
// signature to one kind of message, so a token signed as one kind never checks as another.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/enum_text.h"
#include "service/key_ring.h"

namespace ombrel {

// The kinds of signed messages.
enum class SignedMessage {
  // Download manifests of the web service.
  feed,
  // Key epochs that rotate the trusted keys.
  epoch,
  // The signed feed index.
  feedindex,
};

template <>
struct EnumText<SignedMessage> {
  static constexpr std::array cases{std::pair{SignedMessage::feed, "feed"},
                                    std::pair{SignedMessage::epoch, "epoch"},
                                    std::pair{SignedMessage::feedindex, "feedindex"}};
};

// The tag a token of the kind carries ("feed1", "ep1", "fix1").
std::string_view tag(SignedMessage kind);
// The domain string its signature covers ("ombrel-feed-v1", ...).
std::string_view domain(SignedMessage kind);
// The largest payload in bytes: 8,192 for epochs, 262,144 otherwise.
std::size_t maxPayload(SignedMessage kind);
// The family of the keys that sign it.
KeyFamily family(SignedMessage kind);
// The payload member that names the signing key id ("rk" for epochs, "kid" otherwise).
std::string_view kidMember(SignedMessage kind);

// One token taken apart.
struct CompactToken {
  // The whole token text, unchanged.
  std::string text;
  std::string tag;
  std::vector<std::uint8_t> payload;
  // Always 64 bytes.
  std::vector<std::uint8_t> signature;

  // The token in `text`, or nullopt when the text is longer than maxPayload * 4 / 3 + 200
  // bytes, is not three "."-separated parts, has an empty or ill-formed tag, a part that is
  // not canonical unpadded Base64URL, a payload over maxPayload bytes or a signature of
  // another length than 64 bytes.
  static std::optional<CompactToken> parse(std::string_view text, std::size_t maxPayload);

  // The lower-case hexadecimal SHA-256 of the token text.
  std::string hash() const;

  bool operator==(const CompactToken&) const = default;
};

// The bytes a token's signature covers: the kind's domain string, a zero byte, then the
// decoded payload.
std::vector<std::uint8_t> signedBytes(SignedMessage kind, const CompactToken& token);

}  // namespace ombrel
