/*
 * Checks which programs a Battle.net title lists, and that installing the add-on stores makes that
 * knowledge count when a game decides whether to try DirectX 12. The link between the two is a
 * process-wide lookup, so the second test clears it before and after its own checks.
 */
#include "stores/battlenet_titles.h"

#include <gtest/gtest.h>

#include "core/compat_evidence.h"
#include "core/directx12_default.h"
#include "core/game.h"
#include "stores/add_on_stores.h"
#include "stores/store_game.h"

namespace ombrel {
namespace {

TEST(BattlenetTitlePrograms, ListedByTheirFileName) {
  struct Case {
    std::string code;
    std::string program;
    bool listed;
  };
  // Only the last part of the path counts, after either kind of slash and in any case. A path
  // ending in a slash has an empty file name, which matches nothing.
  const std::vector<Case> cases{
      {"Pro", "Overwatch.exe", true},
      {"pro", "OVERWATCH.EXE", true},
      {"Pro", "_retail_/Overwatch.exe", true},
      {"Pro", "C:\\Games\\Overwatch\\_retail_\\Overwatch.exe", true},
      {"Pro", "Overwatch Launcher.exe", false},
      {"Pro", "", false},
      {"Pro", "_retail_/", false},
      {"WoW", "Overwatch.exe", false},
      {"nothing", "Overwatch.exe", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BattlenetTitles::listsProgram(c.code, c.program), c.listed)
        << c.code << " " << c.program;
  }
}

// A Battle.net game whose report asks for DirectX 12, as the library keeps it.
Game directX12Game(std::string code, std::string mainExe) {
  Game game = testing::storeBottleGame(LaunchMethod::battlenet(std::move(code)), std::nullopt,
                                       Store::battlenet);
  game.mainExe = std::move(mainExe);
  CompatReport report;
  report.evidence = {std::string(CompatScanner::Evidence::onlyD3D12Renderer)};
  report.dx12Only = true;
  report.scannerVersion = 400'000'123;
  // The report is keyed to the game's own program, so in the tests below just the code and the
  // program's name vary.
  report.programKey = game.mainExe;
  game.compat = report;
  return game;
}

TEST(StoreDiscoveryInstall, BattlenetGamesTryDirectX12ByDefault) {
  // Another test in this process may have set the lookup already, so the state before the install
  // has to be made here.
  DirectX12Default::setBattlenetProgramLookup(nullptr);
  EXPECT_FALSE(directX12Game("Pro", "Overwatch.exe").defaultTryDirectX12())
      << "no title is known before the install";
  AddOnStoreDiscovery::install();
  EXPECT_TRUE(directX12Game("Pro", "Overwatch.exe").defaultTryDirectX12());
  EXPECT_FALSE(directX12Game("Pro", "Other.exe").defaultTryDirectX12())
      << "a program the title doesn't list";
  EXPECT_FALSE(directX12Game("unknown", "Overwatch.exe").defaultTryDirectX12());
  // Both globals are reset, so later tests don't inherit the installed stores.
  DirectX12Default::setBattlenetProgramLookup(nullptr);
  AddOnDiscovery::sharedHolder().set(nullptr);
}

}  // namespace
}  // namespace ombrel
