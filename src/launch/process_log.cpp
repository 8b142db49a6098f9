/*
 * Formats a snapshot of placed processes and appends it to a log file when it differs from the
 * last one written. write builds a comparison key and the full entry from the same lines, then
 * compares and appends under one process-wide lock.
 */
#include "launch/process_log.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <ctime>
#include <mutex>

#include "base/brand.h"
#include "base/log.h"
#include "base/paths.h"

namespace ombrel::ProcessLog {

namespace {

struct LastEntry {
  // Guards key, and the append that follows a change of it, so scans never interleave.
  std::mutex lock;
  // Empty until the first write. As a key holds at least a line break, the first snapshot is
  // logged even when it lists no process.
  std::string key;
};

LastEntry& lastEntry() {
  // Never freed, so it stays usable while static objects are being destroyed at exit.
  static auto* entry = new LastEntry();
  return *entry;
}

}  // namespace

std::filesystem::path url() { return Paths::logs() / "processes.log"; }

std::vector<std::string> lines(const std::vector<Processes::Owned>& owned) {
  std::vector<std::string> result;
  result.reserve(owned.size());
  for (const Processes::Owned& item : owned) {
    std::string line = fmt::format("pid {} parent {} bottle {} ({}) {}: {}", item.row.pid,
                                   item.row.parent, item.bottle ? item.bottle->rawValue() : "-",
                                   item.via, item.kind, item.row.command);
    if (item.parentExe) line += " [from " + *item.parentExe + "]";
    result.push_back(std::move(line));
  }
  return result;
}

std::string entry(const std::vector<Processes::Owned>& owned, const Date& at) {
  std::time_t seconds = static_cast<std::time_t>(at.unixSeconds());
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  std::string text =
      fmt::format("{:%Y-%m-%dT%H:%M:%S}Z {} {} processes\n", utc, owned.size(), Brand::name);
  for (const std::string& line : lines(owned)) text += "  " + line + "\n";
  return text;
}

void write(const std::vector<Processes::Owned>& owned, const std::filesystem::path& file) {
  // The file is part of the key, so the same lines sent to another file are written there too. The
  // time is left out, otherwise every call would count as a change.
  std::string key = file.string() + "\n";
  bool first = true;
  for (const std::string& line : lines(owned)) {
    if (!first) key += "\n";
    key += line;
    first = false;
  }
  std::string text = entry(owned, Date::now());
  LastEntry& last = lastEntry();
  std::scoped_lock guard(last.lock);
  if (key == last.key) return;
  last.key = std::move(key);
  Log::append(text, file, fileLimit);
}

}  // namespace ombrel::ProcessLog
