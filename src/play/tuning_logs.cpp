/*
 * Picks out one process's log files from a raw folder and turns logs into bounded text that can be
 * copied. engineLogs takes a single listing of the folder and hands back paths of the kind csv and
 * summary read. framesLog and csv split their input with textLines, keep lines by shape and pass
 * the rest to keepHeadAndTail; they apply no redaction, so the shape tests alone decide what text
 * gets through. summary and engineLogExcerpt accept freer text and run it through the Redaction
 * instead. The functions share no state, and failures come back as empty optionals, empty text or
 * zero sizes.
 */
#include "play/tuning_logs.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "base/json_read.h"
#include "base/own_folders.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "base/whole_file.h"
#include "compat/game_page_sources.h"
#include "platform/own_folder.h"
#include "play/hud_lines.h"

namespace ombrel::TuningSession {

namespace fs = std::filesystem;
using Unicode::graphemes;
using Unicode::lowercased;
using Unicode::scalarCount;

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}
bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The digit check comes first because from_chars would accept a leading minus. Empty text and
// values beyond the 64-bit signed range give nothing, so "812" parses while "-812", "8a" and a run
// of thirty nines don't.
std::optional<std::int64_t> decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// An unreadable size counts as 0, so the file still registers its process in engineLogs but adds
// no weight to it.
std::uint64_t sizeOf(const fs::path& file) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

// "frames-<pid>-<seg>…": the pieces after the prefix up to the first ".".
std::optional<std::pair<std::int64_t, std::int64_t>> frameName(std::string_view name) {
  // The caller must have checked the "frames-" prefix, as substr throws on a name shorter than
  // that.
  std::string_view rest = name.substr(std::string_view("frames-").size());
  while (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
  const std::string_view first = rest.substr(0, rest.find('.'));
  const std::size_t dash = first.find('-');
  // Exactly one dash is allowed between the two numbers: "frames-812-3.frames.csv" gives process
  // 812 and segment 3, while "frames-812.frames.csv" and "frames-812-3-1.frames.csv" give nothing.
  if (dash == std::string_view::npos || first.find('-', dash + 1) != std::string_view::npos)
    return std::nullopt;
  const auto pid = decimal(first.substr(0, dash));
  const auto segment = decimal(first.substr(dash + 1));
  if (!pid || !segment) return std::nullopt;
  return std::pair{*pid, *segment};
}

std::optional<std::int64_t> shaderName(std::string_view name) {
  const std::string_view rest = name.substr(std::string_view("shaders-").size());
  return decimal(rest.substr(0, rest.find('.')));
}

// Reads the "exe" string of a JSON summary; a file that can't be read, isn't a JSON object or
// holds another type there gives nothing, which lets the caller try the next summary.
std::optional<std::string> exeOf(const fs::path& file) {
  const std::optional<std::string> text = readWholeFileText(file, summaryLimit);
  if (!text) return std::nullopt;
  const std::optional<nlohmann::json> document = JSONRead::object(*text);
  if (!document) return std::nullopt;
  const auto exe = document->find("exe");
  if (exe == document->end() || !exe->is_string()) return std::nullopt;
  return exe->get<std::string>();
}

// Must count exactly what joined writes, one newline byte per line, or the limits checked with it
// wouldn't hold for the joined text.
std::size_t lineBytes(const std::vector<std::string>& lines) {
  std::size_t total = 0;
  for (const std::string& line : lines) total += line.size() + 1;
  return total;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

// Spaces, quotes, slashes and non-ASCII bytes are all excluded, so a row containing a file path
// with slashes is dropped whole by csv.
bool isCSVCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == ',' || c == '-' || c == '.';
}

std::string cutToCharacters(const std::string& line, std::size_t count) {
  // A line of no more bytes than characters allowed can't hold more characters.
  if (line.size() <= count) return line;
  // Cutting by grapheme keeps a multi-byte or combined character from being split in the middle.
  const std::vector<std::string> characters = graphemes(line);
  if (characters.size() <= count) return line;
  std::string cut;
  for (std::size_t i = 0; i < count; ++i) cut += characters[i];
  return cut;
}

}  // namespace

std::vector<std::string> textLines(std::string_view bytes) {
  // Invalid UTF-8 is repaired before splitting, so the lines returned can differ in bytes from the
  // file.
  const std::string text = isValidUTF8(bytes) ? std::string(bytes) : lossyUTF8(bytes);
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = utf8LineBreakLength(text, at);
    if (length == 0) {
      ++at;
      continue;
    }
    // Skipping empty lines is a guarantee others use: csv calls front() on each line without
    // checking for emptiness.
    if (at > start) lines.emplace_back(text, start, at - start);
    at += length;
    start = at;
  }
  // The last line may lack a line break and is still kept.
  if (text.size() > start) lines.emplace_back(text, start);
  return lines;
}

EngineLogs engineLogs(const fs::path& raw, const std::vector<std::string>& exes,
                      std::optional<std::int64_t> pid) {
  EngineLogs logs;
  std::set<std::string> names;
  // Listed through the held folder: a link in its place lists nothing of the player's.
  std::error_code error;
  if (const std::optional<FileHandle> held = Paths::ownFolder(raw, OwnFile::Create::no, error)) {
    for (const OwnFile::FolderEntry& entry : OwnFile::entries(*held))
      if (!entry.name.empty() && entry.name.front() != '.') names.insert(entry.name);
  }
  std::set<std::string> keys;
  for (const std::string& exe : exes) keys.insert(FrameSummary::programName(exe));

  // Sums the frame and shader CSV bytes of each process, previous and current files together. JSON
  // summaries don't count, so a process with only a summary can't be chosen.
  std::map<std::int64_t, std::uint64_t> bytes;
  for (const std::string& name : names) {
    if (startsWith(name, "frames-") &&
        (endsWith(name, ".frames.csv") || endsWith(name, ".frames.prev.csv"))) {
      if (const auto parsed = frameName(name)) bytes[parsed->first] += sizeOf(raw / name);
    } else if (startsWith(name, "shaders-") &&
               (endsWith(name, ".shaders.csv") || endsWith(name, ".shaders.prev.csv"))) {
      if (const auto parsed = shaderName(name)) bytes[*parsed] += sizeOf(raw / name);
    }
  }
  std::vector<std::pair<std::int64_t, std::uint64_t>> order(bytes.begin(), bytes.end());
  // Biggest process first, the lower number first on equal sizes: with 400 and 812 at 300 bytes
  // each, 400 is tried first.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });

  const auto matches = [&](std::int64_t process) {
    const std::string id = std::to_string(process);
    // The summary of frame segment 1 is asked before the shader one, and the first that names a
    // program settles the answer, even when that answer is no match.
    for (const std::string& name : {"frames-" + id + "-1.frames.json", "shaders-" + id +
                                                                           ".shaders.json"}) {
      if (!names.contains(name)) continue;
      if (const auto exe = exeOf(raw / name))
        return keys.contains(FrameSummary::programName(*exe));
    }
    return false;
  };
  std::optional<std::int64_t> chosen;
  // A given process number without CSV files isn't final: the choice then falls back to matching
  // programs by size.
  if (pid && bytes.contains(*pid)) {
    chosen = pid;
  } else {
    for (const auto& [process, total] : order) {
      if (matches(process)) {
        chosen = process;
        break;
      }
    }
    // With no programs to compare, the biggest process is taken. When programs were given and none
    // matches, nothing is chosen, and only the pipeline cache below can still be filled in.
    if (!chosen && exes.empty() && !order.empty()) chosen = order.front().first;
  }

  if (chosen) {
    const std::string id = std::to_string(*chosen);
    logs.pid = chosen;
    std::vector<fs::path> shaders;
    // The previous file goes before the current one because csv joins files in the order given and
    // takes its header from the first that has one.
    for (const std::string& name : {"shaders-" + id + ".shaders.prev.csv",
                                    "shaders-" + id + ".shaders.csv"})
      if (names.contains(name)) shaders.push_back(raw / name);
    if (!shaders.empty()) logs.shaders = shaders;
    if (names.contains("shaders-" + id + ".shaders.json"))
      logs.shadersSummary = raw / ("shaders-" + id + ".shaders.json");

    // One process can have several frame segments; only the one with the most CSV bytes is used.
    std::map<std::int64_t, std::uint64_t> segments;
    for (const std::string& name : names) {
      if (!startsWith(name, "frames-") ||
          !(endsWith(name, ".frames.csv") || endsWith(name, ".frames.prev.csv")))
        continue;
      const auto parsed = frameName(name);
      if (!parsed || parsed->first != *chosen) continue;
      segments[parsed->second] += sizeOf(raw / name);
    }
    std::optional<std::pair<std::int64_t, std::uint64_t>> best;
    // The strict comparison over ascending numbers keeps the earlier segment on a tie: sizes 200,
    // 900 and 900 for segments 1, 2 and 3 pick segment 2.
    for (const auto& entry : segments)
      if (!best || entry.second > best->second) best = entry;
    if (best) {
      const std::string stem = "frames-" + id + "-" + std::to_string(best->first);
      std::vector<fs::path> frames;
      for (const std::string& name : {stem + ".frames.prev.csv", stem + ".frames.csv"})
        if (names.contains(name)) frames.push_back(raw / name);
      if (!frames.empty()) logs.frames = frames;
      if (names.contains(stem + ".frames.json")) logs.framesSummary = raw / (stem + ".frames.json");
    }
  }

  // The pipeline cache name is not tied to a process here, so the latest modified file wins
  // whatever was chosen above, with the greater name deciding equal dates. A file whose date can't
  // be read gets the earliest possible one and is used only if nothing newer exists.
  std::optional<std::pair<fs::file_time_type, std::string>> newest;
  for (const std::string& name : names) {
    if (!startsWith(name, "pipeline-cache-") || !endsWith(name, ".json")) continue;
    std::error_code dateError;
    fs::file_time_type date = fs::last_write_time(raw / name, dateError);
    if (dateError) date = fs::file_time_type::min();
    if (!newest || std::pair(date, name) > *newest) newest = std::pair(date, name);
  }
  if (newest) logs.pipelineCache = raw / newest->second;
  return logs;
}

// Only ASCII letters, digits, space, dot, underscore and hyphen count as usual, so any accented
// letter makes this true; empty text gives false.
bool hasUnusualCharacters(std::string_view text) {
  for (char c : text) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       c == ' ' || c == '.' || c == '_' || c == '-';
    if (!plain) return true;
  }
  return false;
}

bool isFramesLogLine(std::string_view line) {
  constexpr std::string_view marker = "metal-HUD:";
  const std::size_t at = line.find(marker);
  if (at == std::string_view::npos) return false;
  // Everything after the marker must be numeric, so free text appended to an overlay line
  // disqualifies the whole line.
  for (char c : line.substr(at + marker.size()))
    if (!((c >= '0' && c <= '9') || c == ' ' || c == ',' || c == '.')) return false;
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos || space == 0) return false;
  for (char c : line.substr(0, space))
    if (!((c >= '0' && c <= '9') || c == '.')) return false;
  // The stamp word and the character after it, then the overlay line.
  const std::string_view rest = line.substr(space + 1);
  const std::optional<PerformanceCapture::Prefix> parsed = PerformanceCapture::prefix(rest);
  if (!parsed) return false;
  // The process name is the one free-form word in the line, hence its own limits on length and
  // characters.
  return scalarCount(parsed->process) <= 64 && !hasUnusualCharacters(parsed->process);
}

// Gives nothing when no line has the right shape. The 512 MiB cap concerns reading the file;
// `limit` applies to the text returned.
std::optional<BoundedLog> framesLog(const fs::path& file, std::uint64_t limit) {
  const std::optional<std::string> bytes = readWholeFileText(file, 512ull << 20);
  if (!bytes || bytes->empty()) return std::nullopt;
  std::vector<std::string> kept;
  std::int64_t dropped = 0;
  for (std::string& line : textLines(*bytes)) {
    if (isFramesLogLine(line)) {
      kept.push_back(std::move(line));
    } else {
      ++dropped;
    }
  }
  if (kept.empty()) return std::nullopt;
  HeadAndTail bounded = keepHeadAndTail(kept, limit);
  // `dropped` counts only lines of the wrong shape; lines left out for size show up in `truncated`
  // alone.
  return BoundedLog{.text = joined(bounded.lines), .truncated = bounded.truncated,
                    .dropped = dropped};
}

std::optional<BoundedLog> csv(const std::vector<fs::path>& files, std::uint64_t limit) {
  std::optional<std::string> header;
  std::vector<std::string> data;
  std::int64_t dropped = 0;
  for (const fs::path& file : files) {
    const std::optional<std::string> bytes = readWholeFileText(file, 512ull << 20);
    if (!bytes) continue;
    bool headerSeen = false;
    for (std::string& line : textLines(*bytes)) {
      if (!std::all_of(line.begin(), line.end(), isCSVCharacter)) {
        ++dropped;
        continue;
      }
      // The first line of each file that starts with a lowercase letter is its header. A later
      // file's header is left out without being counted as dropped, and a second such line in the
      // same file is treated as data.
      if (!headerSeen && line.front() >= 'a' && line.front() <= 'z') {
        headerSeen = true;
        if (!header) header = std::move(line);
        continue;
      }
      data.push_back(std::move(line));
    }
  }
  if (!header) return std::nullopt;
  const std::uint64_t taken = header->size() + 1;
  // The header and its newline are paid for first: a 40-byte header under a limit of 24000000
  // leaves 23999959 for rows. The comparison stops the unsigned subtraction from wrapping when the
  // header alone uses up the limit.
  const std::uint64_t budget = limit > taken ? limit - taken : 0;
  HeadAndTail bounded = keepHeadAndTail(data, budget);
  return BoundedLog{.text = *header + "\n" + joined(bounded.lines),
                    .truncated = bounded.truncated,
                    .dropped = dropped};
}

HeadAndTail keepHeadAndTail(const std::vector<std::string>& lines, std::uint64_t limit) {
  if (lineBytes(lines) <= limit) return {.lines = lines, .truncated = false};
  std::size_t head = 0;
  std::uint64_t sum = 0;
  while (head < lines.size() && sum + lines[head].size() + 1 <= limit / 4) {
    sum += lines[head].size() + 1;
    ++head;
  }
  std::size_t tail = lines.size();
  // `sum` carries over from the head, so what the head left of its quarter goes to the tail.
  // Stopping at `head` keeps a line from appearing twice. A line that doesn't fit ends the loop,
  // even if shorter ones lie before it.
  while (tail > head && sum + lines[tail - 1].size() + 1 <= limit) {
    sum += lines[tail - 1].size() + 1;
    --tail;
  }
  HeadAndTail result{.lines = {}, .truncated = true};
  result.lines.assign(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(head));
  result.lines.insert(result.lines.end(), lines.begin() + static_cast<std::ptrdiff_t>(tail),
                      lines.end());
  return result;
}

std::optional<std::string> summary(const fs::path& file, std::string_view format,
                                   const Redaction& redaction) {
  const std::optional<std::string> bytes = readWholeFileText(file, summaryLimit);
  if (!bytes) return std::nullopt;
  const std::optional<nlohmann::json> document = JSONRead::object(*bytes);
  if (!document) return std::nullopt;
  const auto name = document->find("format");
  // The format is checked on the parsed document, but the text returned comes from the redaction's
  // own pass over the file, not from these bytes.
  if (name == document->end() || !name->is_string() || name->get<std::string>() != format)
    return std::nullopt;
  std::optional<std::string> text = redaction.scrubbedFile(file, summaryLimit);
  if (!text || text->empty()) return std::nullopt;
  return text;
}

std::string clientLogSince(const fs::path& clientLog, const PerformanceCapture::Recording& mark,
                           std::uint64_t limit) {
  std::string bytes = PerformanceCapture::clientLogData(clientLog, mark);
  if (bytes.size() <= limit) return bytes;
  // The cut can land inside a line, so everything up to the first newline goes too. For "first",
  // "second" and "third" with newlines and a limit of 10, the remainder starts at "ond" and only
  // "third" is returned. Without a newline the remainder stays as it is.
  bytes.erase(0, bytes.size() - limit);
  const std::size_t newline = bytes.find('\n');
  if (newline != std::string::npos) bytes.erase(0, newline + 1);
  return bytes;
}

bool isWineDebugLine(std::string_view line) {
  // "[time:][process:]thread:class:channel:function message", the numbers hexadecimal but the
  // time, which is decimal seconds with a fraction.
  const auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  std::size_t numbers = 0;
  while (numbers < 3) {
    std::size_t at = 0;
    while (at < line.size() && (isHex(line[at]) || line[at] == '.')) ++at;
    if (at == 0 || at >= line.size() || line[at] != ':') break;
    line.remove_prefix(at + 1);
    ++numbers;
  }
  if (numbers == 0) return false;
  for (std::string_view kind : {"err:", "warn:", "fixme:", "trace:"}) {
    if (!startsWith(line, kind)) continue;
    const std::string_view rest = line.substr(kind.size());
    std::size_t at = 0;
    while (at < rest.size() && ((rest[at] >= 'a' && rest[at] <= 'z') ||
                                (rest[at] >= '0' && rest[at] <= '9') || rest[at] == '_'))
      ++at;
    // A channel of at least one lowercase letter, digit or underscore must end in a colon, so
    // "0024:err: failed" is refused.
    return at > 0 && at < rest.size() && rest[at] == ':';
  }
  return false;
}

// The order of the tests matters: overlay lines are refused first, the engine's own markers are
// accepted next, and only then are lines opening with a bracket or tab refused, before the broad
// word search could accept them.
bool isEngineLogLine(std::string_view line) {
  if (line.find("metal-HUD:") != std::string_view::npos) return false;
  if (isWineDebugLine(line)) return true;
  if (line.find("ombrel-macdrv") != std::string_view::npos) return true;
  if (startsWith(line, "ombrel-dxmt ")) return true;
  if (startsWith(line, "[") || startsWith(line, "\t")) return false;
  if (startsWith(line, "err:") || startsWith(line, "warn:") || startsWith(line, "info:"))
    return true;
  const std::string lower = lowercased(line);
  // Word stems match several forms, "compil" covering both "compile" and "compilation". The space
  // before "pso" avoids hits inside longer words but also misses it at the start of a line.
  for (std::string_view word : {"shader", "pipeline", "compil", "mtllibrary", "mtlfunction", " pso"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

Excerpt engineLogExcerpt(std::string_view text, const Redaction& redaction, std::uint64_t limit) {
  std::vector<std::string> kept;
  for (std::string& line : textLines(text))
    if (isEngineLogLine(line)) kept.push_back(cutToCharacters(line, excerptLineCharacters));
  if (kept.empty()) return {};
  // `lines` is the number of engine lines found, including those left out below.
  Excerpt excerpt{.text = std::nullopt, .lines = static_cast<std::int64_t>(kept.size()),
                  .truncated = false};
  const std::uint64_t total = lineBytes(kept);
  std::vector<std::string> lines;
  if (total <= limit) {
    lines = std::move(kept);
  } else {
    excerpt.truncated = true;
    std::size_t head = 0;
    std::uint64_t sum = 0;
    // A fifth of the limit goes to the start; at 512000 bytes that is 102400, leaving 409520 for
    // the end once the 80 reserved bytes are taken off.
    while (head < kept.size() && sum + kept[head].size() + 1 <= limit / 5) {
      sum += kept[head].size() + 1;
      ++head;
    }
    const std::uint64_t tailBudget = limit - limit / 5 > markerReserve
                                         ? limit - limit / 5 - markerReserve
                                         : 0;
    std::size_t tail = kept.size();
    std::uint64_t tailSum = 0;
    // The tail has its own sum, so unlike in keepHeadAndTail, what the head didn't use is not
    // passed on.
    while (tail > head && tailSum + kept[tail - 1].size() + 1 <= tailBudget) {
      tailSum += kept[tail - 1].size() + 1;
      --tail;
    }
    lines.assign(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(head));
    // The reserve must cover this line: its fixed text and newline take 29 bytes and the number at
    // most 20 more. Longer wording needs a larger markerReserve.
    lines.push_back("--- " + std::to_string(tail - head) + " lines left out here ---");
    lines.insert(lines.end(), kept.begin() + static_cast<std::ptrdiff_t>(tail), kept.end());
  }
  // Scrubbing comes last, so the limit holds for the text before redaction, and the replacements
  // may change its length.
  excerpt.text = redaction.scrub(joined(lines));
  return excerpt;
}

}  // namespace ombrel::TuningSession
