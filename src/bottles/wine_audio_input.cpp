/*
 * Finds the identifier Wine's audio driver uses for the built-in microphone and prepares the
 * registry values that select it. defaultInput() leads the way: deviceGUID() uses deviceSection()
 * to name the device's key and guid() to read its bytes, and endpointID() formats the result. A
 * step that finds nothing yields nullopt, which registryFile() turns into a file without values.
 */
#include "bottles/wine_audio_input.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <vector>

#include "base/blanks.h"
#include "base/unicode.h"
#include "bottles/wine_registry_text.h"

namespace ombrel::WineAudioInput {

std::optional<std::string> deviceSection(std::string_view uid) {
  if (uid.empty()) return std::nullopt;
  std::string escaped;
  for (char c : uid) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte > 126) return std::nullopt;
    // A UID of mic[1] becomes mic\[1\], so its own brackets can't be taken for the end of the
    // section.
    if (c == '\\' || c == '[' || c == ']') escaped += '\\';
    escaped += c;
  }
  return "[Software\\\\Wine\\\\Drivers\\\\winepulse.drv\\\\devices\\\\1," + escaped + "]";
}

std::optional<UUID> guid(std::string_view hex) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // Runs one step past the end so that the last piece, which has no comma after it, is collected
  // too. Empty pieces are dropped: "01,,02" gives two.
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
    // The whole piece must be one hexadecimal byte: "1g" leaves a character unread and "100" is
    // 256, so both are refused.
    if (piece.empty() || error != std::errc() || end != piece.data() + piece.size() ||
        value > 255) {
      return std::nullopt;
    }
    read[i] = static_cast<std::uint8_t>(value);
  }
  // The first three fields are stored low byte first, so their 4, 2 and 2 bytes are reversed:
  // 78,56,34,12 becomes 12 34 56 78. The last eight keep their places.
  constexpr std::array<std::size_t, 16> order = {3, 2, 1,  0,  5,  4,  7,  6,
                                                 8, 9, 10, 11, 12, 13, 14, 15};
  UUID uuid;
  for (std::size_t i = 0; i < 16; ++i) uuid.bytes[i] = read[order[i]];
  return uuid;
}

std::optional<UUID> deviceGUID(std::string_view uid, std::string_view userRegistry) {
  const std::optional<std::string> section = deviceSection(uid);
  if (!section) return std::nullopt;
  // The key's path as the reader gives it; a backslash in the UID makes a deeper key.
  const std::string path = Unicode::lowercased(
      WineRegistryText::unescape(std::string_view(*section).substr(1, section->size() - 2)));
  const std::size_t slash = path.rfind('\\');
  if (slash == std::string::npos) return std::nullopt;
  // The reader is given the parent key, so the loop picks out the one device whose full path
  // matches.
  for (const WineRegistryText::Key& device :
       WineRegistryText::parse(userRegistry, {path.substr(0, slash)})) {
    if (Unicode::lowercased(device.path) != path) continue;
    // The first guid of the device decides, even when it makes no GUID.
    const std::vector<std::string> values = device.rawTexts("guid", "hex");
    if (!values.empty()) return guid(values.front());
  }
  return std::nullopt;
}

std::string endpointID(const UUID& guid) {
  std::string text = guid.lowercasedText();
  // toupper() needs a value in unsigned char's range, hence the lambda's parameter type. Digits
  // and hyphens pass through unchanged.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return "{0.0.1.00000000}.{" + text + "}";
}

std::optional<std::string> defaultInput(bool enabled, const VoiceMicStatus& status,
                                        const std::optional<std::string>& userRegistry) {
  if (!enabled || !status.prefersBuiltIn()) return std::nullopt;
  // The device is tested before its uid is read, and the registry text before it is dereferenced
  // below.
  if (!status.builtIn || status.builtIn->uid.empty() || !userRegistry) return std::nullopt;
  std::optional<UUID> found = deviceGUID(status.builtIn->uid, *userRegistry);
  if (!found) return std::nullopt;
  return endpointID(*found);
}

RegistryFile registryFile(const std::optional<std::string>& defaultInput) {
  RegistryFile file;
  // An absent identifier adds neither value, so the file is returned as constructed.
  if (!defaultInput) return file;
  file.set(std::string(key), "DefaultInput", RegistryFile::Value::string(*defaultInput));
  file.set(std::string(key), "DefaultVoiceInput", RegistryFile::Value::string(*defaultInput));
  return file;
}

}  // namespace ombrel::WineAudioInput
