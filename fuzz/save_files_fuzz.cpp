// A backup's hidden manifest and saves.json come from disk, where anything may have been
// written: every reader takes any bytes without a crash, and what reads back encodes to a
// text that reads back as the same value.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/json_read.h"
#include "saves/save_archive.h"
#include "saves/save_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // A newer format reads, and the listing leaves it out.
  if (const auto manifest = ombrel::SaveManifest::decoded(text)) {
    if (ombrel::SaveManifest::decoded(manifest->encoded()) != manifest) std::abort();
  }

  if (const auto json = ombrel::JSONRead::object(text)) {
    std::optional<ombrel::SaveBackupSettings> settings;
    try {
      settings = ombrel::SaveBackupSettings::fromJSON(*json);
    } catch (const std::exception&) {
      // A document saves.json can't hold reads as the defaults in the app.
    }
    if (settings) {
      const auto again = ombrel::JSONRead::object(settings->encoded());
      if (!again || ombrel::SaveBackupSettings::fromJSON(*again) != *settings) std::abort();
    }
  }
  return 0;
}
