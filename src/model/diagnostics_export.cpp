// The diagnostics archive and the model's export and logs-folder actions.
#include "model/diagnostics_export.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "base/brand.h"
#include "base/byte_count.h"
#include "base/error.h"
#include "base/json_read.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/paths.h"
#include "base/read_at.h"
#include "base/regex.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "bottles/bottle.h"
#include "bottles/network_proxy.h"
#include "bottles/playstation_controllers.h"
#include "core/localizer.h"
#include "core/mac_check.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/store.h"
#include "engine/engine_release.h"
#include "engine/feed_state.h"
#include "engine/runtime_folder.h"
#include "engine/runtime_manifest.h"
#include "feed/feed_state_store.h"
#include "model/app_model.h"
#include "model/crash_reports.h"
#include "model/task_runner.h"
#include "platform/atomic_write.h"
#include "platform/disk_space.h"
#include "platform/file_handle.h"
#include "platform/own_file.h"
#include "platform/own_folder.h"
#include "platform/system_facts.h"
#include "platform/user_folders.h"
#include "stores/battlenet_agent_log.h"
#include "stores/steam_folder.h"
#include "stores/steam_libraries.h"
#include "stores/steam_manifest.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace Diagnostics {

namespace {

// Frees the libarchive writer on every way out of write, which leaves by exception from many of
// its steps.
struct ArchiveCloser {
  void operator()(archive* handle) const { archive_write_free(handle); }
};

// Turns libarchive's last error into an exception that names the step, such as "the archive failed
// at open". archive_error_string gives null when no message was set, and the reason is then left
// off, because a string can't be built from null.
[[noreturn]] void fail(archive* handle, const std::string& step) {
  const char* reason = archive_error_string(handle);
  throw std::runtime_error("the archive failed at " + step +
                           (reason ? ": " + std::string(reason) : std::string()));
}

// Writes one whole entry from memory. The size has to be in the header before the data follows,
// and a write that takes fewer bytes than the text counts as a failure, since the entry would not
// hold what its header says. An empty text is a header alone. The entry's date is the one passed
// in, not that of the file the text came from.
void addText(archive* handle, const std::string& name, const std::string& text, const Date& now) {
  std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                      archive_entry_free);
  archive_entry_set_pathname(entry.get(), name.c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0600);
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(text.size()));
  archive_entry_set_mtime(entry.get(), static_cast<time_t>(now.unixSeconds()), 0);
  if (archive_write_header(handle, entry.get()) != ARCHIVE_OK) fail(handle, name);
  if (!text.empty() &&
      archive_write_data(handle, text.data(), text.size()) != static_cast<la_ssize_t>(text.size()))
    fail(handle, name);
}

// The names in the open folder in byte order, without "." and "..".
std::vector<std::string> namesIn(const FileHandle& folder) {
  std::vector<std::string> names;
  // fdopendir takes over the descriptor it is given and closedir closes it, so the listing works
  // on a duplicate and the caller's handle stays open. The duplicate shares its read position with
  // the original, which is why the stream is rewound: without that, a second listing of the same
  // held folder would begin at the end and find nothing.
  const int listing = ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return names;
  DIR* stream = ::fdopendir(listing);
  if (stream == nullptr) {
    ::close(listing);
    return names;
  }
  ::rewinddir(stream);
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(stream);
  // readdir promises no order. The timelines in members rely on this sort when they keep the last
  // names.
  std::sort(names.begin(), names.end());
  return names;
}

// Looks at the name itself and not at what a link points to, so a link to a regular file is
// reported as a link and isRegularAt turns it down. None also covers a name that has vanished
// since the listing.
std::optional<struct stat> statAt(const FileHandle& folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return info;
}

bool isRegularAt(const FileHandle& folder, const std::string& name) {
  const auto info = statAt(folder, name);
  return info && S_ISREG(info->st_mode);
}

// A missing parent gives null, so lookups can be chained without a check in between: with no logs
// folder, folderAt(logs, "games") is null as well. The handle is shared because each Member taken
// from the folder keeps it open until write reads the file.
std::shared_ptr<const FileHandle> folderAt(const std::shared_ptr<const FileHandle>& parent,
                                           const std::string& name) {
  if (!parent || !*parent) return nullptr;
  std::error_code error;
  std::optional<FileHandle> below = OwnFile::openFolderAt(*parent, name, error);
  if (!below) return nullptr;
  return std::make_shared<const FileHandle>(std::move(*below));
}

// Names in the archive, masked; two names that mask alike get a number before the extension.
struct Names {
  const Redaction& redaction;
  std::set<std::string> taken;

  // Masks first and compares afterwards, because two different paths can become one through
  // masking. The number goes before the last dot of the file name: a second "logs/app.log" becomes
  // "logs/app 2.log", a third "logs/app 3.log", and a second "logs/app.log.1" becomes
  // "logs/app.log 2.1".
  std::string claim(const std::string& path) {
    const std::string masked = redaction.scrub(path);
    std::string name = masked;
    for (int number = 2; taken.contains(name); ++number) {
      const std::size_t slash = masked.rfind('/');
      std::size_t dot = masked.rfind('.');
      // A dot in a folder's name, or one that starts the file name, begins no extension, and the
      // number then goes to the end: "perf/1.2/frames" becomes "perf/1.2/frames 2" and
      // "dxmt/.conf" becomes "dxmt/.conf 2".
      if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
          dot == (slash == std::string::npos ? 0 : slash + 1))
        dot = masked.size();
      name = masked.substr(0, dot) + " " + std::to_string(number) + masked.substr(dot);
    }
    taken.insert(name);
    return name;
  }
};

// Takes logs and their numbered older copies: "app.log" and "app.log.3" match, "app.log.gz" and
// "app.LOG" do not.
const Regex& plainLogPattern() {
  static const Regex pattern(R"(\.(log|jsonl|txt)(\.[0-9]+)?$)");
  return pattern;
}

// Names of files that hold JSON, where a slash may be written with a backslash before it. "jsonl"
// is in both patterns, so such a log is chosen by isPlainLog and then read the structured way by
// maskedText.
const Regex& structuredPattern() {
  static const Regex pattern(R"(\.(json|jsonl|ips)(\.[0-9]+)?$)", RegexCase::insensitive);
  return pattern;
}

// Matches a slash only when the backslash before it is not escaped itself. The lookbehind makes a
// match start at the first backslash of a run, and the group takes the pairs before the last one.
// So \/ has one backslash and matches, \\/ has two and stays as it is, and \\\/ has three and
// keeps its first pair.
const Regex& escapedSlash() {
  static const Regex pattern(R"((?<!\\)((?:\\\\)*)\\/)");
  return pattern;
}

// Masks nothing of the person: used before the slashes are undone.
const Redaction& neutralRedaction() {
  static const Redaction neutral{};
  return neutral;
}

// Nanoseconds since the epoch in one number, so that files written within the same second still
// sort by age.
std::int64_t modifiedAt(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

}  // namespace

bool isPlainLog(std::string_view name) { return plainLogPattern().contains(name); }
bool isStructuredLog(std::string_view name) { return structuredPattern().contains(name); }

// The plain search spares a text without escaped slashes the regex pass. "$1" puts back the
// backslash pairs that stood before the slash, so C:\/games becomes C:/games.
std::string unescapedSlashes(std::string_view text) {
  if (text.find("\\/") == std::string_view::npos) return std::string(text);
  return escapedSlash().replaceAll(text, "$1/");
}

// Parses the library and takes out each "bookmark" member at any depth, through objects and arrays
// alike. The result is written anew with an indent of two, so its layout and the order of its
// members can differ from the file's.
std::string libraryWithoutBookmarks(std::string_view text) {
  nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded()) return lossyUTF8(text);
  std::function<void(nlohmann::json&)> strip = [&](nlohmann::json& value) {
    if (value.is_object()) {
      // Erased before the loop over the remaining members begins, because erasing the current
      // member inside it would invalidate the iterator.
      value.erase("bookmark");
      for (auto& [key, inner] : value.items()) strip(inner);
    } else if (value.is_array()) {
      for (auto& inner : value) strip(inner);
    }
  };
  strip(document);
  try {
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception&) {
    return lossyUTF8(text);
  }
}

// Structured files are read here and not by scrubbedFile, because their escaped slashes have to be
// undone before a path in them can be recognised. The name only decides which way is taken; the
// bytes come from the open handle. On the structured way, none means that the handle is empty, is
// no regular file or can't be read.
std::optional<std::string> maskedText(const FileHandle& file, std::string_view name,
                                      const Redaction& redaction) {
  if (!isStructuredLog(name)) return redaction.scrubbedFile(file, tailBytes, headBytes);
  struct stat info {};
  if (!file || ::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  std::optional<std::string> bytes =
      readAt(file.fd(), 0, static_cast<std::size_t>(std::min<std::uint64_t>(size, headBytes)));
  if (!bytes) return std::nullopt;
  // A file over the limit is cut back to its last whole line, so no half JSON line is left and no
  // half name or path that a mask would miss. With a limit of 10, the lines {1}, {2} and {3} are
  // read as far as "{3" and cut to the 8 bytes of the first two. When the part read holds no
  // newline, nothing of it is kept.
  if (size > headBytes) {
    const std::size_t end = bytes->rfind('\n');
    bytes->resize(end == std::string::npos ? 0 : end + 1);
  }
  // The redaction with the person's names and paths has to run last: before the slashes are
  // undone, a home folder written as \/home\/user does not look like the path it is.
  const std::string text = unescapedSlashes(neutralRedaction().scrub(lossyUTF8(*bytes)));
  return redaction.scrub(text);
}

std::optional<std::string> maskedText(const fs::path& file, const Redaction& redaction) {
  // O_NONBLOCK keeps the open from waiting for a writer when the name belongs to a pipe, and
  // O_NOFOLLOW refuses a link in the last part of the path.
  const FileHandle handle(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (!handle) return std::nullopt;
  return maskedText(handle, file.filename().string(), redaction);
}

// Fills in what doesn't come from the model; the facts stay empty until the caller sets them. The
// redaction and the time are taken once here, so all entries of one archive are masked by the same
// rules and bear the same date.
Inputs standardInputs() {
  const fs::path root = Paths::dataRoot();
  Inputs inputs{.dataRoot = root,
                .crashReports = CrashReports::systemReports(),
                .redaction = Redaction::current(),
                .now = Date::now(),
                .staging = root / "tmp",
                .facts = {},
                .feedState = {}};
  // A function and not a text, so the feed state is read only when write comes to its place in the
  // archive. When the shared feed state is not a FeedStateStore there is no copy to give, and the
  // entry is left out.
  inputs.feedState = []() -> std::optional<std::string> {
    const auto store = std::dynamic_pointer_cast<FeedStateStore>(FeedState::shared());
    if (!store) return std::nullopt;
    return store->diagnosticCopy();
  };
  return inputs;
}

// Drops the fraction of a second and replaces the colons, which not every file system takes in a
// name: a time of T10:20:30.123Z becomes T10-20-30Z. Two exports within the same second are
// therefore offered the same name.
std::string defaultFileName(const Date& now) {
  std::string stamp = now.iso8601();
  if (const std::size_t dot = stamp.find('.'); dot != std::string::npos) {
    const std::size_t zone = stamp.find('Z', dot);
    stamp.erase(dot, zone == std::string::npos ? std::string::npos : zone - dot);
  }
  std::replace(stamp.begin(), stamp.end(), ':', '-');
  return std::string(Brand::name) + "-Diagnostics-" + stamp + ".zip";
}

namespace {

// The Battle.net environments whose update errors the summary counts: those that are there.
std::vector<Store> countedBattlenets() {
  // contents and summary both ask here, so the notice about the update error is given under the
  // same condition as the lines that carry the count.
  std::vector<Store> stores;
  std::error_code error;
  for (Store store : store::allCases())
    if (store::isBattlenet(store) && fs::is_directory(Bottle(store).prefix(), error))
      stores.push_back(store);
  return stores;
}

}  // namespace

// The list entries have no full stop and the closing sentence has one;
// DiagnosticsMail::contentLines tells them apart by it, so a new entry or a translation has to
// keep to that. The numbers stand in the text itself and have to be changed along with the limits
// they describe, such as CrashReports::reportDays for the 14 days.
std::vector<std::string> contents() {
  constexpr std::string_view note = "What the diagnostics file holds";
  std::vector<std::string> sentences = {
      localized("%@’s logs and the last 20 play timelines", note, {Brand::name}),
      localized("Settings, library and session files", note),
      localized("Crash reports from the last 14 days for %@, Wine and games", note, {Brand::name}),
      localized("A summary of this computer: model, system, engine, free space", note),
  };
  if (!countedBattlenets().empty())
    sentences.push_back(
        localized("How often Battle.net logged its update error (2123), as a count only", note));
  sentences.push_back(
      localized("Your name, your computer’s and devices’ names, e-mails, account IDs and "
                "passwords are masked.",
                note));
  return sentences;
}

std::string versionLine() { return std::string(Brand::version) + " (" + Brand::build + ")"; }

// Starts in the desktop folder when there is one and in the home folder otherwise. With the error
// code, a folder that can't be examined counts as missing instead of throwing.
SaveRequest saveRequest(const Date& now, const fs::path& home) {
  std::error_code error;
  const fs::path desktop = home / "Desktop";
  return SaveRequest{
      .title = localized("Export Diagnostics", "Title of the diagnostics file's save panel"),
      .suggestedName = defaultFileName(now),
      .startFolder = fs::is_directory(desktop, error) ? desktop : home,
      .extension = "zip",
      .message = localized("Saves logs and a short system summary to send with a support "
                           "request. No account details; your home folder is masked.",
                           "Message of the diagnostics file's save panel"),
  };
}

// Chooses what goes in, in archive order, without reading the files: a Member holds its open
// folder and the file's name in it, and write opens the file later. The entries under "logs/" have
// to come first, because write puts the feed state before the first name outside it. A missing
// folder or file adds nothing, and a data root that can't be opened gives an empty list.
std::vector<Member> members(const Inputs& inputs) {
  Names names{.redaction = inputs.redaction, .taken = {}};
  // write makes these four entries itself, so their names are taken from the start. A member that
  // came to the same name would be numbered, as in "summary 2.txt".
  for (const char* made : {"feeds/state.json", "registry.txt", "summary.txt", "MANIFEST.txt"})
    names.taken.insert(made);
  std::vector<Member> out;
  auto add = [&](const std::string& path, const std::shared_ptr<const FileHandle>& folder,
                 const std::string& file, Member::Reading reading = Member::Reading::masked) {
    out.push_back(Member{names.claim(path), folder, file, reading});
  };
  // The data root itself may be reached through a link (a data root on another disk).
  auto root = std::make_shared<const FileHandle>(
      ::open(inputs.dataRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!*root) return out;
  const auto logs = folderAt(root, "logs");

  // 1. The app's logs.
  if (logs)
    for (const std::string& name : namesIn(*logs))
      if (!name.starts_with('.') && isPlainLog(name) && isRegularAt(*logs, name))
        add("logs/" + name, logs, name);

  // 2. The newest game logs, newest first; equal times by name.
  if (const auto games = folderAt(logs, "games")) {
    // Each file is asked for its time once and the answer is kept beside the name. A log still
    // being written could otherwise change its time during the sort and give the comparison two
    // answers for one file.
    std::vector<std::pair<std::int64_t, std::string>> dated;
    for (const std::string& name : namesIn(*games)) {
      if (name.starts_with('.') || !isPlainLog(name)) continue;
      const auto info = statAt(*games, name);
      if (info && S_ISREG(info->st_mode)) dated.emplace_back(modifiedAt(*info), name);
    }
    std::sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    if (dated.size() > gameLogCount) dated.resize(gameLogCount);
    for (const auto& [time, name] : dated) add("logs/games/" + name, games, name);
  }

  // 4. The state files.
  for (const char* name : {"settings.json", "dxmt.conf", "sessions.json", "components.json"})
    if (isRegularAt(*root, name)) add(name, root, name);

  // 5. The engine's graphics configurations.
  if (const auto dxmt = folderAt(root, "dxmt"))
    for (const std::string& name : namesIn(*dxmt))
      if (name.ends_with(".conf") && isRegularAt(*dxmt, name)) add("dxmt/" + name, dxmt, name);

  // 6. The library, without its bookmarks.
  if (isRegularAt(*root, "library.json"))
    add("library.json", root, "library.json", Member::Reading::library);

  // 7. The newest play timelines.
  if (const auto sessions = folderAt(logs, "sessions")) {
    std::vector<std::string> timelines;
    for (const std::string& name : namesIn(*sessions))
      if (!name.starts_with('.') && name.ends_with(".json") && isRegularAt(*sessions, name))
        timelines.push_back(name);
    // The names come in byte order, so skipping from the front keeps the last ones, which are the
    // newest when names begin with their time. With 25 timelines and a limit of 20, skip is 5. The
    // comparison comes first because the subtraction is unsigned and would wrap with fewer files
    // than the limit.
    const std::size_t skip =
        timelines.size() > timelineCount ? timelines.size() - timelineCount : 0;
    for (std::size_t i = skip; i < timelines.size(); ++i)
      add("sessions/" + timelines[i], sessions, timelines[i]);
  }

  // 8. The newest performance capture, dated by its summary.
  if (const auto perf = folderAt(logs, "perf")) {
    // Pairs compare by time and then by name, so of two captures with equal times the later name
    // wins. A folder without a regular summary.json has no date and is passed over, even when it
    // holds frames.
    std::optional<std::pair<std::int64_t, std::string>> newest;
    for (const std::string& name : namesIn(*perf)) {
      if (name.starts_with('.')) continue;
      const auto capture = folderAt(perf, name);
      if (!capture) continue;
      const auto info = statAt(*capture, "summary.json");
      if (!info || !S_ISREG(info->st_mode)) continue;
      const std::pair<std::int64_t, std::string> candidate{modifiedAt(*info), name};
      if (!newest || candidate >= *newest) newest = candidate;
    }
    if (newest) {
      // The folder is opened again by its name and may be gone by now, which the null check in the
      // loop covers.
      const auto capture = folderAt(perf, newest->second);
      for (const char* file : {"summary.json", "frames.log"})
        if (capture && isRegularAt(*capture, file))
          add("perf/" + newest->second + "/" + file, capture, file);
    }
  }
  return out;
}

// Goes through the registry text line by line and keeps the values of certain sections, plus a few
// named values wherever they stand. A section's header is written once, before its first kept
// value, and a section without one leaves no trace. From the lines [Software\\Wine\\Mac Driver],
// #time=1 and "RetinaMode"="y" the first and the third remain. Comparisons are made in lower case,
// while the output keeps the spelling of the input.
std::string macDriverLines(std::string_view userReg) {
  // These have to be in lower case, because the line is lowered before it is compared; a name with
  // a capital letter would never match.
  static const std::vector<std::string> valueNames = {"logpixels",    "defaultconnectionsettings",
                                                      "defaultinput", "defaultvoiceinput",
                                                      "browsers",     "microsoft yahei"};
  auto lower = [](std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
  };
  std::vector<std::string> written;
  bool driverSection = false;
  std::optional<std::string> header;
  bool headerWritten = false;
  // Set while the last kept line ended in a backslash. The registry file then carries the value on
  // in the next line, which has no name of its own and would be dropped without this.
  bool continues = false;
  std::size_t at = 0;
  while (at <= userReg.size()) {
    std::size_t end = at;
    while (end < userReg.size() && userReg[end] != '\n' && userReg[end] != '\r') ++end;
    const std::string_view line = userReg.substr(at, end - at);
    at = end + 1;
    if (end >= userReg.size()) at = userReg.size() + 1;
    // Both \n and \r end a line, so a \r\n leaves an empty piece between them. It is passed over
    // without touching `continues`; otherwise a value that runs over several lines would break off
    // after its first.
    if (line.empty()) continue;
    if (line.front() == '[') {
      // The header is only remembered for now, as it isn't known yet whether a value under it will
      // be kept. A new section also ends a value that was being continued.
      header = std::string(line);
      headerWritten = false;
      continues = false;
      const std::string section = lower(line);
      driverSection = false;
      // The display drivers' sections, top-level or a program's own: the Mac driver's, and
      // on Linux the X11 driver's.
      for (std::string_view driver : {"mac driver]", "x11 driver]"}) {
        // The closing bracket belongs to the driver's name here, so the driver's subsections don't
        // match. The second form is a program's own driver section, such as
        // [software\\wine\\appdefaults\\game.exe\\x11 driver].
        driverSection = driverSection ||
                        section.starts_with("[software\\\\wine\\\\" + std::string(driver)) ||
                        (section.starts_with("[software\\\\wine\\\\appdefaults\\\\") &&
                         section.find("\\\\" + std::string(driver)) != std::string::npos);
      }
      // And the keys the app writes into every bottle itself.
      for (std::string_view own : {"[software\\\\wine\\\\drivers\\\\winepulse.drv",
                                   "[software\\\\wine\\\\fonts\\\\replacements]"})
        driverSection = driverSection || section.starts_with(own);
      // A program's own section (large-address-aware), not its subsections.
      constexpr std::string_view programs = "[software\\\\wine\\\\appdefaults\\\\";
      if (section.starts_with(programs)) {
        // The name is what stands between the prefix and the bracket. "game.exe" is a program's
        // own section and counts; with \\dlloverrides after it, the name holds a backslash and
        // this rule doesn't take it. Without a closing bracket the name is empty and doesn't count
        // either.
        const std::size_t close = section.find(']');
        const std::string_view name = std::string_view(section).substr(
            programs.size(), close == std::string::npos ? 0 : close - programs.size());
        driverSection = driverSection || (!name.empty() && name.find('\\') == std::string::npos);
      }
      continue;
    }
    bool taken = continues;
    // In a wanted section everything is kept but the lines that begin with "#", such as the
    // section's #time line.
    if (!taken && driverSection) taken = line.front() != '#';
    if (!taken && !driverSection) {
      // Elsewhere a line has to be one of the named values. The closing quote and the equals sign
      // are part of the comparison, so "LogPixels"= is taken and "LogPixelsX"= is not.
      const std::string text = lower(line);
      for (const std::string& name : valueNames)
        if (text.starts_with("\"" + name + "\"=")) taken = true;
    }
    if (!taken) {
      continues = false;
      continue;
    }
    if (header && !headerWritten) {
      written.push_back(*header);
      headerWritten = true;
    }
    written.emplace_back(line);
    continues = line.back() == '\\';
  }
  std::string out;
  for (std::size_t i = 0; i < written.size(); ++i) out += (i ? "\n" : "") + written[i];
  return out;
}

// Gives one block for each bottle whose user.reg can be read. "(nothing set)" tells a bottle
// without kept values from one that could not be read, which has no block at all. Each block ends
// in a newline and another one joins them, so a blank line stands between two. With no block the
// result is none, and the archive then has no registry.txt. The text is not masked yet; write does
// that.
std::optional<std::string> registryExtracts(const fs::path& bottles) {
  std::error_code error;
  std::optional<FileHandle> folder = OwnFile::openFolder(bottles, error);
  if (!folder) return std::nullopt;
  std::vector<std::string> blocks;
  for (const std::string& name : namesIn(*folder)) {
    if (name.starts_with('.')) continue;
    std::optional<FileHandle> bottle = OwnFile::openFolderAt(*folder, name, error);
    if (!bottle) continue;
    std::optional<std::string> text =
        OwnFile::readTextAt(*bottle, "user.reg", 64 * 1024 * 1024, error);
    if (!text) continue;
    const std::string lines = macDriverLines(lossyUTF8(*text));
    blocks.push_back("# " + name + "/user.reg\n" + (lines.empty() ? "(nothing set)" : lines) +
                     "\n");
  }
  if (blocks.empty()) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < blocks.size(); ++i) out += (i ? "\n" : "") + blocks[i];
  return out;
}

// Tells how much each subfolder holds and nothing of what is in it. A file counts even when it
// can't be read, but then adds no lines. Lines are counted by their newlines, so a single file
// with "a\nb" gives "1 file, 1 line".
std::vector<std::string> inputStats(const fs::path& folder) {
  std::vector<std::string> lines;
  std::error_code error;
  std::optional<FileHandle> input = OwnFile::openFolder(folder, error);
  if (!input) return lines;
  auto plural = [](std::int64_t count, const std::string& word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
  };
  for (const std::string& name : namesIn(*input)) {
    if (name.starts_with('.')) continue;
    std::optional<FileHandle> inner = OwnFile::openFolderAt(*input, name, error);
    if (!inner) continue;
    std::int64_t files = 0;
    std::int64_t newlines = 0;
    for (const std::string& file : namesIn(*inner)) {
      if (file.starts_with('.')) continue;
      ++files;
      if (auto text = OwnFile::readTextAt(*inner, file, 64 * 1024 * 1024, error))
        newlines += std::count(text->begin(), text->end(), '\n');
    }
    lines.push_back("Input stats, " + name + ": " + plural(files, "file") + ", " +
                    plural(newlines, "line"));
  }
  return lines;
}

// None when the folder, the manifest or its JSON object can't be had, and the summary then leaves
// the line out. A manifest without a version still gives facts, which the summary shows as
// "version ?".
std::optional<RuntimeFacts> runtimeFacts(const fs::path& engine) {
  std::error_code error;
  const std::optional<FileHandle> folder = OwnFile::openFolder(engine, error);
  if (!folder) return std::nullopt;
  const std::optional<std::string> text =
      OwnFile::readTextAt(*folder, RuntimeManifest::fileName, RuntimeManifest::maxFileBytes, error);
  if (!text) return std::nullopt;
  const std::optional<nlohmann::json> document = JSONRead::object(*text);
  if (!document) return std::nullopt;
  return RuntimeFacts{.version = JSONRead::text(JSONRead::member(*document, "version"))};
}

// Goes through the bottle's Steam libraries in their listed order and takes the first manifest
// that names a build; one with an empty build ID doesn't end the search. For the app ID 100 the
// file is steamapps/appmanifest_100.acf in a library.
std::optional<std::string> steamBuild(std::int64_t appID, const fs::path& bottle) {
  const std::string name = "appmanifest_" + std::to_string(appID) + ".acf";
  for (const SteamDiscovery::Library& library : SteamDiscovery::readLibraries(bottle)) {
    if (!library.url) continue;
    const auto manifest = SteamDiscovery::Manifest::read(
        SteamDiscovery::steamItem(*library.url, {"steamapps", name}));
    if (manifest && !manifest->buildID.empty()) return manifest->buildID;
  }
  return std::nullopt;
}

// At most eight displays get a line, however many are passed in. A rate of 59.94 is shown as 59,
// as in "Display 1 (main): 2560×1440 px, 59 Hz".
std::vector<std::string> displayLines(const std::vector<OnlineDisplay>& displays) {
  std::vector<std::string> lines;
  // Whole numbers, the fraction cut off.
  auto whole = [](double value) { return std::to_string(static_cast<std::int64_t>(value)); };
  for (const OnlineDisplay& display : displays) {
    if (lines.size() == 8) break;
    lines.push_back("Display " + std::to_string(display.id) + (display.isMain ? " (main)" : "") +
                    ": " + std::to_string(display.pixelWidth) + "\u00D7" +
                    std::to_string(display.pixelHeight) + " px, " + whole(display.refreshHz) +
                    " Hz");
  }
  return lines;
}

namespace {

// Works on its own copy, so sorting doesn't disturb the caller's list. The same items give the
// same text in whatever order they come: b and a give ["a", "b"], and an empty list gives [].
std::string quotedList(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", \"" : "\"") + items[i] + "\"";
  return out + "]";
}

// The data folder may not be there yet, while the file system and the free space can be read only
// from a path that exists. So the search climbs to the nearest existing parent, which shows the
// volume the folder would be made on. It ends at the root, which is its own parent.
std::string dataFolderLine(const fs::path& root) {
  std::error_code error;
  fs::path existing = root;
  while (!fs::exists(existing, error) && existing.has_parent_path() &&
         existing.parent_path() != existing)
    existing = existing.parent_path();
  std::vector<std::string> parts;
  const std::optional<VolumeFacts> volume = SystemFacts::volume(existing);
  parts.push_back(volume && volume->fileSystem ? *volume->fileSystem : "unknown volume");
  if (volume) parts.push_back(volume->caseSensitive ? "case-sensitive" : "case-insensitive");
  const fs::space_info space = fs::space(existing, error);
  // A failed reading leaves this part out; a figure of zero would read as a full disk.
  if (!error)
    parts.push_back(ByteCount::fileText(static_cast<std::int64_t>(space.available)) + " free");
  std::string line = "Data folder: " + root.string() + " (";
  for (std::size_t i = 0; i < parts.size(); ++i) line += (i ? ", " : "") + parts[i];
  line += ")";
  if (fs::is_symlink(root, error)) line += ", a link to " + fs::read_symlink(root, error).string();
  // symlink_status looks at the link itself, so a link whose target is gone is described as a link
  // and not as "not created yet".
  if (!fs::exists(fs::symlink_status(root, error))) line += ", not created yet";
  return line;
}

// How hot the machine runs in the kernel's words: the trip points of its thermal zones.
std::string heatText(PowerState::Thermal thermal) {
  switch (thermal) {
    case PowerState::Thermal::nominal:
      return "thermal zones below their trip points";
    case PowerState::Thermal::fair:
      return "a thermal zone past its passive trip point";
    case PowerState::Thermal::serious:
      return "a thermal zone past its hot trip point";
    case PowerState::Thermal::critical:
      return "a thermal zone past its critical trip point";
  }
  // Only a value outside the enumerators gets here. The switch has no default, so a compiler can
  // warn when a new enumerator isn't handled.
  return "thermal zones below their trip points";
}

// Only what was read: without a power supply that tells its state there is no source to
// tell, without power-profiles-daemon no profile, without a thermal zone no heat.
std::string powerLine(const SystemFacts::PowerReading& power) {
  // onBattery is optional: the first test asks whether the state was read at all, the second what
  // it says. On battery with the profile on, the result is "Power: battery, power-saver profile
  // on".
  std::string line = std::string("Power: ") + (!power.onBattery   ? "source unknown"
                                               : *power.onBattery ? "battery"
                                                                  : "plugged in");
  if (power.powerSaver)
    line += std::string(", power-saver profile ") + (*power.powerSaver ? "on" : "off");
  if (power.thermal) line += ", " + heatText(*power.thermal);
  return line;
}

}  // namespace

// Builds the text of summary.txt line by line and unmasked: whoever calls it has to scrub the
// result, as write does. It takes nothing from the model directly; games, running programs and the
// engine in use come in through inputs.facts. A function set in inputs.readings replaces the
// reading of the machine for memory, power or displays.
std::string summary(const Inputs& inputs) {
  const fs::path& root = inputs.dataRoot;
  const Preferences settings = Preferences::load();
  std::vector<std::string> lines;
  lines.push_back(std::string(Brand::name) + " " + versionLine());
  const std::string distribution = SystemFacts::distribution();
  lines.push_back("Linux " + SystemFacts::kernelRelease() +
                  (distribution.empty() ? std::string() : ", " + distribution));
  const std::string cpu = SystemFacts::cpuBrand();
  // Rounded as the run reports and the computer check round it, so every text of this
  // machine names the same size.
  const std::uint64_t memory =
      inputs.readings.memory ? inputs.readings.memory() : SystemFacts::physicalMemory();
  lines.push_back("Computer: " + SystemFacts::machine() + ", " + (cpu.empty() ? "?" : cpu) + ", " +
                  std::to_string(MacCheckProbe::gigabytes(memory)) + " GB memory");
  lines.push_back(
      powerLine(inputs.readings.power ? inputs.readings.power() : SystemFacts::powerReading()));
  const std::optional<EngineRelease> chosen =
      EngineRelease::choose(settings, EngineRelease::known());
  const std::optional<std::string>& running = inputs.facts.engineInUse;
  lines.push_back("Engine chosen: " + (chosen ? chosen->title + " (" + chosen->id + ")" : "none") +
                  "; running: " + running.value_or("not installed"));
  // The running engine's name becomes part of a path here, so it first has to pass as a version
  // name. Anything else gets no runtime.json line.
  if (running && RuntimeFolder::isVersionName(*running))
    if (const std::optional<RuntimeFacts> facts = runtimeFacts(root / "runtimes" / *running))
      lines.push_back("runtime.json: version " + facts->version.value_or("?"));
  const RuntimeFolder runtimes(root / "runtimes", RuntimeFolder::defaultMove,
                               RuntimeFolder::moveToTrash, RuntimeFolder::defaultEnginesRunning);
  std::string onDisk;
  for (const RuntimeFolder::Installed& engine : runtimes.installed())
    onDisk += (onDisk.empty() ? "" : ", ") + engine.version + " (" +
              ByteCount::fileText(DiskSpace::allocatedSize(engine.url)) + ")";
  lines.push_back("Engines on disk: " + (onDisk.empty() ? std::string("none") : onDisk));
  lines.push_back(dataFolderLine(root));
  for (std::string& line :
       displayLines(inputs.readings.displays ? inputs.readings.displays() : onlineDisplays()))
    lines.push_back(std::move(line));
  for (Store store : store::allCases()) {
    const Bottle bottle(store);
    const bool ready = bottle.isReady();
    // The China region is listed only where its environment is ready. Every other store gets its
    // line even when the environment is missing.
    if (store::battlenetRegion(store) == BattlenetRegion::china && !ready) continue;
    lines.push_back(store::title(store) + ": environment " + (ready ? "ready" : "missing") +
                    ", client " + (bottle.hasStoreClient() ? "installed" : "missing"));
  }
  for (Store store : countedBattlenets()) {
    const Bottle bottle(store);
    lines.push_back(BattleNetAgentLog::summary(BattleNetAgentLog::scan(bottle.prefix()), store));
  }
  // The order of the cases matters: a proxy that the computer finds by itself applies to every
  // bottle, whatever the player's list says. Only without one does the list count, and an empty
  // list means direct connections.
  if (NetworkProxy::macFindsProxy()) {
    lines.push_back("Network proxy: found automatically in every bottle, as this computer does");
  } else if (settings.proxyAutoDetect.empty()) {
    lines.push_back("Network proxy: direct connection in every bottle");
  } else {
    std::string ids;
    for (const std::string& id : settings.proxyAutoDetect) ids += (ids.empty() ? "" : ", ") + id;
    lines.push_back("Network proxy: found automatically in " + ids + ", direct elsewhere");
  }
  lines.push_back(ControllerMapping::summary(settings.playStationAsXbox));
  for (const SummaryFacts::Installed& game : inputs.facts.installed) {
    std::string line = "Installed: " + game.title;
    // A catalog game is named by its title alone; another one also gets its ID in brackets. With a
    // build found, the line reads like "Installed: Title (id), Steam build 123".
    if (!game.fromCatalog) line += " (" + game.id + ")";
    if (game.steamAppID)
      if (auto build = steamBuild(*game.steamAppID, root / "bottles" / game.bottle))
        line += ", Steam build " + *build;
    lines.push_back(line);
  }
  for (std::string& line : inputStats(root / "logs" / "input")) lines.push_back(std::move(line));
  lines.push_back("Running: games " + quotedList(inputs.facts.runningGames) + ", stores " +
                  quotedList(inputs.facts.runningStores));
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Chooses the members itself and leaves the work to the other overload, which takes a ready list.
void write(const Inputs& inputs, const fs::path& destination, std::stop_token stop) {
  write(inputs, members(inputs), destination, std::move(stop));
}

// Builds the archive under a hidden name in the staging folder and moves it to the destination
// only when it is complete, so an export that fails or is stopped while the archive is being made
// leaves no half file under the chosen name. A file already there is replaced. The call returns
// when the file is in place; a stop comes out as CancellationError, and other failures are logged
// and come out as an OmbrelError with a text for the player.
void write(const Inputs& inputs, const std::vector<Member>& members, const fs::path& destination,
           std::stop_token stop) {
  fs::path staged;
  FileHandle staging;
  std::string stagedName;
  try {
    // The archive is made, moved and removed through the held staging folder: a link put in
    // its place is refused, never written through.
    {
      std::error_code error;
      std::optional<FileHandle> held =
          Paths::ownFolder(inputs.staging, OwnFile::Create::yes, error);
      if (!held)
        throw fs::filesystem_error("The staging folder is not the app's own", inputs.staging,
                                   error);
      staging = std::move(*held);
    }
    // The random part keeps exports that run at the same time apart. Should the name exist all the
    // same, O_EXCL makes the open fail instead of writing into that file.
    stagedName = ".diagnostics-" + UUID::random().lowercasedText() + ".zip";
    staged = inputs.staging / stagedName;
    std::unique_ptr<archive, ArchiveCloser> handle(archive_write_new());
    if (archive_write_set_format_zip(handle.get()) != ARCHIVE_OK) fail(handle.get(), "format");
    // Private to the player until it is handed over.
    const int fd =
        ::openat(staging.fd(), stagedName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), staged.string());
    if (archive_write_open_fd(handle.get(), fd) != ARCHIVE_OK) {
      ::close(fd);
      fail(handle.get(), "open");
    }
    // The bundle folder is named after the chosen file, masked like every other name.
    std::string bundle = inputs.redaction.scrub(destination.stem().string());
    // An empty name would give the entries a leading slash, and "." or ".." would not unpack into
    // a folder of their own, so these get a fixed name. A destination of Report.zip gives the
    // folder "Report".
    if (bundle.empty() || bundle == "." || bundle == "..") bundle = "Diagnostics";
    std::vector<std::string> manifest;
    std::set<std::string> used;
    // A name is noted only after its entry was written, so MANIFEST.txt lists what the archive
    // holds and not the members that could not be read. Names are noted without the bundle folder.
    // `used` is kept for the numbering of the crash reports.
    auto enter = [&](const std::string& name, const std::string& text) {
      addText(handle.get(), bundle + "/" + name, text, inputs.now);
      manifest.push_back(name);
      used.insert(name);
    };
    // Asked before each member and between the larger steps, so a stop takes effect at the next of
    // these points and not in the middle of a file.
    auto checkStop = [&] {
      if (stop.stop_requested()) throw CancellationError();
    };
    bool feedEntered = false;
    for (const Member& member : members) {
      checkStop();
      // The feed state goes between the game logs and the state files.
      if (!feedEntered && !member.name.starts_with("logs/")) {
        feedEntered = true;
        if (inputs.feedState)
          if (std::optional<std::string> state = inputs.feedState())
            enter("feeds/state.json", inputs.redaction.scrub(lossyUTF8(*state)));
      }
      if (!member.folder) continue;
      std::error_code error;
      // The file is opened only now, through the folder held since the members were chosen. A log
      // that was renamed or deleted in the meantime is passed over and doesn't fail the export.
      std::optional<FileHandle> file = OwnFile::openAt(*member.folder, member.file, {}, error);
      if (!file) continue;
      std::optional<std::string> text;
      if (member.reading == Member::Reading::library) {
        // The library is parsed as one document and so isn't cut at a line like the other
        // structured files; its limit is sixteen times theirs. The bookmarks go first, while the
        // text is still JSON as it was saved, and the masking follows.
        if (auto bytes = readAt(file->fd(), 0, headBytes * 16))
          text = inputs.redaction.scrub(libraryWithoutBookmarks(*bytes));
      } else {
        text = maskedText(*file, member.file, inputs.redaction);
      }
      if (text) enter(member.name, *text);
    }
    // When no member lies outside "logs/", the loop never came to the feed state's place, and it
    // is entered here. The flag keeps it from going in twice.
    if (!feedEntered && inputs.feedState)
      if (std::optional<std::string> state = inputs.feedState())
        enter("feeds/state.json", inputs.redaction.scrub(lossyUTF8(*state)));
    checkStop();
    if (auto registry = registryExtracts(inputs.dataRoot / "bottles"))
      enter("registry.txt", inputs.redaction.scrub(*registry));
    checkStop();
    // Crash reports: their names are masked as well, and never take a name already used.
    Names crashNames{.redaction = inputs.redaction, .taken = used};
    // collect returns texts that are already capped and masked, but paths that are not. So the
    // text is entered as it comes, and only the name goes through claim.
    for (const CrashReports::Copy& copy : CrashReports::collect(
             inputs.now, inputs.crashReports, inputs.dataRoot / "logs" / "metrickit",
             inputs.dataRoot / "runtimes", inputs.redaction)) {
      checkStop();
      enter(crashNames.claim(copy.path), copy.text);
    }
    checkStop();
    enter("summary.txt", inputs.redaction.scrub(summary(inputs)));
    // The list names itself too, so it is complete, and the number of files logged at the end
    // includes it. It is sorted by name and doesn't show the order of the entries in the archive.
    manifest.push_back("MANIFEST.txt");
    std::sort(manifest.begin(), manifest.end());
    std::string listing;
    for (const std::string& name : manifest) listing += name + "\n";
    addText(handle.get(), bundle + "/MANIFEST.txt", listing, inputs.now);
    // Closing writes the zip's central directory, which programs need to open the archive, so it
    // has to come before fsync. fsync in turn comes before the move, so that the chosen name
    // doesn't stand for data that isn't on the disk yet.
    if (archive_write_close(handle.get()) != ARCHIVE_OK) {
      ::close(fd);
      fail(handle.get(), "close");
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0)
      throw std::system_error(errno, std::generic_category(), staged.string());
    // The last point where a stop counts. From here on the archive is put in place even if one is
    // asked for.
    checkStop();
    // Same volume: a rename. Across volumes the copy is written beside the chosen name,
    // synced and renamed over it, so a copy that fails leaves that name as it was.
    // The destination's folder is held too: the data root's (Send Diagnostics) through its row.
    std::error_code moved;
    // The destination's folder is not created when it is missing; the export fails instead.
    const std::optional<FileHandle> into =
        Paths::heldFolder(destination.parent_path(), OwnFile::Create::no, moved);
    if (!into)
      throw fs::filesystem_error("Couldn’t open the archive’s folder", destination.parent_path(),
                                 moved);
    const std::string name = destination.filename().string();
    // failures.move can stand in for the rename: a non-zero errno value from it skips the real
    // call and is handled as if the rename had failed with it. Returning EXDEV leads into the copy
    // below even on a single volume.
    if (const int failed = inputs.failures.move ? inputs.failures.move(destination) : 0)
      moved.assign(failed, std::generic_category());
    else if (::renameat(staging.fd(), stagedName.c_str(), into->fd(), name.c_str()) != 0)
      moved.assign(errno, std::generic_category());
    // Only a move across volumes is answered with a copy; any other error goes to the branch
    // below. The staged file is opened again for reading, because its first descriptor was for
    // writing only and is closed by now. The copy holds the whole archive in memory.
    if (moved == std::errc::cross_device_link) {
      const FileHandle archived(::openat(staging.fd(), stagedName.c_str(), O_RDONLY | O_CLOEXEC));
      struct stat status {};
      if (!archived || ::fstat(archived.fd(), &status) != 0)
        throw std::system_error(errno, std::generic_category(), staged.string());
      const std::optional<std::string> bytes =
          readAt(archived.fd(), 0, static_cast<std::size_t>(status.st_size));
      if (!bytes) throw std::system_error(errno, std::generic_category(), staged.string());
      AtomicWrite::writeAt(*into, name, *bytes,
                           {.access = AtomicWrite::Access::ownerOnly,
                            .failStep = [copy = inputs.failures.copy, destination](
                                            AtomicWrite::Step step, const fs::path&) {
                              return copy ? copy(step, destination) : 0;
                            }});
      std::error_code removed;
      // A rename takes the staged name away, but a copy leaves it behind, so it has to be removed
      // here.
      if (!OwnFile::removeAt(staging, stagedName, removed))
        throw fs::filesystem_error("Couldn’t remove the staged archive", staged, removed);
    } else if (moved) {
      throw fs::filesystem_error("Couldn’t move the archive into place", staged, destination,
                                 moved);
    }
    Log::info("diagnostics", "export.done",
              {{"files", static_cast<std::int64_t>(manifest.size())}});
  } catch (...) {
    std::error_code ignored;
    // Comes before the error is sorted, so no kind of failure leaves the staged file behind
    // knowingly. The name may not have been made yet, and the result of the removal is ignored, as
    // the first failure is the one to report.
    if (staging) OwnFile::removeAt(staging, stagedName, ignored);
    try {
      // Thrown again at once so that its type picks the answer. A stop is no failure and goes on
      // without a log line. A step that timed out is logged and keeps its own error. Other
      // exceptions of the standard kind are logged with their cause and replaced by one general
      // message, so paths and system texts don't reach the player.
      throw;
    } catch (const CancellationError&) {
      throw CancellationError();
    } catch (const OmbrelError& error) {
      Log::error("diagnostics", "export.failed", {{"error", error.what()}});
      if (error.code() == IssueCode::stepTimedOut) throw;
      throw OmbrelError("Couldn’t save the diagnostics file.", IssueCode::diagnosticsFailed);
    } catch (const std::exception& error) {
      Log::error("diagnostics", "export.failed", {{"error", error.what()}});
      throw OmbrelError("Couldn’t save the diagnostics file.", IssueCode::diagnosticsFailed);
    }
  }
}

}  // namespace Diagnostics

namespace {

// The activity of both ways to the diagnostics file.
std::string collectingTitle() { return localized("Collecting diagnostics", "An activity's title"); }

}  // namespace

// These functions hold no state of their own, so the model's set can be copied into a task, as
// exportDiagnostics and emailSupport do. The model's `diagnostics` can also hold others in their
// place.
DiagnosticsServices DiagnosticsServices::live() {
  DiagnosticsServices services;
  // Empty: the model asks its file picker for the place.
  services.inputs = [] { return Diagnostics::standardInputs(); };
  services.write = [](const Diagnostics::Inputs& inputs, const fs::path& to, std::stop_token stop) {
    Diagnostics::write(inputs, to, stop);
  };
  services.openFolder = [](const fs::path& folder) { return AppModel::openNow(folder); };
  // Without the app's draft opener, the archive is at least shown.
  services.sendMail = [](const DiagnosticsMail&, const fs::path& zip) {
    return Handover{.drafted = false, .shown = AppModel::revealNow({zip})};
  };
  return services;
}

Issue DiagnosticsServices::notShownIssue(const fs::path& zip, bool drafted) {
  Issue issue = AppModel::notShownIssue(zip, AppModel::Shown::selected);
  // The values fill the %@ marks in order: the file's name, then its folder, and in the second
  // text the support address after them. A new wording has to keep that order.
  const std::vector<std::string> place = {zip.filename().string(), zip.parent_path().string()};
  if (drafted) {
    issue.message = localized(
        "Your mail app has a draft to support. Attach the diagnostics file “%@” to it, from the "
        "folder “%@”.",
        "Where the diagnostics file for a support mail is", place);
  } else {
    issue.title = localized("No mail app or file manager opened", "Title of a card");
    std::vector<std::string> values = place;
    values.emplace_back(Brand::supportAddress);
    issue.message =
        localized("The diagnostics file “%@” is in the folder “%@”. Attach it to an e-mail to %@.",
                  "Where the diagnostics file for a support mail is", values);
  }
  return issue;
}

namespace Diagnostics {

// Copies what the summary needs out of the model before the task starts, so the task doesn't read
// live state. Games that aren't installed are left out. Without a current view the engine stays
// unset, which the summary shows as "not installed".
SummaryFacts factsOf(AppModel& model) {
  SummaryFacts facts;
  for (const Game& game : model.library->games()) {
    if (!game.isInstalled()) continue;
    facts.installed.push_back(SummaryFacts::Installed{game.title, game.id.rawValue,
                                                      game.origin == Origin::catalog,
                                                      game.steamAppID, game.bottle.rawValue()});
  }
  for (const std::string& id : model.running->games) facts.runningGames.push_back(id);
  for (Store store : model.running->clients) facts.runningStores.push_back(store::title(store));
  if (const auto view = model.currentView()) facts.engineInUse = view->engine.version;
  return facts;
}

}  // namespace Diagnostics

// Asks for a place first and starts the task only once there is an answer. The model is held
// weakly meanwhile, so an open dialog doesn't keep it alive.
void AppModel::exportDiagnostics() {
  assertMain();
  if (isDemo) return;
  std::weak_ptr<AppModel> weak = weak_from_this();
  const Diagnostics::SaveRequest request =
      Diagnostics::saveRequest(setup_.now(), UserFolders::shared()->home());
  auto choose = diagnostics.chooseDestination;
  // A chooser set in the services goes first; without one the request is passed on to the app's
  // file picker. The closure captures the picker and not the model.
  if (!choose) {
    choose = [picker = filePicker](const Diagnostics::SaveRequest& asked,
                                   FilePicker::Answer answer) {
      FilePicker::Request save;
      save.kind = FilePicker::Request::Kind::save;
      save.startFolder = asked.startFolder;
      save.message = asked.message;
      save.name = asked.suggestedName;
      picker->choose(save, std::move(answer));
    };
  }
  choose(request, [weak](std::optional<fs::path> chosen) {
    auto model = weak.lock();
    // A closed dialog gives no path, and the export ends here without a message, as it does when
    // the model is gone.
    if (!model || !chosen || chosen->empty()) return;
    const DiagnosticsServices services = model->diagnostics;
    const fs::path destination = *chosen;
    // Taken after the choice, since the dialog can stay open for long and games may have started
    // or ended in that time.
    const Diagnostics::SummaryFacts facts = Diagnostics::factsOf(*model);
    TaskRunner::Options options;
    options.cancellable = true;
    auto work = [services, destination,
                 facts](TaskRunner::Context& context) -> std::optional<TaskEnd> {
      // The inputs are made inside the task, so the time and the redaction are those of the moment
      // the work begins. The facts gathered from the model are then put in, as inputs() can't know
      // them.
      Diagnostics::Inputs inputs = services.inputs();
      inputs.facts = facts;
      services.write(inputs, destination, context.stop);
      // The work doesn't run on the main thread, so showing the finished file is handed over to
      // it.
      onMain(context.model, context.stop,
             [destination](AppModel& self) { self.revealInFinder(destination); });
      return std::nullopt;
    };
    model->runner().runTask(collectingTitle(), ActivityItem::Scope::app(), work, options);
  });
}

// Gives the name that begins the mail's subject: the store's or the game's title. An issue of
// neither kind, or a game the view doesn't know, gives none, and make then uses the app's name.
std::optional<std::string> DiagnosticsMail::sender(const ActivityItem::Scope& scope,
                                                   const ViewState& view) {
  if (const Store* store = scope.storeValue()) return store::title(*store);
  if (const std::string* gameID = scope.gameID()) {
    if (const GameItem* game = view.game(*gameID)) return game->title;
  }
  return std::nullopt;
}

std::vector<std::string> DiagnosticsMail::contentLines() {
  std::vector<std::string> lines;
  // An entry that ends in a full stop is a sentence and stands alone; the others become list items
  // with a dash.
  for (const std::string& entry : Diagnostics::contents())
    lines.push_back(entry.ends_with(".") ? entry : "- " + entry);
  return lines;
}

// With "Steam" as the sender, the subject is "Steam: " and the issue's title. The body is joined
// first and scrubbed as a whole, so the issue's own text is masked together with the rest.
DiagnosticsMail DiagnosticsMail::make(const Issue& issue, const std::optional<std::string>& sender,
                                      const std::string& version, const Redaction& redaction) {
  const std::string heading = localized(intro, "Before the list of a support mail's file");
  // The empty lines at the top leave room for the player's own words above the issue.
  std::vector<std::string> lines = {"", "", "", issue.title, issue.message, "", heading};
  for (std::string& line : contentLines()) lines.push_back(std::move(line));
  lines.push_back("");
  lines.push_back(std::string(Brand::name) + " " + version);
  lines.push_back("");
  std::string body;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) body += '\n';
    body += lines[i];
  }
  return DiagnosticsMail{.subject = sender.value_or(std::string(Brand::name)) + ": " + issue.title,
                         .body = redaction.scrub(body)};
}

namespace DiagnosticsMailer {

fs::path folder() { return Paths::tmp() / "diagnostics"; }

// Clears out the archives of earlier mails, so they don't pile up in a folder the player doesn't
// see. Only regular files ending in .zip go, and one that can't be removed is left without failing
// the mail. The returned path is only a name; write creates the file.
fs::path prepareFolder(const fs::path& where, const std::string& fileName) {
  // A link in the folder's place would have the clean-up delete the player's archives.
  std::error_code error;
  const std::optional<FileHandle> folder = Paths::ownFolder(where, OwnFile::Create::yes, error);
  if (!folder)
    throw fs::filesystem_error("The diagnostics folder is not the app's own", where, error);
  for (const OwnFile::FolderEntry& entry : OwnFile::entries(*folder)) {
    if (entry.kind != OwnFile::FolderEntry::Kind::file || !entry.name.ends_with(".zip")) continue;
    std::error_code ignored;
    OwnFile::removeAt(*folder, entry.name, ignored);
  }
  return where / fileName;
}

}  // namespace DiagnosticsMailer

// Goes the way of exportDiagnostics without the dialog: the archive is written to the app's own
// folder and handed to the mail service. The mail's text and the facts are made here on the main
// thread and copied into the task, so later changes of the view don't alter them.
void AppModel::emailSupport(const Issue& issue) {
  assertMain();
  if (isDemo) return;
  const std::shared_ptr<const ViewState> shown = currentView();
  const DiagnosticsMail mail = DiagnosticsMail::make(
      issue, shown ? DiagnosticsMail::sender(issue.scope, *shown) : std::nullopt,
      Diagnostics::versionLine(), Redaction::current());
  const DiagnosticsServices services = diagnostics;
  const Diagnostics::SummaryFacts facts = Diagnostics::factsOf(*this);
  const std::string fileName = Diagnostics::defaultFileName(setup_.now());
  TaskRunner::Options options;
  options.cancellable = true;
  std::weak_ptr<AppModel> weak = weak_from_this();
  // Runs the whole method again, so a second try has fresh facts and a new file name. The weak
  // pointer keeps the stored retry from holding the model alive.
  options.retry = [weak, issue] {
    if (auto model = weak.lock()) model->emailSupport(issue);
  };
  auto work = [services, facts, fileName,
               mail](TaskRunner::Context& context) -> std::optional<TaskEnd> {
    // Has to come before the archive is written, as the clean-up would delete the new archive as
    // well.
    const fs::path zip = DiagnosticsMailer::prepareFolder(DiagnosticsMailer::folder(), fileName);
    Diagnostics::Inputs inputs = services.inputs();
    inputs.facts = facts;
    services.write(inputs, zip, context.stop);
    // Many desktops have no program for mail addresses, and some no file manager: the player
    // is told what opened, and where the file is when no window shows it.
    const DiagnosticsServices::Handover handed =
        services.sendMail ? services.sendMail(mail, zip) : DiagnosticsServices::Handover{};
    // Three outcomes follow. When no window shows the file, the task ends with an issue that names
    // its place, whether or not a draft was made. With both a draft and a window there is nothing
    // to add. With a window but no draft, the finished activity says that no mail app opened.
    if (!handed.shown)
      return TaskEnd{.title = std::nullopt,
                     .action = std::nullopt,
                     .issue = DiagnosticsServices::notShownIssue(zip, handed.drafted)};
    if (handed.drafted) return std::nullopt;
    return TaskEnd{
        .title = localized(DiagnosticsServices::noMailAppTitle, "A finished activity's title"),
        .action = std::nullopt};
  };
  runner().runTask(collectingTitle(), ActivityItem::Scope::app(), work, options);
}

void AppModel::showLogs() {
  assertMain();
  if (isDemo) return;
  try {
    Paths::createFolders();
  } catch (const std::exception&) {
    // The folder is opened all the same.
  }
  const fs::path logs = Paths::logs();
  // The closure has its own copies of the opener and the path, so it doesn't need the model. An
  // empty opener counts as one that failed to open the folder.
  showThroughFileManager([open = diagnostics.openFolder, logs] { return open && open(logs); }, logs,
                         Shown::opened);
}

}  // namespace ombrel
