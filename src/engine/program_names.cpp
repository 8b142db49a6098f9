/*
 * Derives an app's folder name and identifier from an exe name, and its display name from a title.
 * The folder name is validated and can be refused, while the other two replace unwanted characters
 * instead. The functions keep no state between calls.
 */
#include "engine/program_names.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

#include "base/unicode.h"
#include "formats/text_decoding.h"

namespace ombrel::ProgramNames {

namespace {

bool endsWithExe(std::string_view bytes) {
  if (bytes.size() < 4) return false;
  std::string_view tail = bytes.substr(bytes.size() - 4);
  // Setting bit 0x20 lower-cases an ASCII letter: 'E' (0x45) becomes 'e' (0x65).
  return tail[0] == '.' && (tail[1] | 0x20) == 'e' && (tail[2] | 0x20) == 'x' &&
         (tail[3] | 0x20) == 'e';
}

}  // namespace

std::optional<std::string> executableName(std::string_view exeName) {
  if (exeName.empty()) return std::nullopt;
  // The explicit length keeps the leading zero byte in the set; without it the view would be
  // empty.
  if (exeName.find_first_of(std::string_view("\0/\\", 3)) != std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view name = exeName;
  // A bare ".exe" is left whole and then refused for its leading dot. The length limit applies
  // after the suffix is gone.
  if (name.size() > 4 && endsWithExe(name)) name.remove_suffix(4);
  if (name.empty() || name.front() == '.' || name.size() > maxNameBytes) return std::nullopt;
  return TextDecoding::utf8(name);
}

std::string identifierSuffix(std::string_view exeName) {
  std::u32string scalars = Unicode::scalars(exeName);
  // The suffix is ASCII, so its four bytes are also four scalars. "My Game.EXE" gives "my-game".
  if (endsWithExe(exeName)) scalars.resize(scalars.size() >= 4 ? scalars.size() - 4 : 0);
  std::string out;
  out.reserve(scalars.size());
  for (char32_t c : scalars) {
    if (c >= U'A' && c <= U'Z') {
      out += static_cast<char>(c - U'A' + 'a');
    } else if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) {
      out += static_cast<char>(c);
    } else {
      out += '-';
    }
  }
  return out;
}

std::string identifier(std::string_view exeName) {
  return identifierPrefix + identifierSuffix(exeName);
}

std::string displayName(std::string_view title) {
  std::string blanked;
  for (char32_t c : Unicode::scalars(title)) {
    int8_t type = u_charType(static_cast<UChar32>(c));
    if (type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR || Unicode::isControl(c)) {
      c = U' ';
    }
    TextDecoding::appendUTF8(blanked, c);
  }
  std::string trimmed = Unicode::trimmedWhitespace(blanked);

  // Characters are what the reader sees as one: grapheme clusters.
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(trimmed);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // If ICU can't supply the iterator, the title stays uncut.
  if (U_SUCCESS(status)) {
    characters->setText(text);
    characters->first();
    std::size_t count = 0;
    int32_t end = 0;
    for (int32_t next = characters->next(); next != icu::BreakIterator::DONE;
         next = characters->next()) {
      // Leaving before end advances keeps it at the last boundary that fits, as a UTF-16 offset
      // into text.
      if (count == maxTitleLength) break;
      end = next;
      ++count;
    }
    if (end < text.length()) {
      trimmed.clear();
      text.tempSubString(0, end).toUTF8String(trimmed);
    }
  }
  // The cut can fall right after a blank, which would otherwise end the name.
  return Unicode::trimmedWhitespace(trimmed);
}

}  // namespace ombrel::ProgramNames
