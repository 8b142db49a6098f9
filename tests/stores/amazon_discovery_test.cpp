/*
 * Tests how Amazon's games are found from the SQLite install tables of a bottle's user profiles.
 * Each test writes real database files, and the discovery reads their rows, turns them into
 * installs, checks the folders on disk and takes the program from the game's fuel file. Much of
 * the suite is about input that must be refused: damaged files, links, and small databases whose
 * rows grow huge when read. A refused database gives no games but leaves an event in the log,
 * whereas a missing one is silent.
 */
#include "stores/amazon_discovery.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "store_bottle.h"
#include "support/data_root.h"
#include "support/logged_events.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using SQLiteSnapshot::Value;
using testing::StoreBottle;

class AmazonBottle : public ::testing::Test {
 protected:
  // The refusals are logged, into a data root of the test's own.
  testing::TempDataRoot root_;
  StoreBottle bottle_;
  std::optional<testing::ScopedEnv> tmpdir_;
  // Temporary files made through TMPDIR land in the bottle's own temp folder. tmpdir_ is declared
  // after bottle_ and so is destroyed first, while that folder still exists.
  void SetUp() override { tmpdir_.emplace("TMPDIR", bottle_.temp().path().string()); }

  // The client's install table, in the client's own column spelling.
  void database(const std::string& user, const std::vector<std::string>& inserts) {
    // Each string in inserts is the value list of one row, in the order Id, ProductId,
    // InstallDirectory, ProductTitle, Installed. The connection is closed before the function
    // returns, so a following games() call meets a finished file.
    const fs::path file = bottle_ / "drive_c/users" / user / AmazonDiscovery::databasePath;
    fs::create_directories(file.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string sql =
        "CREATE TABLE DbSet (Id TEXT, ProductId TEXT, InstallDirectory TEXT, ProductTitle TEXT,"
        " Installed INTEGER);";
    for (const auto& insert : inserts) sql += "INSERT INTO DbSet VALUES (" + insert + ");";
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
  }
  std::vector<DiscoveredGame> games() {
    return AmazonDiscovery::games(bottle_.path(), BottleID(Store::amazon));
  }
};

// Small files that would expand to gigabytes of text if read without limits.
struct HostileDatabase {
  std::string name;
  std::string sql;  // made from one valid install row of the game in C:\Games\A
  std::string reason;
};

// A quoted SQL text literal of the given number of characters.
std::string pad(std::size_t bytes) { return "'" + std::string(bytes, 'x') + "'"; }

// Rows with distinct ids that all name the same installed game folder. One transaction around them
// spares a commit for each row, which matters at 10000 rows.
std::string installRows(int count) {
  std::string sql = "BEGIN;";
  for (int i = 0; i < count; ++i) {
    sql +=
        "INSERT INTO DbSet VALUES ('id" + std::to_string(i) + "', NULL, 'C:\\Games\\A', 'A', 1);";
  }
  return sql + "COMMIT;";
}

const std::string table =
    "CREATE TABLE DbSet (Id TEXT, ProductId TEXT, InstallDirectory TEXT, ProductTitle TEXT, "
    "Installed INTEGER);";

// An empty reason means that the logged reason isn't checked. Read in full, the first file's
// padding alone would be 10000 * 100000 bytes, about 1 GB, and the last one's 1000 * 40000 bytes,
// about 40 MB.
const HostileDatabase hostileDatabases[] = {
    // A 388 KB file: the default is kept once in the schema and read for every row.
    {"HugeDefaultOnManyRows",
     table + installRows(10000) + "ALTER TABLE DbSet ADD COLUMN Pad TEXT DEFAULT " + pad(100000) +
         ";",
     ""},
    {"OneMegabyteDefault",
     table + installRows(3) + "ALTER TABLE DbSet ADD COLUMN Pad TEXT DEFAULT " + pad(1 << 20) + ";",
     ""},
    // Each value under SQLite's own limit, all of them together far past the total.
    {"ManyRowsJustUnderTheValueLimit",
     table + installRows(1000) + "ALTER TABLE DbSet ADD COLUMN Pad TEXT DEFAULT " + pad(40000) +
         ";",
     "tooLarge"},
};

// GoogleTest finds this by argument-dependent lookup and prints the short name in messages, where
// it would otherwise dump the object's bytes.
void PrintTo(const HostileDatabase& file, std::ostream* out) { *out << file.name; }

class AmazonHostileDatabase : public AmazonBottle,
                              public ::testing::WithParamInterface<HostileDatabase> {
 protected:
  testing::TempDataRoot root_;
};

TEST_P(AmazonHostileDatabase, GivesNoGamesAndSaysSo) {
  // The folder the rows name holds a program, so a database that was read after all would yield a
  // game and fail the test.
  bottle_.program("Games/A/a.exe");
  const fs::path file = bottle_ / "drive_c/users/player" / AmazonDiscovery::databasePath;
  fs::create_directories(file.parent_path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, GetParam().sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
      << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
  // Shows that the file on disk stays below 2 MiB; the size comes from reading the rows.
  ASSERT_LT(fs::file_size(file), 2u << 20);

  EXPECT_TRUE(games().empty());
  auto logged = testing::loggedEvents("library", "amazon.database-unread");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].value("database", ""), file.string());
  if (!GetParam().reason.empty()) {
    EXPECT_EQ(logged[0].value("reason", ""), GetParam().reason);
  }
}

// The names become part of the test names, so they may hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, AmazonHostileDatabase, ::testing::ValuesIn(hostileDatabases),
                         [](const ::testing::TestParamInfo<HostileDatabase>& case_) {
                           return case_.param.name;
                         });

TEST_F(AmazonBottle, AGeneratedColumnIsCutAtTheLengthLimit) {
  const fs::path file = bottle_.temp() / "generated.sqlite";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // A generated column is virtual unless declared STORED: the inserts save the ids alone, and the
  // text is computed when a row is read.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE DbSet (Id TEXT, Pad TEXT GENERATED ALWAYS AS "
                         "(printf('%.*c', 50000000, 'x')));"
                         "INSERT INTO DbSet (Id) VALUES ('a'), ('b'), ('c');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // 150 MB of text without the limit; now each value stops at it.
  auto rows = SQLiteSnapshot::rows(AmazonDiscovery::table, file);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 3u);
  for (const auto& row : *rows) {
    // The key is "pad" although the column was declared "Pad": rows carry lowercased column names.
    EXPECT_LE(row.at("pad").string()->size(), std::size_t{SQLiteSnapshot::lengthLimit});
  }
}

TEST_F(AmazonBottle, AMissingDatabaseIsNoFailureToLog) {
  testing::TempDataRoot root;
  EXPECT_TRUE(games().empty());
  EXPECT_TRUE(testing::loggedEvents("library", "amazon.database-unread").empty());
}

TEST_F(AmazonBottle, DatabasesOfEveryProfileWithPlayerAlwaysAmongThem) {
  const fs::path users = bottle_ / "drive_c/users";
  const auto db = [&](const std::string& user) {
    return users / user / AmazonDiscovery::databasePath;
  };
  // The users folder doesn't exist yet, and player's database is still listed.
  EXPECT_EQ(AmazonDiscovery::databases(bottle_.path()), std::vector<fs::path>{db("player")});
  fs::create_directories(users / "alice");
  fs::create_directories(users / ".hidden");
  EXPECT_EQ(AmazonDiscovery::databases(bottle_.path()),
            (std::vector<fs::path>{db("alice"), db("player")}));
  // A profile that differs from "player" in case takes its place, so no second entry is added. It
  // sorts ahead of "alice" because capitals come before small letters.
  fs::create_directories(users / "PLAYER");
  EXPECT_EQ(AmazonDiscovery::databases(bottle_.path()),
            (std::vector<fs::path>{db("PLAYER"), db("alice")}));
}

TEST_F(AmazonBottle, RowsBecomeInstalls) {
  using Row = SQLiteSnapshot::Row;
  // A blank id counts as missing, and the product id steps in. A numeric id is taken as its text,
  // but without any id or without a folder there is no install.
  EXPECT_EQ(AmazonDiscovery::Install::fromRow(Row{{"id", Value::text(" ")},
                                                  {"productid", Value::text("p")},
                                                  {"installdirectory", Value::text("C:\\G")}})
                ->id,
            "p");
  EXPECT_EQ(AmazonDiscovery::Install::fromRow(
                Row{{"id", Value::integer(12)}, {"installdirectory", Value::text("C:\\G")}})
                ->id,
            "12");
  EXPECT_FALSE(AmazonDiscovery::Install::fromRow(Row{{"installdirectory", Value::text("C:\\G")}}));
  EXPECT_FALSE(AmazonDiscovery::Install::fromRow(Row{{"id", Value::text("a")}}));
  // Zero means not installed, as a number or as text. A null counts as installed, so a row is
  // dropped only for a clear no.
  auto installed = [](Value value) {
    return AmazonDiscovery::Install::fromRow(Row{{"id", Value::text("a")},
                                                 {"installdirectory", Value::text("C:\\G")},
                                                 {"installed", value}})
        ->installed;
  };
  EXPECT_FALSE(installed(Value::integer(0)));
  EXPECT_TRUE(installed(Value::integer(1)));
  EXPECT_TRUE(installed(Value::null()));
  EXPECT_FALSE(installed(Value::text("0")));
}

TEST_F(AmazonBottle, FindsInstalledGamesWithTheirFuelProgram) {
  bottle_.program("Amazon Games/Library/Blue/bin/Blue.exe");
  bottle_.program("Amazon Games/Library/Blue/Setup.exe");
  // The file name and keys are in capitals and the command has spaces around it, so this passes
  // only with a lenient reading.
  bottle_.file("drive_c/Amazon Games/Library/Blue/FUEL.JSON",
               R"({"Main":{"COMMAND":" bin\\Blue.exe "}})");
  bottle_.program("Amazon Games/Library/Red/red.exe");
  bottle_.program("Amazon Games/Library/Gone/gone.exe");
  // Two of the five rows survive. The second has no Id, title or Installed value, yet it counts
  // under its ProductId and is titled "Red" like its folder. The third repeats the first id in
  // capitals and is dropped. "Gone" has a program on disk but is marked as not installed, and
  // "Nowhere" has no folder.
  database("player", {"'amzn1.blue', NULL, 'C:\\Amazon Games\\Library\\Blue', 'Blue Sky', 1",
                      "NULL, 'amzn1.red', 'C:\\Amazon Games\\Library\\Red', NULL, NULL",
                      "'AMZN1.BLUE', NULL, 'C:\\Amazon Games\\Library\\Red', 'Again', 1",
                      "'amzn1.gone', NULL, 'C:\\Amazon Games\\Library\\Gone', 'Gone', 0",
                      "'amzn1.nowhere', NULL, 'C:\\Nowhere', 'Nowhere', 1"});
  auto found = games();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].title, "Blue Sky");
  EXPECT_EQ(found[0].id.rawValue, "amazon:amzn1.blue");
  EXPECT_EQ(found[0].launch,
            (LaunchMethod{StoreApp{Store::amazon, "amzn1.blue", std::nullopt, std::nullopt}}));
  // Searches the list instead of comparing it, since other programs of the folder may be named
  // beside the fuel program.
  EXPECT_NE(std::find(found[0].processNames.begin(), found[0].processNames.end(), "Blue.exe"),
            found[0].processNames.end());
  EXPECT_EQ(found[1].title, "Red");
}

TEST_F(AmazonBottle, FirstRowOfAnIdDecidesEvenWhenNotInstalled) {
  bottle_.program("Games/A/a.exe");
  // The ids are equal without regard to case. The second row would give a game by itself, but the
  // first has already settled the id.
  database("player", {"'x', NULL, 'C:\\Games\\A', 'A', 0", "'X', NULL, 'C:\\Games\\A', 'A', 1"});
  EXPECT_TRUE(games().empty());
}

TEST_F(AmazonBottle, DamagedLinkedOrMissingDatabasesGiveNothing) {
  EXPECT_TRUE(games().empty());
  bottle_.program("Games/A/a.exe");
  const fs::path file = bottle_ / "drive_c/users/player" / AmazonDiscovery::databasePath;
  testing::writeFile(file, std::string(8192, 'x'));
  EXPECT_TRUE(games().empty());
  fs::remove(file);
  database("other", {"'a', NULL, 'C:\\Games\\A', 'A', 1"});
  fs::create_symlink(bottle_ / "drive_c/users/other" / AmazonDiscovery::databasePath, file);
  // The database in "other" is valid and would be found under its own profile, so it has to go
  // before the check. The link in player's folder then points at nothing.
  fs::remove_all(bottle_ / "drive_c/users/other");
  EXPECT_TRUE(games().empty());
}

TEST_F(AmazonBottle, ALinkedProfileFolderIsNotFollowed) {
  bottle_.program("Games/A/a.exe");
  database("real", {"'a', NULL, 'C:\\Games\\A', 'A', 1"});
  // The valid database is moved out of the bottle and linked back in as player's profile. Its game
  // folder is still in place, so refusing the link is what keeps the list empty.
  fs::rename(bottle_ / "drive_c/users/real", bottle_.temp() / "outside");
  fs::create_directory_symlink(bottle_.temp() / "outside", bottle_ / "drive_c/users/player");
  EXPECT_TRUE(games().empty());
}

TEST(AmazonFuel, ProgramFromMainCommand) {
  auto program = [](std::string text) {
    return AmazonDiscovery::program(std::vector<std::uint8_t>(text.begin(), text.end()));
  };
  // Keys match in any case and the command is trimmed. A blank command, a value of the wrong type
  // or broken JSON means no program, without an exception.
  EXPECT_EQ(program(R"({"main":{"command":"Game.exe"}})"), "Game.exe");
  EXPECT_EQ(program(R"({"MAIN":{"Command":" x.exe\t"}})"), "x.exe");
  EXPECT_EQ(program(R"({"main":{"command":"  "}})"), std::nullopt);
  EXPECT_EQ(program(R"({"main":{"command":5}})"), std::nullopt);
  EXPECT_EQ(program(R"({"main":"x"})"), std::nullopt);
  EXPECT_EQ(program(R"([1])"), std::nullopt);
  EXPECT_EQ(program("{"), std::nullopt);
}

TEST(AmazonInputs, UsersFolderThenEachDatabasesFolderFileAndLog) {
  const fs::path db = fs::path("/b/drive_c/users/player") / AmazonDiscovery::databasePath;
  // None of these paths exists, so inputs are named before there is anything to read. The "-wal"
  // file is SQLite's write-ahead log: new rows can sit there while the main file stays unchanged.
  EXPECT_EQ(
      AmazonDiscovery::inputs("/b"),
      (std::vector<fs::path>{"/b/drive_c/users", db.parent_path(), db, db.string() + "-wal"}));
}

}  // namespace
}  // namespace ombrel
