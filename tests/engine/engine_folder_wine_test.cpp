// The engine archive tool lays Debian's Wine out as an engine folder that passes the
// manifest checks, carries both halves of Wine when the 32-bit one is installed and runs from
// its new place.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "base/shell.h"
#include "engine/engine_programs.h"
#include "engine/runtime_folder.h"
#include "support/data_root.h"
#include "support/debian_wine.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVersion = "debian-wine";

TEST(RealWineEngine, DebiansWineBecomesAnEngineFolderThatPassesItsManifest) {
  testing::TempDataRoot root;
  std::string why;
  std::optional<testing::DebianEngine> made = testing::sharedDebianEngine(why);
  if (!made) GTEST_SKIP() << why;
  const fs::path engine = made->folder;

  EXPECT_NO_THROW(RuntimeFolder::verify(engine, kVersion, nullptr));
  EXPECT_TRUE(RuntimeFolder::quickCheck(engine, kVersion, 20));
  EXPECT_EQ(RuntimeFolder::extraFiles(engine, kVersion), std::vector<std::string>{});
  FileList files = RuntimeFolder::fileList(engine, kVersion);
  EXPECT_EQ(files.at("bin/wine").symlink, "../lib/wine/wine64");
  EXPECT_EQ(files.at("bin/wineserver").symlink, "../lib/wine/wineserver");
  EXPECT_TRUE(files.at("lib/wine/wine64").sha256.has_value());
  EXPECT_TRUE(files.at("lib/x86_64-linux-gnu/wine/x86_64-windows/reg.exe").sha256.has_value());
  EXPECT_TRUE(fs::exists(EnginePrograms::windowsFiles(engine) / "wineboot.exe"));
  EXPECT_TRUE(fs::exists(EnginePrograms::loader(engine)));
  EXPECT_NE(testing::readFile(EnginePrograms::dxmtConfig(engine)).find("[Overwatch.exe]"),
            std::string::npos);

  // Both halves, when Debian's 32-bit one is installed; the manifest lists them.
  EXPECT_EQ(made->has32Bit, testing::debianWine32Installed());
  if (made->has32Bit) {
    for (const char* path :
         {"lib/wine/wine", "lib/wine/wineserver32", "lib/i386-linux-gnu/wine/i386-unix/ntdll.so",
          "lib/i386-linux-gnu/wine/i386-windows/ntdll.dll",
          "lib/i386-linux-gnu/wine/i386-windows/kernel32.dll"}) {
      ASSERT_TRUE(files.contains(path)) << path;
      EXPECT_TRUE(files.at(path).sha256.has_value()) << path;
    }
  } else {
    EXPECT_EQ(files.at("lib/wine/wine").symlink, "wine64");
  }

  std::optional<std::string> version = Shell::output(EnginePrograms::wine(engine), {"--version"});
  ASSERT_TRUE(version.has_value());
  EXPECT_TRUE(version->starts_with("wine-")) << *version;

  // Damage one Windows file of a copy: the full check names it.
  testing::TempDir dir;
  const fs::path copy = dir / kVersion;
  fs::copy(engine, copy,
           fs::copy_options::recursive | fs::copy_options::copy_symlinks |
               fs::copy_options::create_hard_links);
  const fs::path dll = copy / "lib/x86_64-linux-gnu/wine/x86_64-windows/kernel32.dll";
  std::string bytes = testing::readFile(dll);
  fs::remove(dll);  // a file of its own, not the shared engine's
  testing::writeFile(dll, std::string_view(bytes).substr(0, bytes.size() - 1));
  try {
    RuntimeFolder::verify(copy, kVersion, nullptr);
    FAIL() << "a damaged file passed";
  } catch (const OmbrelError& error) {
    EXPECT_EQ(error.message(),
              "Engine file lib/x86_64-linux-gnu/wine/x86_64-windows/kernel32.dll is damaged.");
  }
}

// Packing takes most of a minute; with --progress the tool says how far it has come every
// 100 MB, on standard error only, so the archive itself stays whole.
TEST(RealWineEngine, TheArchiveToolSaysHowFarThePackingHasCome) {
  testing::TempDataRoot root;
  const fs::path output = root / "engine-archive";
  if (std::optional<std::string> why = testing::makeEngineArchive(
          {.arguments = {"--progress", "--64-bit-only", "--version", kVersion, "--output",
                         output.string()}},
          "Making an engine archive")) {
    GTEST_SKIP() << *why;
  }
  const std::string log = testing::readFile(Shell::logFile("make-engine-archive.log").value());
  std::smatch packing;
  ASSERT_TRUE(std::regex_search(log, packing, std::regex("Packing ([0-9]+) MB into the archive")))
      << log;
  const int total = std::stoi(packing[1].str());
  ASSERT_GE(total, 100) << "Debian's Wine is smaller than one step of the progress";
  const std::string after = packing.suffix().str();
  const std::regex step("  ([0-9]+) of ([0-9]+) MB packed");
  std::vector<int> steps;
  for (auto line = std::sregex_iterator(after.begin(), after.end(), step);
       line != std::sregex_iterator(); ++line) {
    EXPECT_EQ(std::stoi((*line)[2].str()), total);
    steps.push_back(std::stoi((*line)[1].str()));
  }
  ASSERT_EQ(steps.size(), static_cast<std::size_t>(total / 100)) << log;
  for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i], 100 * (int(i) + 1));

  // Nothing of the progress went into the archive.
  const fs::path archive = output / (std::string(kVersion) + ".tar.gz");
  EXPECT_EQ(Shell::run("/usr/bin/tar", {.arguments = {"-tzf", archive.string()}},
                       "archive-list.log", std::chrono::minutes(2), "Listing the archive"),
            0);
}

}  // namespace
}  // namespace ombrel
