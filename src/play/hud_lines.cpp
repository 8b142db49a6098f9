/*
 * Parses the text files of a capture folder into one Input, and writes the stamped lines that one
 * of those files holds. input() runs the readers in turn, and they append batches and marks to the
 * same Input or add to its malformed count. Both overlay sources share parsePayload for the
 * figures; their times differ, since stampLines puts seconds in front of a client-log line through
 * prefix() and CivilClock, while the JSON stream carries a timestamp with its own offset for
 * logTimestamp.
 */
#include "play/hud_lines.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/json_read.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "platform/own_file.h"
#include "play/mangohud_log.h"

namespace ombrel::PerformanceCapture {

namespace {

constexpr std::string_view privateMark = "<private>";
// A capture's files grow about 100 bytes a batch; an hour of play stays far below this.
constexpr std::uint64_t fileCap = 512ull * 1024 * 1024;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isASCIISpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool isASCII(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Whitespace and newlines off both ends.
std::string_view trimmed(std::string_view text, std::string& storage) {
  // Non-ASCII text is trimmed into `storage` and the returned view points there, so `storage` must
  // outlive the view. ASCII text is not copied: the view points into the caller's text.
  if (!isASCII(text)) {
    storage = Unicode::trimmedWhitespace(text);
    return storage;
  }
  while (!text.empty() && isASCIISpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isASCIISpace(text.back())) text.remove_suffix(1);
  return text;
}

bool isBlank(std::string_view line) {
  std::string storage;
  return trimmed(line, storage).empty();
}

// An optional "-", digits, optionally "." and digits.
bool isDecimal(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  return isPlainNumber(text);
}

// The whole text must be used up, so "12x" gives nothing, as does a value out of range. from_chars
// also takes forms such as "1e5" and "inf", which is why callers check the characters first.
std::optional<double> toDouble(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> toInteger(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Checks nothing itself: the caller has made sure that the bytes exist and are digits. Fields here
// are two or four digits long, so the sum can't overflow.
std::int64_t digits(std::string_view text, std::size_t at, std::size_t count) {
  std::int64_t value = 0;
  for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// Bytes 0-18: "YYYY-MM-DD?hh:mm:ss" with the separator at 10 checked by the caller.
bool civilLayout(std::string_view text) {
  if (text.size() < 19) return false;
  if (text[4] != '-' || text[7] != '-' || text[13] != ':' || text[16] != ':') return false;
  for (std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
    if (!isDigit(text[at])) return false;
  return true;
}

// The fraction that starts at `at` ("." and digits); the bytes it takes, 0 when none is there,
// nullopt for a "." without digits.
std::optional<std::size_t> fractionLength(std::string_view text, std::size_t at) {
  if (at >= text.size() || text[at] != '.') return 0;
  std::size_t end = at + 1;
  while (end < text.size() && isDigit(text[end])) ++end;
  if (end == at + 1) return std::nullopt;
  return end - at;
}

double fractionValue(std::string_view fraction) {
  if (fraction.empty()) return 0;
  return toDouble("0" + std::string(fraction)).value_or(0);
}

// Takes decimal thread ids as well as hexadecimal ones with or without "0x".
bool isThreadCharacter(char c) {
  return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == 'x';
}

std::unique_ptr<icu::TimeZone> zoneNamed(std::string_view id) {
  // ICU answers an id it doesn't know with its "unknown" zone, which behaves like GMT, and not
  // with null, so a misspelt zone shows up as shifted times and not as a failure.
  if (id.empty()) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(
      icu::UnicodeString::fromUTF8(icu::StringPiece(id.data(), static_cast<int32_t>(id.size())))));
}

// Civil times of one zone to seconds since 1970; one calendar for many lines.
class CivilClock {
 public:
  explicit CivilClock(std::string_view zone) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone, hence release(). If construction fails the calendar is
    // dropped, and seconds() then gives nothing for any line.
    calendar_ = std::make_unique<icu::GregorianCalendar>(zoneNamed(zone).release(), status);
    if (U_FAILURE(status)) calendar_.reset();
  }

  std::optional<double> seconds(const Prefix& prefix) {
    if (!calendar_) return std::nullopt;
    const auto field = [](std::int64_t value) -> std::optional<int32_t> {
      if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
      return static_cast<int32_t>(value);
    };
    // ICU counts months from 0, so March, 3 in the prefix, becomes 2.
    const auto year = field(prefix.year), month = field(prefix.month - 1), day = field(prefix.day),
               hour = field(prefix.hour), minute = field(prefix.minute),
               second = field(prefix.second);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    // The calendar is reused and starts out at the current time; clear() drops what is left over,
    // including the milliseconds, which the six-field set() doesn't touch.
    calendar_->clear();
    calendar_->set(*year, *month, *day, *hour, *minute, *second);
    UErrorCode status = U_ZERO_ERROR;
    const UDate millis = calendar_->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    // The fraction bypasses the calendar, which works in milliseconds, so finer digits of the line
    // survive.
    return std::floor(millis / 1000.0) + prefix.fraction;
  }

 private:
  std::unique_ptr<icu::GregorianCalendar> calendar_;
};

std::string readFile(const std::filesystem::path& path) {
  std::error_code error;
  std::optional<std::string> bytes = OwnFile::readText(path, fileCap, error);
  return bytes ? lossyUTF8(*bytes) : std::string();
}

}  // namespace

std::optional<Payload> parsePayload(std::string_view text) {
  std::string cleaned(text);
  bool withheld = false;
  // Removing the marks leaves empty pieces behind: "41,60.0,512.5,<private>" becomes
  // "41,60.0,512.5,", whose empty tail is dropped below, leaving counter 41 and memory 512.5.
  for (std::size_t at; (at = cleaned.find(privateMark)) != std::string::npos;) {
    cleaned.erase(at, privateMark.size());
    withheld = true;
  }
  std::vector<std::string> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t comma = cleaned.find(',', start);
    std::string storage;
    const std::string_view piece = trimmed(
        std::string_view(cleaned).substr(start, comma == std::string::npos ? std::string::npos
                                                                           : comma - start),
        storage);
    // Stored as a copy, because the piece may point into `storage`, which ends with this round of
    // the loop.
    pieces.emplace_back(piece);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  // Counter, a second number and memory are required. The second number must be well formed but
  // isn't kept.
  if (pieces.size() < 3) return std::nullopt;
  for (const std::string& piece : pieces)
    if (!isDecimal(piece)) return std::nullopt;
  // isDecimal lets a sign and a point through, but the counter has to be a whole number without a
  // sign.
  if (pieces[0].find('.') != std::string::npos || pieces[0].front() == '-') return std::nullopt;
  const auto counter = toInteger(pieces[0]);
  const auto memory = toDouble(pieces[2]);
  if (!counter || !memory) return std::nullopt;
  Payload payload{*counter, *memory, std::nullopt};
  // Returns before the pair check, since withheld values leave no pairs to count. `frames` stays
  // absent here, whereas a payload of exactly three numbers gets an empty list.
  if (withheld) return payload;
  // The rest comes as interval and GPU time in pairs: "41,60.0,512.5,16.7,9.1,16.6,8.8" has 7
  // pieces, so (7 - 3) / 2 = 2 frames. An odd remainder rejects the whole payload, as does one
  // negative value.
  if ((pieces.size() - 3) % 2 != 0) return std::nullopt;
  std::vector<Frame> frames;
  frames.reserve((pieces.size() - 3) / 2);
  for (std::size_t at = 3; at + 1 < pieces.size(); at += 2) {
    const auto interval = toDouble(pieces[at]);
    const auto gpu = toDouble(pieces[at + 1]);
    if (!interval || !gpu || *interval < 0 || *gpu < 0) return std::nullopt;
    frames.push_back({*interval, *gpu});
  }
  payload.frames = std::move(frames);
  return payload;
}

std::optional<Prefix> prefix(std::string_view line) {
  const std::size_t marker = line.find(hudPrefix);
  if (marker == std::string_view::npos) return std::nullopt;
  const std::string_view text = line.substr(0, marker);
  // The form is date, time, process, then "[pid:thread] " right before the marker. The 19 bytes of
  // date and time need at least one byte after them.
  if (text.size() < 20 || !civilLayout(text) || text[10] != ' ') return std::nullopt;
  const std::optional<std::size_t> fraction = fractionLength(text, 19);
  if (!fraction) return std::nullopt;
  // With ".789" after the seconds the fraction takes 4 bytes, so the space is at 23 and the
  // process name starts at 24.
  const std::size_t space = 19 + *fraction;
  if (space >= text.size() || text[space] != ' ' || text.size() - space - 1 < 2)
    return std::nullopt;
  if (text[text.size() - 2] != ']' || text.back() != ' ') return std::nullopt;
  const std::size_t close = text.size() - 2;
  const std::size_t processStart = space + 1;
  // Searching from the end lets a process name contain brackets: "Game[beta][4321:5a] " gives
  // process "Game[beta]" and pid 4321.
  const std::size_t open = text.rfind('[', close);
  if (open == std::string_view::npos || open < processStart) return std::nullopt;
  const std::string_view inside = text.substr(open + 1, close - open - 1);
  if (inside.empty()) return std::nullopt;
  const std::size_t colon = inside.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view pid = inside.substr(0, colon);
  const std::string_view thread = inside.substr(colon + 1);
  // Ten digits at most keep the pid within 64 bits, so the conversion at the end can be
  // dereferenced unchecked. The thread is only checked for its form, then dropped.
  if (pid.empty() || pid.size() > 10 || thread.empty()) return std::nullopt;
  for (char c : pid)
    if (!isDigit(c)) return std::nullopt;
  for (char c : thread)
    if (!isThreadCharacter(c)) return std::nullopt;
  Prefix result;
  result.year = digits(text, 0, 4);
  result.month = digits(text, 5, 2);
  result.day = digits(text, 8, 2);
  result.hour = digits(text, 11, 2);
  result.minute = digits(text, 14, 2);
  result.second = digits(text, 17, 2);
  result.fraction = fractionValue(text.substr(19, *fraction));
  result.process = std::string(text.substr(processStart, open - processStart));
  result.pid = *toInteger(pid);
  return result;
}

std::optional<double> time(std::string_view line, std::string_view zone) {
  const std::optional<Prefix> read = prefix(line);
  if (!read) return std::nullopt;
  return CivilClock(zone).seconds(*read);
}

std::optional<double> logTimestamp(std::string_view text) {
  // 24 bytes are the shortest usable stamp: 19 for date and time, one for the sign and four for
  // the offset.
  if (text.size() < 24 || !civilLayout(text) || (text[10] != 'T' && text[10] != ' '))
    return std::nullopt;
  const std::optional<std::size_t> fraction = fractionLength(text, 19);
  if (!fraction) return std::nullopt;
  // In "2024-03-01 12:34:56.5-0700" the fraction takes 2 bytes, so the sign is at 21 and "0700"
  // follows. A stamp without an offset, or one ending in "Z", is refused.
  const std::size_t sign = 19 + *fraction;
  if (sign >= text.size() || (text[sign] != '+' && text[sign] != '-')) return std::nullopt;
  const std::string_view zone = text.substr(sign + 1);
  std::int64_t hours = 0, minutes = 0;
  if (zone.size() == 5 && isDigit(zone[0]) && isDigit(zone[1]) && zone[2] == ':' &&
      isDigit(zone[3]) && isDigit(zone[4])) {
    hours = digits(zone, 0, 2);
    minutes = digits(zone, 3, 2);
  } else if (zone.size() == 4 && isDigit(zone[0]) && isDigit(zone[1]) && isDigit(zone[2]) &&
             isDigit(zone[3])) {
    hours = digits(zone, 0, 2);
    minutes = digits(zone, 2, 2);
  } else {
    return std::nullopt;
  }
  // The offset is taken away from the local time to get UTC: 12:34:56 at -0700 gains 25200 s and
  // becomes 19:34:56.
  const std::int64_t s = text[sign] == '+' ? 1 : -1;
  const std::int64_t whole =
      daysFromCivil(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2)) * 86400 +
      digits(text, 11, 2) * 3600 + digits(text, 14, 2) * 60 + digits(text, 17, 2) -
      s * (hours * 3600 + minutes * 60);
  return static_cast<double>(whole) + fractionValue(text.substr(19, *fraction));
}

std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  // Years are counted from March, so a leap day falls at the end of its year and needs no special
  // case. January and February belong to the year before.
  const std::int64_t y = month <= 2 ? year - 1 : year;
  // Division truncates toward zero, so negative years are shifted by 399 to round down; yoe then
  // stays within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = month <= 2 ? month + 9 : month - 3;
  // Gives the days before a month counted from March: April (mp 1) gives 31 and May (mp 2) gives
  // 61.
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and
  // doe 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

Stamped stampLines(std::string_view text, std::string_view zone) {
  Stamped result;
  if (text.empty()) return result;
  CivilClock clock(zone);
  char stamp[64];
  for (std::string_view line : lines(text)) {
    // Other lines of the client log are dropped without being counted; only an overlay line that
    // gets no time adds to `unstamped`.
    if (line.find(hudPrefix) == std::string_view::npos) continue;
    const std::optional<Prefix> read = prefix(line);
    const std::optional<double> seconds = read ? clock.seconds(*read) : std::nullopt;
    if (!seconds) {
      ++result.unstamped;
      continue;
    }
    // Fixed notation through to_chars: the C locale's form whatever the process's locale is.
    const auto [end, error] =
        std::to_chars(stamp, stamp + sizeof stamp, *seconds, std::chars_format::fixed, 6);
    if (error != std::errc()) {
      ++result.unstamped;
      continue;
    }
    // The time and one space go first because readFramesLog cuts the line at its first space.
    result.text.append(stamp, end);
    result.text += ' ';
    result.text += line;
    result.text += '\n';
  }
  return result;
}

void readFramesLog(std::string_view text, Input& into) {
  for (std::string_view line : lines(text)) {
    if (isBlank(line)) continue;
    const std::size_t space = line.find(' ');
    const std::string_view token = line.substr(0, space);
    const std::string_view rest =
        space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    const std::size_t marker = rest.find(hudPrefix);
    std::optional<Payload> payload;
    if (isPlainNumber(token) && marker != std::string_view::npos)
      payload = parsePayload(rest.substr(marker + hudPrefix.size()));
    const std::optional<double> at = payload ? toDouble(token) : std::nullopt;
    if (!at) {
      ++into.malformed;
      continue;
    }
    // Pid 0 and an empty process name stand when the prefix can't be read; the batch is still kept
    // for its time and figures.
    Batch batch{*at, 0, "", payload->counter, payload->memoryMB, std::move(payload->frames),
                Source::stderr};
    if (std::optional<Prefix> read = prefix(rest)) {
      batch.pid = read->pid;
      batch.process = std::move(read->process);
    }
    into.batches.push_back(std::move(batch));
  }
}

void readHUDStream(std::string_view text, Input& into) {
  for (std::string_view line : lines(text)) {
    if (isBlank(line)) continue;
    const std::optional<nlohmann::json> object = JSONRead::object(line);
    if (!object) {
      ++into.malformed;
      continue;
    }
    const nlohmann::json& mark = JSONRead::member(*object, "mark");
    if (mark.is_string()) {
      const std::string& kind = mark.get_ref<const std::string&>();
      if (kind == "start" || kind == "stop") {
        const nlohmann::json& t = JSONRead::member(*object, "t");
        // A mark without a finite time isn't taken here and falls through to the message check,
        // which skips it uncounted if there is no message text.
        if (t.is_number() && std::isfinite(t.get<double>())) {
          into.marks.push_back({t.get<double>(), kind == "start"});
          continue;
        }
      }
    }
    const nlohmann::json& message = JSONRead::member(*object, "eventMessage");
    if (!message.is_string()) continue;
    const std::string& event = message.get_ref<const std::string&>();
    const std::size_t marker = event.find(hudPrefix);
    // Ordinary log messages end here uncounted. Once the marker is present, payload, timestamp and
    // pid are all required, and lacking one makes the line malformed.
    if (marker == std::string::npos) continue;
    std::optional<Payload> payload =
        parsePayload(std::string_view(event).substr(marker + hudPrefix.size()));
    const std::optional<std::string> stamp =
        JSONRead::text(JSONRead::member(*object, "timestamp"));
    const std::optional<double> at = stamp ? logTimestamp(*stamp) : std::nullopt;
    const std::optional<std::int64_t> pid =
        JSONRead::integer(JSONRead::member(*object, "processID"));
    if (!payload || !at || !pid) {
      ++into.malformed;
      continue;
    }
    std::string process;
    if (auto path = JSONRead::text(JSONRead::member(*object, "processImagePath"))) {
      const std::size_t slash = path->rfind('/');
      process = slash == std::string::npos ? *path : path->substr(slash + 1);
    }
    into.batches.push_back({*at, *pid, std::move(process), payload->counter, payload->memoryMB,
                            std::move(payload->frames), Source::log});
  }
}

void readMarks(std::string_view text, Input& into) {
  for (std::string_view line : lines(text)) {
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < line.size();) {
      while (at < line.size() && isASCIISpace(line[at])) ++at;
      const std::size_t start = at;
      while (at < line.size() && !isASCIISpace(line[at])) ++at;
      if (at > start) words.push_back(line.substr(start, at - start));
    }
    if (words.empty()) continue;
    // A mark is exactly two words, such as "1709296496.5 start". Blank lines are skipped, and
    // other lines reach the malformed count below.
    if (words.size() == 2 && isPlainNumber(words[0]) &&
        (words[1] == "start" || words[1] == "stop")) {
      if (auto at = toDouble(words[0])) {
        into.marks.push_back({*at, words[1] == "start"});
        continue;
      }
    }
    ++into.malformed;
  }
}

Input input(const std::filesystem::path& folder) {
  // Batches are appended source by source and nothing here sorts them, so they aren't in time
  // order across sources.
  Input result;
  readFramesLog(readFile(folder / "frames.log"), result);
  readHUDStream(readFile(folder / "hud.ndjson"), result);
  readMarks(readFile(folder / "marks.log"), result);
  readChunks(folder, result);
  return result;
}

}  // namespace ombrel::PerformanceCapture
