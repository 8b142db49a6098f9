/*
 * Builds the targets a save search starts from, and turns save locations into JSON and back.
 * installed pairs fromGame with programFiles; read then opens the first existing program of each
 * pair and lets readProgramNames fill in names, while unread skips that step. toJSON and
 * saveLocationFromJSON mirror each other through one table of kinds and one date text, so a change
 * on one side needs its match on the other. The rest works on results: totals over a scan's
 * locations, path overlap, and reduced keys for comparing names.
 */
#include "saves/save_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/unicode.h"
#include "core/paths.h"
#include "formats/pe_file.h"

namespace ombrel {

namespace {

// isEnvironment goes by this prefix alone, so no ordinary game id may begin with it.
constexpr std::string_view environmentPrefix = "environment:";
constexpr std::string_view everythingPrefix = "everything:";

// The texts are what the JSON stores, and both lookups scan this one table. Renaming a text makes
// stored locations of that kind fail to load, and a new enum value needs a row here, or it is
// written as an empty text.
constexpr std::pair<SaveLocation::Kind, std::string_view> kindNames[] = {
    {SaveLocation::Kind::myGames, "myGames"},
    {SaveLocation::Kind::savedGames, "savedGames"},
    {SaveLocation::Kind::documents, "documents"},
    {SaveLocation::Kind::appDataLocal, "appDataLocal"},
    {SaveLocation::Kind::appDataLocalLow, "appDataLocalLow"},
    {SaveLocation::Kind::appDataRoaming, "appDataRoaming"},
    {SaveLocation::Kind::steamUserdata, "steamUserdata"},
    {SaveLocation::Kind::registry, "registry"},
};

bool inside(const std::string& path, const std::string& folder) {
  // The length test keeps the index of the separator in range. The separator test stops a mere
  // shared beginning from counting: "saves/a" is inside "saves", "saves2" is not.
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

}  // namespace

std::string SaveTargets::environmentID(const BottleID& bottle) {
  return std::string(environmentPrefix) + bottle.rawValue();
}

bool SaveTargets::isEnvironment(const SaveTarget& target) {
  return target.game.rawValue.starts_with(environmentPrefix);
}

std::string SaveTargets::everythingKey(const BottleID& bottle) {
  return std::string(everythingPrefix) + bottle.rawValue();
}

bool SaveTargets::isEverything(std::string_view key) { return key.starts_with(everythingPrefix); }

SaveTarget SaveTargets::fromGame(const Game& game, std::optional<std::filesystem::path> prefix) {
  SaveTarget target{.game = game.id,
                    .title = game.title,
                    .bottle = game.bottle,
                    .prefix = prefix ? *prefix : Paths::bottle(game.bottle),
                    .steamAppID = game.steamAppID,
                    .installFolder = game.installDir,
                    .programs = game.processNames};
  if (game.mainExe) {
    // The main program may be a bare name or a path with either separator: "bin\game.exe" and
    // "bin/game.exe" both give "game.exe". A path ending in a separator gives an empty name, which
    // is not added.
    const auto cut = game.mainExe->find_last_of("/\\");
    const std::string name = cut == std::string::npos ? *game.mainExe : game.mainExe->substr(cut + 1);
    if (!name.empty() &&
        std::find(target.programs.begin(), target.programs.end(), name) == target.programs.end()) {
      target.programs.insert(target.programs.begin(), name);
    }
  }
  return target;
}

std::int64_t SaveSums::add(std::int64_t total, std::int64_t more) {
  // With the total at least zero, the subtraction below can't overflow, whereas testing total +
  // more would. Five below the largest count, adding 10 compares 10 > 5 and stays at the largest;
  // a total of -3 with 7 more gives 7.
  if (total < 0) total = 0;
  if (more <= 0) return total;
  return more > std::numeric_limits<std::int64_t>::max() - total
             ? std::numeric_limits<std::int64_t>::max()
             : total + more;
}

std::vector<std::filesystem::path> SaveTargets::programFiles(const Game& game) {
  std::vector<std::filesystem::path> files;
  if (game.launch) {
    if (const auto* direct = std::get_if<DirectLaunch>(&game.launch->value))
      files.push_back(direct->exe.url(game.bottle, Paths::bottles()));
  }
  // Only a plain file name: a path in Windows form would not name a host file here.
  if (game.installDir && game.mainExe && !game.mainExe->empty() &&
      game.mainExe->find_first_of("/\\") == std::string::npos) {
    files.push_back(*game.installDir / *game.mainExe);
  }
  return files;
}

std::vector<SaveTargets::Unread> SaveTargets::installed(const GameLibrary& library) {
  std::vector<Unread> targets;
  for (const auto& game : library.games()) {
    // An installed game is one the library lists as the player's, whatever its "inYourGames"
    // flag says: the add-game service writes an added game with the flag off.
    if (game.isInstalled()) targets.push_back({fromGame(game), programFiles(game)});
  }
  return targets;
}

void SaveTargets::readProgramNames(SaveTarget& target, const std::filesystem::path& program) {
  const std::optional<PEFile> image = PEFile::fromFile(program);
  if (!image) return;
  const auto strings = image->versionStrings();
  // Returns a copy, so the moves below leave the version strings alone. A missing key and an empty
  // value are treated alike: the target keeps the names it already had.
  const auto named = [&](const char* key) -> std::optional<std::string> {
    const auto found = strings.find(key);
    if (found == strings.end() || found->second.empty()) return std::nullopt;
    return found->second;
  };
  if (auto product = named("ProductName")) target.productNames = {std::move(*product)};
  if (auto company = named("CompanyName")) target.publisherNames = {std::move(*company)};
}

std::vector<SaveTarget> SaveTargets::read(const std::vector<Unread>& unread) {
  std::vector<SaveTarget> targets;
  targets.reserve(unread.size());
  for (const auto& each : unread) {
    SaveTarget target = each.target;
    for (const auto& program : each.programs) {
      std::error_code error;
      // With the error code given, a path that can't be checked counts as absent instead of
      // throwing, and the next one is tried.
      if (!std::filesystem::exists(program, error)) continue;
      readProgramNames(target, program);
      // The search ends at the first file that exists, even if it yields no names. The target is
      // pushed either way, so the result matches the input in length and order.
      break;
    }
    targets.push_back(std::move(target));
  }
  return targets;
}

std::vector<SaveTarget> SaveTargets::unread(const std::vector<Unread>& unread) {
  std::vector<SaveTarget> targets;
  targets.reserve(unread.size());
  for (const auto& each : unread) targets.push_back(each.target);
  return targets;
}

bool SaveLocation::overlaps(const SaveLocation& other) const {
  // Both sides are lowered before the test, so "Saves/Game" overlaps "saves/game/slot1". It runs
  // in both directions because either path may be the outer one.
  const std::string a = Unicode::lowercased(relativePath);
  const std::string b = Unicode::lowercased(other.relativePath);
  return a == b || inside(a, b) || inside(b, a);
}

std::string rawValue(SaveLocation::Kind kind) {
  for (const auto& [each, name] : kindNames) {
    if (each == kind) return std::string(name);
  }
  return {};
}

std::optional<SaveLocation::Kind> saveLocationKindFromRaw(std::string_view text) {
  for (const auto& [kind, name] : kindNames) {
    if (name == text) return kind;
  }
  return std::nullopt;
}

std::string wholeSecondsText(const Date& date) {
  // Rounding down rather than towards zero keeps times before 1970 right: -0.5 becomes -1, written
  // as 1969-12-31T23:59:59Z.
  const auto seconds = static_cast<std::time_t>(std::floor(date.unixSeconds()));
  std::tm fields{};
  gmtime_r(&seconds, &fields);
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", fields.tm_year + 1900,
                     fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min,
                     fields.tm_sec);
}

// The length is tested first, which keeps every index below in range. The fixed positions then
// leave only the digits to check.
std::optional<Date> dateFromWholeSecondsText(std::string_view text) {
  // Exactly YYYY-MM-DDTHH:MM:SSZ.
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':' || text[19] != 'Z') {
    return std::nullopt;
  }
  auto number = [&](std::size_t at, std::size_t length) -> std::optional<int> {
    int value = 0;
    const char* first = text.data() + at;
    const char* last = first + length;
    // from_chars alone would stop quietly at the first other character and accept a minus sign, so
    // "2x" would pass as 2. At most four digits arrive here, so the value always fits.
    if (!std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    std::from_chars(first, last, value);
    return value;
  };
  const auto year = number(0, 4), month = number(5, 2), day = number(8, 2),
             hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // Second 60 is let through, as a leap second has it; timegm carries it over, so 23:59:60 becomes
  // midnight of the next day.
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 ||
      *second > 60) {
    return std::nullopt;
  }
  std::tm fields{};
  fields.tm_year = *year - 1900;
  fields.tm_mon = *month - 1;
  fields.tm_mday = *day;
  fields.tm_hour = *hour;
  fields.tm_min = *minute;
  fields.tm_sec = *second;
  // timegm reads the fields as UTC, as wholeSecondsText wrote them; mktime would shift them by the
  // local time zone.
  return Date::fromUnixSeconds(static_cast<double>(timegm(&fields)));
}

nlohmann::json toJSON(const SaveLocation& location) {
  nlohmann::json json = {{"kind", rawValue(location.kind)},
                         {"relativePath", location.relativePath},
                         {"files", location.files},
                         {"bytes", location.bytes}};
  // Optional values are left out when absent, never written as null, which the reader would
  // refuse. The date loses its fraction of a second here, so a location read back can differ from
  // the one written.
  if (location.newest) json["newest"] = wholeSecondsText(*location.newest);
  if (location.sharedWith) json["sharedWith"] = *location.sharedWith;
  return json;
}

SaveLocation saveLocationFromJSON(const nlohmann::json& json) {
  if (!json.is_object()) throw std::invalid_argument("a location is not an object");
  const auto kind = saveLocationKindFromRaw(json.at("kind").get<std::string>());
  if (!kind) throw std::invalid_argument("unknown location kind");
  // Demands a true JSON integer, because get would silently convert 3.7 to 3. A missing key throws
  // from at.
  const auto integer = [&](const char* key) {
    const auto& value = json.at(key);
    if (!value.is_number_integer()) throw std::invalid_argument("not an integer");
    return value.get<std::int64_t>();
  };
  SaveLocation location{.kind = *kind,
                        .relativePath = json.at("relativePath").get<std::string>(),
                        .files = integer("files"),
                        .bytes = integer("bytes")};
  if (const auto found = json.find("newest"); found != json.end()) {
    // A "newest" that is present but malformed fails the whole location rather than passing for
    // one without a date.
    location.newest = dateFromWholeSecondsText(found->get<std::string>());
    if (!location.newest) throw std::invalid_argument("not a date");
  }
  if (const auto found = json.find("sharedWith"); found != json.end()) {
    location.sharedWith = found->get<std::vector<std::string>>();
  }
  return location;
}

// Sums the kept locations only; those in leftOut don't count, here or in files and newest.
std::int64_t SaveScan::bytes() const {
  std::int64_t sum = 0;
  for (const auto& location : locations) sum += location.bytes;
  return sum;
}

std::int64_t SaveScan::files() const {
  std::int64_t sum = 0;
  for (const auto& location : locations) sum += location.files;
  return sum;
}

std::optional<Date> SaveScan::newest() const {
  std::optional<Date> latest;
  for (const auto& location : locations) {
    // Locations without a date are passed over, so the result is absent only when no location has
    // one.
    if (location.newest && (!latest || *location.newest > *latest)) latest = location.newest;
  }
  return latest;
}

std::string SaveNames::key(std::string_view text) {
  // Transliteration brings other scripts and accents down to ASCII, so "Ärger & Co. 2" gives
  // "argerco2". If it fails, the text is only lowered, and the filter below drops its non-ASCII
  // letters altogether.
  std::string latin = Unicode::transliterated(text, "Any-Latin; Latin-ASCII; Lower")
                          .value_or(Unicode::lowercased(text));
  std::string key;
  key.reserve(latin.size());
  for (const char c : latin) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key.push_back(c);
  }
  return key;
}

}  // namespace ombrel
