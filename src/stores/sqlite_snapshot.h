// Reading one table of another program's SQLite database without touching its file: the
// database (and its write-ahead log) is copied into a fresh private folder made with
// mkdtemp, the copy is opened read-only with untrusted schema code off and an authorizer
// that allows reads alone, every row is read as text, integers and nulls, and the folder is
// removed on every path. A hostile file can't make it use much memory: no value or row may
// pass lengthLimit bytes and all rows together no more than totalLimit. Nothing here throws
// or logs; any failure, running out of memory included, gives none.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace ombrel::SQLiteSnapshot {

struct Value {
  struct Null {
    bool operator==(const Null&) const = default;
  };
  // TEXT as repaired UTF-8, INTEGER, and null for NULL, REAL and BLOB.
  std::variant<Null, std::string, std::int64_t> value;

  static Value text(std::string text) { return Value{std::move(text)}; }
  static Value integer(std::int64_t number) { return Value{number}; }
  static Value null() { return Value{Null{}}; }

  // Text as it is, an integer's decimal text; none for null.
  std::optional<std::string> string() const;
  // An integer, or a text of decimal digits with an optional sign between spaces and tabs.
  std::optional<std::int64_t> int64() const;

  bool operator==(const Value&) const = default;
};

// Column names lower-cased; empty names left out, a later column of the same name wins.
using Row = std::map<std::string, Value>;

inline constexpr std::size_t rowLimit = 10000;
// SQLite's own length limit for the connection: the longest text, value or row it builds.
inline constexpr int lengthLimit = 64 * 1024;
// The bytes of text and column names that all rows of one read may hold together.
inline constexpr std::size_t totalLimit = 16 * 1024 * 1024;

// Why a read gave no rows.
enum class Failure {
  missing,   // nothing at the database's path
  copy,      // no private copy: not a regular file, a link, too large, no scratch folder
  open,      // SQLite refused the copy or its settings
  noTable,   // no such table
  query,     // the select could not be prepared or a step failed (damage, denied, too big)
  tooLarge,  // the rows together pass totalLimit
  memory,    // memory ran out
};
std::string_view rawValue(Failure failure);

struct Read {
  std::vector<Row> rows;
  std::optional<Failure> failure;  // rows is empty when set
};

// The table's rows (name matched without regard to ASCII case), at most rowLimit, or why
// there are none. `within` is the folder the database must stay in, no link below it.
Read read(std::string_view table, const std::filesystem::path& database,
          const std::filesystem::path& within = {}) noexcept;

// The same rows; none when anything fails.
std::optional<std::vector<Row>> rows(std::string_view table, const std::filesystem::path& database,
                                     const std::filesystem::path& within = {});

// A table (not a view) of that name exists in the main schema.
bool tableExists(std::string_view table, sqlite3* connection);

// Allows SQLITE_READ and SQLITE_SELECT, denies every other action.
int authorize(void* context, int action, const char* a, const char* b, const char* c,
              const char* d);

}  // namespace ombrel::SQLiteSnapshot
