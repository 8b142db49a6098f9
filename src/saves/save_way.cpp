#include "saves/save_way.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "saves/save_files.h"

namespace ombrel::SaveWay {

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

FileHandle openFolderAt(int at, const std::string& name) {
  return FileHandle(::openat(at, name.c_str(), folderFlags));
}

std::optional<std::string> linkText(int at, const std::string& name) {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t count = ::readlinkat(at, name.c_str(), buffer.data(), buffer.size());
  if (count <= 0 || static_cast<std::size_t>(count) >= buffer.size()) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(count));
  return buffer;
}

// The components of `target` below `home`, both compared in their lexical normal form;
// absent when the target is relative or lies elsewhere.
std::optional<std::vector<std::string>> belowHome(const std::filesystem::path& target,
                                                  const std::filesystem::path& home) {
  if (!target.is_absolute() || home.empty() || !home.is_absolute()) return std::nullopt;
  const auto normal = target.lexically_normal();
  const auto root = home.lexically_normal();
  std::vector<std::string> rest;
  auto it = normal.begin();
  for (const auto& piece : root) {
    if (piece.empty()) continue;  // the trailing "/" of a folder path
    while (it != normal.end() && it->empty()) ++it;
    if (it == normal.end() || *it != piece) return std::nullopt;
    ++it;
  }
  for (; it != normal.end(); ++it) {
    if (it->empty()) continue;
    if (!SaveFiles::isPlainComponent(it->string())) return std::nullopt;
    rest.push_back(it->string());
  }
  return rest;
}

// One step: opens `name` in `current` as a folder, making it when asked.
int stepInto(FileHandle& current, const std::string& name, bool create) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    FileHandle next = openFolderAt(current.fd(), name);
    if (next) {
      current = std::move(next);
      return 0;
    }
    const int failure = errno;
    if (failure != ENOENT || !create) return failure;
    if (::mkdirat(current.fd(), name.c_str(), 0755) != 0 && errno != EEXIST) return errno;
  }
  return EAGAIN;
}

}  // namespace

std::vector<std::string> split(std::string_view path) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  while (true) {
    const auto slash = path.find('/', at);
    pieces.emplace_back(path.substr(at, slash == std::string_view::npos ? std::string_view::npos
                                                                          : slash - at));
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  return pieces;
}

std::optional<Bottle> openBottle(const std::filesystem::path& prefix) {
  FileHandle folder(::open(prefix.c_str(), folderFlags));
  if (!folder) return std::nullopt;
  FileHandle driveC = openFolderAt(folder.fd(), "drive_c");
  if (!driveC) return std::nullopt;
  return Bottle{std::move(folder), std::move(driveC)};
}

Opened open(const FileHandle& driveC, const std::vector<std::string>& components,
            const std::filesystem::path& home, bool create) {
  Opened result;
  FileHandle current(::openat(driveC.fd(), ".", folderFlags));
  if (!current) {
    result.reached = Reached::missing;
    return result;
  }
  bool linked = false;
  for (const std::string& name : components) {
    if (!SaveFiles::isPlainComponent(name)) {
      result.reached = Reached::outside;
      result.folder = std::move(current);
      return result;
    }
    const int failure = stepInto(current, name, create);
    if (failure == 0) {
      ++result.depth;
      continue;
    }
    if (failure == ENOENT) {
      result.reached = Reached::missing;
      result.folder = std::move(current);
      return result;
    }
    struct stat facts {};
    if ((failure == ELOOP || failure == ENOTDIR) &&
        ::fstatat(current.fd(), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(facts.st_mode)) {
      // Wine links a user's Documents and its kind to the engine's home; that link is
      // taken once, and below it nothing may be a link again.
      const auto text = linkText(current.fd(), name);
      const auto rest = text ? belowHome(*text, home) : std::nullopt;
      if (linked || !rest) {
        result.reached = Reached::outside;
        result.folder = std::move(current);
        return result;
      }
      linked = true;
      FileHandle landed(::open(home.c_str(), folderFlags));
      if (!landed) {
        result.reached = Reached::outside;
        result.folder = std::move(current);
        return result;
      }
      for (const std::string& piece : *rest) {
        const int missed = stepInto(landed, piece, create);
        if (missed == 0) continue;
        result.reached = missed == ENOENT ? Reached::missing : Reached::outside;
        result.folder = std::move(current);
        return result;
      }
      current = std::move(landed);
      ++result.depth;
      continue;
    }
    result.reached = Reached::notFolder;
    result.folder = std::move(current);
    return result;
  }
  result.reached = Reached::folder;
  result.folder = std::move(current);
  return result;
}

std::filesystem::path at(const FileHandle& folder, std::string_view name) {
  std::string path = "/proc/self/fd/" + std::to_string(folder.fd());
  if (!name.empty()) {
    path += '/';
    path += name;
  }
  return path;
}

FileHandle openFileBeneath(const FileHandle& folder, const std::string& relative, int flags) {
  const auto pieces = split(relative);
  for (const auto& piece : pieces) {
    if (!SaveFiles::isPlainComponent(piece)) {
      errno = EINVAL;
      return {};
    }
  }
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, folder.fd(), relative.c_str(), &how, sizeof how);
  if (fd >= 0) return FileHandle(static_cast<int>(fd));
  if (errno != ENOSYS) return {};
  // Kernels without openat2: the same, one component at a time.
  FileHandle current;
  int at = folder.fd();
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    FileHandle next(::openat(at, pieces[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return {};
    current = std::move(next);
    at = current.fd();
  }
  return FileHandle(::openat(at, pieces.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace ombrel::SaveWay
