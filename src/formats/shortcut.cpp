/*
 * Reads two kinds of Windows shortcut: binary shell links and the INI-like text of Internet
 * shortcuts. Both `read` functions load a size-limited file and pass it to their `fromData`. The
 * link parser moves one position through optional blocks whose presence the header flags announce,
 * so each block must be measured correctly for the next to be found. The text parser decodes,
 * splits into lines and collects the keys of one section before picking out the fields. Empty
 * strings are reported as absent in both.
 */
#include "formats/shortcut.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/blanks.h"
#include "base/whole_file.h"
#include "formats/byte_reader.h"
#include "formats/text_decoding.h"

namespace ombrel {

namespace {

constexpr std::array<std::uint8_t, 16> kLinkClassID = {
    0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

constexpr std::uint32_t kHasLinkTargetIDList = 0x01;
constexpr std::uint32_t kHasLinkInfo = 0x02;
constexpr std::uint32_t kIsUnicode = 0x80;
constexpr std::uint32_t kVolumeIDAndLocalBasePath = 0x01;

std::optional<std::vector<std::uint8_t>> readSmallFile(const std::filesystem::path& path) {
  return readWholeFile(path, ShellLink::maximumFileSize);
}

// Byte strings of a link are in the ANSI code page, taken as Windows-1252.
std::string ansiText(std::span<const std::uint8_t> bytes) {
  if (auto text = TextDecoding::windows1252(bytes)) return *text;
  return TextDecoding::utf8(bytes);
}

std::optional<std::string> nonEmptyBeforeNUL(std::string text) {
  if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  if (text.empty()) return std::nullopt;
  return text;
}

// Every offset here counts from the start of the link info block, which is why the caller passes
// that block as a reader of its own.
std::optional<std::string> localPath(const ByteReader& info) {
  auto headerSize = info.u32(4);
  auto flags = info.u32(8);
  auto basePathOffset = info.u32(16);
  auto suffixOffset = info.u32(24);
  if (!headerSize || !flags || !basePathOffset || !suffixOffset) return std::nullopt;
  // The fixed header fills the first 28 bytes, so a smaller offset would point back into it. This
  // test also stands before the Unicode path below.
  if ((*flags & kVolumeIDAndLocalBasePath) == 0 || *basePathOffset < 28) return std::nullopt;

  // Only a header of 36 bytes or more has the two Unicode offsets, at 28 and 32. When the Unicode
  // base can be read it wins; otherwise the ANSI strings are used.
  if (*headerSize >= 36) {
    std::uint32_t unicodeBase = info.u32(28).value_or(0);
    if (unicodeBase != 0) {
      if (auto base = info.utf16String(unicodeBase, info.count())) {
        std::string path = base->text;
        std::uint32_t unicodeSuffix = info.u32(32).value_or(0);
        if (unicodeSuffix != 0) {
          if (auto suffix = info.utf16String(unicodeSuffix, info.count())) path += suffix->text;
        }
        return path;
      }
    }
  }

  auto base = info.zeroTerminated(*basePathOffset);
  if (!base) return std::nullopt;
  std::string path = ansiText(base->bytes.span());
  if (*suffixOffset != 0) {
    if (auto suffix = info.zeroTerminated(*suffixOffset)) path += ansiText(suffix->bytes.span());
  }
  return path;
}

// Splits at every line break Windows and Unicode know; empty lines are dropped.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  std::size_t i = 0;
  // Ends the current line at `end` and resumes at `next`, past the whole break, so that no byte of
  // a multi-byte break leaks into the following line.
  auto flush = [&](std::size_t end, std::size_t next) {
    if (end > start) out.push_back(text.substr(start, end - start));
    start = next;
    i = next;
  };
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      flush(i, i + 2);
    } else if (c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      flush(i, i + 1);
    } else if (text.compare(i, 2, "\xC2\x85") == 0) {
      flush(i, i + 2);
    } else if (text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0) {
      flush(i, i + 3);
    } else {
      ++i;
    }
  }
  // The last line may have no break after it.
  flush(text.size(), text.size());
  return out;
}

std::string lowercasedASCII(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
  return out;
}

std::optional<std::int64_t> decimalInteger(std::string_view text) {
  // `from_chars` takes a minus but no plus, so the plus is removed here. The digit test then keeps
  // "+-5" from being read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "3x" and values beyond 64 bits are absent, not cut short.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<ShellLink> ShellLink::read(const std::filesystem::path& path) {
  auto bytes = readSmallFile(path);
  if (!bytes) return std::nullopt;
  return fromData(*bytes);
}

std::optional<ShellLink> ShellLink::fromData(std::span<const std::uint8_t> data) {
  ByteReader reader{SharedBytes::copy(data)};
  auto classID = reader.bytes(4, 16);
  if (reader.u32(0) != 76 || !classID ||
      !std::equal(classID->begin(), classID->end(), kLinkClassID.begin(), kLinkClassID.end())) {
    return std::nullopt;
  }
  auto flags = reader.u32(20);
  auto iconIndex = reader.i32(56);
  if (!flags || !iconIndex) return std::nullopt;

  ShellLink link;
  link.iconIndex = *iconIndex;

  std::int64_t position = 76;
  if (*flags & kHasLinkTargetIDList) {
    auto idListSize = reader.u16(position);
    if (!idListSize) return std::nullopt;
    // The list's 16-bit size does not count its own two bytes: a size of 100 puts the next block
    // at 76 + 2 + 100 = 178.
    position = 78 + std::int64_t{*idListSize};
  }

  if (*flags & kHasLinkInfo) {
    auto infoSize = reader.u32(position);
    if (!infoSize || *infoSize < 28) return std::nullopt;
    auto info = reader.bytes(position, *infoSize);
    if (!info) return std::nullopt;
    // Without a usable local path the target stays absent, but the link is still read, since the
    // declared size alone locates what follows.
    if (auto path = localPath(ByteReader{*info})) link.target = nonEmptyBeforeNUL(*path);
    position += *infoSize;
  }

  const bool isUnicode = (*flags & kIsUnicode) != 0;
  // Listed in the order the strings are stored. They carry no tags, so reordering the entries
  // would put texts into the wrong fields.
  const std::pair<std::uint32_t, std::optional<std::string> ShellLink::*> strings[] = {
      {0x04, &ShellLink::name},
      {0x08, &ShellLink::relativePath},
      {0x10, &ShellLink::workingDirectory},
      {0x20, &ShellLink::arguments},
      {0x40, &ShellLink::iconLocation},
  };
  for (const auto& [flag, field] : strings) {
    if ((*flags & flag) == 0) continue;
    auto characters = reader.u16(position);
    if (!characters) return std::nullopt;
    // The stored count is in characters, not bytes: 5 Unicode characters take 10 bytes and move
    // the position by 12, count included.
    std::int64_t length = isUnicode ? 2 * std::int64_t{*characters} : *characters;
    auto bytes = reader.bytes(position + 2, length);
    if (!bytes) return std::nullopt;
    link.*field = nonEmptyBeforeNUL(isUnicode ? TextDecoding::utf16LE(bytes->span())
                                              : ansiText(bytes->span()));
    position += 2 + length;
  }
  return link;
}

std::optional<ShellLink::InternetShortcut> ShellLink::InternetShortcut::read(
    const std::filesystem::path& path) {
  auto bytes = readSmallFile(path);
  if (!bytes) return std::nullopt;
  return fromData(*bytes);
}

std::optional<ShellLink::InternetShortcut> ShellLink::InternetShortcut::fromData(
    std::span<const std::uint8_t> data) {
  std::string text;
  // UTF-8 goes first because its bytes also read as Windows-1252, only wrongly: C3 A9 would become
  // two characters instead of é. If neither decoding succeeds, the text stays empty and no
  // shortcut is returned.
  if (auto utf8 = TextDecoding::validUTF8(data)) {
    text = std::move(*utf8);
  } else if (auto windows = TextDecoding::windows1252(data)) {
    text = std::move(*windows);
  }
  // Notepad saves UTF-8 with a byte-order mark; left in, it would hide the first section.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);

  // Empty until the first header, so keys ahead of any section are ignored.
  std::string section;
  std::map<std::string, std::string> values;
  for (std::string_view raw : lines(text)) {
    std::string_view line = trimmedOf(raw);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      section = lowercasedASCII(line.substr(1, line.size() - 2));
      continue;
    }
    if (section != "internetshortcut") continue;
    // Only the first equals sign separates; later ones, as in a URL's query, stay in the value.
    auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string key = lowercasedASCII(trimmedOf(line.substr(0, equals)));
    // `emplace` keeps the first value of a repeated key, even when the section itself appears
    // twice.
    values.emplace(std::move(key), std::string(trimmedOf(line.substr(equals + 1))));
  }

  auto nonEmpty = [&](const std::string& key) -> std::optional<std::string> {
    auto found = values.find(key);
    if (found == values.end() || found->second.empty()) return std::nullopt;
    return found->second;
  };
  auto url = nonEmpty("url");
  if (!url) return std::nullopt;
  InternetShortcut shortcut;
  shortcut.url = std::move(*url);
  shortcut.iconFile = nonEmpty("iconfile");
  shortcut.workingDirectory = nonEmpty("workingdirectory");
  // An index that is not a number is left absent and does not reject the shortcut; only a missing
  // or empty URL does.
  if (auto index = values.find("iconindex"); index != values.end()) {
    shortcut.iconIndex = decimalInteger(index->second);
  }
  return shortcut;
}

}  // namespace ombrel
