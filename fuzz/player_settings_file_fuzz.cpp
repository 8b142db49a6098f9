// community/player-settings.json: any document loads leniently, and what loads is written
// back to a document that loads the same.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/json_read.h"
#include "community/player_settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto document = ombrel::JSONRead::object(bytes);
  if (!document) return 0;
  using File = ombrel::FilePlayerSettingsStore::File;
  const File file = File::fromJSON(*document);
  if (!(File::fromJSON(file.toJSON()) == file)) __builtin_trap();
  for (const auto& [game, applied] : file.applied) {
    (void)applied.usedSettings();
    (void)applied.beforeSettings();
  }
  return 0;
}
