/*
 * Checks SQLiteSnapshot, which reads one table of a SQLite file through a private copy and returns
 * its rows, or the reason why there are none. The tests build real databases with TestDatabase,
 * mostly in an inner block so that the connection is closed before the file is read. The fixture
 * sends temporary files to a folder of its own and fails a test that leaves something there. The
 * authorizer and the value conversions are tested without a file.
 */
#include "stores/sqlite_snapshot.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using SQLiteSnapshot::Value;

// A database made by the test, kept open until the end so a write-ahead log stays as it is.
class TestDatabase {
 public:
  explicit TestDatabase(const fs::path& file) {
    // EXPECT and not ASSERT, because the fatal assertions return from the function and cannot be
    // used in a constructor.
    EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
  }
  // Closing the last connection moves a write-ahead log into the main file and deletes the log. A
  // test that needs the log must keep its object alive while it reads.
  ~TestDatabase() { sqlite3_close(db_); }
  void run(const std::string& sql) {
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "") << " in " << sql;
    // SQLite allocates the message, so it has to be freed by SQLite; a null pointer is fine here.
    sqlite3_free(message);
  }
  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

class SQLiteSnapshotTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  fs::path scratch_ = dir_ / "tmp";
  // Set only in SetUp, once the scratch folder exists. As a later member than dir_ it is destroyed
  // first, so TMPDIR is restored before the folder is removed.
  std::optional<testing::ScopedEnv> tmpdir_;
  fs::path file_ = dir_ / "GameInstallInfo.sqlite";

  void SetUp() override {
    fs::create_directories(scratch_);
    tmpdir_.emplace("TMPDIR", scratch_.string());
  }
  void TearDown() override {
    // No private copy is ever left behind.
    for (const auto& entry : fs::directory_iterator(scratch_)) {
      ADD_FAILURE() << "left behind: " << entry.path();
    }
  }
};

TEST_F(SQLiteSnapshotTest, ReadsTextIntegersAndNullsByLowerCasedColumn) {
  {
    TestDatabase db(file_);
    db.run(
        "CREATE TABLE DbSet (Id TEXT, Installed INTEGER, Size REAL, Icon BLOB, Absent TEXT,"
        " Other TEXT)");
    db.run("INSERT INTO DbSet VALUES ('a', 1, 2.5, x'00', NULL, 'o')");
    db.run("INSERT INTO DbSet VALUES ('42', 0, NULL, NULL, ' 7 ', '42')");
  }
  // The table is found although its name is written in another case.
  auto rows = SQLiteSnapshot::rows("dbset", file_);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  // Column names come back in lower case. A real number and a blob are not supported as values and
  // read as null, just like a true NULL.
  EXPECT_EQ((*rows)[0], (SQLiteSnapshot::Row{{"id", Value::text("a")},
                                             {"other", Value::text("o")},
                                             {"installed", Value::integer(1)},
                                             {"size", Value::null()},
                                             {"icon", Value::null()},
                                             {"absent", Value::null()}}));
  // The column holds the text '42'; int64 converts it, and for ' 7 ' ignores the spaces around the
  // number.
  EXPECT_EQ((*rows)[1].at("id").int64(), 42);
  EXPECT_EQ((*rows)[1].at("absent").int64(), 7);
}

TEST_F(SQLiteSnapshotTest, RowsStillInTheWriteAheadLogAreRead) {
  // Stays open to the end of the test. With automatic checkpoints off, the row remains in the -wal
  // file, so a copy of the main file alone would miss it.
  TestDatabase db(file_);
  db.run("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
  db.run("CREATE TABLE DbSet (Id TEXT)");
  db.run("INSERT INTO DbSet VALUES ('in-the-log')");
  ASSERT_TRUE(fs::exists(file_.string() + "-wal"));
  auto rows = SQLiteSnapshot::rows("DbSet", file_);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front().at("id"), Value::text("in-the-log"));
}

TEST_F(SQLiteSnapshotTest, TableNamesAreQuotedAndViewsRefused) {
  {
    TestDatabase db(file_);
    // A doubled quote inside a quoted SQL name stands for one quote, so the table is called
    // odd"name.
    db.run("CREATE TABLE \"odd\"\"name\" (x INTEGER)");
    db.run("INSERT INTO \"odd\"\"name\" VALUES (1)");
    db.run("CREATE TABLE Kept (x INTEGER)");
    db.run("CREATE VIEW Shown AS SELECT x FROM Kept");
  }
  auto odd = SQLiteSnapshot::rows("ODD\"NAME", file_);
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->size(), 1u);
  EXPECT_EQ(SQLiteSnapshot::rows("Shown", file_), std::nullopt);
  // The whole text is taken as one table name, which does not exist. The read of Kept that follows
  // shows that the table is still there.
  EXPECT_EQ(SQLiteSnapshot::rows("Kept\"; DROP TABLE Kept; --", file_), std::nullopt);
  auto empty = SQLiteSnapshot::rows("Kept", file_);
  // An empty table gives a list without rows, which callers can tell from none, the answer for a
  // missing table.
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(SQLiteSnapshot::rows("Missing", file_), std::nullopt);
}

TEST_F(SQLiteSnapshotTest, AtMostTheRowLimit) {
  {
    TestDatabase db(file_);
    db.run("CREATE TABLE t (n INTEGER)");
    db.run(
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 12000)"
        " INSERT INTO t SELECT n FROM c");
  }
  auto rows = SQLiteSnapshot::rows("t", file_);
  ASSERT_TRUE(rows);
  // Rows past the limit are cut off without an error: of 12000 the first 10000 are returned.
  ASSERT_EQ(rows->size(), SQLiteSnapshot::rowLimit);
  EXPECT_EQ(rows->back().at("n"), Value::integer(10000));
}

TEST_F(SQLiteSnapshotTest, LinksDamageAndMissingFilesGiveNone) {
  {
    TestDatabase db(file_);
    db.run("CREATE TABLE t (n INTEGER)");
  }
  // A link is refused even though its target is a good database.
  fs::create_symlink(file_, dir_ / "linked.sqlite");
  EXPECT_EQ(SQLiteSnapshot::rows("t", dir_ / "linked.sqlite"), std::nullopt);
  fs::copy_file(file_, dir_ / "withlog.sqlite");
  // The database is a plain file this time, but its log is a link, and that alone is enough to
  // refuse it.
  fs::create_symlink(dir_ / "elsewhere", dir_ / "withlog.sqlite-wal");
  EXPECT_EQ(SQLiteSnapshot::rows("t", dir_ / "withlog.sqlite"), std::nullopt);
  testing::writeFile(dir_ / "damaged.sqlite", std::string(4096, 'x'));
  EXPECT_EQ(SQLiteSnapshot::rows("t", dir_ / "damaged.sqlite"), std::nullopt);
  EXPECT_EQ(SQLiteSnapshot::rows("t", dir_ / "missing.sqlite"), std::nullopt);
}

TEST_F(SQLiteSnapshotTest, EachFailureSaysWhy) {
  using SQLiteSnapshot::Failure;
  {
    TestDatabase db(file_);
    db.run("CREATE TABLE t (n INTEGER, s TEXT)");
    db.run("CREATE VIEW v AS SELECT n FROM t");
    db.run("INSERT INTO t VALUES (1, 'a')");
  }
  fs::create_symlink(file_, dir_ / "linked.sqlite");
  testing::writeFile(dir_ / "damaged.sqlite", std::string(4096, 'x'));
  {
    // One value past the length limit.
    TestDatabase db(dir_ / "long.sqlite");
    db.run("CREATE TABLE t (s TEXT)");
    // printf with '%.*c' repeats the character as often as the number says, giving a value one
    // character over the limit.
    db.run("INSERT INTO t VALUES (printf('%.*c', " +
           std::to_string(SQLiteSnapshot::lengthLimit + 1) + ", 'x'))");
  }
  {
    // Values just under the limit, more of them than all rows may hold together.
    TestDatabase db(dir_ / "many.sqlite");
    db.run("CREATE TABLE t (s TEXT)");
    // The division rounds down, so one more row is needed to pass the total. With small numbers: a
    // total of 10 and values of 4 give 10 / 4 + 1 = 3 rows, and 3 * 4 = 12 is over 10.
    const std::size_t rows = SQLiteSnapshot::totalLimit / (SQLiteSnapshot::lengthLimit - 1024) + 1;
    db.run("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < " +
           std::to_string(rows) + ") INSERT INTO t SELECT printf('%.*c', " +
           std::to_string(SQLiteSnapshot::lengthLimit - 1024) + ", 'x') FROM c");
  }
  // The reason tells how far the read came. A link already fails at the copy, while a damaged file
  // is copied and fails only when its table is looked up. A view is reported like a missing table.
  const struct {
    fs::path database;
    std::string table;
    std::optional<Failure> failure;
  } cases[] = {
      {file_, "T", std::nullopt},
      {dir_ / "missing.sqlite", "t", Failure::missing},
      {dir_ / "linked.sqlite", "t", Failure::copy},
      {dir_ / "damaged.sqlite", "t", Failure::noTable},
      {file_, "v", Failure::noTable},
      {file_, "absent", Failure::noTable},
      {dir_ / "long.sqlite", "t", Failure::query},
      {dir_ / "many.sqlite", "t", Failure::tooLarge},
  };
  for (const auto& c : cases) {
    const SQLiteSnapshot::Read read = SQLiteSnapshot::read(c.table, c.database);
    EXPECT_EQ(read.failure, c.failure) << c.database.filename() << " " << c.table;
    // A failure comes without rows, so a read that breaks off at a limit gives no partial result.
    if (read.failure) {
      EXPECT_TRUE(read.rows.empty());
    }
  }
}

TEST_F(SQLiteSnapshotTest, TheSourceIsNeverChanged) {
  {
    TestDatabase db(file_);
    db.run("CREATE TABLE t (n INTEGER)");
    db.run("INSERT INTO t VALUES (1)");
  }
  const std::string before = testing::readFile(file_);
  ASSERT_TRUE(SQLiteSnapshot::rows("t", file_));
  // Compares the whole content, so a change in the file's header would be noticed as well as one
  // in its rows.
  EXPECT_EQ(testing::readFile(file_), before);
  EXPECT_FALSE(fs::exists(file_.string() + "-wal"));
}

TEST(SQLiteSnapshotAuthorizer, AConnectionUnderItCanOnlyRead) {
  TestDatabase db(":memory:");
  db.run("CREATE TABLE t (n INTEGER)");
  db.run("INSERT INTO t VALUES (1)");
  // Installed after the table is made, since it would refuse those statements too.
  ASSERT_EQ(sqlite3_set_authorizer(db.handle(), SQLiteSnapshot::authorize, nullptr), SQLITE_OK);
  for (const char* write :
       {"INSERT INTO t VALUES (2)", "UPDATE t SET n = 3", "DELETE FROM t", "DROP TABLE t",
        "CREATE TABLE u (x)", "ATTACH ':memory:' AS other", "PRAGMA query_only = OFF"}) {
    EXPECT_NE(sqlite3_exec(db.handle(), write, nullptr, nullptr, nullptr), SQLITE_OK) << write;
  }
  EXPECT_EQ(sqlite3_exec(db.handle(), "SELECT n FROM t", nullptr, nullptr, nullptr), SQLITE_OK);
}

TEST(SQLiteSnapshotValue, Conversions) {
  EXPECT_EQ(Value::integer(-5).string(), "-5");
  EXPECT_EQ(Value::text("x").string(), "x");
  EXPECT_EQ(Value::null().string(), std::nullopt);
  // Spaces and tabs around a number are ignored, but a line break is not. One sign is allowed, and
  // the rest must be digits to the end.
  EXPECT_EQ(Value::text(" 42\t").int64(), 42);
  EXPECT_EQ(Value::text("+42").int64(), 42);
  EXPECT_EQ(Value::text("-42").int64(), -42);
  EXPECT_EQ(Value::text("42a").int64(), std::nullopt);
  EXPECT_EQ(Value::text("").int64(), std::nullopt);
  EXPECT_EQ(Value::text("+-1").int64(), std::nullopt);
  // Twenty digits are more than an int64 can hold, so the result is none instead of a wrapped or
  // clamped number.
  EXPECT_EQ(Value::text("99999999999999999999").int64(), std::nullopt);
  EXPECT_EQ(Value::text("\n1").int64(), std::nullopt);
  EXPECT_EQ(Value::null().int64(), std::nullopt);
}

}  // namespace
}  // namespace ombrel
