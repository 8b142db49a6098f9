// Once the app's removal has begun, the art writers make nothing of the data root again: a
// program's icon and the store's asset answer are still handed back, but neither lands on disk.
#include <gtest/gtest.h>

#include <filesystem>

#include "art/steam_art.h"
#include "art/steam_store_assets.h"
#include "base/app_removing.h"
#include "base/paths.h"
#include "core/paths.h"
#include "support/data_root.h"
#include "support/https_server.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

class ArtRemovalTest : public ::testing::Test {
 protected:
  // As the Trash leaves it once the removal started.
  void SetUp() override {
    AppRemoving::begin();
    fs::remove_all(Paths::dataRoot());
  }
  void TearDown() override { AppRemoving::cancel(); }

  testing::TempDataRoot root;
};

TEST_F(ArtRemovalTest, AProgramIconIsNotCachedIntoARemovedDataRoot) {
  const fs::path exe = testing::sourceDir() / "tests/fixtures/pe/game.exe";
  ASSERT_TRUE(fs::is_regular_file(exe));
  LiveArtResolver().programIcon("user:game", exe);
  EXPECT_FALSE(fs::exists(Paths::dataRoot()));
}

TEST_F(ArtRemovalTest, TheStoreAssetsAnswerIsNotCachedIntoARemovedDataRoot) {
  testing::LoopbackHttpsServer server;
  server.server().Get("/IStoreBrowseService/GetItems/v1",
                      [](const httplib::Request&, httplib::Response& response) {
                        response.set_content(
                            R"({"response":{"store_items":[{"id":620,"assets":{)"
                            R"("asset_url_format":"steam/apps/620/${FILENAME}",)"
                            R"("header":"header.jpg"}}]}})",
                            "application/json");
                      });
  SteamStoreAssets assets(server.client({"127.0.0.1"}),
                          {.cacheFolder = Paths::dataRoot() / "metadata/steam-store",
                           .minimumInterval = std::chrono::milliseconds(0),
                           .origin = server.url("")});
  const auto found = assets.assets(620);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->urls.count("header"), 1u);
  EXPECT_FALSE(fs::exists(Paths::dataRoot()));
}

}  // namespace
}  // namespace ombrel
