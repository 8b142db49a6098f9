/*
 * Turns a filled-in check into findings, text lines and keys that compare conditions between
 * checks. detailLines writes a reading as text and conditionKey takes the measurement off such a
 * line again, so the wording, the order of name and number and the form memoryText gives must
 * change together in both. Nothing here alters the check it is called on; removingApp returns a
 * changed copy.
 */
#include "model/ready_check.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace ombrel {

namespace {

const char* heatText(ReadyCheck::Heat heat) {
  switch (heat) {
    case ReadyCheck::Heat::nominal:
      return "nominal";
    case ReadyCheck::Heat::fair:
      return "fair";
    case ReadyCheck::Heat::serious:
      return "serious";
    case ReadyCheck::Heat::critical:
      return "critical";
  }
  // Reached only by a value outside the enum.
  return "nominal";
}

// Digits with at most one point ("," read as a point).
bool isDecimal(std::string word) {
  // Accepts "2.5" and "2,5"; "1.2.3" fails at its second point and "." for want of a digit.
  std::replace(word.begin(), word.end(), ',', '.');
  bool digit = false;
  bool point = false;
  for (const char c : word) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

}  // namespace

std::vector<ReadyCheck::Finding> ReadyCheck::findings() const {
  // One busy finding for each listed app, also one listed for its memory: two apps under a memory
  // warning give busy, busy, memory. Fair heat and battery power are no findings, so isClear can
  // hold while detailLines still has lines.
  std::vector<Finding> result(busyApps.size(), Finding::busy);
  if (memory != Memory::normal) result.push_back(Finding::memory);
  if (heat == Heat::serious || heat == Heat::critical) result.push_back(Finding::heat);
  if (lowPowerMode) result.push_back(Finding::lowPowerMode);
  return result;
}

std::vector<std::string> ReadyCheck::detailLines() const {
  std::vector<std::string> lines;
  for (const BusyApp& app : busyApps) {
    if (app.cpuPercent >= busyCPUPercent)
      lines.push_back(std::string(busyWord) + ": " + app.name + " " +
                      std::to_string(app.cpuPercent) + "%");
    else
      lines.push_back(std::string(memoryWord) + ": " + app.name + " " +
                      memoryText(app.memoryBytes));
  }
  if (memory == Memory::warning) lines.push_back("Memory pressure: warning");
  if (memory == Memory::critical) lines.push_back("Memory pressure: critical");
  if (heat != Heat::nominal) lines.push_back(std::string("Heat: ") + heatText(heat));
  if (lowPowerMode) lines.push_back("Power-saver profile: on");
  if (onBattery) lines.push_back("On battery");
  return lines;
}

std::optional<std::string> ReadyCheck::conditionKey(const std::string& line) {
  constexpr std::string_view pressure = "Memory pressure: ";
  if (line.starts_with(pressure)) return "pressure:" + line.substr(pressure.size());
  std::string_view word;
  std::string rest;
  for (const std::string_view known : {busyWord, memoryWord}) {
    const std::string prefix = std::string(known) + ": ";
    if (line.starts_with(prefix)) {
      word = known;
      rest = line.substr(prefix.size());
      break;
    }
  }
  if (word.empty()) return std::nullopt;
  std::vector<std::string> words;
  std::size_t at = 0;
  // Splits at spaces and drops empty pieces. "Busy: Text Editor 45%" leaves Text, Editor and 45%,
  // and the key becomes "Busy:Text Editor".
  while (at <= rest.size()) {
    const std::size_t next = rest.find(' ', at);
    const std::size_t end = next == std::string::npos ? rest.size() : next;
    if (end > at) words.push_back(rest.substr(at, end - at));
    if (next == std::string::npos) break;
    at = next + 1;
  }
  // The measurement: a share ("45%") or an amount and its unit ("1.2 GB").
  if (!words.empty() && words.back().ends_with("%")) {
    words.pop_back();
  } else if (words.size() >= 2 && isDecimal(words[words.size() - 2])) {
    words.resize(words.size() - 2);
  }
  std::string joined;
  for (const std::string& piece : words) joined += (joined.empty() ? "" : " ") + piece;
  // A line with a measurement but no name, such as "Memory: 512 MB", names no condition.
  if (joined.empty()) return std::nullopt;
  return std::string(word) + ":" + joined;
}

// A negative size counts as 0. 2,684,354,560 bytes are divided three times and show as "2.5 GB";
// 2.04 GB rounds to 20 tenths and shows as "2 GB".
std::string ReadyCheck::memoryText(std::int64_t bytes) {
  static constexpr const char* units[] = {"bytes", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(std::max<std::int64_t>(bytes, 0));
  std::size_t unit = 0;
  // Stops at the last unit, so a size beyond it shows as 1024 TB or more.
  while (value >= 1024 && unit + 1 < std::size(units)) {
    value /= 1024;
    ++unit;
  }
  // Whole numbers up to megabytes and from 100 on; one decimal between, unless it is 0.
  const bool whole = unit <= 2 || value >= 100 || std::fmod(std::round(value * 10), 10) == 0;
  char text[32];
  // to_chars ignores the locale and writes no terminator, hence the string built from text up to
  // written.ptr.
  const auto written =
      whole
          ? std::to_chars(text, text + sizeof text, std::round(value), std::chars_format::fixed, 0)
          : std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
  return std::string(text, written.ptr) + " " + units[unit];
}

ReadyCheck ReadyCheck::removingApp(const std::string& bundleID) const {
  ReadyCheck copy = *this;
  // An app without a bundleID equals no string, so it stays in the list.
  std::erase_if(copy.busyApps, [&](const BusyApp& app) { return app.bundleID == bundleID; });
  return copy;
}

}  // namespace ombrel
