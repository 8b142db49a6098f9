// Steam's app cache: opening, indexing and decoding every app must never crash or read
// outside the input.
#include <cstdint>
#include <vector>

#include "formats/appinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file =
      ombrel::AppInfoVDF::from(ombrel::SharedBytes(std::vector<std::uint8_t>(data, data + size)));
  if (!file) return 0;
  for (const std::uint32_t id : file->appIDs) {
    const auto app = file->app(id);
    if (!app) continue;
    (void)app->name();
    (void)app->type();
    (void)app->osList();
    (void)app->installDir();
    (void)app->launches();
  }
  return 0;
}
