/*
 * Gathers crash records of the app and of its Wine engines, and hands them out as size-capped,
 * redacted copies. A single background worker reads coredumpctl's list, keeps the running
 * executable's dumps as payloads through save, and those from the engines folder as report files
 * through saveReport. Later, collect reads both folders back and picks the reports with matches.
 * The two sides depend on each other's format: payload names must sort by time, and a report's
 * name and first line must be what matches, header and executablePath read. Both savers share one
 * lock and work through a held folder.
 */
#include "model/crash_reports.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/brand.h"
#include "base/data_folders.h"
#include "base/error.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/paths.h"
#include "core/paths.h"
#include "base/read_at.h"
#include "base/regex.h"
#include "base/shell.h"
#include "base/utf8.h"
#include "feed/sha256.h"
#include "platform/atomic_write.h"
#include "platform/file_handle.h"
#include "platform/own_file.h"
#include "platform/own_folder.h"

namespace ombrel::CrashReports {

namespace fs = std::filesystem;

namespace {

// The mutex is never destroyed, so a worker thread still saving while the program exits can't find
// it gone.
std::mutex& saveLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// The group takes a backslash together with the character after it, so an escaped quote doesn't
// end the path early. The captured text still has its escapes.
const Regex& jsonPathPattern() {
  static const Regex pattern(R"re("procPath"\s*:\s*"((?:[^"\\]|\\.)*)")re");
  return pattern;
}

const Regex& textPathPattern() {
  static const Regex pattern(R"((?m)^Path:[ \t]+(\S.*)$)");
  return pattern;
}

const Regex& reportNamePattern() {
  static const Regex pattern(R"([-_][0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6})");
  return pattern;
}

// Fixed-width UTC fields from year down to second make the names sort in time order, which
// payloadNames and the pruning rely on. Second 0 of 1970 gives 19700101-000000.
std::string stamp(const Date& end) {
  const auto seconds = static_cast<std::time_t>(std::floor(end.unixSeconds()));
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
  return text;
}

std::vector<std::string> payloadNames(const FileHandle& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const OwnFile::FolderEntry& entry : OwnFile::entries(folder)) {
    if (entry.kind != OwnFile::FolderEntry::Kind::file) continue;
    if (entry.name.ends_with(".json") && !entry.name.starts_with('.')) names.push_back(entry.name);
  }
  // Sorted by name means oldest first, because save starts each name with its time stamp. Pruning
  // drops from the front and the export takes from the back.
  std::sort(names.begin(), names.end());
  return names;
}

// At most `cap` bytes of a regular file of the held folder with no other name, never through
// a link, a FIFO or a hard link to a file elsewhere.
std::optional<std::string> readCapped(const FileHandle& folder, const std::string& name,
                                      std::size_t cap) {
  std::error_code error;
  const std::optional<FileHandle> handle = OwnFile::openAt(folder, name, {}, error);
  struct stat info {};
  // The opened file itself is examined, not its name again, so what was checked is what gets read.
  // A file larger than the cap gives its first cap bytes, not a failure.
  if (!handle || ::fstat(handle->fd(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return readAt(handle->fd(), 0,
                static_cast<std::size_t>(std::min<std::uint64_t>(info.st_size, cap)));
}

// The same for a file at a path of its own (the tool's log).
std::optional<std::string> readCapped(const fs::path& file, std::size_t cap) {
  // O_NONBLOCK keeps the open from waiting for a writer if a FIFO stands at the path, and the
  // regular-file check then turns it away. O_NOFOLLOW refuses a link as the last part of the path.
  const FileHandle handle(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  struct stat info {};
  if (!handle || ::fstat(handle.fd(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return readAt(handle.fd(), 0,
                static_cast<std::size_t>(std::min<std::uint64_t>(info.st_size, cap)));
}

// The reports folder is the system's or the player's, not the app's: it is held open as it
// is (links on its way are theirs to make), its entries read without following links.
std::optional<FileHandle> reportsFolder(const fs::path& folder) {
  FileHandle handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!handle) return std::nullopt;
  return handle;
}

void pruneHeld(const FileHandle& folder, std::size_t keep) {
  const std::vector<std::string> names = payloadNames(folder);
  // This return also protects the loop bound: the sizes are unsigned, so subtracting a larger keep
  // would wrap around to a huge number. With 12 names and a keep of 10, the loop removes the 2
  // oldest.
  if (names.size() <= keep) return;
  for (std::size_t i = 0; i < names.size() - keep; ++i) {
    std::error_code ignored;
    OwnFile::removeAt(folder, names[i], ignored);
  }
}

std::string masked(std::string_view bytes, const std::string& name, const Redaction& redaction) {
  // The read may have cut the last character in half, and a payload may hold stray bytes, so the
  // text is made valid UTF-8 before any pattern runs over it.
  std::string text = lossyUTF8(bytes);
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool structured = lower.ends_with(".json") || lower.ends_with(".ips");
  // JSON may write a slash as \/, and a path spelled that way would not look like the plain path
  // to the redaction. Only a slash after an odd number of backslashes is unescaped: \/home becomes
  // /home, while in \\/ the pair is an escaped backslash and stays as it is.
  if (structured && text.find("\\/") != std::string::npos)
    text = Regex(R"((?<!\\)((?:\\\\)*)\\/)").replaceAll(text, "$1/");
  return redaction.scrub(text);
}

}  // namespace

// Any Wine installation uses these program names, so matches accepts them only together with a
// path in the given folders.
const std::vector<std::string>& wineNames() {
  static const std::vector<std::string> names = {"wine", "wine64", "wineserver", "wine-preloader",
                                                 "wine64-preloader"};
  return names;
}

fs::path payloadFolder() { return DataFolders::path(DataFolder::crashPayloads); }

std::optional<fs::path> save(std::string_view payload, const Date& end, const fs::path& folder) {
  // The same payload with the same end time always gets the same name, so saving it twice keeps
  // one file. The hash part tells apart different payloads from the same second.
  const std::string name = stamp(end) + "-" + sha256Hex(payload).substr(0, 8) + ".json";
  const fs::path file = folder / name;
  std::lock_guard lock(saveLock());
  try {
    // A link in the folder's place is refused: the chmod and the pruning stay in our folder.
    std::error_code error;
    const std::optional<FileHandle> held =
        DataFolders::openPath(folder, OwnFile::Create::yes, error);
    if (!held) throw fs::filesystem_error("The crash folder is not the app's own", folder, error);
    if (!OwnFile::setMode(*held, 0700, error))
      throw fs::filesystem_error("The crash folder could not be protected", folder, error);
    struct stat info {};
    // Links aren't followed, so even a dangling link counts as taking the name. A payload already
    // there is not rewritten, and its path is still returned as a success.
    if (::fstatat(held->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      AtomicWrite::writeAt(*held, name, payload, {.access = AtomicWrite::Access::ownerOnly});
      Log::info("crash", "metrickit.saved",
                {{"file", name}, {"bytes", static_cast<std::int64_t>(payload.size())}});
    }
    // Pruning runs under the same lock and through the same held folder as the write, so two saves
    // can't prune from different listings.
    pruneHeld(*held, keepPayloads);
    return file;
  } catch (const std::exception& error) {
    Log::error("crash", "metrickit.save-failed", {{"error", error.what()}});
    return std::nullopt;
  }
}

void prune(const fs::path& folder, std::size_t keep) {
  std::error_code error;
  // Create::no keeps pruning from making a folder that isn't there; with none to open, nothing
  // happens.
  if (const auto held = DataFolders::openPath(folder, OwnFile::Create::no, error))
    pruneHeld(*held, keep);
}

// Searches by pattern instead of parsing, so it still works on a head that the size cap cut in the
// middle of a document. The JSON form is tried first, then the plain "Path:" line.
std::optional<std::string> executablePath(std::string_view head) {
  const std::string text = lossyUTF8(head);
  const auto group = [&](const Regex& pattern) -> std::optional<std::string> {
    const auto found = pattern.findAll(text);
    if (found.empty() || found.front().groups.size() < 2) return std::nullopt;
    return found.front().groups[1];
  };
  if (std::optional<std::string> path = group(jsonPathPattern())) {
    // Stepping on by one passes the slash just written: \/usr\/bin becomes /usr\/bin, and the
    // search resumes at the u.
    for (std::size_t at = 0; (at = path->find("\\/", at)) != std::string::npos; ++at)
      path->replace(at, 2, "/");
    return path;
  }
  if (std::optional<std::string> path = group(textPathPattern())) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!path->empty() && blank(path->back())) path->pop_back();
    while (!path->empty() && blank(path->front())) path->erase(0, 1);
    return path;
  }
  return std::nullopt;
}

// Only the first line is parsed, because a report may carry a header object there and other
// content below. Anything that isn't an object gives an empty one, so callers can look keys up
// without a check.
nlohmann::json header(std::string_view head) {
  const std::size_t end = head.find('\n');
  nlohmann::json parsed =
      nlohmann::json::parse(head.substr(0, end == std::string_view::npos ? head.size() : end),
                            nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return nlohmann::json::object();
  return parsed;
}

// The app's bundle id prefix settles it at once. Otherwise the file name and the header supply
// candidate names: the brand or a name from the list is enough alone, while a Wine name also needs
// an executable path under one of the prefixes.
bool matches(std::string_view reportName, const nlohmann::json& header,
             const std::optional<std::string>& path, const std::vector<std::string>& names,
             const std::vector<std::string>& prefixes) {
  const auto text = [&](const char* key) -> std::optional<std::string> {
    const auto found = header.find(key);
    if (found == header.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  if (const auto bundle = text("bundleID"); bundle && bundle->starts_with(Brand::idPrefix()))
    return true;
  std::vector<std::string> candidates;
  std::string stem(reportName);
  if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0)
    stem.resize(dot);
  // For wine64-2024-05-01-101500-42.crash the date part starts at 6, which leaves wine64. The last
  // match is used, so a program name that contains such a date itself isn't cut short.
  const auto found = reportNamePattern().findAll(stem);
  if (!found.empty() && found.back().start > 0)
    candidates.push_back(stem.substr(0, found.back().start));
  for (const char* key : {"app_name", "name", "procName"})
    if (auto value = text(key)) candidates.push_back(*value);
  for (const std::string& candidate : candidates)
    if (candidate == Brand::name || std::find(names.begin(), names.end(), candidate) != names.end())
      return true;
  for (const std::string& candidate : candidates) {
    if (std::find(wineNames().begin(), wineNames().end(), candidate) == wineNames().end())
      continue;
    // The first candidate that is a Wine name decides. Without a path, or with one outside the
    // prefixes, the report belongs to some other Wine and is left out.
    if (!path) return false;
    for (const std::string& prefix : prefixes)
      if (!prefix.empty() && path->starts_with(prefix)) return true;
    return false;
  }
  return false;
}

std::vector<std::string> pathPrefixes(const fs::path& folder) {
  std::vector<std::string> prefixes;
  std::error_code error;
  const fs::path resolved = fs::canonical(folder, error);
  // The closing slash keeps a sibling out: /data/engines/ is no prefix of /data/engines2/wine. The
  // resolved spelling comes first, and the folder as given is added when it differs, since a
  // report may name either. If resolving fails, the folder as given stands alone.
  prefixes.push_back((error ? folder : resolved).string() + "/");
  const std::string plain = folder.string() + "/";
  if (plain != prefixes.front()) prefixes.push_back(plain);
  return prefixes;
}

namespace {

std::vector<fs::path> recentIn(const FileHandle& held, const fs::path& folder, const Date& now,
                               int days, const std::vector<std::string>& names,
                               const std::vector<std::string>& prefixes) {
  // The window reaches from the given number of days back to one day ahead, so a file dated
  // slightly in the future still counts. With 7 days it spans 8 in all.
  const double from = now.unixSeconds() - days * 86'400.0;
  const double to = now.unixSeconds() + 86'400.0;
  std::vector<std::pair<double, fs::path>> kept;
  std::error_code error;
  for (const OwnFile::FolderEntry& entry : OwnFile::entries(held)) {
    const fs::path path = folder / entry.name;
    const std::string& name = entry.name;
    if (name.starts_with('.') || entry.kind != OwnFile::FolderEntry::Kind::file) continue;
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".ips" && extension != ".crash" && extension != ".hang" &&
        extension != ".spin")
      continue;
    const double modified = static_cast<double>(entry.modifiedNanoseconds) / 1e9;
    if (modified < from || modified > to) continue;
    // Only files that passed the name, kind and date checks are opened. If the head can't be read
    // it counts as empty, and the report can then match by its file name alone.
    const std::string head = readCapped(held, name, headBytes).value_or(std::string());
    if (matches(name, header(head), executablePath(head), names, prefixes))
      kept.emplace_back(modified, path);
  }
  // Newest first, so that collect, by shortening the list, drops the oldest.
  std::sort(kept.begin(), kept.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<fs::path> out;
  for (auto& [time, path] : kept) out.push_back(std::move(path));
  return out;
}

}  // namespace

std::vector<fs::path> recentReports(const fs::path& folder, const Date& now, int days,
                                    const std::vector<std::string>& names,
                                    const std::vector<std::string>& prefixes) {
  const std::optional<FileHandle> held = reportsFolder(folder);
  if (!held) return {};
  return recentIn(*held, folder, now, days, names, prefixes);
}

std::vector<Copy> collect(const Date& now, const std::optional<fs::path>& reports,
                          const fs::path& payloads, const fs::path& engines,
                          const Redaction& redaction) {
  std::vector<Copy> copies;
  if (reports) {
    // Found and read through the same held folder, so a swap between the two reads nothing else.
    if (const std::optional<FileHandle> held = reportsFolder(*reports)) {
      // No extra names are passed, so a report gets in by the bundle id, the brand name, or a Wine
      // name with a path in the engines folder.
      std::vector<fs::path> found =
          recentIn(*held, *reports, now, reportDays, {}, pathPrefixes(engines));
      if (found.size() > reportsPerExport) found.resize(reportsPerExport);
      for (const fs::path& report : found) {
        const std::string name = report.filename().string();
        // A report that can't be read any more is left out without stopping the others. The copy
        // is read up to copyBytes, apart from the shorter head used for matching.
        if (auto bytes = readCapped(*held, name, copyBytes))
          copies.push_back(Copy{"crash/" + name, masked(*bytes, name, redaction)});
      }
    }
  }
  std::error_code error;
  if (const auto held = DataFolders::openPath(payloads, OwnFile::Create::no, error)) {
    std::vector<std::string> names = payloadNames(*held);
    // The names run oldest first, so erasing from the front leaves the newest payloads.
    if (names.size() > payloadsPerExport)
      names.erase(names.begin(), names.end() - payloadsPerExport);
    for (const std::string& name : names)
      if (auto bytes = readCapped(*held, name, copyBytes))
        copies.push_back(Copy{"metrickit/" + name, masked(*bytes, name, redaction)});
  }
  return copies;
}

namespace {

template <typename Take>
std::vector<Dump> parseDumps(std::string_view text, const Take& take) {
  std::vector<Dump> dumps;
  // The program log's header line comes before the list.
  const std::size_t open = text.find('[');
  if (open == std::string_view::npos) return dumps;
  // Parsing is told not to throw, so a cut or malformed list gives no dumps. Below, a bad entry is
  // skipped by itself and the rest are still used.
  const nlohmann::json list = nlohmann::json::parse(text.substr(open), nullptr, false);
  if (list.is_discarded() || !list.is_array()) return dumps;
  for (const nlohmann::json& entry : list) {
    if (!entry.is_object()) continue;
    const auto exe = entry.find("exe");
    const auto time = entry.find("time");
    if (exe == entry.end() || !exe->is_string() || !take(exe->get_ref<const std::string&>()))
      continue;
    // The time is required because the saved file's name, and a report's file date, are made from
    // it. A time of 1700000000000000 becomes second 1700000000.
    if (time == entry.end() || !time->is_number() || time->get<double>() < 0) continue;
    // coredumpctl counts microseconds since 1970.
    dumps.push_back(Dump{entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                         Date::fromUnixSeconds(time->get<double>() / 1e6),
                         exe->get<std::string>()});
  }
  return dumps;
}

// The lock guards the worker handle, and a joinable worker is what marks the collection as
// started.
struct Collection {
  std::mutex lock;
  std::jthread worker;
};

Collection& collection() {
  // Never destroyed, so no join happens during static destruction; ending the worker is left to
  // stop.
  static auto* state = new Collection;
  return *state;
}

}  // namespace

// The executable must match in full, unlike parseEngineDumps, which accepts whatever lies under a
// prefix.
std::vector<Dump> parseDumpList(std::string_view text, std::string_view executable) {
  return parseDumps(text, [&](const std::string& exe) { return exe == executable; });
}

std::vector<Dump> parseEngineDumps(std::string_view text, const std::vector<std::string>& prefixes) {
  return parseDumps(text, [&](const std::string& exe) {
    // A path that climbs out of the engines folder isn't in it.
    if (exe.find("/../") != std::string::npos) return false;
    for (const std::string& prefix : prefixes)
      if (!prefix.empty() && exe.starts_with(prefix)) return true;
    return false;
  });
}

std::optional<fs::path> collector() {
  // Only these fixed places are looked at, so the PATH variable has no say in which program runs.
  for (const char* candidate : {"/usr/bin/coredumpctl", "/bin/coredumpctl"}) {
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) return fs::path(candidate);
  }
  return std::nullopt;
}

std::optional<std::string> systemDumpList(std::stop_token stop, std::optional<fs::path> tool) {
  if (!tool) return std::nullopt;
  constexpr std::string_view log = "coredumpctl.log";
  try {
    Shell::rotateLog(log, 1);
    Shell::Options options;
    options.arguments = {"--json=short", "--no-pager", "--quiet", "list"};
    const std::int32_t status = Shell::run(*tool, options, log, std::chrono::seconds(30),
                                           "Reading crash reports", stop);
    // Output of a failed or stopped run may be incomplete, so it is dropped instead of being read
    // as a short list.
    if (status != 0 || stop.stop_requested()) return std::nullopt;
    const auto file = Shell::logFile(log);
    if (!file) return std::nullopt;
    // The tool's output is read back from its log, up to 16 MiB (16777216 bytes). A list cut off
    // there no longer parses and yields no dumps.
    return readCapped(*file, 16 * 1024 * 1024);
  } catch (const std::exception& failure) {
    Log::error("crash", "coredumps.read-failed", {{"error", failure.what()}});
    return std::nullopt;
  }
}

fs::path systemReportsFolder() { return DataFolders::path(DataFolder::systemReports); }

std::optional<fs::path> systemReports() {
  // Without coredumpctl no dump list can be read, so no reports folder is named, even if one
  // exists.
  if (!collector()) return std::nullopt;
  return systemReportsFolder();
}

std::optional<fs::path> saveReport(const Dump& dump, const fs::path& folder) {
  const std::string program = fs::path(dump.executable).filename().string();
  // A hidden name would be written but never found again, because recentIn skips names that begin
  // with a dot.
  if (program.empty() || program.starts_with('.')) return std::nullopt;
  const auto seconds = static_cast<std::time_t>(std::floor(dump.end.unixSeconds()));
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &utc);
  const nlohmann::json entry = nlohmann::json::parse(dump.payload, nullptr, false);
  // A dump whose entry has no unsigned pid gets 0 in its file name. The pid keeps apart two
  // crashes of one program in the same second.
  std::string pid = "0";
  if (const auto found = entry.is_object() ? entry.find("pid") : entry.end();
      entry.is_object() && found != entry.end() && found->is_number_unsigned())
    pid = std::to_string(found->get<std::uint64_t>());
  const fs::path file = folder / (program + "-" + stamp + "-" + pid + ".crash");
  // This first line gives matches its procName and executablePath its procPath. The dump's own
  // entry, which uses other keys, follows on the second line.
  const nlohmann::json head{{"procName", program}, {"procPath", dump.executable}};
  const std::string name = file.filename().string();
  std::lock_guard lock(saveLock());
  try {
    // Made, chmodded and written through the folder held as the app's own: a link in its place
    // is refused rather than chmodded and filled.
    std::error_code error;
    const std::optional<FileHandle> held =
        DataFolders::openPath(folder, OwnFile::Create::yes, error);
    if (!held) throw fs::filesystem_error("The reports folder is not the app's own", folder, error);
    if (!OwnFile::setMode(*held, 0700, error))
      throw fs::filesystem_error("The reports folder could not be protected", folder, error);
    struct stat info {};
    // The name is made from program, second and pid, so a dump listed again on a later run finds
    // its file and is not written twice. The date set earlier stays too.
    if (::fstatat(held->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return file;
    AtomicWrite::writeAt(*held, name,
                         head.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                             "\n" + dump.payload + "\n",
                         {.access = AtomicWrite::Access::ownerOnly});
    // Dated at the crash, so the export's window of days judges it like any report.
    const double at = dump.end.unixSeconds();
    // Access and modification time are both set, and recentIn goes by the latter. A crash at 12.25
    // seconds is split into 12 seconds and 250000000 nanoseconds.
    const timespec times[2] = {
        {static_cast<time_t>(at), static_cast<long>((at - std::floor(at)) * 1e9)},
        {static_cast<time_t>(at), static_cast<long>((at - std::floor(at)) * 1e9)}};
    ::utimensat(held->fd(), name.c_str(), times, AT_SYMLINK_NOFOLLOW);
    Log::info("crash", "system-report.saved", {{"file", name}});
    return file;
  } catch (const std::exception& failure) {
    Log::error("crash", "system-report.save-failed", {{"error", failure.what()}});
    return std::nullopt;
  }
}

void start(std::function<std::optional<std::string>(std::stop_token)> list) {
  Collection& state = collection();
  std::scoped_lock guard(state.lock);
  // A worker that has finished but was not joined is still joinable, so further calls do nothing
  // until stop has run.
  if (state.worker.joinable()) return;
  if (!list) list = [](std::stop_token stop) { return systemDumpList(stop); };
  std::error_code error;
  // The link names the running program's resolved path, the form compared with the dump list. If
  // it can't be read the path is empty, and only engine dumps are saved.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  const fs::path payloads = payloadFolder();
  const fs::path reports = systemReportsFolder();
  const std::vector<std::string> prefixes = pathPrefixes(Paths::runtimes());
  // The worker gets its own copies of the paths and prefixes, all worked out before it starts, so
  // it shares no data with the caller.
  state.worker = std::jthread([list = std::move(list), self, payloads, reports,
                               prefixes](std::stop_token stop) {
    const std::optional<std::string> text = list(stop);
    if (!text) return;
    if (!self.empty())
      for (const Dump& dump : parseDumpList(*text, self.string())) {
        // The stop is checked between dumps, so a save under way finishes and at most one more
        // file is written after the request.
        if (stop.stop_requested()) return;
        save(dump.payload, dump.end, payloads);
      }
    for (const Dump& dump : parseEngineDumps(*text, prefixes)) {
      if (stop.stop_requested()) return;
      saveReport(dump, reports);
    }
  });
}

void stop() {
  Collection& state = collection();
  std::jthread worker;
  {
    std::scoped_lock guard(state.lock);
    // Moving the handle out leaves the shared one empty, so start can begin a new worker later.
    // Clearing the local handle below requests the stop and waits for the thread; if none was
    // started, it does nothing.
    worker = std::move(state.worker);
  }
  // Joined outside the lock; the program runner ends coredumpctl on the stop.
  worker = {};
}

}  // namespace ombrel::CrashReports
