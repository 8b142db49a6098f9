#include "support/fake_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/shell.h"
#include "engine/runtime_folder.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::FakeEngine;
using testing::TempDataRoot;

constexpr std::chrono::seconds kLimit{30};

std::int32_t run(const fs::path& program, std::vector<std::string> arguments,
                 std::optional<Shell::Environment> environment = std::nullopt) {
  // The environment stays optional on its way through, so a caller can leave it out or pass an
  // empty one, which are different requests.
  return Shell::run(program, {.arguments = std::move(arguments), .environment = environment},
                    "fake-engine.log", kLimit, "Running the fake engine");
}

TEST(FakeEngine, RecordsArgumentsFolderAndChosenVariables) {
  TempDataRoot root;
  FakeEngine engine(root / "runtimes/1.0");
  // SECRET is passed like the other two, yet the record expected below holds just the WINE
  // variables.
  Shell::Environment environment = {
      {"WINEPREFIX", "/data/bottles/steam"}, {"WINEDEBUG", "-all"}, {"SECRET", "not recorded"}};
  EXPECT_EQ(run(engine.wine(), {"wineboot.exe", "-u", "two words"}, environment), 0);
  EXPECT_EQ(run(engine.wineserver(), {"-w"}, Shell::Environment{}), 0);

  std::vector<FakeEngine::Run> runs = engine.runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].program, "wine");
  EXPECT_EQ(runs[0].arguments, (std::vector<std::string>{"wineboot.exe", "-u", "two words"}));
  // The helper names no working directory, and the run is recorded as made in the data root.
  EXPECT_EQ(runs[0].directory, root.path());
  EXPECT_EQ(runs[0].environment,
            (std::map<std::string, std::string>{{"WINEDEBUG", "-all"},
                                                {"WINEPREFIX", "/data/bottles/steam"}}));
  EXPECT_EQ(runs[1].program, "wineserver");
  EXPECT_EQ(runs[1].arguments, std::vector<std::string>{"-w"});
  EXPECT_TRUE(runs[1].environment.empty());
  EXPECT_EQ(engine.runs("wineserver").size(), 1u);

  engine.clearRuns();
  EXPECT_TRUE(engine.runs().empty());
}

TEST(FakeEngine, StatusAndOutputCanBeChosenPerProgramAndFirstArgument) {
  TempDataRoot root;
  FakeEngine engine(root / "runtimes/1.0", {.exitStatus = 3});
  EXPECT_EQ(run(engine.wine(), {"reg.exe"}), 3);

  engine.setExitStatus("wine", 5);
  engine.setExitStatus("wine", 0, "reg.exe");
  engine.setOutput("wine", "HKEY_CURRENT_USER\\Software\\Wine\n", "reg.exe");
  // The choice for reg.exe applies though the argument is a full Windows path, so the last part of
  // the path decides. The status is then 0, not the 5 set for wine in general.
  EXPECT_EQ(run(engine.wine(), {"C:\\windows\\system32\\reg.exe", "query"}), 0);
  EXPECT_EQ(run(engine.wine(), {"wineboot.exe"}), 5);
  EXPECT_EQ(run(engine.wine(), {}), 5);
  // The 5 was set for wine alone, so wineserver still ends with the 3 given at construction.
  EXPECT_EQ(run(engine.wineserver(), {"-k"}), 3);

  std::string log = testing::readFile(Shell::logFile("fake-engine.log").value());
  EXPECT_NE(log.find("HKEY_CURRENT_USER\\Software\\Wine\n"), std::string::npos);
}

TEST(FakeEngine, PassesTheManifestChecks) {
  TempDataRoot root;
  FakeEngine engine(root / "runtimes/2.0", {.version = "2.0", .features = {"game-env"}});
  EXPECT_NO_THROW(RuntimeFolder::verify(engine.folder(), "2.0", nullptr));
  EXPECT_EQ(RuntimeFolder::extraFiles(engine.folder(), "2.0"), std::vector<std::string>{});
  EXPECT_EQ(RuntimeManifest::features(engine.folder()), std::vector<std::string>{"game-env"});
  EXPECT_EQ(testing::readFile(engine.folder() / "config/dxmt.conf"), "[Overwatch.exe]\n");
  // The record and settings beside it are not an engine.
  run(engine.wine(), {"x"});
  EXPECT_EQ(RuntimeFolder().installed().size(), 1u);

  // A file changed after the manifest was written is caught.
  std::ofstream(engine.wine(), std::ios::app) << "# changed\n";
  EXPECT_THROW(RuntimeFolder::verify(engine.folder(), "2.0", nullptr), OmbrelError);
  // Writing the manifest again takes the changed wine as the expected content, so the same check
  // passes.
  FakeEngine::writeManifest(engine.folder(), "2.0", {});
  EXPECT_NO_THROW(RuntimeFolder::verify(engine.folder(), "2.0", nullptr));
}

}  // namespace
}  // namespace ombrel
