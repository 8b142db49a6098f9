/*
 * Builds a play link by checking the id and key, then percent-encoding the id, so no character in
 * it can end the game field or start another.
 */
#include "services/game_link_text.h"

#include "services/game_shortcut_key.h"

namespace ombrel::GameLinkText {

std::string percentEncoded(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Unsigned, so a byte above 0x7F can't shift as a negative number: 0xC3 gives digits 12 and 3,
    // "%C3".
    const auto byte = static_cast<unsigned char>(ch);
    const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                      (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                      byte == '~';
    if (kept) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(digits[byte >> 4]);
      out.push_back(digits[byte & 0x0F]);
    }
  }
  return out;
}

std::optional<std::string> urlString(const std::string& gameID, const std::string& key) {
  if (!validGameID(gameID) || !GameShortcutKey::validKey(key)) return std::nullopt;
  // The key goes in unencoded because validKey() admits only 0-9 and a-f.
  return "ombrel://play?game=" + percentEncoded(gameID) + "&k=" + key;
}

}  // namespace ombrel::GameLinkText
