/*
 * Opens folders and files inside a bottle one held descriptor at a time, so that what was checked
 * is what gets used. openBottle yields the drive_c descriptor that open starts from; open walks
 * the components, with stepInto taking each step, and reports how far it came. When a step fails
 * on a link, winesLinkAt decides whether the place is right and winesTarget whether the
 * destination is, and only then does the walk continue from the home. openFileBeneath takes the
 * last step, from a held folder to a file.
 */
#include "saves/save_way.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "base/own_folders.h"
#include "saves/save_files.h"

namespace ombrel::SaveWay {

namespace {

// O_NOFOLLOW makes a link as the last component fail, which is how the walk notices links at all;
// O_DIRECTORY refuses files.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

FileHandle openFolderAt(int at, const std::string& name) {
  return FileHandle(::openat(at, name.c_str(), folderFlags));
}

std::optional<std::string> linkText(int at, const std::string& name) {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t count = ::readlinkat(at, name.c_str(), buffer.data(), buffer.size());
  // readlinkat cuts a long text short without saying so and adds no terminator. A count that fills
  // the buffer may therefore be a cut text, and counts as unreadable.
  if (count <= 0 || static_cast<std::size_t>(count) >= buffer.size()) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(count));
  return buffer;
}

// The components of `target` below `home`, both compared in their lexical normal form;
// absent when the target is relative or lies elsewhere.
std::optional<std::vector<std::string>> belowHome(const std::filesystem::path& target,
                                                  const std::filesystem::path& home) {
  if (!target.is_absolute() || home.empty() || !home.is_absolute()) return std::nullopt;
  // Normalising first resolves ".." in the text, so "/h/home/../other" becomes "/h/other" and
  // fails the comparison with "/h/home", while "/h/home/Music" leaves {"Music"}. Whole components
  // are compared, so "/h/home2" doesn't match either.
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

bool sameIgnoringASCIICase(std::string_view a, std::string_view b) {
  // Works on bytes and ignores the locale: only A to Z are folded, and other characters must match
  // exactly.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The user folder Wine links when the link stands at users/<user>/<name>, as Wine names it.
std::optional<std::string> winesLinkAt(const std::vector<std::string>& components,
                                       std::size_t index) {
  // Index 2 is the third component, the <name> in users/<user>/<name>; the user's own name isn't
  // checked. The name returned is in the spelling of linkedUserFolders, which winesTarget then
  // compares exactly.
  if (index != 2 || !sameIgnoringASCIICase(components[0], "users")) return std::nullopt;
  for (const std::string& name : linkedUserFolders()) {
    if (sameIgnoringASCIICase(components[2], name)) return name;
  }
  return std::nullopt;
}

// Where Wine points that link: the home itself, or the home's folder of the same name (the
// XDG folder). The rest below the home, or none for any other target.
std::optional<std::vector<std::string>> winesTarget(const std::string& text,
                                                    const std::filesystem::path& home,
                                                    const std::string& name) {
  auto rest = belowHome(text, home);
  if (!rest) return std::nullopt;
  // With the name "Music", the home itself and its "Music" folder pass; its "Videos" folder or
  // "Music/old" doesn't.
  if (rest->empty() || (rest->size() == 1 && rest->front() == name)) return rest;
  return std::nullopt;
}

// One step: opens `name` in `current` as a folder, making it when asked.
int stepInto(FileHandle& current, const std::string& name, bool create) {
  // The second round opens what the first one made. A folder that another process made in between
  // (EEXIST) is just as good, and opening it again without following links catches a link put in
  // its place.
  for (int attempt = 0; attempt < 2; ++attempt) {
    FileHandle next = openFolderAt(current.fd(), name);
    if (next) {
      current = std::move(next);
      return 0;
    }
    const int failure = errno;
    if (failure != ENOENT || !create) return failure;
    // Returns an errno value, 0 for success. On failure `current` still holds the parent, which
    // open needs to inspect the entry.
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
    // "a//b" gives "a", "", "b", and an empty path gives one empty piece, so the result is never
    // empty and callers may use back().
    pieces.emplace_back(path.substr(at, slash == std::string_view::npos ? std::string_view::npos
                                                                          : slash - at));
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  return pieces;
}

const std::vector<std::string>& linkedUserFolders() {
  static const std::vector<std::string> names = {"Desktop", "Documents", "Downloads",
                                                 "Music",   "Pictures",  "Videos"};
  return names;
}

std::optional<Bottle> openBottle(const std::filesystem::path& prefix, std::error_code& error) {
  error.clear();
  std::optional<FileHandle> folder = Paths::ownFolder(prefix, OwnFile::Create::no, error);
  if (!folder) {
    // ownFolder may give no folder and no error; this makes sure that a failure always carries a
    // reason.
    if (!error) error = std::make_error_code(std::errc::no_such_file_or_directory);
    return std::nullopt;
  }
  FileHandle driveC = openFolderAt(folder->fd(), "drive_c");
  if (!driveC) {
    error = std::error_code(errno, std::generic_category());
    return std::nullopt;
  }
  return Bottle{std::move(*folder), std::move(driveC)};
}

std::optional<Bottle> openBottle(const std::filesystem::path& prefix) {
  std::error_code ignored;
  return openBottle(prefix, ignored);
}

Opened open(const FileHandle& driveC, const std::vector<std::string>& components,
            const std::filesystem::path& home, bool create) {
  Opened result;
  // Opening "." gives the walk a descriptor of its own, so it can replace and close `current`
  // while the caller's driveC stays open.
  FileHandle current(::openat(driveC.fd(), ".", folderFlags));
  if (!current) {
    result.reached = Reached::missing;
    return result;
  }
  // Moves the deepest folder reached into the result, so the walk has to return right after
  // calling it.
  const auto stop = [&](Reached reached) {
    result.reached = reached;
    result.folder = std::move(current);
    return std::move(result);
  };
  for (std::size_t index = 0; index < components.size(); ++index) {
    const std::string& name = components[index];
    if (!SaveFiles::isPlainComponent(name)) return stop(Reached::outside);
    const int failure = stepInto(current, name, create);
    if (failure == 0) {
      ++result.depth;
      continue;
    }
    if (failure == ENOENT) return stop(Reached::missing);
    struct stat facts {};
    // A link can show up as either error, and a plain file gives ENOTDIR too, so the entry itself
    // is examined. If it is no link, the walk ends as notFolder.
    if ((failure == ELOOP || failure == ENOTDIR) &&
        ::fstatat(current.fd(), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(facts.st_mode)) {
      // Only Wine's own link is taken: a user folder it links, to the home or the folder of
      // the same name in it. A link anywhere else, even one into the home, could hand this
      // bottle another bottle's saves.
      const auto wines = winesLinkAt(components, index);
      const auto text = wines ? linkText(current.fd(), name) : std::nullopt;
      const auto rest = text ? winesTarget(*text, home, *wines) : std::nullopt;
      if (!rest) return stop(Reached::outside);
      std::error_code held;
      // The home is opened afresh through ownFolder instead of following the link, so the link's
      // text only selects a folder and never leads the kernel anywhere.
      std::optional<FileHandle> landed = Paths::ownFolder(home, OwnFile::Create::no, held);
      if (!landed) return stop(held == std::errc::no_such_file_or_directory ? Reached::missing
                                                                             : Reached::outside);
      for (const std::string& piece : *rest) {
        const int missed = stepInto(*landed, piece, create);
        if (missed == 0) continue;
        return stop(missed == ENOENT ? Reached::missing : Reached::outside);
      }
      // The walk goes on from inside the home, and the link counts as one opened component in
      // `depth`, however many steps it took.
      current = std::move(*landed);
      ++result.depth;
      continue;
    }
    return stop(Reached::notFolder);
  }
  return stop(Reached::folder);
}

FileHandle openFileBeneath(const FileHandle& folder, const std::string& relative, int flags) {
  const auto pieces = split(relative);
  for (const auto& piece : pieces) {
    // Checked before any system call, so that the fallback below starts from the same plain pieces
    // as openat2. The caller finds the reason in errno.
    if (!SaveFiles::isPlainComponent(piece)) {
      errno = EINVAL;
      return {};
    }
  }
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
  // The kernel itself refuses any link on the way or a path that leaves the folder, in one call
  // with no gap between check and open.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, folder.fd(), relative.c_str(), &how, sizeof how);
  if (fd >= 0) return FileHandle(static_cast<int>(fd));
  // Only a missing system call leads to the fallback; any other error is the answer, left in
  // errno.
  if (errno != ENOSYS) return {};
  // Kernels without openat2: the same, one component at a time.
  FileHandle current;
  int at = folder.fd();
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    FileHandle next(::openat(at, pieces[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return {};
    // The parent closes only once its child is open, so `at` always names a live descriptor.
    // O_PATH is enough for a folder that is merely passed through.
    current = std::move(next);
    at = current.fd();
  }
  return FileHandle(::openat(at, pieces.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace ombrel::SaveWay
