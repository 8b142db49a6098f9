/*
 * Makes, stores and checks the key that ties a link to this install. Reading and saving share one
 * form, 64 hex digits and a line feed, and validKey() decides what counts as a key. loadOrCreate()
 * joins the steps: read, else generate and save.
 */
#include "services/game_shortcut_key.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <system_error>

#include "base/own_folders.h"
#include "base/app_removing.h"
#include "base/paths.h"
#include "base/utf8.h"
#include "model/ports/game_shortcuts.h"
#include "platform/atomic_write.h"
#include "platform/own_file.h"

namespace ombrel {

namespace {

constexpr std::uint64_t keyFileCap = 256;

// A fixed set, unlike std::isspace, which depends on the locale and is undefined for negative char
// values.
bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f'; }

}  // namespace

GameShortcutKey GameShortcutKey::standard() {
  return GameShortcutKey{Paths::dataRoot() / "game-shortcuts.key"};
}

std::optional<std::string> GameShortcutKey::validKey(std::string_view key) {
  if (key.size() != 64) return std::nullopt;
  for (char c : key)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  return std::string(key);
}

bool GameShortcutKey::matches(const std::optional<std::string>& a,
                              const std::optional<std::string>& b) {
  // Two missing keys don't match, so a link without a key can't pass on an install without one.
  // CRYPTO_memcmp also needs equal lengths.
  if (!a || !b || a->empty() || a->size() != b->size()) return false;
  return CRYPTO_memcmp(a->data(), b->data(), a->size()) == 0;
}

std::optional<std::string> GameShortcutKey::read() const {
  std::error_code error;
  const std::optional<std::string> bytes = OwnFile::readText(file, keyFileCap, error);
  if (!bytes || !isValidUTF8(*bytes)) return std::nullopt;
  // A view into bytes: a saved file's 65 bytes shrink to 64 here, and validKey() returns a copy.
  std::string_view text = *bytes;
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  return validKey(text);
}

std::string GameShortcutKey::generate() {
  std::array<unsigned char, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
    throw GameShortcuts::Failure("No random bytes for the shortcut key.");
  static constexpr char digits[] = "0123456789abcdef";
  std::string key;
  key.reserve(64);
  for (unsigned char byte : bytes) {
    // High half first: 0xA7 becomes "a7", so 32 bytes give 64 digits.
    key.push_back(digits[byte >> 4]);
    key.push_back(digits[byte & 0x0F]);
  }
  return key;
}

void GameShortcutKey::save(std::string_view key) const {
  // Saving into a data root on its way to the Trash would make it again.
  if (AppRemoving::underway()) throw GameShortcuts::Failure("The shortcut key couldn't be saved.");
  try {
    Paths::writeFileAt(file, std::string(key) + "\n", {.access = AtomicWrite::Access::ownerOnly});
  } catch (const std::filesystem::filesystem_error&) {
    throw GameShortcuts::Failure("The shortcut key couldn't be saved.");
  }
}

std::string GameShortcutKey::loadOrCreate() const {
  if (std::optional<std::string> key = read()) return *key;
  std::string key = generate();
  // Saved before it is returned: if saving throws, no caller gets a key that the file doesn't
  // hold.
  save(key);
  return key;
}

}  // namespace ombrel
