/*
 * Checks where a brought-over game would be placed, which games count as already installed, and
 * how several finds of one game become a single entry. The installed sets are read from bottles
 * built on disk, from Steam manifests, Battle.net product databases and the catalog's install
 * hints. Those sets then feed the already-here check, which falls back to whether the destination
 * folder exists. The destination, already-here and deduplication tests need no installed games on
 * disk.
 */
#include "library/adding/import_destinations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/catalog.h"
#include "core/paths.h"
#include "support/battlenet_database.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel::ImportSources {
namespace {

namespace fs = std::filesystem;
namespace db = testing::BattlenetDatabase;
using Kind = ImportCandidate::Kind;
using Source = ImportCandidate::Source;
using testing::writeFile;

// The source is the same for all candidates, and size and report stay empty, so tests differ only
// in the values passed here.
ImportCandidate candidate(std::string id, std::string title, Kind kind, GameID gameID,
                          bool sameVolume = false) {
  return ImportCandidate{std::move(id),   std::move(title),  Source::crossOver("b"),
                         std::move(kind), std::nullopt,      sameVolume,
                         std::nullopt,    std::move(gameID), {}};
}

// Two parents up from the game's folder is steamapps, so the default folder gives the manifest
// path /other/steamapps/appmanifest.acf.
Kind steam(std::int64_t appID, const fs::path& folder = "/other/steamapps/common/Game") {
  return Kind::steamGame(appID, folder, folder.parent_path().parent_path() / "appmanifest.acf");
}

TEST(ImportDestination, OnlyTheLastNameOfTheFolderIsKept) {
  const fs::path bottles = "/data/bottles";
  // Of the source path only "Half Life" survives; the rest is the fixed place inside the Steam
  // bottle.
  EXPECT_EQ(destination(steam(10, "/x/y/steamapps/common/Half Life"), bottles),
            "/data/bottles/steam/drive_c/Program Files (x86)/Steam/steamapps/common/Half Life");
  // The trailing slash must not produce an empty last name, which would make Program Files itself
  // the destination.
  EXPECT_EQ(
      destination(Kind::battlenetGame("wow", "/a/b/World of Warcraft/", BattlenetRegion::global),
                  bottles),
      "/data/bottles/battlenet/drive_c/Program Files (x86)/World of Warcraft");
  // The region picks the bottle, so the same kind of game goes to battlenet-cn here.
  EXPECT_EQ(destination(Kind::battlenetGame("wow", "/a/WoW", BattlenetRegion::china), bottles),
            "/data/bottles/battlenet-cn/drive_c/Program Files (x86)/WoW");
  const ImportCandidate whole = candidate("i", "T", steam(5, "/s/common/G"), GameID{"steam:5"});
  EXPECT_EQ(destination(whole, bottles), destination(whole.kind, bottles));
}

TEST(ImportDestination, DefaultBottlesAreTheDataRootsBottles) {
  testing::TempDataRoot root;
  EXPECT_EQ(defaultBottles(), Paths::bottles());
}

// Three bottles on disk, each with a drive C and the link Wine uses for it, so that Windows paths
// in a library list or product database can be followed to real folders.
class InstalledSets : public ::testing::Test {
 protected:
  InstalledSets() {
    // Resolves links in the temp folder's own path first, so that bottles_ and paths followed
    // through a drive link are spelled alike.
    bottles_ = fs::canonical(dir_.path()) / "bottles";
    for (const char* bottle : {"steam", "battlenet", "battlenet-cn"}) {
      fs::create_directories(bottles_ / bottle / "drive_c");
      fs::create_directories(bottles_ / bottle / "dosdevices");
      // The target is relative to the folder that holds the link, so it leads from dosdevices up
      // to the bottle and down into drive_c.
      fs::create_symlink("../drive_c", bottles_ / bottle / "dosdevices/c:");
    }
  }
  // The provider is static and would otherwise carry this test's profiles into the next one.
  ~InstalledSets() override { Catalog::setProvider(nullptr); }

  fs::path steamapps() const {
    return bottles_ / "steam/drive_c/Program Files (x86)/Steam/steamapps";
  }
  void productDatabase(const std::string& bottle, const std::vector<std::string>& records) {
    writeFile(bottles_ / bottle / "drive_c/ProgramData/Battle.net/Agent/product.db",
              db::text(records));
  }
  // The provider shares ownership of the list, so the profiles live as long as the provider is
  // set.
  static void provide(std::vector<TuningProfile> profiles) {
    auto shared = std::make_shared<const std::vector<TuningProfile>>(std::move(profiles));
    Catalog::setProvider([shared] { return shared; });
  }

  testing::TempDir dir_;
  fs::path bottles_;
};

TEST_F(InstalledSets, SteamManifestNamesInAnyCaseAndOnlyDecimalIds) {
  provide({});
  // Only the first two count, the second despite its letter case. The others have no id, a letter
  // or a space in it, something after the extension, or another prefix.
  for (const char* name :
       {"appmanifest_10.acf", "AppManifest_20.ACF", "appmanifest_.acf", "appmanifest_x1.acf",
        "appmanifest_30.acf.bak", "appmanifest_4 .acf", "other_50.acf"}) {
    // The content names no app id, so 10 and 20 can only come from the file names.
    writeFile(steamapps() / name, "\"AppState\" {}");
  }
  // A second library on a drive that isn't connected adds nothing.
  writeFile(steamapps() / "libraryfolders.vdf",
            "\"libraryfolders\" { \"1\" { \"path\" \"E:\\\\Library\" } }");
  // A link may point to a missing target, so drive E exists as a name while its library folder
  // cannot be reached.
  fs::create_symlink(dir_.path() / "gone", bottles_ / "steam/dosdevices/e:");
  const InstalledGames installed = installedGames(bottles_);
  EXPECT_EQ(installed.steamAppIDs, (std::set<std::int64_t>{10, 20}));
}

TEST_F(InstalledSets, ASecondConnectedSteamLibraryCounts) {
  provide({});
  fs::create_directories(dir_.path() / "disk/Library/steamapps");
  writeFile(dir_.path() / "disk/Library/steamapps/appmanifest_70.acf", "x");
  // Drive D leads to the disk folder, so D:\Library becomes disk/Library and its steamapps holds
  // the manifest for 70. The first library has no manifests, so 70 stands alone.
  fs::create_symlink(dir_.path() / "disk", bottles_ / "steam/dosdevices/d:");
  writeFile(steamapps() / "libraryfolders.vdf",
            "\"libraryfolders\" { \"1\" { \"path\" \"D:\\\\Library\" } }");
  EXPECT_EQ(installedGames(bottles_).steamAppIDs, (std::set<std::int64_t>{70}));
}

TEST_F(InstalledSets, BattlenetCodesNeedTheirFolderAndEachRegionStandsAlone) {
  provide({});
  // This also creates Program Files (x86), so the third record below names a folder that exists
  // and is still not counted.
  fs::create_directories(bottles_ / "battlenet/drive_c/Program Files (x86)/World of Warcraft");
  productDatabase("battlenet",
                  {db::record({"wow", "WoW", "C:\\Program Files (x86)\\World of Warcraft", "us"}),
                   // Listed, but its folder was deleted.
                   db::record({"d3", "D3", "C:\\Program Files (x86)\\Diablo III", "us"}),
                   db::record({"x", std::nullopt, "C:\\Program Files (x86)", "us"})});
  // The China bottle has no product database at all.
  InstalledGames installed = installedGames(bottles_);
  // A region without games has no entry at all; an entry with an empty set would make the maps
  // unequal.
  EXPECT_EQ(installed.battlenetCodes,
            (std::map<BattlenetRegion, std::set<std::string>>{{BattlenetRegion::global, {"wow"}}}));

  // An unreadable global database (a folder in its place) leaves the China one counted.
  fs::remove(bottles_ / "battlenet/drive_c/ProgramData/Battle.net/Agent/product.db");
  // The file has to be removed first, because a folder cannot be created under a name that a file
  // holds.
  fs::create_directories(bottles_ / "battlenet/drive_c/ProgramData/Battle.net/Agent/product.db");
  fs::create_directories(bottles_ / "battlenet-cn/drive_c/Program Files (x86)/Overwatch");
  productDatabase("battlenet-cn",
                  {db::record({"pro", "PRO", "C:\\Program Files (x86)\\Overwatch", "cn"})});
  installed = installedGames(bottles_);
  EXPECT_EQ(installed.battlenetCodes,
            (std::map<BattlenetRegion, std::set<std::string>>{{BattlenetRegion::china, {"pro"}}}));
}

TEST_F(InstalledSets, CatalogGamesByTheirInstallHintInTheHomeBottle) {
  TuningProfile here;
  here.id = "here";
  here.home = Store::battlenet;
  here.match.installHint = "drive_c/Program Files (x86)/Here/Here.exe";
  // Each of the other profiles starts as a copy of this one and breaks one condition: the program
  // is missing, there is no home bottle to look in, or there is no hint to look for.
  TuningProfile missing = here;
  missing.id = "missing";
  missing.match.installHint = "drive_c/Program Files (x86)/Missing/Missing.exe";
  TuningProfile homeless = here;
  homeless.id = "homeless";
  homeless.home = std::nullopt;
  TuningProfile noHint = here;
  noHint.id = "no-hint";
  noHint.match.installHint = std::nullopt;
  provide({here, missing, homeless, noHint});
  // The homeless profile has the same hint, so this file exists for it too and only the missing
  // home keeps it out.
  writeFile(bottles_ / "battlenet/drive_c/Program Files (x86)/Here/Here.exe", "MZ");
  EXPECT_EQ(installedGames(bottles_).profileIDs, (std::set<std::string>{"here"}));
}

TEST(ImportAlreadyHere, ByProfileByCodeOrAppIdElseByTheDestination) {
  testing::TempDir dir;
  // This folder is not created yet, so the first checks cannot succeed through an existing
  // destination.
  const fs::path bottles = dir / "bottles";
  InstalledGames installed;
  installed.profileIDs = {"overwatch"};
  installed.steamAppIDs = {620};
  installed.battlenetCodes[BattlenetRegion::global] = {"wow"};

  const auto wow = [](std::string code, BattlenetRegion region) {
    return Kind::battlenetGame(std::move(code), "/x/World of Warcraft", region);
  };
  // App id 1 is not in the installed set, so only the profile id can match.
  EXPECT_TRUE(
      isAlreadyHere(candidate("a", "O", steam(1), GameID{"overwatch"}), bottles, installed));
  EXPECT_TRUE(
      isAlreadyHere(candidate("b", "P", steam(620), GameID{"steam:620"}), bottles, installed));
  EXPECT_TRUE(
      isAlreadyHere(candidate("c", "W", wow("WoW", BattlenetRegion::global), GameID{"bnet:wow"}),
                    bottles, installed));
  // The code only counts in its own region.
  EXPECT_FALSE(
      isAlreadyHere(candidate("d", "W", wow("wow", BattlenetRegion::china), GameID{"bnet-cn:wow"}),
                    bottles, installed));
  const ImportCandidate other = candidate("e", "G", steam(7), GameID{"steam:7"});
  EXPECT_FALSE(isAlreadyHere(other, bottles, installed));
  // Nothing but this folder changes between the two checks of the same candidate, so the second
  // answer comes from the destination.
  fs::create_directories(destination(other, bottles));
  EXPECT_TRUE(isAlreadyHere(other, bottles, installed));
}

TEST(ImportAlreadyHere, ACandidateCodeMatchesInAnyLetterCase) {
  // The set holds lower-cased codes; the candidate's code is lowered before the lookup.
  InstalledGames installed;
  installed.battlenetCodes[BattlenetRegion::global] = {"pro"};
  // The bottles path does not exist, so a match can only come from the code.
  EXPECT_TRUE(isAlreadyHere(
      candidate("a", "O", Kind::battlenetGame("PRO", "/x/Overwatch", BattlenetRegion::global),
                GameID{"bnet:pro"}),
      "/nowhere/bottles", installed));
}

TEST(ImportDeduplication, OneCandidatePerGamePreferringACloneableCopy) {
  // Two candidates are the same game when their game ids agree; the last argument says whether the
  // copy is on the same volume, where it could be cloned.
  const auto game = [](std::string id, std::string title, std::string gameID, bool same) {
    return candidate(std::move(id), std::move(title), steam(1), GameID{std::move(gameID)}, same);
  };
  // Another volume first, then the same volume: the second wins.
  EXPECT_EQ(deduplicated({game("1", "A", "g", false), game("2", "A", "g", true)}),
            (std::vector<ImportCandidate>{game("2", "A", "g", true)}));
  // Both on the same volume (or both not): the first stays.
  EXPECT_EQ(deduplicated({game("1", "A", "g", true), game("2", "A", "g", true)}),
            (std::vector<ImportCandidate>{game("1", "A", "g", true)}));
  // The third replaces the first as the earliest copy on the same volume, and the fourth does not
  // replace it in turn.
  EXPECT_EQ(deduplicated({game("1", "A", "g", false), game("2", "A", "g", false),
                          game("3", "A", "g", true), game("4", "A", "g", true)}),
            (std::vector<ImportCandidate>{game("3", "A", "g", true)}));
  EXPECT_TRUE(deduplicated({}).empty());
}

TEST(ImportDeduplication, SortedByTitleIgnoringCaseThenById) {
  const auto game = [](std::string id, std::string title) {
    // The id serves as the game id too, so all five are different games and none is dropped.
    return candidate(id, std::move(title), steam(1), GameID{id});
  };
  // Ignoring case there are two alphas, two betas and one gamma. The ids settle the ties, a before
  // b and d before z, although z came first in the input.
  const auto sorted = deduplicated({game("z", "beta"), game("b", "Alpha"), game("a", "alpha"),
                                    game("c", "Gamma"), game("d", "BETA")});
  std::vector<std::string> ids;
  for (const auto& c : sorted) ids.push_back(c.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "d", "z", "c"}));
}

}  // namespace
}  // namespace ombrel::ImportSources
