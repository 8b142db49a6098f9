// A Steam game of another Wine app is brought over into a real Wine prefix set up as the app's
// Steam bottle, and Steam's discovery then finds it where the bring-over said it would be.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "bottles/bottle.h"
#include "core/paths.h"
#include "library/adding/import_bring_over.h"
#include "stores/steam_discovery.h"
#include "support/data_root.h"
#include "support/debian_wine.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

TEST(RealWineBringOver, ASteamGameIsFoundByDiscoveryInTheSteamBottle) {
  testing::TempDataRoot root;
  const Bottle steam(Store::steam);
  std::string why;
  if (!testing::copyTemplateBottle(steam.prefix(), why)) GTEST_SKIP() << why;
  steam.markReady();

  const fs::path other =
      root / "CrossOver" / "Old" / "drive_c" / "Program Files (x86)" / "Steam" / "steamapps";
  writeFile(other / "common" / "Space Game" / "bin" / "game.exe", "MZ game");
  writeFile(other / "appmanifest_480.acf",
            "\"AppState\"\n{\n\t\"appid\"\t\t\"480\"\n\t\"name\"\t\t\"Space Game\"\n"
            "\t\"StateFlags\"\t\t\"4\"\n\t\"installdir\"\t\t\"Space Game\"\n}\n");
  const ImportCandidate candidate{
      "crossover:Old:steam:480",
      "Space Game",
      ImportCandidate::Source::crossOver("Old"),
      ImportCandidate::Kind::steamGame(480, other / "common" / "Space Game",
                                       other / "appmanifest_480.acf"),
      std::nullopt,
      false,
      std::nullopt,
      GameID::steam(480),
      {"game.exe"}};

  // The copy needs a few bytes; the free space of the machine's own disk must not matter.
  DiskSpace::Probe roomy;
  roomy.available = [](const fs::path&) { return std::optional<std::int64_t>(100'000'000'000); };
  roomy.volume = [](const fs::path&) { return std::optional<std::uint64_t>(1); };
  roomy.fileSystem = [](const fs::path&) { return std::optional<std::string>("ext4"); };
  roomy.clones = [](const fs::path&) { return false; };
  EXPECT_EQ(ImportSources::bringOver(candidate, ImportSources::defaultBottles(), DiskSpace(roomy)),
            GameID::steam(480));

  const fs::path placed = steam.prefix() / "drive_c" / "Program Files (x86)" / "Steam" /
                          "steamapps" / "common" / "Space Game";
  EXPECT_EQ(readFile(placed / "bin" / "game.exe"), "MZ game");
  const DiscoveredGame expected = ImportSources::discoveredGame(candidate);
  const SteamDiscovery::Result found = SteamDiscovery::scan(steam.prefix());
  ASSERT_EQ(found.games.size(), 1u);
  EXPECT_EQ(found.games[0].id, expected.id);
  EXPECT_EQ(found.games[0].bottle, expected.bottle);
  EXPECT_EQ(found.games[0].launch, expected.launch);
  EXPECT_EQ(found.games[0].installDir, expected.installDir);
}

}  // namespace
}  // namespace ombrel
