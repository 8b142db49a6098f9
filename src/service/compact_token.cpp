/*
 * Splits a token of the form tag.payload.signature into decoded parts, keeps the fixed values of
 * each message kind and builds the bytes that a signature covers. Parsing checks form and sizes
 * only: it neither compares the tag with a kind nor checks the signature.
 */
#include "service/compact_token.h"

#include "base/base64.h"
#include "service/ed25519.h"
#include "service/signed_token.h"

namespace ombrel {
namespace {

struct Constants {
  std::string_view tag;
  std::string_view domain;
  std::size_t maxPayload;
  KeyFamily family;
  std::string_view kidMember;
};

const Constants& constants(SignedMessage kind) {
  // The values are matched to the fields by position, and three of them are string views, so a
  // swapped pair would still compile.
  static constexpr Constants feed{"feed1", "ombrel-feed-v1", 262'144, KeyFamily::server, "kid"};
  static constexpr Constants epoch{"ep1", "ombrel-epoch-v1", 8'192, KeyFamily::recovery, "rk"};
  static constexpr Constants feedindex{"fix1", "ombrel-feed-index-v1", 262'144, KeyFamily::release,
                                       "kid"};
  switch (kind) {
    case SignedMessage::feed:
      return feed;
    case SignedMessage::epoch:
      return epoch;
    case SignedMessage::feedindex:
      break;
  }
  return feedindex;
}

bool isTagCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

std::string_view tag(SignedMessage kind) { return constants(kind).tag; }
std::string_view domain(SignedMessage kind) { return constants(kind).domain; }
std::size_t maxPayload(SignedMessage kind) { return constants(kind).maxPayload; }
KeyFamily family(SignedMessage kind) { return constants(kind).family; }
std::string_view kidMember(SignedMessage kind) { return constants(kind).kidMember; }

std::optional<CompactToken> CompactToken::parse(std::string_view text, std::size_t maxPayload) {
  // A cheap bound before any decoding. For a limit of 8,192 it allows 11,122 characters; a full
  // payload takes 10,923, and "ep1", two dots and 86 signature characters bring that to 11,014.
  if (text.size() > maxPayload * 4 / 3 + 200) return std::nullopt;
  std::size_t first = text.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  std::size_t second = text.find('.', first + 1);
  if (second == std::string_view::npos || text.find('.', second + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view tagPart = text.substr(0, first);
  // In "ep1.QUJD.x" the dots stand at 3 and 8, so the payload is the 4 characters from 4.
  std::string_view payloadPart = text.substr(first + 1, second - first - 1);
  std::string_view signaturePart = text.substr(second + 1);

  if (tagPart.empty()) return std::nullopt;
  for (char c : tagPart) {
    if (!isTagCharacter(c)) return std::nullopt;
  }
  std::optional<std::vector<std::uint8_t>> payload = Base64URL::decode(payloadPart);
  // The first length test is loose, so the exact limit is applied to the decoded bytes.
  if (!payload || payload->size() > maxPayload) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> signature = Base64URL::decode(signaturePart);
  if (!signature || signature->size() != Ed25519::signatureBytes) return std::nullopt;
  return CompactToken{std::string(text), std::string(tagPart), std::move(*payload),
                      std::move(*signature)};
}

// Covers the whole text, signature included, not just the payload.
std::string CompactToken::hash() const { return SignedToken::hash(text); }

std::vector<std::uint8_t> signedBytes(SignedMessage kind, const CompactToken& token) {
  std::string_view prefix = domain(kind);
  std::vector<std::uint8_t> bytes(prefix.begin(), prefix.end());
  // The zero byte marks where the domain ends. As each kind has its own domain, the same payload
  // gives different signed bytes for each kind.
  bytes.push_back(0);
  bytes.insert(bytes.end(), token.payload.begin(), token.payload.end());
  return bytes;
}

}  // namespace ombrel
