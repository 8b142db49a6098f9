/*
 * Checks how the games found in another app's Wine prefix become import offers, split into those
 * to bring and those already had. The base fixture lays out one such prefix beside an empty place
 * for the app's own bottles, and tests add Steam manifests or a Battle.net agent database before
 * asking for offers. Further cases pin down region detection, volume reporting, and the fence that
 * keeps a chosen-folder scan from following links outwards, also when a compatibility report is
 * made. The last fixture combines several CrossOver bottles with a Quarlo environment to test
 * which copy of a game is kept.
 */
#include "library/adding/import_offers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "compat/compat_db.h"
#include "compat/compat_scanner.h"
#include "compat/exe_finder.h"
#include "library/adding/import_fixtures.h"
#include "library/adding/import_probes.h"
#include "platform/disk_space.h"
#include "support/mount_space.h"
#include "support/test_support.h"

namespace ombrel::ImportSources {
namespace {

namespace fs = std::filesystem;
namespace db = testing::BattlenetDatabase;
using Kind = ImportCandidate::Kind;
using Source = ImportCandidate::Source;
using testing::writeFile;

// The prefix's folder is named "Bottle", which is where the "crossover:Bottle:" at the start of
// the expected ids comes from. The bottles folder is a path that isn't created, so no game counts
// as had unless a test arranges it.
class ImportOffers : public ::testing::Test {
 protected:
  // The real path is needed because offers are compared with paths built from root_, and fences
  // are built from it too. dir_ is declared first so that its path is ready here.
  ImportOffers() : root_(fs::canonical(dir_.path())) {
    ExeFinder::clearCache();
    bottles_ = root_ / "bottles";
    prefix_ = root_ / "other/Bottle";
    testing::makePrefix(prefix_);
  }

  // Treats the prefix as a CrossOver bottle named after its folder. Without a fence, links may
  // lead anywhere, as the tests on external disks and linked programs rely on.
  PrefixOffers offersOf(const fs::path& prefix, const InstalledGames& installed = {},
                        const std::optional<ScanFence>& fence = std::nullopt) const {
    return offers(prefix, Source::crossOver(prefix.filename().string()), installed, bottles_,
                  CompatDB(), fence);
  }
  fs::path programFiles(const fs::path& prefix) const {
    return prefix / "drive_c/Program Files (x86)";
  }
  // World of Warcraft in the prefix's Program Files, listed in its agent database.
  fs::path worldOfWarcraft(const fs::path& prefix, const std::string& region = "us") const {
    const fs::path folder = programFiles(prefix) / "World of Warcraft";
    writeFile(folder / "_retail_/Wow.exe", "MZ");
    // The database names the folder by its Windows path, which must match the folder just written;
    // through drive C: it leads to drive_c in this prefix. Calling the helper again with another
    // region sets the agent's region anew.
    testing::battlenetDatabase(
        prefix, {db::record({"wow", "WoW", "C:\\Program Files (x86)\\World of Warcraft", region})});
    return folder;
  }

  testing::TempDir dir_;
  fs::path root_;
  fs::path bottles_;
  fs::path prefix_;
  // With an empty catalogue a game has no profile, so it keeps its store id and gets a
  // compatibility report. Tests that need a profile put their own list in place for their
  // duration.
  testing::ScopedProfiles profiles_{{}};
};

TEST_F(ImportOffers, ASteamGameWithoutAProfileIsBroughtWithItsReport) {
  const fs::path folder = testing::steamGame(prefix_, {10, "Some Game", "Some Game"});
  const PrefixOffers found = offersOf(prefix_);
  ASSERT_EQ(found.bring.size(), 1u);
  EXPECT_TRUE(found.have.empty());
  const ImportCandidate& game = found.bring[0];
  EXPECT_EQ(game.id, "crossover:Bottle:steam:10");
  EXPECT_EQ(game.title, "Some Game");
  EXPECT_EQ(game.source, Source::crossOver("Bottle"));
  // The kind carries both the game folder and its manifest, the two things a Steam offer can't do
  // without.
  EXPECT_EQ(game.kind,
            Kind::steamGame(10, folder, testing::steamapps(prefix_) / "appmanifest_10.acf"));
  EXPECT_EQ(game.gameID, GameID{"steam:10"});
  ASSERT_TRUE(game.sizeBytes);
  EXPECT_GT(*game.sizeBytes, 0);
  EXPECT_FALSE(game.sameVolume);
  // Made because no profile covers this game; a catalogue game is offered without one.
  EXPECT_TRUE(game.compat);
  EXPECT_EQ(game.processNames, std::vector<std::string>{"Game.exe"});
}

TEST_F(ImportOffers, AnotherVolumeIsToldByTheVolumesNotByWhetherTheCopyShares) {
  // Beside the bottles, on the temp folder's own file system: one volume, whether or not it
  // makes reflinks.
  testing::steamGame(prefix_, {10, "Some Game", "Some Game"});
  const PrefixOffers here = offersOf(prefix_);
  ASSERT_EQ(here.bring.size(), 1u);
  EXPECT_FALSE(here.bring[0].otherVolume);
  EXPECT_FALSE(here.bring[0].item().otherVolume);

  // The same game on a file system of its own.
  const fs::path away = root_ / "away/Bottle";
  // The mount point must exist before the child can mount on it. The prefix itself is built inside
  // the child, since the new file system starts out empty and hides what lay there.
  fs::create_directories(away);
  const auto answer = testing::inMountSpace(
      {.mounts = {{.kind = testing::MountStep::Kind::tmpfs, .onto = away}}}, [&]() -> std::string {
        testing::makePrefix(away);
        testing::steamGame(away, {10, "Some Game", "Some Game"});
        const PrefixOffers found = offersOf(away);
        // Each failure gets its own words, because the child's result comes back as a string. An
        // empty answer means that every check passed.
        if (found.bring.size() != 1) return std::to_string(found.bring.size()) + " offers";
        if (found.bring[0].sameVolume) return "shares its data across volumes";
        if (!found.bring[0].otherVolume) return "not on another volume";
        // The flag is checked a second time on item(), so that it can't be lost on the way from
        // the candidate to the row.
        if (!found.bring[0].item().otherVolume) return "the row lost the volume";
        return "";
      });
  if (!answer) GTEST_SKIP() << "a tmpfs can't be mounted here";
  EXPECT_EQ(*answer, "");
}

TEST_F(ImportOffers, AVolumeTheProbeCantTellIsNeverCalledAnother) {
  testing::steamGame(prefix_, {10, "Some Game", "Some Game"});
  using Volume = std::function<std::optional<std::uint64_t>(const fs::path&)>;
  // The volume of the game's side (in the other app's bottle) and of the bottles' side.
  const auto sides = [this](std::optional<std::uint64_t> game, std::optional<std::uint64_t> ours) {
    // Stands in for the volume probe: a path below the other app's prefix answers with the first
    // number, any other path with the second. Just whether the numbers are equal matters, not
    // their values.
    return Volume([=, this](const fs::path& path) {
      return path.string().starts_with(prefix_.string()) ? game : ours;
    });
  };
  // Another volume is claimed in the last row alone, where both sides are known and differ (7 and
  // 8). One unknown side is enough to keep the flag off, and so is a probe without a volume
  // function.
  const struct {
    const char* name;
    Volume volume;
    bool other;
  } cases[] = {
      {"no volume probe", Volume(), false},
      {"the game's volume unknown", sides(std::nullopt, 7), false},
      {"the bottles' volume unknown", sides(7, std::nullopt), false},
      {"neither known", sides(std::nullopt, std::nullopt), false},
      {"one volume", sides(7, 7), false},
      {"two volumes", sides(7, 8), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DiskSpace::Probe probe;
    probe.volume = c.volume;
    // With cloning ruled out, sameVolume stays false in every row, even for 7 and 7. The two flags
    // answer different questions and aren't each other's opposite.
    probe.clones = [](const fs::path&) { return false; };
    // Called directly because offersOf has no parameter for the disk probe.
    const PrefixOffers found = offers(prefix_, Source::crossOver("Bottle"), {}, bottles_,
                                      CompatDB(), std::nullopt, DiskSpace(probe));
    ASSERT_EQ(found.bring.size(), 1u);
    EXPECT_EQ(found.bring[0].otherVolume, c.other);
    EXPECT_EQ(found.bring[0].item().otherVolume, c.other);
    EXPECT_FALSE(found.bring[0].sameVolume);
  }
}

TEST_F(ImportOffers, ACatalogGameTakesItsProfilesTitleAndIdAndNeedsNoReport) {
  testing::ScopedProfiles catalog(
      {testing::steamProfile("portal-2", "Portal 2", 620, {"portal2.exe"})});
  // The manifest's name differs from the profile's title on purpose: "portal two" would show up
  // below if the title came from Steam.
  testing::steamGame(prefix_, {620, "portal two", "Portal 2", false, "portal2.exe"});
  const PrefixOffers found = offersOf(prefix_);
  ASSERT_EQ(found.bring.size(), 1u);
  EXPECT_EQ(found.bring[0].title, "Portal 2");
  EXPECT_EQ(found.bring[0].gameID, GameID{"portal-2"});
  // The candidate's id still uses the app id; the profile's id goes into gameID alone.
  EXPECT_EQ(found.bring[0].id, "crossover:Bottle:steam:620");
  EXPECT_EQ(found.bring[0].compat, std::nullopt);
}

TEST_F(ImportOffers, AGameTheOwnBottleHoldsIsHadAsDiscovered) {
  testing::steamGame(prefix_, {10, "Some Game", "Some Game"});
  InstalledGames installed;
  installed.steamAppIDs = {10};
  const PrefixOffers found = offersOf(prefix_, installed);
  EXPECT_TRUE(found.bring.empty());
  ASSERT_EQ(found.have.size(), 1u);
  // A game that is already here is listed as it was discovered: size, volume and report are worked
  // out for games to bring.
  EXPECT_EQ(found.have[0].sizeBytes, std::nullopt);
  EXPECT_FALSE(found.have[0].sameVolume);
  EXPECT_EQ(found.have[0].compat, std::nullopt);

  // An existing folder at the destination counts as here too.
  fs::create_directories(destination(found.have[0], bottles_));
  // No installed games are passed this time, so the folder at the destination is the one reason
  // the game counts as had.
  EXPECT_EQ(offersOf(prefix_).have.size(), 1u);
}

TEST_F(ImportOffers, AnUpdatingGameIsNotOfferedAtAll) {
  testing::steamGame(prefix_, {10, "Downloading", "Downloading", true});
  InstalledGames installed;
  installed.steamAppIDs = {10};
  // Both lists are empty. The second call shows that an unfinished game isn't listed as had
  // either, even when the own bottle holds the same app id.
  EXPECT_EQ(offersOf(prefix_), PrefixOffers{});
  EXPECT_EQ(offersOf(prefix_, installed), PrefixOffers{});
}

TEST_F(ImportOffers, GamesWithoutAManifestAFolderOrAStoreLaunchGetNoOffer) {
  // The folder exists from the start, so the first refusal below can come from the missing
  // manifest alone.
  const fs::path folder = testing::steamapps(prefix_) / "common/Left";
  fs::create_directories(folder);
  DiscoveredGame orphan = DiscoveredGame::steam(30, "Left Behind");
  orphan.installDir = HostPath::inBottle("drive_c/Program Files (x86)/Steam/steamapps/common/Left");
  const auto ask = [&](const DiscoveredGame& game) {
    return offer(game, prefix_, Source::crossOver("Bottle"), {}, bottles_, CompatDB(),
                 std::nullopt);
  };
  EXPECT_EQ(ask(orphan), std::nullopt) << "its manifest is gone";
  writeFile(testing::steamapps(prefix_) / "appmanifest_30.acf", "\"AppState\" {}");
  // Nothing but the manifest has changed since the refusal above, so its presence makes the
  // difference. An empty AppState is enough here because the game is handed in ready-made and not
  // read from the file.
  EXPECT_TRUE(ask(orphan));

  DiscoveredGame noFolder = DiscoveredGame::steam(30, "No Folder");
  EXPECT_EQ(ask(noFolder), std::nullopt);
  // A copy of the game that was just accepted, so its manifest is in place and the missing folder
  // is what refuses it.
  DiscoveredGame gone = orphan;
  gone.installDir = HostPath::inBottle("drive_c/Program Files (x86)/Steam/steamapps/common/Gone");
  EXPECT_EQ(ask(gone), std::nullopt);

  // This one has an existing folder but is started directly and not through a store, which leaves
  // the launch method as the reason for the refusal.
  DiscoveredGame direct(GameID{"user:x"}, "Direct", BottleID::games(),
                        LaunchMethod::direct(DirectLaunch{HostPath::external("/x.exe")}), {},
                        HostPath::external(folder.string()), std::nullopt, std::nullopt, false,
                        false);
  EXPECT_EQ(ask(direct), std::nullopt);
}

TEST_F(ImportOffers, AGameFolderThatIsALinkIsNotOfferedFromAnotherAppsBottle) {
  const fs::path real = root_ / "elsewhere/Linked";
  writeFile(real / "Game.exe", "MZ");
  fs::create_directories(testing::steamapps(prefix_) / "common");
  // The manifest and the program are both in order; the link in place of the game folder is what
  // rules the game out. No fence is passed, so this holds for CrossOver bottles as well.
  fs::create_symlink(real, testing::steamapps(prefix_) / "common/Linked");
  writeFile(testing::steamapps(prefix_) / "appmanifest_40.acf",
            "\"AppState\" { \"appid\" \"40\" \"name\" \"Linked\" \"installdir\" \"Linked\" "
            "\"StateFlags\" \"4\" }");
  EXPECT_EQ(offersOf(prefix_), PrefixOffers{});
}

TEST_F(ImportOffers, ABattlenetGameOfTheGlobalEdition) {
  const fs::path folder = worldOfWarcraft(prefix_);
  const PrefixOffers found = offersOf(prefix_);
  ASSERT_EQ(found.bring.size(), 1u);
  const ImportCandidate& game = found.bring[0];
  // The id has the lower-case "wow", while the kind below keeps the spelling "WoW" from the
  // database record.
  EXPECT_EQ(game.id, "crossover:Bottle:bnet:wow");
  EXPECT_EQ(game.kind, Kind::battlenetGame("WoW", folder, BattlenetRegion::global));
  EXPECT_EQ(game.store(), Store::battlenet);
  EXPECT_EQ(game.gameID, GameID{"bnet:wow"});
  EXPECT_EQ(game.title, "World of Warcraft");
  ASSERT_TRUE(game.compat);
}

TEST_F(ImportOffers, TheChinaEditionByItsMarkerOrTheAgentsRegion) {
  struct Case {
    const char* name;
    std::string region;
    bool marker;
  };
  // One sign of the China edition at a time: first the marker file with the agent saying "us",
  // then the agent's "cn" without a marker. Either is enough.
  for (const Case& c : {Case{"marker", "us", true}, Case{"region", "cn", false}}) {
    SCOPED_TRACE(c.name);
    // Clears away the marker file of the first case. If it stayed, the second case would come out
    // as China whatever the region said.
    fs::remove_all(programFiles(prefix_));
    const fs::path folder = worldOfWarcraft(prefix_, c.region);
    // Written in capitals here and in small letters in the Quarlo test, so the marker has to be
    // found regardless of case.
    if (c.marker) writeFile(folder / "NEACSAFE64.SYS", "x");
    const PrefixOffers found = offersOf(prefix_);
    ASSERT_EQ(found.bring.size(), 1u);
    EXPECT_EQ(found.bring[0].id, "crossover:Bottle:bnet-cn:wow");
    EXPECT_EQ(found.bring[0].store(), Store::battlenetCN);
    EXPECT_EQ(found.bring[0].gameID, GameID{"bnet-cn:wow"});
    EXPECT_EQ(found.bring[0].kind, Kind::battlenetGame("WoW", folder, BattlenetRegion::china));
  }
}

TEST_F(ImportOffers, ACatalogGamesUsualFolderTellsTheRegionOfThePrefix) {
  const std::string hint = "drive_c/Program Files (x86)/Overwatch/_retail_/Overwatch.exe";
  testing::ScopedProfiles catalog(
      {testing::battlenetProfile("overwatch", "Overwatch", "Pro", hint)});
  // Without the game on disk the answer is unknown, not the global edition.
  EXPECT_EQ(battlenetRegion(prefix_, {}, std::nullopt), std::nullopt);
  writeFile(prefix_ / hint, "MZ");
  writeFile(programFiles(prefix_) / "Overwatch/neacloader.exe", "x");
  EXPECT_EQ(battlenetRegion(prefix_, {}, std::nullopt), BattlenetRegion::china);
  EXPECT_EQ(battlenetRegion(prefix_, {}, ScanFence{prefix_.string()}), BattlenetRegion::china);
  // This fence covers a different part of the prefix, so the marker beside the game is out of
  // reach and the region is unknown again.
  EXPECT_EQ(battlenetRegion(prefix_, {}, ScanFence{(prefix_ / "drive_c/users").string()}),
            std::nullopt);
}

// A catalogue update replaces the list while the folder scan goes through it: here every look
// hands a list of its own, and the scan must hold the one it loops over.
TEST_F(ImportOffers, TheFolderScanHoldsTheCatalogueListAnUpdateReplaces) {
  const std::string hint = "drive_c/Program Files (x86)/Overwatch/_retail_/Overwatch.exe";
  const TuningProfile overwatch = testing::battlenetProfile("overwatch", "Overwatch", "Pro", hint);
  // Each call builds a new list that the returned pointer alone keeps alive. A loop holding just a
  // reference to the vector would go on reading after the list had been destroyed.
  Catalog::setProvider([overwatch] {
    return std::make_shared<const std::vector<TuningProfile>>(std::vector{overwatch});
  });
  writeFile(prefix_ / hint, "MZ");
  writeFile(programFiles(prefix_) / "Overwatch/neacloader.exe", "x");
  EXPECT_EQ(battlenetRegion(prefix_, {}, std::nullopt), BattlenetRegion::china);
  // The provider is global, so it is taken out again before another test runs.
  Catalog::setProvider(nullptr);
}

TEST_F(ImportOffers, AnExternalFolderOutsideTheFenceIsOfferedOnlyWithoutOne) {
  writeFile(root_ / "disk/Games/WoW/_retail_/Wow.exe", "MZ");
  // Drive D: leads to a folder next to the prefix, not below it. The game's real place is thus
  // outside a fence around the prefix and inside one around root_.
  fs::create_symlink(root_ / "disk", prefix_ / "dosdevices/d:");
  testing::battlenetDatabase(prefix_, {db::record({"wow", "WoW", "D:\\Games\\WoW", "us"})});
  EXPECT_EQ(offersOf(prefix_).bring.size(), 1u);
  EXPECT_EQ(offersOf(prefix_, {}, ScanFence{prefix_.string()}), PrefixOffers{});
  // With the disk inside the fence it is offered again, from its real folder.
  const PrefixOffers wide = offersOf(prefix_, {}, ScanFence{root_.string()});
  ASSERT_EQ(wide.bring.size(), 1u);
  EXPECT_EQ(wide.bring[0].folder(), root_ / "disk/Games/WoW");
}

TEST_F(ImportOffers, SteamGamesComeBeforeBattlenetGames) {
  // The Battle.net game is set up first and its title sorts before "Zeta", so neither the order of
  // creation nor the alphabet would put the Steam game in front.
  worldOfWarcraft(prefix_);
  testing::steamGame(prefix_, {10, "Zeta", "Zeta"});
  const PrefixOffers found = offersOf(prefix_);
  ASSERT_EQ(found.bring.size(), 2u);
  EXPECT_EQ(found.bring[0].store(), Store::steam);
  EXPECT_EQ(found.bring[1].store(), Store::battlenet);
}

TEST_F(ImportOffers, AProgramThatLinksOutOfTheFenceIsNotProbed) {
  // A real program that imports Direct3D 11, so probing it would change the report.
  fs::create_directories(root_ / "outside");
  fs::copy_file(testing::sourceDir() / "tests/fixtures/pe/probe/d3d11.exe",
                root_ / "outside/Game.exe");
  const fs::path folder = testing::steamapps(prefix_) / "common/Linked Program";
  writeFile(testing::steamapps(prefix_) / "appmanifest_50.acf",
            "\"AppState\" { \"appid\" \"50\" \"name\" \"Linked Program\" \"installdir\" "
            "\"Linked Program\" \"StateFlags\" \"4\" }");
  fs::create_directories(folder);
  // The game folder is real and inside the fence; just the program in it leads out. The game is
  // therefore still offered, but judged without its program.
  fs::create_symlink(root_ / "outside/Game.exe", folder / "Game.exe");
  const auto reportOf = [](const ImportCandidate& game) {
    CompatReport report = game.compat.value_or(CompatReport{});
    // The time of the scan differs on each run and would spoil the comparison, so it is set to
    // zero on both sides.
    report.scannedAt = Date{0};
    return report;
  };
  const auto expected = [&](const std::optional<fs::path>& exe) {
    // Passing no program gives the report that a fenced scan should arrive at. Passing the linked
    // one gives the report it would have if the link were followed.
    CompatReport report = CompatScanner::scan(folder, exe, 50, "Linked Program", std::nullopt,
                                              false, CompatDB(), Date{0});
    return report;
  };
  const PrefixOffers fenced = offersOf(prefix_, {}, ScanFence{prefix_.string()});
  ASSERT_EQ(fenced.bring.size(), 1u);
  EXPECT_EQ(reportOf(fenced.bring[0]), expected(std::nullopt));
  // Guards the check above: if both reports were the same, the fenced result would match even when
  // the program had been probed.
  EXPECT_NE(expected(std::nullopt), expected(folder / "Game.exe"))
      << "the program would have changed the report";
}

// A chosen-folder game whose files lead out of the fence to a program that imports
// Direct3D 11: its report must be the one of a game without those files.
class ImportOffersLinkingOut : public ImportOffers {
 protected:
  // The program lies below root_ but outside prefix_, so a fence around the prefix excludes it.
  ImportOffersLinkingOut() {
    fs::create_directories(root_ / "outside");
    fs::copy_file(testing::sourceDir() / "tests/fixtures/pe/probe/d3d11.exe",
                  root_ / "outside/Game.exe");
  }
  static CompatReport reportOf(const ImportCandidate& game) {
    CompatReport report = game.compat.value_or(CompatReport{});
    report.scannedAt = Date{0};
    return report;
  }
  // Takes the fence as well, so the scanner itself is held to it here while it looks through the
  // game folder.
  static CompatReport expected(const fs::path& folder, const std::optional<fs::path>& exe,
                               std::optional<std::int64_t> appID, const std::string& title,
                               bool hasMacVersion, const std::optional<ScanFence>& fence) {
    return CompatScanner::scan(folder, exe, appID, title, std::nullopt, hasMacVersion, CompatDB(),
                               Date{0}, fence);
  }
  // Can use prefix_ because the base fixture's constructor has finished before this member is
  // initialised.
  const ScanFence fence_{prefix_.string()};
};

TEST_F(ImportOffersLinkingOut, AGameWhoseProgramFolderLinksOutIsJudgedWithoutIt) {
  const fs::path folder = programFiles(prefix_) / "World of Warcraft";
  fs::create_directories(folder);
  // The game's program is looked for as Wow.exe in _retail_, so the file needs that name to be
  // found through the linked folder.
  fs::rename(root_ / "outside/Game.exe", root_ / "outside/Wow.exe");
  fs::create_directory_symlink(root_ / "outside", folder / "_retail_");
  testing::battlenetDatabase(
      prefix_, {db::record({"wow", "WoW", "C:\\Program Files (x86)\\World of Warcraft", "us"})});

  const PrefixOffers fenced = offersOf(prefix_, {}, fence_);
  ASSERT_EQ(fenced.bring.size(), 1u);
  // A Battle.net game has no Steam app id, hence the second nullopt; the first says that no
  // program could be read.
  EXPECT_EQ(reportOf(fenced.bring[0]),
            expected(folder, std::nullopt, std::nullopt, "World of Warcraft", false, fence_));
  EXPECT_TRUE(reportOf(fenced.bring[0]).apis.empty());

  // Read from a CrossOver bottle (no fence) the program is followed, as before.
  const PrefixOffers open = offersOf(prefix_);
  ASSERT_EQ(open.bring.size(), 1u);
  // Without a fence the same files give Direct3D 11, which shows that the empty set above comes
  // from the fence and not from a program that went unnoticed.
  EXPECT_EQ(reportOf(open.bring[0]).apis, std::set<GraphicsAPI>{GraphicsAPI::d3d11});
}

TEST_F(ImportOffersLinkingOut, APlayerLibraryThatLinksOutAddsNothingToTheReport) {
  const fs::path folder = testing::steamGame(prefix_, {60, "Linked Player", "Linked Player"});
  // copy_file fails when its target exists, so the fixture's own program has to go before the one
  // without graphics imports takes its place.
  fs::remove(folder / "Game.exe");
  fs::copy_file(testing::sourceDir() / "tests/fixtures/pe/probe/plain.exe", folder / "Game.exe");
  // Game_Data beside Game.exe, together with UnityPlayer.dll, gives the folder the look of a Unity
  // game. The library is a link to the Direct3D 11 program outside.
  fs::create_directories(folder / "Game_Data");
  fs::create_symlink(root_ / "outside/Game.exe", folder / "UnityPlayer.dll");

  const PrefixOffers fenced = offersOf(prefix_, {}, fence_);
  ASSERT_EQ(fenced.bring.size(), 1u);
  const CompatReport report = reportOf(fenced.bring[0]);
  EXPECT_EQ(report, expected(folder, folder / "Game.exe", 60, "Linked Player", false, fence_));
  EXPECT_TRUE(report.apis.empty());
  // The library's name in the folder still counts as evidence of the engine, though its contents
  // lie beyond the fence and add no graphics API.
  EXPECT_NE(std::find(report.evidence.begin(), report.evidence.end(), "Unity (UnityPlayer.dll)"),
            report.evidence.end());

  const PrefixOffers open = offersOf(prefix_);
  ASSERT_EQ(open.bring.size(), 1u);
  EXPECT_EQ(reportOf(open.bring[0]).apis, std::set<GraphicsAPI>{GraphicsAPI::d3d11});
}

TEST(ImportInstallFolder, TheGamesTopFolderBelowProgramFiles) {
  const fs::path prefix = "/p";
  // Folders below the game's own are cut off: "Game/bin/game.exe" gives "Game", not "bin".
  EXPECT_EQ(installFolder(prefix, "drive_c/Program Files (x86)/Game/bin/game.exe"),
            "/p/drive_c/Program Files (x86)/Game");
  // Works for both Program Files folders, and the doubled slash doesn't shift the parts that are
  // counted.
  EXPECT_EQ(installFolder(prefix, "drive_c//Program Files/Game/game.exe"),
            "/p/drive_c/Program Files/Game");
  // With no game folder in between, the result is Program Files itself, so a caller can't take the
  // answer to be one game's own folder.
  EXPECT_EQ(installFolder(prefix, "drive_c/Program Files (x86)/game.exe"),
            "/p/drive_c/Program Files (x86)");
  EXPECT_EQ(installFolder(prefix, "drive_c/Games/Game/game.exe"), "/p/drive_c/Games/Game");
}

class OtherAppsOffers : public ImportOffers {
 protected:
  // Bottles A and B hold the same game, to show that it is offered once. The Quarlo environment
  // starts without games, and tests add what they need.
  OtherAppsOffers() {
    crossOver_ = root_ / "CrossOver";
    quarlo_ = root_ / "Quarlo";
    for (const char* bottle : {"A", "B"}) {
      testing::makePrefix(crossOver_ / bottle);
      testing::steamGame(crossOver_ / bottle, {10, "Shared", "Shared"});
    }
    testing::makePrefix(quarlo_ / "environment");
  }
  fs::path crossOver_;
  fs::path quarlo_;
};

TEST_F(OtherAppsOffers, CrossOverBottlesGiveOneCandidatePerGame) {
  const auto found = crossOverOffers(crossOver_, bottles_, CompatDB());
  ASSERT_EQ(found.size(), 1u);
  // The copy in A is kept and the one in B is dropped, since both stand for the same game.
  EXPECT_EQ(found[0].id, "crossover:A:steam:10");
  EXPECT_EQ(found[0].bottleLabel(), "A");
  EXPECT_EQ(found[0].note(), std::nullopt);
}

TEST_F(OtherAppsOffers, QuarloOffersBattlenetGamesInTheRecordedRegion) {
  const fs::path prefix = quarlo_ / "environment";
  worldOfWarcraft(prefix);
  // The size check in the lambda below shows that this Steam game is passed over: Quarlo is a
  // source of Battle.net games alone.
  testing::steamGame(prefix, {10, "Not From Quarlo", "Steam Game"});
  const auto region = [&] {
    const auto found = quarloOffers(quarlo_, bottles_, CompatDB());
    EXPECT_EQ(found.size(), 1u);
    // A failed EXPECT doesn't stop the test, so an empty list gets an empty id here instead of
    // being indexed.
    return found.empty() ? std::string() : found[0].id;
  };
  // Nothing is recorded yet and there is no marker, so the agent's region "us" leads to the global
  // edition.
  EXPECT_EQ(region(), "quarlo:bnet:wow");
  writeFile(quarlo_ / "state.json", R"({"battlenet_region": "CN"})");
  EXPECT_EQ(region(), "quarlo:bnet-cn:wow");
  // What the launcher recorded wins over the marker.
  writeFile(quarlo_ / "state.json", R"({"battlenet_region": "EU"})");
  writeFile(programFiles(prefix) / "World of Warcraft/neacsafe64.sys", "x");
  EXPECT_EQ(region(), "quarlo:bnet:wow");
  fs::remove(quarlo_ / "state.json");
  // The marker is still on disk. With the launcher's record gone it decides, and the same files
  // now count as the China edition.
  EXPECT_EQ(region(), "quarlo:bnet-cn:wow");

  const auto found = quarloOffers(quarlo_, bottles_, CompatDB());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].note(), "Shaders are rebuilt on first play.");
  EXPECT_EQ(found[0].bottleLabel(), "Battle.net (China)");
  // A root that doesn't exist is simply an app without offers, not an error.
  EXPECT_TRUE(quarloOffers(root_ / "nothing", bottles_, CompatDB()).empty());
}

TEST_F(OtherAppsOffers, TheDiscoveryCacheTakesCrossOverOnlyWhenAsked) {
  worldOfWarcraft(quarlo_ / "environment");
  // The overload called below takes no folders for the other apps, so these variables point it at
  // the test's trees for as long as the objects live.
  testing::ScopedEnv crossOverRoot("OMBREL_CROSSOVER_BOTTLES", crossOver_.string());
  testing::ScopedEnv quarloRoot("OMBREL_QUARLO_ROOT", quarlo_.string());
  const auto ids = [&](bool includeCrossOver) {
    std::vector<std::string> out;
    for (const auto& c : offers(bottles_, CompatDB(), includeCrossOver)) out.push_back(c.id);
    return out;
  };
  EXPECT_EQ(ids(false), std::vector<std::string>{"quarlo:bnet:wow"});
  // CrossOver's offers come before Quarlo's. Bottle B's copy of the shared game is left out here
  // as well.
  EXPECT_EQ(ids(true), (std::vector<std::string>{"crossover:A:steam:10", "quarlo:bnet:wow"}));
}

}  // namespace
}  // namespace ombrel::ImportSources
