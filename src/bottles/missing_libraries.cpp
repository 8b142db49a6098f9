/*
 * Reads a bounded part of a program log and sorts the loader's errors into missing DLLs and
 * programs that failed to start. read() opens and checks the file, turns its bytes into valid
 * UTF-8 and hands the text to scan(), which also works on text alone. scan() first collects the
 * missing imports and filters them afterwards, because a later line can show that an earlier DLL
 * was only a consequence. Names enter the report lower-cased and within a length limit, so
 * comparisons between them are exact.
 */
#include "bottles/missing_libraries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "base/read_at.h"
#include "base/utf8.h"
#include "platform/file_handle.h"

namespace ombrel::MissingLibraries {

namespace {

constexpr std::string_view moduleError = "err:module:";
constexpr std::string_view importMarker = "import_dll Library ";
constexpr std::string_view neededBy = " (which is needed by ";
constexpr std::string_view notFound = " not found";
constexpr std::string_view failedStart = "status c0000135";
constexpr std::size_t maxProgramLength = 260;

// Changes ASCII letters only, whatever the locale, so the bytes of longer UTF-8 characters pass
// through untouched.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowercased(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), lower);
  return result;
}

// The text between the first L" and the next ".
std::optional<std::string_view> quotedPath(std::string_view text) {
  const std::size_t open = text.find("L\"");
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t start = open + 2;
  const std::size_t close = text.find('"', start);
  if (close == std::string_view::npos) return std::nullopt;
  return text.substr(start, close - start);
}

// The pieces are views into the text, which must outlive them. Empty lines are left out, and a
// last line without a break is kept.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> result;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = utf8LineBreakLength(text, at);
    if (length == 0) {
      ++at;
      continue;
    }
    if (at > start) result.push_back(text.substr(start, at - start));
    at += length;
    start = at;
  }
  if (start < text.size()) result.push_back(text.substr(start));
  return result;
}

// One import error. Without a readable program path the DLL still counts as missing, but the entry
// can't rule out another DLL as a consequence.
struct Missing {
  std::string dll;
  std::optional<std::string> program;
};

}  // namespace

std::optional<std::string> dllName(std::string_view text) {
  if (text.empty() || text.size() > maxNameLength) return std::nullopt;
  auto isAlphanumeric = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  if (!isAlphanumeric(text.front())) return std::nullopt;
  if (text.find('.') == std::string_view::npos || text.back() == '.' ||
      text.find("..") != std::string_view::npos) {
    return std::nullopt;
  }
  for (char c : text) {
    if (!isAlphanumeric(c) && c != '+' && c != '-' && c != '.' && c != '_') return std::nullopt;
  }
  return lowercased(text);
}

// Empty parts are passed over, so a trailing separator doesn't matter: "C:\Games\Hero.exe" gives
// "hero.exe" and "C:\Games\" gives "games".
std::optional<std::string> programName(std::string_view path) {
  std::string_view last;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      if (i > start) last = path.substr(start, i - start);
      start = i + 1;
    }
  }
  if (last.empty() || last.size() > maxProgramLength) return std::nullopt;
  return lowercased(last);
}

bool isDLLName(std::string_view text) {
  std::optional<std::string> name = dllName(text);
  return name && *name == text;
}

Report scan(std::string_view text) {
  Report report;
  std::vector<Missing> missing;
  for (std::string_view line : lines(text)) {
    if (line.size() > maxLineLength) continue;
    const std::size_t marker = line.find(moduleError);
    if (marker == std::string_view::npos) continue;
    const std::string_view rest = line.substr(marker + moduleError.size());

    if (const std::size_t import = rest.find(importMarker); import != std::string_view::npos) {
      const std::string_view tail = rest.substr(import + importMarker.size());
      if (!tail.ends_with(notFound)) continue;
      // Splits at the last marker; whatever stands before it must still pass dllName(), which
      // refuses spaces and brackets.
      const std::size_t split = tail.rfind(neededBy);
      if (split == std::string_view::npos) continue;
      std::optional<std::string> dll = dllName(tail.substr(0, split));
      if (!dll) continue;
      std::optional<std::string> program;
      if (auto path = quotedPath(tail.substr(split + neededBy.size()))) {
        program = programName(*path);
      }
      missing.push_back({std::move(*dll), std::move(program)});
      continue;
    }

    if (rest.find(failedStart) != std::string_view::npos) {
      auto path = quotedPath(rest);
      if (!path) continue;
      std::optional<std::string> program = programName(*path);
      if (program && report.failedPrograms.size() < maxReported &&
          std::find(report.failedPrograms.begin(), report.failedPrograms.end(), *program) ==
              report.failedPrograms.end()) {
        report.failedPrograms.push_back(std::move(*program));
      }
    }
  }

  // What needed a missing DLL may itself be a DLL. If hero.exe lacks a.dll and a.dll lacks b.dll,
  // this set holds hero.exe and a.dll, so a.dll is left out below and only b.dll is reported.
  std::set<std::string> needing;
  for (const Missing& entry : missing) {
    if (entry.program) needing.insert(*entry.program);
  }
  for (const Missing& entry : missing) {
    // The limit counts reported names only, so consequences and repeats don't use up places.
    if (report.names.size() >= maxReported) break;
    if (needing.contains(entry.dll)) continue;
    if (std::find(report.names.begin(), report.names.end(), entry.dll) != report.names.end()) {
      continue;
    }
    report.names.push_back(entry.dll);
  }
  return report;
}

Report read(const std::filesystem::path& log, std::int64_t window) {
  // Raising the window to at least 1 before the cast keeps a negative value from becoming a huge
  // unsigned one.
  const std::uint64_t n = static_cast<std::uint64_t>(std::max<std::int64_t>(window, 1));
  // Non-blocking so that a named pipe put in the log's place can't hold the open.
  FileHandle file(::open(log.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!file) return Report::empty();
  struct stat facts {};
  // Asks the open descriptor rather than the path, so type and size belong to the very file that
  // is read, even if the path is replaced meanwhile.
  if (::fstat(file.fd(), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size < 1) {
    return Report::empty();
  }
  const auto size = static_cast<std::uint64_t>(facts.st_size);
  std::string text;
  // With a window of 250,000, a log of 500,000 bytes is read whole, while one of 600,000 is read
  // as bytes 0 to 249,999 and 350,000 to 599,999. The two parts can't overlap.
  if (size > 2 * n) {
    const std::string head = readAt(file.fd(), 0, n).value_or("");
    const std::string tail = readAt(file.fd(), size - n, n).value_or("");
    // The line breaks keep the cut line at the end of the head from joining the cut line that
    // starts the tail.
    text = lossyUTF8(head) + "\n\n" + lossyUTF8(tail);
  } else {
    text = lossyUTF8(readAt(file.fd(), 0, size).value_or(""));
  }
  return scan(text);
}

}  // namespace ombrel::MissingLibraries
