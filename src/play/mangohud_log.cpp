#include "play/mangohud_log.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "base/json_read.h"
#include "base/utf8.h"
#include "platform/own_file.h"

namespace ombrel::PerformanceCapture {

namespace {

// An hour of rows is about 60 MB.
constexpr std::uint64_t logCap = 1024ull * 1024 * 1024;
constexpr std::uint64_t listCap = 16ull * 1024 * 1024;

std::optional<double> number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// The line's fields as they stand, at most `most` of them found.
std::size_t fields(std::string_view line, std::string_view* out, std::size_t most) {
  std::size_t count = 0;
  std::size_t start = 0;
  while (count < most) {
    const std::size_t comma = line.find(',', start);
    out[count++] = line.substr(start, comma == line.npos ? line.npos : comma - start);
    if (comma == line.npos) return count;
    start = comma + 1;
  }
  return count + (start <= line.size() ? 1 : 0);
}

bool plainName(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find('/') == name.npos &&
         name.find('\0') == name.npos;
}

}  // namespace

std::string chunkLine(const Chunk& chunk) {
  nlohmann::ordered_json line = {{"file", chunk.file},
                                 {"pid", chunk.pid},
                                 {"process", chunk.process},
                                 {"start", chunk.start}};
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<Chunk> parseChunkLine(std::string_view line) {
  const std::optional<nlohmann::json> object = JSONRead::object(line);
  if (!object) return std::nullopt;
  const auto file = JSONRead::text(JSONRead::member(*object, "file"));
  const auto pid = JSONRead::integer(JSONRead::member(*object, "pid"));
  const auto process = JSONRead::text(JSONRead::member(*object, "process"));
  const nlohmann::json& start = JSONRead::member(*object, "start");
  if (!file || !plainName(*file) || !pid || *pid < 0 || !start.is_number()) return std::nullopt;
  const double at = start.get<double>();
  if (!std::isfinite(at)) return std::nullopt;
  return Chunk{*file, *pid, process.value_or(""), at};
}

void readMangoHudLog(std::string_view text, const Chunk& chunk, std::int64_t& counter,
                     Input& into) {
  constexpr std::size_t most = 32;
  std::string_view pieces[most];
  std::optional<std::size_t> frametime, elapsed;
  std::size_t width = 0;
  std::size_t lineNumber = 0;
  bool first = true;
  std::optional<std::int64_t> second;
  Batch* open = nullptr;
  double lastTime = 0;

  for (std::size_t at = 0; at < text.size();) {
    const char* found =
        static_cast<const char*>(std::memchr(text.data() + at, '\n', text.size() - at));
    const std::size_t end = found ? static_cast<std::size_t>(found - text.data()) : text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    ++lineNumber;
    if (!found && frametime) {
      // The writer was cut off mid-row: its last numbers may be short of digits.
      ++into.malformed;
      break;
    }
    if (!frametime) {
      const std::size_t count = fields(line, pieces, most);
      if (count <= most && pieces[0] == "fps") {
        for (std::size_t k = 0; k < count; ++k) {
          if (pieces[k] == "frametime") frametime = k;
          if (pieces[k] == "elapsed") elapsed = k;
        }
        if (frametime && elapsed) {
          width = count;
          continue;
        }
        frametime.reset();
      }
      // The machine facts come first, in two lines.
      if (lineNumber > 2) ++into.malformed;
      continue;
    }
    const std::size_t count = fields(line, pieces, most);
    if (count != width) {
      ++into.malformed;
      continue;
    }
    const std::optional<double> micros = number(pieces[*frametime]);
    const std::optional<double> nanos = number(pieces[*elapsed]);
    if (!micros || !nanos || *micros < 0 || *nanos < 0) {
      ++into.malformed;
      continue;
    }
    ++counter;
    if (first) {
      first = false;
      continue;
    }
    const double time = chunk.start + *nanos / 1e9;
    const auto whole = static_cast<std::int64_t>(*nanos / 1e9);
    if (!open || second != whole) {
      into.batches.push_back(Batch{time, chunk.pid, chunk.process, counter - 1, 0,
                                   std::vector<Frame>{}, Source::mangohud});
      open = &into.batches.back();
      second = whole;
    }
    open->frames->push_back({*micros / 1000.0, 0});
    open->counter = counter;
    lastTime = time;
    open->time = lastTime;
  }
}

void readChunks(const std::filesystem::path& folder, Input& into) {
  std::error_code error;
  const std::optional<std::string> list =
      OwnFile::readText(folder / std::string(chunkList), listCap, error);
  if (!list) return;
  std::map<std::int64_t, std::int64_t> counters;
  for (std::string_view line : lines(*list)) {
    const std::optional<Chunk> chunk = parseChunkLine(line);
    if (!chunk) {
      ++into.malformed;
      continue;
    }
    const std::optional<std::string> bytes = OwnFile::readText(folder / chunk->file, logCap, error);
    if (!bytes) continue;
    readMangoHudLog(*bytes, *chunk, counters[chunk->pid], into);
  }
}

}  // namespace ombrel::PerformanceCapture
