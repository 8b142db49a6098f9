/*
 * Checks that BottleSeamAdapter gives first setup and other callers the same answers as the Bottle
 * it wraps. One test runs FirstSetup through the adapter with a scripted runner, breaks it partway
 * and then repeats it. The other builds an adapter and a plain bottle over the same fake services
 * and compares their results call by call.
 */
#include "bottles/bottle_seam_adapter.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "bottles/first_setup.h"
#include "core/preferences.h"
#include "engine_doubles.h"
#include "fake_bottle_services.h"
#include "support/data_root.h"
#include "support/fake_engine.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;

class BottleSeamAdapterTest : public ::testing::Test {
 protected:
  // Runs first setup with the fixture's runner but the live settings compiler, so programs are
  // scripted while the settings are compiled for real.
  void prepare(const BottleSeam& bottle) {
    FirstSetup::Tools tools{runner.runner(), &BottleSettingsCompiler::live()};
    FirstSetup::prepare(bottle, engine.folder(), Preferences(), {}, {}, tools);
  }

  testing::TempDataRoot root;
  testing::FakeEngine engine{root / "runtimes/test"};
  bool failMenus = false;
  // Reads failMenus at each run, so a test can fail one setup and let the next pass. The failing
  // run returns status 1 before actLikeWine is called for it; other runs get status 0.
  testing::RecordingRunner runner{[this](const ProgramRun& run) -> std::optional<std::int32_t> {
    for (const std::string& argument : run.arguments) {
      if (failMenus && argument == "winemenubuilder.exe") return 1;
    }
    testing::actLikeWine(run);
    return 0;
  }};
};

TEST_F(BottleSeamAdapterTest, FirstSetupCutOffAfterRetinaLeavesTheBottleNotReady) {
  BottleSeamAdapter games(Bottle(BottleID::games()), testing::FakeServices().services());
  failMenus = true;
  EXPECT_THROW(prepare(games), OmbrelError);
  // Proves the failure came after the Retina setting was written. Without this, "not ready" could
  // merely mean that setup had done nothing yet.
  ASSERT_NE(testing::readFile(games.prefix() / "user.reg").find("\"RetinaMode\"=\"Y\""),
            std::string::npos);
  EXPECT_FALSE(games.isReady());
  EXPECT_FALSE(games.bottle().isReady());

  failMenus = false;
  // Setup can be repeated on the half-prepared bottle: the second pass finishes it, and no setup
  // marker is left.
  prepare(games);
  EXPECT_TRUE(games.bottle().isReady());
  EXPECT_FALSE(fs::exists(games.bottle().setupMarker()));
}

TEST_F(BottleSeamAdapterTest, ForwardsToTheBottle) {
  // Kept as a named object because the test sets its preset and passes the same fakes to both
  // sides of the environment comparison.
  testing::FakeServices fakes;
  fakes.debugLogging->preset = DebugPreset::graphics;
  Bottle steam(Store::steam);
  BottleSeamAdapter adapter(steam, fakes.services());
  Preferences preferences;
  preferences.debugLogging = true;

  EXPECT_EQ(adapter.id(), BottleID::steam());
  EXPECT_EQ(adapter.displayName(), "Steam");
  EXPECT_EQ(adapter.shaderCacheFolder(), steam.shaderCacheFolder());
  EXPECT_EQ(adapter.baseEnvironment(engine.folder()), steam.baseEnvironment(engine.folder()));
  EXPECT_EQ(adapter.environment(engine.folder(), preferences),
            steam.environment(engine.folder(), preferences, fakes.services()));
  // The preset isn't in the arguments: the adapter takes it from the services it was built with,
  // here graphics.
  EXPECT_EQ(adapter.debugEnvironment(preferences), Bottle::debugEntries(DebugPreset::graphics));
  EXPECT_EQ(adapter.storeLogPixels(Preferences(), engine.folder()), 192);
  EXPECT_FALSE(adapter.serverRunning());
}

}  // namespace
}  // namespace ombrel
