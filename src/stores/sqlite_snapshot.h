// Reading one table of another program's SQLite database without touching its file: the
// database (and its write-ahead log) is copied into a fresh private folder made with
// mkdtemp, the copy is opened read-only with untrusted schema code off and an authorizer
// that allows reads alone, every row is read as text, integers and nulls, and the folder is
// removed on every path. Nothing here throws or logs; any failure gives none.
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

// The table's rows (name matched without regard to ASCII case), at most rowLimit; none when
// anything fails. `within` is the folder the database must stay in, no link below it.
std::optional<std::vector<Row>> rows(std::string_view table, const std::filesystem::path& database,
                                     const std::filesystem::path& within = {});

// A table (not a view) of that name exists in the main schema.
bool tableExists(std::string_view table, sqlite3* connection);

// Allows SQLITE_READ and SQLITE_SELECT, denies every other action.
int authorize(void* context, int action, const char* a, const char* b, const char* c,
              const char* d);

}  // namespace ombrel::SQLiteSnapshot
