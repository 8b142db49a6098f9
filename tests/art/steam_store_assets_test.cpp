/*
 * Checks how the Steam store's answers are turned into asset addresses and sets of game ids, how
 * the id sets are cached on disk, and how requests are spaced. Parsing is tested on literal JSON,
 * with an empty result kept apart from no result at all. The cache test works offline with a clock
 * it moves by hand, and the spacing test sends real requests to a loopback server while a fake
 * clock records the waits.
 */
#include "art/steam_store_assets.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <mutex>

#include "support/https_server.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

// The arguments go into the JSON as they are, so they must hold no quote or backslash. The hero
// image is the same in each answer, so a refused header can still leave another address in the
// record.
std::string answer(std::string_view format, std::string_view header, std::string_view id = "620") {
  return R"({"response":{"store_items":[{"id":)" + std::string(id) +
         R"(,"assets":{"asset_url_format":")" + std::string(format) + R"(","header":")" +
         std::string(header) + R"(","library_hero":"library_hero.jpg"}}]}})";
}

TEST(SteamStoreAssets, ReadsOnlyShortAddressesOnTheAssetHost) {
  const Date now = Date::fromUnixSeconds(1'800'000'000);
  const std::string host = "https://shared.akamai.steamstatic.com/store_item_assets/";
  // With record false the body is not a store answer and parsing gives nothing. With record true
  // and no header the answer was read, but that one address was refused or belonged to another
  // app.
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string> header;
    bool record = true;
  };
  std::string manySlots;
  // A hundred slots filled with the hundred-byte name come to 10,000 bytes for one address.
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
    // Every address that was kept is checked, not only the header, so the hero image cannot slip
    // past the host or length rule.
    for (const auto& [name, url] : record->urls) {
      EXPECT_TRUE(url.starts_with(host)) << c.name << ": " << url;
      EXPECT_LE(url.size(), SteamStoreAssets::maxURLBytes) << c.name;
    }
    EXPECT_EQ(SteamStoreAssets::decode(SteamStoreAssets::encode(*record)), record) << c.name;
  }
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

TEST(SteamStoreGameIDs, ReadsTheItemsTypedAsGames) {
  // Only 10 and 30 qualify: 20 has another type, 40 has none, one item has no id, and the string
  // is not an object. Item 30 shows that id serves when appid is absent.
  EXPECT_EQ(SteamStoreAssets::parseGameIDs(
                R"({"response":{"store_items":[{"appid":10,"type":0},{"appid":20,"type":4},)"
                R"({"id":30,"type":0},{"appid":40},{"type":0},"x"]}})"),
            (std::set<std::int64_t>{10, 30}));
  // A response without items is a valid answer of no games, while a body without a response object
  // is no answer.
  EXPECT_EQ(SteamStoreAssets::parseGameIDs(R"({"response":{}})"), std::set<std::int64_t>{});
  EXPECT_EQ(SteamStoreAssets::parseGameIDs(R"({"store_items":[]})"), std::nullopt);
  EXPECT_EQ(SteamStoreAssets::parseGameIDs("<html>"), std::nullopt);
}

TEST(SteamStoreGameIDs, OneCacheFilePerSetOfIdsFreshForThirtyDays) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("steam-types-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  Date now = Date::fromUnixSeconds(1'800'000'000);
  // The clock lambda reads the local variable by reference, so assigning to now moves the time
  // this instance sees.
  SteamStoreAssets offline(HttpClient({.hosts = {"api.steampowered.com"}}),
                           {.cacheFolder = folder, .offline = true, .now = [&] { return now; }});
  EXPECT_EQ(offline.gameIDs({}), std::set<std::int64_t>{}) << "nothing to ask";
  // No value means unknown, unlike the empty set above, so a caller can tell a failed lookup from
  // a lookup that found no games.
  EXPECT_EQ(offline.gameIDs({20, 10, 20}), std::nullopt) << "offline with nothing cached";
  const std::string name = SteamStoreAssets::typesCacheName({10, 20});
  EXPECT_EQ(name, SteamStoreAssets::typesCacheName({20, 10}));
  EXPECT_EQ(name.size(), std::string("steam-types-.json").size() + 24);
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before it is read. Of the two ids asked about, only 10 is recorded as a game.
  std::ofstream(folder / name) << R"({"fetchedAt":")" << SteamStoreAssets::stamp(now)
                               << R"(","games":[10]})";
  now = now.adding(SteamStoreAssets::maxAge);
  // The age limit is inclusive: a file exactly maxAge old still answers, and the next step past it
  // does not.
  EXPECT_EQ(offline.gameIDs({20, 10, 20}), std::set<std::int64_t>{10}) << "exactly 30 days is fresh";
  now = now.adding(1);
  EXPECT_EQ(offline.gameIDs({10, 20}), std::nullopt);
  std::filesystem::remove_all(folder);
}

// The store's details, its searches and its API's assets are asked through one client: one
// request slot for all of them, whoever asks.
TEST(SteamStoreClient, DetailsSearchesAndAssetsShareOneRequestSlot) {
  testing::LoopbackHttpsServer server;
  server.server().Get("/api/appdetails", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"620":{"success":true,"data":{"name":"Portal 2"}}})", "application/json");
  });
  server.server().Get("/api/storesearch/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"items":[]})", "application/json");
  });
  server.server().Get("/IStoreBrowseService/GetItems/v1",
                      [](const httplib::Request&, httplib::Response& response) {
                        response.set_content(answer("steam/apps/620/${FILENAME}", "header.jpg"),
                                             "application/json");
                      });
  FakeClock clock;
  std::mutex lock;
  std::vector<Clock::Duration> waits;
  clock.onSleep = [&](Clock::Duration wait) {
    std::scoped_lock guard(lock);
    waits.push_back(wait);
  };
  auto web = std::make_shared<SteamStoreWebClient>(
      server.client({"127.0.0.1"}), server.url(""),
      SteamStoreWebClient::Options{.minimumInterval = std::chrono::milliseconds(1000),
                                   .clock = &clock});
  // An empty cache folder forces the assets to be asked of the server; a cached answer would send
  // no request and take no slot.
  testing::TempDir cache;
  SteamStoreAssets assets(web, {.cacheFolder = cache.path(), .origin = server.url("")});
  ASSERT_TRUE(web->details(620));
  ASSERT_TRUE(assets.assets(620));
  // The first request goes out without waiting and the other two wait a full second each. With a
  // slot of its own, the assets request would not wait and only one wait would be recorded. Exact
  // equality is possible because time comes from the fake clock.
  EXPECT_TRUE(web->search("portal").empty());
  // Three requests, each a second after the one before, though two kinds of caller asked.
  EXPECT_EQ(waits, (std::vector<Clock::Duration>{std::chrono::seconds(1), std::chrono::seconds(1)}));
  EXPECT_EQ(SteamStoreAssets::shared(), SteamStoreAssets::shared()) << "one instance in the app";
}

}  // namespace
}  // namespace ombrel
