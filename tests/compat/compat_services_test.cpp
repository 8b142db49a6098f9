#include "compat/compat_services.h"

#include <gtest/gtest.h>

#include <memory>

#include "bottles/compat_entry_lookup.h"
#include "bottles/fake_bottle_services.h"
#include "launch/launch_seams.h"

namespace ombrel {
namespace {

// install() replaces the lower folders' stand-ins; each test puts the previous ones back.
class CompatServicesTest : public ::testing::Test {
 protected:
  Shared<CompatEntryLookup>::Override entries = CompatEntryLookup::sharedHolder().override(nullptr);
  Shared<const CompatArguments>::Override arguments =
      CompatArguments::sharedHolder().override(nullptr);
};

TEST_F(CompatServicesTest, TheModLoaderLookupReadsTheDatabaseInForce) {
  CompatServices::install();
  const std::shared_ptr<CompatEntryLookup> lookup = CompatEntryLookup::shared();
  ASSERT_EQ(dynamic_cast<NoCompatEntries*>(lookup.get()), nullptr);
  // The app's own database lists ELDEN RING by its Steam app id and VALORANT by its title.
  std::optional<CompatEntryLookup::Entry> byID = lookup->entry(1245620, "");
  ASSERT_TRUE(byID);
  EXPECT_EQ(byID->antiCheats, std::vector<AntiCheat>{AntiCheat::easyAntiCheat()});
  EXPECT_TRUE(lookup->entry(std::nullopt, "VALORANT"));
  EXPECT_FALSE(lookup->entry(std::nullopt, "A game nobody listed"));
}

TEST_F(CompatServicesTest, LaunchingAsksTheProbeForDirectX11Arguments) {
  CompatServices::install();
  // A program that can't be read as a PE image takes no argument.
  const Game game = testing::makeGame("user:1", BottleID::games(), "Game.exe");
  EXPECT_TRUE(CompatArguments::shared()->dx11Arguments(game, "/nonexistent/game.exe").empty());
}

}  // namespace
}  // namespace ombrel
