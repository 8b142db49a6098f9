/*
 * Checks the catalogue of add-on stores and the way from a store's description to the discovery
 * behind it. The second test puts a real AddOnStoreDiscovery in the shared holder, lays out a fake
 * bottle on disk and asks through StoreDescription. It then asks the discovery directly about
 * stores that have no description.
 */
#include "stores/add_on_stores.h"

#include <gtest/gtest.h>

#include "store_bottle.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::regKey;
using testing::StoreBottle;

TEST(AddOnStores, TheCatalogueListsTheFourInStoreOrder) {
  EXPECT_EQ(StoreDescription::all(),
            (std::vector<Store>{Store::epic, Store::gog, Store::ea, Store::amazon}));
  for (Store store : {Store::steam, Store::battlenet, Store::battlenetCN}) {
    EXPECT_EQ(store::descriptor(store), nullptr);
    EXPECT_FALSE(store::hasDescription(store));
  }
  EXPECT_TRUE(store::hasDescription(Store::amazon));
}

TEST(AddOnStores, DescriptionsReachEachStoresDiscovery) {
  // Held in a named local so that the override outlasts the calls below.
  auto scope = AddOnDiscovery::sharedHolder().override(std::make_shared<AddOnStoreDiscovery>());
  StoreBottle bottle;
  bottle.program("GOG Games/A/a.exe");
  bottle.systemReg(regKey("Software\\GOG.com\\Games\\7", {{"path", "C:\\GOG Games\\A"}}));
  auto games = StoreDescription::gog().discover(bottle.path(), BottleID(Store::gog));
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].id.rawValue, "gog:7");
  EXPECT_EQ(StoreDescription::gog().discoveryInputs(bottle.path()).front(), bottle / "system.reg");
  EXPECT_EQ(StoreDescription::epic().discoveryInputs(bottle.path()).size(), 1u);
  EXPECT_TRUE(StoreDescription::amazon().discover(bottle.path(), BottleID(Store::amazon)).empty());
  EXPECT_TRUE(StoreDescription::ea().discover(bottle.path(), BottleID(Store::ea)).empty());
  AddOnStoreDiscovery discovery;
  // A store outside the catalogue gets an empty answer, not an error.
  EXPECT_TRUE(discovery.games(Store::steam, bottle.path(), BottleID(Store::steam)).empty());
  EXPECT_TRUE(discovery.inputs(Store::battlenet, bottle.path()).empty());
}

}  // namespace
}  // namespace ombrel
