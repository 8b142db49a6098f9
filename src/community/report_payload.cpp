/*
 * Boils a run report down to coarse fields and converts them to and from JSON. make takes the
 * machine, version, engine and note texts through the PlayerReportRules functions, where a text
 * that fails its pattern gives a fallback or none, so one odd field never stops the report.
 * fromJSON checks that keys are present and of the right kind but doesn't apply those patterns and
 * limits again. The one shared state is the function behind runningVersion, which macOSVersion
 * calls for its fallback.
 */
#include "community/report_payload.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "base/decoding_error.h"
#include "base/json_read.h"
#include "base/regex.h"
#include "base/unicode.h"
#include "community/text_scalars.h"

namespace ombrel {

namespace {

// A match counts only when it runs from the first byte to the last. "15.2 beta" contains the match
// "15.2", but that ends at 4 and not at 9, so the text is refused.
bool matchesWhole(const Regex& pattern, std::string_view text) {
  for (const Regex::Match& match : pattern.findAll(text))
    if (match.start == 0 && match.end == text.size()) return true;
  return false;
}

// Gives major and minor from the first VERSION_ID line: "15.6" stays "15.6" and "40" becomes
// "40.0". A file that can't be opened yields no lines and so ends at "0.0".
std::string osReleaseVersion() {
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("VERSION_ID=")) continue;
    std::string value = line.substr(11);
    // os-release allows values in double quotes, single quotes or none, so both kinds go before
    // the number is read.
    std::erase(value, '"');
    std::erase(value, '\'');
    long long major = 0, minor = 0;
    const char* begin = value.data();
    const char* end = value.data() + value.size();
    auto [next, error] = std::from_chars(begin, end, major);
    if (error != std::errc()) return "0.0";
    // The result isn't checked: from_chars leaves minor at 0 when no digits follow the point.
    if (next < end && *next == '.') std::from_chars(next + 1, end, minor);
    return std::to_string(major) + "." + std::to_string(minor);
  }
  return "0.0";
}

}  // namespace

// Returns a reference to the function itself, so assigning to it changes the source for later
// calls. The default reads os-release once, at its first call, and keeps that answer.
std::function<std::string()>& PlayerReportRules::runningVersion() {
  static std::function<std::string()> version = [] {
    static const std::string read = osReleaseVersion();
    return read;
  };
  return version;
}

// Only the first match is looked at. At most three digits can match, so the number can't overflow:
// ", 16 GB" gives 16, while ", 2 GB" matches but falls below 4 and gives none.
std::optional<std::int64_t> PlayerReportRules::memoryGB(std::string_view text) {
  static const Regex pattern(", ([0-9]{1,3}) GB");
  const auto matches = pattern.findAll(text);
  if (matches.empty() || !matches.front().groups[1]) return std::nullopt;
  const std::string& digits = *matches.front().groups[1];
  std::int64_t value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (value < 4 || value > 512) return std::nullopt;
  return value;
}

// "macOS 15.2" and "15.2" both give "15.2". "9.1" lacks the two leading digits and takes the
// fallback, which isn't matched against the pattern.
std::string PlayerReportRules::macOSVersion(std::string_view text) {
  static const Regex pattern("[0-9]{2}(\\.[0-9]{1,2}){0,2}");
  if (text.starts_with("macOS ")) text.remove_prefix(6);
  if (matchesWhole(pattern, text)) return std::string(text);
  return runningVersion()();
}

// Takes a lower-case name, a hyphen and a version, as in "engine-9.0 (previous)". "Engine-9.0"
// starts with a capital and so becomes "ombrel-unknown".
std::string PlayerReportRules::engineName(std::string_view text) {
  static const Regex pattern("[a-z][a-z0-9]{0,23}-[A-Za-z0-9._-]{1,48}( \\(previous\\))?");
  return matchesWhole(pattern, text) ? std::string(text) : "ombrel-unknown";
}

// At least one point is needed: "1.4.2 (310)" is kept, a bare "2" becomes "0.0.0".
std::string PlayerReportRules::appVersion(std::string_view text) {
  static const Regex pattern("[0-9]{1,3}(\\.[0-9]{1,3}){1,2}( \\([0-9]{1,6}\\))?");
  return matchesWhole(pattern, text) ? std::string(text) : "0.0.0";
}

// Tabs and line breaks are control characters too and leave no space behind, so "a", tab, "b"
// becomes "ab". note turns them into a space instead.
std::string PlayerReportRules::withoutControlCharacters(std::string_view text) {
  std::u32string kept;
  for (char32_t scalar : Unicode::scalars(text)) {
    const auto type = u_charType(static_cast<UChar32>(scalar));
    if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) continue;
    kept.push_back(scalar);
  }
  return TextScalars::utf8(kept);
}

// Strips before trimming, so that spaces hidden behind a control character go as well. The limit
// counts graphemes, not bytes, so a letter and its combining accent are never parted. The fallback
// is returned without being cut.
std::string PlayerReportRules::line(std::string_view text, std::size_t limit,
                                    std::string_view fallback) {
  const std::string rest = Unicode::trimmedHorizontal(withoutControlCharacters(text));
  if (rest.empty()) return std::string(fallback);
  const std::vector<std::string> characters = Unicode::graphemes(rest);
  if (characters.size() <= limit) return rest;
  std::string cut;
  for (std::size_t i = 0; i < limit; ++i) cut += characters[i];
  return cut;
}

// A run of tabs and line breaks becomes one space, so "a", CR, LF, "b" reads "a b". Format
// characters are kept, unlike in line, which leaves emoji built with joiners whole.
std::optional<std::string> PlayerReportRules::note(std::string_view text) {
  const auto isSeparator = [](char32_t s) {
    return s == 0x09 || s == 0x0A || s == 0x0D || s == 0x2028 || s == 0x2029;
  };
  std::u32string walked;
  bool inRun = false;
  for (char32_t scalar : Unicode::scalars(text)) {
    if (isSeparator(scalar)) {
      if (!inRun) walked.push_back(U' ');
      inRun = true;
      continue;
    }
    inRun = false;
    // 127 to 159 are DEL and the C1 controls.
    if (scalar < 32 || (scalar >= 127 && scalar <= 159)) continue;
    walked.push_back(scalar);
  }
  const std::string trimmed = Unicode::trimmedWhitespace(TextScalars::utf8(walked));
  std::string taken;
  std::size_t scalars = 0;
  for (const std::string& character : Unicode::graphemes(trimmed)) {
    const std::size_t count = Unicode::scalarCount(character);
    // The limit counts scalars, but whole graphemes are taken: with one scalar left, a character
    // of two ends the note. It stops there and doesn't try shorter ones, so the note stays a true
    // beginning of the text.
    if (scalars + count > RunReport::maxNoteLength) break;
    scalars += count;
    taken += character;
  }
  // The cut can fall right after a space, so the end is trimmed again.
  std::string result = Unicode::trimmedWhitespace(taken);
  if (result.empty()) return std::nullopt;
  return result;
}

std::optional<ReportPayload> ReportPayload::make(const RunReport& report) {
  const RunContext& context = report.context;
  if (!context.steamAppID || *context.steamAppID < 1) return std::nullopt;
  // Chip family and memory are both read from the one machine text. Times and lists are filled in
  // below, as they need checks of their own.
  ReportPayload payload{.appID = *context.steamAppID,
                        .verdict = report.verdict,
                        .chip = PlayerReportRules::chipFamily(context.mac),
                        .memoryGB = PlayerReportRules::memoryGB(context.mac),
                        .macOS = PlayerReportRules::macOSVersion(context.macOS),
                        .engine = PlayerReportRules::engineName(context.engine),
                        .app = PlayerReportRules::appVersion(context.appVersion),
                        .firstSession = context.firstSession,
                        .note = PlayerReportRules::note(report.note)};
  // Seconds become whole minutes: 125 gives 2, a negative time 0, anything past a day 1440.
  // Clamping comes before the cast because casting a double outside the integer's range is
  // undefined, and NaN would pass through the clamp. A time that isn't finite stays absent and
  // doesn't count as 0.
  if (report.played && std::isfinite(*report.played)) {
    const double minutes = std::trunc(*report.played / 60);
    payload.played = static_cast<std::int64_t>(
        std::clamp(minutes, 0.0, static_cast<double>(PlayerReportRules::playedLimit)));
  }
  // The first nine settings are taken in order. One that is empty after stripping stays in the
  // list as "".
  for (std::size_t i = 0; i < context.settings.size() && i < PlayerReportRules::settingsLimit; ++i)
    payload.settings.push_back(
        PlayerReportRules::line(context.settings[i], PlayerReportRules::settingLength, ""));
  for (std::size_t i = 0;
       i < context.conditions.size() && i < PlayerReportRules::conditionsLimit; ++i)
    payload.conditions.push_back(
        PlayerReportRules::line(context.conditions[i], PlayerReportRules::conditionLength, ""));
  return payload;
}

// An absent optional leaves no key, which fromJSON reads back as none.
nlohmann::json ReportPayload::jsonObject() const {
  nlohmann::json object = nlohmann::json::object();
  object["appID"] = appID;
  object["verdict"] = std::string(rawValue(verdict));
  object["chip"] = chip;
  if (memoryGB) object["memoryGB"] = *memoryGB;
  object["macOS"] = macOS;
  object["engine"] = engine;
  object["app"] = app;
  if (played) object["played"] = *played;
  object["firstSession"] = firstSession;
  object["settings"] = settings;
  object["conditions"] = conditions;
  if (note) object["note"] = *note;
  return object;
}

// Reads key by key and throws at the first one that fails, so no half-filled payload is returned.
// Keys it doesn't ask for are ignored.
ReportPayload ReportPayload::fromJSON(const nlohmann::json& object) {
  JSONRead::requireObject(object, "A player report");
  // A key set to null counts as missing. The spelled-out return type keeps this a reference; a
  // deduced one would copy the element.
  const auto required = [&](std::string_view key) -> const nlohmann::json& {
    const nlohmann::json& value = JSONRead::member(object, key);
    if (value.is_null()) throw DecodingError("A player report lacks \"" + std::string(key) + "\".");
    return value;
  };
  const auto integer = [&](std::string_view key) {
    auto value = JSONRead::lenientInteger(required(key));
    if (!value) throw DecodingError("A player report's \"" + std::string(key) + "\" is no integer.");
    return *value;
  };
  const auto text = [&](std::string_view key) {
    auto value = JSONRead::text(required(key));
    if (!value) throw DecodingError("A player report's \"" + std::string(key) + "\" is no text.");
    return *value;
  };
  const auto texts = [&](std::string_view key) {
    auto value = JSONRead::texts(required(key));
    if (!value) throw DecodingError("A player report's \"" + std::string(key) + "\" is no list.");
    return *value;
  };
  // Absent or null is none, but a value of the wrong kind still throws.
  const auto optionalInteger = [&](std::string_view key) -> std::optional<std::int64_t> {
    const nlohmann::json& value = JSONRead::member(object, key);
    if (value.is_null()) return std::nullopt;
    auto read = JSONRead::lenientInteger(value);
    if (!read) throw DecodingError("A player report's \"" + std::string(key) + "\" is no integer.");
    return read;
  };
  ReportPayload payload;
  payload.appID = integer("appID");
  // An unknown verdict must throw: the field starts as great, so skipping it would turn the report
  // into praise.
  const auto verdict = enumFromRaw<RunVerdict>(text("verdict"));
  if (!verdict) throw DecodingError("A player report's verdict is unknown.");
  payload.verdict = *verdict;
  payload.chip = text("chip");
  payload.memoryGB = optionalInteger("memoryGB");
  payload.macOS = text("macOS");
  payload.engine = text("engine");
  payload.app = text("app");
  payload.played = optionalInteger("played");
  const auto first = JSONRead::flag(required("firstSession"));
  if (!first) throw DecodingError("A player report's \"firstSession\" is no truth value.");
  payload.firstSession = *first;
  payload.settings = texts("settings");
  payload.conditions = texts("conditions");
  const nlohmann::json& note = JSONRead::member(object, "note");
  if (!note.is_null()) {
    auto read = JSONRead::text(note);
    if (!read) throw DecodingError("A player report's \"note\" is no text.");
    payload.note = *read;
  }
  return payload;
}

}  // namespace ombrel
