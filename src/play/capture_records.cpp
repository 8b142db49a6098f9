/*
 * Presents finished capture folders to the rest of the app in the model's own types. Each call
 * reads the folder afresh and keeps nothing between calls, so results follow what is on disk. A
 * capture's date comes from the stamp that ends its folder name, with the folder's modification
 * time as the fallback.
 */
#include "play/capture_records.h"

#include <sys/stat.h>

#include <ctime>
#include <system_error>

#include "platform/system_facts.h"
#include "play/capture_recorder.h"
#include "play/frame_statistics.h"
#include "service/device_label.h"

namespace ombrel::PerformanceCapture {
namespace fs = std::filesystem;

// Reads the last 15 characters as eight digits, a dash and six digits, and ignores whatever
// precedes them, so a slug may itself hold dashes and digits.
std::optional<Date> folderDate(std::string_view name) {
  if (name.size() < 15) return std::nullopt;
  const std::string_view stamp = name.substr(name.size() - 15);
  int digits[14];
  int at = 0;
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    if (i == 8) {
      if (stamp[i] != '-') return std::nullopt;
      continue;
    }
    if (stamp[i] < '0' || stamp[i] > '9') return std::nullopt;
    digits[at++] = stamp[i] - '0';
  }
  // Joins `count` digits starting at `from`, counted without the dash: digits 2, 0, 2, 4 from
  // position 0 give 2024, stored as 124 because tm_year counts from 1900.
  const auto number = [&](int from, int count) {
    int value = 0;
    for (int i = from; i < from + count; ++i) value = value * 10 + digits[i];
    return value;
  };
  std::tm local{};
  local.tm_year = number(0, 4) - 1900;
  local.tm_mon = number(4, 2) - 1;
  local.tm_mday = number(6, 2);
  local.tm_hour = number(8, 2);
  local.tm_min = number(10, 2);
  local.tm_sec = number(12, 2);
  // Lets mktime work out whether daylight saving applied at that local time; a fixed 0 or 1 could
  // shift the result by an hour.
  local.tm_isdst = -1;
  // Rejects what mktime would otherwise silently carry over, such as hour 25 becoming 1 o'clock
  // the next day. Second 60 is let through, as struct tm allows it for a leap second.
  if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday < 1 || local.tm_mday > 31 ||
      local.tm_hour > 23 || local.tm_min > 59 || local.tm_sec > 60)
    return std::nullopt;
  // Kept aside because mktime rewrites the fields of `local`.
  const int month = local.tm_mon;
  const std::time_t seconds = std::mktime(&local);
  // mktime moves an impossible day (31 April) into the next month.
  if (seconds == static_cast<std::time_t>(-1) || local.tm_mon != month) return std::nullopt;
  return Date::fromUnixSeconds(static_cast<double>(seconds));
}

std::vector<fs::path> LiveRecords::folders(const std::string& gameID) const {
  return captures(gameID);
}

// None when the folder has no readable summary. A missing date, engine or note doesn't drop the
// capture.
std::optional<RecordedCapture> LiveRecords::capture(const fs::path& folder) const {
  const std::optional<Summary> read = summary(folder);
  if (!read) return std::nullopt;
  RecordedCapture made;
  if (auto date = folderDate(folder.filename().string())) {
    made.date = *date;
  } else {
    // Linux keeps no creation date that every file system offers; the last change stands in.
    struct stat facts {};
    made.date = ::stat(folder.c_str(), &facts) == 0
                    ? Date::fromUnixSeconds(static_cast<double>(facts.st_mtime))
                    : Date::now();
  }
  // Filled by position, so the values must stay in the order in which the target type declares its
  // fields.
  made.summary = {read->perFrame,   read->frames,         read->seconds,
                  read->avgFPS,     read->low1PctFPS,     read->stuttersOver50msPerMin,
                  read->skipSeconds, read->minFPS1s};
  made.folder = folder;
  made.engine = engine(folder);
  made.note = note(folder);
  return made;
}

// Converts whichever form the capture has, single frames with their intervals or frame rates over
// time. When it has neither, the result keeps its default value.
CaptureTimeline LiveRecords::timeline(const fs::path& folder) const {
  const Timeline read = PerformanceCapture::timeline(folder, Options{});
  CaptureTimeline made;
  if (const auto* frames = std::get_if<Timeline::Frames>(&read.value)) {
    CaptureTimeline::Frames points;
    points.points.reserve(frames->points.size());
    for (const auto& frame : frames->points) points.points.push_back({frame.time, frame.interval});
    made.value = std::move(points);
  } else if (const auto* rates = std::get_if<Timeline::Rates>(&read.value)) {
    CaptureTimeline::Rates points;
    points.points.reserve(rates->points.size());
    for (const auto& rate : rates->points) points.points.push_back({rate.time, rate.fps});
    made.value = std::move(points);
  }
  return made;
}

std::string LiveRecords::machine() const {
  const std::string model = DeviceLabel::current();
  const std::string processor = SystemFacts::cpuBrand();
  // Avoids a trailing comma when the processor's name is unknown.
  if (processor.empty()) return model;
  return model + ", " + processor;
}

}  // namespace ombrel::PerformanceCapture
