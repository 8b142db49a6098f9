// The game check's front half: what the player typed (a name, a Steam app id, a Steam link)
// read as a query, every game the app knows (the tuning catalog, the compatibility database
// and the library's games judged from their files) held as a searchable index, and the
// entries that fit a query, ranked. Everything here is a value; nothing fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/hashing.h"
#include "compat/compat_db.h"
#include "core/game_item.h"
#include "core/tuning_profile.h"

namespace ombrel::GameCheck {

struct Query {
  enum class Kind { empty, appID, otherLink, name };

  Kind kind = Kind::empty;
  // 1 or more for appID; 0 otherwise.
  std::int64_t appID = 0;
  // The trimmed text for name; empty otherwise.
  std::string name;

  static Query makeEmpty() { return {}; }
  static Query makeAppID(std::int64_t id) { return {Kind::appID, id, {}}; }
  static Query makeOtherLink() { return {Kind::otherLink, 0, {}}; }
  static Query makeName(std::string text) { return {Kind::name, 0, std::move(text)}; }

  bool operator==(const Query&) const = default;
};

struct Entry {
  struct Source {
    enum class Kind { catalog, list, library };

    Kind kind = Kind::list;
    // The tuning profile's id for catalog; empty otherwise.
    std::string profileID;

    static Source catalog(std::string id) { return {Kind::catalog, std::move(id)}; }
    static Source list() { return {Kind::list, {}}; }
    static Source library() { return {Kind::library, {}}; }

    bool operator==(const Source&) const = default;
  };

  std::string id;
  std::string title;
  std::optional<std::int64_t> steamAppID;
  Source source;
  std::optional<std::string> gameID;
  bool inLibrary = false;
  // The label of a library game judged from its files (the compat case).
  std::optional<GameItem::Support> scanned;
  // Normalised names: distinct, non-empty, in first-seen order.
  std::vector<std::string> keys;
  std::vector<std::vector<std::string>> words;
  std::vector<std::string> tight;

  Entry() = default;
  // Keys, words and tight forms from the names (title first); no game, not in the library.
  Entry(std::string id, std::string title, std::optional<std::int64_t> steamAppID,
        const std::vector<std::string>& names, Source source);

  bool operator==(const Entry&) const = default;
};

struct Match {
  // Smaller is better.
  enum class Kind { appID = 0, same = 1, startsWith = 2, words = 3, contains = 4, near = 5 };

  Entry entry;
  Kind kind = Kind::same;
  std::int64_t distance = 0;

  bool operator==(const Match&) const = default;
};

// The kind of a raw value; none from 6 on.
std::optional<Match::Kind> matchKind(int raw);

struct Found {
  Query query;
  std::vector<Match> matches;
  // Only near matches.
  bool near = false;
  // Fewer than two letters or numbers to search with; no matches then.
  bool tooShort = false;
  // Ranked matches cut off by the limit.
  std::int64_t more = 0;

  bool operator==(const Found&) const = default;
};

// "ii" to "x" to "2" to "10".
const std::map<std::string, std::string>& numerals();
// Short names players type, to the names searched for.
const std::map<std::string, std::string>& nicknames();

Query parse(std::string_view text);
// The Steam app id inside a Steam link, or none.
std::optional<std::int64_t> appID(std::string_view link);
// The comparable form of a game name: marks and accents gone, lower case, "&" as "and",
// words of a to z and 0 to 9 joined by single spaces, roman numerals as digits.
std::string normalize(std::string_view name);
// Levenshtein over Unicode scalars, or limit + 1 once it is known to be larger.
std::int64_t editDistance(std::string_view a, std::string_view b, std::int64_t limit);

class Index {
 public:
  static constexpr std::int64_t defaultLimit = 8;

  Index() = default;
  // The catalog's profiles (variants left out), then the database's games not covered by
  // them, then the library's games judged from their files and known to neither.
  Index(const std::vector<TuningProfile>& catalog, const CompatDB& db,
        const std::vector<GameItem>& library);

  const std::vector<Entry>& entries() const { return entries_; }

  std::optional<Entry> entry(std::int64_t steamAppID) const;
  Found find(std::string_view text, std::int64_t limit = defaultLimit) const;
  // The name search behind find; a negative limit counts as 0.
  Found search(std::string_view text, std::int64_t limit = defaultLimit) const;

  bool operator==(const Index&) const = default;

 private:
  std::vector<Entry> entries_;
};

}  // namespace ombrel::GameCheck

template <>
struct std::hash<ombrel::GameCheck::Query> {
  std::size_t operator()(const ombrel::GameCheck::Query& query) const noexcept {
    return ombrel::hashing::all(query.kind, query.appID, query.name);
  }
};

template <>
struct std::hash<ombrel::GameCheck::Entry::Source> {
  std::size_t operator()(const ombrel::GameCheck::Entry::Source& source) const noexcept {
    return ombrel::hashing::all(source.kind, source.profileID);
  }
};

template <>
struct std::hash<ombrel::GameCheck::Entry> {
  std::size_t operator()(const ombrel::GameCheck::Entry& entry) const noexcept {
    return ombrel::hashing::all(entry.id, entry.title, entry.steamAppID, entry.source, entry.gameID,
                                entry.inLibrary, entry.scanned, entry.keys, entry.words,
                                entry.tight);
  }
};

template <>
struct std::hash<ombrel::GameCheck::Match> {
  std::size_t operator()(const ombrel::GameCheck::Match& match) const noexcept {
    return ombrel::hashing::all(match.entry, match.kind, match.distance);
  }
};

template <>
struct std::hash<ombrel::GameCheck::Found> {
  std::size_t operator()(const ombrel::GameCheck::Found& found) const noexcept {
    return ombrel::hashing::all(found.query, found.matches, found.near, found.tooShort, found.more);
  }
};
