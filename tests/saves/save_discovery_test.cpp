/*
 * Checks how a game's save folders are found in a bottle's Windows drive and how their contents
 * are measured. A test lays files and links in a temporary bottle, describes the game with a
 * SaveTarget and hands it to SaveDiscovery::scan, which matches folder names against keys drawn
 * from titles, programs and publishers. SaveFiles is also tested by itself: reach tells whether a
 * path stays within the data root, walk visits files, and measure turns found folders into counts,
 * sizes and a fingerprint. What can't be taken is reported apart from the locations, in leftOut or
 * outside, so the tests compare those lists too.
 */
#include "saves/save_discovery.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "saves/save_files.h"
#include "saves/save_way.h"
#include "saves/save_fixture.h"

namespace ombrel {
namespace {

using testing::SaveBottle;
using testing::TempDataRoot;
using K = SaveLocation::Kind;

// Keeps the order of the locations, so a comparison with the result also checks how the scan sorts
// them.
std::vector<std::string> paths(const std::vector<SaveLocation>& locations) {
  std::vector<std::string> result;
  for (const auto& location : locations) result.push_back(location.relativePath);
  return result;
}

using testing::bottleNamed;

// The bottle ID is b1 whichever bottle is passed; just the prefix follows the argument. A test
// that needs a second bottle told apart by ID has to set it on the target afterwards.
SaveTarget targetIn(const SaveBottle& bottle, std::string title) {
  return testing::saveTarget(std::move(title), "b1", bottle.prefix());
}

SaveTarget named(std::string title) { return testing::saveTarget(std::move(title)); }

// Folder names and titles are compared by these keys, so two spellings match when their keys are
// equal. One letter may become several (ß gives ss, Œ gives oe), while accents, spaces and
// punctuation drop out: "The Long-Road: 2!" gives thelongroad2.
TEST(SaveNamesKey, TransliteratesAndKeepsLettersAndDigits) {
  const std::pair<const char*, const char*> cases[] = {
      {"Pokémon Légendes", "pokemonlegendes"},
      {"ファイナルファンタジー", "fainarufantaji"},
      {"Ведьмак 3: Дикая Охота", "vedmak3dikaaohota"},
      {"Straße", "strasse"},
      {"Æther ŒUVRE", "aetheroeuvre"},
      {"The Long-Road: 2!", "thelongroad2"},
      {"", ""},
  };
  for (const auto& [text, key] : cases) EXPECT_EQ(SaveNames::key(text), key) << text;
}

TEST(SaveLocationValue, OverlapsIgnoringCaseAndJSONRoundTrip) {
  const SaveLocation base{.relativePath = "users/A/Saved Games/Foo"};
  EXPECT_TRUE(base.overlaps({.relativePath = "users/a/saved games/foo/Profiles"}));
  EXPECT_TRUE(base.overlaps({.relativePath = "USERS/A/SAVED GAMES/FOO"}));
  // Foo is a prefix of Foobar as text, but the two are siblings. An overlap has to end at a whole
  // folder name.
  EXPECT_FALSE(base.overlaps({.relativePath = "users/a/Saved Games/Foobar"}));

  const auto bare = nlohmann::json::parse(
      R"({"kind":"savedGames","relativePath":"users/a/Saved Games/X","files":2,"bytes":9})");
  const SaveLocation read = saveLocationFromJSON(bare);
  EXPECT_FALSE(read.newest);
  EXPECT_FALSE(read.sharedWith);
  // Equality with the input also shows that an unset newest or sharedWith is left out of the JSON;
  // a key written as null would make the two differ.
  EXPECT_EQ(toJSON(read), bare);

  SaveLocation full = read;
  full.newest = Date::fromUnixSeconds(1'772'388'245);
  full.sharedWith = std::vector<std::string>{"Other"};
  EXPECT_EQ(toJSON(full)["newest"], "2026-03-01T18:04:05Z");
  EXPECT_EQ(saveLocationFromJSON(toJSON(full)), full);

  // Kind names are matched with their case, and an unknown one throws instead of falling back to
  // some default kind.
  auto unknown = bare;
  unknown["kind"] = "SavedGames";
  EXPECT_ANY_THROW(saveLocationFromJSON(unknown));
  // The date reader takes whole seconds in UTC with a Z. A fraction or an offset gives no date,
  // even where the text is a valid ISO 8601 time.
  EXPECT_FALSE(dateFromWholeSecondsText("2026-03-01T18:04:05.5Z"));
  EXPECT_FALSE(dateFromWholeSecondsText("2026-03-01T18:04:05+01:00"));
}

// Unlike Windows paths, these keys are told apart by exact case, so a game whose ID starts with a
// capitalised Environment or Everything is not mistaken for a whole bottle.
TEST(SaveTargetKeys, PrefixTestsAreCaseSensitive) {
  SaveTarget target = named("E");
  target.game = GameID{SaveTargets::environmentID(bottleNamed("b1"))};
  EXPECT_TRUE(SaveTargets::isEnvironment(target));
  target.game = GameID{"Environment:game-b1"};
  EXPECT_FALSE(SaveTargets::isEnvironment(target));
  EXPECT_TRUE(SaveTargets::isEverything(SaveTargets::everythingKey(bottleNamed("b1"))));
  EXPECT_FALSE(SaveTargets::isEverything("Everything:b1"));
  SaveScan empty{.target = named("E")};
  // Folders in leftOut count for nothing in the totals: this one has 3 files and 10 bytes, yet the
  // scan is empty, holds 0 bytes and has no newest date.
  empty.leftOut = {SaveLocation{.relativePath = "x", .files = 3, .bytes = 10}};
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_EQ(empty.bytes(), 0);
  EXPECT_FALSE(empty.newest());
}

TEST(SaveNameRules, StemsInitialsSuffixesAndSets) {
  // The build suffix -Win64-Shipping is cut from the program's name, so that the stem can match a
  // folder named after the game.
  EXPECT_EQ(SaveNameRules::programStem("C:/x/ShooterGame-Win64-Shipping.exe"), "ShooterGame");
  // Here the whole name is what would otherwise be cut as a suffix, so it stays.
  EXPECT_EQ(SaveNameRules::programStem("64.exe"), "64");
  // The name takes six bytes in UTF-8, so the length has to be counted in characters and not in
  // bytes.
  EXPECT_EQ(SaveNameRules::programStem("éé64.exe"), "éé64");  // four characters: no cut
  // A launcher's name says nothing about which game it starts, so it gives no stem, whatever its
  // case.
  EXPECT_FALSE(SaveNameRules::programStem("Launcher.EXE"));
  // A Roman numeral is kept whole and not cut to its first letter: e, v and iii give eviii. Digits
  // stay as they are, as in tlr3wc, and a title of one word has no initials.
  EXPECT_EQ(SaveNameRules::initials("Ember Vale III"), "eviii");
  EXPECT_EQ(SaveNameRules::initials("The Long Road 3: Wild Coast"), "tlr3wc");
  EXPECT_EQ(SaveNameRules::initials("Night Harbor V"), "nhv");
  EXPECT_FALSE(SaveNameRules::initials("Quill"));
  EXPECT_EQ(SaveNameRules::droppingCompanySuffix("examplegamesinc"), "examplegames");
  // Cutting co here would leave just ab, so the name stays whole.
  EXPECT_EQ(SaveNameRules::droppingCompanySuffix("abco"), "abco");

  SaveTarget quillTarget = named("Quill");
  quillTarget.programs = {"launcher.exe"};
  const SaveNames quill = SaveNameRules::names(quillTarget);
  // The set holds the title's key and nothing else, which shows that launcher.exe added no name.
  EXPECT_EQ(quill.game, std::set<std::string>{"quill"});
  SaveTarget seriesTarget = named("Series Name: Subtitle Three");
  seriesTarget.installFolder = std::filesystem::path("/g/steamapps/common/Game");
  seriesTarget.publisherNames = {"Example Games Inc."};
  const SaveNames series = SaveNameRules::names(seriesTarget);
  // The part of a title before its colon is the series name, kept apart from the game's own names.
  EXPECT_EQ(series.series, std::set<std::string>{"seriesname"});
  // The publisher is kept with and without its company suffix, since a folder may carry either
  // form.
  EXPECT_EQ(series.publisher, (std::set<std::string>{"examplegames", "examplegamesinc"}));
  // The install folder is called Game, a name too general to point to one game, so it must not
  // become a key.
  EXPECT_FALSE(series.game.contains("game"));
  EXPECT_TRUE(SaveNameRules::names(named("Ab")).game.empty());
}

// The order of the members matters: bottle is built from root's path, so root has to be declared
// first, and it is then also destroyed last.
class SaveDiscoveryTest : public ::testing::Test {
 protected:
  TempDataRoot root;
  SaveBottle bottle{root.path()};
};

TEST_F(SaveDiscoveryTest, FindsEveryStandardFolderOfEveryUser) {
  bottle.file("users/player/Documents/My Games/Ember Vale/slot1.sav");
  bottle.file("users/player/Saved Games/Ember Vale/a.sav");
  bottle.file("users/player/AppData/Local/Ember Vale/b.sav");
  bottle.file("users/player/AppData/LocalLow/MyStudio/EVIII/c.sav");
  // EV3 is not expected below: the title's initials are eviii, and a Roman numeral is not turned
  // into a digit to find further matches.
  bottle.file("users/player/AppData/LocalLow/MyStudio/EV3/c.sav");
  bottle.file("users/player/AppData/Roaming/Ember Vale/Saves/d.sav");
  // A folder with the game's name is not taken below Microsoft here, nor below Cache in Saved
  // Games further down.
  bottle.file("users/player/AppData/Roaming/Microsoft/Ember Vale/x.sav");
  bottle.file("users/player/Documents/Ember Vale III/e.sav");
  bottle.file("users/Public/Documents/My Games/Ember Vale/p.sav");
  bottle.file("users/player/Saved Games/Cache/Ember Vale/z.sav");
  SaveTarget target = targetIn(bottle, "Ember Vale III");
  // The stem EmberVale has the key embervale, which the folders named Ember Vale share, though the
  // title ends in III. MyStudio as publisher leads to EVIII, one level deeper.
  target.programs = {"EmberVale.exe"};
  target.publisherNames = {"MyStudio"};
  const SaveScan scan = SaveDiscovery::scan(target, root.path());
  // The order ignores case: sorted by bytes, users/Public would come before users/player.
  // Roaming/Ember Vale is taken as a whole, not just its Saves folder.
  EXPECT_EQ(paths(scan.locations),
            (std::vector<std::string>{
                "users/player/AppData/Local/Ember Vale",
                "users/player/AppData/LocalLow/MyStudio/EVIII",
                "users/player/AppData/Roaming/Ember Vale",
                "users/player/Documents/Ember Vale III",
                "users/player/Documents/My Games/Ember Vale",
                "users/player/Saved Games/Ember Vale",
                "users/Public/Documents/My Games/Ember Vale",
            }));
  EXPECT_EQ(scan.locations[4].kind, K::myGames);
  EXPECT_EQ(scan.locations[6].kind, K::myGames);
  EXPECT_EQ(scan.locations[0].files, 1);
  // This is the fingerprint of an empty file list, so a scan that found files must differ from it.
  EXPECT_NE(scan.fingerprint, "cbf29ce484222325");
}

TEST_F(SaveDiscoveryTest, MatchesWindowsFolderNamesWithoutRegardToCase) {
  bottle.file("users/player/saved games/Quill/a.sav");
  bottle.file("users/player/appdata/roaming/quill/b.sav");
  bottle.file("users/player/documents/MY GAMES/Quill/c.sav");
  const SaveScan scan = SaveDiscovery::scan(targetIn(bottle, "Quill"), root.path());
  // The paths keep the spelling found on disk, not the usual Windows one, because on a
  // case-sensitive file system another spelling would not open the folder.
  EXPECT_EQ(paths(scan.locations), (std::vector<std::string>{
                                       "users/player/appdata/roaming/quill",
                                       "users/player/documents/MY GAMES/Quill",
                                       "users/player/saved games/Quill",
                                   }));
}

TEST_F(SaveDiscoveryTest, LinksOutOfTheDataRootAreReportedAndLeftAlone) {
  testing::TempDir elsewhere;
  std::filesystem::create_directories(elsewhere / "My Games/Quill");
  testing::writeFile(elsewhere / "My Games/Quill/a.sav", "x");
  std::filesystem::create_directory_symlink(elsewhere.path(), bottle.user() / "Documents");
  // A sibling of the data root whose name differs only in case is outside on Linux.
  const auto sibling = root.path().parent_path() / (root.path().filename().string() + "X");
  bottle.file("users/player/Saved Games/Quill/b.sav");
  // Making a link does not make its parent folder, so the second user's folder has to exist first.
  std::filesystem::create_directories(bottle.user("other"));
  std::filesystem::create_directory_symlink(bottle.user() / "Saved Games",
                                            bottle.user("other") / "Saved Games");
  // Documents is named by itself because the scan does not look past a link that leaves the data
  // root. The other user's Saved Games leads to a folder inside it, so that path is named down to
  // Quill.
  const SaveScan scan = SaveDiscovery::scan(targetIn(bottle, "Quill"), root.path());
  // The link inside the bottle is found, but a backup takes no link but Wine's own: it is
  // named with the folders left outside, its saves counted once, through the real folder.
  EXPECT_EQ(scan.outside,
            (std::vector<std::string>{"users \u203a player \u203a Documents",
                                      "users \u203a other \u203a Saved Games \u203a Quill"}));
  EXPECT_EQ(paths(scan.locations), std::vector<std::string>{"users/player/Saved Games/Quill"});
  (void)sibling;

  // A drive_c that leads out gives the empty scan with an empty fingerprint.
  SaveBottle away(root.path(), "b2");
  // A link can't be made where a folder already stands, so the real drive_c goes first.
  std::filesystem::remove_all(away.driveC());
  std::filesystem::create_directory_symlink(elsewhere.path(), away.driveC());
  SaveTarget target = targetIn(away, "Quill");
  const SaveScan outside = SaveDiscovery::scan(target, root.path());
  EXPECT_TRUE(outside.locations.empty());
  EXPECT_TRUE(outside.fingerprint.empty());
}

// Real lies inside the same bottle, so it is the link itself and not the place it leads to that
// keeps the folder out.
TEST_F(SaveDiscoveryTest, ASaveFolderThatIsALinkIsNeverTaken) {
  bottle.file("users/player/Real/a.sav");
  bottle.folder("users/player/Saved Games");
  std::filesystem::create_directory_symlink(bottle.user() / "Real",
                                            bottle.user() / "Saved Games/Quill");
  EXPECT_TRUE(SaveDiscovery::scan(targetIn(bottle, "Quill"), root.path()).locations.empty());
}

TEST_F(SaveDiscoveryTest, SteamUserdataAccountsOfDigitsOnlyAndSteamCloud) {
  const std::string userdata = "Program Files (x86)/Steam/userdata/";
  bottle.file(userdata + "0/440/a.sav");
  bottle.file(userdata + "123/440/b.sav");
  bottle.file(userdata + "123 (copy)/440/c.sav");
  // This file is what marks the game as using Steam Cloud. The .bak file next to it is an ordinary
  // file and gives account 456 its count of 1.
  bottle.file(userdata + "456/440/remotecache.vdf");
  bottle.file(userdata + "456/440/REMOTECACHE.VDF.bak");
  // A two-letter title gives no name keys, so the folders below can be found through the app ID
  // alone. Account 0 is left out though it is all digits, and "123 (copy)" because it is not.
  SaveTarget target = targetIn(bottle, "Zz");
  target.steamAppID = 440;
  const SaveScan scan = SaveDiscovery::scan(target, root.path());
  EXPECT_TRUE(scan.steamCloud);
  EXPECT_EQ(paths(scan.locations),
            (std::vector<std::string>{"Program Files (x86)/Steam/userdata/123/440",
                                      "Program Files (x86)/Steam/userdata/456/440"}));
  EXPECT_EQ(scan.locations[1].files, 1);  // remotecache.vdf itself is not counted
  // An app ID of 0 stands for no Steam game and must not be looked up as a folder name.
  target.steamAppID = 0;
  EXPECT_TRUE(SaveDiscovery::scan(target, root.path()).locations.empty());
}

TEST_F(SaveDiscoveryTest, SharedFoldersAreMarkedWithinOneBottleOnly) {
  bottle.file("users/player/Saved Games/Shared/a.sav");
  SaveBottle second(root.path(), "b2");
  second.file("users/player/Saved Games/Shared/a.sav");
  SaveTarget one = targetIn(bottle, "Shared");
  SaveTarget two = targetIn(bottle, "Shared");
  two.game = GameID{"other"};
  two.title = "Other Title";
  // The title doesn't match the folder, so the second game finds it through this product name.
  // Both games then hold one folder, and each lists the other's title in sharedWith.
  two.productNames = {"Shared"};
  SaveTarget three = targetIn(second, "Shared");
  // The third game has the same relative path as the first two, so the bottle is what keeps it
  // from being marked as shared.
  three.bottle = bottleNamed("b2");
  three.game = GameID{"third"};
  const auto scans = SaveDiscovery::scan({one, two, three}, root.path());
  ASSERT_EQ(scans[0].locations.size(), 1u);
  EXPECT_EQ(scans[0].locations[0].sharedWith, std::vector<std::string>{"Other Title"});
  EXPECT_EQ(scans[1].locations[0].sharedWith, std::vector<std::string>{"Shared"});
  EXPECT_FALSE(scans[2].locations[0].sharedWith);
}

TEST_F(SaveDiscoveryTest, EnvironmentScanSkipsCoveredFolders) {
  bottle.file("users/player/Saved Games/Foo/a.sav");
  bottle.file("users/player/Saved Games/Foobar/a.sav");
  bottle.file("users/player/Documents/My Games/Bar/a.sav");
  bottle.file("users/player/Documents/My Games/Music/a.sav");
  auto scanWith = [&](std::vector<std::string> covered) {
    return paths(SaveDiscovery::environmentScan(bottle.prefix(), bottleNamed("b1"), "Env", covered,
                                                root.path())
                     .locations);
  };
  EXPECT_EQ(scanWith({"users/player/saved games/foo"}),
            (std::vector<std::string>{"users/player/Documents/My Games/Bar",
                                      "users/player/Saved Games/Foobar"}));
  // Cover works in both directions: a game that holds just Foo/profiles also takes Foo out of the
  // list, since backing up Foo would take in that game's saves again.
  EXPECT_EQ(scanWith({"users/player/saved games/foo/profiles"}),
            (std::vector<std::string>{"users/player/Documents/My Games/Bar",
                                      "users/player/Saved Games/Foobar"}));
  // Foo, Foobar and Bar are found. The fourth folder, Music, is missing even with nothing covered,
  // because its name is skipped.
  EXPECT_EQ(scanWith({}).size(), 3u);
}

TEST(SaveDiscoveryNesting, ParentsWinAndTheFirstCaseIsKept) {
  // The child stands before its parent here, so the result can't depend on parents being listed
  // first. Of the two spellings of the parent, the earlier one stays.
  const auto kept = SaveDiscovery::droppingNested({{.relativePath = "users/a/Roaming/Game/Saves"},
                                                  {.relativePath = "users/a/Roaming/Game"},
                                                  {.relativePath = "users/a/roaming/game"}});
  EXPECT_EQ(paths(kept), std::vector<std::string>{"users/a/Roaming/Game"});
}

class SaveFilesTest : public ::testing::Test {
 protected:
  TempDataRoot root;
  SaveBottle bottle{root.path()};
  SaveScan measured(std::vector<SaveLocation> found) {
    SaveScan scan{.target = testing::saveTarget("M")};
    const auto held = SaveWay::openBottle(bottle.prefix());
    // An ASSERT macro returns without a value and so can't be used in a function that returns a
    // scan. The check after it keeps a failed open from being dereferenced.
    EXPECT_TRUE(held);
    if (held) SaveFiles::measure(found, held->driveC, root.path() / "home", scan);
    return scan;
  }
};

// What a restore's safety backup measures is what the backup will reach: a folder on the way
// turned into a link out of the bottle since the scan is named as outside, and none of the
// files it leads to are counted as this game's.
TEST_F(SaveFilesTest, AFolderWhoseWayLeadsOutOfTheBottleIsNamedNotMeasured) {
  // The second bottle shares the data root with the first, so the link below never leaves the data
  // root. Measuring has the tighter bound: it has to stay inside the one bottle.
  SaveBottle other{root.path(), "b2"};
  other.file("users/player/Saved Games/Quill/slot.sav", "another bottle's save");
  bottle.file("users/player/AppData/Roaming/Quill/slot.sav", "mine");
  std::filesystem::create_directory_symlink(other.driveC() / "users/player/Saved Games",
                                            bottle.user() / "Saved Games");
  const SaveScan scan = measured({{.kind = K::savedGames,
                                   .relativePath = "users/player/Saved Games/Quill"},
                                  {.kind = K::appDataRoaming,
                                   .relativePath = "users/player/AppData/Roaming/Quill"}});
  EXPECT_EQ(paths(scan.locations),
            std::vector<std::string>{"users/player/AppData/Roaming/Quill"});
  // leftOut is for folders that were reached but not walked whole; one that can't be reached
  // inside the bottle goes to outside instead.
  EXPECT_TRUE(scan.leftOut.empty());
  EXPECT_EQ(scan.outside,
            std::vector<std::string>{"users \u203a player \u203a Saved Games \u203a Quill"});
}

TEST_F(SaveFilesTest, WalkSkipsWhatTheRulesSkipAndNeverFollowsLinks) {
  bottle.file("loc/.DS_Store");
  bottle.file("loc/Logs/a.sav");
  bottle.file("loc/Shader Cache/a.sav");
  bottle.file("loc/crash.dmp");
  bottle.file("loc/TRACE.ETL");
  bottle.file("loc/.hidden.sav", "12");
  bottle.file("loc/log.txt", "123");
  bottle.file("elsewhere/big.sav");
  std::filesystem::create_symlink(bottle.driveC() / "elsewhere/big.sav",
                                  bottle.driveC() / "loc/link.sav");
  const SaveScan scan = measured({{.relativePath = "loc"}});
  ASSERT_EQ(scan.locations.size(), 1u);
  // What remains is .hidden.sav with 2 bytes and log.txt with 3: a leading dot or the word log in
  // a file's name is not enough to skip it. Logs and Shader Cache are skipped as whole folders,
  // and TRACE.ETL whatever its case.
  EXPECT_EQ(scan.locations[0].files, 2);
  EXPECT_EQ(scan.locations[0].bytes, 5);

  bottle.file("only/.DS_Store");
  bottle.file("only/Logs/x.sav");
  // A folder with nothing but skipped files disappears from the result. It isn't in leftOut
  // either, since nothing worth keeping was left behind.
  const SaveScan dropped = measured({{.relativePath = "only"}});
  EXPECT_TRUE(dropped.locations.empty());
  EXPECT_TRUE(dropped.leftOut.empty());
  EXPECT_EQ(dropped.fingerprint, "cbf29ce484222325");
}

TEST_F(SaveFilesTest, DepthAndFileLimitsMarkTheWalkIncomplete) {
  std::filesystem::path deep = "deep";
  for (int level = 0; level < 16; ++level) deep /= "d";
  bottle.file(deep / "ok.sav");
  SaveScan scan = measured({{.relativePath = "deep"}});
  ASSERT_EQ(scan.locations.size(), 1u);
  // This file lies 17 folders below deep, one past the limit. The whole location then moves to
  // leftOut, and its count of 1 is ok.sav, the file still within reach.
  bottle.file(deep / "d/too.sav");
  scan = measured({{.relativePath = "deep"}});
  EXPECT_TRUE(scan.locations.empty());
  ASSERT_EQ(scan.leftOut.size(), 1u);
  EXPECT_EQ(scan.leftOut[0].files, 1);

  for (int i = 0; i < 3; ++i) bottle.file("many/f" + std::to_string(i));
  SaveFiles::Walk exact{.limit = 3};
  SaveFiles::walk(bottle.driveC() / "many", exact, [](const auto&, const auto&) {});
  EXPECT_TRUE(exact.complete);
  // Three files just fill the limit of 3. A fourth entry, even an empty folder, makes the walk
  // incomplete.
  bottle.folder("many/z");
  SaveFiles::Walk over{.limit = 3};
  SaveFiles::walk(bottle.driveC() / "many", over, [](const auto&, const auto&) {});
  EXPECT_FALSE(over.complete);
  EXPECT_EQ(SaveFiles::maxFiles, 100'000);
  EXPECT_EQ(SaveFiles::maxDepth, 16);
}

TEST_F(SaveFilesTest, FingerprintFollowsTheFilesNotTheListingOrder) {
  bottle.file("fp/b.sav", "1");
  bottle.file("fp/a.sav", "22");
  const std::string first = measured({{.relativePath = "fp"}}).fingerprint;
  EXPECT_EQ(measured({{.relativePath = "fp"}}).fingerprint, first);
  // The contents and the size stay the same, so the modification time alone has to change the
  // fingerprint.
  bottle.file("fp/a.sav", "22", 1'700'000'001);
  EXPECT_NE(measured({{.relativePath = "fp"}}).fingerprint, first);
  EXPECT_EQ(SaveFiles::fingerprint({}), "cbf29ce484222325");
  // A file enters the fingerprint as its path, size and time, split by tabs. Times are cut to
  // whole seconds and not rounded: 9.9 becomes 9.
  EXPECT_EQ(SaveFiles::fingerprintLine("loc", "a/b", {.size = 3, .modified = Date::fromUnixSeconds(9.9)}),
            "loc/a/b\t3\t9");
}

TEST_F(SaveFilesTest, ReachComparesRealPathsExactly) {
  bottle.folder("inside");
  bottle.file("plain");
  testing::TempDir elsewhere;
  const auto c = bottle.driveC();
  std::filesystem::create_directory_symlink(c / "inside", c / "toInside");
  std::filesystem::create_directory_symlink(elsewhere.path(), c / "toOutside");
  std::filesystem::create_directory_symlink(c / "missing", c / "broken");
  std::filesystem::create_directory_symlink(root.path(), c / "toRoot");
  // The data root's name in another case is another folder.
  auto upper = root.path().filename().string();
  // toupper is undefined for negative values, which a plain char can hold, hence the cast.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const auto twin = root.path().parent_path() / upper;
  std::filesystem::create_directories(twin);
  std::filesystem::create_directory_symlink(twin, c / "toTwin");
  // A link may lead anywhere in the data root, the root itself included. A broken link counts as
  // outside, because where it leads can't be confirmed, while a file or a missing name is none.
  const std::pair<const char*, SaveFiles::Reach> cases[] = {
      {"inside", SaveFiles::Reach::folder},   {"toInside", SaveFiles::Reach::folder},
      {"toOutside", SaveFiles::Reach::outside}, {"broken", SaveFiles::Reach::outside},
      {"toRoot", SaveFiles::Reach::folder},   {"plain", SaveFiles::Reach::none},
      {"toTwin", SaveFiles::Reach::outside},  {"nothing", SaveFiles::Reach::none},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(SaveFiles::reach(c / name, root.path()), expected) << name;
  }
  // The twin stands beside the data root and not in it, so it has to be removed by hand. The loop
  // above uses EXPECT, so a mismatch doesn't stop the test before this line.
  std::filesystem::remove_all(twin);
  // The parent of drive_c lies in the data root, yet a step of .. is refused, so a path can't
  // climb out of the drive. No steps at all means the drive itself.
  EXPECT_EQ(SaveFiles::reach(std::vector<std::string>{".."}, c, root.path()),
            SaveFiles::Reach::none);
  EXPECT_EQ(SaveFiles::reach(std::vector<std::string>{}, c, root.path()),
            SaveFiles::Reach::folder);
  EXPECT_EQ(SaveFiles::subfolders(c, root.path()),
            (std::vector<std::string>{"inside", "toInside", "toRoot", "users"}));
  // Without a data root there is nothing to check a link against, so no link is listed; toInside
  // and toRoot drop out.
  EXPECT_EQ(SaveFiles::subfolders(c, std::nullopt), (std::vector<std::string>{"inside", "users"}));
}

}  // namespace
}  // namespace ombrel
