#include "bottles/bottle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <system_error>

#include "base/data_folders.h"
#include "base/utf8.h"
#include "base/whole_file.h"
#include "bottles/bottle_environment.h"
#include "core/paths.h"
#include "engine/engine_programs.h"
#include "platform/atomic_write.h"
#include "platform/own_folder.h"
#include "platform/running_programs.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

// What bottles set up before the ready marker existed carry; first setup writes it.
constexpr std::string_view retinaValue = "\"RetinaMode\"=\"Y\"";

// Wine's registry files of a long-used bottle stay far below this.
constexpr std::uint64_t maxRegistryBytes = 64 * 1024 * 1024;

bool present(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// The folder name Debian's Wine noted in the prefix, when it is one plain name: the note
// comes from the bottle folder, so nothing in it may lead the lock path elsewhere.
std::optional<std::string> serverFolderName(const fs::path& note) {
  int fd = ::open(note.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::array<char, 256> buffer{};
  ssize_t length = ::read(fd, buffer.data(), buffer.size());
  ::close(fd);
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  std::string name(buffer.data(), static_cast<std::size_t>(length));
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '/' || byte < 0x20 || byte == 0x7f) return std::nullopt;
  }
  return name;
}

}  // namespace

Bottle::Bottle(BottleID bottle)
    : id(std::move(bottle)), controllerList(ControllerMapping::resourceFile()) {}

Bottle::Bottle(Store store) : Bottle(BottleID(store)) {}

fs::path Bottle::prefix() const { return Paths::bottle(id); }

fs::path Bottle::shaderCacheFolder() const { return Paths::storeCache(id); }

std::string Bottle::displayName() const {
  if (auto own = store()) return store::title(*own);
  if (id == BottleID::games()) return "Windows games";
  return id.rawValue();
}

fs::path Bottle::readyMarker() const { return prefix() / readyMarkerName; }

fs::path Bottle::setupMarker() const { return prefix() / setupMarkerName; }

bool Bottle::isReady() const {
  if (present(readyMarker())) return true;
  // Older setups wrote the Retina value long before they were done, so only bottles this
  // app never started a setup in may pass by that value.
  if (present(setupMarker())) return false;
  std::optional<std::string> userRegistry =
      readWholeFileText(prefix() / "user.reg", maxRegistryBytes);
  if (!userRegistry || !isValidUTF8(*userRegistry)) return false;
  return userRegistry->find(retinaValue) != std::string::npos;
}

bool Bottle::hasStoreClient() const {
  auto own = store();
  if (!own) return false;
  return present(prefix() / store::clientPath(*own));
}

namespace {

// The bottle's folder as the app's own, held so a link put in its place or in place of the
// bottles folder is refused rather than written through.
std::optional<FileHandle> heldPrefix(const BottleID& id, OwnFile::Create create) {
  std::error_code error;
  std::optional<FileHandle> held = DataFolders::open(DataFolder::bottle, id.rawValue(), create, error);
  if (!held && (create == OwnFile::Create::yes || error != std::errc::no_such_file_or_directory))
    throw fs::filesystem_error("Can’t open the bottle’s folder", Paths::bottle(id), error);
  return held;
}

}  // namespace

void Bottle::markSetupInProgress() const {
  AtomicWrite::writeAt(*heldPrefix(id, OwnFile::Create::yes), setupMarkerName, "",
                       {.access = AtomicWrite::Access::ownerOnly});
}

void Bottle::markReady() const {
  AtomicWrite::writeAt(*heldPrefix(id, OwnFile::Create::yes), readyMarkerName, "",
                       {.access = AtomicWrite::Access::ownerOnly});
  clearSetupInProgress();
}

void Bottle::clearSetupInProgress() const {
  const std::optional<FileHandle> held = heldPrefix(id, OwnFile::Create::no);
  std::error_code error;
  if (held && !OwnFile::removeAt(*held, setupMarkerName, error))
    throw fs::filesystem_error("Can’t remove the set-up marker", setupMarker(), error);
}

std::optional<fs::path> Bottle::serverLockPath() const {
  fs::path folder = prefix();
  struct stat facts {};
  if (::stat(folder.c_str(), &facts) != 0) return std::nullopt;
  auto device = static_cast<std::uint64_t>(facts.st_dev);
  auto inode = static_cast<std::uint64_t>(facts.st_ino);
  if (auto name = serverFolderName(folder / serverFolderNoteName)) {
    // The lock path with the engine's fixed folder, moved to where this Wine keeps it.
    fs::path fixed =
        EnginePrograms::serverLockFile(static_cast<std::uint32_t>(::getuid()), device, inode);
    return Paths::tmp() / *name / fixed.parent_path().filename() / fixed.filename();
  }
  return EnginePrograms::serverLockFile(static_cast<std::uint32_t>(::getuid()), device, inode);
}

bool Bottle::serverRunning() const {
  auto lock = serverLockPath();
  return lock && wineserverLockHolder(*lock).has_value();
}

std::optional<fs::path> Bottle::serverProcess() const {
  auto lock = serverLockPath();
  if (!lock) return std::nullopt;
  auto holder = wineserverLockHolder(*lock);
  if (!holder) return std::nullopt;
  auto program = RunningPrograms::executable(*holder);
  if (!program) return std::nullopt;
  return engineFolder(*program);
}

std::optional<fs::path> Bottle::engineFolder(const fs::path& program) {
  std::string prefix = Paths::runtimesPrefix();
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(program, error);
  std::string text = (error ? program : resolved).string();
  if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0) {
    return std::nullopt;
  }
  std::string rest = text.substr(prefix.size());
  std::size_t slash = rest.find('/');
  if (slash == 0 || slash == std::string::npos) return std::nullopt;
  return Paths::runtime(rest.substr(0, slash));
}

std::optional<pid_t> wineserverLockHolder(const fs::path& path) {
  // by-path: the system's folders
  int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct flock query {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  query.l_start = 0;
  query.l_len = 1;
  query.l_pid = 0;
  int result = ::fcntl(fd, F_GETLK, &query);
  ::close(fd);
  if (result != 0 || query.l_type != F_WRLCK) return std::nullopt;
  return query.l_pid;
}

}  // namespace ombrel
