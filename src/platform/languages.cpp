/*
 * Builds the preference list from an injected variable lookup, so the same code runs on the live
 * environment or on one supplied by the caller. The locale in force is found first because it
 * decides whether the LANGUAGE list is read at all; then the list's entries are added in order and
 * the locale last. Nothing is cached between calls.
 */
#include "platform/languages.h"

#include <algorithm>
#include <cstdlib>

namespace ombrel {

namespace {

std::optional<std::string> processEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// An empty value counts as unset, so an empty LC_ALL falls through to LC_MESSAGES and then to
// LANG.
std::optional<std::string> firstSet(const EnvironmentLookup& lookup,
                                    std::initializer_list<const char*> names) {
  for (const char* name : names) {
    std::optional<std::string> value = lookup(name);
    if (value && !value->empty()) return value;
  }
  return std::nullopt;
}

bool isPlainLocale(std::string_view name) {
  std::string_view base = name.substr(0, name.find_first_of(".@"));
  return base == "C" || base == "POSIX";
}

}  // namespace

const PreferredLanguages& PreferredLanguages::system() {
  static const EnvironmentLanguages live(processEnvironment);
  return live;
}

EnvironmentLanguages::EnvironmentLanguages(EnvironmentLookup lookup) : lookup_(std::move(lookup)) {}

std::vector<std::string> EnvironmentLanguages::languages() const {
  std::vector<std::string> result;
  // A tag that comes twice keeps its first place: LANGUAGE "en_GB:de" with LANG "en_GB.UTF-8"
  // gives en-GB, de. The comparison follows the conversion, so names that differ only in encoding
  // count as one.
  auto add = [&result](std::string_view name) {
    std::optional<std::string> tag = languageTagFromLocaleName(name);
    if (tag && std::find(result.begin(), result.end(), *tag) == result.end()) {
      result.push_back(std::move(*tag));
    }
  };

  std::optional<std::string> locale = firstSet(lookup_, {"LC_ALL", "LC_MESSAGES", "LANG"});
  // Like gettext, an explicit C or POSIX locale switches translations off, LANGUAGE
  // included; that keeps runs under LC_ALL=C.UTF-8 independent of the user's list.
  if (locale && isPlainLocale(*locale)) return result;

  if (std::optional<std::string> list = lookup_("LANGUAGE")) {
    std::string_view rest = *list;
    while (!rest.empty()) {
      std::size_t colon = rest.find(':');
      add(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      // Empty entries, as in "en::de", reach add as empty names and are dropped there.
      rest.remove_prefix(colon + 1);
    }
  }
  if (locale) add(*locale);
  return result;
}

std::optional<std::string> languageTagFromLocaleName(std::string_view name) {
  std::string_view base = name.substr(0, name.find_first_of(".@"));
  if (base.empty() || base == "C" || base == "POSIX") return std::nullopt;
  std::string tag(base);
  std::replace(tag.begin(), tag.end(), '_', '-');
  return tag;
}

}  // namespace ombrel
