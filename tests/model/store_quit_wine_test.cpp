// Closing a store's client for real: the store bottle's Wine session, served by Debian's
// Wine laid out as the app's engine, ends through the "Closing " task, and only once other
// work in the bottle has let go of its gate. Skipped where wine64 is not installed.
#include <gtest/gtest.h>

#include "base/shell.h"
#include "bottles/bottle.h"
#include "bottles/bottle_gate.h"
#include "bottles/bottle_services.h"
#include "core/paths.h"
#include "engine/engine_programs.h"
#include "model/task_runner.h"
#include "model_fixture.h"
#include "support/debian_wine.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

class StoreQuitWineTest : public ModelTest {};

TEST_F(StoreQuitWineTest, ClosingTheStoreEndsItsWineSessionUnderTheGate) {
  std::string why;
  const std::optional<DebianEngine> shared = sharedDebianEngine(why);
  if (!shared) GTEST_SKIP() << why;
  engine = "debian-wine";
  const fs::path folder = root / "runtimes" / *engine;
  ASSERT_TRUE(placeEngine(shared->folder, folder));
  const Bottle bottle(Store::steam);
  ASSERT_TRUE(copyTemplateBottle(bottle.prefix(), why)) << why;
  bottle.markReady();

  // Where the bottle's programs keep their temporary files, the server's lock among them.
  fs::create_directories(Paths::tmp());
  const Preferences preferences;
  const BottleServices services = BottleServices::fromShared();
  // A session that keeps running until it is told to end, as a store client's would.
  Shell::run(
      EnginePrograms::wineserver(folder),
      {.arguments = {"-p"}, .environment = bottle.environment(folder, preferences, services)},
      "steam-persist.log", std::chrono::seconds(30), "Starting");
  ASSERT_TRUE(bottle.serverRunning());

  auto gate = std::make_shared<BottleGate>();
  const auto holder = BottleGate::sharedHolder().override(gate);
  auto model = makeLive();
  main->drain();

  gate->enter(bottle.id);  // an install in the same bottle
  const auto key = model->closeStore(Store::steam, true, false);
  ASSERT_TRUE(key);
  ASSERT_TRUE(drainUntil([&] { return gate->waiterCount(bottle.id.rawValue()) == 1; }));
  EXPECT_TRUE(bottle.serverRunning()) << "the stop waits for the gate";
  gate->leave(bottle.id);

  ASSERT_TRUE(
      drainUntil([&] { return !model->runner().isRunning(*key); }, std::chrono::seconds(120)));
  EXPECT_TRUE(model->tasks->issues.empty());
  EXPECT_FALSE(bottle.serverRunning());
  EXPECT_FALSE(gate->isHeld(bottle.id));
}

}  // namespace
}  // namespace ombrel::testing
