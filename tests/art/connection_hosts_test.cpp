// The servers the artwork reaches are the ones the app's list of connections names.
#include <gtest/gtest.h>

#include "art/art_address.h"
#include "art/steam_store_assets.h"
#include "model/app_connections.h"

namespace ombrel {
namespace {

TEST(ArtConnections, TheArtworksHostsAreListed) {
  const std::set<std::string> listed = AppConnections::hosts();
  for (std::string_view host : {ArtAddress::imageHost, SteamStoreAssets::assetHost,
                                SteamStoreAssets::apiHost}) {
    SCOPED_TRACE(std::string(host));
    EXPECT_TRUE(listed.contains(std::string(host)));
  }
}

}  // namespace
}  // namespace ombrel
