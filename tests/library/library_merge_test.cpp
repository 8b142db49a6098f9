/*
 * Checks how stored entries, games found on the machine, tuning profiles and facts about the disk
 * become one library. merge brings the stored file up to date, library builds the games to show
 * from a file and the other sources, and diskFacts tells which programs are there, gone or on a
 * drive that is not connected. Profiles can take over games by Steam id, Battle.net code or
 * program name, and many cases turn on that. The removal tests measure a short way, which reuses
 * the library before a removal, against a full build of the file after it.
 */
#include "library/library_merge.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "library/library_store.h"
#include "platform/removable_drives.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using LibraryMerge::DiskFacts;

// The profile is featured unless told otherwise, so it shows in a built library even when the
// player does not have the game. Tests that need just its matching or its number pass false.
TuningProfile steamProfile(std::string id, std::int64_t appID, std::int64_t number,
                           bool featured = true) {
  TuningProfile profile;
  profile.id = std::move(id);
  profile.title = "Profile " + profile.id;
  profile.home = Store::steam;
  profile.match.steamAppIDs = {appID};
  profile.number = number;
  profile.featured = featured;
  return profile;
}

// The featured flag keeps its default, and the catalog test below counts on that being true, since
// it expects wow in the list.
TuningProfile battlenetProfile(std::string id, std::string code, Store home, std::int64_t number) {
  TuningProfile profile;
  profile.id = std::move(id);
  profile.title = "Profile " + profile.id;
  profile.home = home;
  profile.match.battlenetCodes = {std::move(code)};
  profile.number = number;
  return profile;
}

// Without a number given, the entry has none, which is how the tests make a game that still has to
// be numbered. The title is made from the app id, so a title taken from a found game is easy to
// tell apart.
LibraryEntry steamEntry(std::int64_t appID, std::optional<std::int64_t> number = std::nullopt) {
  return LibraryEntry{.id = GameID::steam(appID),
                      .title = "Steam " + std::to_string(appID),
                      .origin = Origin::steam,
                      .bottle = BottleID::steam(),
                      .launch = LaunchMethod::steam(appID),
                      .number = number};
}

// Gets number 1 unless told otherwise; nullopt leaves the number to be given by the merge or the
// build.
LibraryEntry directEntry(const std::string& id, HostPath exe,
                         std::optional<std::int64_t> number = 1) {
  return LibraryEntry{.id = GameID{id},
                      .title = id,
                      .origin = Origin::added,
                      .bottle = BottleID::games(),
                      .launch = LaunchMethod::direct({.exe = std::move(exe)}),
                      .number = number};
}

// A fixed time handed to merge, so that the time a game was added can be compared exactly.
const Date kNow{800'000'000};

// ---- Merging -------------------------------------------------------------------------

TEST(LibraryMergeClaims, ProfileTakesOverAStoredSteamEntry) {
  struct Case {
    const char* name;
    bool hidden;
    bool inYourGames;
  };
  for (const Case& c : std::vector<Case>{
           {"plain", false, false}, {"hidden", true, false}, {"in your games", false, true}}) {
    LibraryFile file;
    LibraryEntry entry = steamEntry(620, 5);
    entry.hidden = c.hidden;
    entry.inYourGames = c.inYourGames;
    file.entries = {entry};
    GameSettings settings;
    settings.rawMouse = true;
    file.settings["steam:620"] = settings;
    // The profile matches Steam id 620, so the stored entry goes and what belonged to steam:620
    // moves to portal-2: an alias leads there, and the settings and the personal choice follow. A
    // hidden entry leaves a tombstone under the new id, or the game would show up again as a
    // catalog game.
    const auto merged = LibraryMerge::merge(file, {}, {steamProfile("portal-2", 620, 3)}, kNow);
    EXPECT_TRUE(merged.entries.empty()) << c.name;
    EXPECT_EQ(merged.aliases.at("steam:620"), "portal-2") << c.name;
    EXPECT_EQ(merged.settingsFor("portal-2"), settings) << c.name;
    EXPECT_EQ(merged.tombstones.count("portal-2"), c.hidden ? 1u : 0u) << c.name;
    // The record is looked for first because at() throws on an absent key; no record counts as not
    // being in the player's games.
    EXPECT_EQ(
        merged.personal.count("portal-2") ? merged.personal.at("portal-2").inYourGames : false,
        c.inYourGames)
        << c.name;
  }
}

// The profile holds PRO and the launch asks for pro, so the code matches in either case. The
// edition has to fit as well: a profile of one edition does not claim a game in the other
// edition's bottle.
TEST(LibraryMergeClaims, BattlenetClaimFollowsTheBottlesEdition) {
  struct Case {
    const char* name;
    BottleID bottle;
    Store home;
    bool claimed;
  };
  for (const Case& c :
       std::vector<Case>{{"global by global", BottleID::battlenet(), Store::battlenet, true},
                         {"cn by global", BottleID::battlenetCN(), Store::battlenet, false},
                         {"cn by cn", BottleID::battlenetCN(), Store::battlenetCN, true},
                         {"global by cn", BottleID::battlenet(), Store::battlenetCN, false}}) {
    const auto profiles = std::vector{battlenetProfile("ow", "PRO", c.home, 2)};
    const auto claim =
        LibraryMerge::matchingProfileID(LaunchMethod::battlenet("pro"), c.bottle, profiles);
    EXPECT_EQ(claim.has_value(), c.claimed) << c.name;
  }
}

TEST(LibraryMergeDiscovered, WhatADiscoveredGameAdds) {
  const auto profiles = std::vector{steamProfile("portal-2", 620, 3)};
  struct Case {
    const char* name;
    LibraryFile file;
    std::vector<DiscoveredGame> discovered;
    std::vector<std::string> ids;
  };
  // With a tombstone and no entry, the found game must not come back.
  LibraryFile tombstoned;
  tombstoned.tombstones = {"steam:70"};
  LibraryFile hidden;
  hidden.entries = {steamEntry(70, 1)};
  hidden.entries[0].hidden = true;
  // The tombstone stands under old-70 while the game is found as steam:70. The alias has to be
  // followed before the tombstones are checked, or a removed game would return.
  LibraryFile aliasedTomb;
  aliasedTomb.aliases = {{"steam:70", "old-70"}};
  aliasedTomb.tombstones = {"old-70"};
  const std::vector<Case> cases{
      {"new store game", {}, {DiscoveredGame::steam(70, "Half Life")}, {"steam:70"}},
      {"catalog game", {}, {DiscoveredGame::steam(620, "Portal 2")}, {}},
      {"tombstoned", tombstoned, {DiscoveredGame::steam(70, "Half-Life")}, {}},
      {"tombstoned under its current id",
       aliasedTomb,
       {DiscoveredGame::steam(70, "Half-Life")},
       {}},
      {"hidden", hidden, {DiscoveredGame::steam(70, "Half-Life")}, {"steam:70"}},
  };
  for (const Case& c : cases) {
    const auto merged = LibraryMerge::merge(c.file, c.discovered, profiles, kNow);
    std::vector<std::string> ids;
    for (const auto& entry : merged.entries) {
      ids.push_back(entry.id.rawValue);
      // The row for a new game spells its title Half Life, without the hyphen, so it passes here.
      // Half-Life can appear only if a found game was added or refreshed where it should not have
      // been.
      EXPECT_NE(entry.title, "Half-Life") << c.name << ": a hidden entry is not refreshed";
    }
    EXPECT_EQ(ids, c.ids) << c.name;
  }
}

// The first find wins whole: its size of 100 stays, and nothing of the second is mixed in.
TEST(LibraryMergeDiscovered, FirstOfTwoGamesWithOneIdIsKept) {
  auto first = DiscoveredGame::steam(70, "First");
  first.sizeBytes = 100;
  auto second = DiscoveredGame::steam(70, "Second");
  second.sizeBytes = 200;
  const auto merged = LibraryMerge::merge({}, {first, second}, {}, kNow);
  ASSERT_EQ(merged.entries.size(), 1u);
  EXPECT_EQ(merged.entries[0].title, "First");
  EXPECT_EQ(merged.entries[0].sizeBytes, 100);
  // A game new to the file gets the time of the merge as its added time.
  EXPECT_EQ(merged.entries[0].addedAt, kNow);
  EXPECT_EQ(merged.entries[0].origin, Origin::steam);
  // The build shows the same one.
  const Preferences preferences;
  const DiskFacts disk;
  // The file is empty here, so the game comes straight from the found list, and the build has to
  // drop the repeat by itself.
  const auto built = LibraryMerge::library({.file = LibraryFile{},
                                            .discovered = {first, second},
                                            .preferences = preferences,
                                            .disk = disk,
                                            .profiles = {}});
  ASSERT_EQ(built.games().size(), 1u);
  EXPECT_EQ(built.games()[0].title, "First");
}

// A new number is one above the largest that a profile or an entry holds: with an entry at 7 and a
// profile at 10, the next is 11. An entry keeps its number unless a profile holds the same one. At
// the largest 64-bit value counting stops instead of overflowing, so two games may share that
// number.
TEST(LibraryMergeNumbers, Numbering) {
  struct Case {
    const char* name;
    std::vector<LibraryEntry> entries;
    std::vector<TuningProfile> profiles;
    std::vector<DiscoveredGame> discovered;
    std::vector<std::int64_t> numbers;
  };
  const auto max = std::numeric_limits<std::int64_t>::max();
  const std::vector<Case> cases{
      {"first number is 1", {}, {}, {DiscoveredGame::steam(1, "one")}, {1}},
      {"above every profile and entry",
       {steamEntry(1, 7)},
       {steamProfile("p", 99, 10)},
       {DiscoveredGame::steam(2, "two")},
       {7, 11}},
      {"a refreshed entry without a number gets one",
       {steamEntry(1)},
       {},
       {DiscoveredGame::steam(1, "one")},
       {1}},
      {"a number a profile took moves", {steamEntry(1, 10)}, {steamProfile("p", 99, 10)}, {}, {11}},
      {"saturates at the largest",
       {steamEntry(1, max)},
       {},
       {DiscoveredGame::steam(2, "two")},
       {max, max}},
  };
  for (const Case& c : cases) {
    LibraryFile file;
    file.entries = c.entries;
    const auto merged = LibraryMerge::merge(file, c.discovered, c.profiles, kNow);
    std::vector<std::int64_t> numbers;
    // No row expects -1, so a game left without a number fails the comparison.
    for (const auto& entry : merged.entries) numbers.push_back(entry.number.value_or(-1));
    EXPECT_EQ(numbers, c.numbers) << c.name;
  }
}

// The find without names, size or play time comes first. It replaces the title and also the
// install folder, which becomes empty because the find has none, while the names, size and play
// time stay as stored.
TEST(LibraryMergeRefresh, RefreshKeepsWhatDiscoveryDoesNotKnow) {
  LibraryEntry entry = steamEntry(70, 4);
  entry.processNames = {"hl.exe", "Launcher.exe"};
  entry.sizeBytes = 10;
  entry.lastPlayedAt = Date{500};
  entry.installDir = HostPath::inBottle("drive_c/old");
  auto game = DiscoveredGame::steam(70, "Half-Life");
  // A copy, so the second refresh below starts from the same stored entry and not from the result
  // of the first.
  LibraryEntry bare = entry;
  LibraryMerge::refresh(bare, game);
  EXPECT_EQ(bare.title, "Half-Life");
  EXPECT_EQ(bare.installDir, std::nullopt);
  EXPECT_EQ(bare.processNames, entry.processNames);
  EXPECT_EQ(bare.sizeBytes, 10);
  EXPECT_EQ(bare.lastPlayedAt, Date{500});

  // The found names come first, in their own spelling, followed by stored names that are not among
  // them. HL.EXE already covers hl.exe, so just Launcher.exe is added at the end.
  game.processNames = {"HL.EXE", "new.exe"};
  game.sizeBytes = 20;
  // The play time never goes back: 400 found against 500 stored leaves 500. The size has no such
  // rule, and the found 20 replaces the stored 10.
  game.lastPlayedAt = Date{400};
  LibraryMerge::refresh(entry, game);
  EXPECT_EQ(entry.processNames, (std::vector<std::string>{"HL.EXE", "new.exe", "Launcher.exe"}));
  EXPECT_EQ(entry.sizeBytes, 20);
  EXPECT_EQ(entry.lastPlayedAt, Date{500});
  EXPECT_EQ(entry.number, 4);
}

// ---- Building ------------------------------------------------------------------------

struct Built {
  LibraryFile file;
  std::vector<DiscoveredGame> discovered;
  Preferences preferences;
  DiskFacts disk;
  std::vector<TuningProfile> profiles;
  // The stores whose catalog games are shown; nullopt leaves the choice to the build's default.
  std::optional<std::set<Store>> shown;

  // Makes the inputs from the fields as they are now, so a test can change one field and build
  // again. Paths inside a bottle come out below /bottles, which need not exist.
  GameLibrary build() const {
    return LibraryMerge::library({.file = file,
                                  .discovered = discovered,
                                  .preferences = preferences,
                                  .disk = disk,
                                  .profiles = profiles,
                                  .shownStores = shown,
                                  .bottles = "/bottles"});
  }
};

// Keeps the order of the library, so a comparison checks the sorting as well as which games are
// there.
std::vector<std::string> idsOf(const GameLibrary& library) {
  std::vector<std::string> ids;
  for (const auto& game : library.games()) ids.push_back(game.id.rawValue);
  return ids;
}

TEST(LibraryBuild, EmptyInputsAndTheFeaturedCatalog) {
  EXPECT_TRUE(Built{}.build().games().empty());
  Built built;
  auto bnet = battlenetProfile("wow", "WoW", Store::battlenet, 2);
  // With no stores chosen, the Epic profile is left out. Once Epic is the one chosen store, it
  // shows and the Steam and Battle.net ones go, while the profile without a home store shows both
  // times.
  auto epic = steamProfile("epic-only", 9, 1);
  epic.home = Store::epic;
  auto homeless = steamProfile("any", 8, 4);
  homeless.home = std::nullopt;
  built.profiles = {steamProfile("b", 1, 3), bnet, epic, steamProfile("unfeatured", 2, 5, false),
                    homeless};
  const auto library = built.build();
  EXPECT_EQ(idsOf(library), (std::vector<std::string>{"wow", "b", "any"}));
  for (const auto& game : library.games()) {
    EXPECT_EQ(game.state, InstallState::notInstalled()) << game.id.rawValue;
    // A catalog game the player does not have carries no launch method, although its profile names
    // a Steam id.
    EXPECT_FALSE(game.launch.has_value()) << game.id.rawValue;
    EXPECT_EQ(game.origin, Origin::catalog);
  }
  built.shown = std::set<Store>{Store::epic};
  EXPECT_EQ(idsOf(built.build()), (std::vector<std::string>{"epic-only", "any"}));
}

// A hidden entry also keeps out the found game with its id, and a tombstone does so without any
// entry. Of two entries with one id the first is shown.
TEST(LibraryBuild, SkipsHiddenTombstonedAndRepeatedGames) {
  Built built;
  LibraryEntry hidden = steamEntry(1, 1);
  hidden.hidden = true;
  LibraryEntry first = steamEntry(2, 2);
  LibraryEntry repeat = steamEntry(2, 3);
  repeat.title = "repeat";
  built.file.entries = {hidden, first, repeat};
  built.file.tombstones = {"steam:3"};
  built.discovered = {DiscoveredGame::steam(1, "found hidden"),
                      DiscoveredGame::steam(3, "tombstoned"), DiscoveredGame::steam(4, "new")};
  const auto library = built.build();
  EXPECT_EQ(idsOf(library), (std::vector<std::string>{"steam:2", "steam:4"}));
  EXPECT_EQ(library.games()[0].title, "Steam 2");
  // A stored Steam game that was not found counts as not installed, while one that was found
  // counts as installed even without an entry.
  EXPECT_EQ(library.games()[0].state, InstallState::notInstalled());
  EXPECT_EQ(library.games()[1].state, InstallState::installed());
  // The repeat is not shown, but its number still counts as used: 1 to 3 are taken, so the new
  // game gets 4.
  EXPECT_EQ(library.games()[1].number, 4);
}

// Id, title and number come from the profile and not from the find; the find is what makes the
// game count as installed.
TEST(LibraryBuild, ClaimedDiscoveredGameShowsAsTheCatalogGame) {
  Built built;
  built.profiles = {steamProfile("portal-2", 620, 3)};
  built.discovered = {DiscoveredGame::steam(620, "Portal 2 (Steam)")};
  const auto library = built.build();
  ASSERT_EQ(library.games().size(), 1u);
  const Game& game = library.games()[0];
  EXPECT_EQ(game.id.rawValue, "portal-2");
  EXPECT_EQ(game.origin, Origin::catalog);
  EXPECT_EQ(game.title, "Profile portal-2");
  EXPECT_EQ(game.number, 3);
  EXPECT_TRUE(game.isInstalled());
}

// The folder disks mount in here, as Debian's udisks mounts them: /media/<user>/<drive>, named
// before this user's folder exists (no drive was ever connected) and never "/Volumes".
struct MountedDisks {
  MountedDisks() { std::filesystem::create_directories(media / "media"); }
  // Where a drive of this name would be mounted for alice. Nothing is created there; the tests
  // just expect this path for a game whose drive is known by name alone.
  std::filesystem::path folder(const std::string& drive) const {
    return media / "media" / "alice" / drive;
  }
  testing::TempDir media;
  // Built from media, so it must stay declared after it. The override is held as a member, and
  // tests keep the object alive for as long as they build.
  Shared<const RemovableDrives>::Override drives = RemovableDrives::sharedHolder().override(
      std::make_shared<const LinuxRemovableDrives>(media / "media", media / "run/media", "alice"));
};

TEST(LibraryBuild, InstallStates) {
  const MountedDisks disks;
  // The build goes by the disk facts and does not look for this file. The same path therefore
  // counts as installed in one row and as missing in others, depending on whether the facts list
  // the game.
  const auto gone = HostPath::external("/Volumes/Games/x.exe");
  struct Case {
    const char* name;
    LibraryEntry entry;
    DiskFacts disk;
    std::vector<DiscoveredGame> discovered;
    InstallState state;
    std::optional<std::string> drive;
  };
  auto updating = DiscoveredGame::steam(70, "x");
  updating.updating = true;
  // With an install folder stored, a game on an unplugged drive is reported missing at that
  // folder. Without one, as in the Ext row, the place where the drive would be mounted is given
  // instead.
  LibraryEntry steamOnDrive = steamEntry(71, 2);
  steamOnDrive.installDir = HostPath::external("/Volumes/Games/steamapps/common/y");
  // The default differs by kind: a direct game is installed unless the facts call it missing,
  // while a Steam game is not installed unless it was found or is listed as present. A program
  // gone from a folder that is still there gets a state of its own, apart from plain missing.
  const std::vector<Case> cases{
      {"discovered",
       steamEntry(70, 2),
       {},
       {DiscoveredGame::steam(70, "x")},
       InstallState::installed(),
       {}},
      {"updating", steamEntry(70, 2), {}, {updating}, InstallState::updating(), {}},
      {"direct present", directEntry("a", gone), {}, {}, InstallState::installed(), {}},
      {"direct missing",
       directEntry("a", gone),
       {.missing = {GameID{"a"}}},
       {},
       InstallState::missing(gone),
       {}},
      {"direct program gone from its folder",
       directEntry("a", gone),
       {.missing = {GameID{"a"}}, .programGone = {GameID{"a"}}},
       {},
       InstallState::programMissing(gone),
       {}},
      {"direct on unplugged drive",
       directEntry("a", gone),
       {.missing = {GameID{"a"}}, .offline = {{GameID{"a"}, "Games"}}},
       {},
       InstallState::missing(gone),
       "Games"},
      {"steam not found", steamEntry(70, 2), {}, {}, InstallState::notInstalled(), {}},
      {"steam on unplugged drive with folder",
       steamOnDrive,
       {.offline = {{GameID::steam(71), "Games"}}},
       {},
       InstallState::missing(*steamOnDrive.installDir),
       "Games"},
      {"steam on unplugged drive without folder",
       steamEntry(70, 2),
       {.offline = {{GameID::steam(70), "Ext"}}},
       {},
       InstallState::missing(HostPath::external(disks.folder("Ext").string())),
       "Ext"},
      {"present brought-over game",
       steamEntry(70, 2),
       {.present = {GameID::steam(70)}},
       {},
       InstallState::installed(),
       {}},
  };
  // A found game with the id of the stored entry joins it, so each row gives exactly one game.
  for (const Case& c : cases) {
    Built built;
    built.file.entries = {c.entry};
    built.disk = c.disk;
    built.discovered = c.discovered;
    const auto library = built.build();
    ASSERT_EQ(library.games().size(), 1u) << c.name;
    EXPECT_EQ(library.games()[0].state, c.state) << c.name;
    EXPECT_EQ(library.games()[0].driveNotConnected, c.drive) << c.name;
  }
}

TEST(LibraryBuild, FeaturedCatalogGamesAgainstWhatThePlayerHas) {
  const MountedDisks disks;
  Built built;
  auto hinted = steamProfile("hinted", 10, 1);
  hinted.match.installHint = "drive_c/Games/Hinted/h.exe";
  built.profiles = {hinted, steamProfile("owned", 20, 2), steamProfile("offline", 30, 3)};
  // The facts already name this profile as installed, so the file in its hint need not exist.
  built.disk.installed = {"hinted"};
  built.disk.offline = {{GameID{"offline"}, "Ext"}};
  // The player has the second one under a catalog entry found by its Steam launch.
  LibraryEntry owned = LibraryEntry{.id = GameID{"user:owned"},
                                    .title = "Owned",
                                    .origin = Origin::added,
                                    .bottle = BottleID::steam(),
                                    .launch = LaunchMethod::steam(20),
                                    .number = 50};
  built.file.entries = {owned};
  built.discovered = {};
  built.disk.present = {GameID{"user:owned"}};
  const auto library = built.build();
  // The profile owned is left out because the player's own entry starts the same Steam app 20 and
  // stands for it. The order follows the numbers 1, 3 and 50.
  EXPECT_EQ(idsOf(library), (std::vector<std::string>{"hinted", "offline", "user:owned"}));
  EXPECT_TRUE(library.games()[0].isInstalled());
  // An installed or offline catalog game gets a Steam launch made from its profile's app id,
  // unlike one the player does not have.
  EXPECT_EQ(library.games()[0].launch, LaunchMethod::steam(10));
  EXPECT_EQ(library.games()[1].state,
            InstallState::missing(HostPath::external(disks.folder("Ext").string())));
  EXPECT_EQ(library.games()[1].driveNotConnected, "Ext");
  EXPECT_EQ(library.games()[1].launch, LaunchMethod::steam(30));
}

// The number decides first, which puts steam:2 in front. The other two share number 2, so their
// ids decide.
TEST(LibraryBuild, SortByNumberThenId) {
  Built built;
  built.file.entries = {steamEntry(3, 2), steamEntry(1, 2), steamEntry(2, 1)};
  built.discovered = {};
  EXPECT_EQ(idsOf(built.build()), (std::vector<std::string>{"steam:2", "steam:1", "steam:3"}));
}

// The profile is not featured and so not shown, yet it still reserves number 5. The entry holding
// 5 has to give way and gets 9, above the 8 in use, and not the free 6, so it cannot land between
// games that are already numbered.
TEST(LibraryBuild, StoredNumberTakenByAProfileMovesAboveAllUsedNumbers) {
  Built built;
  built.profiles = {steamProfile("p", 99, 5, false)};
  built.file.entries = {steamEntry(1, 5), steamEntry(2, 8)};
  const auto library = built.build();
  EXPECT_EQ(library.game(GameID::steam(1))->number, 9);
  EXPECT_EQ(library.game(GameID::steam(2))->number, 8);
}

// a leads to b and b to steam:3. The built library maps a straight to the end of that chain, and a
// lookup by the old id finds the game.
TEST(LibraryBuild, AliasesResolveToTheEndOfTheirChains) {
  Built built;
  built.file.entries = {steamEntry(3, 1)};
  built.file.aliases = {{"a", "b"}, {"b", "steam:3"}};
  const auto library = built.build();
  EXPECT_EQ(library.aliases().at(GameID{"a"}), GameID::steam(3));
  ASSERT_NE(library.game(GameID{"a"}), nullptr);
  EXPECT_EQ(library.game(GameID{"a"})->id, GameID::steam(3));
}

// Raw mouse for an added game follows the player's own choice first, then the list of games with
// it off, then the preference for added games. A choice of false counts as a choice too. The
// performance display follows its preference in each row.
TEST(LibraryBuild, SettingsRules) {
  struct Case {
    const char* name;
    bool addedGamesPreference;
    std::set<std::string> rawMouseOff;
    std::optional<bool> own;
    bool hudPreference;
    bool rawMouse;
    bool hud;
  };
  const std::vector<Case> cases{
      {"added game, preference on", true, {}, std::nullopt, false, true, false},
      {"added game, preference off", false, {}, std::nullopt, false, false, false},
      {"listed as raw mouse off", true, {"a"}, std::nullopt, false, false, false},
      {"player's own value wins", true, {"a"}, true, true, true, true},
      {"player's own false wins", true, {}, false, false, false, false},
  };
  for (const Case& c : cases) {
    Built built;
    built.file.entries = {directEntry("a", HostPath::inBottle("drive_c/a.exe"))};
    built.preferences.rawMouseForAddedGames = c.addedGamesPreference;
    built.preferences.rawMouseOff = c.rawMouseOff;
    built.preferences.performanceHUD = c.hudPreference;
    // Without a choice of the player no settings record is written, which is the state the first
    // three rows need.
    if (c.own) {
      GameSettings settings;
      settings.rawMouse = c.own;
      built.file.settings["a"] = settings;
    }
    const auto library = built.build();
    EXPECT_EQ(library.games()[0].settings.rawMouse, c.rawMouse) << c.name;
    EXPECT_EQ(library.games()[0].settings.performanceHUD, c.hud) << c.name;
  }
}

TEST(LibraryBuild, ProcessNamesAndInstallFolder) {
  Built built;
  TuningProfile profile = steamProfile("p", 70, 4, false);
  // hl.exe ties the profile to the entry. The profile's names are added after the entry's own
  // without repeating hl.exe, and its Steam id 70 goes to the game although that starts directly.
  profile.match.exeNames = {"hl.exe", "extra.exe"};
  built.profiles = {profile};
  LibraryEntry entry = directEntry("a", HostPath::inBottle("drive_c/HL/hl.exe"));
  entry.processNames = {"hl.exe"};
  built.file.entries = {entry};
  const auto library = built.build();
  const Game& game = library.games()[0];
  EXPECT_EQ(game.processNames, (std::vector<std::string>{"hl.exe", "extra.exe"}));
  EXPECT_EQ(game.mainExe, "hl.exe");
  EXPECT_EQ(game.steamAppID, 70);
  // The entry stores no install folder, so the folder of its program is taken, in the games bottle
  // below /bottles.
  EXPECT_EQ(game.installDir, std::filesystem::path("/bottles/games/drive_c/HL"));
  EXPECT_EQ(game.profile->id, "p");
}

// ---- Disk facts ----------------------------------------------------------------------

TEST(LibraryDiskFacts, VolumeNames) {
  struct Case {
    const char* path;
    std::optional<std::string> name;
  };
  for (const Case& c : std::vector<Case>{{"/Volumes/Games/x.exe", "Games"},
                                         {"/Volumes", std::nullopt},
                                         {"/Volumes/", std::nullopt},
                                         {"/home/p/x.exe", std::nullopt},
                                         {"relative/Volumes/x", std::nullopt}}) {
    const auto volume = LibraryMerge::volumeOf(c.path);
    EXPECT_EQ(volume ? std::optional(volume->name) : std::nullopt, c.name) << c.path;
  }
}

TEST(LibraryDiskFacts, FromTheFileSystem) {
  testing::TempDir bottles;
  testing::writeFile(bottles / "steam/drive_c/Hinted/h.exe", "MZ");
  testing::writeFile(bottles / "games/drive_c/here.exe", "MZ");
  auto hinted = steamProfile("hinted", 10, 1);
  hinted.match.installHint = "drive_c/Hinted/h.exe";
  // The same hint as the profile above, pointing at a file that exists, but without a home store.
  // It must not count as installed.
  auto homeless = steamProfile("homeless", 11, 2);
  homeless.home = std::nullopt;
  homeless.match.installHint = "drive_c/Hinted/h.exe";
  LibraryFile file;
  // Each entry stands for one outcome: a program that is there, one gone from a folder that
  // remains, one on a drive that is not there, one outside the bottles in an existing folder, one
  // whose folder is gone too, and a Steam game on an offline drive.
  file.entries = {
      directEntry("here", HostPath::inBottle("drive_c/here.exe")),
      directEntry("gone", HostPath::inBottle("drive_c/gone.exe")),
      directEntry("unplugged", HostPath::external("/Volumes/NoSuchDrive/x.exe")),
      directEntry("mounted", HostPath::external(bottles.path().string() + "/nothing.exe")),
      directEntry("folder gone", HostPath::inBottle("drive_c/Gone/gone.exe")),
      steamEntry(77)};
  // Gives the same stamp for any path, so the stored text is known beforehand: 2 and 1.5 become
  // 2|1500, the second value times 1000.
  const auto stamp = [](const std::filesystem::path&) {
    return LibraryMerge::ProgramStamp{2, 1.5};
  };
  const auto on = LibraryMerge::diskFacts(file, {hinted, homeless},
                                          {.bottles = bottles.path(),
                                           .steamOffline = {{77, "Ext"}},
                                           .checkVolumes = true,
                                           .stamp = stamp});
  EXPECT_EQ(on.installed, (std::set<std::string>{"hinted"}));
  // A game on an absent drive is listed as missing and as offline. The Steam game is offline only,
  // since it has no program path to look for.
  EXPECT_EQ(on.missing, (std::set<GameID>{GameID{"gone"}, GameID{"unplugged"}, GameID{"mounted"},
                                          GameID{"folder gone"}}));
  // Their folders are there, the programs not.
  EXPECT_EQ(on.programGone, (std::set<GameID>{GameID{"gone"}, GameID{"mounted"}}));
  EXPECT_EQ(on.offline, (std::map<GameID, std::string>{{GameID{"unplugged"}, "NoSuchDrive"},
                                                       {GameID::steam(77), "Ext"}}));
  // A stamp is kept just for the program that exists.
  EXPECT_EQ(on.programs, (std::map<GameID, std::string>{{GameID{"here"}, "2|1500"}}));

  // Without checkVolumes the external paths are not looked at: unplugged and mounted are no longer
  // missing, and the offline Steam game passed in is ignored. Without a stamp function there are
  // no program stamps.
  const auto off = LibraryMerge::diskFacts(
      file, {hinted}, {.bottles = bottles.path(), .steamOffline = {{77, "Ext"}}});
  EXPECT_EQ(off.missing, (std::set<GameID>{GameID{"gone"}, GameID{"folder gone"}}));
  EXPECT_EQ(off.programGone, (std::set<GameID>{GameID{"gone"}}));
  EXPECT_TRUE(off.offline.empty());
  EXPECT_TRUE(off.programs.empty());
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

TEST(LibraryBuild, ProfileByProgramTakesTheFirstInCatalogOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> processNames;
    std::optional<std::string> profile;
  };
  // All three share number 100, so nothing but their place in the list can decide between them. As
  // none is featured, none shows as a game of its own.
  auto profile = [](std::string id, std::vector<std::string> exes) {
    TuningProfile value;
    value.id = std::move(id);
    value.featured = false;
    value.number = 100;
    value.match.exeNames = std::move(exes);
    return value;
  };
  const std::vector<TuningProfile> profiles{profile("first", {"Ünreal.exe"}),
                                            profile("second", {"hl.exe", "unreal.exe"}),
                                            profile("third", {"HL.exe"})};
  for (const Case& c : std::vector<Case>{
           {"ASCII ignoring case", {"HL.EXE"}, "second"},
           {"non-ASCII ignoring case", {"üNREAL.EXE"}, "first"},
           {"the earlier profile of two names", {"unreal.exe", "Ünreal.exe"}, "first"},
           {"nothing", {"other.exe"}, std::nullopt}}) {
    LibraryFile file;
    file.entries = {
        LibraryEntry{.id = GameID{"a"},
                     .bottle = BottleID::games(),
                     .launch = LaunchMethod::direct({.exe = HostPath::inBottle("drive_c/a.exe")}),
                     .processNames = c.processNames,
                     .number = 1}};
    const Preferences preferences;
    const DiskFacts disk;
    const auto library = LibraryMerge::library({.file = file,
                                                .discovered = {},
                                                .preferences = preferences,
                                                .disk = disk,
                                                .profiles = profiles});
    const Game* game = library.game(GameID{"a"});
    ASSERT_NE(game, nullptr) << c.name;
    EXPECT_EQ(game->profile ? std::optional(game->profile->id) : std::nullopt, c.profile) << c.name;
  }
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

// Thousands of games are looked at and built in runs on several threads; what comes out is
// what one walk in file order gives.
TEST(LibraryBuild, ABigLibraryComesOutAsOneWalkInFileOrderMakesIt) {
  constexpr int count = 3000;
  testing::TempDir bottles;
  // Not featured, so it can lend its profile to a game with that program without taking the game
  // over or showing up itself.
  auto claiming = steamProfile("claims-program", 5, 2, false);
  claiming.match.exeNames = {"Claimed.exe"};
  const std::vector<TuningProfile> profiles = {steamProfile("featured", 4, 1), claiming};
  LibraryFile file;
  std::set<GameID> gone;
  for (int n = 0; n < count; ++n) {
    const std::string id = "user:" + std::to_string(n);
    const std::string program = "drive_c/Game " + std::to_string(n) + "/game.exe";
    // Every seventh keeps a number of its own, counting down; the rest get theirs in order.
    LibraryEntry entry = directEntry(id, HostPath::inBottle(program),
                                     n % 7 == 0 ? std::optional<std::int64_t>(100'000 - n)
                                                : std::nullopt);
    // Lower case here against Claimed.exe in the profile: the one match among 3,000 games depends
    // on case being ignored.
    entry.processNames = {n == 1234 ? "claimed.exe" : "game.exe"};
    // Every fifth game has its program on disk, 600 of the 3,000, so the other 2,400 must come
    // back as missing.
    if (n % 5 == 0) {
      testing::writeFile(bottles / "games" / program, "MZ");
    } else {
      gone.insert(entry.id);
    }
    file.entries.push_back(std::move(entry));
  }
  // A repeated id late in the file leaves the first entry of that id in place.
  LibraryEntry repeat = file.entries[10];
  // Entry 10 is on disk, so the repeat adds nothing to the missing games. Its title shows up if it
  // ever wins over the first.
  repeat.title = "repeat";
  file.entries.push_back(repeat);

  const auto facts = LibraryMerge::diskFacts(file, profiles, {.bottles = bottles.path()});
  EXPECT_EQ(facts.missing, gone);
  // The second run is given an exists function of its own instead of the default check. Both runs
  // must agree on all the facts, not just on the missing games.
  const auto walked = LibraryMerge::diskFacts(
      file, profiles,
      {.bottles = bottles.path(), .exists = [](const std::string& path) {
         return std::filesystem::exists(path);
       }});
  EXPECT_EQ(facts, walked);

  const std::vector<DiscoveredGame> none;
  const Preferences preferences;
  const GameLibrary library = LibraryMerge::library({.file = file,
                                                     .discovered = none,
                                                     .preferences = preferences,
                                                     .disk = facts,
                                                     .profiles = profiles,
                                                     .bottles = bottles.path()});
  // The 3,000 games and the featured profile; the repeated entry and the unfeatured profile do not
  // count.
  ASSERT_EQ(library.games().size(), static_cast<std::size_t>(count + 1));
  EXPECT_EQ(library.games().front().id.rawValue, "featured");
  // Game 0 holds the largest stored number, 100,000, so the first game without a number gets
  // 100,001.
  std::int64_t next = 100'000 + 1;
  for (int n = 0; n < count; ++n) {
    const Game* game = library.byID(GameID{"user:" + std::to_string(n)});
    ASSERT_NE(game, nullptr) << n;
    EXPECT_EQ(game->title, "user:" + std::to_string(n));
    // next moves on only for games without a number of their own: games 1 to 6 get 100,001 to
    // 100,006, game 7 keeps 99,993 and game 8 gets 100,007.
    EXPECT_EQ(game->number, n % 7 == 0 ? 100'000 - n : next++) << n;
    EXPECT_EQ(game->isInstalled(), n % 5 == 0) << n;
    EXPECT_EQ(game->profile.has_value(), n == 1234) << n;
  }
  // Strictly rising numbers show both that the games are sorted and that no two share a number.
  for (std::size_t i = 1; i < library.games().size(); ++i)
    EXPECT_LT(library.games()[i - 1].number, library.games()[i].number) << i;
}

// ---- The library after a removal, taken from the library before it: the library a whole
// merge of the file after the removal gives, or not made at all.

LibraryEntry added(const std::string& id, std::optional<std::int64_t> number) {
  // The id is part of the path, so each game has a folder of its own, while all of them share the
  // process name game.exe. With nullopt the build has to give the number.
  return LibraryEntry{.id = GameID{id},
                      .title = "Game " + id,
                      .origin = Origin::added,
                      .bottle = BottleID::games(),
                      .launch = LaunchMethod::direct(
                          {.exe = HostPath::inBottle("drive_c/Games/" + id + "/game.exe")}),
                      .processNames = {"game.exe"},
                      .number = number};
}

// The Steam id is 900 plus the number, which keeps it clear of the Steam games 10 and 11 used
// below. A profile made here can thus match one of these games only by id or by a program name
// that a case sets.
TuningProfile profileFor(const std::string& id, std::int64_t number, bool featured) {
  TuningProfile profile;
  profile.id = id;
  profile.title = "Profile " + id;
  profile.home = Store::steam;
  profile.match.steamAppIDs = {900 + number};
  profile.number = number;
  profile.featured = featured;
  return profile;
}

struct Sources {
  LibraryFile file;
  std::vector<DiscoveredGame> discovered;
  std::vector<TuningProfile> profiles;
  DiskFacts disk;
  Preferences preferences;

  // The file is an argument, so the libraries before and after a removal come from the same
  // sources in all else.
  LibraryMerge::BuildInputs inputs(const LibraryFile& with) const {
    return {.file = with,
            .discovered = discovered,
            .preferences = preferences,
            .disk = disk,
            .profiles = profiles,
            .bottles = "/bottles"};
  }
};

// Three games the player added, each with a number of its own, and a Steam game.
Sources plain() {
  // The Steam game is not among the found ones and holds the largest number, 4, so a game without
  // a number would get 5. Only user:b has settings.
  Sources sources;
  sources.file.entries = {added("user:a", 1), added("user:b", 2), added("user:c", 3),
                          steamEntry(10, 4)};
  sources.file.settings["user:b"].arguments = "-windowed";
  return sources;
}

// `last` without the games of `ids`: what taking the other games over as they are gives.
GameLibrary without(const GameLibrary& last, const std::set<std::string>& ids) {
  // Numbers, profiles and states are copied and not worked out again, so any difference from a
  // full build shows what a removal does to the remaining games.
  std::vector<Game> games;
  for (const Game& game : last.games())
    if (!ids.count(game.id.rawValue)) games.push_back(game);
  return GameLibrary(std::move(games), last.aliases());
}

void forget(LibraryFile& file, const std::string& id) {
  // Leaves no tombstone and does not touch personal choices, so a game that is still found can
  // come back after this. removeGame is used in the cases that need a tombstone.
  std::erase_if(file.entries, [&](const LibraryEntry& entry) { return entry.id.rawValue == id; });
  file.settings.erase(id);
}

// Each removal as the removal run makes it; the library after it is the whole merge's, taken
// from the library before it where that holds, and built whole where the other games may
// change (there, taking them over as they are would be wrong, unless only to be safe).
TEST(LibraryAfterRemoval, IsTheWholeMergeOrNotMade) {
  struct Case {
    const char* name;
    // Runs before the first build and so shapes both libraries, while the removal below changes
    // just the later file.
    std::function<void(Sources&)> before;
    std::function<void(LibraryFile&)> removal;
    // Whether the short way is expected to give a library instead of nullopt.
    bool taken;
    // Whether taking the other games over as they are would give another library.
    bool othersChange;
  };
  // The short way holds when the remaining games keep all they have. It fails when numbers shift:
  // with steam:10 at 4, user:late gets 5, but once steam:10 is forgotten it gets 4. It also fails
  // when the catalog or a find puts a game back in the removed one's place.
  const std::vector<Case> cases{
      {"an added game, its entry forgotten", [](Sources&) {},
       [](LibraryFile& file) { forget(file, "user:a"); }, true, false},
      {"an added game with settings, tombstoned", [](Sources&) {},
       [](LibraryFile& file) { file.removeGame("user:b"); }, true, false},
      {"an added game leaving the player's games",
       [](Sources& s) { s.file.personal["user:c"].inYourGames = true; },
       [](LibraryFile& file) { removeFromYourGames(file, "user:c"); }, true, false},
      {"two games at once", [](Sources&) {},
       [](LibraryFile& file) {
         forget(file, "user:a");
         file.removeGame("user:c");
       },
       true, false},
      {"a Steam game no longer found, tombstoned", [](Sources&) {},
       [](LibraryFile& file) { file.removeGame("steam:10"); }, true, false},
      {"the largest number while another game is given one",
       [](Sources& s) { s.file.entries.push_back(added("user:late", std::nullopt)); },
       [](LibraryFile& file) { forget(file, "steam:10"); }, false, true},
      {"a game that was given a number before another",
       [](Sources& s) {
         // Placed second, this game is numbered before user:late: they get 5 and 6. With it gone,
         // user:late gets 5, so its old number cannot be kept.
         s.file.entries.insert(s.file.entries.begin() + 1, added("user:given", std::nullopt));
         s.file.entries.push_back(added("user:late", std::nullopt));
       },
       [](LibraryFile& file) { forget(file, "user:given"); }, false, true},
      {"a number a profile holds, given anew",
       [](Sources& s) {
         // The profile holds number 2, so user:b has to move to 5 and user:late gets 6. Without
         // user:b, user:late gets 5.
         s.profiles = {profileFor("other", 2, false)};
         s.file.entries.push_back(added("user:late", std::nullopt));
       },
       [](LibraryFile& file) { forget(file, "user:b"); }, false, true},
      {"a featured catalog game's own entry",
       [](Sources& s) {
         // While the entry is there it stands for the catalog game of the same id. Once it is
         // forgotten, the featured profile shows a game of its own again.
         s.profiles = {profileFor("featured", 8, true)};
         LibraryEntry own = added("featured", 8);
         own.origin = Origin::catalog;
         s.file.entries.push_back(own);
       },
       [](LibraryFile& file) { forget(file, "featured"); }, false, true},
      {"a game a featured profile claims by its program",
       [](Sources& s) {
         // The featured profile is tied to user:a by its program, so the catalog game stays out of
         // the list until user:a is removed.
         TuningProfile claims = profileFor("claims", 9, true);
         claims.match.exeNames = {"claimed.exe"};
         s.profiles = {claims};
         s.file.entries[0].processNames = {"claimed.exe"};
       },
       [](LibraryFile& file) { forget(file, "user:a"); }, false, true},
      {"a Steam game still found, not tombstoned",
       [](Sources& s) { s.discovered = {DiscoveredGame::steam(10, "Steam 10")}; },
       [](LibraryFile& file) { forget(file, "steam:10"); }, false, true},
      {"a Steam game still found, tombstoned",
       [](Sources& s) { s.discovered = {DiscoveredGame::steam(10, "Steam 10")}; },
       [](LibraryFile& file) { file.removeGame("steam:10"); }, false, false},
      {"another game still found",
       [](Sources& s) { s.discovered = {DiscoveredGame::steam(11, "Steam 11")}; },
       [](LibraryFile& file) { forget(file, "user:a"); }, true, false},
      {"a file with aliases",
       [](Sources& s) { s.file.aliases["user:old"] = "user:c"; },
       [](LibraryFile& file) { forget(file, "user:a"); }, false, false},
      {"a hidden entry",
       [](Sources& s) {
         // A hidden game is not in the library before, and here forgetting it changes none of the
         // others. The short way is still declined, which costs a full build but gives no wrong
         // result.
         LibraryEntry hidden = added("user:hidden", 7);
         hidden.hidden = true;
         s.file.entries.push_back(hidden);
       },
       [](LibraryFile& file) { forget(file, "user:hidden"); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sources sources = plain();
    c.before(sources);
    // Built from the file before the removal; this is the library that the short way starts from.
    const GameLibrary last = LibraryMerge::library(sources.inputs(sources.file));
    LibraryFile after = sources.file;
    c.removal(after);
    // The ids are worked out by comparing the two files. Each removal in the table must be
    // recognised as one, otherwise the checks after it would have nothing to work on.
    const auto removed = LibraryMerge::removedBetween(sources.file, after);
    ASSERT_TRUE(removed.has_value());
    ASSERT_FALSE(removed->empty());
    LibraryFile taken = sources.file;
    // Given the ids, the earlier file must become equal to the later one in all its parts,
    // including tombstones and personal choices.
    LibraryMerge::takeRemoval(taken, after, *removed);
    EXPECT_EQ(taken, after);

    // The measure for the short way: the later file built from scratch with the same sources.
    const GameLibrary whole = LibraryMerge::library(sources.inputs(after));
    const std::optional<GameLibrary> next =
        LibraryMerge::libraryAfterRemoval(last, sources.inputs(after), *removed);
    // nullopt is a proper answer and tells the caller to build whole; a library that is returned
    // has to equal the full build.
    EXPECT_EQ(next.has_value(), c.taken);
    if (next) {
      EXPECT_EQ(*next, whole);
    }
    // Checks the table itself. Where others change, keeping the remaining games as they were is
    // shown to be wrong. Rows with both flags false are those where the short way is declined only
    // to be safe.
    EXPECT_EQ(without(last, *removed) != whole, c.othersChange);
  }
}

// A profile whose id the removal names brings the catalog's own game back in the removed
// game's place, whatever the library before made of that game (here it was worked out before
// the profile came): the library is built whole.
TEST(LibraryAfterRemoval, AProfileOfARemovedIdHasTheLibraryBuiltWhole) {
  Sources sources = plain();
  const GameLibrary last = LibraryMerge::library(sources.inputs(sources.file));
  // Makes sure the earlier library knows nothing of the profile, so the need for a full build can
  // be seen only from the profiles passed in afterwards.
  ASSERT_FALSE(last.byID(GameID{"user:a"})->profile.has_value());
  // Has the id of the player's game and is featured, so the catalog shows a game under that id as
  // soon as the entry is gone.
  sources.profiles = {profileFor("user:a", 8, true)};
  LibraryFile after = sources.file;
  forget(after, "user:a");
  const auto removed = LibraryMerge::removedBetween(sources.file, after);
  // The file itself shows a plain removal; it is the profile that rules out the short way.
  ASSERT_EQ(removed, (std::set<std::string>{"user:a"}));

  const GameLibrary whole = LibraryMerge::library(sources.inputs(after));
  const Game* back = whole.byID(GameID{"user:a"});
  ASSERT_NE(back, nullptr) << "the catalog's game takes the removed game's place";
  EXPECT_EQ(back->origin, Origin::catalog);
  EXPECT_EQ(LibraryMerge::libraryAfterRemoval(last, sources.inputs(after), *removed), std::nullopt);
}

// What a removal changed, told apart from every other change of the file.
TEST(LibraryAfterRemoval, RemovedBetweenFindsOnlyARemoval) {
  struct Case {
    const char* name;
    std::function<void(LibraryFile&)> change;
    std::optional<std::set<std::string>> removed;
  };
  // The three kinds of answer differ: an empty set means nothing changed, a set of ids means a
  // removal and nothing else, and nullopt means some other change is involved. A new tombstone
  // counts as a removal even without an entry, but not while its game is still in the file.
  const std::vector<Case> cases{
      {"nothing", [](LibraryFile&) {}, std::set<std::string>{}},
      {"an entry forgotten with its settings", [](LibraryFile& f) { forget(f, "user:b"); },
       std::set<std::string>{"user:b"}},
      {"the last entry forgotten", [](LibraryFile& f) { forget(f, "steam:10"); },
       std::set<std::string>{"steam:10"}},
      {"a tombstone alone", [](LibraryFile& f) { f.tombstones.insert("steam:99"); },
       std::set<std::string>{"steam:99"}},
      {"another game's entry changed too",
       [](LibraryFile& f) {
         forget(f, "user:a");
         // With user:a gone, index 1 is user:c, so a game that stays has changed. That is more
         // than a removal.
         f.entries[1].title = "Renamed";
       },
       std::nullopt},
      {"an entry changed in place", [](LibraryFile& f) { f.entries[0].title = "Renamed"; },
       std::nullopt},
      {"an entry added", [](LibraryFile& f) { f.entries.push_back(added("user:new", 9)); },
       std::nullopt},
      {"entries in another order",
       [](LibraryFile& f) { std::swap(f.entries[0], f.entries[1]); }, std::nullopt},
      {"another game's settings changed",
       [](LibraryFile& f) {
         forget(f, "user:a");
         // These settings belong to a game that stays, unlike the ones that go along with a
         // forgotten entry.
         f.settings["user:c"].arguments = "-safe";
       },
       std::nullopt},
      {"another game's personal choices changed",
       [](LibraryFile& f) {
         forget(f, "user:a");
         f.personal["user:c"].inYourGames = true;
       },
       std::nullopt},
      {"an alias added",
       [](LibraryFile& f) {
         forget(f, "user:a");
         // Reported as another change although user:a was removed too, since naming just the
         // removed id would lose the new alias.
         f.aliases["user:old"] = "user:c";
       },
       std::nullopt},
      {"a tombstone lifted", [](LibraryFile& f) { f.tombstones.clear(); }, std::nullopt},
      {"a tombstone for a game still in the file",
       [](LibraryFile& f) { f.tombstones.insert("user:b"); }, std::nullopt},
  };
  LibraryFile before = plain().file;
  // A tombstone present from the start lets one row lift it, and shows in the others that an old
  // tombstone is not reported as a removal.
  before.tombstones = {"steam:1"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryFile after = before;
    c.change(after);
    const auto removed = LibraryMerge::removedBetween(before, after);
    EXPECT_EQ(removed, c.removed);
    // There is nothing to take over when the change is not a removal. An empty set does go on, and
    // must leave the file as it was.
    if (!removed) continue;
    LibraryFile taken = before;
    LibraryMerge::takeRemoval(taken, after, *removed);
    EXPECT_EQ(taken, after);
  }
}

}  // namespace
}  // namespace ombrel
