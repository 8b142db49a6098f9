// The play-time records as they live in playtime.json: the tolerant reading of the file, its
// sorted compact writing, and the operations the tracker needs on the record.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "base/date.h"
#include "model/ports/play_session.h"

namespace ombrel::PlaytimeFile {

// Day keys are kept for the day of a save and the 365 before it.
inline constexpr int keptDays = 366;

// The whole file's document; anything but an object at the top is undecodable and throws
// DecodingError. Below the top nothing fails: a bad item reads as 0, absent or dropped.
Playtime decode(const nlohmann::json& document);
// "games" then "schema", each entry "days", "lastPlayed" (when known), "seconds", "sessions".
nlohmann::json encode(const Playtime& playtime);

// Four digits, "-", two digits, "-", two digits; which digits does not matter.
bool isDayKey(std::string_view text);
// The day key of the date in the Gregorian calendar of `timeZone`; empty when it fails.
std::string dayKey(const Date& date, const std::string& timeZone);
// The key of the calendar day 365 days before the date's; the date's own when that fails.
std::string oldestKeptDay(const Date& now, const std::string& timeZone);
// Removes every day key that sorts before `cutoff`; all-time seconds stay.
void pruneDays(Playtime& playtime, const std::string& cutoff);

// The ids of the record, each once, in order.
std::map<std::string, bool> ids(const Playtime& playtime);

// Folds the entry of every old id into the entry of its current id: seconds, sessions and
// days add up, the later last play wins. Old ids go in ascending order, so an entry moved
// onto an id that is itself old is carried along.
Playtime merging(const Playtime& playtime, const std::map<std::string, std::string>& aliases);

// Whether the two records read the same in the interface: whole minutes (and whether any
// time at all), sessions, the day of the last play, the days with their whole minutes.
bool sameAsShown(const Playtime& one, const Playtime& other, const std::string& timeZone);

}  // namespace ombrel::PlaytimeFile
