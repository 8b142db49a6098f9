// The compatibility database's fields over the JSON readers: any bytes give a database or
// none, and every entry it holds is found again by its id or its title.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "compat/compat_db.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto db = ombrel::CompatDB::fromData(text);
  if (!db) return 0;
  (void)db->scannerVersion();
  for (const auto& entry : db->entries) {
    if (!entry.steamAppID && entry.title.empty()) std::abort();
    if (entry.hold && entry.hold->empty()) std::abort();
    const std::string key = ombrel::CompatDB::normalizedTitle(entry.title);
    for (char c : key) {
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) std::abort();
    }
    if (entry.steamAppID && !db->entry(entry.steamAppID, std::nullopt)) std::abort();
    if (!key.empty() && !db->entry(std::nullopt, entry.title)) std::abort();
  }
  return 0;
}
