/*
 * Finds the games of the Amazon client by reading its install database in each Windows profile of
 * the bottle. Rows become Install values, repeated ids are dropped across profiles, and the
 * installs that are marked installed and have a real folder become games through
 * AddedStoreGame::make. A game's fuel.json only adds a program hint, so a missing or unreadable
 * one does not drop the game. inputs() starts from the same database list as the scan, so both
 * cover the same profiles.
 */
#include "stores/amazon_discovery.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "base/log.h"
#include "base/unicode.h"
#include "bottles/bottle_file.h"
#include "bottles/dos_devices.h"
#include "stores/added_store_game.h"

namespace ombrel::AmazonDiscovery {

std::optional<std::string> text(std::string_view column, const SQLiteSnapshot::Row& row) {
  // The lookup is exact, and fromRow asks with lower-case names, so it relies on rows whose column
  // names are in lower case.
  auto found = row.find(std::string(column));
  if (found == row.end()) return std::nullopt;
  auto value = found->second.string();
  if (!value) return std::nullopt;
  std::string trimmed = Unicode::trimmedHorizontal(*value);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<Install> Install::fromRow(const SQLiteSnapshot::Row& row) {
  auto id = text("id", row);
  if (!id) id = text("productid", row);
  if (!id) return std::nullopt;
  auto path = text("installdirectory", row);
  if (!path) return std::nullopt;
  // Counts as installed unless the column holds the number 0; an absent column or a value that is
  // no integer leaves it true.
  bool installed = true;
  if (auto column = row.find("installed"); column != row.end()) {
    if (auto number = column->second.int64()) installed = *number != 0;
  }
  return Install{std::move(*id), text("producttitle", row), std::move(*path), installed};
}

std::vector<std::filesystem::path> databases(const std::filesystem::path& bottle) {
  const std::filesystem::path users = bottle / "drive_c/users";
  std::vector<std::string> names;
  std::error_code error;
  // by-path: a store client's own folders
  std::filesystem::directory_iterator entries(users, error);
  // A users folder that cannot be opened leaves the list empty, and the default profile added
  // below is still looked at.
  if (!error) {
    for (const auto& entry : entries) {
      std::string name = entry.path().filename().string();
      if (!name.starts_with('.')) names.push_back(std::move(name));
    }
  }
  // Compared without regard to case, so a folder "Player" stands for the default user and the same
  // profile is not listed twice.
  const bool hasDefault = std::any_of(names.begin(), names.end(), [](const std::string& name) {
    return Unicode::equalIgnoringCase(name, defaultUser);
  });
  if (!hasDefault) names.emplace_back(defaultUser);
  // Directory order is unspecified; sorting settles which profile comes first, and with it which
  // row wins when installs() meets an id twice.
  std::sort(names.begin(), names.end());
  std::vector<std::filesystem::path> out;
  for (const std::string& name : names) out.push_back(users / name / databasePath);
  return out;
}

std::vector<Install> installs(const std::filesystem::path& bottle) {
  std::vector<Install> out;
  std::set<std::string> seen;
  for (const auto& database : databases(bottle)) {
    SQLiteSnapshot::Read read = SQLiteSnapshot::read(table, database, bottle);
    if (read.failure) {
      // A profile without the client's database is the usual case, not worth a line.
      if (*read.failure != SQLiteSnapshot::Failure::missing) {
        Log::error("library", "amazon.database-unread",
                   {{"database", database.string()},
                    {"reason", std::string(SQLiteSnapshot::rawValue(*read.failure))}});
      }
      // One unreadable database skips only its own profile.
      continue;
    }
    for (const auto& row : read.rows) {
      auto install = Install::fromRow(row);
      // The id is taken even by a row marked as not installed, so a later row with the same id
      // does not replace it; gamesIn() filters on the mark afterwards.
      if (!install || !seen.insert(Unicode::lowercased(install->id)).second) continue;
      out.push_back(std::move(*install));
    }
  }
  return out;
}

std::optional<std::string> program(const std::vector<std::uint8_t>& fuel) {
  auto document = AddedStoreGame::parseStoreJSON(fuel);
  if (!document || !document->is_object()) return std::nullopt;
  const nlohmann::json object = AddedStoreGame::lowercasedKeys(*document);
  auto main = object.find("main");
  if (main == object.end() || !main->is_object()) return std::nullopt;
  // Lower-cased a second time because lowercasedKeys changes one level only, and "command" sits
  // inside "main".
  const nlohmann::json inner = AddedStoreGame::lowercasedKeys(*main);
  auto command = inner.find("command");
  if (command == inner.end()) return std::nullopt;
  return AddedStoreGame::trimmedText(*command);
}

namespace {

std::vector<DiscoveredGame> gamesIn(const std::filesystem::path& bottle, const BottleID& bottleID) {
  std::vector<DiscoveredGame> out;
  for (const Install& install : installs(bottle)) {
    if (!install.installed) continue;
    auto folder = DosDevices::hostURL(install.windowsPath, bottle);
    // A row can outlive its folder, so an install whose path leads to no directory gives no game.
    if (!folder || !BottleFile::isDirectory(*folder)) continue;
    // Stays empty when fuel.json gives no command; make() then depends on the program it finds in
    // the folder itself.
    std::vector<std::string> programs;
    if (auto fuel = BottleFile::child("fuel.json", *folder)) {
      if (auto bytes = BottleFile::data(*fuel, BottleFile::maxTextBytes, *folder)) {
        if (auto command = program(*bytes)) programs.push_back(*command);
      }
    }
    const std::string title = install.title.value_or(folder->filename().string());
    auto game =
        AddedStoreGame::make(StoreApp{Store::amazon, install.id, std::nullopt, std::nullopt}, title,
                             *folder, programs, bottle, bottleID);
    if (game) out.push_back(std::move(*game));
  }
  AddedStoreGame::sortByTitle(out);
  return out;
}

}  // namespace

// Only running out of memory is turned into an empty list; other exceptions pass to the caller.
std::vector<DiscoveredGame> games(const std::filesystem::path& bottle, const BottleID& bottleID) {
  try {
    return gamesIn(bottle, bottleID);
  } catch (const std::bad_alloc&) {
    // What the database held was too much to keep: no games rather than a failed scan.
    Log::error("library", "amazon.database-unread",
               {{"bottle", bottleID.rawValue()}, {"reason", "memory"}});
    return {};
  }
}

std::vector<std::filesystem::path> inputs(const std::filesystem::path& bottle) {
  std::vector<std::filesystem::path> out{bottle / "drive_c/users"};
  // These paths are listed whether or not they exist, since databases() does not look for the
  // files.
  for (const auto& database : databases(bottle)) {
    out.push_back(database.parent_path());
    out.push_back(database);
    // In SQLite's write-ahead mode new commits go to this log first, so the database file alone
    // can look unchanged after an install.
    out.push_back(database.string() + "-wal");
  }
  return out;
}

}  // namespace ombrel::AmazonDiscovery
