// Windows programs run by the real engine in a copy of the template bottle: most Windows
// installers are 32-bit programs, so the engine runs 32-bit programs and a real installer
// made by Debian's makensis; an engine without the 32-bit half still runs 64-bit ones.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "base/shell.h"
#include "engine/engine_programs.h"
#include "formats/shortcut.h"
#include "support/data_root.h"
#include "support/debian_wine.h"
#include "support/nsis_installer.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path fixture(const std::string& name) {
  return testing::sourceDir() / "tests" / "fixtures" / "pe" / name;
}

// A copy of the template bottle with the shared engine, and its session ended afterwards.
class RealWinePrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    std::optional<testing::DebianEngine> made = testing::sharedDebianEngine(why);
    if (!made) GTEST_SKIP() << why;
    engine_ = *made;
    if (!testing::copyTemplateBottle(prefix_, why)) GTEST_SKIP() << why;
    fs::create_directories(home_);
  }

  void TearDown() override {
    if (engine_.folder.empty() || !fs::exists(prefix_)) return;
    Shell::run(EnginePrograms::wineserver(engine_.folder),
               {.arguments = {"-k"}, .environment = environment()}, "test-wineserver-kill.log", 30s,
               "Ending the test bottle's session");
  }

  Shell::Environment environment() const { return testing::wineEnvironment(prefix_, home_); }

  // Runs the program in the bottle through the engine's wine and waits for the bottle's
  // session to end; returns the program's exit status.
  std::int32_t run(const fs::path& engine, std::vector<std::string> arguments,
                   const std::string& log) {
    const std::int32_t status =
        Shell::run(EnginePrograms::wine(engine),
                   {.arguments = std::move(arguments), .environment = environment()}, log, 2min,
                   "Running a test program");
    Shell::run(EnginePrograms::wineserver(engine),
               {.arguments = {"-w"}, .environment = environment()}, "test-wait.log", 1min,
               "Waiting for the test bottle");
    return status;
  }

  std::string log(const std::string& name) const { return testing::readFile(Shell::logFile(name).value()); }

  testing::TempDataRoot root_;
  fs::path prefix_ = root_ / "bottles" / "games" / "prefix";
  fs::path home_ = root_ / "home";
  testing::DebianEngine engine_;
};

TEST_F(RealWinePrograms, AThirtyTwoBitProgramRunsAndItsExitStatusComesBack) {
  if (!engine_.has32Bit)
    GTEST_SKIP() << "wine32:i386 is not installed, so the engine has no 32-bit half.";
  EXPECT_EQ(run(engine_.folder, {fixture("exit32.exe").string(), "42"}, "exit32.log"), 42)
      << log("exit32.log");
  EXPECT_NE(log("exit32.log").find("32-bit program ran"), std::string::npos) << log("exit32.log");
  EXPECT_EQ(run(engine_.folder, {fixture("exit32.exe").string()}, "exit32-zero.log"), 0);
}

TEST_F(RealWinePrograms, ARealInstallerInstallsSilentlyAndLeavesItsProgramAndShortcut) {
  if (!engine_.has32Bit)
    GTEST_SKIP() << "wine32:i386 is not installed, so the engine has no 32-bit half.";
  if (!fs::exists("/usr/bin/makensis"))
    GTEST_SKIP() << "Debian's nsis (makensis) is not installed.";

  // A 32-bit NSIS installer whose payload is the committed test program.
  const fs::path work = root_ / "installer";
  ASSERT_EQ(testing::makeNsisInstaller(work, R"(Unicode true
Name "Ombrel Test"
OutFile "installer.exe"
InstallDir "$PROGRAMFILES\Ombrel Test"
RequestExecutionLevel user
Section
  SetOutPath "$INSTDIR"
  File "game.exe"
  CreateDirectory "$SMPROGRAMS\Ombrel Test"
  CreateShortCut "$SMPROGRAMS\Ombrel Test\Shadow Game.lnk" "$INSTDIR\game.exe"
SectionEnd
)"),
            0)
      << log("makensis.log");

  ASSERT_EQ(run(engine_.folder, {(work / "installer.exe").string(), "/S"}, "installer.log"), 0)
      << log("installer.log");

  // A 32-bit installer's program files folder is the 32-bit one.
  const fs::path installed = prefix_ / "drive_c" / "Program Files (x86)" / "Ombrel Test";
  EXPECT_EQ(testing::readFile(installed / "game.exe"), testing::readFile(fixture("game.exe")));

  std::optional<fs::path> shortcut;
  for (const auto& entry : fs::recursive_directory_iterator(prefix_ / "drive_c" / "users")) {
    if (entry.path().filename() == "Shadow Game.lnk") shortcut = entry.path();
  }
  ASSERT_TRUE(shortcut.has_value()) << "no shortcut in the bottle";
  EXPECT_NE(shortcut->generic_string().find("Start Menu/Programs/Ombrel Test"), std::string::npos)
      << *shortcut;
  std::optional<ShellLink> link = ShellLink::read(*shortcut);
  ASSERT_TRUE(link.has_value());
  ASSERT_TRUE(link->target.has_value());
  EXPECT_EQ(*link->target, "C:\\Program Files (x86)\\Ombrel Test\\game.exe");
}

TEST_F(RealWinePrograms, AnEngineWithoutThe32BitHalfStillRuns64BitPrograms) {
  std::string why;
  std::optional<testing::DebianEngine> only64 = testing::sharedDebianEngine(why, true);
  if (!only64) GTEST_SKIP() << why;
  EXPECT_FALSE(only64->has32Bit);
  EXPECT_EQ(run(only64->folder, {fixture("game.exe").string()}, "game64.log"), 0)
      << log("game64.log");
  // The full engine runs it too.
  EXPECT_EQ(run(engine_.folder, {fixture("game.exe").string()}, "game.log"), 0) << log("game.log");
}

}  // namespace
}  // namespace ombrel
