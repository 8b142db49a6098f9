// A Play on a data root with no engine: the live runner unpacks the engine the app carries
// (Debian's Wine packed by the engine archive tool) before the start, and the program runs
// on it. Skipped where wine64 or Xvfb is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "core/paths.h"
#include "engine/engine_choice.h"
#include "engine/engine_release.h"
#include "engine/runtime_folder.h"
#include "engine/runtime_memo.h"
#include "model/task_runner.h"
#include "play_fixture.h"
#include "support/debian_wine.h"
#include "support/xvfb.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

class EnginePreparationWineTest : public PlayTest {
 protected:
  void TearDown() override {
    if (!engineFolder_.empty() && fs::exists(engineFolder_ / "bin/wineserver")) {
      Process::start({.executable = engineFolder_ / "bin/wineserver",
                      .arguments = {"-k"},
                      .environment = Bottle(BottleID::games())
                                         .environment(engineFolder_, Preferences{},
                                                      BottleServices::fromShared())})
          .wait();
    }
    model.reset();
    EngineRelease::resetBuiltInForTesting();
  }

  fs::path engineFolder_;
};

TEST_F(EnginePreparationWineTest, APlayWithNoEngineUnpacksTheAppsEngineAndRunsOnIt) {
  std::string why;
  std::optional<fs::path> made = sharedDebianArchive(why);
  if (!made) GTEST_SKIP() << why;
  XvfbSession server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
  const std::vector<EngineRelease> releases = EngineRelease::readList(*made / "engines.json");
  ASSERT_EQ(releases.size(), 1u);
  const EngineRelease& release = releases.front();

  // The app's own release list and archive, as ./run names them.
  ScopedEnv list("OMBREL_ENGINE_RELEASES", (*made / "engines.json").string());
  ScopedEnv archive("OMBREL_RUNTIME_ARCHIVE", (*made / release.runtimeArchive).string());
  EngineRelease::resetBuiltInForTesting();
  const auto memo = RuntimeMemo::sharedHolder().override(
      std::make_shared<RuntimeMemo>(root.path(), [] { return EngineChoice::compute(); }));
  engineFolder_ = *Paths::runtime(release.runtimeVersion);
  ASSERT_FALSE(fs::exists(engineFolder_));

  // The engine the model knows is the live memo's, not the fixture's.
  useTheMachine();
  setup.engineVersion = nullptr;
  setup.engineFolder = nullptr;

  const Bottle bottle(BottleID::games());
  const std::string id = "user:probe";
  const std::optional<Game> probe = windowProbe(bottle, id, "5", why);
  ASSERT_TRUE(probe) << why;
  const Game game = *probe;
  makePlayModel();
  model->starters.pollEvery = std::chrono::milliseconds(200);
  model->library.set(GameLibrary({game}));
  ASSERT_FALSE(model->runner().prepareEngine);

  model->start(game);
  ASSERT_TRUE(model->launches->contains(id));
  std::vector<LaunchProgress::Step> shown;
  const bool started = drainUntil(
      [&] {
        poll(Processes::snapshot(model->library.get()));
        if (auto found = model->launches->find(id); found != model->launches->end()) {
          const LaunchProgress::Step& step = found->second.current;
          if (shown.empty() || shown.back() != step) shown.push_back(step);
        }
        return model->playingSince->contains(id) || !model->tasks->issues.empty();
      },
      // The unpack and the bottle's first start under the sanitizers, on a machine that may be
      // busy with other suites: a bound only a hang reaches, within the program's time limit.
      std::chrono::minutes(8));
  ASSERT_TRUE(model->tasks->issues.empty()) << model->tasks->issues.front().message;
  const bool unpackShown = std::find(shown.begin(), shown.end(),
                                     LaunchProgress::Step::installingEngine()) != shown.end();
  ASSERT_TRUE(started) << "the program never showed up in the snapshot within 8 minutes ("
                       << shown.size() << " steps shown, the unpack "
                       << (unpackShown ? "among them" : "not among them") << ", the engine "
                       << (fs::exists(engineFolder_) ? "unpacked" : "not unpacked") << ")";

  // The engine the app carries is in place, whole, and the one in use.
  EXPECT_NO_THROW(RuntimeFolder::verify(engineFolder_, release.runtimeVersion, nullptr));
  EXPECT_EQ(RuntimeMemo::shared()->engineFolder(), engineFolder_);
  // The launch record showed the unpack while it ran.
  EXPECT_TRUE(unpackShown);
  const auto phases = model->timelines.at(id)->current().phases;
  auto named = [&](const std::string& name) {
    return std::any_of(phases.begin(), phases.end(),
                       [&](const Timeline::Phase& phase) { return phase.name == name; });
  };
  EXPECT_TRUE(named("engine_install"));
  EXPECT_TRUE(named("game_process"));
}

}  // namespace
}  // namespace ombrel::testing
