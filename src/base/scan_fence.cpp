/*
 * Turns a path into a link-free one below `root` and opens it with links refused by the kernel.
 * resolve() normalises the text, then walks it with lstat, going back to the root after each link;
 * relativeComponents() is the test that the path and each link target must pass. folder() and
 * read() resolve first, while readResolved() and openNoLinks() expect a path without links. They
 * open the root and give the parts to openBeneath(). The disk can change after the walk, so the
 * open has the last word.
 */
#include "base/scan_fence.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

#include "base/utf8.h"
#include "platform/file_handle.h"

namespace ombrel {

namespace {

std::vector<std::string> pieces(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // After the last piece `start` is one past the size, which ends the loop. Empty pieces are
  // dropped, so "/a//b/" gives "a" and "b".
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) out.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string joined(const std::string& base, const std::vector<std::string>& parts,
                   std::size_t from = 0) {
  std::string out = base;
  for (std::size_t i = from; i < parts.size(); ++i) out += "/" + parts[i];
  return out;
}

// The link's target. The buffer is sized from the link's own length, so a long target is
// never read in part; one that grew between lstat and readlink is refused.
std::optional<std::string> linkTarget(const std::string& path, const struct stat& facts) {
  std::size_t size = facts.st_size > 0 ? static_cast<std::size_t>(facts.st_size) + 1 : PATH_MAX;
  size = std::min<std::size_t>(size, PATH_MAX);
  std::string buffer(size, '\0');
  const ssize_t count = ::readlink(path.c_str(), buffer.data(), buffer.size());
  // readlink cuts a long target without saying so, so a full buffer counts as cut. A link of 10
  // bytes gets a buffer of 11, and a count of 11 is refused.
  if (count <= 0 || static_cast<std::size_t>(count) >= buffer.size()) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(count));
  return lossyUTF8(buffer);
}

// Opens `relative` (no "..", no empty parts) below the folder `rootFD` refusing every link,
// the last part included. openat2 does it in one call; kernels without it get the same by
// walking the parts with O_NOFOLLOW.
FileHandle openBeneath(int rootFD, const std::vector<std::string>& relative, int flags) {
  // openat2 fails on an empty path, so "." stands for the root folder itself.
  std::string path = relative.empty() ? std::string(".") : relative.front();
  for (std::size_t i = 1; i < relative.size(); ++i) path += "/" + relative[i];
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, rootFD, path.c_str(), &how, sizeof how);
  if (fd >= 0) return FileHandle(static_cast<int>(fd));
  // Only a missing system call leads to the walk below. Any other error, such as a link on the
  // way, is the final answer.
  if (errno != ENOSYS) return FileHandle();

  if (relative.empty()) return FileHandle(::openat(rootFD, ".", flags | O_CLOEXEC));
  FileHandle current;
  int at = rootFD;
  for (std::size_t i = 0; i + 1 < relative.size(); ++i) {
    // With O_PATH, O_NOFOLLOW alone would open the link itself; O_DIRECTORY makes that fail, since
    // a link is not a folder.
    FileHandle next(
        ::openat(at, relative[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return FileHandle();
    // `at` only borrows the descriptor, so `current` has to hold it until the next openat has used
    // it.
    current = std::move(next);
    at = current.fd();
  }
  return FileHandle(::openat(at, relative.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
}

std::optional<std::vector<std::uint8_t>> readRegular(const FileHandle& file, std::uint64_t limit) {
  struct stat facts {};
  // Asks the open descriptor, not the path, so the checks concern the very file that is read.
  if (::fstat(file.fd(), &facts) != 0 || !S_ISREG(facts.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(std::max<off_t>(facts.st_size, 0)) > limit) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(facts.st_size));
  std::array<std::uint8_t, 64 * 1024> chunk;
  while (true) {
    const ssize_t count = ::read(file.fd(), chunk.data(), chunk.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (count == 0) break;
    // The file may have grown since fstat.
    if (static_cast<std::uint64_t>(count) > limit - bytes.size()) return std::nullopt;
    // Appending only after the check keeps bytes.size() within `limit`, so the unsigned
    // subtraction can't wrap. With a limit of 100 and 90 bytes held, a read of 11 is refused.
    bytes.insert(bytes.end(), chunk.data(), chunk.data() + count);
  }
  return bytes;
}

}  // namespace

// Works on the text alone and looks up nothing on disk: "/a/./b/../c" gives "/a/c" and "/../a"
// gives "/a".
std::string ScanFence::normalized(std::string_view path) {
  std::vector<std::string> kept;
  for (auto& piece : pieces(path)) {
    if (piece == ".") continue;
    if (piece == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(std::move(piece));
  }
  return kept.empty() ? std::string("/") : joined("", kept);
}

std::optional<std::vector<std::string>> ScanFence::relativeComponents(std::string_view path) const {
  if (path == root || (root.empty() && path == "/")) return std::vector<std::string>{};
  // The "/" keeps a sibling out: with root "/data/app", "/data/app2" is not below it. An empty
  // root makes the prefix "/". The path must be normalised already, as ".." is not looked for
  // here.
  const std::string prefix = root + "/";
  if (!path.starts_with(prefix)) return std::nullopt;
  return pieces(path.substr(prefix.size()));
}

std::optional<ScanFence::Resolved> ScanFence::resolve(const std::filesystem::path& url) const {
  const std::string rootPath = root.empty() ? std::string("/") : root;
  // normalized() would turn "a/b" into "/a/b", so a relative path has to be refused before it.
  if (!url.native().starts_with('/')) return std::nullopt;
  auto components = relativeComponents(normalized(url.native()));
  if (!components) return std::nullopt;
  if (components->empty()) return Resolved{rootPath, true};

  // During the walk `cursor` is the part already found free of links, and remaining[next] onwards
  // is still to be visited.
  std::vector<std::string> remaining = std::move(*components);
  std::size_t next = 0;
  std::string cursor = root;
  bool isDirectory = true;
  int links = 0;
  while (next < remaining.size()) {
    const std::string parent = cursor;
    cursor += "/" + remaining[next++];
    struct stat facts {};
    // The tail kept here holds no "..", because normalized() has removed them, so it can't climb
    // above the cursor.
    if (::lstat(cursor.c_str(), &facts) != 0) {
      // Not there (yet): the rest is kept as written.
      return Resolved{joined(cursor, remaining, next), false};
    }
    if (!S_ISLNK(facts.st_mode)) {
      isDirectory = S_ISDIR(facts.st_mode);
      if (!isDirectory && next < remaining.size()) return std::nullopt;
      continue;
    }
    // The count runs on across restarts, so links that point at each other end in a refusal, not
    // an endless loop.
    if (++links > maxLinks) return std::nullopt;
    auto target = linkTarget(cursor, facts);
    if (!target) return std::nullopt;
    // A relative target starts from the folder that holds the link, not from the link.
    if (!target->starts_with('/')) *target = parent + "/" + *target;
    auto targetComponents = relativeComponents(normalized(*target));
    if (!targetComponents) return std::nullopt;
    // With root "/r", link "/r/a/l" to "../b" and "x" still to come, the target is "/r/a/../b",
    // normalised to "/r/b", and the new list is "b", "x". The walk restarts at the root because
    // the target may contain links itself.
    targetComponents->insert(targetComponents->end(), remaining.begin() + next, remaining.end());
    remaining = std::move(*targetComponents);
    next = 0;
    cursor = root;
    isDirectory = true;
    if (remaining.empty()) return Resolved{rootPath, true};
  }
  return Resolved{cursor.empty() ? rootPath : cursor, isDirectory};
}

std::optional<std::filesystem::path> ScanFence::folder(const std::filesystem::path& url) const {
  auto resolved = resolve(url);
  if (!resolved || !resolved->isDirectory) return std::nullopt;
  FileHandle rootFolder(
      ::open(root.empty() ? "/" : root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!rootFolder) return std::nullopt;
  auto relative = relativeComponents(resolved->path.native());
  if (!relative) return std::nullopt;
  // O_DIRECTORY checks again that this is a folder, in case it was replaced after resolve()
  // looked.
  FileHandle opened = openBeneath(rootFolder.fd(), *relative, O_PATH | O_DIRECTORY);
  if (!opened) return std::nullopt;
  return resolved->path;
}

std::optional<std::vector<std::uint8_t>> ScanFence::read(const std::filesystem::path& url,
                                                         std::uint64_t limit) const {
  // isDirectory is not tested here; a folder is turned away later by the regular-file check in
  // readRegular().
  auto resolved = resolve(url);
  if (!resolved) return std::nullopt;
  return readResolved(resolved->path, limit);
}

std::optional<std::vector<std::uint8_t>> ScanFence::readResolved(
    const std::filesystem::path& resolved, std::uint64_t limit) const {
  // Normalised again because callers can pass a path directly, and openBeneath() needs parts
  // without "..".
  auto relative = relativeComponents(normalized(resolved.native()));
  if (!relative) return std::nullopt;
  FileHandle rootFolder(
      ::open(root.empty() ? "/" : root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!rootFolder) return std::nullopt;
  // Without blocking, so a FIFO put in the file's place can't hang the scan.
  FileHandle file = openBeneath(rootFolder.fd(), *relative, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (!file) return std::nullopt;
  return readRegular(file, limit);
}

// Doesn't call resolve(), so a link in `path` is refused, not followed. To have links followed,
// pass the path that resolve() answered.
FileHandle ScanFence::openNoLinks(const std::filesystem::path& path, int extraFlags) const {
  auto relative = relativeComponents(normalized(path.native()));
  if (!relative) return FileHandle();
  FileHandle rootFolder(
      ::open(root.empty() ? "/" : root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!rootFolder) return FileHandle();
  return openBeneath(rootFolder.fd(), *relative, O_RDONLY | O_NOCTTY | O_NONBLOCK | extraFlags);
}

}  // namespace ombrel
