/*
 * Tests the name or the value of one environment variable; neither test looks at the other's text.
 */
#include "core/game_environment_rules.h"

#include <algorithm>

namespace ombrel::GameEnvironment {

bool isAllowedKey(std::string_view key) {
  if (key.empty()) return false;
  bool charactersAllowed = std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
  if (!charactersAllowed) return false;
  if (std::find(allowedNames.begin(), allowedNames.end(), key) != allowedNames.end()) {
    return true;
  }
  return std::any_of(allowedPrefixes.begin(), allowedPrefixes.end(),
                     [key](std::string_view prefix) {
                       // The length test refuses the bare prefix: "MTL_HUD_" fails, "MTL_HUD_A"
                       // passes.
                       return key.size() > prefix.size() && key.starts_with(prefix);
                     });
}

bool isAllowedValue(std::string_view value) {
  // The length 3 is given because the set starts with NUL, at which a plain literal would end,
  // leaving no characters to look for.
  return value.find_first_of(std::string_view("\0\n\r", 3)) == std::string_view::npos;
}

}  // namespace ombrel::GameEnvironment
