// The engine archive tool lays Debian's Wine out as an engine folder that passes the
// manifest checks and runs from its new place.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/shell.h"
#include "engine/engine_programs.h"
#include "engine/runtime_folder.h"
#include "support/debian_wine.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

TEST(WineEngine, DebiansWineBecomesAnEngineFolderThatPassesItsManifest) {
  if (!testing::debianWineInstalled()) GTEST_SKIP() << "Debian's wine64 (or jq) is not installed";
  testing::TempDir dir;
  fs::path engine = dir / "runtimes" / "test-wine";
  ASSERT_TRUE(testing::makeEngineArchive(
      {.arguments = {"--folder", engine.string(), "--version", "test-wine"},
       .directory = dir.path()},
      "Making the engine folder"));

  EXPECT_NO_THROW(RuntimeFolder::verify(engine, "test-wine", nullptr));
  EXPECT_TRUE(RuntimeFolder::quickCheck(engine, "test-wine", 20));
  EXPECT_EQ(RuntimeFolder::extraFiles(engine, "test-wine"), std::vector<std::string>{});
  FileList files = RuntimeFolder::fileList(engine, "test-wine");
  EXPECT_EQ(files.at("bin/wine").symlink, "../lib/wine/wine");
  EXPECT_EQ(files.at("bin/wineserver").symlink, "../lib/wine/wineserver");
  EXPECT_TRUE(files.at("lib/x86_64-linux-gnu/wine/x86_64-windows/reg.exe").sha256.has_value());
  EXPECT_TRUE(fs::exists(EnginePrograms::windowsFiles(engine) / "wineboot.exe"));
  EXPECT_TRUE(fs::exists(EnginePrograms::loader(engine)));
  EXPECT_NE(testing::readFile(EnginePrograms::dxmtConfig(engine)).find("[Overwatch.exe]"),
            std::string::npos);

  std::optional<std::string> version = Shell::output(EnginePrograms::wine(engine), {"--version"});
  ASSERT_TRUE(version.has_value());
  EXPECT_TRUE(version->starts_with("wine-")) << *version;

  // Damage one Windows file: the full check names it.
  fs::path dll = engine / "lib/x86_64-linux-gnu/wine/x86_64-windows/kernel32.dll";
  fs::resize_file(dll, fs::file_size(dll) - 1);
  try {
    RuntimeFolder::verify(engine, "test-wine", nullptr);
    FAIL() << "a damaged file passed";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(),
              "Engine file lib/x86_64-linux-gnu/wine/x86_64-windows/kernel32.dll is damaged.");
  }
}

}  // namespace
}  // namespace ombrel
