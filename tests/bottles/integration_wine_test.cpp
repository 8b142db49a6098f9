// The bottle work against a real engine: Debian's wine64 laid out as an engine folder. A
// fresh bottle is set up, registry values are imported and read back with reg.exe, the
// Windows files are recorded, and a running session is ended. Skipped where wine64 is
// not installed.
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/shell.h"
#include "bottles/bottle.h"
#include "bottles/bottle_services.h"
#include "bottles/bottle_stop.h"
#include "bottles/first_setup.h"
#include "bottles/registry_apply.h"
#include "bottles/windows_files.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "engine/engine_programs.h"
#include "engine_doubles.h"
#include "registry_samples.h"
#include "support/data_root.h"
#include "support/debian_wine.h"
#include "wine_reg_query.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Value = RegistryFile::Value;

TEST(RealWineIntegration, BottleIsSetUpTakesRegistryValuesAndStops) {
  testing::TempDataRoot root;
  // Debian's Wine laid out as an engine folder by the engine archive tool, shared by the
  // build's real-Wine tests.
  std::string why;
  std::optional<testing::DebianEngine> shared = testing::sharedDebianEngine(why);
  if (!shared) GTEST_SKIP() << why;
  const fs::path engine = shared->folder;
  const Preferences preferences;
  // What the app hands in until the later subsystems set their own services.
  const BottleServices services = BottleServices::fromShared();
  const Bottle bottle(BottleID::games());

  // First setup: wineboot, the server wait, system.reg, menus, the ready marker.
  ASSERT_FALSE(bottle.isReady());
  FirstSetup::prepare(bottle, engine, preferences, services);
  EXPECT_TRUE(fs::exists(bottle.prefix() / "system.reg"));
  EXPECT_TRUE(fs::exists(bottle.prefix() / "ombrel-ready"));
  EXPECT_TRUE(bottle.isReady());
  EXPECT_FALSE(bottle.serverRunning());
  const std::string user = testing::readFile(bottle.prefix() / "user.reg");
  EXPECT_EQ(user.find("Mac Driver"), std::string::npos);
  EXPECT_NE(user.find("\"winemenubuilder.exe\"=\"\""), std::string::npos);

  // Registry values, the golden file's among them, reach the bottle.
  RegistryFile values = testing::sampleRegistryFile();
  ASSERT_EQ(Registry::apply(values, bottle, engine, {}), Registry::Outcome::applied);
  std::string shown = testing::regQuery(bottle, engine, "HKCU\\Software\\Ombrel Test");
  EXPECT_NE(shown.find("One    REG_DWORD    0x1"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Max    REG_DWORD    0xffffffff"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Quote\"And\\Slash    REG_SZ    C:\\Games\\\"x\""), std::string::npos)
      << shown;
  EXPECT_NE(
      shown.find("TwentyFive    REG_BINARY    000102030405060708090A0B0C0D0E0F101112131415161718"),
      std::string::npos)
      << shown;
  EXPECT_NE(shown.find("Single    REG_MULTI_SZ    a"), std::string::npos) << shown;
  EXPECT_EQ(Registry::apply(values, bottle, engine, {}), Registry::Outcome::unchanged);

  // A value left out is deleted from the bottle.
  RegistryFile fewer;
  fewer.set("HKEY_CURRENT_USER\\Software\\Ombrel Test", "Max", Value::dword(7));
  ASSERT_EQ(Registry::apply(fewer, bottle, engine, {}), Registry::Outcome::applied);
  shown = testing::regQuery(bottle, engine, "HKCU\\Software\\Ombrel Test");
  EXPECT_NE(shown.find("Max    REG_DWORD    0x7"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("One    REG_DWORD"), std::string::npos) << shown;

  // reg.exe exits with 0 after keys it couldn't import; the application fails all the same
  // and records nothing.
  for (const std::string& key :
       {std::string("HKEY_NOWHERE\\Software\\Ombrel Test"), std::string("HKEY_"),
        std::string("HKEY_BOGUS\\x"),
        "HKEY_CURRENT_USER\\Software\\" + std::string(300, 'K')}) {
    SCOPED_TRACE(key.substr(0, 40));
    RegistryFile refused = fewer;
    refused.set(key, "A", Value::dword(1));
    ASSERT_EQ(refused.entries().size(), 2u);
    EXPECT_THROW(Registry::apply(refused, bottle, engine, {}), OmbrelError);
    EXPECT_EQ(Registry::appliedEntries(bottle), fewer.entries());
  }
  // A value name longer than the registry holds, which reg.exe drops without a word, never
  // gets into the file.
  RegistryFile longName = fewer;
  longName.set("HKEY_CURRENT_USER\\Software\\Ombrel Test", std::string(20'000, 'N'),
               Value::dword(1));
  EXPECT_EQ(Registry::apply(longName, bottle, engine, {}), Registry::Outcome::unchanged);

  // The prefix's Windows files are Debian's own: recorded without an update.
  EXPECT_TRUE(WindowsFiles::filesMatch(bottle, engine));
  WindowsFiles::refresh(bottle, engine, preferences, services);
  EXPECT_EQ(WindowsFiles::check(bottle, engine), WindowsFiles::Verdict(WindowsFiles::Current{}));

  // A session that keeps running until it is told to end.
  Shell::run(
      EnginePrograms::wineserver(engine),
      {.arguments = {"-p"}, .environment = bottle.environment(engine, preferences, services)},
      "games-persist.log", std::chrono::seconds(30), "Starting");
  ASSERT_TRUE(bottle.serverRunning()) << "the lock the server holds was not found";
  EXPECT_EQ(Registry::apply(values, bottle, engine, {}), Registry::Outcome::waitingForIdle);
  EXPECT_TRUE(BottleSession::stop(bottle, engine, preferences, services));
  EXPECT_FALSE(bottle.serverRunning());
}

}  // namespace
}  // namespace ombrel
