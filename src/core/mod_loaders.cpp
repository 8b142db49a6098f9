/*
 * Matches typed names by walking the known list rather than the input, which gives the fixed order
 * and drops repeats.
 */
#include "core/mod_loaders.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/unicode.h"

namespace ombrel::ModLoaders {

namespace {

std::string normalized(const std::string& name) {
  std::string text = Unicode::lowercased(Unicode::trimmedWhitespace(name));
  // Only one ending goes: " Version.DLL " becomes "version", but "winmm.dll.dll" becomes
  // "winmm.dll", which is no known loader.
  if (text.ends_with(".dll")) text.resize(text.size() - 4);
  return text;
}

}  // namespace

std::vector<std::string> dllNames(const std::vector<std::string>& names) {
  std::vector<std::string> given;
  given.reserve(names.size());
  for (const std::string& name : names) given.push_back(normalized(name));
  std::vector<std::string> result;
  for (std::string_view loader : knownNames) {
    if (std::find(given.begin(), given.end(), loader) != given.end()) result.emplace_back(loader);
  }
  return result;
}

}  // namespace ombrel::ModLoaders
