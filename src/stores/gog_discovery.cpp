/*
 * Turns registry keys into a list of games, with each game's info file refining what the registry
 * says. installs() filters and de-duplicates the keys; games() then maps each path to a host
 * folder, reads the info file there and hands title, folder and program hints to
 * AddedStoreGame::make. inputs() walks the same installs to name the files that result depends on,
 * so a change to what games() reads has to be mirrored there.
 */
#include "stores/gog_discovery.h"

#include <nlohmann/json.hpp>
#include <set>

#include "base/unicode.h"
#include "bottles/bottle_file.h"
#include "bottles/dos_devices.h"
#include "core/store_requests.h"
#include "stores/added_store_game.h"

namespace ombrel::GOGDiscovery {

namespace {

// A missing key and a non-object both give the shared null, so callers need no test for presence.
// The reference may point into `object`, which has to outlive it.
const nlohmann::json& at(const nlohmann::json& object, std::string_view key) {
  static const nlohmann::json null;
  if (!object.is_object()) return null;
  auto found = object.find(std::string(key));
  return found == object.end() ? null : *found;
}

// Takes a non-zero number as well as true; a string such as "true" counts as false, and so does
// null.
bool isTrue(const nlohmann::json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  return false;
}

std::optional<std::filesystem::path> infoFile(const Install& install,
                                              const std::filesystem::path& folder) {
  return BottleFile::child("goggame-" + install.id + ".info", folder);
}

}  // namespace

// An id written as 1234 and one written as " 1234 " both come out as "1234", so isDLC() can
// compare ids as text whichever way the file spells them.
std::optional<std::string> string(const nlohmann::json& value) {
  std::string text;
  if (value.is_string()) {
    text = value.get<std::string>();
  } else if (value.is_number_integer()) {
    text = std::to_string(value.get<std::int64_t>());
  } else if (value.is_number_unsigned()) {
    text = std::to_string(value.get<std::uint64_t>());
  } else if (value.is_number_float()) {
    text = value.dump();
  } else {
    return std::nullopt;
  }
  text = Unicode::trimmedHorizontal(text);
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<Install> Install::fromKey(const WineRegistryText::Key& key) {
  std::string id = key.value("gameID").value_or(key.name());
  // The id becomes part of a file name in infoFile(), and digits can't bring in a path separator.
  // A gameID value that isn't digits drops the key; the key's name is used only when that value is
  // absent.
  if (!isASCIIDigits(id)) return std::nullopt;
  auto path = key.value("path");
  if (!path) return std::nullopt;
  return Install{std::move(id), key.value("gameName"), std::move(*path), key.value("exe"),
                 key.value("dependsOn")};
}

std::optional<Info> Info::parse(const std::vector<std::uint8_t>& bytes) {
  auto document = AddedStoreGame::parseStoreJSON(bytes);
  if (!document || !document->is_object()) return std::nullopt;
  const nlohmann::json object = AddedStoreGame::lowercasedKeys(*document);
  auto gameID = string(at(object, "gameid"));
  if (!gameID) return std::nullopt;
  Info info{std::move(*gameID), string(at(object, "rootgameid")), string(at(object, "name")),
            std::nullopt};
  std::optional<std::string> first;
  if (const auto& tasks = at(object, "playtasks"); tasks.is_array()) {
    for (const auto& raw : tasks) {
      if (!raw.is_object()) continue;
      const nlohmann::json task = AddedStoreGame::lowercasedKeys(raw);
      auto path = string(at(task, "path"));
      if (!path) continue;
      auto type = string(at(task, "type"));
      // A task without a type is accepted; only one that names another type is passed over.
      if (type && !Unicode::equalIgnoringCase(*type, "FileTask")) continue;
      if (isTrue(at(task, "isprimary"))) {
        info.program = std::move(*path);
        break;
      }
      // Kept as a fallback while the search for a primary task goes on: with plain A, then primary
      // B, the result is B; with no primary at all it is A.
      if (!first) first = std::move(*path);
    }
  }
  if (!info.program) info.program = std::move(first);
  return info;
}

std::vector<Install> installs(const std::vector<WineRegistryText::Key>& keys) {
  std::vector<Install> out;
  std::set<std::string> seen;
  for (const auto& key : keys) {
    auto install = Install::fromKey(key);
    // The id is recorded only for a valid install, so a key without a path doesn't block a later
    // one with the same id.
    if (!install || !seen.insert(install->id).second) continue;
    out.push_back(std::move(*install));
  }
  return out;
}

std::vector<Install> installs(const std::filesystem::path& bottle) {
  return installs(WineRegistryText::keys(registryParents, bottle, WineRegistryText::systemFile));
}

std::vector<DiscoveredGame> games(const std::filesystem::path& bottle, const BottleID& bottleID) {
  std::vector<DiscoveredGame> out;
  for (const Install& install : installs(bottle)) {
    if (install.isDLC()) continue;
    auto folder = DosDevices::hostURL(install.windowsPath, bottle);
    if (!folder || !BottleFile::isDirectory(*folder)) continue;
    std::optional<Info> info;
    if (auto file = infoFile(install, *folder)) {
      if (auto bytes = BottleFile::data(*file, BottleFile::maxTextBytes, *folder)) {
        info = Info::parse(*bytes);
      }
    }
    // A second test, for add-ons whose registry key has no dependsOn. Without a readable info file
    // the registry alone decides.
    if (info && info->isDLC()) continue;
    std::vector<std::string> hints;
    if (info && info->program) hints.push_back(*info->program);
    if (install.exe) {
      if (auto below = AddedStoreGame::windowsPath(*install.exe, install.windowsPath)) {
        hints.push_back(*below);
      }
    }
    std::string title = info && info->name ? *info->name
                        : install.title    ? *install.title
                                           : folder->filename().string();
    auto game = AddedStoreGame::make(StoreApp{Store::gog, install.id, std::nullopt, std::nullopt},
                                     title, *folder, hints, bottle, bottleID);
    if (game) out.push_back(std::move(*game));
  }
  AddedStoreGame::sortByTitle(out);
  return out;
}

std::vector<std::filesystem::path> inputs(const std::filesystem::path& bottle) {
  std::vector<std::filesystem::path> out{bottle / WineRegistryText::systemFile};
  for (const Install& install : installs(bottle)) {
    if (install.isDLC()) continue;
    auto folder = DosDevices::hostURL(install.windowsPath, bottle);
    if (!folder) continue;
    // An info file that marks its game as DLC is still listed, because its content is what makes
    // games() leave the game out.
    if (auto file = infoFile(install, *folder)) out.push_back(*file);
  }
  return out;
}

}  // namespace ombrel::GOGDiscovery
