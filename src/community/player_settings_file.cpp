/*
 * Turns the stored document into a File and back, and saves it after a change. The constructor
 * reads the document once through File::fromJSON; from then on the queries answer from file_ in
 * memory. remember, forgetApplied, hide and unhide alter file_ first and then call write, which
 * encodes all of it again. The helpers above File hold the rule for setting values, so reading,
 * remembering and writing agree on which kinds are kept.
 */
#include "community/player_settings_file.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/json_read.h"
#include "base/own_folders.h"
#include "base/json_store.h"
#include "base/whole_file.h"

namespace ombrel {

namespace {

// Only the kinds the file keeps: a truth value, a whole number and a text.
std::optional<GameSettingValue> keptValue(const nlohmann::json& value) {
  // The kinds are tried in this order and the first that fits wins. A value that none of them
  // takes gives nothing, which keptMap treats as damage to the whole map.
  if (value.is_boolean()) return GameSettingValue::boolean(value.get<bool>());
  if (auto number = JSONRead::integer(value)) return GameSettingValue::integer(*number);
  if (value.is_string()) return GameSettingValue::text(value.get<std::string>());
  return std::nullopt;
}

// The way back from keptValue. Any other alternative the variant holds gives nothing, and mapJSON
// and storedForm use that answer to decide what to skip.
std::optional<nlohmann::json> keptJSON(const GameSettingValue& value) {
  if (const bool* flag = std::get_if<bool>(&value.value)) return nlohmann::json(*flag);
  if (const std::int64_t* number = std::get_if<std::int64_t>(&value.value))
    return nlohmann::json(*number);
  if (const std::string* text = std::get_if<std::string>(&value.value)) return nlohmann::json(*text);
  return std::nullopt;
}

// Strict where the rest of the reading is lenient: one value of another kind refuses the whole
// map. A set with half its values would put back only part of the settings on undo.
std::optional<std::map<std::string, GameSettingValue>> keptMap(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  std::map<std::string, GameSettingValue> map;
  for (const auto& [key, item] : value.items()) {
    auto kept = keptValue(item);
    if (!kept) return std::nullopt;
    map.emplace(key, std::move(*kept));
  }
  return map;
}

nlohmann::json mapJSON(const std::map<std::string, GameSettingValue>& map) {
  // Starts as an object because a default nlohmann::json is null. An empty map must be written as
  // {}, since keptMap refuses null and the game's set would be lost on the next read.
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [key, value] : map)
    if (auto kept = keptJSON(value)) object[key] = std::move(*kept);
  return object;
}

// What a stored set keeps of itself: values of the three kinds only.
PlayerSettingsStore::Applied storedForm(const PlayerSettingsStore::Applied& applied) {
  // The same filter as in mapJSON, applied before the set enters memory, so applied answers the
  // same before and after a restart.
  PlayerSettingsStore::Applied kept{.lines = applied.lines};
  for (const auto& [key, value] : applied.values)
    if (keptJSON(value)) kept.values.emplace(key, value);
  for (const auto& [key, value] : applied.before)
    if (keptJSON(value)) kept.before.emplace(key, value);
  return kept;
}

}  // namespace

FilePlayerSettingsStore::File FilePlayerSettingsStore::File::fromJSON(
    const nlohmann::json& document) {
  File file;
  if (!document.is_object()) return file;
  // A document without a readable schema gets 0, while one that is no object at all returned above
  // with the default of 1.
  file.schema = JSONRead::integer(JSONRead::member(document, "schema")).value_or(0);
  if (const nlohmann::json& hidden = JSONRead::member(document, "hidden"); hidden.is_object()) {
    for (const auto& [game, lines] : hidden.items())
      if (auto texts = JSONRead::texts(lines)) file.hidden.emplace(game, std::move(*texts));
  }
  if (const nlohmann::json& applied = JSONRead::member(document, "applied"); applied.is_object()) {
    for (const auto& [game, set] : applied.items()) {
      auto lines = JSONRead::texts(JSONRead::member(set, "lines"));
      auto values = keptMap(JSONRead::member(set, "values"));
      auto before = keptMap(JSONRead::member(set, "before"));
      // A set counts only with all three parts. If one doesn't read, this game's set is left out,
      // while its hidden lines, read separately above, stay.
      if (!set.is_object() || !lines || !values || !before) continue;
      file.applied.emplace(game, Applied{std::move(*lines), std::move(*values), std::move(*before)});
    }
  }
  return file;
}

nlohmann::json FilePlayerSettingsStore::File::toJSON() const {
  nlohmann::json hiddenJSON = nlohmann::json::object();
  for (const auto& [game, lines] : hidden) hiddenJSON[game] = lines;
  nlohmann::json appliedJSON = nlohmann::json::object();
  for (const auto& [game, set] : applied)
    appliedJSON[game] = {{"lines", set.lines},
                         {"values", mapJSON(set.values)},
                         {"before", mapJSON(set.before)}};
  return {{"schema", schema}, {"hidden", std::move(hiddenJSON)}, {"applied", std::move(appliedJSON)}};
}

FilePlayerSettingsStore::FilePlayerSettingsStore(std::optional<std::filesystem::path> cacheFile)
    : cacheFile_(std::move(cacheFile)) {
  if (!cacheFile_) return;
  // The limit passed is 16 << 20, that is 16,777,216 bytes. When no text or no JSON object comes
  // back, file_ keeps its defaults and the store starts empty.
  std::optional<std::string> text = readWholeFileText(*cacheFile_, 16 << 20);
  if (!text) return;
  if (std::optional<nlohmann::json> document = JSONRead::object(*text))
    file_ = File::fromJSON(*document);
}

void FilePlayerSettingsStore::write() const {
  if (!cacheFile_) return;
  try {
    Paths::writeOwnFile(*cacheFile_, JSONStore::defaultEncoder(file_.toJSON()));
  } catch (const std::exception&) {
    // Best effort: the change lives on in memory and reaches the disk with the next write.
  }
}

std::optional<PlayerSettingsStore::Applied> FilePlayerSettingsStore::applied(
    const std::string& gameID) const {
  const auto found = file_.applied.find(gameID);
  if (found == file_.applied.end()) return std::nullopt;
  return found->second;
}

void FilePlayerSettingsStore::remember(const Applied& applied, const std::string& gameID) {
  // Replaces the game's earlier set, values to put back included; sets are not joined.
  file_.applied.insert_or_assign(gameID, storedForm(applied));
  write();
}

void FilePlayerSettingsStore::forgetApplied(const std::string& gameID) {
  // Nothing erased means nothing changed, so the disk is left alone.
  if (file_.applied.erase(gameID) == 0) return;
  write();
}

std::vector<std::string> FilePlayerSettingsStore::hiddenLines(const std::string& gameID) const {
  const auto found = file_.hidden.find(gameID);
  if (found == file_.hidden.end()) return {};
  return found->second;
}

void FilePlayerSettingsStore::hide(const std::string& gameID,
                                   const std::vector<std::string>& lines) {
  // Going through a set drops duplicates and sorts the lines: with [b] stored, hiding [c, a, b]
  // stores [a, b, c].
  std::set<std::string> all(lines.begin(), lines.end());
  const auto found = file_.hidden.find(gameID);
  if (found != file_.hidden.end()) all.insert(found->second.begin(), found->second.end());
  if (found != file_.hidden.end() && found->second.size() == all.size()) return;
  file_.hidden.insert_or_assign(gameID, std::vector<std::string>(all.begin(), all.end()));
  write();
}

bool FilePlayerSettingsStore::unhide(const std::string& gameID) {
  // The answer tells whether the game had an entry; only then is the file written.
  if (file_.hidden.erase(gameID) == 0) return false;
  write();
  return true;
}

}  // namespace ombrel
