/*
 * Turns the path of an installer or folder into a readable title by splitting its name into words
 * and dropping those that only speak of packaging, platform or version. A second route reads the
 * product name out of the executable's version resource, then turns it away when it is too short
 * or sounds like an installer tool. The two routes share no state, and an empty optional is how
 * the second says it has nothing to offer.
 */
#include "ui/adding/title_suggestion.h"

#include <unicode/uchar.h>

#include <array>
#include <string_view>
#include <vector>

#include "base/unicode.h"
#include "formats/pe_file.h"

namespace ombrel::TitleSuggestion {
namespace {

constexpr std::array<std::string_view, 14> droppedWords{
    "setup", "install", "installer", "gog", "x64",     "x86",   "64bit",
    "32bit", "win64",   "win32",     "windows", "full", "en", "multi"};
constexpr std::array<std::string_view, 3> cutSuffixes{"setup", "installer", "install"};
// Looked for anywhere inside the lowercased product name, so each mark must be written in
// lowercase.
constexpr std::array<std::string_view, 6> installerMarks{"setup", "install", "inno",
                                                         "nsis",  "wix",     "redistributable"};

bool isBracket(char c) { return c == '(' || c == ')' || c == '[' || c == ']'; }

std::string withoutBrackets(std::string text) {
  std::size_t from = 0;
  while (from < text.size() && isBracket(text[from])) ++from;
  std::size_t to = text.size();
  while (to > from && isBracket(text[to - 1])) --to;
  return text.substr(from, to - from);
}

bool startsNumeric(std::string_view text) {
  // Works on whole code points, since a digit outside ASCII takes several bytes in UTF-8.
  auto scalars = Unicode::scalars(text);
  return !scalars.empty() &&
         u_getNumericValue(static_cast<UChar32>(scalars.front())) != U_NO_NUMERIC_VALUE;
}

// A version mark: "v" and a digit, or a number with a dot in it.
bool isVersionMark(const std::string& lower) {
  bool v = lower.starts_with('v');
  std::string rest = v ? lower.substr(1) : lower;
  if (rest.empty() || !startsNumeric(rest)) return false;
  // "v2" and "1.5" count, while a bare "2" doesn't, so the number of a sequel stays in the title.
  return v || rest.find('.') != std::string::npos;
}

template <std::size_t N>
bool isOneOf(const std::string& key, const std::array<std::string_view, N>& words) {
  for (auto word : words)
    if (key == word) return true;
  return false;
}

}  // namespace

std::string suggestedTitle(const std::filesystem::path& url) {
  bool folder = !url.empty() && !url.has_filename();
  std::filesystem::path trimmed = folder ? url.parent_path() : url;
  std::string last = trimmed.filename().string();
  std::string stem = trimmed.stem().string();
  // Only a file loses its extension; a dot in a folder's name is part of the name.
  std::string base = folder ? last : (trimmed.has_extension() ? stem : last);

  std::string spaced = base;
  for (char& c : spaced)
    if (c == '_' || c == '-') c = ' ';

  std::vector<std::string> kept;
  std::size_t at = 0;
  while (at < spaced.size()) {
    std::size_t end = spaced.find(' ', at);
    if (end == std::string::npos) end = spaced.size();
    std::string word = spaced.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    std::string lower = Unicode::lowercased(word);
    // Brackets come off for this test alone: of "[Windows GOG]" the second word is "GOG]", which
    // wouldn't match as it stands.
    if (isOneOf(withoutBrackets(lower), droppedWords)) continue;
    if (word.front() == '(' || word.front() == '[') continue;
    if (isVersionMark(lower)) continue;
    for (auto suffix : cutSuffixes) {
      // The word must be longer than the suffix, so the cut never leaves an empty word.
      if (lower.size() > suffix.size() && lower.ends_with(suffix)) {
        word.resize(word.size() - suffix.size());
        break;
      }
    }
    kept.push_back(std::move(word));
  }

  std::string joined;
  for (const auto& word : kept) joined += (joined.empty() ? "" : " ") + word;
  if (joined.empty()) return stem;
  // A name with a capital anywhere is taken as already styled; only one all in lowercase is
  // capitalized, so "my-game_v2.exe" gives "My Game".
  if (joined != Unicode::lowercased(joined)) return joined;
  std::string capitalized;
  for (const auto& word : kept)
    capitalized += (capitalized.empty() ? "" : " ") + Unicode::firstLetterCapitalized(word);
  return capitalized;
}

std::optional<std::string> productName(const std::filesystem::path& installer) {
  auto image = PEFile::fromFile(installer);
  if (!image) return std::nullopt;
  auto strings = image->versionStrings();
  auto found = strings.find("ProductName");
  if (found == strings.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> titleFromProductName(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  std::string trimmed = Unicode::trimmedWhitespace(*name);
  if (Unicode::scalarCount(trimmed) < 2) return std::nullopt;
  std::string lower = Unicode::lowercased(trimmed);
  for (auto mark : installerMarks)
    if (lower.find(mark) != std::string::npos) return std::nullopt;
  return trimmed;
}

}  // namespace ombrel::TitleSuggestion
