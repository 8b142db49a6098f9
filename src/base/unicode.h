// Unicode-aware text operations over UTF-8 strings, all through ICU. Malformed UTF-8 in
// the input reads as U+FFFD.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::Unicode {

// Full Unicode lower-casing in the root locale (no language-specific rules).
std::string lowercased(std::string_view text);

// The text with its first letter in title case (root locale), the rest as it was.
std::string firstLetterCapitalized(std::string_view text);

// Runs an ICU transform such as "Any-Latin; Latin-ASCII; Lower"; nullopt when ICU cannot
// build the transform.
std::optional<std::string> transliterated(std::string_view text, std::string_view transformID);

// Case- and diacritic-insensitive folding: decomposes, drops the non-spacing marks, folds
// case and composes what is left.
std::string foldedCaseAndDiacritics(std::string_view text);

enum class NormalForm { nfc, nfd };
std::string normalized(std::string_view text, NormalForm form);

// Compares by full case folding; negative, zero or positive like strcmp.
int caseInsensitiveCompare(std::string_view a, std::string_view b);
bool equalIgnoringCase(std::string_view a, std::string_view b);

// Strips characters with the White_Space property (blanks, tabs, line breaks, no-break
// spaces) from both ends.
std::string trimmedWhitespace(std::string_view text);

// Strips horizontal white space from both ends: the Unicode space separators and the tab
// (line breaks stay).
std::string trimmedHorizontal(std::string_view text);

// The text cut into extended grapheme clusters (what a reader sees as one character).
std::vector<std::string> graphemes(std::string_view text);

// The text as Unicode scalar values.
std::u32string scalars(std::string_view text);

// The scalar values back as UTF-8; appendScalar adds one.
std::string fromScalars(const std::u32string& scalars);
void appendScalar(std::string& out, char32_t scalar);

// The number of Unicode scalar values in the text.
std::size_t scalarCount(std::string_view text);

// Unicode general category Cc, fixed by the standard: U+0000-U+001F and U+007F-U+009F.
constexpr bool isControl(char32_t scalar) {
  return scalar <= 0x1F || (scalar >= 0x7F && scalar <= 0x9F);
}

// True when the text holds a control character. Malformed UTF-8 reads as U+FFFD, which is
// none.
bool hasControlCharacters(std::string_view text);

}  // namespace ombrel::Unicode
