/*
 * Turns typed text into a ranked list of known games. parse sorts the text into an app id, some
 * other link, a name or nothing; Index::find looks an app id up directly and otherwise hands ids
 * and names to the name search. Titles and queries both go through normalize, so the keys built
 * with each entry can be compared with a query byte by byte. The Index constructor merges its
 * three sources in a fixed order, since the later ones are checked against what the earlier ones
 * brought in. An entry's position in that order also breaks the last ties of the ranking.
 */
#include "compat/game_check.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <set>

#include "base/regex.h"
#include "base/unicode.h"

namespace ombrel::GameCheck {

namespace {

// The Steam sites whose links carry app ids: the store, the community site, the short-link
// service and a public database of Steam apps.
constexpr std::string_view storeDomain = "store.steampowered.com";
constexpr std::string_view communityDomain = "steamcommunity.com";
constexpr std::string_view shortDomain = "s.team";
constexpr std::string_view databaseDomain = "steamdb.info";

const Regex& thousandsPattern() {
  // Needs at least one separator followed by exactly three digits: "1,091,500" fits, "10,91" and
  // "1091500" do not.
  static const Regex pattern("^[0-9]{1,3}(?:[ ,\\u00A0\\u2009\\u202F][0-9]{3})+$");
  return pattern;
}

const std::vector<Regex>& linkPatterns() {
  static const std::vector<Regex> patterns = [] {
    const std::string sites = Regex::escape(storeDomain) + "|" + Regex::escape(communityDomain) +
                              "|" + Regex::escape(databaseDomain);
    // Group 1 is the app id in each pattern, and the literals are lower case because appID lowers
    // the link first. The closing lookahead refuses a tenth digit; without it "app/1234567890"
    // would yield its first nine digits. The short domain must follow the start, a slash or a dot,
    // so "docs.team/a/10" does not fit.
    return std::vector<Regex>{
        Regex("(?:" + sites + ")/(?:agecheck/)?app/([0-9]{1,9})(?![0-9])"),
        Regex("(?:^|[/.])" + Regex::escape(shortDomain) + "/a/([0-9]{1,9})(?![0-9])"),
        Regex("^steam://(?:store|run|rungameid|install|launch|nav/games/details)/"
              "([0-9]{1,9})(?![0-9])"),
    };
  }();
  return patterns;
}

bool isASCIIDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number of 1 to 9 digits, at least 1.
std::optional<std::int64_t> smallID(std::string_view digits) {
  // Nine digits keep value at 999,999,999 or less, so the loop cannot overflow. Leading zeros are
  // accepted: "007" gives 7, while "000" fails the test for 1 below.
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (!isASCIIDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1) return std::nullopt;
  return value;
}

std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ') {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has no specified content, so it is cleared before it collects the next
      // word.
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

std::string withoutSpaces(std::string_view text) {
  std::string tight;
  for (char c : text) {
    if (c != ' ') tight += c;
  }
  return tight;
}

// Counts Unicode scalars by general category rather than bytes, so "ö1" gives 2 and punctuation or
// symbols give nothing.
std::size_t lettersAndNumbers(std::string_view text) {
  std::size_t count = 0;
  for (char32_t scalar : Unicode::scalars(text)) {
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(scalar));
    if ((mask & (U_GC_L_MASK | U_GC_N_MASK)) != 0) ++count;
  }
  return count;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Tests run from the best kind to the worst, so the first hit is the best for this key. With the
// key "grand theft auto 5", "grand theft" gives startsWith, "auto grand" gives words and
// "theftauto" gives contains.
std::optional<Match::Kind> kindOf(const Entry& entry, std::size_t key, std::string_view query,
                                  const std::vector<std::string>& queryWords,
                                  std::string_view tightQuery) {
  const std::string& text = entry.keys[key];
  if (text == query) return Match::Kind::same;
  if (startsWith(text, query)) return Match::Kind::startsWith;
  const auto& keyWords = entry.words[key];
  const bool allWords =
      !queryWords.empty() && std::all_of(queryWords.begin(), queryWords.end(), [&](const auto& q) {
        return std::any_of(keyWords.begin(), keyWords.end(),
                           [&](const auto& word) { return startsWith(word, q); });
      });
  if (allWords) return Match::Kind::words;
  // Shorter queries can match only at the start of the name or of its words.
  if (tightQuery.size() >= 3 && entry.tight[key].find(tightQuery) != std::string::npos) {
    return Match::Kind::contains;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Match::Kind> matchKind(int raw) {
  // The bounds mirror the enumerators 0 to 5 of Match::Kind and have to change with them, as the
  // cast itself checks nothing.
  if (raw < 0 || raw > 5) return std::nullopt;
  return static_cast<Match::Kind>(raw);
}

const std::map<std::string, std::string>& numerals() {
  // normalize looks up whole words, so "xiv" stays as it is, and so does a lone "i".
  static const std::map<std::string, std::string> table{{"ii", "2"},   {"iii", "3"}, {"iv", "4"},
                                                        {"v", "5"},    {"vi", "6"},  {"vii", "7"},
                                                        {"viii", "8"}, {"ix", "9"},  {"x", "10"}};
  return table;
}

const std::map<std::string, std::string>& nicknames() {
  // Looked up one word at a time after normalize, so each short name must be a single word in
  // normalised form. The long names may hold punctuation and roman numerals, because search
  // normalises them again.
  static const std::map<std::string, std::string> table{{"gta", "grand theft auto"},
                                                        {"cod", "call of duty"},
                                                        {"lol", "league of legends"},
                                                        {"pubg", "pubg"},
                                                        {"r6", "rainbow six"},
                                                        {"csgo", "counter-strike"},
                                                        {"wow", "world of warcraft"},
                                                        {"bg3", "baldur's gate 3"},
                                                        {"rdr2", "red dead redemption 2"},
                                                        {"tf2", "team fortress 2"},
                                                        {"poe", "path of exile"},
                                                        {"eft", "escape from tarkov"},
                                                        {"dbd", "dead by daylight"},
                                                        {"ffxiv", "final fantasy xiv"},
                                                        {"ff14", "final fantasy xiv"},
                                                        {"mhw", "monster hunter: world"},
                                                        {"d4", "diablo iv"},
                                                        {"gow", "god of war"},
                                                        {"er", "elden ring"},
                                                        {"ds3", "dark souls iii"},
                                                        {"botw", "breath of the wild"}};
  return table;
}

Query parse(std::string_view text) {
  const std::string trimmed = Unicode::trimmedWhitespace(text);
  if (trimmed.empty()) return Query::makeEmpty();

  std::string candidate = trimmed;
  if (thousandsPattern().contains(trimmed)) {
    candidate.clear();
    for (char c : trimmed) {
      // Keeping only the digits also drops the separators that take several bytes in UTF-8:
      // "1,091,500" becomes "1091500".
      if (isASCIIDigit(c)) candidate += c;
    }
  }
  // Digits that give no id, such as "0" or a ten-digit number, fall through and end up as a name.
  if (candidate.size() <= 9 &&
      std::all_of(candidate.begin(), candidate.end(), [](char c) { return isASCIIDigit(c); })) {
    if (auto id = smallID(candidate)) return Query::makeAppID(*id);
  }

  const std::string lower = Unicode::lowercased(trimmed);
  const bool link = lower.find("://") != std::string::npos || startsWith(lower, "www.") ||
                    lower.find(storeDomain) != std::string::npos ||
                    lower.find(communityDomain) != std::string::npos ||
                    lower.find(std::string(shortDomain) + "/") != std::string::npos ||
                    lower.find(databaseDomain) != std::string::npos;
  if (link) {
    if (auto id = appID(trimmed)) return Query::makeAppID(*id);
    return Query::makeOtherLink();
  }
  return Query::makeName(trimmed);
}

std::optional<std::int64_t> appID(std::string_view link) {
  const std::string lower = Unicode::lowercased(link);
  for (const Regex& pattern : linkPatterns()) {
    const auto matches = pattern.findAll(lower);
    // The first pattern that matches decides. If its number is refused, as in "app/0", the result
    // is none and later patterns are not tried.
    if (matches.empty()) continue;
    // The conditional yields a temporary, which the const reference keeps alive to the end of this
    // pass.
    const auto& group = matches.front().groups.size() > 1 ? matches.front().groups[1]
                                                          : std::optional<std::string>();
    if (!group) return std::nullopt;
    return smallID(*group);
  }
  return std::nullopt;
}

// The steps build on each other: marks go first, then accents, case, punctuation and finally
// numerals. "Baldur's Gate III" becomes "baldurs gate 3". A second pass over the result changes
// nothing, which search relies on when it normalises twice.
std::string normalize(std::string_view name) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
  // Has to come before the decomposition, which would turn the trademark sign into the letters
  // "TM" and leave them in the name.
  for (const char16_t* mark : {u"™", u"®", u"©", u"℠"}) {
    text.findAndReplace(icu::UnicodeString(mark), icu::UnicodeString());
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  icu::UnicodeString decomposed = U_SUCCESS(status) ? nfkd->normalize(text, status) : text;
  // If ICU reports an error the text goes on undecomposed; an accented letter then splits its word
  // instead of losing its accent.
  if (U_FAILURE(status)) decomposed = text;

  icu::UnicodeString stripped;
  for (std::int32_t i = 0; i < decomposed.length();) {
    const UChar32 scalar = decomposed.char32At(i);
    // Drops the combining marks that the decomposition split off: "é" has become "e" and U+0301,
    // and only the "e" stays.
    if (scalar < 0x300 || scalar > 0x36F) stripped.append(scalar);
    i += U16_LENGTH(scalar);
  }
  // The root locale keeps keys independent of the user's language. Turkish rules would turn "I"
  // into a dotless i, which the word loop below treats as a separator.
  stripped.toLower(icu::Locale::getRoot());
  std::string lower;
  stripped.toUTF8String(lower);

  std::string cleaned;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const char c = lower[i];
    if (c == '&') {
      cleaned += " and ";
    } else if (c == '\'' || c == '`' || c == '.') {
      // Dropped without leaving a gap, so "S.T.A.L.K.E.R." becomes "stalker" and not seven single
      // letters.
      continue;
    } else if (lower.compare(i, 3, "\u2019") == 0) {
      // The curly apostrophe takes three bytes in UTF-8: two are skipped here and the third by the
      // loop's own step.
      i += 2;
    } else {
      cleaned += c;
    }
  }

  std::vector<std::string> words;
  std::string word;
  for (char c : cleaned) {
    // Any other byte ends a word, including each byte of a non-Latin script. A name written wholly
    // in such a script gives an empty string, which callers have to expect.
    if ((c >= 'a' && c <= 'z') || isASCIIDigit(c)) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  for (auto& each : words) {
    // Single letters are replaced as well, so "mega man x" becomes "mega man 10". Queries get the
    // same treatment, so the two still meet.
    if (const auto found = numerals().find(each); found != numerals().end()) each = found->second;
  }
  return joined(words);
}

std::int64_t editDistance(std::string_view a, std::string_view b, std::int64_t limit) {
  if (limit < 0) limit = 0;
  const std::u32string left = Unicode::scalars(a);
  const std::u32string right = Unicode::scalars(b);
  const auto n = static_cast<std::int64_t>(left.size());
  const auto m = static_cast<std::int64_t>(right.size());
  const std::int64_t over = limit + 1;
  // The distance is at least the difference in length, so the table is not needed when that alone
  // passes the limit.
  if (n - m > limit || m - n > limit) return over;
  if (n == 0 || m == 0) return std::min(std::max(n, m), over);

  // Two rows are enough: previous[j] is the distance from the first i - 1 scalars of left to the
  // first j of right.
  std::vector<std::int64_t> previous(static_cast<std::size_t>(m + 1));
  std::vector<std::int64_t> current(static_cast<std::size_t>(m + 1));
  for (std::int64_t j = 0; j <= m; ++j) previous[static_cast<std::size_t>(j)] = j;
  for (std::int64_t i = 1; i <= n; ++i) {
    current[0] = i;
    std::int64_t rowLowest = current[0];
    for (std::int64_t j = 1; j <= m; ++j) {
      const auto J = static_cast<std::size_t>(j);
      const std::int64_t substitution =
          previous[J - 1] + (left[static_cast<std::size_t>(i - 1)] == right[J - 1] ? 0 : 1);
      // In order: drop a scalar of left, insert one of right, or replace one, which is free when
      // both are equal.
      current[J] = std::min({previous[J] + 1, current[J - 1] + 1, substitution});
      rowLowest = std::min(rowLowest, current[J]);
    }
    // The lowest value of a row never falls in later rows. For "abc" and "xyz" with limit 1, the
    // second row is 2, 2, 2, 3, so the answer is 2 without a third row.
    if (rowLowest > limit) return over;
    std::swap(previous, current);
  }
  // The swap has left the last finished row in previous.
  return std::min(previous[static_cast<std::size_t>(m)], over);
}

Entry::Entry(std::string entryID, std::string entryTitle, std::optional<std::int64_t> appID,
             const std::vector<std::string>& names, Source entrySource)
    : id(std::move(entryID)),
      title(std::move(entryTitle)),
      steamAppID(appID),
      source(std::move(entrySource)) {
  std::set<std::string> seen;
  for (const auto& name : names) {
    std::string key = normalize(name);
    // Names that become equal after normalize are kept once, and empty ones are dropped. The first
    // key is therefore the title's only if the title does not normalise to nothing.
    if (key.empty() || !seen.insert(key).second) continue;
    words.push_back(splitWords(key));
    tight.push_back(withoutSpaces(key));
    // keys, words and tight run in parallel, with one index for the same name in all three. The
    // key is moved last because the two lines above still read it.
    keys.push_back(std::move(key));
  }
}

Index::Index(const std::vector<TuningProfile>& catalog, const CompatDB& db,
             const std::vector<GameItem>& library) {
  std::set<std::int64_t> coveredIDs;
  std::set<std::string> coveredTitles;

  for (const auto& profile : catalog) {
    // A variant brings no entry and covers no ids or titles either.
    if (profile.variantOf) continue;
    const auto& ids = profile.match.steamAppIDs;
    std::vector<std::string> names{profile.title};
    names.insert(names.end(), profile.searchTerms.begin(), profile.searchTerms.end());
    entries_.emplace_back("catalog:" + profile.id, profile.title,
                          ids.empty() ? std::nullopt : std::optional<std::int64_t>(ids.front()),
                          names, Entry::Source::catalog(profile.id));
    // The entry carries only the first id, but all of them count as covered, so a database game
    // listed under the second one is left out.
    coveredIDs.insert(ids.begin(), ids.end());
    for (const auto& name : names) coveredTitles.insert(normalize(name));
  }

  for (const auto& listed : db.entries) {
    if (listed.steamAppID && coveredIDs.count(*listed.steamAppID)) continue;
    std::string key = normalize(listed.title);
    if (key.empty() || coveredTitles.count(key)) continue;
    // Recorded here too, so that a later database entry with the same title or id is dropped and
    // the ids built below stay distinct.
    coveredTitles.insert(key);
    if (listed.steamAppID) coveredIDs.insert(*listed.steamAppID);
    std::string id =
        listed.steamAppID ? "steam:" + std::to_string(*listed.steamAppID) : "list:" + key;
    entries_.emplace_back(std::move(id), listed.title, listed.steamAppID,
                          std::vector<std::string>{listed.title}, Entry::Source::list());
  }

  for (const auto& game : library) {
    const std::string title = normalize(game.title);
    // Points into entries_, so nothing may be added while it is in use; the push_back below is
    // reached only when it is null.
    Entry* standing = nullptr;
    for (auto& built : entries_) {
      // The profile id is tried against the whole list first, so it wins over an earlier entry
      // that merely shares an app id or title.
      if (built.source.kind == Entry::Source::Kind::catalog && built.source.profileID == game.id) {
        standing = &built;
        break;
      }
    }
    if (!standing) {
      for (auto& built : entries_) {
        // When both sides have an app id, only the ids decide, so games with equal titles and
        // different ids stay apart. Otherwise the first key has to equal the normalised title.
        const bool matches = (!built.steamAppID || !game.steamAppID)
                                 ? !built.keys.empty() && built.keys.front() == title
                                 : *built.steamAppID == *game.steamAppID;
        if (matches) {
          standing = &built;
          break;
        }
      }
    }
    const bool judged = std::holds_alternative<GameItem::Compat>(game.support);
    if (standing) {
      // The first library game to reach an entry keeps its gameID, and inLibrary is only ever
      // raised.
      if (!standing->gameID) standing->gameID = game.id;
      if (game.inLibrary) standing->inLibrary = true;
      // A catalog entry does not take over the label found in the library.
      if (judged && standing->source.kind == Entry::Source::Kind::list) {
        standing->scanned = game.support;
      }
      continue;
    }
    // A game that fits no entry gets its own only if it is in the library, was judged from its
    // files and has a title that can be searched.
    if (!game.inLibrary || !judged || title.empty()) continue;
    std::vector<std::string> names{game.title};
    names.insert(names.end(), game.searchTerms.begin(), game.searchTerms.end());
    Entry added("library:" + game.id, game.title, game.steamAppID, names, Entry::Source::library());
    added.gameID = game.id;
    added.inLibrary = true;
    added.scanned = game.support;
    entries_.push_back(std::move(added));
  }
}

std::optional<Entry> Index::entry(std::int64_t steamAppID) const {
  for (const auto& each : entries_) {
    // An entry without an app id never equals a number, so it needs no separate test. The first
    // hit is returned as a copy.
    if (each.steamAppID == steamAppID) return each;
  }
  return std::nullopt;
}

Found Index::find(std::string_view text, std::int64_t limit) const {
  const Query query = parse(text);
  switch (query.kind) {
    case Query::Kind::appID:
      if (auto found = entry(query.appID)) {
        return Found{query, {Match{*found, Match::Kind::appID, 0}}, false, false, 0};
      }
      // An unknown id may still be a title made of digits, such as "2048", so the typed text is
      // searched as a name.
      return search(text, limit);
    case Query::Kind::name:
      return search(text, limit);
    case Query::Kind::empty:
    case Query::Kind::otherLink:
      break;
  }
  return Found{query, {}, false, false, 0};
}

Found Index::search(std::string_view text, std::int64_t limit) const {
  if (limit < 0) limit = 0;
  Found found{parse(text), {}, false, false, 0};

  std::vector<std::string> words = splitWords(normalize(text));
  for (auto& word : words) {
    // "gta v" is "gta 5" by now and becomes "grand theft auto 5". "ds3" becomes "dark souls iii",
    // and the second normalize turns that into "dark souls 3".
    if (const auto nick = nicknames().find(word); nick != nicknames().end()) word = nick->second;
  }
  const std::string query = normalize(joined(words));
  const std::vector<std::string> queryWords = splitWords(query);
  const std::string tightQuery = withoutSpaces(query);

  // Both counts matter: "&" normalises to "and" but holds no letter as typed, while a name in a
  // non-Latin script has letters but normalises to nothing.
  if (tightQuery.size() < 2 || lettersAndNumbers(text) < 2) {
    found.tooShort = true;
    return found;
  }

  struct Ranked {
    Match match;
    std::size_t position;
  };
  std::vector<Ranked> ranked;
  for (std::size_t position = 0; position < entries_.size(); ++position) {
    const Entry& candidate = entries_[position];
    std::optional<Match::Kind> best;
    for (std::size_t key = 0; key < candidate.keys.size(); ++key) {
      const auto kind = kindOf(candidate, key, query, queryWords, tightQuery);
      // Smaller kinds are better, so an entry ranks by its best key and appears once however many
      // keys fit.
      if (kind && (!best || *kind < *best)) best = kind;
    }
    if (best) ranked.push_back({Match{candidate, *best, 0}, position});
  }

  if (ranked.empty() && tightQuery.size() >= 5) {
    // Near matches are tried only when nothing else fits: 5 to 7 characters allow one edit, 8 or
    // more allow two, and shorter queries none.
    const std::int64_t allowed = tightQuery.size() < 8 ? 1 : 2;
    for (std::size_t position = 0; position < entries_.size(); ++position) {
      const Entry& candidate = entries_[position];
      if (candidate.tight.empty()) continue;
      std::int64_t distance = allowed + 1;
      for (const auto& form : candidate.tight) {
        // Lets a mistyped beginning find a long title. "eldn r" is "eldnr" when tight; all of
        // "eldenring" is too far away, but its first six characters, "eldenr", are one edit away.
        const std::string head = form.substr(0, tightQuery.size() + 1);
        distance = std::min({distance, editDistance(form, tightQuery, allowed),
                             editDistance(tightQuery, head, allowed)});
      }
      if (distance <= allowed)
        ranked.push_back({Match{candidate, Match::Kind::near, distance}, position});
    }
    found.near = !ranked.empty();
  }

  const auto firstKeyLength = [](const Entry& each) -> std::size_t {
    return each.keys.empty() ? 0 : Unicode::scalarCount(each.keys.front());
  };
  // Kind comes first, then distance, which is 0 except for near matches, then the shorter first
  // key. Position settles the rest, so the order is fixed even though std::sort is not stable.
  std::sort(ranked.begin(), ranked.end(), [&](const Ranked& a, const Ranked& b) {
    if (a.match.kind != b.match.kind) return a.match.kind < b.match.kind;
    if (a.match.distance != b.match.distance) return a.match.distance < b.match.distance;
    const auto lengthA = firstKeyLength(a.match.entry);
    const auto lengthB = firstKeyLength(b.match.entry);
    if (lengthA != lengthB) return lengthA < lengthB;
    return a.position < b.position;
  });

  const auto count = static_cast<std::int64_t>(ranked.size());
  for (std::int64_t i = 0; i < std::min(count, limit); ++i) {
    found.matches.push_back(std::move(ranked[static_cast<std::size_t>(i)].match));
  }
  // With 11 ranked entries and a limit of 8, eight are returned and more is 3.
  found.more = std::max<std::int64_t>(0, count - limit);
  return found;
}

}  // namespace ombrel::GameCheck
