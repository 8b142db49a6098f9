/*
 * Turns run history into JSON and back, and keeps the log of recent plays within its limits.
 * Encoders leave out optional values that aren't set, and decoders of single records throw on a
 * missing or mistyped required value. The two whole-file decoders catch those throws around each
 * report and each play, so a damaged one costs only itself. Both the reports and the log can be
 * rekeyed through a table of aliases, which merges what two ids held for one game. The log relies
 * on each list being newest first: adding puts a play in front, decoding and rekeying sort again,
 * and trimming reads the front entry as the newest.
 */
#include "play/run_records.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/decoding_error.h"
#include "base/json_store.h"
#include "base/paths.h"

namespace ombrel {

using nlohmann::json;

namespace {

// Returns a reference into the object passed in, so it must not outlive that object. A key that
// holds null counts as present here; refusing it is left to whatever reads the value.
const json& required(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) throw DecodingError(fmt::format("\"{}\" is missing.", key));
  return *found;
}

std::string requiredText(const json& object, const char* key) {
  const json& value = required(object, key);
  if (!value.is_string()) throw DecodingError(fmt::format("\"{}\" must be a text.", key));
  return value.get<std::string>();
}

bool requiredBool(const json& object, const char* key) {
  const json& value = required(object, key);
  if (!value.is_boolean()) throw DecodingError(fmt::format("\"{}\" must be true or false.", key));
  return value.get<bool>();
}

std::int64_t requiredInteger(const json& object, const char* key) {
  const json& value = required(object, key);
  // The JSON library keeps a positive number from parsed text as unsigned, and reading one above
  // the signed range as std::int64_t would wrap it. 9223372036854775807 passes and
  // 9223372036854775808 throws.
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() > static_cast<std::uint64_t>(
                                       std::numeric_limits<std::int64_t>::max()))
    throw DecodingError(fmt::format("\"{}\" is too large.", key));
  // True for signed and unsigned integers but not for floats, so 60 reads and 60.0 throws.
  if (!value.is_number_integer())
    throw DecodingError(fmt::format("\"{}\" must be a whole number.", key));
  return value.get<std::int64_t>();
}

// Absent and null give none; any other value must read.
template <class Read>
auto optionalValue(const json& object, const char* key, Read read)
    -> std::optional<decltype(read(object))> {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  // The result is an optional of whatever the reader returns, so a reader must hand back a plain
  // value or throw.
  return read(*found);
}

// All or nothing: one item that isn't a text gives none for the whole list, while an empty array
// gives an empty list. The callers decide whether none is an error, as for settings, or is
// ignored, as for conditions.
std::optional<std::vector<std::string>> texts(const json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> result;
  result.reserve(value.size());
  for (const json& item : value) {
    if (!item.is_string()) return std::nullopt;
    result.push_back(item.get<std::string>());
  }
  return result;
}

// The lenient counterpart of requiredInteger: a wrong type, a fraction or a value above the signed
// range gives none instead of throwing, so a bad schema or app id doesn't cost the record around
// it.
std::optional<std::int64_t> integerOrNone(const json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() > static_cast<std::uint64_t>(
                                       std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  return value.get<std::int64_t>();
}

// Unlike an unknown outcome, an unknown verdict throws, which makes the surrounding report or play
// unreadable, and the file decoders then leave it out.
RunVerdict verdictFrom(const json& value) {
  if (!value.is_string()) throw DecodingError("A verdict must be a text.");
  const auto verdict = enumFromRaw<RunVerdict>(value.get<std::string>());
  if (!verdict) throw DecodingError("The verdict is none of the three.");
  return *verdict;
}

json encodeStamp(const ProgramStamps::Stamp& stamp) {
  return json{{"size", stamp.size}, {"modified", stamp.modified}};
}

ProgramStamps::Stamp decodeStamp(const json& value) {
  if (!value.is_object()) throw DecodingError("A stamp must be an object.");
  const json& modified = required(value, "modified");
  if (!modified.is_number()) throw DecodingError("\"modified\" must be a number.");
  return ProgramStamps::Stamp{.size = requiredInteger(value, "size"),
                              .modified = modified.get<double>()};
}

json encodeDisplay(const RunDisplay& display) {
  return json{{"builtIn", display.builtIn},
              {"width", display.width},
              {"height", display.height},
              {"refresh", display.refresh}};
}

RunDisplay decodeDisplay(const json& value) {
  if (!value.is_object()) throw DecodingError("A display must be an object.");
  return RunDisplay{.builtIn = requiredBool(value, "builtIn"),
                    .width = requiredInteger(value, "width"),
                    .height = requiredInteger(value, "height"),
                    .refresh = requiredInteger(value, "refresh")};
}

json encodePower(const RunPower& power) {
  return json{
      {"onBattery", power.onBattery}, {"lowPowerMode", power.lowPowerMode}, {"hot", power.hot}};
}

RunPower decodePower(const json& value) {
  if (!value.is_object()) throw DecodingError("A power state must be an object.");
  return RunPower{.onBattery = requiredBool(value, "onBattery"),
                  .lowPowerMode = requiredBool(value, "lowPowerMode"),
                  .hot = requiredBool(value, "hot")};
}

std::string textFrom(const json& value) {
  if (!value.is_string()) throw DecodingError("A text was expected.");
  return value.get<std::string>();
}

Date dateFrom(const json& value) { return JSONStore::decodeDate(value); }

// The alias of an id: the table's other id for it, else none.
std::optional<std::string> aliasOf(const std::map<std::string, std::string>& aliases,
                                   const std::string& id) {
  // Follows the table one step only: with a mapped to b and b to c, the id a becomes b. An id
  // mapped to itself counts as having no alias, so it doesn't make a record look changed.
  const auto found = aliases.find(id);
  if (found == aliases.end() || found->second == id) return std::nullopt;
  return found->second;
}

// The sort is stable, so plays with the same start keep the order they had in the list.
void newestFirst(std::vector<RunSession>& sessions) {
  std::stable_sort(sessions.begin(), sessions.end(), [](const RunSession& a, const RunSession& b) {
    return a.context.started > b.context.started;
  });
}

}  // namespace

namespace RunRecords {

json encode(const RunContext& context) {
  json out = json::object();
  out["gameID"] = context.gameID;
  out["title"] = context.title;
  if (context.catalogID) out["catalogID"] = *context.catalogID;
  out["engine"] = context.engine;
  out["appVersion"] = context.appVersion;
  out["mac"] = context.mac;
  out["macOS"] = context.macOS;
  out["settings"] = context.settings;
  out["firstSession"] = context.firstSession;
  out["started"] = JSONStore::encodeDate(context.started);
  // An empty list is left out, and decodeContext reads a missing key back as an empty list, so the
  // round trip keeps the value.
  if (!context.conditions.empty()) out["conditions"] = context.conditions;
  if (context.steamAppID) out["steamAppID"] = *context.steamAppID;
  return out;
}

RunContext decodeContext(const json& value) {
  if (!value.is_object()) throw DecodingError("A run context must be an object.");
  RunContext context;
  context.gameID = requiredText(value, "gameID");
  context.title = requiredText(value, "title");
  context.catalogID = optionalValue(value, "catalogID", textFrom);
  context.engine = requiredText(value, "engine");
  context.appVersion = requiredText(value, "appVersion");
  context.mac = requiredText(value, "mac");
  context.macOS = requiredText(value, "macOS");
  // Settings are written even when empty, so a missing or mistyped list is an error here, unlike
  // the conditions and the app id below, which fall back to empty and to none.
  auto settings = texts(required(value, "settings"));
  if (!settings) throw DecodingError("\"settings\" must be a list of texts.");
  context.settings = std::move(*settings);
  context.firstSession = requiredBool(value, "firstSession");
  context.started = dateFrom(required(value, "started"));
  if (const auto found = value.find("conditions"); found != value.end())
    context.conditions = texts(*found).value_or(std::vector<std::string>{});
  if (const auto found = value.find("steamAppID"); found != value.end())
    context.steamAppID = integerOrNone(*found);
  return context;
}

json encode(const RunQuestion& question) {
  return json{{"context", encode(question.context)},
              {"played", question.played},
              {"ended", JSONStore::encodeDate(question.ended)}};
}

RunQuestion decodeQuestion(const json& value) {
  if (!value.is_object()) throw DecodingError("A run question must be an object.");
  const json& played = required(value, "played");
  if (!played.is_number()) throw DecodingError("\"played\" must be a number.");
  return RunQuestion{.context = decodeContext(required(value, "context")),
                     .played = played.get<double>(),
                     .ended = dateFrom(required(value, "ended"))};
}

std::string uuidText(const UUID& id) {
  std::string text = id.lowercasedText();
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::optional<UUID> uuidFromText(const std::string& text) {
  if (text.size() != 36) return std::nullopt;
  UUID id;
  // Counts hex digits, not characters, so the hyphens don't shift the bytes: 36 characters less 4
  // hyphens leave 32 digits, two for each of 16 bytes.
  std::size_t at = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A hyphen is required at these four positions. Anywhere else it yields no nibble, and the
    // text is refused.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return std::nullopt;
      continue;
    }
    int nibble = -1;
    if (c >= '0' && c <= '9') nibble = c - '0';
    if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
    if (nibble < 0) return std::nullopt;
    // The first digit of a pair enters the low half and the second shifts it up, so "a7" ends as
    // 0xa7. The two shifts also push out whatever the byte held before.
    id.bytes[at / 2] = static_cast<std::uint8_t>((id.bytes[at / 2] << 4) | nibble);
    ++at;
  }
  return id;
}

json encode(const RunReport& report) {
  json out = json::object();
  out["id"] = uuidText(report.id);
  out["context"] = encode(report.context);
  if (report.played) out["played"] = *report.played;
  out["verdict"] = std::string(rawValue(report.verdict));
  out["note"] = report.note;
  out["answered"] = JSONStore::encodeDate(report.answered);
  if (report.mailed) out["mailed"] = JSONStore::encodeDate(*report.mailed);
  if (report.openedOnGitHub) out["openedOnGitHub"] = JSONStore::encodeDate(*report.openedOnGitHub);
  // This flag and withLogs are written only when true; a missing key leaves the field at its
  // default on reading.
  if (report.toList) out["toList"] = true;
  if (report.listed) out["listed"] = JSONStore::encodeDate(*report.listed);
  if (report.withLogs) out["withLogs"] = true;
  return out;
}

RunReport decodeReport(const json& value) {
  if (!value.is_object()) throw DecodingError("A run report must be an object.");
  RunReport report;
  const auto id = uuidFromText(requiredText(value, "id"));
  if (!id) throw DecodingError("The report's id is not a UUID.");
  report.id = *id;
  report.context = decodeContext(required(value, "context"));
  report.played = optionalValue(value, "played", [](const json& played) {
    if (!played.is_number()) throw DecodingError("\"played\" must be a number.");
    return played.get<double>();
  });
  report.verdict = verdictFrom(required(value, "verdict"));
  report.note = requiredText(value, "note");
  report.answered = dateFrom(required(value, "answered"));
  report.mailed = optionalValue(value, "mailed", dateFrom);
  report.openedOnGitHub = optionalValue(value, "openedOnGitHub", dateFrom);
  if (const auto found = value.find("toList"); found != value.end() && found->is_boolean())
    report.toList = found->get<bool>();
  if (const auto found = value.find("listed"); found != value.end()) {
    // A date that can't be decoded loses only the listed mark. Without this catch it would cost
    // the whole report, as a bad mailed or openedOnGitHub date does.
    try {
      if (!found->is_null()) report.listed = dateFrom(*found);
    } catch (const DecodingError&) {
      report.listed.reset();
    }
  }
  if (const auto found = value.find("withLogs"); found != value.end() && found->is_boolean())
    report.withLogs = found->get<bool>();
  return report;
}

json encode(const RunExtras& extras) {
  json out = json::object();
  if (extras.gameBuild) out["gameBuild"] = *extras.gameBuild;
  if (extras.program) out["program"] = encodeStamp(*extras.program);
  if (extras.components) out["components"] = *extras.components;
  if (extras.store) out["store"] = *extras.store;
  if (extras.storeClient) out["storeClient"] = encodeStamp(*extras.storeClient);
  if (extras.macOSBuild) out["macOSBuild"] = *extras.macOSBuild;
  if (extras.display) out["display"] = encodeDisplay(*extras.display);
  if (extras.power) out["power"] = encodePower(*extras.power);
  return out;
}

// An absent extra reads as none, but one that is present and malformed throws. decodeSession
// doesn't catch that, so the whole play becomes unreadable.
RunExtras decodeExtras(const json& value) {
  if (!value.is_object()) throw DecodingError("The extras must be an object.");
  RunExtras extras;
  extras.gameBuild = optionalValue(value, "gameBuild", textFrom);
  extras.program = optionalValue(value, "program", decodeStamp);
  // texts returns an optional of its own, so it is unwrapped here; passed on as it is, it would
  // make an optional inside an optional.
  extras.components = optionalValue(value, "components", [](const json& list) {
    auto names = texts(list);
    if (!names) throw DecodingError("\"components\" must be a list of texts.");
    return *names;
  });
  extras.store = optionalValue(value, "store", textFrom);
  extras.storeClient = optionalValue(value, "storeClient", decodeStamp);
  extras.macOSBuild = optionalValue(value, "macOSBuild", textFrom);
  extras.display = optionalValue(value, "display", decodeDisplay);
  extras.power = optionalValue(value, "power", decodePower);
  return extras;
}

json encode(const RunSession& session) {
  json out = json::object();
  out["context"] = encode(session.context);
  out["extras"] = encode(session.extras);
  if (session.ended) out["ended"] = JSONStore::encodeDate(*session.ended);
  out["outcome"] = std::string(rawValue(session.outcome));
  if (session.verdict) out["verdict"] = std::string(rawValue(*session.verdict));
  return out;
}

// The context, the extras and the outcome must be present. A play without measured facts still has
// an empty object for its extras, because encode writes one.
RunSession decodeSession(const json& value) {
  if (!value.is_object()) throw DecodingError("A run session must be an object.");
  RunSession session;
  session.context = decodeContext(required(value, "context"));
  session.extras = decodeExtras(required(value, "extras"));
  session.ended = optionalValue(value, "ended", dateFrom);
  const json& outcome = required(value, "outcome");
  if (!outcome.is_string()) throw DecodingError("\"outcome\" must be a text.");
  // An outcome a later version added reads as a play whose end isn't known.
  session.outcome =
      enumFromRaw<RunSession::Outcome>(outcome.get<std::string>()).value_or(RunSession::Outcome::open);
  session.verdict = optionalValue(value, "verdict", verdictFrom);
  return session;
}

json encode(const RunReports& record) {
  json out = json::object();
  out["schema"] = record.schema;
  json reports = json::array();
  for (const RunReport& report : record.reports) reports.push_back(encode(report));
  out["reports"] = std::move(reports);
  if (record.pending) out["pending"] = encode(*record.pending);
  json asked = json::object();
  for (const auto& [game, mark] : record.asked)
    asked[game] = json{{"date", JSONStore::encodeDate(mark.date)}, {"engine", mark.engine}};
  out["asked"] = std::move(asked);
  // JSON has no set type, so the games go out as an array, and reading folds duplicates again.
  out["firstAsked"] = json(std::vector<std::string>(record.firstAsked.begin(), record.firstAsked.end()));
  return out;
}

RunReports decodeReports(const json& value) {
  if (!value.is_object()) throw DecodingError("run-reports.json must hold an object.");
  RunReports record;
  // A missing or unreadable schema reads as 0, whatever a new record's default is.
  record.schema = 0;
  if (const auto found = value.find("schema"); found != value.end())
    record.schema = integerOrNone(*found).value_or(0);
  if (const auto found = value.find("reports"); found != value.end() && found->is_array()) {
    // The order in the file is kept, since the front report of a game is taken as its newest.
    for (const json& item : *found) {
      try {
        record.reports.push_back(decodeReport(item));
      } catch (const std::exception&) {
        // One unreadable report is left out; the others stay.
      }
    }
  }
  if (const auto found = value.find("pending"); found != value.end() && !found->is_null()) {
    try {
      record.pending = decodeQuestion(*found);
    } catch (const std::exception&) {
      record.pending.reset();
    }
  }
  if (const auto found = value.find("asked"); found != value.end() && found->is_object()) {
    for (const auto& [game, mark] : found->items()) {
      try {
        if (!mark.is_object()) continue;
        // C++17 evaluates the right side of an assignment first, so a mark that throws leaves no
        // empty entry in the map for its game.
        record.asked[game] = RunReports::AskMark{.date = dateFrom(required(mark, "date")),
                                                 .engine = requiredText(mark, "engine")};
      } catch (const std::exception&) {
        // An unreadable mark only loses its own game.
      }
    }
  }
  if (const auto found = value.find("firstAsked"); found != value.end()) {
    // One entry that isn't a text loses the whole list, and the set then stays as it is in a new
    // record.
    if (auto games = texts(*found)) record.firstAsked = {games->begin(), games->end()};
  }
  return record;
}

RunReports applyingAliases(const RunReports& record,
                           const std::map<std::string, std::string>& aliases) {
  // A first pass only looks for an id to replace. When there is none, the result equals the input,
  // and a caller can compare the two to see whether a save is needed.
  bool any = false;
  for (const auto& [game, mark] : record.asked) any = any || aliasOf(aliases, game);
  if (record.pending) any = any || aliasOf(aliases, record.pending->context.gameID);
  for (const RunReport& report : record.reports)
    any = any || aliasOf(aliases, report.context.gameID);
  for (const std::string& game : record.firstAsked) any = any || aliasOf(aliases, game);
  if (!any) return record;

  RunReports copy = record;
  // Rebuilt from empty, because an old id and its new one may each have a mark and only one can
  // stay.
  copy.asked.clear();
  // std::map walks the old ids in ascending order, so on equal dates the first id's mark stays.
  for (const auto& [game, mark] : record.asked) {
    const std::string target = aliasOf(aliases, game).value_or(game);
    const auto there = copy.asked.find(target);
    // The later date wins and brings its engine along. With "old" mapped to "new", a mark dated 10
    // under "new" and one dated 20 under "old" leave "new" with the mark of 20.
    if (there == copy.asked.end() || mark.date > there->second.date) copy.asked[target] = mark;
  }
  copy.firstAsked.clear();
  for (const std::string& game : record.firstAsked)
    copy.firstAsked.insert(aliasOf(aliases, game).value_or(game));
  if (copy.pending) {
    if (auto alias = aliasOf(aliases, copy.pending->context.gameID))
      copy.pending->context.gameID = *alias;
  }
  // Reports are relabelled in place and not merged, so two ids that become one keep their separate
  // reports in the order they had.
  for (RunReport& report : copy.reports) {
    if (auto alias = aliasOf(aliases, report.context.gameID)) report.context.gameID = *alias;
  }
  return copy;
}

std::filesystem::path reportsFile() { return Paths::dataRoot() / "run-reports.json"; }

}  // namespace RunRecords

std::filesystem::path RunSessionLog::fileURL() { return Paths::dataRoot() / "run-changes.json"; }

void RunSessionLog::add(const RunSession& session) {
  std::vector<RunSession>& list = games[session.context.gameID];
  // Readers take the front entry as the newest play, so plays must be added in the order of their
  // starts.
  list.insert(list.begin(), session);
  // A 13th play pushes out the last entry, which is the oldest while the list is in order.
  if (list.size() > sessionsPerGame) list.resize(sessionsPerGame);
  trim();
}

void RunSessionLog::trim() {
  if (games.size() <= maxGames) return;
  std::vector<std::pair<double, std::string>> order;
  order.reserve(games.size());
  // Ranks each game by the start of its front play, which is why the lists must be newest first. A
  // game with no plays gets minus infinity and so is among the first to go.
  for (const auto& [game, sessions] : games)
    order.emplace_back(sessions.empty() ? -std::numeric_limits<double>::infinity()
                                        : sessions.front().context.started.secondsSinceReference,
                       game);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // With 62 games the excess is 2, and the two whose latest plays are oldest are erased. Their
  // dismissal dates go with them, or they would stay behind for games without plays.
  const std::size_t excess = games.size() - maxGames;
  for (std::size_t i = 0; i < excess; ++i) {
    games.erase(order[i].second);
    dismissed.erase(order[i].second);
  }
}

RunSessionLog RunSessionLog::remapped(const std::map<std::string, std::string>& aliases) const {
  bool any = false;
  for (const auto& [game, sessions] : games) any = any || aliasOf(aliases, game);
  for (const auto& [game, date] : dismissed) any = any || aliasOf(aliases, game);
  if (!any) return *this;

  RunSessionLog result;
  for (const auto& [game, sessions] : games) {
    const std::string target = aliasOf(aliases, game).value_or(game);
    // Two ids can lead to the same list, so the one walked later appends to what is already there.
    // Each play also takes the new id in its own context.
    std::vector<RunSession>& list = result.games[target];
    for (RunSession session : sessions) {
      session.context.gameID = target;
      list.push_back(std::move(session));
    }
    // Joined lists are simply appended, so the sort must come before the cut. Seven plays under
    // each of two ids make 14, and the two oldest are dropped.
    newestFirst(list);
    if (list.size() > sessionsPerGame) list.resize(sessionsPerGame);
  }
  for (const auto& [game, date] : dismissed) {
    const std::string target = aliasOf(aliases, game).value_or(game);
    const auto there = result.dismissed.find(target);
    // Of two dismissals for one game the later date stays, whichever id it came from.
    if (there == result.dismissed.end() || date > there->second) result.dismissed[target] = date;
  }
  // Joining ids can't raise the number of games, so trim isn't called here.
  return result;
}

json RunSessionLog::encode(const RunSessionLog& log) {
  json out = json::object();
  out["schema"] = log.schema;
  json games = json::object();
  for (const auto& [game, sessions] : log.games) {
    json list = json::array();
    for (const RunSession& session : sessions) list.push_back(RunRecords::encode(session));
    games[game] = std::move(list);
  }
  out["games"] = std::move(games);
  json dismissed = json::object();
  for (const auto& [game, date] : log.dismissed) dismissed[game] = JSONStore::encodeDate(date);
  out["dismissed"] = std::move(dismissed);
  return out;
}

RunSessionLog RunSessionLog::decode(const json& value) {
  if (!value.is_object()) throw DecodingError("run-changes.json must hold an object.");
  RunSessionLog log;
  // Starts from 0 and not from currentSchema, so a file without a readable schema can be told from
  // one written with schema 1.
  log.schema = 0;
  if (const auto found = value.find("schema"); found != value.end())
    log.schema = integerOrNone(*found).value_or(0);
  if (const auto found = value.find("games"); found != value.end() && found->is_object()) {
    // One value that isn't a list drops the whole games table, not just its own game.
    const bool allLists = std::all_of(found->begin(), found->end(),
                                      [](const json& list) { return list.is_array(); });
    if (allLists) {
      for (const auto& [game, list] : found->items()) {
        std::vector<RunSession> sessions;
        for (const json& item : list) {
          try {
            sessions.push_back(RunRecords::decodeSession(item));
          } catch (const std::exception&) {
            // An unreadable play is skipped; the game keeps the others.
          }
        }
        // The order in the file isn't relied on: sorting first lets the cut drop the oldest plays
        // and puts the newest in front, where trim looks.
        newestFirst(sessions);
        if (sessions.size() > sessionsPerGame) sessions.resize(sessionsPerGame);
        // A game with no readable play gets no entry, so it doesn't count towards the limit of 60.
        if (!sessions.empty()) log.games[game] = std::move(sessions);
      }
    }
  }
  if (const auto found = value.find("dismissed"); found != value.end() && found->is_object()) {
    // All or nothing: the loop fills the log directly, so a date that throws must also take back
    // the ones read before it.
    try {
      for (const auto& [game, date] : found->items()) log.dismissed[game] = dateFrom(date);
    } catch (const std::exception&) {
      log.dismissed.clear();
    }
  }
  // Comes after the dismissals are read, so that dropping a game also removes its date.
  log.trim();
  return log;
}

}  // namespace ombrel
