/*
 * Takes a private copy of a database and its write-ahead log, selects one whole table from the
 * copy and turns each row into a map from column name to value. The work is done in readCopy,
 * which checks, copies, opens, restricts the connection and then selects, returning a Failure at
 * the first step that goes wrong. That order counts, because the settings and the table check need
 * actions that the authorizer later denies. Around it, read turns exceptions into failures and
 * rows drops the reason.
 */
#include "stores/sqlite_snapshot.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdlib>
#include <new>

#include "base/unicode.h"
#include "base/utf8.h"
#include "bottles/bottle_file.h"

namespace ombrel::SQLiteSnapshot {

namespace {

// The private folder and everything in it go when the call ends.
class ScratchFolder {
 public:
  // On any failure path_ stays empty, which readCopy takes as having no folder to copy into. The
  // name is held in a string because mkdtemp writes the chosen letters over the X's in place.
  ScratchFolder() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return;
    std::string pattern = (base / "ombrel-sqlite-XXXXXX").string();
    // mkdtemp makes the folder owner-only (0700) under a name nobody could have taken.
    // by-path: the system's folders
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  // Uses the overload with an error code, so a folder that can't be removed doesn't throw out of
  // the destructor.
  ~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);  // by-path: the system's folders
  }
  // A second owner would remove the folder while the first still uses it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// SQLite usually hands out a handle even when opening fails, so closing depends on the handle and
// not on the result of the open.
struct Connection {
  sqlite3* handle = nullptr;
  ~Connection() {
    if (handle != nullptr) sqlite3_close(handle);
  }
};

struct Statement {
  sqlite3_stmt* handle = nullptr;
  ~Statement() {
    if (handle != nullptr) sqlite3_finalize(handle);
  }
};

// Looks at the entry itself and not at a link's target, so a dangling link counts as present and
// fails later as copy, not as missing.
bool somethingAt(const std::filesystem::path& path) {
  struct stat facts {};
  return ::lstat(path.c_str(), &facts) == 0;
}

// Makes an SQL identifier by doubling inner quotes: a"b becomes "a""b". A table name can't be
// bound as a parameter, so this keeps it from ending the identifier early.
std::string quoted(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::optional<std::string> Value::string() const {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  return std::nullopt;
}

std::optional<std::int64_t> Value::int64() const {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
  const auto* text = std::get_if<std::string>(&value);
  if (text == nullptr) return std::nullopt;
  std::string_view digits = *text;
  while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t'))
    digits.remove_prefix(1);
  while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t'))
    digits.remove_suffix(1);
  // from_chars takes a minus but no plus, so the plus is removed by hand. " +42 " gives 42, while
  // "+-5" is refused here, since the rest would otherwise parse as -5.
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits.front() == '-') return std::nullopt;
  }
  if (digits.empty()) return std::nullopt;
  std::int64_t result = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
  // Both checks are needed: a number past 64 bits sets the error, while "12x" parses as 12 and
  // shows only in the end pointer.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return result;
}

int authorize(void*, int action, const char*, const char*, const char*, const char*) {
  return action == SQLITE_READ || action == SQLITE_SELECT ? SQLITE_OK : SQLITE_DENY;
}

bool tableExists(std::string_view table, sqlite3* connection) {
  static constexpr const char* query =
      "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE\n"
      "AND EXISTS (SELECT 1 FROM pragma_table_list WHERE schema = 'main' AND type = 'table' AND "
      "name = ?1 COLLATE NOCASE)";
  Statement statement;
  if (sqlite3_prepare_v2(connection, query, -1, &statement.handle, nullptr) != SQLITE_OK ||
      statement.handle == nullptr) {
    return false;
  }
  // A string_view need not end in a null byte, which the length of -1 in the bind relies on.
  const std::string name(table);
  if (sqlite3_bind_text(statement.handle, 1, name.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK) {
    return false;
  }
  return sqlite3_step(statement.handle) == SQLITE_ROW;
}

std::string_view rawValue(Failure failure) {
  switch (failure) {
    case Failure::missing:
      return "missing";
    case Failure::copy:
      return "copy";
    case Failure::open:
      return "open";
    case Failure::noTable:
      return "noTable";
    case Failure::query:
      return "query";
    case Failure::tooLarge:
      return "tooLarge";
    case Failure::memory:
      return "memory";
  }
  return "query";
}

namespace {

Read failed(Failure failure) { return Read{{}, failure}; }

Read readCopy(std::string_view table, const std::filesystem::path& database,
              const std::filesystem::path& within) {
  if (!somethingAt(database)) return failed(Failure::missing);
  ScratchFolder scratch;
  if (scratch.path().empty()) return failed(Failure::copy);
  const std::filesystem::path copy = scratch.path() / "snapshot.sqlite";
  if (!BottleFile::copy(database, copy, BottleFile::maxDatabaseBytes, within)) {
    return failed(Failure::copy);
  }
  // SQLite finds the log by name, so the copy's log must be called "snapshot.sqlite-wal". Without
  // it, commits not yet moved into the main file would be lost from the result; having no log is
  // fine.
  const std::filesystem::path log = database.string() + "-wal";
  if (somethingAt(log) &&
      !BottleFile::copy(log, copy.string() + "-wal", BottleFile::maxDatabaseBytes, within)) {
    return failed(Failure::copy);
  }

  // Declared after the scratch folder and before the select's statement, so on every return the
  // statement is finalized first, then the connection closed, then the folder removed.
  // sqlite3_close refuses a connection that still has open statements.
  Connection connection;
  const int opened = sqlite3_open_v2(copy.c_str(), &connection.handle,
                                     SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (opened == SQLITE_NOMEM) return failed(Failure::memory);
  if (opened != SQLITE_OK || connection.handle == nullptr) return failed(Failure::open);
  // Before any statement: a value, a row or a made-up text past this is an error, not memory.
  sqlite3_limit(connection.handle, SQLITE_LIMIT_LENGTH, lengthLimit);
  if (sqlite3_exec(connection.handle, "PRAGMA trusted_schema = OFF; PRAGMA query_only = ON;",
                   nullptr, nullptr, nullptr) != SQLITE_OK) {
    return failed(Failure::open);
  }
  if (!tableExists(table, connection.handle)) return failed(Failure::noTable);
  if (sqlite3_set_authorizer(connection.handle, authorize, nullptr) != SQLITE_OK) {
    return failed(Failure::open);
  }

  const std::string query = "SELECT * FROM " + quoted(table);
  Statement statement;
  if (sqlite3_prepare_v2(connection.handle, query.c_str(), -1, &statement.handle, nullptr) !=
          SQLITE_OK ||
      statement.handle == nullptr) {
    return failed(sqlite3_errcode(connection.handle) == SQLITE_NOMEM ? Failure::memory
                                                                     : Failure::query);
  }
  const int columns = sqlite3_column_count(statement.handle);
  std::vector<std::string> names;
  std::size_t namesBytes = 0;
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(statement.handle, i);
    // A null name becomes an empty one, and the row loop skips columns with empty names.
    names.push_back(name == nullptr ? std::string() : Unicode::lowercased(name));
    namesBytes += names.back().size();
  }
  Read out;
  std::size_t total = 0;
  // Reaching rowLimit is no failure: a table of 10001 rows gives the first 10000 that SQLite
  // returns.
  while (out.rows.size() < rowLimit) {
    const int step = sqlite3_step(statement.handle);
    if (step == SQLITE_DONE) break;
    if (step == SQLITE_NOMEM) return failed(Failure::memory);
    if (step != SQLITE_ROW) return failed(Failure::query);
    // Every row holds its own copy of the names.
    total += namesBytes;
    // Names count as well as text: ten columns with 8-byte names cost 80 bytes a row, or 800000
    // over 10000 rows, before any value.
    if (total > totalLimit) return failed(Failure::tooLarge);
    Row row;
    for (int i = 0; i < columns; ++i) {
      if (names[static_cast<std::size_t>(i)].empty()) continue;
      Value value = Value::null();
      switch (sqlite3_column_type(statement.handle, i)) {
        case SQLITE_TEXT:
          if (const auto* text = sqlite3_column_text(statement.handle, i)) {
            // The byte count is asked for after the text, because sqlite3_column_text may convert
            // the value to UTF-8 and so change its length. The limit is checked before the text is
            // copied.
            const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(statement.handle, i));
            total += bytes;
            if (total > totalLimit) return failed(Failure::tooLarge);
            value = Value::text(
                lossyUTF8(std::string_view(reinterpret_cast<const char*>(text), bytes)));
          } else if (sqlite3_errcode(connection.handle) == SQLITE_NOMEM) {
            return failed(Failure::memory);
          }
          break;
        case SQLITE_INTEGER:
          value = Value::integer(sqlite3_column_int64(statement.handle, i));
          break;
        // NULL, REAL and BLOB keep the null value, yet the column still gets its key in the row.
        default:
          break;
      }
      row[names[static_cast<std::size_t>(i)]] = std::move(value);
    }
    out.rows.push_back(std::move(row));
  }
  return out;
}

}  // namespace

Read read(std::string_view table, const std::filesystem::path& database,
          const std::filesystem::path& within) noexcept {
  try {
    return readCopy(table, database, within);
  } catch (const std::bad_alloc&) {
    return failed(Failure::memory);
  } catch (...) {
    // Nothing else is expected from copying paths and rows; a failure all the same.
    return failed(Failure::query);
  }
}

// A table without rows gives an empty vector; only a failure gives none.
std::optional<std::vector<Row>> rows(std::string_view table, const std::filesystem::path& database,
                                     const std::filesystem::path& within) {
  Read result = read(table, database, within);
  if (result.failure) return std::nullopt;
  return std::move(result.rows);
}

}  // namespace ombrel::SQLiteSnapshot
