/*
 * Checks how Battle.net games in a bottle are found, from small pieces up to whole scans. The
 * first tests query the titles table, and the next ones hand installs() bytes built in memory, so
 * the record rules show without a disk. The fixture then lays out a temporary bottle with a linked
 * C drive, where its tests put programs and a product database before they call games() or
 * playRegions(). That order matters, because a record whose folder or program is absent yields no
 * game.
 */
#include "stores/battlenet_discovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compat/exe_finder.h"
#include "stores/battlenet_titles.h"
#include "support/battlenet_database.h"
#include "support/test_support.h"

namespace ombrel::BattlenetDiscovery {
namespace {

namespace fs = std::filesystem;
using testing::writeFile;

using testing::BattlenetDatabase::database;
using testing::BattlenetDatabase::field;
using testing::BattlenetDatabase::number;
using testing::BattlenetDatabase::record;

// ---- The titles table -------------------------------------------------------------------

TEST(BattlenetTitles, LookupsByCodeOrInstallId) {
  // The count pins the size of the table, so adding or removing a title there means changing this
  // number too.
  EXPECT_EQ(BattlenetTitles::all().size(), 17u);
  EXPECT_EQ(BattlenetTitles::title("pro")->title, "Overwatch");
  // Codes match without regard to case, but the row that comes back keeps the table's spelling:
  // "PRO" gives "Pro".
  EXPECT_EQ(BattlenetTitles::title("PRO")->code, "Pro");
  EXPECT_EQ(BattlenetTitles::title(std::nullopt, "prometheus")->code, "Pro");
  // An empty code counts as no code, and a code the table lacks doesn't end the search: both fall
  // through to the install id.
  EXPECT_EQ(BattlenetTitles::title("", "hs_beta")->code, "WTCG");
  EXPECT_EQ(BattlenetTitles::title("unknown", "s2")->code, "S2");
  EXPECT_EQ(BattlenetTitles::title("", ""), std::nullopt);
  EXPECT_EQ(BattlenetTitles::title(std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(BattlenetTitles::title("nothing"), std::nullopt);

  auto cod = BattlenetTitles::title("odin");
  ASSERT_TRUE(cod);
  EXPECT_EQ(cod->verdict, CompatVerdict::wontRun);
  EXPECT_EQ(cod->antiCheats, std::vector<AntiCheat>{AntiCheat::ricochet()});
  // A row may list no programs, so code that uses exes can't count on a first element.
  EXPECT_TRUE(cod->exes.empty());
  EXPECT_TRUE(BattlenetTitles::title("Fen")->dx12Only);
}

TEST(BattlenetTitles, ProgramByFileName) {
  // The lookup takes a bare file name and gives the path inside the install folder in the table's
  // spelling: "wow.exe" becomes "_retail_/Wow.exe".
  EXPECT_EQ(BattlenetTitles::program("WoW", "wow.exe"), "_retail_/Wow.exe");
  EXPECT_EQ(BattlenetTitles::program("d3", "Diablo III.exe"), "Diablo III.exe");
  EXPECT_EQ(BattlenetTitles::program("d3", "diablo iii64.exe"), "x64/Diablo III64.exe");
  EXPECT_EQ(BattlenetTitles::program("WoW", "other.exe"), std::nullopt);
  EXPECT_EQ(BattlenetTitles::program("WoW", std::nullopt), std::nullopt);
  EXPECT_EQ(BattlenetTitles::program("nothing", "Wow.exe"), std::nullopt);
}

// ---- Install records --------------------------------------------------------------------

TEST(BattlenetInstalls, FieldsByTheirPaths) {
  // A record holds the install id, the code, the folder and the region, in that order. The region
  // "EU" comes back in lower case, while "usa" is dropped and its record is kept.
  const auto bytes = database({
      record({"prometheus", "Pro", "C:\\Program Files (x86)\\Overwatch", "EU"}),
      // No code field: the first text that names a known title is the code.
      record({"wow", std::nullopt, "D:/Games/World of Warcraft", "usa"}),
      // A code of 33 characters or with a space is not taken; no title names them.
      record({"a", std::string(33, 'x'), "C:\\A", std::nullopt}),
      record({"b", "has space", "C:\\B", std::nullopt}),
      // The Windows path found deeper when the settings hold none.
      field(1, "deep") + field(2, "Deep") + field(3, field(1, "not a path")) +
          field(4, field(6, field(9, "D:\\Deep\\Folder"))),
      // No Windows path at all: not an install.
      record({"c", "C", "relative\\path", "eu"}),
  });
  // Six records go in and five come out, in database order. The second takes its code from the
  // install id and keeps that spelling, "wow"; the table's "WoW" comes in later, when games are
  // built.
  EXPECT_EQ(installs(bytes), (std::vector<Install>{
                                 {"prometheus", "Pro", "C:\\Program Files (x86)\\Overwatch", "eu"},
                                 {"wow", "wow", "D:/Games/World of Warcraft", std::nullopt},
                                 {"a", std::nullopt, "C:\\A", std::nullopt},
                                 {"b", std::nullopt, "C:\\B", std::nullopt},
                                 {"deep", "Deep", "D:\\Deep\\Folder", std::nullopt},
                             }));
}

TEST(BattlenetInstalls, OnlyNestedMessagesAreRecords) {
  // The number, the path at the top level and the message without texts are passed over, and the
  // record after them is still found. A path alone must not pass for an install.
  std::string bytes = number(1, 3) + field(2, "C:\\a plain text at the top") +
                      field(3, std::string("\x08\x01", 2)) +  // a message without texts
                      field(4, record({"x", "Pro", "C:\\X", std::nullopt}));
  EXPECT_EQ(installs(std::vector<std::uint8_t>(bytes.begin(), bytes.end())),
            (std::vector<Install>{{"x", "Pro", "C:\\X", std::nullopt}}));
  // In protobuf's wire format the first byte opens field 1 with a length and the second promises
  // 16 bytes, but just the four of "only" follow. A length past the end has to give an empty list.
  const std::string broken = "\x0a\x10only";
  EXPECT_TRUE(installs(std::vector<std::uint8_t>(broken.begin(), broken.end())).empty());
}

// ---- Scans ------------------------------------------------------------------------------

class BattlenetScan : public ::testing::Test {
 protected:
  BattlenetScan() {
    // The finder's cache outlives a single test, so a result remembered from an earlier bottle
    // could otherwise answer for this one.
    ExeFinder::clearCache();
    // Links in the temporary folder's own path are resolved here, so bottle_ has none above it
    // that a fence could take for a way out.
    real_ = fs::canonical(dir_.path());
    bottle_ = real_ / "bottle";
    fs::create_directories(bottle_ / "dosdevices");
    fs::create_directories(bottle_ / "drive_c");
    // The target is relative to dosdevices, as in a Wine prefix, so "C:\Games\A" in a record leads
    // to drive_c/Games/A.
    fs::create_symlink("../drive_c", bottle_ / "dosdevices/c:");
  }
  // Copying by iterators keeps zero bytes, which a C string would end at.
  void writeDatabase(const std::vector<std::uint8_t>& bytes) {
    writeFile(bottle_ / productDatabase, std::string(bytes.begin(), bytes.end()));
  }
  // "MZ" is how a Windows executable begins; these scans need no more of a program than that and
  // its path.
  void program(const std::string& relative) { writeFile(bottle_ / "drive_c" / relative, "MZ"); }
  // Keeps the order of the scan, so comparing the result checks the sorting along with the ids.
  std::vector<std::string> ids(const std::vector<DiscoveredGame>& games) {
    std::vector<std::string> out;
    for (const auto& game : games) out.push_back(game.id.rawValue);
    return out;
  }

  testing::TempDir dir_;
  // The parent of the bottle, where the fence test puts files that must lie outside it.
  fs::path real_;
  fs::path bottle_;
};

TEST_F(BattlenetScan, HandMadeDatabase) {
  const fs::path sample = testing::sourceDir() / "tests/fixtures/battlenet/product.db";
  // copy_file makes no folders, so the parent has to exist first.
  fs::create_directories((bottle_ / productDatabase).parent_path());
  fs::copy_file(sample, bottle_ / productDatabase);
  program("Program Files (x86)/Overwatch/_retail_/Overwatch.exe");
  program("Program Files (x86)/Overwatch Test/_retail_/Overwatch.exe");
  program("Program Files (x86)/World of Warcraft/_Retail_/WOW.exe");
  program("Games/Some Indie Game/Indie.exe");
  program("Program Files (x86)/Battle.net/Battle.net.exe");

  auto games = BattlenetDiscovery::games(bottle_);
  // The id holds the code in lower case ("Pro" gives "bnet:pro"), while the launch method below
  // keeps the code's own spelling. Overwatch Test and Battle.net have programs on disk too, but
  // yield no game.
  ASSERT_EQ(ids(games), (std::vector<std::string>{"bnet:pro", "bnet:xyz1", "bnet:wow"}));
  EXPECT_EQ(games[0].title, "Overwatch");
  EXPECT_EQ(games[0].launch, LaunchMethod::battlenet("Pro"));
  EXPECT_EQ(games[0].processNames, std::vector<std::string>{"Overwatch.exe"});
  EXPECT_EQ(games[0].installDir, HostPath::inBottle("drive_c/Program Files (x86)/Overwatch"));
  EXPECT_FALSE(games[0].hasMacVersion);

  // The table has no row for this code, so the title is the install folder's name and the program
  // is the one found inside it.
  EXPECT_EQ(games[1].title, "Some Indie Game");
  EXPECT_EQ(games[1].launch, LaunchMethod::battlenet("XYZ1"));
  EXPECT_EQ(games[1].processNames, std::vector<std::string>{"Indie.exe"});
  EXPECT_FALSE(games[1].hasMacVersion);

  // Found by its install id alone; the table's code and title, the program as spelled on disk.
  EXPECT_EQ(games[2].title, "World of Warcraft");
  EXPECT_EQ(games[2].launch, LaunchMethod::battlenet("WoW"));
  EXPECT_EQ(games[2].processNames, std::vector<std::string>{"WOW.exe"});
  // The table knows its Mac client, which is no version for this system.
  EXPECT_FALSE(games[2].hasMacVersion);
  for (const auto& game : games) {
    EXPECT_EQ(game.sizeBytes, std::nullopt);
    EXPECT_EQ(game.buildKey, std::nullopt);
    EXPECT_FALSE(game.updating);
  }

  EXPECT_EQ(playRegions(bottle_), (std::set<std::string>{"cn", "eu", "us"}));
  // The bottle's id picks the prefix, so the same product installed in both bottles keeps two
  // distinct ids.
  EXPECT_EQ(ids(BattlenetDiscovery::games(bottle_, BottleID::battlenetCN())),
            (std::vector<std::string>{"bnet-cn:pro", "bnet-cn:xyz1", "bnet-cn:wow"}));
}

TEST_F(BattlenetScan, SkippedRecordsLeaveNoGame) {
  program("Agent/Agent.exe");
  program("Games/A/a.exe");
  program("Games/File");
  // The first three records name a folder that exists and holds a program, so a missing folder
  // can't be why they yield nothing.
  writeDatabase(database({
      record({"x", "Agent", "C:\\Agent", std::nullopt}),
      record({"BNA", "Other", "C:\\Agent", std::nullopt}),
      record({"y", "battle.net", "C:\\Agent", std::nullopt}),
      record({std::nullopt, std::nullopt, "C:\\Games\\A", std::nullopt}),  // no code
      record({"z", "Pro", "C:\\Games\\Missing", std::nullopt}),
      record({"z", "Pro", "C:\\Games\\File", std::nullopt}),  // a file, not a folder
      record({"w", "Empty", "C:\\Games\\Empty", std::nullopt}),
  }));
  // Unlike Missing, this folder is there but holds no program, which is a separate reason to skip
  // a record.
  fs::create_directories(bottle_ / "drive_c/Games/Empty");
  EXPECT_TRUE(BattlenetDiscovery::games(bottle_).empty());
}

// "Pro" and "pro" are one product, since both would become the id "bnet:pro". The later record is
// dropped, so ids stay unique.
TEST_F(BattlenetScan, FirstRecordOfAProductWins) {
  program("Games/First/_retail_/Overwatch.exe");
  program("Games/Second/_retail_/Overwatch.exe");
  writeDatabase(database({
      record({"prometheus", "Pro", "C:\\Games\\First", std::nullopt}),
      record({"prometheus", "pro", "C:\\Games\\Second", std::nullopt}),
  }));
  auto games = BattlenetDiscovery::games(bottle_);
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].installDir, HostPath::inBottle("drive_c/Games/First"));
}

TEST_F(BattlenetScan, KnownTitleWithItsProgramsMissingAsksTheExeFinder) {
  // The installer is here to be passed over: the finder has to choose DiabloFour.exe, while the
  // title still comes from the table.
  program("Games/Diablo/Setup.exe");
  program("Games/Diablo/DiabloFour.exe");
  writeDatabase(database({record({"fenris", "Fen", "C:\\Games\\Diablo", std::nullopt})}));
  auto games = BattlenetDiscovery::games(bottle_);
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].title, "Diablo IV");
  EXPECT_EQ(games[0].processNames, std::vector<std::string>{"DiabloFour.exe"});
}

TEST_F(BattlenetScan, OverwatchsKnownFolderWithoutADatabase) {
  EXPECT_TRUE(BattlenetDiscovery::games(bottle_).empty());
  fs::create_directories(bottle_ / "drive_c/Program Files (x86)/overwatch/_retail_");
  EXPECT_TRUE(BattlenetDiscovery::games(bottle_).empty()) << "the folder without its program";
  // The empty folder goes first; otherwise, where case matters, _retail_ and _RETAIL_ would stand
  // side by side.
  fs::remove(bottle_ / "drive_c/Program Files (x86)/overwatch/_retail_");
  // The spelling differs from the known path on purpose: the match ignores case, and installDir
  // below keeps the name found on disk.
  program("Program Files (x86)/overwatch/_RETAIL_/Overwatch.exe");
  auto games = BattlenetDiscovery::games(bottle_);
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].id, GameID{"bnet:pro"});
  EXPECT_EQ(games[0].title, "Overwatch");
  EXPECT_EQ(games[0].processNames, std::vector<std::string>{"Overwatch.exe"});
  EXPECT_EQ(games[0].installDir, HostPath::inBottle("drive_c/Program Files (x86)/overwatch"));
}

TEST_F(BattlenetScan, SortedByTitleWithoutRegardToCase) {
  program("Games/dgame/game.exe");
  program("Games/WoW/_retail_/Wow.exe");
  // Neither database order nor a plain byte comparison gives the expected result, since 'W' sorts
  // before 'd' in ASCII.
  writeDatabase(database({
      record({"wow", "WoW", "C:\\Games\\WoW", std::nullopt}),
      record({"d", "DGAME", "C:\\Games\\dgame", std::nullopt}),
  }));
  auto games = BattlenetDiscovery::games(bottle_);
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(games[0].title, "dgame");
  EXPECT_EQ(games[1].title, "World of Warcraft");
}

TEST_F(BattlenetScan, InsideAFenceNothingLeadsOutside) {
  ScanFence fence{bottle_.native()};
  writeFile(real_ / "outside/Game/game.exe", "MZ");
  // There are two ways out of the bottle: a drive letter that points elsewhere, and below it a
  // link within drive C.
  fs::create_symlink(real_ / "outside", bottle_ / "dosdevices/d:");
  program("Games/Inside/inside.exe");
  // The Games folder exists by now because the program above was written into it; create_symlink
  // wouldn't make it.
  fs::create_symlink(real_ / "outside/Game", bottle_ / "drive_c/Games/Linked");
  const auto bytes = database({
      record({"a", "Inside", "C:\\Games\\Inside", "eu"}),
      record({"b", "Outside", "D:\\Game", "us"}),
      record({"c", "Linked", "C:\\Games\\Linked", "kr"}),
  });
  writeDatabase(bytes);
  // An imported bottle still uses the plain "bnet:" prefix.
  EXPECT_EQ(ids(BattlenetDiscovery::games(bottle_, *BottleID::import("other"), fence)),
            std::vector<std::string>{"bnet:inside"});
  // The same tree without a fence gives all three, which shows that the fence drops the other two
  // and not a broken path.
  EXPECT_EQ(BattlenetDiscovery::games(bottle_).size(), 3u);

  // The database itself behind a link outside: not read.
  fs::remove(bottle_ / productDatabase);
  writeFile(real_ / "outside/product.db", std::string(bytes.begin(), bytes.end()));
  fs::create_symlink(real_ / "outside/product.db", bottle_ / productDatabase);
  // The unfenced call below reads the same link successfully, so the empty set here is the fence's
  // doing.
  EXPECT_TRUE(playRegions(bottle_, fence).empty());
  EXPECT_EQ(playRegions(bottle_), (std::set<std::string>{"eu", "kr", "us"}));
  EXPECT_TRUE(BattlenetDiscovery::games(bottle_, *BottleID::import("other"), fence).empty());
}

// The first path is the product database; the second is the parent of the Overwatch folder that a
// scan tries without one. The function just builds paths, so "/b" needn't exist.
TEST(BattlenetSources, DatabaseAndProgramFiles) {
  EXPECT_EQ(sources("/b"),
            (std::vector<fs::path>{"/b/drive_c/ProgramData/Battle.net/Agent/product.db",
                                   "/b/drive_c/Program Files (x86)"}));
}

}  // namespace
}  // namespace ombrel::BattlenetDiscovery
