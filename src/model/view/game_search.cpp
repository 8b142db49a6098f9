/*
 * Folds game titles and search texts into one common form, splits them into words and ranks a
 * title against a search. A search is folded, trimmed and split once, in SearchQuery; titles and
 * search terms take the same fold through name(), which shares a locked cache across threads.
 * Because both sides pass through fold() and words(), plain string comparison is enough to match
 * them. score() tries its rules from strictest to loosest and returns at the first that holds, so
 * their order decides the result.
 */
#include "model/view/game_search.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>

#include "base/unicode.h"

namespace ombrel {

namespace {

// Full-width forms become their ordinary forms and half-width forms their full ones, as
// their compatibility decompositions say; nothing else is touched.
std::string widthFolded(std::string_view text) {
  // Checked for each character below: without a normalizer the text passes through unchanged and
  // the pointer is not used.
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  icu::UnicodeString out;
  for (std::int32_t i = 0; i < source.length();) {
    const UChar32 c = source.char32At(i);
    i += U16_LENGTH(c);
    // “Ａ” becomes “A”, while “²”, which full NFKC would turn into “2”, is kept here.
    const auto decomposition =
        static_cast<UDecompositionType>(u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE));
    if (U_SUCCESS(status) && (decomposition == U_DT_WIDE || decomposition == U_DT_NARROW)) {
      UErrorCode one = U_ZERO_ERROR;
      const icu::UnicodeString folded = nfkc->normalize(icu::UnicodeString(c), one);
      out.append(U_SUCCESS(one) ? folded : icu::UnicodeString(c));
    } else {
      out.append(c);
    }
  }
  std::string utf8;
  out.toUTF8String(utf8);
  return utf8;
}

// Keeps “don’t” one word, “dont”; with the mark left in, words() would split it into “don” and
// “t”.
std::string withoutApostrophes(std::string text) {
  for (const std::string_view mark : {std::string_view("'"), std::string_view("’")}) {
    // The search resumes at the erased position, so adjacent marks go too.
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
      text.erase(at, mark.size());
  }
  return text;
}

// The first code point decides, so combining marks after a letter don't end the word.
bool isWordCharacter(const std::string& grapheme) {
  const std::u32string points = Unicode::scalars(grapheme);
  if (points.empty()) return false;
  const auto first = static_cast<UChar32>(points.front());
  return u_hasBinaryProperty(first, UCHAR_ALPHABETIC) ||
         u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool beginsAnyWord(const std::vector<std::string>& words, const std::string& token) {
  return std::any_of(words.begin(), words.end(),
                     [&](const std::string& word) { return word.starts_with(token); });
}

constexpr std::size_t cacheLimit = 4096;

struct NameCache {
  std::mutex lock;
  std::map<std::string, SearchFold::Name, std::less<>> names;
};

NameCache& cache() {
  static NameCache shared;
  return shared;
}

}  // namespace

// `tokens` is split from `folded`, so `folded` must stay declared first.
SearchQuery::SearchQuery(std::string_view text)
    : folded(Unicode::trimmedWhitespace(SearchFold::fold(text))),
      tokens(SearchFold::words(folded)) {}

namespace SearchFold {

std::string fold(std::string_view text) {
  return withoutApostrophes(Unicode::foldedCaseAndDiacritics(widthFolded(text)));
}

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  for (const std::string& grapheme : Unicode::graphemes(text)) {
    if (isWordCharacter(grapheme)) {
      current += grapheme;
    } else if (!current.empty()) {
      out.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

// Folds outside the lock, so two threads may fold the same name at once; both store equal results.
// Returns a copy, which a later clearing can't touch.
Name name(const std::string& text) {
  NameCache& shared = cache();
  {
    std::scoped_lock guard(shared.lock);
    if (auto found = shared.names.find(text); found != shared.names.end()) return found->second;
  }
  Name made;
  made.folded = fold(text);
  made.words = words(made.folded);
  std::scoped_lock guard(shared.lock);
  // Emptied whole rather than evicted one by one: folding again is cheap next to tracking use.
  if (shared.names.size() >= cacheLimit) shared.names.clear();
  shared.names[text] = made;
  return made;
}

std::size_t cachedNames() {
  NameCache& shared = cache();
  std::scoped_lock guard(shared.lock);
  return shared.names.size();
}

int score(const std::string& title, const std::vector<std::string>& searchTerms,
          const std::optional<Store>& store, const SearchQuery& query) {
  // Without this, an empty search would count as a prefix of every name and score 3.
  if (query.tokens.empty()) return 0;
  std::vector<Name> names{name(title)};
  for (const std::string& term : searchTerms) names.push_back(name(term));
  for (const Name& each : names)
    if (each.folded == query.folded) return 4;
  for (const Name& each : names)
    if (each.folded.starts_with(query.folded)) return 3;
  // Different names may satisfy different tokens. For “Dark Night”, “night da” scores 2, “ark”
  // scores 1 through the next rule, and “rk” is too short for it.
  const bool everyTokenBeginsAWord =
      std::all_of(query.tokens.begin(), query.tokens.end(), [&](const std::string& token) {
        return std::any_of(names.begin(), names.end(),
                           [&](const Name& each) { return beginsAnyWord(each.words, token); });
      });
  if (everyTokenBeginsAWord) return 2;
  if (Unicode::graphemes(query.folded).size() >= 3) {
    for (const Name& each : names)
      if (each.folded.find(query.folded) != std::string::npos) return 1;
  }
  // Every token must fit the store's title; a search mixing game and store words gets nothing
  // here.
  if (store) {
    const std::vector<std::string> storeWords = words(fold(store::title(*store)));
    const bool byStore =
        std::all_of(query.tokens.begin(), query.tokens.end(), [&](const std::string& token) {
          return Unicode::graphemes(token).size() >= 3 && beginsAnyWord(storeWords, token);
        });
    if (byStore) return 1;
  }
  return 0;
}

// Folds the text on each call; to score many games, build one SearchQuery and pass that.
int score(const std::string& title, const std::vector<std::string>& searchTerms,
          const std::optional<Store>& store, std::string_view text) {
  return score(title, searchTerms, store, SearchQuery(text));
}

}  // namespace SearchFold

}  // namespace ombrel
