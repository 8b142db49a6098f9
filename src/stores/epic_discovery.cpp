/*
 * Finds the games installed by Epic's client in a bottle from the JSON ".item" manifests it keeps
 * there. The files are read in name order, each is parsed into a Manifest, and those that describe
 * a launchable main game with an existing folder become DiscoveredGames. The first manifest that
 * yields a game claims its app name, so file order settles duplicates. A manifest that can't be
 * read or lacks a required field is passed over without stopping the scan.
 */
#include "stores/epic_discovery.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "base/unicode.h"
#include "bottles/bottle_file.h"
#include "bottles/dos_devices.h"
#include "stores/added_store_game.h"

namespace ombrel::EpicDiscovery {

namespace {

const nlohmann::json& at(const nlohmann::json& object, std::string_view key) {
  static const nlohmann::json null;
  auto found = object.find(std::string(key));
  return found == object.end() ? null : *found;
}

// Accepts true and false or a number, where 0 is false and anything else true. Other types, even
// the string "true", give none, and the caller's default applies.
std::optional<bool> flag(const nlohmann::json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  return std::nullopt;
}

std::optional<std::int64_t> size(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto raw = value.get<std::uint64_t>();
    if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(raw);
  }
  if (value.is_number_float()) {
    const double raw = value.get<double>();
    // Converting a double outside the integer's range is undefined, so the limits sit just inside
    // the largest 64-bit value, about 9.223e18. Within them the fraction is cut off: 1500.9
    // becomes 1500.
    if (!std::isfinite(raw) || raw < -9.2e18 || raw > 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(raw);
  }
  return std::nullopt;
}

bool hasCategory(const std::vector<std::string>& categories, std::string_view name) {
  return std::any_of(categories.begin(), categories.end(), [&](const std::string& category) {
    // Only the category is put in lower case, so `name` must already be given that way.
    return Unicode::lowercased(category) == name;
  });
}

}  // namespace

std::optional<Manifest> Manifest::parse(const std::vector<std::uint8_t>& bytes) {
  auto document = AddedStoreGame::parseStoreJSON(bytes);
  if (!document || !document->is_object()) return std::nullopt;
  // Keys are put in lower case once, so every lookup below must use a lower-case name: "AppName"
  // in the file is found as "appname".
  const nlohmann::json object = AddedStoreGame::lowercasedKeys(*document);
  auto text = [&](std::string_view key) { return AddedStoreGame::trimmedText(at(object, key)); };
  auto appName = text("appname");
  auto location = text("installlocation");
  // These two are the only required fields: one identifies the game, the other leads to its
  // folder.
  if (!appName || !location) return std::nullopt;
  Manifest manifest;
  manifest.appName = std::move(*appName);
  manifest.displayName = text("displayname");
  manifest.installLocation = std::move(*location);
  manifest.launchExecutable = text("launchexecutable");
  manifest.namespace_ = text("catalognamespace");
  manifest.catalogItemID = text("catalogitemid");
  manifest.mainGameAppName = text("maingameappname");
  if (const auto& list = at(object, "appcategories"); list.is_array()) {
    for (const auto& item : list) {
      // Entries that aren't strings are skipped, because get would throw on them.
      if (item.is_string()) manifest.categories.push_back(item.get<std::string>());
    }
  }
  // The two defaults point opposite ways so that a manifest silent on both counts as a complete,
  // launchable game.
  manifest.incomplete = flag(at(object, "bisincompleteinstall")).value_or(false);
  manifest.executable = flag(at(object, "bisexecutable")).value_or(true);
  manifest.installSize = size(at(object, "installsize"));
  return manifest;
}

bool Manifest::isAddOn() const {
  // A main game named differently marks an add-on at once. If it names the app itself, the
  // categories decide: "addons" alone is an add-on, "addons" with "games" is not.
  if (mainGameAppName && !Unicode::equalIgnoringCase(*mainGameAppName, appName)) return true;
  return hasCategory(categories, "addons") && !hasCategory(categories, "games");
}

std::vector<std::filesystem::path> manifestFiles(const std::filesystem::path& bottle) {
  const std::filesystem::path folder = bottle / manifestsPath;
  std::error_code error;
  // by-path: a store client's own folders
  std::filesystem::directory_iterator entries(folder, error);
  // A bottle without this folder simply has no manifests.
  if (error) return {};
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    std::string name = entry.path().filename().string();
    if (name.starts_with('.') || !Unicode::lowercased(name).ends_with(".item")) continue;
    names.push_back(std::move(name));
  }
  // Directory order is undefined, and `games` keeps the first usable manifest for an app name, so
  // sorting keeps that choice the same from one run to the next.
  std::sort(names.begin(), names.end());
  std::vector<std::filesystem::path> files;
  for (const std::string& name : names) files.push_back(folder / name);
  return files;
}

std::vector<Manifest> manifests(const std::filesystem::path& bottle) {
  std::vector<Manifest> out;
  for (const auto& file : manifestFiles(bottle)) {
    auto bytes = BottleFile::data(file, BottleFile::maxTextBytes, bottle);
    if (!bytes) continue;
    if (auto manifest = Manifest::parse(*bytes)) out.push_back(std::move(*manifest));
  }
  return out;
}

std::optional<DiscoveredGame> game(const Manifest& manifest, const std::filesystem::path& folder,
                                   const std::filesystem::path& bottle, const BottleID& bottleID) {
  // The folder's name stands in when the manifest gives no display name.
  const std::string title = manifest.displayName.value_or(folder.filename().string());
  std::vector<std::string> programs;
  if (manifest.launchExecutable) programs.push_back(*manifest.launchExecutable);
  return AddedStoreGame::make(
      StoreApp{Store::epic, manifest.appName, manifest.namespace_, manifest.catalogItemID}, title,
      folder, programs, bottle, bottleID, manifest.installSize, manifest.incomplete);
}

std::vector<DiscoveredGame> games(const std::filesystem::path& bottle, const BottleID& bottleID) {
  std::vector<DiscoveredGame> out;
  std::set<std::string> taken;
  for (const Manifest& manifest : manifests(bottle)) {
    // Add-ons and entries marked as not executable leave before their name is looked at, so they
    // can't take the place of a real game.
    if (manifest.isAddOn() || !manifest.executable) continue;
    const std::string key = Unicode::lowercased(manifest.appName);
    if (taken.contains(key)) continue;
    auto folder = DosDevices::hostURL(manifest.installLocation, bottle);
    if (!folder || !BottleFile::isDirectory(*folder)) continue;
    auto found = game(manifest, *folder, bottle, bottleID);
    if (!found) continue;
    // The name is claimed only after a game was made. If "a.item" points to a deleted folder and
    // "b.item" names the same app in an existing one, the second is still found.
    taken.insert(key);
    out.push_back(std::move(*found));
  }
  AddedStoreGame::sortByTitle(out);
  return out;
}

std::vector<std::filesystem::path> inputs(const std::filesystem::path& bottle) {
  // The folder comes first and is listed even when it doesn't exist; the files after it include
  // ones that `games` turns down.
  std::vector<std::filesystem::path> out{bottle / manifestsPath};
  for (auto& file : manifestFiles(bottle)) out.push_back(std::move(file));
  return out;
}

}  // namespace ombrel::EpicDiscovery
