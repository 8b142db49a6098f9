// The real engine: Debian's Wine packed by the engine archive tool, installed as the app
// installs its own engine, and run from its new place.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/shell.h"
#include "core/paths.h"
#include "engine/engine_features.h"
#include "engine/engine_install.h"
#include "engine/engine_programs.h"
#include "engine/runtime_folder.h"
#include "support/data_root.h"
#include "support/debian_wine.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

TEST(RealWineEngineInstall, DebiansWineArchiveInstallsVerifiesAndRuns) {
  testing::TempDataRoot root;
  Paths::createFolders();
  std::string why;
  std::optional<fs::path> output = testing::sharedDebianArchive(why);
  if (!output) GTEST_SKIP() << why;
  std::vector<EngineRelease> made = EngineRelease::readList(*output / "engines.json");
  ASSERT_EQ(made.size(), 1u);
  const EngineRelease& release = made[0];
  fs::path archive = *output / release.runtimeArchive;

  std::vector<std::pair<std::string, std::optional<double>>> reports;
  auto progress = [&](const std::string& text, std::optional<double> fraction) {
    reports.emplace_back(text, fraction);
  };
  const auto& builtIn = EngineRelease::builtIn();
  bool carried = std::find(builtIn.begin(), builtIn.end(), release) != builtIn.end();
  if (carried) {
    // The archive is the one the app's release list names: install it the app's way.
    testing::ScopedEnv environment("OMBREL_RUNTIME_ARCHIVE", archive.string());
    EngineInstall::installChosen(progress);
  } else {
    EngineInstall::install({.release = release, .archive = archive, .progress = progress},
                           RuntimeFolder::live());
  }

  ASSERT_GE(reports.size(), 4u);
  EXPECT_EQ(reports[0],
            std::make_pair(std::string("Checking the engine"), std::optional<double>()));
  EXPECT_EQ(reports[1],
            std::make_pair(std::string("Unpacking the engine"), std::optional<double>()));
  EXPECT_EQ(reports[2],
            std::make_pair(std::string("Verifying the engine"), std::optional<double>(0)));
  EXPECT_EQ(reports.back(), std::make_pair(std::string("Engine ready"), std::optional<double>(1)));
  for (std::size_t i = 3; i + 1 < reports.size(); ++i) {
    EXPECT_EQ(reports[i].first, "Verifying the engine");
    EXPECT_GT(*reports[i].second, *reports[i - 1].second);
  }

  fs::path engine = Paths::runtime(release.runtimeVersion).value();
  EXPECT_NO_THROW(RuntimeFolder::verify(engine, release.runtimeVersion, nullptr));
  EXPECT_EQ(RuntimeFolder::extraFiles(engine, release.runtimeVersion), std::vector<std::string>{});
  std::optional<std::string> version = Shell::output(EnginePrograms::wine(engine), {"--version"});
  ASSERT_TRUE(version.has_value());
  EXPECT_TRUE(version->starts_with("wine-")) << *version;

  // Installing the same release again finds it done.
  reports.clear();
  EngineInstall::install({.release = release, .archive = archive, .progress = progress},
                         RuntimeFolder::live());
  EXPECT_EQ(reports.size(), 1u);
}

// The engine lists what Debian's Wine does of what the app asks by feature name: 32-bit
// DirectX 10 and 11 through wined3d once the 32-bit half is in, nothing that needs an engine's
// own help (per-game environment files among them).
TEST(RealWineEngineInstall, TheEngineListsWhatDebiansWineDoes) {
  testing::TempDataRoot root;
  std::string why;
  const std::optional<testing::DebianEngine> full = testing::sharedDebianEngine(why);
  if (!full) GTEST_SKIP() << why;
  const std::optional<testing::DebianEngine> only64 = testing::sharedDebianEngine(why, true);
  ASSERT_TRUE(only64) << why;
  struct Case {
    const char* label;
    const testing::DebianEngine& engine;
    std::set<std::string> features;
  };
  const Case cases[] = {
      {"both halves", *full, full->has32Bit ? std::set<std::string>{"dxmt-32bit"} : std::set<std::string>{}},
      {"the 64-bit half alone", *only64, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(EngineFeatures::read(c.engine.folder).names(), c.features);
  }
  std::optional<fs::path> output = testing::sharedDebianArchive(why);
  ASSERT_TRUE(output) << why;
  const std::vector<EngineRelease> made = EngineRelease::readList(*output / "engines.json");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].featureSet(), EngineFeatures::read(full->folder));
}

}  // namespace
}  // namespace ombrel
