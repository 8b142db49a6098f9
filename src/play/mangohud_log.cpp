#include "play/mangohud_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "base/json_read.h"
#include "base/utf8.h"
#include "platform/own_file.h"

namespace ombrel::PerformanceCapture {

namespace {

// One chunk file at a time is held, in one buffer reused for every chunk.
constexpr std::uint64_t logCap = maxLogBytes;
constexpr std::uint64_t listCap = 16ull * 1024 * 1024;

// A frame time over an hour or a log time over a week is damage, and keeps the conversion of
// the seconds to an integer in range.
constexpr double maxFrameMicros = 3600e6;
constexpr double maxElapsedNanos = 7 * 86400e9;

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
                     Input& into, LogBudget& budget) {
  constexpr std::size_t most = 32;
  std::string_view pieces[most];
  std::optional<std::size_t> frametime, elapsed;
  std::size_t width = 0;
  std::size_t lineNumber = 0;
  bool first = true;
  std::optional<std::int64_t> second;
  Batch* open = nullptr;
  // Each batch starts with room for as many frames as the one before it held.
  std::size_t lastBatchFrames = 0;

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
    if (budget.rows == 0) {
      ++into.malformed;
      continue;
    }
    const std::size_t count = fields(line, pieces, most);
    if (count != width) {
      ++into.malformed;
      continue;
    }
    const std::optional<double> micros = number(pieces[*frametime]);
    const std::optional<double> nanos = number(pieces[*elapsed]);
    if (!micros || !nanos || *micros < 0 || *nanos < 0 || *micros > maxFrameMicros ||
        *nanos > maxElapsedNanos) {
      ++into.malformed;
      continue;
    }
    const auto whole = static_cast<std::int64_t>(*nanos / 1e9);
    const bool opens = !first && (!open || second != whole);
    if (opens && budget.batches == 0) {
      ++into.malformed;
      continue;
    }
    --budget.rows;
    ++counter;
    if (first) {
      first = false;
      continue;
    }
    const double time = chunk.start + *nanos / 1e9;
    if (opens) {
      --budget.batches;
      if (open) lastBatchFrames = open->frames->size();
      std::vector<Frame> frames;
      frames.reserve(std::max<std::size_t>(lastBatchFrames, 1));
      into.batches.push_back(Batch{time, chunk.pid, chunk.process, counter - 1, 0,
                                   std::move(frames), Source::mangohud});
      open = &into.batches.back();
      second = whole;
    }
    open->frames->push_back({*micros / 1000.0, 0});
    open->counter = counter;
    open->time = time;
  }
}

void readMangoHudLog(std::string_view text, const Chunk& chunk, std::int64_t& counter,
                     Input& into) {
  LogBudget budget;
  readMangoHudLog(text, chunk, counter, into, budget);
}

namespace {

enum class ChunkRead { read, unreadable, repeated };

// The chunk file's first bytes, at most `cap`, into `buffer`, and whether the file was larger.
// A file already read for this capture, under this name or another, is read no more: a list
// naming one large chunk many times would otherwise read it as many times.
ChunkRead readChunkFile(const FileHandle& folder, const std::string& name, std::uint64_t cap,
                        std::set<std::pair<dev_t, ino_t>>& seen, std::string& buffer,
                        bool& cut) {
  buffer.clear();
  cut = false;
  std::error_code error;
  const std::optional<FileHandle> file = OwnFile::openAt(folder, name, {}, error);
  if (!file) return ChunkRead::unreadable;
  struct stat facts {};
  if (::fstat(file->fd(), &facts) != 0 || facts.st_size < 0) return ChunkRead::unreadable;
  if (!seen.emplace(facts.st_dev, facts.st_ino).second) return ChunkRead::repeated;
  const auto size = static_cast<std::uint64_t>(facts.st_size);
  cut = size > cap;
  buffer.resize(static_cast<std::size_t>(std::min(size, cap)));
  std::size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t n = ::read(file->fd(), buffer.data() + got, buffer.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      buffer.clear();
      return ChunkRead::unreadable;
    }
    if (n == 0) break;  // the file shrank since
    got += static_cast<std::size_t>(n);
  }
  if (got < buffer.size()) {
    buffer.resize(got);
    cut = false;
  }
  return ChunkRead::read;
}

}  // namespace

void readChunks(const std::filesystem::path& folder, Input& into, LogBudget budget) {
  std::error_code error;
  const std::optional<FileHandle> held = OwnFile::openFolder(folder, error);
  if (!held) return;
  const std::optional<std::string> list =
      OwnFile::readTextAt(*held, chunkList, listCap, error);
  if (!list) return;
  std::map<std::int64_t, std::int64_t> counters;
  std::set<std::pair<dev_t, ino_t>> seen;
  std::string buffer;
  for (std::string_view line : lines(*list)) {
    const std::optional<Chunk> chunk = parseChunkLine(line);
    if (!chunk) {
      ++into.malformed;
      continue;
    }
    bool cut = false;
    const ChunkRead got =
        readChunkFile(*held, chunk->file, std::min(logCap, budget.bytes), seen, buffer, cut);
    if (got == ChunkRead::repeated) ++into.malformed;
    if (got != ChunkRead::read) continue;
    budget.bytes -= std::min<std::uint64_t>(budget.bytes, buffer.size());
    std::string_view text = buffer;
    if (cut) {
      // Whole lines up to the cap; the rest counts as one line that couldn't be read.
      const std::size_t last = text.rfind('\n');
      text = last == text.npos ? std::string_view() : text.substr(0, last + 1);
      ++into.malformed;
    }
    readMangoHudLog(text, *chunk, counters[chunk->pid], into, budget);
  }
}

}  // namespace ombrel::PerformanceCapture
