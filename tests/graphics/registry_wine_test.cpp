// The compiled registry against Debian's Wine: a copy of the shared template bottle takes its
// first setup with the graphics configuration's bottle-wide values, then a Steam bottle's
// compiled per-program values, and reg.exe reads them back. Skipped where Debian's Wine is
// not installed.
#include <gtest/gtest.h>

#include "base/shell.h"
#include "bottles/bottle.h"
#include "bottles/first_setup.h"
#include "bottles/registry_apply.h"
#include "bottles/wine_reg_query.h"
#include "core/preferences.h"
#include "engine/engine_programs.h"
#include "game_samples.h"
#include "graphics/dll_overrides.h"
#include "graphics/graphics_services.h"
#include "support/data_root.h"
#include "support/debian_wine.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

TEST(RealWineRegistry, FirstSetupAndTheCompiledValuesReachTheBottle) {
  testing::TempDataRoot root;
  std::string why;
  const std::optional<testing::DebianEngine> wine = testing::sharedDebianEngine(why);
  if (!wine) GTEST_SKIP() << why;
  const Bottle bottle(Store::steam);
  if (!testing::copyTemplateBottle(bottle.prefix(), why)) GTEST_SKIP() << why;

  // First setup with the graphics configuration's bottle-wide values.
  Preferences preferences;
  preferences.playStationAsXbox = true;
  const GraphicsBottleSettings settings;
  FirstSetup::Tools tools;
  tools.compiler = &settings;
  FirstSetup::prepare(bottle, wine->folder, preferences, BottleServices::fromShared(), {}, {},
                      tools);
  ASSERT_TRUE(bottle.isReady());
  std::string shown = testing::regQuery(
      bottle, wine->folder, "HKLM\\System\\CurrentControlSet\\Services\\winebus\\Devices\\054C");
  EXPECT_NE(shown.find("Hidraw    REG_DWORD    0x0"), std::string::npos) << shown;
  shown = testing::regQuery(bottle, wine->folder, "HKCU\\Software\\Wine\\Fonts\\Replacements");
  EXPECT_NE(shown.find("Noto Sans CJK JP    REG_MULTI_SZ"), std::string::npos) << shown;

  // A Steam bottle where DirectX 12 came on by default for one game and is hidden for another.
  Game a = testing::storeGame("a", "A.exe", Store::steam);
  a.launch = LaunchMethod::steam(1);
  a.compat = testing::directX12ByDefaultReport();
  a.compat->programKey = "A.exe";
  a.settings.tryDirectX12 = true;
  a.settings.largeAddressAware = true;
  Game b = testing::storeGame("b", "B.exe", Store::steam);
  b.settings.hideDX12 = true;
  b.settings.commandAsControl = true;
  b.settings.leftOptionAlt = true;
  const EngineFeatures features({"dxmt-d3d12-experimental"});
  const RegistryFile compiled = EngineSettingsCompiler::programRegistryFile({a, b}, features);
  ASSERT_EQ(Registry::apply(compiled, bottle, wine->folder, {}), Registry::Outcome::applied);
  shown = testing::regQuery(bottle, wine->folder, "HKCU\\Software\\Wine\\AppDefaults");
  EXPECT_NE(shown.find("LargeAddressAware    REG_DWORD    0x1"), std::string::npos) << shown;
  // The other desktop's keyboard values, on by a game's settings, reach no bottle.
  for (const char* value : {"LeftCommandIsCtrl", "RightCommandIsCtrl", "LeftOptionIsAlt"})
    EXPECT_EQ(shown.find(value), std::string::npos) << shown;
  EXPECT_NE(shown.find("AppDefaults\\A.exe\\DllOverrides\r\n    d3d12    REG_SZ    builtin"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("AppDefaults\\steamwebhelper.exe\\DllOverrides"), std::string::npos)
      << shown;
  shown = testing::regQuery(bottle, wine->folder, "HKCU\\Software\\Wine\\DllOverrides");
  EXPECT_NE(shown.find("d3d12    REG_SZ"), std::string::npos) << shown;
}

}  // namespace
}  // namespace ombrel
