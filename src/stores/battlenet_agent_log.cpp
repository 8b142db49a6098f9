/*
 * Finds the newest regular ".log" files in a bottle's agent folders, reads the tail of each and
 * counts the lines that hold the failure marker. scan drives the work: it takes the folders from
 * logFolders, filters the files and orders them by modification time, then hands each tail to
 * failureLines and adds the counts up in a Report. summary turns such a Report into one line of
 * text and reads no files. Nothing is kept between calls, and a folder or log that can't be opened
 * is passed over.
 */
#include "stores/battlenet_agent_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "launch/timeline.h"

namespace ombrel::BattleNetAgentLog {

namespace {

namespace fs = std::filesystem;

// The lambda takes an unsigned char because tolower is undefined for negative values, which bytes
// above 127 would be as a signed char.
std::string lowered(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

struct Found {
  fs::path path;
  Date modified;
};

}  // namespace

std::vector<fs::path> logFolders(const fs::path& bottleFolder) {
  const fs::path agent = bottleFolder / "drive_c/ProgramData/Battle.net/Agent";
  std::vector<std::string> names;
  // A missing agent folder sets the error and ends the loop at once, so the result is empty.
  std::error_code error;
  // by-path: a store client's own folders
  for (fs::directory_iterator it(agent, error), end; !error && it != end; it.increment(error)) {
    auto name = it->path().filename().string();
    if (lowered(name).starts_with("agent.")) names.push_back(name);
  }
  std::ranges::sort(names);
  std::vector<fs::path> folders;
  for (const auto& name : names) folders.push_back(agent / name / "Logs");
  return folders;
}

std::int64_t failureLines(std::string_view bytes) {
  std::int64_t count = 0;
  std::size_t position = 0;
  while (true) {
    auto found = bytes.find(marker, position);
    if (found == std::string_view::npos) return count;
    ++count;
    // The search resumes on the next line, so a line with the marker twice counts once. A last
    // line without a newline still counts.
    auto lineEnd = bytes.find('\n', found + marker.size());
    if (lineEnd == std::string_view::npos) return count;
    position = lineEnd + 1;
  }
}

Report scan(const fs::path& bottleFolder, int logs, const std::optional<Date>& cutoff,
            std::int64_t tailBytes) {
  std::vector<Found> found;
  for (const auto& folder : logFolders(bottleFolder)) {
    std::error_code error;
    // by-path: a store client's own folders
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const fs::path path = it->path();
      if (!lowered(path.filename().string()).ends_with(".log")) continue;
      struct stat info {};
      // lstat looks at the entry itself, so a symbolic link named "x.log" is left out.
      if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      Date modified = Date::fromUnixSeconds(static_cast<double>(info.st_mtim.tv_sec) +
                                            static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
      // A log modified exactly at the cutoff stays in.
      if (cutoff && modified < *cutoff) continue;
      found.push_back({path, modified});
    }
  }
  // Newest first, so that the resize below drops the oldest; logs of equal time keep their folder
  // order.
  std::ranges::stable_sort(found,
                           [](const Found& a, const Found& b) { return a.modified > b.modified; });
  // Clamped before the cast: -1 as a size_t would be huge and keep every log.
  if (logs < 0) logs = 0;
  if (found.size() > static_cast<std::size_t>(logs)) found.resize(static_cast<std::size_t>(logs));
  if (tailBytes < 0) tailBytes = 0;

  Report report;
  for (const auto& file : found) {
    // O_NOFOLLOW: a log swapped for a link since the listing is not followed.
    int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // The size gives the start of the tail: 5,000,000 bytes with a tail of 4,000,000 start at
    // 1,000,000, which may be mid-line.
    off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0) size = 0;
    ::lseek(fd, size > tailBytes ? size - tailBytes : 0, SEEK_SET);
    std::string bytes;
    std::string chunk(65'536, '\0');
    // The bound holds even when the log grows while it is read.
    while (static_cast<std::int64_t>(bytes.size()) < tailBytes) {
      auto want =
          std::min<std::size_t>(chunk.size(), static_cast<std::size_t>(tailBytes) - bytes.size());
      auto got = ::read(fd, chunk.data(), want);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        bytes.clear();
        break;
      }
      if (got == 0) break;
      bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    ++report.logsRead;
    auto count = failureLines(bytes);
    if (count > 0) {
      ++report.logsWithFailure;
      report.failures += count;
      // The time is the log file's modification time, not that of the failing line.
      if (!report.lastFailure || file.modified > *report.lastFailure)
        report.lastFailure = file.modified;
    }
  }
  return report;
}

std::string summary(const Report& report, Store store) {
  std::string text = store::title(store) + " agent";
  if (report.logsRead < 1) return text + ": no logs";
  if (report.failures != 0) {
    text += ": permissions check failure (2123) " + std::to_string(report.failures) + " times in " +
            std::to_string(report.logsWithFailure) + " of its last " +
            std::to_string(report.logsRead) + " logs";
    if (report.lastFailure) text += ", newest " + Timeline::stamp(*report.lastFailure);
    return text;
  }
  return text + ": no permissions check failures (2123) in its last " +
         std::to_string(report.logsRead) + " logs";
}

}  // namespace ombrel::BattleNetAgentLog
