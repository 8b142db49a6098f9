// The one game search that the games grid and the command palette share: how a search
// text and a game's names are folded and split into words, and how well a game matches.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

namespace ombrel {

struct SearchQuery {
  // The text folded, its apostrophes removed, trimmed.
  std::string folded;
  std::vector<std::string> tokens;

  explicit SearchQuery(std::string_view text);
  bool operator==(const SearchQuery&) const = default;
};

namespace SearchFold {

struct Name {
  std::string folded;
  std::vector<std::string> words;
  bool operator==(const Name&) const = default;
};

// Case, diacritics and character width folded away without regard to locale, and the
// apostrophes removed; not trimmed.
std::string fold(std::string_view text);
// The runs of letters and numbers, in order.
std::vector<std::string> words(std::string_view text);
// A game name folded and split, through a process-wide cache of at most 4,096 names.
Name name(const std::string& text);
// How many names the cache holds.
std::size_t cachedNames();

// 0 (no match) to 4 (the whole name): the first of the search's rules that applies.
int score(const std::string& title, const std::vector<std::string>& searchTerms,
          const std::optional<Store>& store, const SearchQuery& query);
int score(const std::string& title, const std::vector<std::string>& searchTerms,
          const std::optional<Store>& store, std::string_view text);

}  // namespace SearchFold

}  // namespace ombrel
