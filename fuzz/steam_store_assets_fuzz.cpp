// The store's GetItems answer read for one app. Whatever the answer holds, every address read
// points at the asset host under its asset folder, stays short and can't be moved off the host,
// and the record reads back the same from its cache file.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "art/steam_store_assets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ombrel::SteamStoreAssets;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const ombrel::Date now = ombrel::Date::fromUnixSeconds(1'800'000'000);
  const auto record = SteamStoreAssets::parseAssets(body, 620, now);
  if (!record) return 0;
  if (record->appID != 620) std::abort();
  const std::string prefix =
      "https://" + std::string(SteamStoreAssets::assetHost) + "/store_item_assets/";
  for (const auto& [name, url] : record->urls) {
    if (!url.starts_with(prefix) || url.size() > SteamStoreAssets::maxURLBytes) std::abort();
    const std::string_view path = std::string_view(url).substr(prefix.size());
    if (path.starts_with("/") || path.find("..") != std::string_view::npos) std::abort();
    for (const unsigned char c : path)
      if (c <= 0x20 || c == 0x7f || c == '\\' || c == '@' || c == '#') std::abort();
  }
  if (SteamStoreAssets::decode(SteamStoreAssets::encode(*record)) != record) std::abort();
  return 0;
}
