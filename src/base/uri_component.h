// Percent-encoding of a text for use inside a URI, as store launch addresses need it.
#pragma once

#include <string>
#include <string_view>

namespace ombrel {

// Every byte of the UTF-8 text outside ASCII letters, digits and "-._~" becomes "%" and two
// upper-case hexadecimal digits.
std::string uriComponent(std::string_view text);

}  // namespace ombrel
