#include "bottles/wine_audio_input.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "base/blanks.h"
#include "base/utf8.h"

namespace ombrel::WineAudioInput {

namespace {

constexpr std::string_view guidPrefix = "\"guid\"=hex:";

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> result;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t length = at < text.size() ? utf8LineBreakLength(text, at) : 1;
    if (length == 0) {
      ++at;
      continue;
    }
    std::string_view line = trimmedOf(text.substr(start, at - start));
    if (!line.empty()) result.push_back(line);
    at += length;
    start = at;
  }
  return result;
}

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

// A section line's header: its text up to the first "]" that no backslash escapes, with that
// "]". The UID in a header is escaped, so its own brackets must not end the header.
std::string_view header(std::string_view line) {
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
      continue;
    }
    if (line[i] == ']') return line.substr(0, i + 1);
  }
  return line;
}

}  // namespace

std::optional<std::string> deviceSection(std::string_view uid) {
  if (uid.empty()) return std::nullopt;
  std::string escaped;
  for (char c : uid) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte > 126) return std::nullopt;
    if (c == '\\' || c == '[' || c == ']') escaped += '\\';
    escaped += c;
  }
  return "[Software\\\\Wine\\\\Drivers\\\\winecoreaudio.drv\\\\devices\\\\1," + escaped + "]";
}

std::optional<UUID> guid(std::string_view hex) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= hex.size(); ++i) {
    if (i == hex.size() || hex[i] == ',') {
      if (i > start) pieces.push_back(hex.substr(start, i - start));
      start = i + 1;
    }
  }
  if (pieces.size() != 16) return std::nullopt;
  std::array<std::uint8_t, 16> read{};
  for (std::size_t i = 0; i < 16; ++i) {
    std::string_view piece = trimmedOf(pieces[i]);
    unsigned value = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value, 16);
    if (piece.empty() || error != std::errc() || end != piece.data() + piece.size() ||
        value > 255) {
      return std::nullopt;
    }
    read[i] = static_cast<std::uint8_t>(value);
  }
  constexpr std::array<std::size_t, 16> order = {3, 2, 1,  0,  5,  4,  7,  6,
                                                 8, 9, 10, 11, 12, 13, 14, 15};
  UUID uuid;
  for (std::size_t i = 0; i < 16; ++i) uuid.bytes[i] = read[order[i]];
  return uuid;
}

std::optional<UUID> deviceGUID(std::string_view uid, std::string_view userRegistry) {
  const std::optional<std::string> wanted = deviceSection(uid);
  if (!wanted) return std::nullopt;
  bool inside = false;
  std::optional<std::string> collected;
  for (std::string_view line : lines(userRegistry)) {
    if (collected) {
      if (line.ends_with('\\')) {
        collected->append(line.substr(0, line.size() - 1));
        continue;
      }
      collected->append(line);
      return guid(*collected);
    }
    if (line.starts_with('[')) {
      inside = equalIgnoringCase(header(line), *wanted);
      continue;
    }
    if (!inside || line.size() < guidPrefix.size() ||
        !equalIgnoringCase(line.substr(0, guidPrefix.size()), guidPrefix)) {
      continue;
    }
    std::string_view value = line.substr(guidPrefix.size());
    if (!value.ends_with('\\')) return guid(value);
    collected = std::string(value.substr(0, value.size() - 1));
  }
  return std::nullopt;
}

std::string endpointID(const UUID& guid) {
  std::string text = guid.lowercasedText();
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return "{0.0.1.00000000}.{" + text + "}";
}

std::optional<std::string> defaultInput(bool enabled, const VoiceMicStatus& status,
                                        const std::optional<std::string>& userRegistry) {
  if (!enabled || !status.prefersBuiltIn()) return std::nullopt;
  if (!status.builtIn || status.builtIn->uid.empty() || !userRegistry) return std::nullopt;
  std::optional<UUID> found = deviceGUID(status.builtIn->uid, *userRegistry);
  if (!found) return std::nullopt;
  return endpointID(*found);
}

RegistryFile registryFile(const std::optional<std::string>& defaultInput) {
  RegistryFile file;
  if (!defaultInput) return file;
  file.set(std::string(key), "DefaultInput", RegistryFile::Value::string(*defaultInput));
  file.set(std::string(key), "DefaultVoiceInput", RegistryFile::Value::string(*defaultInput));
  return file;
}

}  // namespace ombrel::WineAudioInput
