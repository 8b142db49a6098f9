/*
 * Turns the newest summary files of a folder into FrameSummary values. The recent method takes the
 * ordered listing from files, cuts it to the limit, reads each path under the size cap and hands
 * the text to parse. The small readers at the top decide what a single JSON value may be, so parse
 * only has to choose which failures reject the whole file and which fall back to 0 or to no value.
 * No state is kept between calls.
 */
#include "model/frame_summary_folder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <utility>

#include "base/json_read.h"
#include "base/own_folders.h"
#include "base/whole_file.h"
#include "platform/own_folder.h"

namespace ombrel {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Counts stay below 2^31 - 1, as the graphics layer writes them.
constexpr double countLimit = 2147483647.0;

// A finite JSON number; booleans are no numbers here.
std::optional<double> number(const json& value) {
  if (!value.is_number()) return std::nullopt;
  const double read = value.get<double>();
  if (!std::isfinite(read)) return std::nullopt;
  return read;
}

// A number from 0 up to below 2^31 - 1, truncated towards zero.
std::optional<std::int64_t> count(const json& value) {
  const auto read = number(value);
  // The range is checked before the cast, since casting a double that doesn't fit the integer type
  // is undefined. So 12.9 gives 12, while -1 and 2147483647 both read as absent.
  if (!read || *read < 0 || *read >= countLimit) return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(*read));
}

// A number above 0; anything else reads as absent.
std::optional<double> positive(const json& value) {
  const auto read = number(value);
  if (!read || *read <= 0) return std::nullopt;
  return read;
}

// For durations, where a negative value or one that is no number may stand as 0 without rejecting
// the file.
double atLeastZero(const json& value) {
  const auto read = number(value);
  return read && *read > 0 ? *read : 0;
}

}  // namespace

namespace FrameSummaryFile {

std::optional<FrameSummary> parse(std::string_view bytes) {
  const auto document = JSONRead::object(bytes);
  if (!document) return std::nullopt;
  // The explicit return type keeps the result a reference; a deduced one would copy each value
  // out.
  const auto member = [&](std::string_view key) -> const json& {
    return JSONRead::member(*document, key);
  };
  const json& formatValue = member("format");
  if (!formatValue.is_string() || formatValue.get<std::string>() != format) return std::nullopt;
  // An empty optional differs from any number, so a version that is no number is rejected here
  // too, while 1.0 passes as 1.
  if (number(member("version")) != static_cast<double>(version)) return std::nullopt;
  const json& exe = member("exe");
  if (!exe.is_string() || exe.get<std::string>().empty()) return std::nullopt;
  const auto pid = count(member("pid"));
  if (!pid) return std::nullopt;
  const auto started = positive(member("started"));
  if (!started) return std::nullopt;
  const auto updated = positive(member("updated"));

  FrameSummary summary;
  summary.exe = exe.get<std::string>();
  summary.pid = *pid;
  summary.started = Date::fromUnixSeconds(*started);
  // A file without a usable update time counts as last updated at its start.
  summary.updated = Date::fromUnixSeconds(updated.value_or(*started));
  summary.frames = count(member("frames")).value_or(0);
  summary.seconds = atLeastZero(member("seconds"));
  summary.pausedSeconds = atLeastZero(member("paused_seconds"));
  summary.averageFPS = positive(member("avg_fps"));
  summary.low1FPS = positive(member("low1_fps"));
  summary.low01FPS = positive(member("low01_fps"));
  summary.p50Milliseconds = positive(member("p50_ms"));
  summary.p99Milliseconds = positive(member("p99_ms"));
  summary.maxMilliseconds = positive(member("max_ms"));
  // Left empty instead of 0, so a file that lacks the count can be told from one that counted
  // none.
  summary.over50 = count(member("over50"));
  summary.over100 = count(member("over100"));
  summary.drawnWidth = count(member("drawn_w")).value_or(0);
  summary.drawnHeight = count(member("drawn_h")).value_or(0);
  return summary;
}

std::vector<fs::path> files(const fs::path& folder) {
  // Listed through the held folder: a link in its place, or in place of logs, lists nothing.
  std::vector<std::pair<std::int64_t, fs::path>> found;
  std::error_code error;
  const std::optional<FileHandle> held = Paths::ownFolder(folder, OwnFile::Create::no, error);
  if (!held) return {};
  for (const OwnFile::FolderEntry& entry : OwnFile::entries(*held)) {
    const std::string& name = entry.name;
    std::string extension = fs::path(name).extension().string();
    // The parameter is unsigned char because tolower is undefined for negative char values.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name.starts_with('.') || extension != ".json") continue;
    found.emplace_back(entry.modifiedNanoseconds, folder / name);
  }
  // The name breaks ties, so files with equal dates keep a fixed order: b at 30, a at 10 and c at
  // 30 come out as b, c, a.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second.filename().string() < b.second.filename().string();
  });
  std::vector<fs::path> paths;
  paths.reserve(found.size());
  for (auto& [date, path] : found) paths.push_back(std::move(path));
  return paths;
}

}  // namespace FrameSummaryFile

std::vector<FrameSummary> FrameSummaryFolder::recent(const fs::path& folder,
                                                     std::int64_t limit) const {
  std::vector<FrameSummary> summaries;
  // Must come before the cast below, where -1 would turn into a huge unsigned limit and let the
  // whole listing through.
  if (limit <= 0) return summaries;
  auto paths = FrameSummaryFile::files(folder);
  if (paths.size() > static_cast<std::uint64_t>(limit)) paths.resize(limit);
  for (const fs::path& path : paths) {
    const auto bytes = readWholeFileText(path, FrameSummaryFile::sizeCap);
    if (!bytes) continue;
    if (auto summary = FrameSummaryFile::parse(*bytes)) summaries.push_back(std::move(*summary));
  }
  return summaries;
}

}  // namespace ombrel
