// Typed claims read from the members of a checked token, and the bounded readers every
// claim goes through: texts by byte or character count, plain integers within a range,
// times within 2026-2100, feed paths of a fixed shape, lower-case digests, key ids 1-254.
// Claims are read for form only; expiry and key statuses are the callers' questions.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/strict_json.h"
#include "service/key_ring.h"
#include "service/signed_token.h"

namespace ombrel {

namespace Claims {

// The byte limit for free texts.
inline constexpr std::size_t maxText = 1'024;
// 2026-01-01 00:00:00 UTC and 2100-01-01 00:00:00 UTC, in seconds since 1970.
inline constexpr std::int64_t earliestTime = 1'767'225'600;
inline constexpr std::int64_t latestTime = 4'102'444'800;

using Members = StrictJSON::Object;

// Each reader gives nullopt when the member is absent or breaks its rule.
// A string of at most maxBytes UTF-8 bytes.
std::optional<std::string> string(std::string_view name, std::size_t maxBytes,
                                  const Members& members);
// A string of at most maxCharacters extended grapheme clusters without a control character.
std::optional<std::string> text(std::string_view name, std::size_t maxCharacters,
                                const Members& members);
// A plain integer within [lower, upper].
std::optional<std::int64_t> integer(std::string_view name, std::int64_t lower, std::int64_t upper,
                                    const Members& members);
// A plain integer from earliestTime to latestTime, both included.
std::optional<std::int64_t> time(std::string_view name, const Members& members);

// One of engines, catalog or shaders, then one to seven components of letters, digits,
// ".", "_" and "-" after single "/", none of them "." or "..", at most 240 bytes in all.
bool isFeedPath(std::string_view text);
// Exactly 64 bytes of 0-9 and a-f.
bool isLowerHexDigest(std::string_view text);
// Some byte lies outside 0-9 and a-f.
bool containsNonHexDigit(std::string_view text);
// Some byte lies outside A-Z, a-z, 0-9, "-" and "_".
bool containsNonBase64URLCharacter(std::string_view text);
// Some scalar is below U+0020 or is U+007F.
bool containsControlCharacter(std::string_view text);

// A key id written as an object key: one to three ASCII digits, no leading "0", 1-254.
std::optional<std::int64_t> keyID(std::string_view text);

}  // namespace Claims

// One download manifest of the web service.
struct FeedClaims {
  struct File {
    // A feed path.
    std::string path;
    // 64 lower-case hexadecimal digits.
    std::string sha256;
    // Length in bytes, 0 or more.
    std::int64_t size = 0;

    bool operator==(const File&) const = default;
  };

  // The key id that signed.
  std::int64_t kid = 0;
  // Seconds since 1970 until which the manifest may be used ("exp").
  std::int64_t expires = 0;
  // In payload order; at most 1,000; repeated paths are kept.
  std::vector<File> files;

  static constexpr std::size_t maxFiles = 1'000;

  // The claims of checked fields, or nullopt on any fault.
  static std::optional<FeedClaims> read(const Fields& fields);

  bool operator==(const FeedClaims&) const = default;
};

// One key epoch.
struct EpochClaims {
  using Statuses = std::map<std::int64_t, KidStatus>;
  using Keys = std::map<std::int64_t, std::vector<std::uint8_t>>;

  // The recovery key id that signed ("rk").
  std::int64_t rk = 0;
  // 1 to 1,000,000; later epochs carry higher numbers.
  std::int64_t n = 0;
  // "iat", seconds since 1970.
  std::int64_t issuedAt = 0;
  Statuses server;
  // Absent when the epoch sets no release statuses.
  std::optional<Statuses> release;
  // "floor"."feed"; 0 when the epoch sets none.
  std::int64_t feedFloor = 0;
  // "add": new public keys per family (server and release), 32 bytes each.
  std::map<KeyFamily, Keys> added;

  static constexpr std::int64_t maxNumber = 1'000'000;
  // The most members a status map or a family's added keys may have.
  static constexpr std::size_t maxEntries = 64;

  static std::optional<EpochClaims> read(const Fields& fields);

  // server for the server family, release (or nothing) for release, nothing for recovery.
  Statuses statuses(KeyFamily family) const;

  bool operator==(const EpochClaims&) const = default;
};

namespace SignedToken {

// verify() as the kind `feed`, then the manifest's claims; gated downloads check manifests
// with the server ring.
std::optional<Verified<FeedClaims>> feed(std::string_view text, const KeyRing& ring);
// verify() as the kind `epoch`, then the epoch's claims; checked with the recovery ring.
std::optional<Verified<EpochClaims>> epoch(std::string_view text, const KeyRing& ring);

}  // namespace SignedToken

}  // namespace ombrel
