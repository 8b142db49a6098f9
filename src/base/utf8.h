// Checking UTF-8 and decoding it lossily, without ICU: well-formed means no overlong forms,
// no surrogates and nothing past U+10FFFF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ombrel {

// Length of the well-formed sequence that starts `bytes` (which must not be empty), or 0
// when a malformed one starts there; `malformedLength` then receives the length of its
// maximal subpart (at least 1), which lossy decoding replaces by one U+FFFD.
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t& malformedLength);

bool isValidUTF8(std::string_view bytes);

// The bytes with every maximal malformed subsequence replaced by one U+FFFD, as ICU and the
// Unicode standard's recommended practice do.
std::string lossyUTF8(std::string_view bytes);

// Length of the line break that starts at `at` (line feed, carriage return, vertical tab, form
// feed, next line, line or paragraph separator), or 0 when none does there.
std::size_t utf8LineBreakLength(std::string_view text, std::size_t at);

}  // namespace ombrel
