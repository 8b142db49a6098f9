/*
 * Checks option keys and names character by character, by ASCII ranges that no locale can widen.
 */
#include "core/engine_setting_rules.h"

#include <algorithm>
#include <array>

namespace ombrel::EngineSettingsCompiler {

namespace {

bool isASCIIAlphanumeric(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool isConfigKey(std::string_view key) {
  static constexpr std::array<std::string_view, 4> prefixes = {"d3d11.", "d3d10.", "dxgi.",
                                                               "dxmt."};
  for (std::string_view prefix : prefixes) {
    if (!key.starts_with(prefix)) continue;
    std::string_view rest = key.substr(prefix.size());
    // The empty test is needed because all_of holds for no characters: "dxgi." is refused,
    // "dxgi.a1" passes and "dxgi.a.b" fails at its second dot. No prefix begins another, so the
    // first match decides.
    return !rest.empty() && std::all_of(rest.begin(), rest.end(), isASCIIAlphanumeric);
  }
  return false;
}

bool isPlainName(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return isASCIIAlphanumeric(c) || c == '_' || c == '.' || c == '-';
  });
}

}  // namespace ombrel::EngineSettingsCompiler
