// Unicode scalars back to UTF-8, for the rules that walk a text scalar by scalar.
#pragma once

#include <string>
#include <string_view>

namespace ombrel::TextScalars {

std::string utf8(std::u32string_view scalars);
void append(std::string& text, char32_t scalar);

}  // namespace ombrel::TextScalars
