#include "engine/engine_delta.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "base/own_folders.h"
#include "platform/atomic_write.h"
#include "base/data_folders.h"
#include "base/decoding_error.h"
#include "base/error.h"
#include "base/json_read.h"
#include "core/identifiers.h"
#include "engine/engine_unpack.h"
#include "engine/feed_failure.h"
#include "engine/runtime_manifest.h"
#include "platform/folder_copy.h"
#include "platform/folders.h"
#include "platform/own_file.h"
#include "platform/own_folder.h"

namespace ombrel::EngineDelta {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::chrono::seconds unpackTimeLimit{600};
constexpr std::string_view unpackingText = "Unpacking the engine";

// Guards currentVerifier.
std::mutex verifierLock;
IndexVerifier currentVerifier;

[[noreturn]] void fail(FeedFailure failure) { throw FeedFailureError(failure); }

bool existsWithoutFollowing(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::string upperCased(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string newIncomingName() {
  return std::string(RuntimeFolder::incomingPrefix) + upperCased(UUID::random().lowercasedText());
}

[[noreturn]] void failWith(const char* what, const fs::path& item, std::error_code error) {
  throw fs::filesystem_error(what, item, error);
}

std::string readManifestBytes(const FileHandle& folder) {
  std::error_code error;
  std::optional<std::string> bytes =
      OwnFile::readTextAt(folder, RuntimeManifest::fileName, RuntimeManifest::maxFileBytes, error);
  if (!bytes)
    throw fs::filesystem_error("Could not read the file", fs::path(RuntimeManifest::fileName),
                               error);
  return std::move(*bytes);
}

// The whole text as one JSON value nested no deeper than the limit, without repeated keys.
std::optional<json> strictParse(std::string_view text, int maxDepth) {
  try {
    return JSONRead::parse(text, maxDepth);
  } catch (const DecodingError&) {
    return std::nullopt;
  }
}

// A manifest read for the apply: an object with a "version" text.
json readManifest(const FileHandle& engine) {
  std::optional<json> manifest = strictParse(readManifestBytes(engine), manifestMaxDepth);
  if (!manifest || !manifest->is_object()) fail(FeedFailure::invalid);
  auto version = manifest->find("version");
  if (version == manifest->end() || !version->is_string()) fail(FeedFailure::invalid);
  return std::move(*manifest);
}

const json& filesOf(const json& manifest) {
  auto files = manifest.find("files");
  if (files == manifest.end() || !files->is_object()) fail(FeedFailure::invalid);
  return *files;
}

// The pieces of a manifest path, refused unless each is a plain name.
std::vector<std::string> piecesOf(std::string_view relative) {
  if (relative.empty() || relative.starts_with("/") ||
      relative.find('\\') != std::string_view::npos) {
    fail(FeedFailure::invalid);
  }
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    std::size_t end = relative.find('/', start);
    pieces.emplace_back(relative.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  for (const std::string& piece : pieces) {
    if (piece.empty() || piece == "." || piece == ".." || piece.find('\0') != std::string::npos)
      fail(FeedFailure::invalid);
  }
  return pieces;
}

// Refuses a manifest path whose folders on the way below the held root hold a link; the
// folders are looked up one at a time through the root's handle.
void requireWithin(std::string_view relative, const FileHandle& root) {
  const std::vector<std::string> pieces = piecesOf(relative);
  std::error_code error;
  std::optional<FileHandle> current =
      OwnFile::openFolderWithin(root, {}, OwnFile::Create::no, error);
  for (std::size_t i = 0; current && i + 1 < pieces.size(); ++i) {
    struct stat info {};
    if (::fstatat(current->fd(), pieces[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISLNK(info.st_mode)) fail(FeedFailure::invalid);
    if (!S_ISDIR(info.st_mode)) return;
    current = OwnFile::openFolderAt(*current, pieces[i], error);
  }
}

// The two working folders in the held engines folder, removed there (the build folder first)
// whatever happens.
class WorkFolders {
 public:
  explicit WorkFolders(const FileHandle& runtimes)
      : runtimes_(runtimes), build_(newIncomingName()), unpacked_(newIncomingName()) {}
  WorkFolders(const WorkFolders&) = delete;
  WorkFolders& operator=(const WorkFolders&) = delete;
  ~WorkFolders() { remove(); }

  void remove() {
    std::error_code ignored;
    OwnFile::removeAt(runtimes_, build_, ignored);
    OwnFile::removeAt(runtimes_, unpacked_, ignored);
  }

  // The build folder's name in the engines folder; it doesn't exist yet.
  const std::string& buildName() const { return build_; }
  // Makes the folder to unpack into and holds it.
  const FileHandle& makeUnpacked() {
    std::error_code error;
    if (::mkdirat(runtimes_.fd(), unpacked_.c_str(), 0700) != 0)
      failWith("Could not make the incoming folder", unpacked_, {errno, std::generic_category()});
    std::optional<FileHandle> held = OwnFile::openFolderAt(runtimes_, unpacked_, error);
    if (!held) failWith("Could not open the incoming folder", unpacked_, error);
    unpackedHeld_ = std::move(*held);
    return unpackedHeld_;
  }

 private:
  const FileHandle& runtimes_;
  std::string build_;
  std::string unpacked_;
  FileHandle unpackedHeld_;
};

// Builds buildName inside the held folder above as apply() does and hands back the build
// folder, held since it was made. The base and the delta are read through their handles.
FileHandle applyHeld(const FileHandle& base, const FileHandle& delta, const FileHandle& above,
                     const std::string& buildName, std::string_view version, std::stop_token stop,
                     const FolderCopy::EntryObserver& beforeCopy) {
  json baseManifest = readManifest(base);
  RuntimeFolder::verify(base, baseManifest["version"].get<std::string>(), nullptr, stop);

  struct stat taken {};
  if (::fstatat(above.fd(), buildName.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
    throw fs::filesystem_error("The build folder already exists", buildName,
                               std::make_error_code(std::errc::file_exists));
  }
  try {
    // The copier makes the folder and works through descriptors; from then on the folder is held
    // and every change below goes through it, so a link put in its place is never written
    // through.
    FolderCopy::Stop never;
    if (const std::int32_t copied =
            FolderCopy::copyOpenFolderAt(base.fd(), above.fd(), buildName, never, beforeCopy))
      failWith("Could not copy the base engine", buildName, {copied, std::generic_category()});
    std::error_code error;
    std::optional<FileHandle> held =
        OwnFile::openFolderAt(above, buildName, error, OwnFile::Mounts::refuse);
    if (!held) failWith("Could not open the build folder", buildName, error);

    std::string deltaBytes = readManifestBytes(delta);
    std::optional<json> deltaManifest = strictParse(deltaBytes, manifestMaxDepth);
    if (!deltaManifest || !deltaManifest->is_object()) fail(FeedFailure::invalid);
    auto deltaVersion = deltaManifest->find("version");
    if (deltaVersion == deltaManifest->end() || !deltaVersion->is_string() ||
        deltaVersion->get<std::string>() != version) {
      fail(FeedFailure::invalid);
    }
    const json& newFiles = filesOf(*deltaManifest);
    const json& oldFiles = filesOf(baseManifest);

    // Every path is checked before a file of the build folder changes.
    std::set<std::string> listed;
    for (const auto& [path, entry] : newFiles.items()) listed.insert(path);
    std::set<std::string> all = listed;
    for (const auto& [path, entry] : oldFiles.items()) all.insert(path);
    for (const std::string& path : all) requireWithin(path, *held);

    // An item's folder in the build, reached from the held folder without following a link;
    // folders the delta adds are made 0700.
    const auto folderOf = [&](const std::string& path, OwnFile::Create create) {
      return OwnFile::openFolderWithin(*held, fs::path(path).parent_path(), create, error);
    };
    const auto removeItem = [&](const FileHandle& folder, const std::string& path) {
      if (!OwnFile::removeAt(folder, fs::path(path).filename().string(), error))
        failWith("Could not remove the item", path, error);
    };
    for (const auto& [path, entry] : oldFiles.items()) {
      if (listed.contains(path)) continue;
      if (const std::optional<FileHandle> folder = folderOf(path, OwnFile::Create::no)) {
        removeItem(*folder, path);
      } else if (error != std::errc::no_such_file_or_directory) {
        fail(FeedFailure::invalid);
      }
    }
    for (const std::string& path : listed) {
      if (stop.stop_requested()) throw CancellationError();
      requireWithin(path, delta);
      const std::string name = fs::path(path).filename().string();
      // The delta's own item, reached through the held delta folder; one it doesn't carry
      // stays as the base had it.
      std::error_code missing;
      const std::optional<FileHandle> source = OwnFile::openFolderWithin(
          delta, fs::path(path).parent_path(), OwnFile::Create::no, missing);
      struct stat item {};
      if (!source || ::fstatat(source->fd(), name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0)
        continue;
      const std::optional<FileHandle> folder = folderOf(path, OwnFile::Create::yes);
      if (!folder) fail(FeedFailure::invalid);
      removeItem(*folder, path);
      if (const std::int32_t copied =
              FolderCopy::copyAt(source->fd(), name, folder->fd(), name, never, beforeCopy))
        failWith("Could not copy the file", path, {copied, std::generic_category()});
    }
    AtomicWrite::writeAt(*held, RuntimeManifest::fileName, deltaBytes);
    RuntimeFolder::verify(*held, version, nullptr, stop);
    return std::move(*held);
  } catch (...) {
    // Through the folder above, held: the removal leaves a link in the build's place as a
    // link and never enters another mount.
    std::error_code ignored;
    OwnFile::removeAt(above, buildName, ignored);
    throw;
  }
}

// A folder a caller names, for the steps that then go through its handle.
FileHandle openNamed(const fs::path& folder, const char* what) {
  FileHandle held(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!held) failWith(what, folder, {errno, std::generic_category()});
  return held;
}

}  // namespace

void setIndexVerifier(IndexVerifier verifier) {
  std::scoped_lock lock(verifierLock);
  currentVerifier = std::move(verifier);
}

IndexVerifier indexVerifier() {
  std::scoped_lock lock(verifierLock);
  return currentVerifier;
}

fs::path resolve(std::string_view relative, const fs::path& root) {
  const std::vector<std::string> pieces = piecesOf(relative);
  fs::path parent = root;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    parent /= pieces[i];
    struct stat info {};
    if (::lstat(parent.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) fail(FeedFailure::invalid);
  }
  return root / std::string(relative);
}

void apply(const fs::path& base, const fs::path& delta, const fs::path& build,
           std::string_view version, std::stop_token stop,
           const FolderCopy::EntryObserver& beforeCopy) {
  const FileHandle baseHeld = openNamed(base, "Could not open the base engine");
  const FileHandle deltaHeld = openNamed(delta, "Could not open the delta");
  const FileHandle above = openNamed(build.parent_path(), "Could not open the build's folder");
  applyHeld(baseHeld, deltaHeld, above, build.filename().string(), version, stop, beforeCopy);
}

void requireArchive(const fs::path& archive, std::optional<std::int64_t> size,
                    const std::string& digest) {
  std::uintmax_t found = fs::file_size(archive);
  if (!size || static_cast<std::uintmax_t>(*size) != found) fail(FeedFailure::mismatch);
  if (sha256(archive) != digest) fail(FeedFailure::mismatch);
}

void recordInstall(const FeedItem& item, const FeedIndex& page,
                   const std::optional<std::string>& receipt, const fs::path& archive,
                   FeedState& state) {
  FeedState::Record record;
  record.index = item.indexText.value_or(page.text);
  record.path = item.path;
  record.installedAt = Date::now();
  record.receipt = receipt;
  state.change(true, [&](FeedState::State& document) { document.records[item.path] = record; });

  std::error_code ignored;
  Paths::removeOwnEntry(archive, ignored);
}

void install(const Request& request, FeedState& state, const RuntimeFolder& runtimes,
             const Playing& playing, const EngineCodeCheck::Check& check, std::stop_token stop) {
  const FeedItem& item = request.item;
  const Delta& delta = request.delta;
  if (playing && playing()) fail(FeedFailure::mismatch);
  if (!item.version || !RuntimeFolder::isVersionName(*item.version)) fail(FeedFailure::mismatch);
  const std::string& version = *item.version;

  requireArchive(request.archive, delta.size, delta.sha256);

  IndexVerifier verify = indexVerifier();
  std::optional<FeedIndex> index = verify ? verify(request.base.index) : std::nullopt;
  if (!index) fail(FeedFailure::mismatch);
  const FeedItem* baseItem = index->firstEngine(delta.from);
  if (baseItem == nullptr || !RuntimeFolder::isVersionName(delta.from)) fail(FeedFailure::mismatch);
  const fs::path base = runtimes.url / delta.from;
  std::string baseDigest = sha256(RuntimeManifest::file(base));
  if (!baseItem->runtimeSHA256 || *baseItem->runtimeSHA256 != baseDigest) {
    fail(FeedFailure::mismatch);
  }

  RuntimeFolder::Lock lock = runtimes.lock(stop);
  const fs::path target = runtimes.url / version;
  if (existsWithoutFollowing(RuntimeManifest::file(target))) {
    lock.release();
    return;
  }

  // The working folders are made in the held engines folder and worked through held handles.
  std::error_code error;
  const std::optional<FileHandle> folder =
      DataFolders::openPath(runtimes.url, OwnFile::Create::no, error);
  if (!folder) failWith("Couldn't open the engine folder", runtimes.url, error);
  WorkFolders work(*folder);
  const FileHandle& unpacked = work.makeUnpacked();
  EngineUnpack::Outcome outcome = EngineUnpack::unpack({.archive = request.archive,
                                                        .directory = runtimes.url,
                                                        .log = std::string(deltaLog),
                                                        .timeout = unpackTimeLimit,
                                                        .label = std::string(unpackingText)},
                                                       unpacked, stop);
  if (outcome != EngineUnpack::Outcome::unpacked) fail(FeedFailure::invalid);

  const std::optional<FileHandle> baseHeld = OwnFile::openFolderAt(*folder, delta.from, error);
  if (!baseHeld) failWith("Could not open the base engine", base, error);
  const FileHandle build =
      applyHeld(*baseHeld, unpacked, *folder, work.buildName(), version, stop, {});
  // What the build took from the base is as the base was installed.
  removeSharedWrite(build);
  if (!item.runtimeSHA256 ||
      sha256At(build, std::string(RuntimeManifest::fileName)) != *item.runtimeSHA256) {
    fail(FeedFailure::mismatch);
  }
  if (check) check(build);
  if (stop.stop_requested()) throw CancellationError();
  if (playing && playing()) fail(FeedFailure::busy);

  // Only the folder that was built and checked becomes the engine.
  if (!OwnFile::isAt(*folder, work.buildName(), build)) fail(FeedFailure::invalid);
  runtimes.place(runtimes.url / work.buildName(), target);

  recordInstall(item, request.page, request.receipt, request.archive, state);
  work.remove();
  lock.release();
}

}  // namespace ombrel::EngineDelta
