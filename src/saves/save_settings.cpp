/*
 * Turns the backup settings into JSON text and back, and decides which folder backups may go in.
 * Loading runs from bounded file read to parse to fromJSON, which starts from the struct's
 * defaults and overwrites just the fields that hold usable values. Saving goes the other way
 * through encoded. The folder check first brings the candidate, the data root and the home folder
 * to one canonical spelling, then compares them as plain text.
 */
#include "saves/save_settings.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/brand.h"
#include "base/json_read.h"
#include "base/own_folders.h"
#include "base/unicode.h"
#include "base/whole_file.h"
#include "core/localizer.h"
#include "core/paths.h"

namespace ombrel {

namespace {

constexpr std::uint64_t settingsCap = 1024 * 1024;

// True just for paths strictly inside the folder; equal paths give false, so callers test equality
// themselves. The added slash makes the match stop at a whole name: "/data/game2" is not inside
// "/data/game".
bool startsWithFolder(const std::string& path, const std::string& folder) {
  const std::string a = Unicode::lowercased(path);
  std::string b = Unicode::lowercased(folder);
  if (b != "/") b += "/";
  return a.size() > b.size() && a.compare(0, b.size(), b) == 0;
}

}  // namespace

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. fromJSON doesn't hold capBytes to these values.
const std::vector<std::int64_t>& SaveBackupSettings::capChoices() {
  static const std::vector<std::int64_t> choices = {1'000'000'000, 2'000'000'000, 5'000'000'000,
                                                    10'000'000'000, 20'000'000'000};
  return choices;
}

SaveBackupSettings SaveBackupSettings::fromJSON(const nlohmann::json& json) {
  if (!json.is_object()) throw std::invalid_argument("saves.json is not an object");
  SaveBackupSettings settings;
  if (const auto found = json.find("automatic"); found != json.end() && found->is_boolean()) {
    settings.automatic = found->get<bool>();
  }
  if (const auto found = json.find("folder"); found != json.end() && found->is_string()) {
    settings.folder = found->get<std::string>();
  }
  // A cap below 1 is ignored and the default stays, unlike keepAutomatic, where 0 or a negative
  // number becomes 1.
  if (const auto value = JSONRead::integer(JSONRead::member(json, "capBytes"));
      value && *value >= 1) {
    settings.capBytes = *value;
  }
  if (const auto value = JSONRead::integer(JSONRead::member(json, "keepAutomatic"))) {
    // Clamped while still 64 bits wide, so a huge number becomes the largest int instead of being
    // changed by the cast.
    settings.keepAutomatic =
        static_cast<int>(std::clamp<std::int64_t>(*value, 1, std::numeric_limits<int>::max()));
  }
  return settings;
}

SaveBackupSettings SaveBackupSettings::load(const std::filesystem::path& file) {
  try {
    const auto text = readWholeFileText(file, settingsCap);
    if (!text) return {};
    const auto json = JSONRead::object(*text);
    if (!json) return {};
    return fromJSON(*json);
  } catch (const std::exception&) {
    return {};
  }
}

std::string SaveBackupSettings::encoded() const {
  nlohmann::json json = {
      {"automatic", automatic}, {"capBytes", capBytes}, {"keepAutomatic", keepAutomatic}};
  // Left out when unset, so reading the file back gives an empty optional again.
  if (folder) json["folder"] = *folder;
  return json.dump(2) + "\n";
}

void SaveBackupSettings::save(const std::filesystem::path& file) const {
  // saves.json is the data root's own file: written through its held folder, so a link in a
  // folder's place is refused rather than written through.
  Paths::writeFileAt(file, encoded());
}

std::filesystem::path SaveBackupSettings::folderURL() const {
  if (folder && folder->starts_with('/')) {
    auto path = std::filesystem::path(*folder).lexically_normal();
    // Normalizing keeps a trailing slash, which leaves the filename empty: "/mnt/backups/" becomes
    // "/mnt/backups". The size test leaves "/" alone.
    if (path.string().size() > 1 && !path.has_filename()) path = path.parent_path();
    return path;
  }
  return Paths::savesFolder();
}

std::filesystem::path SaveBackupSettings::homeFolder() {
  // The player's own home, never the engine's HOME inside the data root.
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  // A return of 0 can still mean no entry was found, hence the null test on found.
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    return found->pw_dir;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  return "/";
}

std::string SaveBackupSettings::canonicalPath(const std::filesystem::path& folder) {
  std::filesystem::path path = folder.lexically_normal();
  std::vector<std::filesystem::path> missing;
  std::error_code error;
  // symlink_status doesn't follow the last link, so a dangling link counts as existing and ends
  // the climb.
  while (!std::filesystem::exists(std::filesystem::symlink_status(path, error)) &&
         path.has_relative_path()) {
    if (path.has_filename()) missing.push_back(path.filename());
    path = path.parent_path();
  }
  std::filesystem::path resolved = std::filesystem::canonical(path, error);
  if (error) resolved = path;
  // Names were gathered deepest first, so they go back in reverse. If just "/mnt" exists,
  // "/mnt/a/b" gathers b, then a, and is rebuilt in the right order.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) resolved /= *it;
  std::string text = resolved.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::optional<std::string> SaveBackupSettings::folderProblem(const std::filesystem::path& folder,
                                                             const std::filesystem::path& dataRoot,
                                                             const std::filesystem::path& home) {
  const std::string f = canonicalPath(folder);
  const std::string r = canonicalPath(dataRoot);
  const std::string h = canonicalPath(home);
  const std::string justForBackups = localized("Pick or make a folder just for your backups.");
  if (f == r || startsWithFolder(f, r)) {
    return localized("Pick a folder outside %@’s own folder, so removing %@ never takes your "
                     "backups.",
                     {}, {Brand::name, Brand::name});
  }
  // The reverse case: the picked folder holds the data root somewhere below it.
  if (startsWithFolder(r, f)) return justForBackups;
  if (f == "/" || f == h) return justForBackups;
  int components = 0;
  for (std::size_t at = 0; at < f.size();) {
    const auto slash = f.find('/', at);
    const auto piece = f.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    // The leading slash yields an empty piece, which isn't counted: "/mnt" has one component and
    // is refused, "/mnt/backups" has two and passes.
    if (!piece.empty()) ++components;
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  if (components < 2) return justForBackups;
  return std::nullopt;
}

}  // namespace ombrel
