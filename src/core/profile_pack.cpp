/*
 * Reads a catalog of game profiles from JSON text; a broken rule throws and gives up the whole
 * document, not just one game. fromData() parses strictly, checks the envelope numbers and hands
 * each game to a GameReader, which fills a TuningProfile key by key, picks its texts for one
 * language and runs check() last. The finished list is then validated as a whole, so a caller sees
 * either a complete pack or none.
 */
#include "core/profile_pack.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/decoding_error.h"
#include "base/json_read.h"
#include "base/strict_json.h"
#include "core/catalog.h"
#include "core/engine_setting_rules.h"
#include "core/region_language.h"
#include "core/game_environment_rules.h"

namespace ombrel {

namespace {

using nlohmann::json;
using Invalid = ProfilePack::Invalid;

// Reads a top-level integer written as a plain integer ("1.0" is no schema 1).
std::int64_t envelopeInteger(const StrictJSON& root, const char* key, std::int64_t lowest,
                             std::int64_t highest) {
  const StrictJSON* member = root.member(key);
  std::optional<std::int64_t> value = member ? member->intValue() : std::nullopt;
  // Both bounds are inclusive, and a missing key, a value of another kind and a number out of
  // range end in the same refusal.
  if (!value || *value < lowest || *value > highest) {
    throw Invalid(std::string("The catalog’s “") + key + "” value is missing or out of range.");
  }
  return *value;
}

// Reads the keys of one game object, with the game's id in every refusal.
class GameReader {
 public:
  GameReader(const json& object, std::string_view language)
      : object_(object), language_(language) {}

  TuningProfile read();

 private:
  // Never comes back, which required() and integer() count on when they dereference right after a
  // failed test.
  [[noreturn]] void refuse(const std::string& problem) const {
    throw Invalid("In the game “" + id_ + "”, " + problem);
  }

  // Null counts as absent for every optional key but the localised ones.
  const json* optional(const char* key) const {
    auto found = object_.find(key);
    if (found == object_.end() || found->is_null()) return nullptr;
    return &*found;
  }
  // A key that holds null counts as present here and goes on to the reader of its kind, so a null
  // title is refused as “no text” rather than as missing.
  const json& required(const char* key) const {
    auto found = object_.find(key);
    if (found == object_.end()) refuse(std::string("the “") + key + "” value is missing.");
    return *found;
  }

  std::string text(const json& value, const char* key) const {
    if (!value.is_string()) refuse(std::string("the “") + key + "” value is no text.");
    return value.get<std::string>();
  }
  bool flag(const char* key, bool absent) const {
    const json* value = optional(key);
    if (value == nullptr) return absent;
    if (!value->is_boolean()) refuse(std::string("the “") + key + "” value is no flag.");
    return value->get<bool>();
  }
  std::int64_t integer(const json& value, const char* key) const {
    std::optional<std::int64_t> number = JSONRead::lenientInteger(value);
    if (!number) refuse(std::string("the “") + key + "” value is no whole number.");
    return *number;
  }
  std::optional<std::string> optionalText(const char* key) const {
    const json* value = optional(key);
    if (value == nullptr) return std::nullopt;
    return text(*value, key);
  }
  std::vector<std::string> textList(const char* key) const {
    const json* value = optional(key);
    if (value == nullptr) return {};
    if (!value->is_array()) refuse(std::string("the “") + key + "” value is no list.");
    std::vector<std::string> list;
    for (const json& item : *value) list.push_back(text(item, key));
    return list;
  }
  StringMap textMap(const json& value, const char* key) const {
    if (!value.is_object()) refuse(std::string("the “") + key + "” value is no object.");
    StringMap map;
    for (const auto& [name, item] : value.items()) map.emplace(name, text(item, key));
    return map;
  }
  // Parts with a JSON form of their own.
  template <class T>
  T part(const json& value, const char* key) const {
    try {
      // Only a DecodingError is reworded with the key and the game's id, so the JSON reader of T
      // has to report bad input as one to be named here.
      return value.get<T>();
    } catch (const DecodingError& error) {
      refuse(std::string("the “") + key + "” value can’t be read: " + error.what());
    }
  }
  // Localised texts may be absent but never null.
  std::optional<std::string> localizedText(const char* key) const {
    // Searches directly instead of through optional(), so that an explicit null reaches
    // localized() and is refused there as no object.
    auto found = object_.find(key);
    if (found == object_.end()) return std::nullopt;
    return ProfilePack::localized(*found, language_);
  }

  GameSettings::Defaults defaults() const;
  void check(const TuningProfile& profile) const;

  // Borrowed, like the language: both must outlive the reader.
  const json& object_;
  std::string_view language_;
  // Shown in refusals until read() knows the id, so a game without one is reported as “?”.
  std::string id_ = "?";
};

TuningProfile GameReader::read() {
  TuningProfile p;
  p.id = text(required("id"), "id");
  // Set before the other keys are read, so that their refusals can name the game.
  id_ = p.id;
  p.title = text(required("title"), "title");
  p.support = part<Support>(required("support"), "support");
  p.featured = flag("featured", true);
  if (const json* home = optional("home")) p.home = part<Store>(*home, "home");
  p.match = part<TuningProfile::Match>(required("match"), "match");
  p.defaults = defaults();
  p.note = ProfilePack::localized(required("note"), language_);
  if (const json* hooks = optional("hooks")) {
    if (!hooks->is_array()) refuse("the “hooks” value is no list.");
    for (const json& hook : *hooks) p.hooks.insert(part<TuningProfile::Hook>(hook, "hooks"));
  }
  if (const json* tips = optional("tips")) {
    if (!tips->is_array()) refuse("the “tips” value is no list.");
    for (const json& tip : *tips) {
      // The language is picked before decoding, so the tip's own reader gets one text where the
      // catalog holds one per language.
      p.tips.push_back(part<TuningProfile::Tip>(ProfilePack::localizedTip(tip, language_), "tips"));
    }
  }
  p.launchArguments = textList("launchArguments");
  p.launchExe = optionalText("launchExe");
  if (const json* online = optional("online")) p.online = part<OnlinePlay>(*online, "online");
  p.onlineLine = localizedText("onlineLine");
  p.antiCheat = optionalText("antiCheat");
  p.watchedByAntiCheat = flag("watchedByAntiCheat", false);
  p.caveat = localizedText("caveat");
  if (const json* memory = optional("minimumMemoryGB")) {
    p.minimumMemoryGB = integer(*memory, "minimumMemoryGB");
  }
  p.number = integer(required("number"), "number");
  p.searchTerms = textList("searchTerms");
  p.usesCanvas = flag("usesCanvas", false);
  if (const json* tested = optional("lastTested")) {
    p.lastTested = part<TuningProfile::Tested>(*tested, "lastTested");
  }
  p.variantOf = optionalText("variantOf");
  if (const json* notice = optional("installNotice")) {
    if (!notice->is_object()) refuse("the “installNotice” value is no object.");
    json translated = json::object();
    for (const auto& [key, value] : notice->items()) {
      // Each key of the notice is taken as a localised text, so a number or a bare string among
      // them is refused.
      translated[key] = ProfilePack::localized(value, language_);
    }
    p.installNotice = part<TuningProfile::Notice>(translated, "installNotice");
  }
  if (const json* environment = optional("environment")) {
    p.environment = textMap(*environment, "environment");
  }
  if (const json* section = optional("engineSection")) {
    p.engineSection = text(*section, "engineSection");
  }
  if (const json* engines = optional("engines")) p.engines = textMap(*engines, "engines");
  // Runs last because its rules cover fields filled from start to end of this method.
  check(p);
  return p;
}

// The game's keys laid over the standard defaults one by one, so a "dxmt" object replaces
// the standard options as a whole.
GameSettings::Defaults GameReader::defaults() const {
  auto found = object_.find("defaults");
  if (found == object_.end()) return GameSettings::Defaults();
  // Null is not treated as absent here: it is no object, and the game is refused.
  if (!found->is_object()) refuse("the “defaults” value is no object.");
  json merged = GameSettings::Defaults();
  // A null given by the game also replaces the standard value, and is then judged when the merged
  // object is decoded.
  for (const auto& [key, value] : found->items()) merged[key] = value;
  return part<GameSettings::Defaults>(merged, "defaults");
}

// An allow-list by byte, 1 to 64 long: “-dx11” passes, while a space, a quote, a slash or a
// character outside ASCII fails.
bool isLaunchArgument(std::string_view argument) {
  if (argument.empty() || argument.size() > 64) return false;
  return std::all_of(argument.begin(), argument.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("_+=.:-").find(c) != std::string_view::npos;
  });
}

// Relative to the game's folder and never out of it.
bool isLauncherPath(std::string_view path) {
  // Backslashes are refused outright, so the loop below can rely on “/” as the one separator.
  if (path.starts_with('/') || path.find('\\') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    // The minimum turns “not found” into the end of the path. “bin/game.exe” gives the parts 0 to
    // 3 and 4 to 12, after which start is 13 and the loop ends; “bin/../x” stops at its second
    // part. Only a part that is exactly “..” is refused, so “..data” passes.
    std::size_t end = std::min(path.find('/', start), path.size());
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

void GameReader::check(const TuningProfile& p) const {
  // These are the merged defaults, so the standard options are held to the same rules as those the
  // game sets.
  for (const auto& [key, value] : p.defaults.dxmt) {
    if (!EngineSettingsCompiler::isConfigKey(key)) {
      refuse("the graphics option “" + key + "” is no graphics-profile key.");
    }
    if (!EngineSettingsCompiler::isPlainName(value)) {
      refuse("the graphics option “" + key + "” has a value that is no plain name.");
    }
  }
  for (const auto& [key, value] : p.environment) {
    if (!GameEnvironment::isAllowedKey(key)) {
      refuse("the environment variable “" + key + "” is one a game may not set.");
    }
    if (!GameEnvironment::isAllowedValue(value)) {
      refuse("the environment variable “" + key + "” has a value a game may not use.");
    }
  }
  if (p.engineSection != "keep" && p.engineSection != "merge") {
    refuse("the “engineSection” value is neither “keep” nor “merge”.");
  }
  for (const std::string& argument : p.launchArguments) {
    if (!isLaunchArgument(argument))
      refuse("the launch argument “" + argument + "” isn’t allowed.");
  }
  if (p.launchExe && !isLauncherPath(*p.launchExe)) {
    refuse("the launcher “" + *p.launchExe + "” lies outside the game’s folder.");
  }
}

}  // namespace

std::string ProfilePack::localized(const json& texts, std::string_view language) {
  if (!texts.is_object()) throw Invalid("A localised text is no object of texts.");
  // Every language is checked, not only the wanted one, so a catalog doesn't pass for one player's
  // language and fail for another's over a bad text.
  for (const auto& [code, text] : texts.items()) {
    if (!text.is_string()) throw Invalid("The localised text for “" + code + "” is no text.");
    if (text.get_ref<const std::string&>().find('\0') != std::string::npos) {
      throw Invalid("The localised text for “" + code + "” holds a NUL character.");
    }
  }
  auto english = texts.find("en");
  // English is demanded even when another language will be used, which guarantees a text for the
  // last return. The string reference can't throw, since the loop above has proved each value a
  // string.
  if (english == texts.end() || english->get_ref<const std::string&>().empty()) {
    throw Invalid("A localised text has no English text.");
  }
  // An empty text counts as absent, so a blank translation falls through to the nearest language.
  // The pointer leads into texts and is copied by the callers before it can go stale.
  auto entry = [&texts](std::string_view code) -> const std::string* {
    auto found = texts.find(std::string(code));
    if (found == texts.end() || found->get_ref<const std::string&>().empty()) return nullptr;
    return &found->get_ref<const std::string&>();
  };
  if (const std::string* text = entry(language)) return *text;
  // Else the nearest text of the language ("pt-BR" reads "pt", "zh-TW" reads "zh-Hant"),
  // then English.
  std::vector<std::string> codes;
  for (const auto& [code, text] : texts.items())
    if (!text.get_ref<const std::string&>().empty()) codes.push_back(code);
  if (const std::optional<std::string> code = RegionLanguage::bestKey(language, codes))
    return *entry(*code);
  return english->get<std::string>();
}

json ProfilePack::localizedTip(const json& tip, std::string_view language) {
  // Handed back unchanged for the tip's own reader to judge; in an object, keys other than the two
  // below are copied as they are.
  if (!tip.is_object()) return tip;
  json translated = tip;
  for (const char* key : {"text", "credit"}) {
    if (auto found = tip.find(key); found != tip.end()) {
      translated[key] = localized(*found, language);
    }
  }
  return translated;
}

ProfilePack ProfilePack::fromData(std::string_view data, std::string_view language,
                                  std::int64_t appBuild) {
  // Repeated keys, a byte-order mark and deep nesting would let two readers see different
  // files; the strict reader refuses them.
  std::optional<StrictJSON> root = StrictJSON::parse(data, maximumDepth);
  if (!root) throw Invalid("The catalog is no well-formed JSON document.");
  if (!root->objectValue()) throw Invalid("The catalog is no JSON object.");
  ProfilePack pack;
  // The number itself is dropped, as only 1 passes; the test comes first so that nothing else is
  // read under another schema.
  envelopeInteger(*root, "schema", 1, 1);
  pack.revision = envelopeInteger(*root, "revision", lowestRevision, highestRevision);
  // The app's own build is the upper bound: a catalog that asks for build 130 is refused by build
  // 120.
  pack.minimumApp = envelopeInteger(*root, "minimumApp", 0, appBuild);
  const StrictJSON* gamesValue = root->member("games");
  const StrictJSON::Array* games = gamesValue ? gamesValue->arrayValue() : nullptr;
  if (games == nullptr) throw Invalid("The catalog has no game list.");
  // Tested before the first game is read, so an oversized list costs no work per game.
  if (games->size() > maximumGames) throw Invalid("The catalog lists more than 1,000 games.");
  pack.games.reserve(games->size());
  for (const StrictJSON& game : *games) {
    if (!game.objectValue()) throw Invalid("The catalog lists a game that is no object.");
    // Kept in a named local because GameReader holds a reference to it while it reads.
    const json plain = game.anyValue();
    pack.games.push_back(GameReader(plain, language).read());
  }
  // Comes after the loop because it takes the complete list; any finding refuses the whole pack.
  if (!Catalog::validate(pack.games).empty()) throw Invalid("The catalog doesn’t check out.");
  return pack;
}

}  // namespace ombrel
