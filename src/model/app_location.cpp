/*
 * Finds the install prefix the app runs from, copies it into an Applications folder and starts the
 * app again from there. `plan` only looks; `moveToApplications` picks a target, checks the room,
 * copies to a hidden part name, verifies the copy, renames it into place and trashes older copies.
 * `relaunch` must come before the quit: it tries the new program and records the request twice, in
 * `Requested` behind a mutex for `relaunchIfRequested`, and in `ready` as prebuilt arrays for
 * `relaunchNow`, which may neither lock nor allocate. Both try the new copy first and then the
 * running program.
 */
#include "model/app_location.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include "base/brand.h"
#include "base/json_read.h"
#include "base/log.h"
#include "base/whole_file.h"
#include "core/localizer.h"
#include "platform/disk_space.h"
#include "platform/process.h"
#include "platform/folder_copy.h"
#include "platform/resource_folder.h"
#include "platform/trash.h"
#include "platform/user_folders.h"

namespace ombrel::AppLocation {

namespace fs = std::filesystem;

namespace {

// Splits at slashes and drops empty pieces, so "/usr//bin/" gives "usr" and "bin". The leading
// slash is lost with them: a caller that cares whether the path is absolute has to check that
// itself.
std::vector<std::string> pieces(const std::string& path) {
  std::vector<std::string> out;
  std::string piece;
  for (char c : path) {
    if (c == '/') {
      if (!piece.empty()) out.push_back(std::move(piece));
      // A moved-from string has no promised content, so it is cleared before it collects the next
      // piece.
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) out.push_back(std::move(piece));
  return out;
}

// Looks at the name itself, so a link that leads nowhere still counts as something standing there.
bool existsNoFollow(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool isDirectory(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// Reads a build number written as text or as a number, with 0 for what can't be used: "120" gives
// 120, 7.0 gives 7, while "1.2", 7.5 and an overflowing text give 0.
std::int64_t buildOf(const nlohmann::json& value) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
          return c >= '0' && c <= '9';
        })) {
      return 0;
    }
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() ? number : 0;
  }
  if (value.is_number_integer()) {
    // Larger unsigned values don't fit the signed result and would come out negative.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
      return 0;
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // A whole value only, and one a 64-bit integer holds.
    if (number != number || number < -9.2e18 || number > 9.2e18) return 0;
    // The range check above has to come first: casting a double that doesn't fit is undefined.
    const auto whole = static_cast<std::int64_t>(number);
    // The cast drops the fraction, so comparing back tells 7.0 from 7.5.
    return static_cast<double>(whole) == number ? whole : 0;
  }
  return 0;
}

std::string name() { return std::string(Brand::name); }

std::string randomHex8() {
  std::random_device device;
  std::uniform_int_distribution<std::uint32_t> digits;
  std::array<char, 9> text{};
  // Eight digits with leading zeros, so 255 becomes "000000FF"; the ninth byte holds the
  // terminator.
  std::snprintf(text.data(), text.size(), "%08X", digits(device));
  return std::string(text.data(), 8);
}

// Byte-for-byte comparison of two regular files.
bool sameContents(const fs::path& a, const fs::path& b) {
  std::ifstream left(a, std::ios::binary), right(b, std::ios::binary);
  if (!left || !right) return false;
  std::array<char, 65536> one{}, two{};
  while (true) {
    left.read(one.data(), one.size());
    right.read(two.data(), two.size());
    if (left.gcount() != right.gcount()) return false;
    if (std::memcmp(one.data(), two.data(), std::size_t(left.gcount())) != 0) return false;
    // A short read ends the loop, and it counts as equal only if both files ended there and
    // neither read failed. A file of exactly 65536 bytes takes a second round that reads nothing.
    if (!left || !right) return left.eof() && right.eof();
  }
}

// The entries of a tree by relative path, links not followed.
std::map<fs::path, fs::file_status> treeOf(const fs::path& root, bool& readable) {
  std::map<fs::path, fs::file_status> entries;
  std::error_code error;
  // by-path: the app's own install
  fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
  if (error) {
    // The flag is only lowered here, not raised, so one flag can cover the walks of two trees.
    readable = false;
    return entries;
  }
  // by-path: the app's own install
  for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) {
      readable = false;
      return entries;
    }
    entries[it->path().lexically_relative(root)] = it->symlink_status(error);
    if (error) {
      readable = false;
      return entries;
    }
  }
  return entries;
}

// Gives 0 or an errno value. An exchange needs something at both paths and leaves each under the
// other's name.
std::int32_t livePlace(const fs::path& from, const fs::path& to, bool exchange) {
  // Never over something already at `to` (a plain rename replaces an empty folder).
  const unsigned int how = exchange ? RENAME_EXCHANGE : RENAME_NOREPLACE;
  // by-path: the app's own install
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), how) == 0) return 0;
  // The failure must not read as 0, which means success to the caller.
  return errno != 0 ? errno : EIO;
}

std::int32_t liveCopy(const fs::path& from, const fs::path& to) {
  return FolderCopy::copy(from, to, FolderCopy::Stop());
}

void removeQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);  // by-path: the app's own install
}

// The latest relaunch request, written by `relaunchFallingBackTo`; a later request replaces an
// earlier one. No `prefix` means none was asked for.
struct Requested {
  std::mutex lock;
  // Guarded by lock.
  std::optional<fs::path> prefix;
  // The running copy's program, started again when the new copy can't be.
  std::optional<fs::path> fallback;
  // The new copy failed its check already: the running copy starts again with the notice.
  bool failed = false;
};

// The running program's own path, or an empty one when it can't be read, which later means there
// is no fallback.
fs::path runningProgram() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : self;
}

Requested& requested() {
  static Requested state;
  return state;
}

// One past the highest descriptor the process may hold.
int descriptorLimit() {
  rlimit open{};
  // Without a usable limit 65536 is taken, and a larger one is cut at 1048576, so the descriptor
  // loop in `prepareExec` stays bounded. A limit of 1024 is used as it is.
  if (::getrlimit(RLIMIT_NOFILE, &open) != 0 || open.rlim_cur == RLIM_INFINITY) return 1 << 16;
  return static_cast<int>(std::min<rlim_t>(open.rlim_cur, 1 << 20));
}

// A relaunch made ready to run where nothing may be allocated or locked: a signal handler, a
// thread beside a held interface thread, or past main. Never freed: a handler may be using it.
struct Ready {
  // Owns the bytes that the pointers in the other members lead to.
  std::vector<std::string> texts;
  std::vector<char*> argv;
  std::vector<char*> fallbackArgv;
  std::vector<char*> environment;
  std::vector<char*> fallbackEnvironment;
  const char* executable = nullptr;
  const char* fallback = nullptr;
  // Whether the new copy failed its check, so the running one starts again at once.
  bool failed = false;
  // Descriptors below this are marked close-on-exec where the kernel can't do it in one call.
  int descriptors = 0;
};

// Null until a relaunch is asked for. The pointer is stored once its object is complete and
// nothing changes that object afterwards, so a reader needs no lock.
std::atomic<const Ready*> ready{nullptr};

// Pointers into `texts`, which is filled first and never grows afterwards.
const Ready* makeReady(const Relaunch& wanted, const fs::path& fallback, bool failed) {
  auto* made = new Ready();
  // The environment as it is now: the notice of an earlier fall-back is not passed on again.
  const std::string notice = std::string(relaunchNoticeVariable) + "=";
  std::vector<std::string> environment;
  for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
    const std::string_view text = *variable;
    if (!text.starts_with(notice)) environment.emplace_back(text);
  }
  made->texts.push_back(wanted.executable);
  made->texts.push_back(fallback.string());
  // The texts lie in a fixed order: program, fallback, arguments, variables, notice. Without
  // arguments and with three variables both marks are 2, the variables take 2 to 4 and the notice
  // is 5.
  const std::size_t arguments = made->texts.size();
  for (const std::string& argument : wanted.arguments) made->texts.push_back(argument);
  const std::size_t variables = made->texts.size();
  for (std::string& variable : environment) made->texts.push_back(std::move(variable));
  made->texts.push_back(notice + wanted.executable);
  // Pointers are taken once the last text is in: growing the vector moves the strings, and short
  // ones carry their characters with them.
  char* const executable = made->texts[0].data();
  char* const again = made->texts[1].data();
  made->argv.push_back(executable);
  made->fallbackArgv.push_back(again);
  for (std::size_t index = arguments; index < variables; ++index) {
    made->argv.push_back(made->texts[index].data());
    made->fallbackArgv.push_back(made->texts[index].data());
  }
  // Stops one short of the end, because the last text is the notice and belongs to the fallback's
  // environment alone.
  for (std::size_t index = variables; index + 1 < made->texts.size(); ++index) {
    made->environment.push_back(made->texts[index].data());
    made->fallbackEnvironment.push_back(made->texts[index].data());
  }
  made->fallbackEnvironment.push_back(made->texts.back().data());
  // The exec calls find the end of each array by its null pointer.
  made->argv.push_back(nullptr);
  made->fallbackArgv.push_back(nullptr);
  made->environment.push_back(nullptr);
  made->fallbackEnvironment.push_back(nullptr);
  made->executable = executable;
  // Null tells `relaunchNow` that there is no program to fall back to.
  made->fallback = fallback.empty() ? nullptr : again;
  made->failed = failed;
  made->descriptors = descriptorLimit();
  return made;
}

// Nothing of this process but its standard streams reaches the program an exec starts: not
// the data folder's lock (the new copy takes it), the instance channel or a pipe another
// part left open. Neither does the quit's last-resort alarm or the mask of the thread that
// ends the process. Signal-safe.
void prepareExec(int below) noexcept {
  ::alarm(0);
  sigset_t none;
  // The signal mask outlives an exec, so a signal blocked here would stay blocked in the new
  // program.
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Marks everything from 3 up, past the standard streams, instead of closing it: if the exec
  // fails, this process still has its files and can go on.
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // For a number that isn't open the call merely fails, so the loop needn't know which are in use.
  for (int fd = 3; fd < below; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

// Reads one to four numbers parted by dots and pads them with zeros, so "1.2" becomes 1, 2, 0, 0
// and equals "1.2.0". Anything else gives nothing: "", "1..2", "1.2b" or a fifth part.
std::optional<std::vector<std::int64_t>> versionParts(const std::string& text) {
  std::vector<std::int64_t> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view piece =
        std::string_view(text).substr(start, dot == std::string::npos ? std::string::npos
                                                                      : dot - start);
    // An empty piece also comes from a dot at the start or the end, so ".1" and "1." are refused
    // here.
    if (piece.empty() || parts.size() == 4) return std::nullopt;
    for (const char c : piece) {
      // Digits are checked first because `from_chars` would accept a minus sign.
      if (c < '0' || c > '9') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // A part too large for 64 bits ends here, so it can't be taken for a smaller version.
    if (error != std::errc{} || end != piece.data() + piece.size()) return std::nullopt;
    parts.push_back(value);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  parts.resize(4, 0);
  return parts;
}

// Compares number by number, so 1.10 is newer than 1.9. Equal versions and a version that can't be
// read both give false.
bool isNewer(const std::string& version, const std::string& than) {
  const auto a = versionParts(version);
  const auto b = versionParts(than);
  return a && b && *a > *b;
}


std::optional<fs::path> installPrefix(const fs::path& programFolder) {
  const fs::path folder = programFolder.lexically_normal();
  // A trailing slash leaves an empty last name: "/opt/x/bin/" has to be read as "/opt/x/bin",
  // which gives the prefix "/opt/x".
  const fs::path named = folder.filename().empty() ? folder.parent_path() : folder;
  if (named.filename() != "bin") return std::nullopt;
  const fs::path prefix = named.parent_path();
  std::error_code error;
  // A folder named bin isn't enough; the app's own share folder has to stand beside it.
  if (!fs::is_directory(prefix / "share" / "ombrel", error)) return std::nullopt;
  return prefix;
}

std::optional<fs::path> installPrefix() {
  const std::optional<fs::path> folder = ResourceFolder::executableFolder();
  if (!folder) return std::nullopt;
  return installPrefix(*folder);
}

std::string description(MoveError error) {
  switch (error) {
    case MoveError::nameTaken:
      return localized("Another app named %@ is in Applications. Rename it, then try again.", "",
                       {name()});
    case MoveError::signatureInvalid:
      return localized(
          "The copy in Applications didn’t match the running one file for file, so "
          "%@ left it out.",
          "", {name()});
    // Leaves the switch for the general text below, which also serves a value outside the cases.
    case MoveError::copyFailed:
      break;
    case MoveError::noRoom:
      return localized("There isn’t enough free space to copy %@ to Applications. Free some "
                       "space, then try again.",
                       "", {name()});
  }
  // The copy is the whole install prefix, so that is what a player copies by hand.
  return localized("%@ couldn’t copy itself to Applications. Quit it, then copy the folder it is "
                   "installed in (the one holding its bin and share folders) to "
                   "~/Applications/%@.",
                   "", {name(), name()});
}

// Looks at the first folder of the normalised path: "/usr/local" and "/opt/../usr" count,
// "/usrlocal" and a relative path don't. Links aren't followed.
bool managedBySystem(const fs::path& prefix) {
  if (!prefix.is_absolute()) return false;
  const std::vector<std::string> parts = pieces(prefix.lexically_normal().string());
  return !parts.empty() && parts.front() == "usr";
}

bool accessWritable(const fs::path& folder) { return ::access(folder.c_str(), W_OK) == 0; }

// Matches a whole folder name anywhere in the path, not a part of one.
bool isTranslocated(const fs::path& path) {
  const std::vector<std::string> parts = pieces(path.string());
  return std::find(parts.begin(), parts.end(), "AppTranslocation") != parts.end();
}

bool isOnReadOnlyVolume(const fs::path& path) {
  struct statvfs info {};
  // A path that can't be examined counts as not read-only.
  if (::statvfs(path.c_str(), &info) != 0) return false;
  return (info.f_flag & ST_RDONLY) != 0;
}

// Finds the mount that holds the path and judges it by its file system type and source. A caller
// may hand in the mount table's text; otherwise the process's own is read, and a failed read gives
// false.
bool isOnDiskImage(const fs::path& path, std::optional<std::string_view> mountInfo) {
  std::string text;
  if (mountInfo) {
    text = *mountInfo;
  } else if (auto read = readWholeFileText("/proc/self/mountinfo", 4 << 20)) {
    text = std::move(*read);
  } else {
    return false;
  }
  // The table lists real paths, so links have to be resolved before comparing.
  const std::string where = resolvedPath(path);
  // The deepest mount point holding the path decides.
  std::size_t best = 0;
  bool image = false;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::vector<std::string> parts;
    for (std::string field; fields >> field;) parts.push_back(field);
    // A varying number of optional fields comes before the lone "-", so the type and the source
    // are found from it and not by a fixed position.
    const auto dash = std::find(parts.begin(), parts.end(), "-");
    if (parts.size() < 5 || dash == parts.end() || parts.end() - dash < 3) continue;
    std::string point = parts[4];
    // Spaces in mount points are written as \040.
    for (std::size_t at; (at = point.find("\\040")) != std::string::npos;) point.replace(at, 4, " ");
    // The added slash keeps a mount at "/mnt/app" from claiming "/mnt/apple".
    const bool holds = point == "/" || where == point || where.starts_with(point + "/");
    // An equally long point passes, so a later mount over the same folder wins. For "/mnt/app/x",
    // "/mnt/app" beats "/" in whichever order they are listed.
    if (!holds || point.size() < best) continue;
    best = point.size();
    const std::string& type = *(dash + 1);
    const std::string& source = *(dash + 2);
    image = type == "squashfs" || type == "iso9660" || type == "udf" || type == "erofs" ||
            type.starts_with("fuse.") || source.starts_with("/dev/loop");
  }
  return image;
}

bool isTemporaryLocation(const fs::path& prefix, std::optional<bool> diskImage,
                         std::optional<bool> readOnly) {
  if (isTranslocated(prefix)) return true;
  // A value handed in takes the place of the probe's answer, here and for the disk image below.
  if (readOnly.value_or(isOnReadOnlyVolume(prefix))) return true;
  return diskImage.value_or(isOnDiskImage(prefix));
}

bool runsFromTemporaryLocation() {
  const std::optional<fs::path> prefix = installPrefix();
  // A system install is ruled out first, since a read-only /usr would otherwise look temporary.
  if (!prefix || managedBySystem(*prefix)) return false;
  return isTemporaryLocation(*prefix);
}

// Tells whether the prefix holds nothing but the app's files, by a list of what may be there: one
// unknown entry gives false. `moveToApplications` copies the whole prefix, and a shared one would
// bring other programs along.
bool ownsPrefix(const fs::path& prefix) {
  std::error_code error;
  const std::set<std::string> top{"bin", "share", "lib"};
  const std::set<std::string> shared{"ombrel", "applications", "icons"};
  // by-path: the app's own install
  for (const auto& entry : fs::directory_iterator(prefix, error)) {
    const std::string named = entry.path().filename().string();
    if (!top.contains(named)) return false;
  }
  // The prefix itself must be readable; for the folders further down, being absent is accepted.
  if (error) return false;
  auto onlyOurs = [](const fs::path& folder) {
    std::error_code failed;
    // by-path: the app's own install
    for (const auto& entry : fs::directory_iterator(folder, failed))
      if (!entry.path().filename().string().starts_with("ombrel")) return false;
    // A folder that doesn't exist holds nothing foreign; another read error means that can't be
    // known.
    return !failed || failed == std::errc::no_such_file_or_directory;
  };
  if (!onlyOurs(prefix / "bin") || !onlyOurs(prefix / "lib")) return false;
  if (!onlyOurs(prefix / "share" / "applications")) return false;
  // by-path: the app's own install
  for (const auto& entry : fs::directory_iterator(prefix / "share", error))
    if (!shared.contains(entry.path().filename().string())) return false;
  if (error && error != std::errc::no_such_file_or_directory) return false;
  error.clear();
  // Icons only in the theme's "apps" folders, and only the app's.
  // by-path: the app's own install
  for (auto it = fs::recursive_directory_iterator(prefix / "share" / "icons", error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Theme folders may have other names; what counts is where the files lie.
    // "icons/hicolor/48x48/apps/ombrel.png" passes, the same file under "mimetypes" doesn't.
    if (it->is_directory(error)) continue;
    if (it->path().parent_path().filename() != "apps" ||
        !it->path().filename().string().starts_with("ombrel"))
      return false;
  }
  return !error || error == std::errc::no_such_file_or_directory;
}

std::vector<fs::path> applicationsFolders() {
  return {UserFolders::shared()->home() / "Applications"};
}

bool isInApplicationsFolder(const fs::path& prefix, const std::vector<fs::path>& folders) {
  // Both sides are resolved, so an Applications folder reached through a link still matches. The
  // prefix has to lie directly in the folder, not deeper.
  const std::string parent = resolvedPath(prefix.lexically_normal().parent_path());
  return std::any_of(folders.begin(), folders.end(),
                     [&](const fs::path& folder) { return resolvedPath(folder) == parent; });
}

// Gives a comparable form even for a path that doesn't exist yet: the longest existing beginning
// goes through `realpath` and the rest is added by name. If "/home/a/Apps" links to "/data/Apps",
// then "/home/a/Apps/New" becomes "/data/Apps/New". A relative path is read from the root.
std::string resolvedPath(const fs::path& path) {
  const std::vector<std::string> all = pieces(path.string());
  std::vector<std::string> base;
  std::size_t used = 0;
  // Tries the longest beginning first, so as many links as possible are resolved.
  for (std::size_t k = all.size(); k >= 1; --k) {
    std::string prefix;
    for (std::size_t i = 0; i < k; ++i) prefix += "/" + all[i];
    char resolved[PATH_MAX];
    if (::realpath(prefix.c_str(), resolved) != nullptr) {
      base = pieces(resolved);
      used = k;
      break;
    }
  }
  for (std::size_t i = used; i < all.size(); ++i) {
    if (all[i] == ".") continue;
    // Nothing on disk can resolve the missing rest, so its dots are worked out by name; ".." at
    // the root stays there.
    if (all[i] == "..") {
      if (!base.empty()) base.pop_back();
      continue;
    }
    base.push_back(all[i]);
  }
  std::string out;
  for (const std::string& piece : base) out += "/" + piece;
  return out.empty() ? "/" : out;
}

// Reads what a copy says of itself. Without a readable info file or an identifier the folder isn't
// taken for a copy of an app at all, whereas a missing version or build still gives a result.
std::optional<Identity> identity(const fs::path& prefix) {
  const std::optional<std::string> text = readWholeFileText(prefix / infoFile, 1 << 20);
  if (!text) return std::nullopt;
  const std::optional<nlohmann::json> info = JSONRead::object(*text);
  if (!info) return std::nullopt;
  const nlohmann::json& identifier = JSONRead::member(*info, "CFBundleIdentifier");
  if (!identifier.is_string() || identifier.get_ref<const std::string&>().empty())
    return std::nullopt;
  Identity found;
  found.identifier = identifier.get<std::string>();
  const nlohmann::json& version = JSONRead::member(*info, "CFBundleShortVersionString");
  found.copy.version = version.is_string() && !version.get_ref<const std::string&>().empty()
                           ? version.get<std::string>()
                           : "0";
  found.copy.build = buildOf(JSONRead::member(*info, "CFBundleVersion"));
  found.copy.url = prefix;
  return found;
}

// Gives -1, 0 or 1 for `copy` against the other, or nothing when a version can't be read. The
// build decides between equal versions only: 1.2 with build 5 against 1.2.0 with build 7 gives -1.
std::optional<int> compare(const InstalledCopy& copy, const std::string& version,
                           std::int64_t build) {
  const auto mine = versionParts(copy.version);
  const auto theirs = versionParts(version);
  if (!mine || !theirs) return std::nullopt;
  if (*mine == *theirs) return copy.build == build ? 0 : (copy.build < build ? -1 : 1);
  return *mine < *theirs ? -1 : 1;
}

// A copy whose version can't be read isn't called older, which keeps `olderCopies` from offering
// it for the trash.
bool isOlder(const InstalledCopy& copy, const std::string& version, std::int64_t build) {
  const std::optional<int> order = compare(copy, version, build);
  return order && *order < 0;
}

// Takes the first folder that can hold the app under its name. A copy with the same identifier may
// stand there, as it will be replaced; anything else under that name rules the folder out. Throws
// when no folder is left.
fs::path destination(const std::string& identifier, const std::vector<fs::path>& folders,
                     bool create, const Writable& writable) {
  bool conflict = false;
  for (const fs::path& folder : folders) {
    const fs::path candidate = folder / name();
    if (existsNoFollow(candidate)) {
      const std::optional<Identity> there = identity(candidate);
      if (!there || there->identifier != identifier) {
        conflict = true;
        continue;
      }
    }
    if (isDirectory(folder)) {
      if (writable(folder)) return candidate;
      continue;
    }
    // Something that isn't a folder has the folder's name, so it can't be created either.
    if (existsNoFollow(folder)) continue;
    // When only planning, a folder that doesn't exist yet is a valid answer and the disk stays
    // untouched.
    if (!create) return candidate;
    std::error_code error;
    fs::create_directories(folder, error);  // by-path: the app's own install
    if (!error && isDirectory(folder)) return candidate;
  }
  // One taken name among the folders is enough for that message, since renaming is something the
  // player can do.
  throw MoveFailure(conflict ? MoveError::nameTaken : MoveError::copyFailed);
}

std::vector<InstalledCopy> olderCopies(const std::string& identifier, const std::string& version,
                                       std::int64_t build, const std::vector<fs::path>& excluding,
                                       const std::vector<fs::path>& folders) {
  // Holds resolved paths of the excluded copies and of those already found, so a copy and a link
  // to it are listed once.
  std::set<std::string> seen;
  for (const fs::path& path : excluding) seen.insert(resolvedPath(path));
  std::vector<InstalledCopy> out;
  for (const fs::path& folder : folders) {
    std::error_code error;
    std::vector<std::string> names;
    // by-path: the app's own install
    for (const auto& entry : fs::directory_iterator(folder, error))
      names.push_back(entry.path().filename().string());
    // A folder that is missing or can't be read is passed over, and the others still count.
    if (error) continue;
    // A directory lists its entries in no fixed order; sorting gives the same result each time.
    std::sort(names.begin(), names.end());
    for (const std::string& named : names) {
      // Hidden: a move's part copy, an update's staging folder, a swapped-out copy.
      if (named.starts_with(".")) continue;
      const fs::path url = folder / named;
      const std::optional<Identity> found = identity(url);
      if (!found || found->identifier != identifier) continue;
      if (!isOlder(found->copy, version, build)) continue;
      if (!seen.insert(resolvedPath(url)).second) continue;
      out.push_back(found->copy);
    }
  }
  return out;
}

// Works out what a move would do without changing anything. An install without an identity gives
// an empty plan, and `target` stays empty when no folder will take the app.
Plan plan(const fs::path& prefix, const std::vector<fs::path>& folders, const Writable& writable) {
  const std::optional<Identity> own = identity(prefix);
  if (!own) return {};
  Plan made;
  try {
    made.target = destination(own->identifier, folders, false, writable);
  } catch (const MoveFailure&) {
  }
  // If the target is this very install, there is no other copy there to compare with.
  if (made.target && resolvedPath(*made.target) != resolvedPath(prefix)) {
    const std::optional<Identity> there = identity(*made.target);
    if (there && there->identifier == own->identifier) {
      const std::optional<int> order = compare(there->copy, own->copy.version, own->copy.build);
      // An equal or newer copy is reported as installed and nothing is marked for replacing. An
      // older one, or one that can't be compared, goes on to the list below.
      if (order && *order >= 0) {
        made.installed = there->copy;
        return made;
      }
    }
  }
  // The target isn't excluded here, so an older copy standing there is listed too.
  made.replaces =
      olderCopies(own->identifier, own->copy.version, own->copy.build, {prefix}, folders);
  return made;
}

Plan plan() {
  const std::optional<fs::path> prefix = installPrefix();
  if (!prefix || managedBySystem(*prefix)) return {};
  return plan(*prefix, applicationsFolders());
}

MoveInputs MoveInputs::live() {
  MoveInputs in;
  // An empty source makes `moveToApplications` fail before it touches the disk.
  in.source = installPrefix().value_or(fs::path());
  in.folders = applicationsFolders();
  in.trash = Trash::shared();
  in.space = std::make_shared<const DiskSpace>();
  in.copy = &liveCopy;
  in.place = &livePlace;
  in.home = UserFolders::shared()->home();
  return in;
}

// Throws unless the copy has the expected identifier and version and matches the source entry by
// entry.
void verify(const fs::path& copy, const fs::path& source, const Expected& expected) {
  const std::optional<Identity> found = identity(copy);
  if (!found || found->identifier != expected.identifier || found->copy.version != expected.version)
    throw MoveFailure(MoveError::signatureInvalid);
  bool readable = true;
  const auto want = treeOf(source, readable);
  const auto got = treeOf(copy, readable);
  // With equal counts, finding each wanted entry in the copy also proves that the copy holds
  // nothing extra.
  if (!readable || want.size() != got.size()) throw MoveFailure(MoveError::signatureInvalid);
  for (const auto& [relative, status] : want) {
    const auto other = got.find(relative);
    if (other == got.end() || other->second.type() != status.type())
      throw MoveFailure(MoveError::signatureInvalid);
    std::error_code error;
    switch (status.type()) {
      case fs::file_type::regular:
        if (!sameContents(source / relative, copy / relative))
          throw MoveFailure(MoveError::signatureInvalid);
        break;
      case fs::file_type::symlink:
        // Links are compared by the text of their targets, so one that leads nowhere can match
        // too.
        if (fs::read_symlink(source / relative, error) != fs::read_symlink(copy / relative, error) ||
            error)
          throw MoveFailure(MoveError::signatureInvalid);
        break;
      // Folders need no more than the type check above, as their contents are entries of their
      // own.
      default:
        break;
    }
  }
}

void install(const fs::path& source, const fs::path& target, const Expected& expected,
             const MoveInputs& in) {
  // The part name lies in the target's own folder because a rename can't cross file systems. Its
  // leading dot makes `olderCopies` pass over it, and the random digits keep two attempts apart.
  const fs::path staging =
      target.parent_path() / ("." + name() + "-incoming-" + randomHex8());
  const std::int32_t copied = in.copy(source, staging);
  try {
    if (copied != 0) throw MoveFailure(MoveError::copyFailed);
    verify(staging, source, expected);
  } catch (const MoveFailure& failure) {
    // Nothing has been placed yet, so removing the part copy leaves things as they were.
    removeQuietly(staging);
    Log::error("app", "move.failed", {{"step", "copy"}, {"error", failure.message()}});
    throw;
  }
  // The copy that stood at the target leaves only once the new one has its place: the two
  // swap in one step, and the old one then goes to the trash from the part name.
  const bool replacing = existsNoFollow(target);
  // After an exchange `staging` names the old copy, no longer the new one; the steps below rely on
  // that. If the rename fails, the target is untouched.
  if (const std::int32_t placed = in.place(staging, target, replacing); placed != 0) {
    removeQuietly(staging);
    Log::error("app", "move.failed",
               {{"step", "place"}, {"error", std::string(std::strerror(placed))},
                {"restored", replacing}});
    throw MoveFailure(MoveError::copyFailed);
  }
  // With nothing replaced, the rename has used up the part name and no old copy is left to trash.
  if (!replacing) return;
  try {
    // by-path: the app's own install
    in.trash->moveToTrashByPath(staging);
  } catch (const std::exception& error) {
    // Put the old copy back rather than lose it; the new one is removed.
    const bool restored = in.place(staging, target, true) == 0;
    // Unless the swap back failed: then the part name holds the old copy, which stays.
    if (restored) removeQuietly(staging);
    Log::error("app", "move.failed",
               {{"step", "trash"}, {"error", std::string(error.what())}, {"restored", restored}});
    throw MoveFailure(MoveError::copyFailed);
  }
}

// Trashes the copies one by one and gives back those that went. One that can't be trashed stays
// and is logged, and the move still counts as done.
std::vector<InstalledCopy> retire(const std::vector<InstalledCopy>& copies, Trash& trash) {
  std::vector<InstalledCopy> gone;
  for (const InstalledCopy& copy : copies) {
    try {
      // by-path: the app's own install
      trash.moveToTrashByPath(copy.url);
      gone.push_back(copy);
    } catch (const std::exception& error) {
      Log::info("app", "old-copy-kept", {{"version", copy.version}, {"error", error}});
    }
  }
  return gone;
}

// Checks come before changes: a failure over identity, ownership, folder or room leaves the
// install as it was, though the Applications folder may have been created by then.
fs::path moveToApplications(const MoveInputs& in) {
  const std::optional<Identity> own = in.source.empty() ? std::nullopt : identity(in.source);
  // Only a prefix of the app's own is copied whole: never one it shares with other programs.
  if (!own || managedBySystem(in.source) || !ownsPrefix(in.source))
    throw MoveFailure(MoveError::copyFailed);
  const fs::path target = destination(own->identifier, in.folders, true, in.writable);
  if (in.space) {
    // The full size is needed even when an old copy is replaced, because both exist side by side
    // until the swap.
    const std::int64_t needed = DiskSpace::allocatedSize(in.source);
    if (!in.space->hasRoom(needed, target.parent_path(), 0)) {
      Log::error("app", "move.failed", {{"step", "space"}, {"needed", needed}});
      throw MoveFailure(MoveError::noRoom);
    }
  }
  install(in.source, target, Expected{own->identifier, own->copy.version}, in);
  // The source is the running program and the target is the new copy, so neither may be trashed.
  const std::vector<InstalledCopy> older = olderCopies(
      own->identifier, own->copy.version, own->copy.build, {in.source, target}, in.folders);
  const std::vector<InstalledCopy> retired = retire(older, *in.trash);
  const std::string home = resolvedPath(in.home);
  const std::string placed = resolvedPath(target);
  Log::info("app", "moved-to-applications",
            {{"home", !in.home.empty() && placed.starts_with(home + "/")},
             {"retired", static_cast<std::int64_t>(retired.size())},
             {"team", false}});
  return target;
}

// The relaunch result isn't needed here: a request is recorded whether or not the new copy passed
// its check.
fs::path moveToApplications() {
  const fs::path target = moveToApplications(MoveInputs::live());
  // A new copy that can't start: the running one starts again once the app quits.
  relaunch(target);
  return target;
}

Relaunch Relaunch::of(const fs::path& prefix) {
  // As a start from the desktop: the links this process was started with (a game's shortcut)
  // were for it, and are not opened again.
  return Relaunch{.executable = (prefix / programFile).string(), .arguments = {}};
}

// Gives the reason as a sentence, or nothing when the program ran and ended with 0. It blocks the
// caller until the program ends, or about as long as `wait`.
std::optional<std::string> cannotStart(const fs::path& prefix, std::chrono::milliseconds wait) {
  const fs::path program = prefix / programFile;
  struct stat info {};
  if (::stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return "Its program " + program.string() + " is missing.";
  if (::access(program.c_str(), X_OK) != 0) return "Its program " + program.string() + " can’t be run.";
  try {
    // A real run also shows what the file checks can't, such as a library that fails to load.
    Process child = Process::start({.executable = program, .arguments = {"--version"}});
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (child.isRunning()) {
      if (std::chrono::steady_clock::now() >= deadline) {
        child.kill();
        // Collects the killed child, so it doesn't remain as a zombie.
        child.wait();
        return "Its program " + program.string() + " didn’t answer.";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::optional<ExitStatus> status = child.exitStatus();
    if (!status || status->wasSignalled() || status->number != 0)
      return "Its program " + program.string() + " ended with an error.";
  } catch (const std::exception& failure) {
    return "Its program " + program.string() + " can’t be started: " + failure.what();
  }
  return std::nullopt;
}

bool relaunch(const fs::path& prefix) { return relaunchFallingBackTo(prefix, runningProgram()); }

// Records the request even when the check fails: the app still quits, and the running program is
// then the one started again. False means just that.
bool relaunchFallingBackTo(const fs::path& prefix, const fs::path& fallback) {
  // Checked before the app quits: a copy that can't start would leave no app at all.
  const std::optional<std::string> why = cannotStart(prefix);
  Requested& state = requested();
  // Taken after the check, which may last a while, so `requestedRelaunch` isn't held up by it.
  std::scoped_lock lock(state.lock);
  state.prefix = prefix;
  state.fallback = fallback;
  state.failed = why.has_value();
  // Stored while the lock is held, so two requests at once can't leave `ready` and `state`
  // describing different ones.
  ready.store(makeReady(Relaunch::of(prefix), fallback, state.failed));
  if (why) {
    Log::error("app", "relaunch.failed",
               {{"program", prefix / programFile}, {"error", *why}, {"step", std::string("check")}});
  }
  return !why;
}

// The variable holds the path of the program that couldn't be opened. It is removed on reading, so
// a second call gives nothing and programs started later don't inherit it.
std::optional<std::string> takeRelaunchNotice() {
  const char* failed = std::getenv(relaunchNoticeVariable);
  if (failed == nullptr || failed[0] == '\0') return std::nullopt;
  const std::string program = failed;
  ::unsetenv(relaunchNoticeVariable);
  return localized("%@ couldn’t open from its new place (%@), so it opened from where it was.",
                   "relaunch", {std::string(Brand::name), program});
}

// Also set when the new copy failed its check, as a relaunch is still due then.
std::optional<fs::path> requestedRelaunch() {
  Requested& state = requested();
  std::scoped_lock lock(state.lock);
  return state.prefix;
}

// Returns only when no relaunch was asked for or no exec succeeded. It works from arrays built
// beforehand and takes no lock, so a signal handler may call it.
void relaunchNow() noexcept {
  // Loaded once, so all that follows belongs to a single request.
  const Ready* asked = ready.load();
  if (asked == nullptr) return;
  // A handler may interrupt code that is about to read errno, so the value is put back if this
  // returns.
  const int saved = errno;
  prepareExec(asked->descriptors);
  // A successful exec doesn't return, so the fallback below is reached only after a failure or a
  // failed check.
  if (!asked->failed) ::execve(asked->executable, asked->argv.data(), asked->environment.data());
  if (asked->fallback != nullptr)
    ::execve(asked->fallback, asked->fallbackArgv.data(), asked->fallbackEnvironment.data());
  errno = saved;
}

// Returns only on failure, with the errno value. `execv` passes on the environment as it stands,
// which is how a notice set by the caller reaches the program.
int exec(const Relaunch& relaunch) {
  std::vector<char*> argv;
  // The pointers borrow from `relaunch`, which outlives the call, and exec doesn't write through
  // them.
  argv.push_back(const_cast<char*>(relaunch.executable.c_str()));
  for (const std::string& argument : relaunch.arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  prepareExec(descriptorLimit());
  ::execv(relaunch.executable.c_str(), argv.data());
  return errno;
}

// The form for an ordinary end of the process, where locking, allocating and logging are still
// possible. It returns when there is nothing to start or nothing could be started.
void relaunchIfRequested() {
  std::optional<fs::path> prefix;
  std::optional<fs::path> fallback;
  bool failed = false;
  {
    // Copies the request out, so the lock isn't held over the exec and the logging.
    Requested& state = requested();
    std::scoped_lock lock(state.lock);
    prefix = state.prefix;
    fallback = state.fallback;
    failed = state.failed;
  }
  if (!prefix) return;
  const Relaunch wanted = Relaunch::of(*prefix);
  // The notice of an earlier fall-back is not passed on again.
  ::unsetenv(relaunchNoticeVariable);
  if (!failed) {
    const int error = exec(wanted);
    // Reached only if the exec failed; the log can still be written because the descriptors were
    // marked, not closed.
    Log::error("app", "relaunch.failed",
               {{"program", wanted.executable}, {"error", std::string(std::strerror(error))}});
  }
  // The app quit already: the running copy starts again, once, and says why.
  if (!fallback || fallback->empty()) return;
  ::setenv(relaunchNoticeVariable, wanted.executable.c_str(), 1);
  // The same arguments with another program, so the fallback starts just as the new copy would
  // have.
  Relaunch again = wanted;
  again.executable = fallback->string();
  const int error = exec(again);
  ::unsetenv(relaunchNoticeVariable);
  Log::error("app", "relaunch.failed",
             {{"program", again.executable}, {"error", std::string(std::strerror(error))},
              {"step", std::string("fallback")}});
}

}  // namespace ombrel::AppLocation
