/*
 * Decides whether a tuning profile fits a game, builds its Steam launch arguments, and reads,
 * writes and hashes the profile's parts. The JSON readers share the helpers at the top, which
 * throw DecodingError with the record and key in the message. Each record reader checks for an
 * object, fills a local value and moves it out at the end, so a failed read leaves the target
 * untouched. The writers leave out absent optional texts, and the readers accept that.
 */
#include "core/tuning_profile.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/decoding_error.h"
#include "base/hashing.h"
#include "base/json_read.h"
#include "base/unicode.h"

namespace ombrel {

namespace {

using nlohmann::json;

// The reference points into the given object and lasts only as long as that object is left
// unchanged. A null value counts as present here; it is the type check of the caller that refuses
// it.
const json& member(const json& object, const char* key, const char* record) {
  auto found = object.find(key);
  if (found == object.end()) {
    throw DecodingError(std::string(record) + " has no “" + key + "” value.");
  }
  return *found;
}

// The key and record serve only the message, as in "A tip’s “text” value must be a text."
std::string text(const json& value, const char* key, const char* record) {
  if (!value.is_string()) {
    throw DecodingError(std::string(record) + "’s “" + key + "” value must be a text.");
  }
  return value.get<std::string>();
}

// A missing key and a value of the wrong type get different messages, the first from member and
// the second from text.
std::string requiredText(const json& object, const char* key, const char* record) {
  return text(member(object, key, record), key, record);
}

// A missing or null value is absent; any other value must be a text.
std::optional<std::string> optionalText(const json& object, const char* key, const char* record) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  return text(*found, key, record);
}

// The key must be there, but its list may be empty as far as member is concerned; JSONRead::texts
// judges the contents.
std::vector<std::string> textList(const json& object, const char* key, const char* record) {
  std::optional<std::vector<std::string>> list = JSONRead::texts(member(object, key, record));
  if (!list) {
    throw DecodingError(std::string(record) + "’s “" + key + "” value must be a list of texts.");
  }
  return std::move(*list);
}

std::vector<std::int64_t> integerList(const json& object, const char* key, const char* record) {
  const json& value = member(object, key, record);
  // Built before the checks because two of them throw it: one for a value that is no list, one for
  // an item that is no whole number. A single bad item refuses the whole list.
  std::string problem =
      std::string(record) + "’s “" + key + "” value must be a list of whole numbers.";
  if (!value.is_array()) throw DecodingError(problem);
  std::vector<std::int64_t> list;
  list.reserve(value.size());
  for (const json& item : value) {
    std::optional<std::int64_t> number = JSONRead::lenientInteger(item);
    if (!number) throw DecodingError(problem);
    list.push_back(*number);
  }
  return list;
}

using JSONRead::requireObject;

// An absent value leaves no key behind, which optionalText reads back as absent.
void writeOptional(json& object, const char* key, const std::optional<std::string>& value) {
  if (value) object[key] = *value;
}

}  // namespace

// Steam ids count only in a profile whose home is Steam; in any other profile they are ignored
// here.
bool TuningProfile::matches(std::int64_t steamAppID) const {
  if (home != Store::steam) return false;
  return std::find(match.steamAppIDs.begin(), match.steamAppIDs.end(), steamAppID) !=
         match.steamAppIDs.end();
}

bool TuningProfile::matches(std::string_view battlenetCode, Store store) const {
  // The home must be the very store asked about, so a code used by two editions matches only the
  // profile of its own edition. The isBattlenet test also keeps a Steam profile that carries
  // Battle.net codes from matching when asked with Store::steam.
  if (!store::isBattlenet(store) || home != store) return false;
  for (const std::string& code : match.battlenetCodes) {
    // Letter case is ignored, so a code "abc" also matches "ABC".
    if (Unicode::equalIgnoringCase(code, battlenetCode)) return true;
  }
  return false;
}

std::vector<std::string> TuningProfile::steamLaunchArguments() const {
  // Without an id there is nothing to launch, so the result is empty even if the profile has
  // launch arguments of its own.
  if (match.steamAppIDs.empty()) return {};
  // Only the first id is used, and the order of the ids therefore matters. Ids 10 and 20 with the
  // argument "-windowed" give "-applaunch", "10", "-windowed"; Steam takes the id right after the
  // switch and hands what follows to the game.
  std::vector<std::string> arguments = {"-applaunch", std::to_string(match.steamAppIDs.front())};
  arguments.insert(arguments.end(), launchArguments.begin(), launchArguments.end());
  return arguments;
}

// Either one is enough: an anti-cheat entry of its own, or the mark that the game is watched.
bool TuningProfile::answersAntiCheat() const { return antiCheat.has_value() || watchedByAntiCheat; }

void to_json(json& out, TuningProfile::Hook hook) { out = std::string(rawValue(hook)); }

void from_json(const json& in, TuningProfile::Hook& hook) {
  // Must come before get_ref, which throws the JSON library's own error type for a value that is
  // no text.
  if (!in.is_string()) throw DecodingError("A hook must be a JSON text.");
  std::optional<TuningProfile::Hook> parsed =
      tuning_profile_hook::fromRaw(in.get_ref<const std::string&>());
  // An unknown hook is an error, not something to skip, so a profile can't be read with one of its
  // hooks silently lost.
  if (!parsed) throw DecodingError("“" + in.get<std::string>() + "” is no known hook.");
  hook = *parsed;
}

// The three lists are written even when empty, because the reader throws if one of their keys is
// missing.
void to_json(json& out, const TuningProfile::Match& match) {
  out = json::object();
  out["steamAppIDs"] = match.steamAppIDs;
  out["battlenetCodes"] = match.battlenetCodes;
  out["exeNames"] = match.exeNames;
  writeOptional(out, "installHint", match.installHint);
}

void from_json(const json& in, TuningProfile::Match& match) {
  static constexpr const char* record = "A game match";
  requireObject(in, record);
  // Filled apart from match, since any of the next four reads may throw halfway.
  TuningProfile::Match read;
  read.steamAppIDs = integerList(in, "steamAppIDs", record);
  read.battlenetCodes = textList(in, "battlenetCodes", record);
  read.exeNames = textList(in, "exeNames", record);
  read.installHint = optionalText(in, "installHint", record);
  match = std::move(read);
}

void to_json(json& out, const TuningProfile::Tip& tip) {
  out = json::object();
  out["text"] = tip.text;
  writeOptional(out, "code", tip.code);
  writeOptional(out, "credit", tip.credit);
}

void from_json(const json& in, TuningProfile::Tip& tip) {
  static constexpr const char* record = "A tip";
  requireObject(in, record);
  TuningProfile::Tip read;
  read.text = requiredText(in, "text", record);
  // Code and credit may be missing or null, but a value of another type still throws.
  read.code = optionalText(in, "code", record);
  read.credit = optionalText(in, "credit", record);
  tip = std::move(read);
}

void to_json(json& out, const TuningProfile::Tested& tested) {
  out = json::object();
  out["date"] = tested.date;
  out["ombrelVersion"] = tested.ombrelVersion;
  out["engine"] = tested.engine;
}

void from_json(const json& in, TuningProfile::Tested& tested) {
  static constexpr const char* record = "The last test";
  requireObject(in, record);
  TuningProfile::Tested read;
  // Dates and versions are kept as plain texts; their form is not checked here.
  read.date = requiredText(in, "date", record);
  read.ombrelVersion = requiredText(in, "ombrelVersion", record);
  read.engine = requiredText(in, "engine", record);
  tested = std::move(read);
}

void to_json(json& out, const TuningProfile::Notice& notice) {
  out = json::object();
  out["title"] = notice.title;
  out["message"] = notice.message;
  out["confirm"] = notice.confirm;
}

// All three texts are required, so a notice without a title, message or confirm text is refused as
// a whole.
void from_json(const json& in, TuningProfile::Notice& notice) {
  static constexpr const char* record = "The install notice";
  requireObject(in, record);
  TuningProfile::Notice read;
  read.title = requiredText(in, "title", record);
  read.message = requiredText(in, "message", record);
  read.confirm = requiredText(in, "confirm", record);
  notice = std::move(read);
}

}  // namespace ombrel

using ombrel::hashing::all;

// Covers the same four fields as the JSON form. Values that compare equal must hash equal, so each
// field used here has to count in the equality of the type; this holds for the hashes below as
// well.
std::size_t std::hash<ombrel::TuningProfile::Match>::operator()(
    const ombrel::TuningProfile::Match& m) const noexcept {
  return all(m.steamAppIDs, m.battlenetCodes, m.exeNames, m.installHint);
}

std::size_t std::hash<ombrel::TuningProfile::Tip>::operator()(
    const ombrel::TuningProfile::Tip& t) const noexcept {
  return all(t.text, t.code, t.credit);
}

std::size_t std::hash<ombrel::TuningProfile::Tested>::operator()(
    const ombrel::TuningProfile::Tested& t) const noexcept {
  return all(t.date, t.ombrelVersion, t.engine);
}

std::size_t std::hash<ombrel::TuningProfile::Notice>::operator()(
    const ombrel::TuningProfile::Notice& n) const noexcept {
  return all(n.title, n.message, n.confirm);
}

// Takes in wording such as the note and the caveat besides the id, so two profiles with one id but
// different texts will usually hash apart. The function is noexcept, so an exception while hashing
// would end the program.
std::size_t std::hash<ombrel::TuningProfile>::operator()(
    const ombrel::TuningProfile& p) const noexcept {
  return all(p.id, p.title, p.support, p.featured, p.home, p.match, p.defaults, p.note, p.hooks,
             p.tips, p.launchArguments, p.launchExe, p.online, p.onlineLine, p.antiCheat,
             p.watchedByAntiCheat, p.caveat, p.minimumMemoryGB, p.number, p.searchTerms,
             p.usesCanvas, p.lastTested, p.variantOf, p.installNotice, p.environment,
             p.engineSection, p.engines);
}
