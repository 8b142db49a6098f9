/*
 * Builds rows of pid, parent and command, either from the kernel's process information or from the
 * text of ps. kernelRows picks the processes whose program path starts with a prefix, then adds
 * their direct parents and, on request, their descendants. rows tries that first and turns to ps
 * when the kernel gives no process list. The remaining functions answer questions about single
 * pids, and age about a group of them.
 */
#include "launch/process_table.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "base/shell.h"
#include "bottles/bottle.h"
#include "launch/process_args.h"

namespace ombrel::ProcessTable {

namespace {

// Blanks inside the text stay, which matters for commands with spaces in their path.
std::string_view trimmedSpacesAndTabs(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

// A parent or descendant: its first argument, else its program's path.
std::optional<Row> relativeRow(pid_t pid, const ProcessInfo& info) {
  // Without a readable parent there is no row, even if the command is known.
  auto parentPID = info.parent(pid);
  if (!parentPID) return std::nullopt;
  auto command = ProcessArgs::firstArgument(pid, info);
  if (!command) command = info.executablePath(pid);
  if (!command) return std::nullopt;
  std::string_view trimmed = trimmedSpacesAndTabs(*command);
  if (trimmed.empty()) return std::nullopt;
  return Row{pid, *parentPID, std::string(trimmed)};
}

// An optionally signed decimal 32-bit number filling the whole token.
std::optional<pid_t> parseNumber(std::string_view token) {
  if (token.empty()) return std::nullopt;
  // from_chars accepts a leading "-" but not "+", so the plus is taken off here; "++5" and "+-5"
  // are refused.
  if (token.front() == '+') {
    token.remove_prefix(1);
    if (token.empty() || token.front() == '+' || token.front() == '-') return std::nullopt;
  }
  std::int32_t value = 0;
  auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  // Refuses "12a", which stops early, and "2147483648", which does not fit.
  if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
  return value;
}

// The next token of spaces-and-tabs-separated text, advancing `rest` past it.
std::string_view nextToken(std::string_view& rest) {
  // From "  812 790 x" it returns "812" and leaves " 790 x". An empty token means that nothing but
  // blanks was left.
  std::size_t start = rest.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  std::size_t end = rest.find_first_of(" \t");
  if (end == std::string_view::npos) end = rest.size();
  std::string_view token = rest.substr(0, end);
  rest.remove_prefix(end);
  return token;
}

// The length of the line break starting at `at`, 0 when there is none.
std::size_t lineBreakLength(std::string_view text, std::size_t at) {
  unsigned char c = static_cast<unsigned char>(text[at]);
  // CR followed by LF is one break of two bytes, not two breaks.
  if (c == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
  if (c == '\n' || c == '\v' || c == '\f') return 1;
  std::string_view rest = text.substr(at);
  // The UTF-8 forms of U+0085, and below of U+2028 and U+2029.
  if (rest.starts_with("\xC2\x85")) return 2;
  if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;
  return 0;
}

}  // namespace

std::optional<std::string> runPS() {
  try {
    // The "=" behind each column name leaves out the header line, so the parser gets process lines
    // only.
    return Shell::output("/bin/ps", {"-axo", "pid=,ppid=,comm="});
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::vector<Row>> kernelRows(std::string_view prefix, bool withDescendants,
                                           const ProcessInfo& info) {
  auto pids = info.allPIDs();
  if (!pids || pids->empty()) return std::nullopt;

  // Keyed by pid, so each process appears once and the result is in ascending pid order.
  std::map<pid_t, Row> kept;
  std::set<pid_t> matched;
  std::vector<pid_t> unmatched;
  for (pid_t pid : *pids) {
    if (pid <= 0) continue;
    auto program = info.executablePath(pid);
    if (program && program->size() >= prefix.size() && program->starts_with(prefix)) {
      // A match without a usable first argument gets no row here and is treated as unmatched. It
      // can still come in below as a parent or descendant, with its path as the command.
      if (auto found = row(pid, false, info)) {
        kept.emplace(pid, std::move(*found));
        matched.insert(pid);
        continue;
      }
    }
    if (withDescendants) unmatched.push_back(pid);
  }

  // Collected before anything is added, so only direct parents of matches come in, not the
  // parents' own parents.
  std::set<pid_t> parents;
  for (const auto& [pid, found] : kept) {
    if (found.parent > 0 && !kept.contains(found.parent)) parents.insert(found.parent);
  }
  for (pid_t pid : parents) {
    if (auto found = relativeRow(pid, info)) kept.emplace(pid, std::move(*found));
  }

  if (withDescendants && !matched.empty()) {
    std::vector<std::pair<pid_t, pid_t>> candidates;  // pid, parent
    for (pid_t pid : unmatched) {
      if (auto parentPID = info.parent(pid)) candidates.emplace_back(pid, *parentPID);
    }
    // Grows from the matches alone; a parent added above does not bring in its other children.
    std::set<pid_t> tree = matched;
    std::vector<pid_t> descendants;
    bool added = true;
    // Repeats until a pass adds nothing, because a child may be listed before its parent. With 10
    // matched and the pairs (30, 20) and (20, 10), the first pass adds 20, the second 30, and the
    // third ends the loop.
    while (added) {
      added = false;
      for (const auto& [pid, parentPID] : candidates) {
        if (!tree.contains(pid) && tree.contains(parentPID)) {
          tree.insert(pid);
          descendants.push_back(pid);
          added = true;
        }
      }
    }
    for (pid_t pid : descendants) {
      // May already be there as the parent of a match.
      if (kept.contains(pid)) continue;
      if (auto found = relativeRow(pid, info)) kept.emplace(pid, std::move(*found));
    }
  }

  std::vector<Row> result;
  result.reserve(kept.size());
  for (auto& [pid, found] : kept) result.push_back(std::move(found));
  return result;
}

std::optional<std::vector<Row>> rows(std::string_view prefix, const ProcessInfo& info,
                                     const PSOutput& ps) {
  // An empty list is an answer too: when no program matches the prefix, ps is not run.
  if (auto found = kernelRows(prefix, false, info)) return found;
  auto output = ps ? ps() : std::nullopt;
  if (!output) return std::nullopt;
  // These rows are not filtered by the prefix, so callers may get processes of any program.
  std::vector<Row> parsed = parsePS(*output);
  if (parsed.empty()) return std::nullopt;
  return parsed;
}

std::vector<Row> parsePS(std::string_view text) {
  std::vector<Row> result;
  std::size_t start = 0;
  std::size_t at = 0;
  auto take = [&](std::size_t end) {
    // Skips empty lines; a line that does not parse is dropped without affecting the others.
    if (end > start) {
      if (auto found = parsePSLine(text.substr(start, end - start))) result.push_back(*found);
    }
  };
  while (at < text.size()) {
    std::size_t length = lineBreakLength(text, at);
    if (length == 0) {
      ++at;
      continue;
    }
    take(at);
    at += length;
    start = at;
  }
  // The last line may have no break behind it.
  take(text.size());
  return result;
}

// "  812   790 C:\Games\My Game\a.exe" gives pid 812, parent 790 and the whole rest as the
// command, spaces included.
std::optional<Row> parsePSLine(std::string_view line) {
  std::string_view rest = line;
  auto pid = parseNumber(nextToken(rest));
  if (!pid) return std::nullopt;
  auto parentPID = parseNumber(nextToken(rest));
  if (!parentPID) return std::nullopt;
  std::string_view command = trimmedSpacesAndTabs(rest);
  if (command.empty()) return std::nullopt;
  return Row{*pid, *parentPID, std::string(command)};
}

std::optional<Row> row(pid_t pid, bool pathFallback, const ProcessInfo& info) {
  auto parentPID = info.parent(pid);
  if (!parentPID) return std::nullopt;
  auto command = ProcessArgs::firstArgument(pid, info);
  // Without the fallback, a process whose first argument can't be read has no row.
  if (!command && pathFallback) command = info.executablePath(pid);
  if (!command) return std::nullopt;
  std::string_view trimmed = trimmedSpacesAndTabs(*command);
  if (trimmed.empty()) return std::nullopt;
  return Row{pid, *parentPID, std::string(trimmed)};
}

std::optional<std::vector<pid_t>> allPIDs(const ProcessInfo& info) { return info.allPIDs(); }

std::optional<pid_t> parent(pid_t pid, const ProcessInfo& info) { return info.parent(pid); }

std::optional<std::string> path(pid_t pid, const ProcessInfo& info) {
  return info.executablePath(pid);
}

// Compares plain text, so a folder needs its trailing "/": "/opt/run" would also match
// "/opt/runner/x".
bool runs(pid_t pid, std::string_view prefix, const ProcessInfo& info) {
  auto program = info.executablePath(pid);
  return program && program->starts_with(prefix);
}

std::optional<std::filesystem::path> engineFolder(pid_t pid, const ProcessInfo& info) {
  auto program = info.executablePath(pid);
  if (!program) return std::nullopt;
  return Bottle::engineFolder(*program);
}

std::optional<Date> startTime(pid_t pid, const ProcessInfo& info) {
  if (pid <= 0) return std::nullopt;
  auto seconds = info.startTime(pid);
  if (!seconds) return std::nullopt;
  return Date::fromUnixSeconds(*seconds);
}

// The age of the group is that of its oldest process. Pids without a start time are passed over,
// and there is no answer when none has one.
std::optional<std::chrono::milliseconds> age(const std::vector<pid_t>& pids, const Date& now,
                                             const ProcessInfo& info) {
  std::optional<Date> earliest;
  for (pid_t pid : pids) {
    auto started = startTime(pid, info);
    if (started && (!earliest || *started < *earliest)) earliest = started;
  }
  if (!earliest) return std::nullopt;
  // A start later than `now` counts as age 0. Fractions of a millisecond are cut off: 1.2345
  // seconds gives 1234.
  double seconds = std::max(0.0, now.secondsSince(*earliest));
  return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000.0));
}

}  // namespace ombrel::ProcessTable
