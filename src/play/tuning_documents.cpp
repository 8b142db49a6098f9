/*
 * Turns a game, its effective settings and the machine's facts into plain strings and numbers, and
 * those into the JSON of a saved session. The two "of" functions copy what they need out of a
 * Game, so the document builders work from the copies and never reach back to it. The engine's
 * configuration file is read separately, and the entries taken from it are handed to the settings
 * builder as an argument. The builders return JSON values that are not yet redacted; documentData
 * turns them into text and scrubs it, so it has to be the last step before anything is saved.
 */
#include "play/tuning_documents.h"

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>

#include "base/enum_text.h"
#include "base/unicode.h"
#include "base/whole_file.h"
#include "core/engine_setting_rules.h"
#include "core/mac_check.h"
#include "core/store.h"
#include "graphics/launch_environment.h"
#include "graphics/profile_composition.h"
#include "platform/system_facts.h"

namespace ombrel::TuningSession {

namespace fs = std::filesystem;
using nlohmann::json;
using Unicode::equalIgnoringCase;
using Unicode::trimmedHorizontal;

namespace {

std::string word(bool value) { return value ? "true" : "false"; }

// Takes the names alone, so the values of environment variables never enter the facts. The sort
// gives the same order whatever kind of map is passed.
template <typename Map>
std::vector<std::string> sortedKeys(const Map& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Line ends count as blanks too: a file with CRLF ends is split at the line feed alone, so a value
// can arrive as "1" followed by a carriage return and has to become "1" before it is checked.
std::string trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

// The main executable goes first because dxmtSection looks up the game's section by the first
// entry alone. Without a main executable, the first process name takes that place.
GameFacts GameFacts::of(const Game& game) {
  GameFacts facts{.id = game.id.rawValue, .title = game.title, .store = std::nullopt,
                  .catalogID = std::nullopt, .support = std::nullopt, .exes = {}};
  if (game.store) facts.store = std::string(rawValue(*game.store));
  if (game.profile) {
    facts.catalogID = game.profile->id;
    facts.support = std::string(rawValue(game.profile->support));
  }
  std::vector<std::string> names;
  if (game.mainExe) names.push_back(*game.mainExe);
  names.insert(names.end(), game.processNames.begin(), game.processNames.end());
  for (const std::string& name : names) {
    // Names that differ only in case are one program, kept in the first spelling met: main
    // "Game.exe" with processes "game.exe" and "Tool.exe" gives "Game.exe", "Tool.exe".
    const bool seen = std::any_of(facts.exes.begin(), facts.exes.end(), [&](const auto& kept) {
      return equalIgnoringCase(kept, name);
    });
    if (!seen) facts.exes.push_back(name);
  }
  return facts;
}

// Every option is stored as text so that one map holds them all: switches become "true" or
// "false", an unset number "0" and an unset canvas size the empty string. An option is therefore
// always present, unlike the preferences' values.
SettingsFacts SettingsFacts::of(const Game& game, std::vector<std::string> reportLines,
                                const std::optional<Preferences>& preferences) {
  const EffectiveSettings& s = game.settings;
  SettingsFacts facts;
  facts.reportLines = std::move(reportLines);
  facts.options = std::map<std::string, std::string>{
      {"rawMouse", word(s.rawMouse)},
      {"gameMode", word(s.gameMode)},
      {"performanceHUD", word(s.performanceHUD)},
      {"hideDX12", word(s.hideDX12)},
      {"fullscreenCanvas", word(s.fullscreenCanvas)},
      {"canvasSize", s.canvasSize.value_or("")},
      {"commandAsControl", word(s.commandAsControl)},
      {"frameRateLimit", std::to_string(s.frameRateLimit.value_or(0))},
      {"capOnBattery", word(s.capOnBattery)},
      {"lowLatency", word(s.lowLatency)},
      {"cpuLimit", std::to_string(s.cpuLimit.value_or(0))},
      {"largeAddressAware", word(s.largeAddressAware)},
      {"upscaling", std::string(rawValue(s.upscaling))},
      {"tryDirectX12", word(s.tryDirectX12)},
      {"leftOptionAlt", word(s.leftOptionAlt)},
      {"rawClicks", word(s.rawClicks)},
      {"metalfxDLSS", word(s.metalfxDLSS)},
      {"frameGeneration", word(s.frameGeneration)},
      {"voice", word(s.voice)},
      // Whether there are arguments, never what they say.
      {"arguments", trimmedHorizontal(s.arguments).empty() ? "" : "set"},
  };
  // What reaches the engine of the graphics profile: keys and values that pass its rules.
  for (const auto& [key, value] : s.dxmt)
    if (EngineSettingsCompiler::isConfigKey(key) && EngineSettingsCompiler::isPlainName(value))
      facts.dxmt[key] = value;
  facts.environmentNames = sortedKeys(s.environment);
  if (game.profile) {
    facts.profileEnvironmentNames = sortedKeys(game.profile->environment);
    facts.engineSection = game.profile->engineSection;
  }
  facts.usesCanvas = EngineSettingsCompiler::usesCanvas(game);
  if (preferences) {
    facts.shaderCacheSize = std::string(rawValue(preferences->shaderCacheSize));
    // The budget depends on this machine's memory as well as on the setting, so the resulting
    // number is kept beside the setting's name.
    facts.shaderCacheBudgetMB = budgetMB(preferences->shaderCacheSize, SystemFacts::physicalMemory());
    const Resolution size = preferences->fullscreenResolution();
    facts.fullscreen = std::to_string(size.width) + "x" + std::to_string(size.height);
  }
  facts.performanceSwitches = true;
  return facts;
}

std::int64_t wholeGigabytes(std::uint64_t bytes) { return MacCheckProbe::gigabytes(bytes); }

std::string withoutVersionWord(std::string text) {
  // Searching backwards from position 0 tests the very start only, and 8 is the length of the word
  // with its space: "Version 15.1" becomes "15.1", while "My Version 2" stays whole.
  if (text.rfind("Version ", 0) == 0) text.erase(0, 8);
  return text;
}

// No file, no executable, an unreadable file and no matching section all give an empty map, which
// settings.json shows as an empty object.
std::map<std::string, std::string> dxmtSection(const std::optional<fs::path>& file,
                                               const std::vector<std::string>& exes) {
  if (!file || exes.empty()) return {};
  const std::optional<std::string> text = readWholeFileText(*file, 4ull << 20);
  if (!text) return {};
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The comparison includes the end of the text, so what follows the last line feed is still taken
  // as a line: "a\nb\n" gives "a", "b" and an empty line, and an empty file gives one empty line.
  while (start <= text->size()) {
    const std::size_t end = text->find('\n', start);
    lines.push_back(text->substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::optional<std::string> section;
  // The first section that matches wins. Its name is kept as the file spells it, since that
  // spelling is what existingEntries is asked for.
  for (const std::string& name : EngineSettingsCompiler::sectionNames(lines)) {
    if (name.size() > 0 && equalIgnoringCase(name, exes.front())) {
      section = name;
      break;
    }
  }
  if (!section) return {};
  std::map<std::string, std::string> kept;
  for (const auto& [key, value] : EngineSettingsCompiler::existingEntries(*section, lines)) {
    const std::string k = trimmed(key);
    const std::string v = trimmed(value);
    // Dropped by name before the rules are asked, so it stays out even if its value would pass
    // them.
    if (k == "dxgi.customDeviceDesc") continue;
    // The same two rules as for the profile's entries in SettingsFacts::of. Keys that are equal
    // once trimmed share one place, and the later entry wins.
    if (EngineSettingsCompiler::isConfigKey(k) && EngineSettingsCompiler::isPlainName(v))
      kept[k] = v;
  }
  return kept;
}

json settingsDocument(const SettingsFacts& facts,
                      const std::map<std::string, std::string>& dxmtSection) {
  // Starts as an object so that "global" is written as {} rather than null when there are no
  // preferences.
  json global = json::object();
  if (facts.shaderCacheSize) global["shaderCacheSize"] = *facts.shaderCacheSize;
  if (facts.shaderCacheBudgetMB) global["shader_cache_budget_mb"] = *facts.shaderCacheBudgetMB;
  if (facts.fullscreen) global["fullscreen"] = *facts.fullscreen;
  return json{
      {"format", "ombrel-tuning-settings"},
      {"version", 1},
      {"report_lines", facts.reportLines},
      {"options", facts.options},
      {"dxmt", facts.dxmt},
      {"dxmt_section", dxmtSection},
      {"environment_names", facts.environmentNames},
      {"profile",
       {{"environment_names", facts.profileEnvironmentNames},
        {"engineSection", facts.engineSection.value_or("")},
        {"usesCanvas", facts.usesCanvas}}},
      {"performance_switches", facts.performanceSwitches},
      {"global", global},
  };
}

json pipelineCacheValue(const std::optional<OwnPipelineCache::Summary>& summary) {
  if (!summary) return nullptr;
  json value{{"learned", summary->learned}, {"ready", summary->ready}, {"bytes", summary->bytes}};
  if (summary->compiledBytes) value["compiled_bytes"] = *summary->compiledBytes;
  return value;
}

// The last three arguments are what the folder writer found on disk, so it can call this only
// after it has picked the frame summary, the logs and the excerpt. "recorded" tells a reader which
// of those sources existed.
json sessionDocument(const FolderInputs& inputs, const std::optional<FrameSummary>& frameSummary,
                     std::int64_t engineLogLines, const EngineLogs& logs) {
  const GameFacts& game = inputs.game;
  json gameObject{{"id", game.id}, {"title", game.title}, {"exes", game.exes}};
  if (game.store) gameObject["store"] = *game.store;
  if (game.catalogID) gameObject["catalog_id"] = *game.catalogID;
  if (game.support) gameObject["support"] = *game.support;
  const MachineFacts& machine = inputs.machine;
  json displays = json::array();
  for (const Display& display : machine.displays)
    displays.push_back({{"main", display.main},
                        {"points", {display.pointsWidth, display.pointsHeight}},
                        {"pixels", {display.pixelsWidth, display.pixelsHeight}},
                        {"refresh_hz", display.refreshHz}});
  json power{{"on_battery", machine.onBattery}};
  // Only what was read: a machine with no power-profiles daemon says nothing of low-power mode,
  // one with no thermal zone nothing of its heat.
  if (machine.lowPowerMode) power["low_power_mode"] = *machine.lowPowerMode;
  if (machine.thermal) power["thermal"] = *machine.thermal;
  // Stays an empty array unless both sides are above zero; a size of 1920 by 1080 is written as
  // [1920, 1080].
  json drawn = json::array();
  if (frameSummary && frameSummary->drawnWidth > 0 && frameSummary->drawnHeight > 0)
    drawn = {frameSummary->drawnWidth, frameSummary->drawnHeight};
  std::int64_t offset = 0;
  // The offset is the one at the session's start, in seconds east of UTC, so a zone two hours
  // ahead gives 7200. A session that runs across a clock change keeps the offset it began with.
  if (inputs.utcOffset) {
    offset = inputs.utcOffset(inputs.started);
  } else {
    const std::time_t seconds = static_cast<std::time_t>(inputs.started.unixSeconds());
    std::tm local{};
    localtime_r(&seconds, &local);
    offset = local.tm_gmtoff;
  }
  const double started = inputs.started.unixSeconds();
  const double ended = inputs.ended.unixSeconds();
  // The length is held at zero or more, because the clock can be set back during a session:
  // started 1000 and ended 990 give 0 seconds, while both times are written as they were.
  return json{
      {"format", "ombrel-tuning-session-info"},
      {"version", 1},
      {"game", gameObject},
      {"started", started},
      {"ended", ended},
      {"seconds", std::max(0.0, ended - started)},
      {"utc_offset_seconds", offset},
      {"app", {{"version", machine.appVersion}, {"build", machine.appBuild}}},
      {"engine", {{"version", machine.engine}, {"features", machine.engineFeatures}}},
      {"mac",
       {{"model", machine.model},
        {"chip", machine.chip},
        {"memory_gb", machine.memoryGB},
        {"macos", machine.macOS},
        {"cores", machine.cores}}},
      {"displays", displays},
      {"power", power},
      {"pipeline_cache",
       {{"at_start", pipelineCacheValue(inputs.cacheAtStart)},
        {"at_end", pipelineCacheValue(inputs.cacheAtEnd)}}},
      {"recorded",
       {{"frame_summary", frameSummary.has_value()},
        {"drawn", drawn},
        {"engine_log_lines", engineLogLines},
        {"engine_logs_pid", logs.pid.value_or(0)},
        {"shader_log", logs.shaders.has_value()},
        {"frame_log", logs.frames.has_value()},
        {"pipeline_cache_log", logs.pipelineCache.has_value()}}},
  };
}

// None tells the writer that there is no text to save: it lists settings.json or session.json as
// missing, but gives up with an error when it is the manifest.
std::optional<std::string> documentData(const json& document, const Redaction& redaction) {
  try {
    // nlohmann never escapes "/"; invalid UTF-8 fails the document rather than being guessed.
    const std::string text = document.dump(2);
    // Scrubs the finished text, keys included, rather than field by field, so a field added to a
    // builder is covered without further work.
    return redaction.scrub(text) + "\n";
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace ombrel::TuningSession
