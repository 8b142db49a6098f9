/*
 * Unpacks an engine archive into a fresh folder beside the installed engines and swaps it in once
 * it has been verified. install() runs the cheap refusals first, then takes the runtimes lock and,
 * under it, checks for an existing install, free space and the archive's digest before unpacking.
 * From there the new folder is reached through an open handle, and a throw before the swap leaves
 * its removal to IncomingFolder. installFromApp() supplies the archive bundled with the app, and
 * installChosen() decides whether that install is forced.
 */
#include "engine/engine_install.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <system_error>

#include "base/brand.h"
#include "base/byte_count.h"
#include "base/data_folders.h"
#include "base/log.h"
#include "core/identifiers.h"
#include "core/localizer.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "engine/engine_unpack.h"
#include "engine/feed_failure.h"
#include "engine/runtime_manifest.h"
#include "platform/folders.h"
#include "platform/own_file.h"
#include "platform/own_folder.h"

namespace ombrel::EngineInstall {

namespace fs = std::filesystem;

namespace {

// Guards repairSweep.
std::mutex repairSweepLock;
// Empty until setRepairSweep() is called; run after a forced install from the app.
std::function<void()> repairSweep;

void report(const ProgressCallback& progress, std::string_view text,
            std::optional<double> fraction) {
  if (progress) progress(localized(text, "An engine's preparation step"), fraction);
}

// Changes ASCII letters only, whatever the locale; a UUID's digits and hyphens stay as they are.
std::string upperCased(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Removes the incoming folder, inside the held engines folder, unless the install got as far
// as the swap.
class IncomingFolder {
 public:
  IncomingFolder(const FileHandle& folder, std::string name, fs::path path)
      : folder_(folder), name_(std::move(name)), path_(std::move(path)) {}
  // Two copies would both remove the same folder.
  IncomingFolder(const IncomingFolder&) = delete;
  IncomingFolder& operator=(const IncomingFolder&) = delete;
  ~IncomingFolder() { remove(); }

  // Its name in the engines folder.
  const fs::path& path() const { return path_; }
  // The folder itself, held once made: unpacked into, checked and cleared through this, never
  // through its name.
  const FileHandle* hold(std::error_code& error) {
    // The returned pointer leads into held_, so it is valid only until remove() or the destructor
    // runs.
    held_ = OwnFile::openFolderAt(folder_, name_, error);
    return held_ ? &*held_ : nullptr;
  }
  void remove() {
    // The handle is closed first, then the folder is removed by name. Errors are ignored because
    // this also runs from the destructor, often while another error is on its way out.
    held_.reset();
    if (path_.empty()) return;
    std::error_code ignored;
    OwnFile::removeAt(folder_, name_, ignored);
    path_.clear();
  }
  // Whether its name still names the folder unpacked into.
  bool inPlace() const { return held_ && OwnFile::isAt(folder_, name_, *held_); }
  // The swap took the folder; nothing is left to remove.
  void placed() { path_.clear(); }

 private:
  // A reference, so the engines folder's handle must outlive this object. In install() it does,
  // being declared earlier.
  const FileHandle& folder_;
  std::string name_;
  // Doubles as the state: empty means removed or placed, which makes a further remove() do nothing
  // more than close the handle.
  fs::path path_;
  std::optional<FileHandle> held_;
};

}  // namespace

OmbrelError lowSpaceError(std::int64_t needed, std::optional<std::int64_t> available) {
  std::string message = std::string(Brand::name) + " needs about " + ByteCount::fileText(needed) +
                        " free to unpack its engine.";
  // When the free space can't be told, the message leaves that sentence out.
  if (available) message += " This computer has " + ByteCount::fileText(*available) + " free.";
  return OmbrelError(std::move(message), IssueCode::lowDiskEngine);
}

OmbrelError damagedArchiveError() {
  return OmbrelError(
      std::string("The engine inside the app is damaged. Download ") + Brand::name + " again.",
      IssueCode::engineDamaged);
}

OmbrelError unpackError() {
  return OmbrelError("Couldn’t unpack the engine.", IssueCode::engineDamaged);
}

void install(const Request& request, const RuntimeFolder& folder, const DiskSpace& disk,
             std::stop_token stop) {
  const EngineRelease& release = request.release;
  const std::string& version = release.runtimeVersion;
  const fs::path& runtimes = folder.url;

  std::error_code error;
  // With the error argument a failed lookup returns false and does not throw, so an unreachable
  // archive is reported as missing.
  if (!fs::exists(request.archive, error)) throw EngineRelease::missingArchiveText();
  // The version becomes a folder name; one that would name anything else is no engine.
  if (!RuntimeFolder::isVersionName(version)) throw unpackError();
  // Made and held as the app's own: a link in the folder's place is refused, never unpacked
  // into or cleaned.
  std::optional<FileHandle> held = DataFolders::openPath(runtimes, OwnFile::Create::yes, error);
  // A folder whose mode can't be set is treated like one that can't be opened: the handle is
  // dropped, and the throw below reports whichever error occurred.
  if (held && !OwnFile::setMode(*held, 0700, error)) held.reset();
  if (!held)
    throw OmbrelError("Couldn’t open the engine folder (" + error.message() + ").",
                      IssueCode::engineUpdateFailed);

  RuntimeFolder::Lock lock = folder.lock(stop);
  folder.recoverLeftovers();

  const fs::path target = runtimes / version;
  // Tested only after the lock is held, so an install that waited for another of the same version
  // finds it done and returns as a success. A forced install skips the test and replaces even an
  // engine that would pass.
  if (!request.force && RuntimeFolder::quickCheck(target, version, RuntimeManifest::quickSample)) {
    Log::info("engine", "install.already-done", {{"version", version}});
    report(request.progress, readyText, 1.0);
    lock.release();
    return;
  }
  // Reached only when the target is to be built or replaced, which must not happen under a running
  // engine. The callback is optional.
  if (folder.enginesRunning && folder.enginesRunning(target)) {
    throw RuntimeFolder::engineInUseError();
  }
  const std::int64_t needed = release.neededBytes();
  if (!disk.hasRoom(needed, runtimes, 0)) throw lowSpaceError(needed, disk.available(runtimes));

  report(request.progress, checkingText, std::nullopt);
  // The digest is compared before unpacking, so a damaged archive gets its own message and never
  // reaches the unpacker.
  if (sha256(request.archive) != release.runtimeSHA256) throw damagedArchiveError();
  if (stop.stop_requested()) throw CancellationError();

  // A random name keeps this folder apart from earlier leftovers. mkdirat fails if the name
  // exists, even as a link, so the folder is surely new.
  const std::string incomingName = std::string(RuntimeFolder::incomingPrefix) +
                                   upperCased(UUID::random().lowercasedText());
  const fs::path incomingPath = runtimes / incomingName;
  // Owner-only whatever the umask; the unpacked engine folder keeps this mode.
  if (::mkdirat(held->fd(), incomingName.c_str(), 0700) != 0) {
    throw fs::filesystem_error("Could not make the incoming folder", incomingPath,
                               std::error_code(errno, std::generic_category()));
  }
  // Created only after mkdirat succeeded, so its cleanup can't remove a folder this call did not
  // make.
  IncomingFolder incoming(*held, incomingName, incomingPath);
  const FileHandle* into = incoming.hold(error);
  if (!into) throw fs::filesystem_error("Could not open the incoming folder", incomingPath, error);

  report(request.progress, unpackingText, std::nullopt);
  EngineUnpack::Outcome outcome = EngineUnpack::unpack({.archive = request.archive,
                                                        .directory = runtimes,
                                                        .log = std::string(extractLog),
                                                        .timeout = unpackTimeLimit,
                                                        .label = std::string(unpackingText)},
                                                       *into, stop);
  if (outcome != EngineUnpack::Outcome::unpacked) {
    // Removed before the space test below; otherwise the half-unpacked files would count as used
    // space and a disk with enough room could look full.
    incoming.remove();
    // A full disk makes tar fail too; say so when the engine no longer fits.
    std::int64_t engineBytes =
        release.installedBytes.value_or(EngineRelease::defaultInstalledBytes);
    // Compares against the unpacked engine's size alone, while the message names the larger
    // picture, the same `needed` figure as the first check. Outcomes other than failed go straight
    // to the unpack error.
    if (outcome == EngineUnpack::Outcome::failed && !disk.hasRoom(engineBytes, runtimes, 0)) {
      throw lowSpaceError(needed, disk.available(runtimes));
    }
    throw unpackError();
  }

  report(request.progress, verifyingText, 0.0);
  RuntimeFolder::verify(*into, version, request.progress, stop);

  // No result is used, so the check refuses an engine by throwing, which also removes the folder.
  if (request.check) request.check(*into);
  if (stop.stop_requested()) throw CancellationError();
  // Asked after the long steps, because a game may have started during them. A false answer gives
  // up the finished folder and reports busy.
  if (request.confirm && !request.confirm()) throw FeedFailureError(FeedFailure::busy);

  // Cleared only now, after the engine has passed verification and the check.
  int cleared = RuntimeFolder::clearQuarantine(*into);
  Log::info("engine", "install.quarantine-cleared", {{"version", version}, {"items", cleared}});

  // Only the folder that was unpacked and checked becomes the engine.
  if (!incoming.inPlace()) throw unpackError();
  folder.place(incoming.path(), target);
  // Must follow place(): if that throws, the path is still set and the destructor removes the
  // folder.
  incoming.placed();

  Log::info("engine", "install.done", {{"version", version}});
  report(request.progress, readyText, 1.0);
  lock.release();
}

void installFromApp(bool force, const ProgressCallback& progress, std::stop_token stop) {
  std::optional<EngineRelease> release =
      EngineRelease::choose(Preferences::load(), EngineRelease::known());
  if (!release) throw EngineRelease::missingArchiveText();
  std::optional<fs::path> archive = release->bundledArchiveURL();
  if (!archive) throw EngineRelease::missingArchiveText();

  Paths::createFolders();
  std::error_code ignored;
  // Clears a folder left under the legacy name in the data root. A failure here does not stop the
  // install.
  if (const auto root =
          OwnFile::openFolderBelow(Paths::dataRoot(), {}, OwnFile::Create::no, ignored))
    OwnFile::removeAt(*root, legacyIncomingFolder, ignored);

  install({.release = *release, .archive = *archive, .force = force, .progress = progress},
          RuntimeFolder::live(), DiskSpace(), stop);

  // Reached only when install() returned without throwing.
  if (force) {
    std::function<void()> sweep;
    {
      std::scoped_lock lock(repairSweepLock);
      // Copied under the lock and called outside it, so a sweep that calls setRepairSweep() does
      // not deadlock on the mutex.
      sweep = repairSweep;
    }
    if (sweep) sweep();
  }
}

void installChosen(const ProgressCallback& progress, std::stop_token stop) {
  std::optional<EngineRelease> release = EngineRelease::chosen();
  bool force = false;
  if (release) {
    std::error_code ignored;
    const auto engine = Paths::runtime(release->runtimeVersion);
    // A manifest already present for the chosen version makes this a repair. Without force, an
    // engine that passes the quick check would be left as it is.
    force = engine && fs::exists(RuntimeManifest::file(*engine), ignored);
  }
  installFromApp(force, progress, stop);
}

void setRepairSweep(std::function<void()> sweep) {
  std::scoped_lock lock(repairSweepLock);
  repairSweep = std::move(sweep);
}

}  // namespace ombrel::EngineInstall
