// Where the app runs from, and moving it. What `cmake --install` writes is the app's whole
// installed copy: the program in `<prefix>/bin`, its data files in `<prefix>/share/ombrel`
// and, beside them, share/ombrel/info.json naming the copy's identifier, version and build.
// A copy under /usr belongs to the system's package manager and a build tree has no prefix:
// neither is ever moved. A copy that runs from a read-only or image mount can copy itself
// into the Applications folder of the user's home and start again from there.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace ombrel {

class Trash;
class DiskSpace;

namespace AppLocation {

// One to four "."-separated runs of ASCII digits, completed with zeros to four parts; none for
// anything else ("2.1-beta", "", "1..2").
std::optional<std::vector<std::int64_t>> versionParts(const std::string& text);
// Both read as version numbers and the first is higher.
bool isNewer(const std::string& version, const std::string& than);

// The install prefix of a program in `programFolder`: the folder's parent when the folder is
// named "bin" and the parent holds share/ombrel; none for a program run from its build tree.
std::optional<std::filesystem::path> installPrefix(const std::filesystem::path& programFolder);
// The running program's.
std::optional<std::filesystem::path> installPrefix();

// Where an installed copy names itself, relative to its prefix.
inline constexpr std::string_view infoFile = "share/ombrel/info.json";
// The program of an installed copy, relative to its prefix.
inline constexpr std::string_view programFile = "bin/ombrel";

// One installed copy of the app: its prefix as found (not resolved), its version ("0" when
// it names none) and its build (0 when it names none or no whole number).
struct InstalledCopy {
  std::filesystem::path url;
  std::string version;
  std::int64_t build = 0;
  bool operator==(const InstalledCopy&) const = default;
};

struct Identity {
  std::string identifier;
  InstalledCopy copy;
  bool operator==(const Identity&) const = default;
};

// What a move of the running copy would do.
struct Plan {
  // Where the copy would go; none when it can't go anywhere.
  std::optional<std::filesystem::path> target;
  // A copy at the target at least as new as this one: nothing needs moving.
  std::optional<InstalledCopy> installed;
  // The older copies in the Applications folders that the move sends to the trash.
  std::vector<InstalledCopy> replaces;
  bool operator==(const Plan&) const = default;
};

// What the copy put in place must show.
struct Expected {
  std::string identifier;
  std::string version;
  bool operator==(const Expected&) const = default;
};

enum class MoveError { nameTaken, signatureInvalid, copyFailed, noRoom };

// The sentence shown for a failed move.
std::string description(MoveError error);

class MoveFailure final : public OmbrelError {
 public:
  explicit MoveFailure(MoveError error) : OmbrelError(description(error)), error_(error) {}
  MoveError error() const { return error_; }

 private:
  MoveError error_;
};

// Whether the folder is one a copy of the app may be written to; `access` in the live app,
// a fake in tests (which run as root, where every folder is writable).
using Writable = std::function<bool(const std::filesystem::path& folder)>;
bool accessWritable(const std::filesystem::path& folder);

// The temporary-location test: translocated, on a read-only volume, or on a disk image. A
// non-empty argument is used in place of that part of the test.
bool isTemporaryLocation(const std::filesystem::path& prefix,
                         std::optional<bool> diskImage = std::nullopt,
                         std::optional<bool> readOnly = std::nullopt);
// False for a build tree and for a copy the system manages.
bool runsFromTemporaryLocation();
bool isTranslocated(const std::filesystem::path& path);
// statvfs's read-only flag; no when it can't be read.
bool isOnReadOnlyVolume(const std::filesystem::path& path);
// The mount holding the path is an image: a loop device, or an image file system (squashfs,
// iso9660, udf, erofs, or a FUSE mount such as a self-mounting app image). `mountInfo` is
// the text of /proc/self/mountinfo; none reads it.
bool isOnDiskImage(const std::filesystem::path& path,
                   std::optional<std::string_view> mountInfo = std::nullopt);

// A prefix under /usr: the system's package manager looks after it.
bool managedBySystem(const std::filesystem::path& prefix);

// A prefix that holds nothing but the app's own files: the program (and its tools), its
// share folder, its desktop entry and icons. Only such a prefix is ever copied, swapped or
// moved whole; one shared with other programs (~/.local, /usr/local) never is.
bool ownsPrefix(const std::filesystem::path& prefix);

// The Applications folder of the user's home.
std::vector<std::filesystem::path> applicationsFolders();
bool isInApplicationsFolder(const std::filesystem::path& prefix,
                            const std::vector<std::filesystem::path>& folders);
// The canonical path two locations are compared by: the existing part resolved, the rest
// kept with "." and ".." applied.
std::string resolvedPath(const std::filesystem::path& path);

std::optional<Identity> identity(const std::filesystem::path& prefix);

// -1, 0 or 1 for the copy against the version and build; none when a version doesn't read.
std::optional<int> compare(const InstalledCopy& copy, const std::string& version,
                           std::int64_t build);
bool isOlder(const InstalledCopy& copy, const std::string& version, std::int64_t build);

// The copy's place in the first usable folder; throws MoveFailure nameTaken when the only
// folders that could take it hold something else under the app's name, copyFailed when none
// can. With `create`, a missing folder is made.
std::filesystem::path destination(const std::string& identifier,
                                  const std::vector<std::filesystem::path>& folders, bool create,
                                  const Writable& writable = accessWritable);

std::vector<InstalledCopy> olderCopies(const std::string& identifier, const std::string& version,
                                       std::int64_t build,
                                       const std::vector<std::filesystem::path>& excluding,
                                       const std::vector<std::filesystem::path>& folders);

Plan plan(const std::filesystem::path& prefix, const std::vector<std::filesystem::path>& folders,
          const Writable& writable = accessWritable);
// The running copy's over applicationsFolders(); an empty plan for a build tree or a copy
// the system manages.
Plan plan();

// What a move works with; `live()` fills every part from the system.
struct MoveInputs {
  std::filesystem::path source;
  std::vector<std::filesystem::path> folders;
  std::shared_ptr<Trash> trash;
  std::shared_ptr<const DiskSpace> space;
  Writable writable = accessWritable;
  // Copies a tree to a path where nothing is yet; 0 or an errno.
  std::function<std::int32_t(const std::filesystem::path& from, const std::filesystem::path& to)>
      copy;
  // Puts `from` at `to`: swapping the two when `exchange`, else only where nothing is.
  // 0 or an errno.
  std::function<std::int32_t(const std::filesystem::path& from, const std::filesystem::path& to,
                             bool exchange)>
      place;
  // The home folder, for the log's "home" field.
  std::filesystem::path home;

  static MoveInputs live();
};

// Copies the source prefix into the first usable Applications folder, checks the copy file
// by file, swaps it in (the copy that stood there goes to the trash only once the new one
// is in place) and retires older copies. Returns the new prefix; throws MoveFailure, having
// changed nothing but a finished copy's place and the trash.
std::filesystem::path moveToApplications(const MoveInputs& inputs);
// The running copy's, followed by a relaunch from the new place once the app has ended.
std::filesystem::path moveToApplications();

// The copy step and the swap of the move; throws MoveFailure.
void install(const std::filesystem::path& source, const std::filesystem::path& target,
             const Expected& expected, const MoveInputs& inputs);
// The copy names what is expected and holds exactly the source's files, links and folders
// with the same contents; throws MoveFailure signatureInvalid otherwise.
void verify(const std::filesystem::path& copy, const std::filesystem::path& source,
            const Expected& expected);
// Sends each copy to the trash; returns those that went.
std::vector<InstalledCopy> retire(const std::vector<InstalledCopy>& copies, Trash& trash);

// The relaunch: the installed copy's program started in place of this process. No shell
// takes part.
struct Relaunch {
  std::string executable;
  // The argument vector after the program's own name.
  std::vector<std::string> arguments;
  bool operator==(const Relaunch&) const = default;
  // The copy's program with no argument, as a start from the desktop opens it.
  static Relaunch of(const std::filesystem::path& prefix);
};

// Why the copy at `prefix` can't start, in a sentence: its program is missing, can't be run or
// doesn't answer "--version" with success within `wait`. None when it can.
std::optional<std::string> cannotStart(const std::filesystem::path& prefix,
                                       std::chrono::milliseconds wait = std::chrono::seconds(10));
// Asks for the copy at `prefix` to start once the app has ended; the app's last step calls
// relaunchIfRequested(). The copy is checked first (cannotStart); one that fails is logged
// ("relaunch.failed") and the running copy starts again instead, with the notice. False then.
bool relaunch(const std::filesystem::path& prefix);
// The same with the program started again in place of a copy that can't start: the running
// one's in the app, a stand-in in a test.
bool relaunchFallingBackTo(const std::filesystem::path& prefix,
                           const std::filesystem::path& fallback);
// The environment variable that carries the notice into the copy started again.
inline constexpr const char* relaunchNoticeVariable = "OMBREL_RELAUNCH_FAILED";
// The one-time notice of a relaunch that fell back to the old copy, taken from the
// environment (so a later start doesn't show it again); none otherwise.
std::optional<std::string> takeRelaunchNotice();
std::optional<std::filesystem::path> requestedRelaunch();
// Replaces this process with the requested copy's program, with no argument and the
// environment this one has; when that fails ("relaunch.failed" is logged), with the running
// copy's program again, the same way, carrying the notice. Returns only when nothing was
// asked or both failed.
void relaunchIfRequested();
// The same replacement from wherever the process ends once a relaunch was asked (a quit cut
// short, its last-resort alarm, past main): made ready when the relaunch was asked, so it is
// safe inside a signal handler and beside a thread that holds any lock. It logs nothing.
// Returns only when nothing was asked or both failed.
void relaunchNow() noexcept;
// The exec itself; returns the errno when it fails. Only the standard streams cross it, and
// neither a pending alarm nor a blocked signal.
int exec(const Relaunch& relaunch);

}  // namespace AppLocation
}  // namespace ombrel
