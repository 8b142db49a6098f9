#include "library/adding/import_bring_over.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "base/brand.h"
#include "base/error.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/paths.h"
#include "base/scan_fence.h"
#include "bottles/bottle.h"
#include "bottles/dos_devices.h"
#include "core/localizer.h"
#include "engine/readiness.h"
#include "formats/kv.h"
#include "library/adding/game_copy.h"
#include "library/adding/import_leftovers.h"
#include "library/adding/import_probes.h"
#include "platform/clock.h"
#include "platform/file_handle.h"
#include "platform/folder_copy.h"
#include "stores/steam_libraries.h"
#include "stores/steam_manifest.h"

namespace ombrel::ImportSources {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view lockMark = "lock-";
constexpr std::string_view logPrefix = "import-";
constexpr std::string_view logSuffix = ".log";
constexpr std::chrono::milliseconds lockPoll{100};

// Through the bottle's held folders, never leaving their mount: a folder of the player's bound
// inside the staging is left whole (and logged), as is what a link on the way leads to.
void removeQuietly(const fs::path& path) {
  std::error_code ignored;
  Paths::removeOwnEntry(path, ignored);
}

bool somethingAt(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

std::string joined(const std::vector<std::string>& pieces) {
  std::string text;
  for (const std::string& piece : pieces) text += piece;
  return text;
}

std::int64_t plusHeadroom(std::int64_t size) {
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  return size > most - DiskSpace::headroom ? most : size + DiskSpace::headroom;
}

// An exclusive hold on one destination, so that two bring-overs of one game never work in
// each other's staging folder. The lock file lies beside the destination under the working
// prefix, so the start-up sweep clears one that a crash left; it is removed while still
// held, and a holder checks that the file it locked is still the one at the path.
class DestinationLock {
 public:
  DestinationLock(fs::path path, FileLocking& locking, std::stop_token stop)
      : path_(std::move(path)) {
    for (;;) {
      // by-path: Wine's tree inside a bottle
      FileHandle file(::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
      if (!file) {
        throw fs::filesystem_error("Couldn’t make a lock file", path_,
                                   std::error_code(errno, std::generic_category()));
      }
      const int locked = locking.tryExclusive(file.fd());
      if (locked == 0) {
        struct stat held {};
        struct stat named {};
        if (::fstat(file.fd(), &held) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
          file_ = std::move(file);
          return;
        }
        continue;  // the holder before us removed it: lock the new one
      }
      if (locked != EWOULDBLOCK && locked != EAGAIN) {
        throw fs::filesystem_error("Couldn’t lock", path_,
                                   std::error_code(locked, std::generic_category()));
      }
      file.reset();
      Clock::system().sleep(lockPoll, stop);
      if (stop.stop_requested()) throw CancellationError();
    }
  }
  ~DestinationLock() {
    std::error_code ignored;
    Paths::removeFileAt(path_, ignored);
    file_.reset();
  }
  DestinationLock(const DestinationLock&) = delete;
  DestinationLock& operator=(const DestinationLock&) = delete;

 private:
  fs::path path_;
  FileHandle file_;
};

// Steam's record must describe exactly this folder and this app.
bool manifestMatches(const fs::path& manifest, const std::string& folderName, std::int64_t appID) {
  const std::optional<KV> tree = KeyValues::read(manifest);
  if (!tree) return false;
  const KV* installDir = tree->lookup({"AppState", "installdir"});
  const KV* id = tree->lookup({"AppState", "appid"});
  if (installDir == nullptr || id == nullptr) return false;
  return installDir->stringValue() == folderName && id->intValue() == appID;
}

// The folder another app keeps the candidate's prefix in, as its source says.
std::optional<fs::path> sourceAnchor(const ImportCandidate::Source& source) {
  if (std::holds_alternative<ImportCandidate::Source::CrossOver>(source.value)) {
    return crossOverRoot();
  }
  if (const auto* quarlo = std::get_if<ImportCandidate::Source::Quarlo>(&source.value)) {
    return quarlo->root;
  }
  return std::get<ImportCandidate::Source::Folder>(source.value).prefix;
}

// The store's own folder around the game: Steam's library (which holds steamapps) or the
// folder Battle.net installed into.
fs::path libraryRoot(const ImportCandidate& candidate) {
  const fs::path folder = candidate.folder().lexically_normal();
  if (std::holds_alternative<ImportCandidate::Kind::SteamGame>(candidate.kind.value)) {
    return folder.parent_path().parent_path().parent_path();
  }
  return folder.parent_path();
}

// What the bring-over reads, opened through a fence: the game folder as a descriptor and
// Steam's record as bytes. Nothing of the source is opened by path after this.
struct FencedSource {
  FileHandle folder;
  std::optional<std::vector<std::uint8_t>> manifest;
};

// The path written below `anchor`, moved onto the anchor's real path; none outside it.
std::optional<fs::path> below(const fs::path& path, const fs::path& anchor,
                              const std::string& anchorReal) {
  const std::string normal = ScanFence::normalized(anchor.string());
  const ScanFence written{normal == "/" ? std::string() : normal};
  const auto parts = written.relativeComponents(ScanFence::normalized(path.string()));
  if (!parts) return std::nullopt;
  fs::path moved = anchorReal.empty() ? fs::path("/") : fs::path(anchorReal);
  for (const std::string& part : *parts) moved /= part;
  return moved;
}

// Opens the source inside the source app's folder when the game lies there, else inside
// the store's own folder around it. A link on the way is followed only while it stays in
// that folder, and what the fence answered is then opened from the folder's descriptor
// refusing every link, so a link swapped in at any moment leads nowhere.
std::optional<FencedSource> openSource(const ImportCandidate& candidate) {
  std::vector<fs::path> anchors;
  if (auto anchor = sourceAnchor(candidate.source)) anchors.push_back(*anchor);
  anchors.push_back(libraryRoot(candidate));
  const auto* steam = std::get_if<ImportCandidate::Kind::SteamGame>(&candidate.kind.value);
  for (const fs::path& anchor : anchors) {
    std::error_code error;
    const fs::path real = fs::canonical(anchor, error);
    if (error) continue;
    const std::string root = real.string() == "/" ? std::string() : real.string();
    const auto folderPath = below(candidate.folder(), anchor, root);
    if (!folderPath) continue;
    const ScanFence fence{root};
    const auto folder = fence.folder(*folderPath);
    if (!folder) return std::nullopt;
    FencedSource source;
    source.folder = fence.openNoLinks(*folder, O_DIRECTORY);
    if (!source.folder) return std::nullopt;
    if (steam) {
      const auto manifestPath = below(steam->manifest, anchor, root);
      if (!manifestPath) return std::nullopt;
      source.manifest = fence.read(*manifestPath, SteamDiscovery::textFileLimit);
      if (!source.manifest) return std::nullopt;
    }
    return source;
  }
  return std::nullopt;
}

// Writes Steam's record under its working name; never through a link, never over a file.
void writeStagedManifest(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  // by-path: Wine's tree inside a bottle
  FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!file) {
    throw fs::filesystem_error("Couldn’t write Steam’s record", path,
                               std::error_code(errno, std::generic_category()));
  }
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t put = ::write(file.fd(), bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      throw fs::filesystem_error("Couldn’t write Steam’s record", path,
                                 std::error_code(put < 0 ? errno : EIO, std::generic_category()));
    }
    done += static_cast<std::size_t>(put);
  }
}

}  // namespace

bool storeBottleIsReady(Store store) { return Bottle(store).isReady(); }

GameID bringOver(const ImportCandidate& candidate, const fs::path& bottles, const DiskSpace& disk,
                 const std::function<bool(Store)>& isReady, const ProgressCallback& progress,
                 std::stop_token stop, const BringOverSeams& seams) {
  const std::string& title = candidate.title;
  const Store store = candidate.store();
  if (!isReady(store)) {
    throw OmbrelError("Set up " + store::title(store) + " first.", IssueCode::importStoreNotReady);
  }
  const fs::path destination = ImportSources::destination(candidate, bottles);
  const std::string folderName = destination.filename().string();
  const auto notFound = [&] {
    return OmbrelError("Couldn’t find " + title + " in " + candidate.source.appName() + ".",
                       IssueCode::importCopyFailed);
  };
  // A folder without a name of its own (the root) has no place to go.
  if (!SteamDiscovery::isPlainFolderName(folderName)) throw notFound();
  const auto alreadyThere = [&] {
    return OmbrelError(title + " is already in " + Brand::name + ".",
                       IssueCode::importAlreadyThere);
  };
  if (somethingAt(destination)) throw alreadyThere();

  const fs::path& folder = candidate.folder();
  std::error_code error;
  if (!fs::is_directory(folder, error)) throw notFound();
  // Opened now, through the fence; the copy reads only what was opened here.
  std::optional<FencedSource> source = openSource(candidate);
  if (!source) throw notFound();

  const bool clone = disk.canClone(folder, destination);
  std::optional<std::int64_t> size = candidate.sizeBytes;
  if (!size && !clone) size = DiskSpace::allocatedSize(folder);
  const fs::path parent = destination.parent_path();
  if (!clone && !disk.hasRoom(size.value_or(0), parent, DiskSpace::headroom)) {
    throw OmbrelError("Not enough free space to copy " + title + ".", IssueCode::lowDiskInstall);
  }
  fs::create_directories(parent);  // by-path: Wine's tree inside a bottle

  const std::shared_ptr<FileLocking> locking =
      seams.locking ? seams.locking : FileLocking::shared();
  const DestinationLock lock(
      parent / AddGame::stagingName(std::string(stagingPrefix) + std::string(lockMark), folderName),
      *locking, stop);
  // Another bring-over may have finished while this one waited.
  if (somethingAt(destination)) throw alreadyThere();

  const std::string slug = joined(ImportCandidate::slugPieces(candidate.id));
  const fs::path staging = parent / AddGame::stagingName(stagingPrefix, slug);
  const std::string logName =
      AddGame::stagingName(logPrefix, slug, AddGame::nameLimit - logSuffix.size()) +
      std::string(logSuffix);
  const auto* steam = std::get_if<ImportCandidate::Kind::SteamGame>(&candidate.kind.value);
  std::optional<fs::path> stagedManifest;
  std::optional<fs::path> finalManifest;
  if (steam) {
    const fs::path steamapps = parent.parent_path();
    const std::string name = "appmanifest_" + std::to_string(steam->appID) + ".acf";
    finalManifest = steamapps / name;
    stagedManifest = steamapps / (std::string(stagedManifestPrefix) + name);
  }

  // What an earlier attempt left under these names goes first; a copy into a staging folder
  // that is still there would land one level too deep.
  const auto clearEarlier = seams.clearEarlier ? seams.clearEarlier : removeQuietly;
  clearEarlier(staging);
  if (stagedManifest) clearEarlier(*stagedManifest);
  if (somethingAt(staging) || (stagedManifest && somethingAt(*stagedManifest))) {
    throw OmbrelError(
        "Couldn’t clear what an earlier attempt to bring over " + title + " left behind.",
        IssueCode::importCopyFailed);
  }

  const std::string copyText = localized("Copying %@", "A game being brought over", {title});
  bool placingManifest = false;
  try {
    if (steam) {
      writeStagedManifest(*stagedManifest, *source->manifest);
      if (!manifestMatches(*stagedManifest, folderName, steam->appID)) {
        throw OmbrelError("Steam’s record for " + title + " doesn’t match its folder.",
                          IssueCode::importRecordMismatch);
      }
    }
    if (progress) progress(copyText, clone ? std::nullopt : std::optional<double>(0.0));

    CopyRun run;
    run.source = folder;
    // The folder opened through the fence: a source that is a link, or becomes one, never
    // comes over as a link into the other app's files, nor as what such a link leads to.
    run.sourceFolder = source->folder.fd();
    run.staging = staging;
    run.logName = logName;
    run.clone = clone;
    run.chosenFolder = candidate.source.isFolder();
    run.copyText = copyText;
    run.reporter = progress;
    run.size = size;
    run.freeBefore = disk.available(parent);
    run.disk = disk;
    run.parent = parent;
    if (copyRun(run, stop, seams.copy) != 0) {
      throw OmbrelError(localized("Couldn’t copy %@. Check free space.",
                                  "A game that couldn't be brought over", {title}),
                        IssueCode::importCopyFailed);
    }

    if (const std::int32_t moved = FolderCopy::moveIntoPlace(staging, destination)) {
      if (moved == EEXIST || moved == ENOTEMPTY) throw alreadyThere();
      throw fs::filesystem_error("Couldn’t move the copy into place", staging, destination,
                                 std::error_code(moved, std::generic_category()));
    }

    if (steam) {
      placingManifest = true;
      // One rename: it replaces a manifest Steam already had.
      // by-path: Wine's tree inside a bottle
      if (::rename(stagedManifest->c_str(), finalManifest->c_str()) != 0) {
        throw fs::filesystem_error("Couldn’t put Steam’s record in place", *stagedManifest,
                                   *finalManifest, std::error_code(errno, std::generic_category()));
      }
    }
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    const std::optional<IssueCode> code = Readiness::issueCode(failure, Paths::dataRoot());
    const std::optional<std::int64_t> freeNow = disk.available(parent);
    const bool diskFull =
        code == IssueCode::lowDiskInstall || code == IssueCode::lowDiskEngine ||
        (code == IssueCode::importCopyFailed && freeNow && *freeNow < diskFullBelow);
    removeQuietly(staging);
    if (stagedManifest) removeQuietly(*stagedManifest);
    if (placingManifest) removeQuietly(destination);
    if (diskFull) {
      Log::error("import", "import.disk-full", {{"game", title}});
      Readiness::Blocker blocker;
      blocker.code = IssueCode::lowDiskInstall;
      blocker.freeBytes = disk.available(parent);
      if (size) blocker.neededBytes = plusHeadroom(*size);
      throw ReadinessBlocked(blocker);
    }
    throw;
  }

  if (progress) progress(copyText, 1.0);
  return candidate.gameID;
}

ImportCandidate measured(ImportCandidate candidate) {
  if (!candidate.sizeBytes) candidate.sizeBytes = DiskSpace::allocatedSize(candidate.folder());
  return candidate;
}

DiscoveredGame discoveredGame(const ImportCandidate& candidate, const fs::path& bottles) {
  std::optional<DiscoveredGame> game;
  if (const auto* steam = std::get_if<ImportCandidate::Kind::SteamGame>(&candidate.kind.value)) {
    game = DiscoveredGame::steam(steam->appID, candidate.title, BottleID::steam());
  } else {
    const auto& battlenet = std::get<ImportCandidate::Kind::BattlenetGame>(candidate.kind.value);
    game = DiscoveredGame::battlenet(battlenet.code, candidate.title, BottleID(candidate.store()));
  }
  game->installDir =
      DosDevices::hostPath(destination(candidate, bottles), bottles / game->bottle.rawValue());
  game->processNames = candidate.processNames;
  game->sizeBytes = candidate.sizeBytes;
  game->hasMacVersion = candidate.compat && candidate.compat->hasMacVersion;
  return *game;
}

}  // namespace ombrel::ImportSources
