// Reading the overlay's "metal-HUD:" lines: from the game's error output (client-log lines
// with a date, process and pid prefix), from the system-log stream's JSON lines, and the
// start and stop marks, into one capture input. Nothing here throws: an unusable line is
// counted as malformed or ignored.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "play/capture_model.h"

namespace ombrel::PerformanceCapture {

struct Payload {
  std::int64_t counter = 0;
  double memoryMB = 0;
  // Absent when the log withheld the values ("<private>").
  std::optional<std::vector<Frame>> frames;
  bool operator==(const Payload&) const = default;
};

// The text after the marker; none when malformed.
std::optional<Payload> parsePayload(std::string_view text);
// The date, process and pid before the marker of a client-log line.
std::optional<Prefix> prefix(std::string_view line);

// Time zones are named by an IANA id or an offset id ("GMT+02:00"); the empty id is the
// system's current zone.
// The line's time in seconds since 1970, its prefix read as civil time in the zone.
std::optional<double> time(std::string_view line, std::string_view zone);
// A system-log timestamp ("2024-03-01 12:34:56.5-0700") in seconds since 1970.
std::optional<double> logTimestamp(std::string_view text);
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day);

struct Stamped {
  std::string text;
  std::int64_t unstamped = 0;
};
// The frames.log text for a stretch of client log: each overlay line after its time.
Stamped stampLines(std::string_view text, std::string_view zone);

void readFramesLog(std::string_view text, Input& into);
void readHUDStream(std::string_view text, Input& into);
void readMarks(std::string_view text, Input& into);
// frames.log, hud.ndjson and marks.log of a capture folder, in that order, then the MangoHud
// chunks its chunks.ndjson lists; a missing file reads as empty.
Input input(const std::filesystem::path& folder);

}  // namespace ombrel::PerformanceCapture
