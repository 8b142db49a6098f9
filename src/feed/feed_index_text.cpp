/*
 * Turns signed text into a FeedIndex and widens an index with the items of its history pages.
 * parseFeedIndex checks size, tag, signature and key before it reads a claim, then hands each list
 * element to parseFeedItem, which applies the common rules, the rules of the item's kind, and last
 * the JSON decoder. mergingHistory runs every loaded page through the same parser, leniently, and
 * judges its key with isRevokedPage instead. The small member helpers treat a missing member and
 * one of the wrong type alike, so the rules need just one test. The cache of compiled patterns is
 * shared by all threads behind a mutex.
 */
#include "feed/feed_index_text.h"

#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "base/regex.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "feed/sha256.h"
#include "service/claims.h"
#include "service/compact_token.h"
#include "service/signed_token.h"

namespace ombrel {

namespace {

using Members = StrictJSON::Object;

constexpr std::size_t maxPayloadBytes = 262'144;
constexpr std::int64_t maxFileBytes = 8'000'000'000;
constexpr std::int64_t maxPageBytes = 350'000;
constexpr std::size_t maxVisitedPages = 4'095;

// Anchored at the very start and end of the text: ICU's "$" would also match before a final
// line break, which no feed value may carry.
std::string wholePattern(std::string_view pattern) {
  // Outer anchors are replaced rather than doubled: "^a|b$" becomes "\A(?:a|b)\z". Without the
  // group, \A would bind to the first alternative alone and \z to the last.
  if (pattern.starts_with('^')) pattern.remove_prefix(1);
  if (pattern.ends_with('$')) pattern.remove_suffix(1);
  return "\\A(?:" + std::string(pattern) + ")\\z";
}

const Regex& compiled(std::string_view pattern) {
  // The reader's patterns are few and fixed; each compiles once.
  static std::mutex mutex;
  // Allocated once and never freed, so the patterns stay usable while other statics are destroyed
  // at exit. Map nodes don't move on insertion and nothing is erased, so a returned reference
  // stays valid after the lock is released.
  static std::map<std::string, Regex, std::less<>>* patterns = new std::map<std::string, Regex, std::less<>>();
  std::scoped_lock lock(mutex);
  auto found = patterns->find(pattern);
  if (found == patterns->end()) {
    found = patterns->emplace(std::string(pattern), Regex(wholePattern(pattern))).first;
  }
  return found->second;
}

bool matchesText(std::string_view text, std::string_view pattern) {
  // Text that is not valid UTF-8 counts as a mismatch and never reaches the regex.
  return isValidUTF8(text) && compiled(pattern).contains(text);
}

const StrictJSON* member(const Members& members, std::string_view name) {
  const auto found = members.find(name);
  return found == members.end() ? nullptr : &found->second;
}

const std::string* stringMember(const Members& members, std::string_view name) {
  const StrictJSON* value = member(members, name);
  return value ? value->stringValue() : nullptr;
}

bool isDigest(const Members& members, std::string_view name) {
  const std::string* text = stringMember(members, name);
  return text && Claims::isLowerHexDigest(*text);
}

bool inRange(const Members& members, std::string_view name, std::int64_t lower,
             std::int64_t upper) {
  // Tests whether a value came back, not the value itself, so a legal 0 passes, as for minimumApp
  // or the rollout's days.
  return Claims::integer(name, lower, upper, members).has_value();
}

bool isOneOf(const Members& members, std::string_view name,
             std::initializer_list<std::string_view> allowed) {
  const std::optional<std::string> text = Claims::string(name, Claims::maxText, members);
  if (!text) return false;
  for (std::string_view candidate : allowed) {
    if (*text == candidate) return true;
  }
  return false;
}

const Members* objectMember(const Members& members, std::string_view name) {
  const StrictJSON* value = member(members, name);
  return value ? value->objectValue() : nullptr;
}

const StrictJSON::Array* arrayMember(const Members& members, std::string_view name,
                                     std::size_t maxElements) {
  const StrictJSON* value = member(members, name);
  const StrictJSON::Array* array = value ? value->arrayValue() : nullptr;
  // An absent member, another type and a list over the limit all give nullptr; an empty list is
  // returned as it is, so callers must test the pointer and not the size.
  return array && array->size() <= maxElements ? array : nullptr;
}

bool isFeedPathUnder(const Members& members, std::string_view name, std::string_view prefix) {
  const std::string* text = stringMember(members, name);
  return text && Claims::isFeedPath(*text) && text->starts_with(prefix);
}

// Checked for every kind before its own rules, which may narrow a range set here: size may reach
// 8,000,000,000 here, but 2,000,000 for profiles and 4,000,000 for the compatibility item.
bool commonRules(const Members& item) {
  return Claims::string("path", Claims::maxText, item) && isDigest(item, "sha256") &&
         inRange(item, "size", 1, maxFileBytes) && inRange(item, "minimumApp", 0, 1'000'000) &&
         Claims::time("releasedAt", item);
}

bool validNotes(const Members& item) {
  const Members* notes = objectMember(item, "notes");
  // English notes are required; other languages are optional but must obey the same limits, so one
  // bad translation fails the whole item.
  if (!notes || notes->empty() || !notes->contains("en")) return false;
  for (const auto& [language, lines] : *notes) {
    const StrictJSON::Array* list = lines.arrayValue();
    if (!list || list->size() > 5) return false;
    for (const StrictJSON& line : *list) {
      const std::string* text = line.stringValue();
      if (!text) return false;
      // A text never has more graphemes than bytes, so one of up to 200 bytes needs no counting.
      // 150 two-byte letters make 300 bytes, get counted as 150 graphemes and pass.
      if (text->size() > 200 && Unicode::graphemes(*text).size() > 200) return false;
    }
  }
  return true;
}

bool validDeltas(const Members& item) {
  // The list must be present but may be empty. One delta that breaks a rule fails the engine that
  // carries it, not just the delta.
  const StrictJSON::Array* deltas = arrayMember(item, "deltas", 3);
  if (!deltas) return false;
  for (const StrictJSON& element : *deltas) {
    const Members* delta = element.objectValue();
    if (!delta) return false;
    const std::string* from = stringMember(*delta, "from");
    // Accepts "ombrel-20260101.1" and "ombrel-20260101.12-dev-r2"; the two suffixes are optional
    // but keep this order.
    if (!from || !matchesText(*from, "^ombrel-[0-9]{8}\\.[0-9]{1,3}(-dev)?(-r[0-9])?$") ||
        !isFeedPathUnder(*delta, "path", "engines/deltas/") || !isDigest(*delta, "sha256") ||
        !inRange(*delta, "size", 1, maxFileBytes) ||
        !inRange(*delta, "installedBytes", 1, maxFileBytes)) {
      return false;
    }
  }
  return true;
}

bool engineRules(const Members& item) {
  if (!matchesWhole("version", feedVersionPattern, item)) return false;
  if (!isOneOf(item, "kind", {"engine", "experimental"})) return false;
  if (!isOneOf(item, "state", {"current", "available", "withdrawn"})) return false;
  const std::optional<std::string> title = Claims::text("title", 40, item);
  if (!title || title->empty()) return false;
  if (!isFeedPathUnder(item, "path", "engines/")) return false;
  if (!isDigest(item, "runtimeSHA256")) return false;
  if (!inRange(item, "installedBytes", 1, maxFileBytes)) return false;
  // Takes "14", "14.2" and "14.2.1", but not "9.0", because the first part needs two digits.
  if (!matchesWhole("minimumMacOS", "[0-9]{2}(\\.[0-9]{1,2}){0,2}", item)) return false;
  const StrictJSON* cacheBreaking = member(item, "cacheBreaking");
  // Tests that the member is a boolean, not that it is true; an engine with cacheBreaking set to
  // false passes.
  if (!cacheBreaking || !cacheBreaking->boolValue()) return false;
  const StrictJSON::Array* features = arrayMember(item, "features", 64);
  if (!features) return false;
  for (const StrictJSON& feature : *features) {
    const std::string* text = feature.stringValue();
    if (!text || !matchesText(*text, "^[a-z0-9-]{1,40}$")) return false;
  }
  const Members* rollout = objectMember(item, "rollout");
  if (!rollout || !Claims::time("start", *rollout) || !inRange(*rollout, "days", 0, 30)) {
    return false;
  }
  const Members* source = objectMember(item, "source");
  if (!source) return false;
  // The path is matched against a full pattern here instead of isFeedPathUnder: one folder, then a
  // single file name without a further slash.
  const std::string* sourcePath = stringMember(*source, "path");
  if (!sourcePath || !matchesText(*sourcePath, "^source/[A-Za-z0-9._-]+-source\\.tar$") ||
      !isDigest(*source, "sha256") || !inRange(*source, "size", 1, maxFileBytes)) {
    return false;
  }
  return validNotes(item) && validDeltas(item);
}

bool profileRules(const Members& item) {
  return matchesWhole("path", "catalog/profiles-[0-9]{10}\\.json", item) &&
         inRange(item, "schema", 1, 1) && inRange(item, "revision", 2'026'010'100, 2'099'123'199) &&
         isOneOf(item, "state", {"current", "available", "withdrawn"}) &&
         inRange(item, "size", 1, 2'000'000);
}

bool compatRules(const Members& item) {
  return matchesWhole("path", "feeds/v1/compat/compat-[0-9]{8}\\.json", item) &&
         inRange(item, "revision", 20'260'101, 20'991'231) && inRange(item, "size", 1, 4'000'000);
}

// The value as the item decoder sees it: a number that is not a plain 64-bit integer reads
// as absent.
nlohmann::json plain(const StrictJSON& value) {
  // Recurses through objects and arrays, so nested members get the same treatment of numbers: 3
  // stays 3 and 1.5 turns into null.
  switch (value.kind()) {
    case StrictJSON::Kind::object: {
      nlohmann::json object = nlohmann::json::object();
      for (const auto& [key, element] : *value.objectValue()) object[key] = plain(element);
      return object;
    }
    case StrictJSON::Kind::array: {
      nlohmann::json array = nlohmann::json::array();
      for (const StrictJSON& element : *value.arrayValue()) array.push_back(plain(element));
      return array;
    }
    case StrictJSON::Kind::string:
      return *value.stringValue();
    case StrictJSON::Kind::number:
      if (std::optional<std::int64_t> integer = value.intValue()) return *integer;
      return nullptr;
    case StrictJSON::Kind::boolean:
      return *value.boolValue();
    case StrictJSON::Kind::null:
      return nullptr;
  }
  // Reached only by a kind outside the enumerators; the switch has no default, so a compiler can
  // still warn about a new kind without a case.
  return nullptr;
}

std::optional<FeedItem::Source> historyLink(const StrictJSON& value) {
  const Members* link = value.objectValue();
  if (!link) return std::nullopt;
  const std::string* path = stringMember(*link, "path");
  if (!path || !matchesText(*path, "^feeds/v1/history/index-[0-9]+\\.fix1$") ||
      !isDigest(*link, "sha256")) {
    return std::nullopt;
  }
  const std::optional<std::int64_t> size = Claims::integer("size", 1, maxPageBytes, *link);
  if (!size) return std::nullopt;
  // The digest can be dereferenced without a test because isDigest above already proved it to be a
  // string.
  return FeedItem::Source{*path, *stringMember(*link, "sha256"), *size};
}

// Returns a view into the caller's buffer, which must outlive the result. A text of blanks alone
// comes back empty.
std::string_view trimmedText(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

bool matchesWhole(std::string_view name, std::string_view pattern, const Members& members) {
  const std::optional<std::string> text = Claims::string(name, Claims::maxText, members);
  return text && matchesText(*text, pattern);
}

std::optional<FeedItem> parseFeedItem(const StrictJSON& value, std::string_view kind) {
  const Members* item = value.objectValue();
  if (!item || !commonRules(*item)) return std::nullopt;
  // Any kind other than these two falls through to the compatibility rules, so a misspelt kind is
  // not rejected as such.
  if (kind == "engine") {
    if (!engineRules(*item)) return std::nullopt;
  } else if (kind == "profiles") {
    if (!profileRules(*item)) return std::nullopt;
  } else if (!compatRules(*item)) {
    return std::nullopt;
  }
  return FeedItem::fromJSON(plain(value));
}

std::optional<FeedIndex> parseFeedIndex(std::string_view text, const KeyRing& ring,
                                        KeyAcceptance acceptance) {
  if (FeedIndex::Tally* tally = FeedIndex::Tally::bound()) tally->add();
  const std::optional<CompactToken> token = CompactToken::parse(text, maxPayloadBytes);
  // Size limit and tag are checked ahead of the signature, so an oversized or differently tagged
  // text ends here without a verification.
  if (!token || token->tag != "fix1") return std::nullopt;
  const std::optional<Verified<Fields>> verified =
      SignedToken::verify(text, SignedMessage::feedindex, ring);
  if (!verified) return std::nullopt;
  // The signature has already been verified at this point; strict acceptance additionally asks
  // whether the ring takes this key, while lenient leaves that to the caller.
  if (acceptance == KeyAcceptance::strict && !ring.accepts(verified->kid)) return std::nullopt;
  const Members& members = verified->claims.members;

  const std::optional<std::int64_t> seq = Claims::time("seq", members);
  if (!seq || !Claims::time("iat", members)) return std::nullopt;
  // A missing channel compares unequal to the literal, so it is refused along with a wrong one.
  if (Claims::string("channel", Claims::maxText, members) != "release") return std::nullopt;
  const StrictJSON::Array* engines = arrayMember(members, "engines", 32);
  const StrictJSON::Array* profiles = arrayMember(members, "profiles", 8);
  const StrictJSON::Array* shaders = arrayMember(members, "shaders", 256);
  const StrictJSON* compat = member(members, "compat");
  // All four members are required, though the lists may be empty. A compat object that breaks its
  // item rules does not reject the index; it leaves index.compat empty.
  if (!engines || !profiles || !shaders || !compat || !compat->objectValue()) return std::nullopt;

  FeedIndex index;
  index.seq = *seq;
  index.kid = verified->kid;
  index.text = std::string(text);
  // Archives may be absent, which means no history. Once present, a single malformed link rejects
  // the whole index, unlike the engines and profiles below, where a bad element is skipped alone.
  if (members.contains("archives")) {
    const StrictJSON::Array* archives = arrayMember(members, "archives", 32);
    if (!archives) return std::nullopt;
    for (const StrictJSON& element : *archives) {
      std::optional<FeedItem::Source> link = historyLink(element);
      if (!link) return std::nullopt;
      index.archives.push_back(std::move(*link));
    }
  }
  for (const StrictJSON& element : *engines) {
    if (std::optional<FeedItem> item = parseFeedItem(element, "engine")) {
      index.engines.push_back(std::move(*item));
    }
  }
  for (const StrictJSON& element : *profiles) {
    if (std::optional<FeedItem> item = parseFeedItem(element, "profiles")) {
      index.profiles.push_back(std::move(*item));
    }
  }
  index.compat = parseFeedItem(*compat, "compat");
  // Set after parsing, so it replaces any indexText from the item's own JSON and each item carries
  // the signed text it was read from.
  for (FeedItem& item : index.engines) item.indexText = index.text;
  for (FeedItem& item : index.profiles) item.indexText = index.text;
  if (index.compat) index.compat->indexText = index.text;
  return index;
}

bool isRevokedPage(const FeedIndex& page, const KeyRing& ring, std::int64_t floor) {
  // The floor itself is not revoked: with a compromised key and a floor of 500, a page of seq 500
  // still counts and one of 501 does not.
  return ring.status(page.kid) == KidStatus::compromised && floor < page.seq;
}

FeedIndex mergingHistory(const FeedIndex& index, const KeyRing& ring, std::int64_t floor,
                         const HistoryLoader& load) {
  FeedIndex merged = index;
  // Both sets start with the index's own items, so a page can add to the index but never replace
  // what it lists.
  std::set<std::string> versions;
  std::set<std::int64_t> revisions;
  for (const FeedItem& engine : index.engines) {
    if (engine.version) versions.insert(*engine.version);
  }
  for (const FeedItem& profile : index.profiles) {
    if (profile.revision) revisions.insert(*profile.revision);
  }
  std::deque<FeedItem::Source> queue(index.archives.begin(), index.archives.end());
  std::set<std::string> visited;
  while (!queue.empty()) {
    // With 4,095 paths visited the loop still runs and adds one more; at 4,096 it stops. Links
    // that fail to load or verify count towards the limit too.
    if (visited.size() > maxVisitedPages) break;
    const FeedItem::Source link = std::move(queue.front());
    queue.pop_front();
    // The path is marked before loading, which ends cycles between pages and keeps a failed page
    // from being tried again. Only the path counts: a later link to it with another digest is
    // skipped.
    if (!visited.insert(link.path).second) continue;
    const std::optional<std::string> bytes = load ? load(link) : std::nullopt;
    // Size and digest cover the bytes exactly as loaded, so the trimming must wait until after
    // this test. The digest, which has to read the whole page, comes last. Without a loader every
    // link ends here and the index is returned with nothing added.
    if (!bytes || static_cast<std::int64_t>(bytes->size()) != link.size || !isValidUTF8(*bytes) ||
        sha256Hex(*bytes) != link.sha256) {
      continue;
    }
    const std::optional<FeedIndex> page =
        parseFeedIndex(trimmedText(*bytes), ring, KeyAcceptance::lenient);
    if (!page || isRevokedPage(*page, ring, floor)) continue;
    for (const FeedItem& engine : page->engines) {
      if (engine.version && versions.insert(*engine.version).second) merged.engines.push_back(engine);
    }
    for (const FeedItem& profile : page->profiles) {
      if (profile.revision && revisions.insert(*profile.revision).second) {
        merged.profiles.push_back(profile);
      }
    }
    // New links go behind those still waiting, so when two pages list the same version, the one
    // fewer links away supplies the item.
    queue.insert(queue.end(), page->archives.begin(), page->archives.end());
  }
  return merged;
}

}  // namespace ombrel
