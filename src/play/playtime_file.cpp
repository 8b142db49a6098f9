/*
 * Turns the play-time record to and from JSON and edits it in memory. The record is four maps side
 * by side, keyed by game id: entry() gathers one id's values into an Entry and store() spreads an
 * Entry back over the maps. Decoding, merging, encoding and comparing all go through one or both
 * of these. A decoded record holds each id in `seconds`, but a record built elsewhere may not, so
 * ids() takes the union of the four maps. Day keys are handled as text and rely on their fixed
 * width to sort by date.
 */
#include "play/playtime_file.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "base/decoding_error.h"
#include "model/view/facts_rows.h"

namespace ombrel::PlaytimeFile {

namespace {

using nlohmann::json;

// The pointer refers into `object` and lasts no longer than it. Null means absent, which integer()
// and number() accept.
const json* member(const json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// An integer member in the signed 64-bit range; none for anything else.
std::optional<std::int64_t> integer(const json* value) {
  if (!value) return std::nullopt;
  // Unsigned is tested first because is_number_integer() holds for unsigned values too, and
  // reading 9223372036854775808 as signed would turn it negative; here it gives none.
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  // A number written with a fraction, even 3.0, is no integer and ends here.
  return std::nullopt;
}

std::optional<double> number(const json* value) {
  if (!value || !value->is_number()) return std::nullopt;
  const double read = value->get<double>();
  // NaN or infinity would spread through later sums, so they count as absent.
  if (!std::isfinite(read)) return std::nullopt;
  return read;
}

// Whole minutes, cut toward zero; far-out values (an edited file) clamp to the range's ends.
std::int64_t wholeMinutes(double seconds) {
  // 119.9 seconds give 1 minute, and -30 seconds give 0.
  const double minutes = std::trunc(seconds / 60);
  // The limit sits just below 2^63 (about 9.223e18), since casting a double outside the integer's
  // range is undefined.
  if (minutes >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (minutes <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(minutes);
}

// One game's values out of the four maps; the defaults stand in where a map lacks the id.
struct Entry {
  double seconds = 0;
  std::optional<Date> lastPlayed;
  std::int64_t sessions = 0;
  std::map<std::string, double> days;
};

// Returns a copy, which merging() relies on when it removes the id right afterwards.
Entry entry(const Playtime& playtime, const std::string& id) {
  Entry made;
  if (auto found = playtime.seconds.find(id); found != playtime.seconds.end())
    made.seconds = found->second;
  if (auto found = playtime.lastPlayed.find(id); found != playtime.lastPlayed.end())
    made.lastPlayed = found->second;
  if (auto found = playtime.sessions.find(id); found != playtime.sessions.end())
    made.sessions = found->second;
  if (auto found = playtime.days.find(id); found != playtime.days.end()) made.days = found->second;
  return made;
}

// Every entry holds its seconds and sessions, so that an id is in the record exactly when it
// is in `seconds`; days and the last play only when there are any.
void store(Playtime& playtime, const std::string& id, const Entry& entry) {
  playtime.seconds[id] = entry.seconds;
  playtime.sessions[id] = entry.sessions;
  if (entry.lastPlayed) {
    playtime.lastPlayed[id] = *entry.lastPlayed;
  } else {
    // Without the erase, an earlier last play would outlive an entry that has none.
    playtime.lastPlayed.erase(id);
  }
  if (entry.days.empty()) {
    playtime.days.erase(id);
  } else {
    playtime.days[id] = entry.days;
  }
}

// All four maps must let go of the id, as ids() lists one that is left in any of them.
void removeEntry(Playtime& playtime, const std::string& id) {
  playtime.seconds.erase(id);
  playtime.lastPlayed.erase(id);
  playtime.sessions.erase(id);
  playtime.days.erase(id);
}

// Negative seconds and sessions read as 0, so an edited -5 can't lower a sum later.
Entry decodeEntry(const json& object) {
  Entry read;
  if (auto seconds = number(member(object, "seconds"))) read.seconds = std::max(*seconds, 0.0);
  if (auto last = number(member(object, "lastPlayed"))) read.lastPlayed = Date{*last};
  if (auto sessions = integer(member(object, "sessions")))
    read.sessions = std::max<std::int64_t>(*sessions, 0);
  if (const json* days = member(object, "days"); days && days->is_object()) {
    for (const auto& [key, value] : days->items()) {
      const std::optional<double> seconds = number(&value);
      // The key's shape matters beyond tidiness: pruneDays() compares keys as text.
      if (seconds && *seconds > 0 && isDayKey(key)) read.days[key] = *seconds;
    }
  }
  return read;
}

}  // namespace

Playtime decode(const json& document) {
  if (!document.is_object()) throw DecodingError("The play-time record is not a JSON object.");
  Playtime read;
  // Zero stands for a document without a readable schema.
  read.schema = 0;
  if (auto schema = integer(member(document, "schema"))) read.schema = *schema;
  if (const json* games = member(document, "games"); games && games->is_object()) {
    // An empty object still makes an entry with zero time and sessions; a value that is no object
    // drops the id.
    for (const auto& [id, value] : games->items())
      if (value.is_object()) store(read, id, decodeEntry(value));
  }
  return read;
}

// Goes over ids() rather than `seconds`, so an id known only by its last play is written too, with
// 0 seconds and sessions. `days` is written even when empty.
json encode(const Playtime& playtime) {
  json games = json::object();
  for (const auto& [id, known] : ids(playtime)) {
    const Entry written = entry(playtime, id);
    json object = json::object();
    json days = json::object();
    for (const auto& [day, seconds] : written.days) days[day] = seconds;
    object["days"] = std::move(days);
    if (written.lastPlayed) object["lastPlayed"] = written.lastPlayed->secondsSinceReference;
    object["seconds"] = written.seconds;
    object["sessions"] = written.sessions;
    games[id] = std::move(object);
  }
  return json{{"games", std::move(games)}, {"schema", playtime.schema}};
}

// "2024-99-99" passes, while "2024-1-05" fails for having nine characters.
bool isDayKey(std::string_view text) {
  if (text.size() != 10) return false;
  for (std::size_t index = 0; index < text.size(); ++index) {
    const char c = text[index];
    if (index == 4 || index == 7) {
      if (c != '-') return false;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

// An empty zone is looked up anew at each call; a named one stays as the caller fixed it.
std::string dayKey(const Date& date, const std::string& timeZone) {
  return FactsRows::dayKey(date, timeZone.empty() ? FactsRows::systemTimeZone() : timeZone);
}

std::string oldestKeptDay(const Date& now, const std::string& timeZone) {
  const std::string today = dayKey(now, timeZone);
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  // An empty key goes back empty, and as no text sorts before it, pruneDays() then removes
  // nothing.
  if (today.empty() || std::sscanf(today.c_str(), "%d-%u-%u", &year, &month, &day) != 3)
    return today;
  using namespace std::chrono;
  const year_month_day date{std::chrono::year{year}, std::chrono::month{month},
                            std::chrono::day{day}};
  if (!date.ok()) return today;
  // Counts in calendar days, so clock changes don't shift it: from 2025-03-10 it gives 2024-03-10,
  // and from 2024-03-10, across a leap day, 2023-03-11.
  const year_month_day cutoff{sys_days{date} - days{keptDays - 1}};
  char text[16];
  // The zero padding keeps the cutoff comparable as text with the stored keys.
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(cutoff.year()),
                static_cast<unsigned>(cutoff.month()), static_cast<unsigned>(cutoff.day()));
  return text;
}

void pruneDays(Playtime& playtime, const std::string& cutoff) {
  for (auto game = playtime.days.begin(); game != playtime.days.end();) {
    // The cutoff day itself stays.
    std::erase_if(game->second, [&](const auto& day) { return day.first < cutoff; });
    // A game left without days leaves the map, as in store(). erase() hands back the next
    // position, because the erased one is no longer valid.
    game = game->second.empty() ? playtime.days.erase(game) : std::next(game);
  }
}

// The map serves as a sorted set: the value is true for each id.
std::map<std::string, bool> ids(const Playtime& playtime) {
  std::map<std::string, bool> all;
  for (const auto& [id, value] : playtime.seconds) all[id] = true;
  for (const auto& [id, value] : playtime.lastPlayed) all[id] = true;
  for (const auto& [id, value] : playtime.sessions) all[id] = true;
  for (const auto& [id, value] : playtime.days) all[id] = true;
  return all;
}

Playtime merging(const Playtime& playtime, const std::map<std::string, std::string>& aliases) {
  std::vector<std::string> old;
  for (const auto& [id, known] : ids(playtime))
    if (auto current = aliases.find(id); current != aliases.end() && current->second != id)
      old.push_back(id);
  // The copy equals the record passed in, which is how the tracker's rename() sees that nothing
  // changed.
  if (old.empty()) return playtime;
  Playtime merged = playtime;
  for (const std::string& id : old) {
    const Entry moved = entry(merged, id);
    removeEntry(merged, id);
    const std::string& current = aliases.at(id);
    // An id without an entry yet starts from zeros. With 600 seconds and 2 sessions moved onto 120
    // seconds and 1 session, the target ends at 720 and 3.
    Entry target = entry(merged, current);
    target.seconds += moved.seconds;
    target.sessions += moved.sessions;
    // A missing last play never replaces a known one.
    if (moved.lastPlayed && (!target.lastPlayed || *moved.lastPlayed > *target.lastPlayed))
      target.lastPlayed = moved.lastPlayed;
    for (const auto& [day, seconds] : moved.days) target.days[day] += seconds;
    store(merged, current, target);
  }
  return merged;
}

bool sameAsShown(const Playtime& one, const Playtime& other, const std::string& timeZone) {
  if (one.schema != other.schema) return false;
  const auto oneIDs = ids(one);
  if (oneIDs != ids(other)) return false;
  for (const auto& [id, known] : oneIDs) {
    const Entry a = entry(one, id);
    const Entry b = entry(other, id);
    // Both 0 and 30 seconds are 0 whole minutes; the second test tells never played from played
    // briefly.
    if (wholeMinutes(a.seconds) != wholeMinutes(b.seconds) || (a.seconds > 0) != (b.seconds > 0))
      return false;
    if (a.sessions != b.sessions) return false;
    if (a.lastPlayed.has_value() != b.lastPlayed.has_value()) return false;
    if (a.lastPlayed && dayKey(*a.lastPlayed, timeZone) != dayKey(*b.lastPlayed, timeZone))
      return false;
    if (a.days.size() != b.days.size()) return false;
    // Walking both maps in step works because they are sorted alike and their sizes were just
    // found equal.
    for (auto day = a.days.begin(), theirs = b.days.begin(); day != a.days.end(); ++day, ++theirs) {
      if (day->first != theirs->first) return false;
      if (wholeMinutes(day->second) != wholeMinutes(theirs->second)) return false;
    }
  }
  return true;
}

}  // namespace ombrel::PlaytimeFile
