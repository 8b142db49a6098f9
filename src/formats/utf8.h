// UTF-8 checks for the readers of other programs' formats, fast on the common all-ASCII case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ombrel::utf8 {

// The length of the longest well-formed UTF-8 prefix (no overlong forms, surrogates or code
// points beyond U+10FFFF).
std::size_t validPrefix(std::string_view bytes);

// The length of the well-formed sequence that starts the bytes; 0 when it is malformed or the
// bytes are empty.
std::size_t sequenceLength(std::string_view bytes);

inline bool isValid(std::string_view bytes) { return validPrefix(bytes) == bytes.size(); }

// The bytes as text, each malformed sequence (its maximal subpart) replaced by U+FFFD.
std::string toText(std::string_view bytes);

}  // namespace ombrel::utf8
