/*
 * Turns a Summary into the text of summary.json and back. One list of keys and members, eachField,
 * drives both directions, so a field added there is written and read under the same key. Encoding
 * picks a value overload by the member's type and gives up altogether on a non-finite number.
 * Decoding picks a read overload and keeps the member's default wherever the JSON type doesn't
 * fit.
 */
#include "play/capture_summary.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "base/json_read.h"

namespace ombrel::PerformanceCapture {

namespace {

using nlohmann::json;

// The fields as (key, member) in declaration order, once for writing and once for reading.
template <class Visit>
void eachField(Summary& s, Visit&& visit) {
  // The keys are the file format: after a rename, what older files hold under the old key is no
  // longer picked up.
  visit("schema", s.schema);
  visit("source", s.source);
  visit("per_frame", s.perFrame);
  visit("process", s.process);
  visit("pid", s.pid);
  visit("processes", s.processes);
  visit("marked", s.marked);
  visit("windows", s.windows);
  visit("skip_seconds", s.skipSeconds);
  visit("frames", s.frames);
  visit("seconds", s.seconds);
  visit("avg_fps", s.avgFPS);
  visit("low_1pct_fps", s.low1PctFPS);
  visit("low_01pct_fps", s.low01PctFPS);
  visit("median_ms", s.medianMS);
  visit("p95_ms", s.p95MS);
  visit("p99_ms", s.p99MS);
  visit("max_ms", s.maxMS);
  visit("stutters_over_50ms", s.stuttersOver50ms);
  visit("stutters_over_100ms", s.stuttersOver100ms);
  visit("stutters_over_50ms_per_min", s.stuttersOver50msPerMin);
  visit("stutters_over_100ms_per_min", s.stuttersOver100msPerMin);
  visit("gpu_median_ms", s.gpuMedianMS);
  visit("min_fps_1s", s.minFPS1s);
  visit("peak_memory_mb", s.peakMemoryMB);
  visit("excluded_first_seconds", s.excludedFirstSeconds);
  visit("excluded_pauses", s.excludedPauses);
  visit("counter_gaps", s.counterGaps);
  visit("malformed_lines", s.malformedLines);
  visit("counter_fps", s.counterFPS);
  visit("counter_frames", s.counterFrames);
  visit("counter_seconds", s.counterSeconds);
  visit("listed_coverage", s.listedCoverage);
  visit("gpu_bound_frac", s.gpuBoundFrac);
  visit("cpu_bound_frac", s.cpuBoundFrac);
}

// Thrown by value to leave the eachField walk from inside its callback, which has no result to
// report through; encoded catches it.
struct NotFinite {};

json value(std::int64_t number) { return number; }
json value(bool flag) { return flag; }
json value(const std::string& text) { return text; }
json value(double number) {
  // The library would write NaN or infinity as null, which reads back as an absent figure.
  if (!std::isfinite(number)) throw NotFinite{};
  return number;
}
json value(const std::vector<ProcessEntry>& entries) {
  // An explicit array, so that no entries give [] and not null.
  json list = json::array();
  for (const ProcessEntry& entry : entries)
    list.push_back({{"pid", entry.pid}, {"process", entry.process}, {"frames", entry.frames}});
  return list;
}
template <class T>
json value(const std::optional<T>& maybe) {
  // The overload for T does the work, so a NaN inside an optional throws as well.
  return maybe ? value(*maybe) : json(nullptr);
}

// Like the other overloads, leaves the target alone when the type doesn't fit. The result is true
// either way, and decoded ignores it.
bool read(const json& from, std::int64_t& into) {
  if (auto number = JSONRead::integer(from)) into = *number;
  return true;
}
bool read(const json& from, bool& into) {
  if (from.is_boolean()) into = from.get<bool>();
  return true;
}
bool read(const json& from, std::string& into) {
  if (from.is_string()) into = from.get<std::string>();
  return true;
}
bool read(const json& from, double& into) {
  if (from.is_number()) into = from.get<double>();
  return true;
}
bool read(const json& from, std::vector<ProcessEntry>& into) {
  if (!from.is_array()) return true;
  // Filled aside, so a list that fails halfway leaves the member as it was.
  std::vector<ProcessEntry> entries;
  for (const json& element : from) {
    const auto pid = JSONRead::integer(JSONRead::member(element, "pid"));
    const auto process = JSONRead::text(JSONRead::member(element, "process"));
    const auto frames = JSONRead::integer(JSONRead::member(element, "frames"));
    // One unreadable entry makes the whole list unreadable.
    if (!pid || !process || !frames) return true;
    entries.push_back({*pid, *process, *frames});
  }
  into = std::move(entries);
  return true;
}
template <class T>
bool read(const json& from, std::optional<T>& into) {
  if (from.is_null()) return true;
  // With a T other than these three no branch is compiled in, and the member would silently stay
  // empty.
  if constexpr (std::is_same_v<T, std::int64_t>) {
    if (auto number = JSONRead::integer(from)) into = *number;
  } else if constexpr (std::is_same_v<T, double>) {
    if (from.is_number()) into = from.get<double>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (from.is_string()) into = from.get<std::string>();
  }
  return true;
}

}  // namespace

std::optional<std::string> Summary::encoded() const {
  json object = json::object();
  // eachField takes a non-const reference so that decoding can assign, hence a copy in this const
  // method.
  Summary copy = *this;
  try {
    eachField(copy, [&](const char* key, const auto& field) { object[key] = value(field); });
  } catch (const NotFinite&) {
    return std::nullopt;
  }
  // Without the replace handler, invalid UTF-8 in a text such as the process name would make dump
  // throw.
  return object.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<Summary> Summary::decoded(std::string_view text) {
  const std::optional<json> object = JSONRead::object(text);
  if (!object) return std::nullopt;
  Summary summary;
  eachField(summary, [&](const char* key, auto& field) {
    // For example, {"seconds": "20"} leaves seconds at 0, since a string is no number, and the
    // walk goes on.
    read(JSONRead::member(*object, key), field);
  });
  return summary;
}

}  // namespace ombrel::PerformanceCapture
