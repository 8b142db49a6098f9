// The per-install key every game link carries: 64 lower-case hex digits in
// "game-shortcuts.key" of the data root, made from secure random bytes on first need. Only a
// link whose key matches it acts; anything else can only bring the app forward.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ombrel {

struct GameShortcutKey {
  std::filesystem::path file;

  // "game-shortcuts.key" directly in the data root.
  static GameShortcutKey standard();

  // The key in the file; none when it is missing, over 256 bytes, not UTF-8 or not of the
  // key's form once white space is trimmed. Never writes, never fails, and never waits on a
  // FIFO or follows a link in the key's place.
  std::optional<std::string> read() const;
  // The key in the file, or a new one saved first over whatever the file held. Throws
  // GameShortcuts::Failure when no key can be made or saved; a folder that can't be made is
  // the file system's own error.
  std::string loadOrCreate() const;

  // 32 secure random bytes as 64 lower-case hex digits. Throws GameShortcuts::Failure.
  static std::string generate();
  // Writes the key and a line feed, owner-only, replacing the file whole.
  void save(std::string_view key) const;

  // The text when it is exactly 64 bytes of 0-9 and a-f.
  static std::optional<std::string> validKey(std::string_view key);
  // Both present, of the same non-zero length, and equal, compared in constant time.
  static bool matches(const std::optional<std::string>& a, const std::optional<std::string>& b);
};

}  // namespace ombrel
