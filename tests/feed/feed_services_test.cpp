#include "feed/feed_services.h"

#include <gtest/gtest.h>

#include "compat/catalog_feed.h"
#include "engine/feed_memo.h"
#include "service/feed_config.h"
#include "support/data_root.h"
#include "support/logged_events.h"

namespace ombrel {
namespace {

TEST(FeedServicesTest, InstallSetsTheVerifiedFeedBehindTheEngineAndTheCatalog) {
  testing::TempDataRoot root;
  // The scopes put back whatever was there before, after install() replaced it.
  auto memoScope = FeedMemo::sharedHolder().override(nullptr);
  auto runtimeScope = FeedRuntime::sharedHolder().override(nullptr);
  auto catalogScope = CatalogFeed::sharedHolder().override(nullptr);
  FeedServices::install();
  EXPECT_NE(dynamic_cast<const VerifiedFeedMemo*>(FeedMemo::shared().get()), nullptr);
  EXPECT_NE(dynamic_cast<const MemoFeedRuntime*>(FeedRuntime::shared().get()), nullptr);
  EXPECT_NE(dynamic_cast<const VerifiedCatalogFeed*>(CatalogFeed::shared().get()), nullptr);
  // Nothing installed: the feed adds nothing to what the app carries.
  EXPECT_TRUE(FeedRuntime::shared()->engineItems().empty());
  const auto builtIn = std::make_shared<const CompatDB>(CompatDB(20'260'101, {}));
  EXPECT_EQ(CatalogFeed::shared()->compat(builtIn).db->revision, builtIn->revision);
  EXPECT_EQ(testing::loggedEvents("feed", "feed.no-host").size(),
            FeedConfig::baseURL().empty() ? 1u : 0u);
}

}  // namespace
}  // namespace ombrel
