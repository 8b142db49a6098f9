#include "art/steam_store_assets.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

std::string answer(std::string_view format, std::string_view header, std::string_view id = "620") {
  return R"({"response":{"store_items":[{"id":)" + std::string(id) +
         R"(,"assets":{"asset_url_format":")" + std::string(format) + R"(","header":")" +
         std::string(header) + R"(","library_hero":"library_hero.jpg"}}]}})";
}

TEST(SteamStoreAssets, ReadsOnlyShortAddressesOnTheAssetHost) {
  const Date now = Date::fromUnixSeconds(1'800'000'000);
  const std::string host = "https://shared.akamai.steamstatic.com/store_item_assets/";
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string> header;
    bool record = true;
  };
  std::string manySlots;
  for (int i = 0; i < 100; ++i) manySlots += "${FILENAME}";
  const std::vector<Case> cases{
      {"an asset", answer("steam/apps/620/${FILENAME}?t=1", "header.jpg"),
       host + "steam/apps/620/header.jpg?t=1"},
      {"another app's item", answer("steam/apps/10/${FILENAME}", "header.jpg", "10"), std::nullopt},
      {"a path up the tree", answer("${FILENAME}", "../../x.jpg"), std::nullopt},
      {"another host by @", answer("${FILENAME}", "@evil.example/x.jpg"), std::nullopt},
      {"a path from the root", answer("/${FILENAME}", "x.jpg"), std::nullopt},
      {"no slot in the format", answer("steam/apps/620/header.jpg", "x.jpg"), std::nullopt},
      // A hundred slots of a hundred-byte name would make an address no store gives; with
      // more of each, one answer would build gigabytes.
      {"an address past the cap", answer(manySlots, std::string(100, 'a')), std::nullopt},
      {"no response object", R"({"store_items":[]})", std::nullopt, false},
      {"not JSON", "<html>", std::nullopt, false},
  };
  for (const Case& c : cases) {
    const auto record = SteamStoreAssets::parseAssets(c.body, 620, now);
    ASSERT_EQ(record.has_value(), c.record) << c.name;
    if (!record) continue;
    const auto found = record->urls.find("header");
    EXPECT_EQ(found == record->urls.end() ? std::nullopt : std::optional(found->second), c.header)
        << c.name;
    for (const auto& [name, url] : record->urls) {
      EXPECT_TRUE(url.starts_with(host)) << c.name << ": " << url;
      EXPECT_LE(url.size(), SteamStoreAssets::maxURLBytes) << c.name;
    }
    EXPECT_EQ(SteamStoreAssets::decode(SteamStoreAssets::encode(*record)), record) << c.name;
  }
}

}  // namespace
}  // namespace ombrel
