// Compact tokens from outside: any text must take apart into canonical parts or not at all,
// and the claim readers must take any payload object without stopping the program.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/base64.h"
#include "base/enum_text.h"
#include "service/claims.h"
#include "service/compact_token.h"
#include "service/signed_token.h"

namespace {

// The public key of RFC 8032's first test vector: the check runs to the signature, which
// never holds without the private half.
const ombrel::KeyRing& ring() {
  static const ombrel::KeyRing keys{
      {{1, {0xd7, 0x5a, 0x98, 0x01, 0x82, 0xb1, 0x0a, 0xb7, 0xd5, 0x4b, 0xfe,
            0xd3, 0xc9, 0x64, 0x07, 0x3a, 0x0e, 0xe1, 0x72, 0xf3, 0xda, 0xa6,
            0x23, 0x25, 0xaf, 0x02, 0x1a, 0x68, 0xf7, 0x07, 0x51, 0x1a}}},
      std::nullopt,
      ombrel::KeyRing::kidRange};
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrel;
  std::string_view text(reinterpret_cast<const char*>(data), size);

  for (SignedMessage kind : allCases<SignedMessage>()) {
    std::optional<CompactToken> token = CompactToken::parse(text, maxPayload(kind));
    if (token) {
      // Only the one canonical spelling of the parts is taken.
      if (token->tag + "." + base64URLEncoded(token->payload) + "." +
              base64URLEncoded(token->signature) !=
          text) {
        std::abort();
      }
      if (token->signature.size() != 64 || token->payload.size() > maxPayload(kind)) std::abort();
      std::optional<StrictJSON> payload = StrictJSON::parse(std::string_view(
          reinterpret_cast<const char*>(token->payload.data()), token->payload.size()));
      if (payload && payload->objectValue()) {
        Fields fields{*payload->objectValue(), 1};
        if (std::optional<FeedClaims> feed = FeedClaims::read(fields)) {
          if (feed->files.size() > FeedClaims::maxFiles) std::abort();
          for (const FeedClaims::File& file : feed->files) {
            if (!Claims::isFeedPath(file.path) || !Claims::isLowerHexDigest(file.sha256) ||
                file.size < 0) {
              std::abort();
            }
          }
        }
        if (std::optional<EpochClaims> epoch = EpochClaims::read(fields)) {
          if (epoch->n < 1 || epoch->n > EpochClaims::maxNumber) std::abort();
          for (const auto& [family, keys] : epoch->added) {
            for (const auto& [kid, key] : keys) {
              if (kid < 1 || kid > 254 || key.size() != 32) std::abort();
            }
          }
        }
      }
    }
    (void)SignedToken::verify(text, kind, ring());
  }
  return 0;
}
