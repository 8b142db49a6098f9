/*
 * Turns the JSON members of a token into typed claims, refusing the whole token as soon as one
 * required or present part breaks its rule. SignedToken::feed and SignedToken::epoch call verify
 * first and hand its fields to the matching read function, so claims are taken only from fields
 * that verify gave back. The read functions rest on the small readers in Claims and on two helpers
 * for maps keyed by key id. Unless a branch says otherwise, a missing member and a malformed one
 * both end as nullopt.
 */
#include "service/claims.h"

#include <charconv>

#include "base/base64.h"
#include "base/unicode.h"

namespace ombrel {
namespace {

// The pointer leads into members and lives no longer than they do; null means the name is absent.
const StrictJSON* find(std::string_view name, const Claims::Members& members) {
  auto found = members.find(name);
  return found == members.end() ? nullptr : &found->second;
}

// Explicit ASCII ranges keep the answer independent of the locale. The slash is missing because
// isFeedPath splits on it first.
bool isPathCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// One bad key id or unknown status name rejects the whole map. An empty object is valid and gives
// an empty map, which is not the same as nullopt.
std::optional<EpochClaims::Statuses> statusMap(const StrictJSON& value) {
  const StrictJSON::Object* object = value.objectValue();
  if (!object || object->size() > EpochClaims::maxEntries) return std::nullopt;
  EpochClaims::Statuses statuses;
  for (const auto& [key, status] : *object) {
    std::optional<std::int64_t> kid = Claims::keyID(key);
    const std::string* text = status.stringValue();
    std::optional<KidStatus> parsed = text ? enumFromRaw<KidStatus>(*text) : std::nullopt;
    if (!kid || !parsed) return std::nullopt;
    // No two members can land on the same id, because keyID accepts a single spelling of each
    // number: "7" is read, "07" is refused.
    statuses[*kid] = *parsed;
  }
  return statuses;
}

std::optional<EpochClaims::Keys> addedKeys(const StrictJSON& value) {
  const StrictJSON::Object* object = value.objectValue();
  if (!object || object->size() > EpochClaims::maxEntries) return std::nullopt;
  EpochClaims::Keys keys;
  for (const auto& [key, text] : *object) {
    std::optional<std::int64_t> kid = Claims::keyID(key);
    const std::string* encoded = text.stringValue();
    // Padded Base64 writes 32 bytes as 11 groups of four characters, hence 44.
    if (!kid || !encoded || encoded->size() != 44) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> bytes = Base64::decode(*encoded);
    // The text length alone doesn't settle this: 44 characters can also hold 31 or 33 bytes,
    // depending on the padding.
    if (!bytes || bytes->size() != 32) return std::nullopt;
    keys[*kid] = std::move(*bytes);
  }
  return keys;
}

}  // namespace

std::optional<std::string> Claims::string(std::string_view name, std::size_t maxBytes,
                                          const Members& members) {
  const StrictJSON* value = find(name, members);
  const std::string* text = value ? value->stringValue() : nullptr;
  if (!text || text->size() > maxBytes) return std::nullopt;
  return *text;
}

// The limit counts what a reader sees as characters. With a limit of 5, "héllo" is 6 bytes long,
// so its graphemes are counted, and the 5 found pass.
std::optional<std::string> Claims::text(std::string_view name, std::size_t maxCharacters,
                                        const Members& members) {
  const StrictJSON* value = find(name, members);
  const std::string* text = value ? value->stringValue() : nullptr;
  if (!text || containsControlCharacter(*text)) return std::nullopt;
  // Every character is at least one byte, so a short text needs no counting.
  if (text->size() > maxCharacters && Unicode::graphemes(*text).size() > maxCharacters) {
    return std::nullopt;
  }
  return *text;
}

std::optional<std::int64_t> Claims::integer(std::string_view name, std::int64_t lower,
                                            std::int64_t upper, const Members& members) {
  const StrictJSON* value = find(name, members);
  std::optional<std::int64_t> number = value ? value->intValue() : std::nullopt;
  if (!number || *number < lower || *number > upper) return std::nullopt;
  return number;
}

// The range also catches a time given in milliseconds, which lies far above latestTime.
std::optional<std::int64_t> Claims::time(std::string_view name, const Members& members) {
  return integer(name, earliestTime, latestTime, members);
}

// For "engines/a/b.bin" the top is "engines" and the loop counts two components, "a" and "b.bin".
// "engines" alone fails for want of a slash, and "engines/" fails on its empty component.
bool Claims::isFeedPath(std::string_view text) {
  if (text.size() > 240) return false;
  std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view top = text.substr(0, slash);
  if (top != "engines" && top != "catalog" && top != "shaders") return false;
  std::string_view rest = text.substr(slash + 1);
  int components = 0;
  while (true) {
    std::size_t end = rest.find('/');
    std::string_view component = rest.substr(0, end);
    // An empty component comes from a doubled or trailing slash. The dot names are compared whole,
    // so "a..b" still passes.
    if (component.empty() || component == "." || component == "..") return false;
    for (char c : component) {
      if (!isPathCharacter(c)) return false;
    }
    if (++components > 7) return false;
    // The last component has no slash after it, and this is the loop's only way to succeed.
    if (end == std::string_view::npos) return true;
    rest = rest.substr(end + 1);
  }
}

// The length test is what refuses an empty text, in which containsNonHexDigit finds nothing wrong.
bool Claims::isLowerHexDigest(std::string_view text) {
  return text.size() == 64 && !containsNonHexDigit(text);
}

bool Claims::containsNonHexDigit(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return true;
  }
  return false;
}

// Padding with "=" counts as outside the alphabet; an empty text gives false.
bool Claims::containsNonBase64URLCharacter(std::string_view text) {
  for (char c : text) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_')) {
      return true;
    }
  }
  return false;
}

bool Claims::containsControlCharacter(std::string_view text) {
  for (char32_t scalar : Unicode::scalars(text)) {
    if (scalar < 0x20 || scalar == 0x7F) return true;
  }
  return false;
}

std::optional<std::int64_t> Claims::keyID(std::string_view text) {
  if (text.empty() || text.size() > 3 || text[0] == '0') return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  // The result needs no check: one to three digits have been confirmed, so parsing can't fail or
  // pass 999.
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value < 1 || value > 254) return std::nullopt;
  return value;
}

std::optional<FeedClaims> FeedClaims::read(const Fields& fields) {
  std::optional<std::int64_t> expires = Claims::time("exp", fields.members);
  if (!expires) return std::nullopt;
  const StrictJSON* list = find("files", fields.members);
  const StrictJSON::Array* elements = list ? list->arrayValue() : nullptr;
  // Checked before the reserve below, so the list's length can't ask for more than maxFiles
  // entries. An empty list is accepted.
  if (!elements || elements->size() > maxFiles) return std::nullopt;

  FeedClaims claims{fields.kid, *expires, {}};
  claims.files.reserve(elements->size());
  for (const StrictJSON& element : *elements) {
    const StrictJSON::Object* file = element.objectValue();
    if (!file) return std::nullopt;
    const StrictJSON* path = find("path", *file);
    const StrictJSON* digest = find("sha256", *file);
    const StrictJSON* size = find("size", *file);
    if (!path || !path->stringValue() || !Claims::isFeedPath(*path->stringValue())) {
      return std::nullopt;
    }
    if (!digest || !digest->stringValue() || !Claims::isLowerHexDigest(*digest->stringValue())) {
      return std::nullopt;
    }
    // Zero is a valid size; a missing, non-integer or negative one rejects the whole manifest.
    std::optional<std::int64_t> bytes = size ? size->intValue() : std::nullopt;
    if (!bytes || *bytes < 0) return std::nullopt;
    claims.files.push_back(File{*path->stringValue(), *digest->stringValue(), *bytes});
  }
  return claims;
}

// The members n, iat and server are required; release, add and floor may be absent. An optional
// member that is present but malformed still fails the epoch instead of passing as absent.
std::optional<EpochClaims> EpochClaims::read(const Fields& fields) {
  EpochClaims claims;
  std::optional<std::int64_t> n = Claims::integer("n", 1, maxNumber, fields.members);
  if (!n) return std::nullopt;
  claims.n = *n;
  std::optional<std::int64_t> issuedAt = Claims::time("iat", fields.members);
  if (!issuedAt) return std::nullopt;
  claims.issuedAt = *issuedAt;

  const StrictJSON* server = find("server", fields.members);
  std::optional<Statuses> serverStatuses = server ? statusMap(*server) : std::nullopt;
  if (!serverStatuses) return std::nullopt;
  claims.server = std::move(*serverStatuses);

  if (const StrictJSON* release = find("release", fields.members)) {
    claims.release = statusMap(*release);
    if (!claims.release) return std::nullopt;
  }

  if (const StrictJSON* add = find("add", fields.members)) {
    const StrictJSON::Object* families = add->objectValue();
    if (!families) return std::nullopt;
    // Just these two families are looked up, so any other name under "add" is ignored. A family
    // that isn't named gets no entry in added.
    for (KeyFamily family : {KeyFamily::server, KeyFamily::release}) {
      const StrictJSON* keys = find(rawValue(family), *families);
      if (!keys) continue;
      std::optional<Keys> read = addedKeys(*keys);
      if (!read) return std::nullopt;
      claims.added[family] = std::move(*read);
    }
  }

  if (const StrictJSON* floor = find("floor", fields.members)) {
    const StrictJSON::Object* members = floor->objectValue();
    if (!members) return std::nullopt;
    // Claims::integer gives nullopt for absent and for invalid alike, so presence is tested first;
    // otherwise a floor without "feed" would fail the epoch.
    if (members->contains("feed")) {
      std::optional<std::int64_t> feed = Claims::integer("feed", 0, Claims::latestTime, *members);
      if (!feed) return std::nullopt;
      claims.feedFloor = *feed;
    }
  }

  claims.rk = fields.kid;
  return claims;
}

// Returns a copy. An absent release and an empty one look the same here; a caller that must tell
// them apart reads the release field.
EpochClaims::Statuses EpochClaims::statuses(KeyFamily family) const {
  switch (family) {
    case KeyFamily::server:
      return server;
    case KeyFamily::release:
      return release.value_or(Statuses{});
    case KeyFamily::recovery:
      break;
  }
  return {};
}

// A failed verification and unreadable claims both come back as nullopt, so the caller can't tell
// which it was.
std::optional<Verified<FeedClaims>> SignedToken::feed(std::string_view text, const KeyRing& ring) {
  std::optional<Verified<Fields>> verified = verify(text, SignedMessage::feed, ring);
  if (!verified) return std::nullopt;
  std::optional<FeedClaims> claims = FeedClaims::read(verified->claims);
  if (!claims) return std::nullopt;
  return Verified<FeedClaims>{std::move(*claims), verified->kid, std::move(verified->hash)};
}

std::optional<Verified<EpochClaims>> SignedToken::epoch(std::string_view text,
                                                        const KeyRing& ring) {
  std::optional<Verified<Fields>> verified = verify(text, SignedMessage::epoch, ring);
  if (!verified) return std::nullopt;
  std::optional<EpochClaims> claims = EpochClaims::read(verified->claims);
  if (!claims) return std::nullopt;
  return Verified<EpochClaims>{std::move(*claims), verified->kid, std::move(verified->hash)};
}

}  // namespace ombrel
