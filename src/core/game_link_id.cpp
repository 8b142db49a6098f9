/*
 * Tests text scalar by scalar with ICU's character properties, so a no-break space counts as white
 * space too.
 */
#include "core/game_link_id.h"

#include <unicode/uchar.h>

#include "base/unicode.h"
#include "base/utf8.h"

namespace ombrel::GameLinkText {

bool hasControlOrSpace(std::string_view text) {
  for (char32_t c : Unicode::scalars(text)) {
    const auto scalar = static_cast<UChar32>(c);
    if (u_charType(scalar) == U_CONTROL_CHAR || u_hasBinaryProperty(scalar, UCHAR_WHITE_SPACE))
      return true;
  }
  return false;
}

std::optional<std::string> validGameID(std::string_view id) {
  // The UTF-8 test stands before the scan, so only valid text is decoded there.
  if (id.empty() || id.size() > 256 || !isValidUTF8(id) || hasControlOrSpace(id))
    return std::nullopt;
  return std::string(id);
}

}  // namespace ombrel::GameLinkText
