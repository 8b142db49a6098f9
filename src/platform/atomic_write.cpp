#include "platform/atomic_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_handle.h"
#include "platform/mount_bounds.h"

namespace ombrel::AtomicWrite {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTemporarySuffixLength = 6;

[[noreturn]] void fail(int error, const fs::path& target) {
  throw fs::filesystem_error("Couldn’t save " + target.filename().string(), target,
                             std::error_code(error != 0 ? error : EIO, std::generic_category()));
}

void check(const Options& options, Step step, const fs::path& target) {
  if (!options.failStep) return;
  if (int error = options.failStep(step, target); error != 0) fail(error, target);
}

std::string randomSuffix() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kTemporaryAlphabet.size() - 1);
  std::string suffix(kTemporarySuffixLength, ' ');
  for (char& c : suffix) c = kTemporaryAlphabet[pick(generator)];
  return suffix;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A temporary is stale when no open file holds its lock: every writer locks its temporary
// from creation to rename, and the lock dies with the writer's process. One removed in the
// moment between its creation and its lock is noticed by its writer, which makes another.
void removeStaleTemporaries(int directory, const std::string& name) {
  std::vector<std::string> candidates;
  {
    // A listing of its own: a duplicate of the folder's descriptor would share its position,
    // left at the end by whoever listed it before (the ".bak"'s write, in the same save), and
    // list nothing.
    int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* stream = ::fdopendir(listing);
    if (stream == nullptr) {
      ::close(listing);
      return;
    }
    while (const dirent* entry = ::readdir(stream)) {
      if (isTemporaryName(entry->d_name, name)) candidates.emplace_back(entry->d_name);
    }
    ::closedir(stream);
  }
  for (const std::string& candidate : candidates) {
    FileHandle file(::openat(directory, candidate.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) continue;
    struct stat opened {};
    if (::fstat(file.fd(), &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
    if (::flock(file.fd(), LOCK_EX | LOCK_NB) != 0) continue;
    // Only the file that was looked at goes, should the name have changed hands meanwhile.
    struct stat named {};
    if (::fstatat(directory, candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!sameFile(opened, named)) continue;
    ::unlinkat(directory, candidate.c_str(), 0);
  }
}

void syncFolder(int directory, const fs::path& target) {
  // File systems that can't sync a folder say EINVAL; there is nothing more to make durable.
  if (::fsync(directory) != 0 && errno != EINVAL) fail(errno, target);
}

// Renames the temporary to the target; false with errno set when that fails.
bool moveInPlace(int directory, const std::string& temporary, const std::string& target,
                 Existing existing) {
  if (existing == Existing::replace)
    return ::renameat(directory, temporary.c_str(), directory, target.c_str()) == 0;
  if (::renameat2(directory, temporary.c_str(), directory, target.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: a hard link also refuses an existing name.
  if (::linkat(directory, temporary.c_str(), directory, target.c_str(), 0) != 0) return false;
  ::unlinkat(directory, temporary.c_str(), 0);
  return true;
}

// The write itself, every step relative to the open folder; `target` names the file in errors
// and for failStep.
void writeIn(int directory, const std::string& name, const fs::path& target, std::string_view bytes,
             const Options& options) {
  check(options, Step::create, target);
  removeStaleTemporaries(directory, name);
  const mode_t mode = options.access == Access::ownerOnly ? 0600 : 0666;
  std::string temporary;
  FileHandle file;
  for (int attempt = 0; attempt < 100 && !file; ++attempt) {
    temporary = "." + name + "." + randomSuffix();
    file = FileHandle(::openat(directory, temporary.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file) {
      if (errno != EEXIST) fail(errno, target);
      continue;
    }
    // Where locks are not supported the temporary is simply never taken for a stale one.
    if (::flock(file.fd(), LOCK_EX) != 0) break;
    // Until the lock it looked stale to another write's clean-up: still ours, or start over.
    struct stat opened {};
    struct stat named {};
    if (::fstat(file.fd(), &opened) != 0 ||
        ::fstatat(directory, temporary.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(opened, named))
      file.reset();
  }
  if (!file) fail(EEXIST, target);

  // A second descriptor keeps the lock from the close, whose error is still seen, to the
  // rename. It too closes on exec: a program started meanwhile (a file manager that lives on)
  // would otherwise hold the lock, and a killed write's temporary would look live for ever.
  FileHandle lockHolder(::fcntl(file.fd(), F_DUPFD_CLOEXEC, 0));
  bool renamed = false;
  try {
    check(options, Step::write, target);
    if (!file.write(bytes)) fail(errno, target);
    check(options, Step::sync, target);
    if (::fsync(file.fd()) != 0) fail(errno, target);
    if (::close(file.release()) != 0) fail(errno, target);
    check(options, Step::rename, target);
    if (!moveInPlace(directory, temporary, name, options.existing)) fail(errno, target);
    renamed = true;
    lockHolder.reset();
    check(options, Step::syncFolder, target);
    syncFolder(directory, target);
  } catch (...) {
    if (!renamed) ::unlinkat(directory, temporary.c_str(), 0);
    throw;
  }
}

bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

void removeLeftoversAt(const FileHandle& folder, std::string_view name) {
  if (!folder || !isPlainName(name)) return;
  removeStaleTemporaries(folder.fd(), std::string(name));
}

void syncFolder(const fs::path& folder) {
  FileHandle directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory) fail(errno, folder);
  syncFolder(directory.fd(), folder);
}

bool isTemporaryName(std::string_view name, std::string_view target) {
  if (target.empty() || name.size() != target.size() + 2 + kTemporarySuffixLength) return false;
  if (name[0] != '.' || name.substr(1, target.size()) != target || name[target.size() + 1] != '.')
    return false;
  return name.substr(target.size() + 2).find_first_not_of(kTemporaryAlphabet) ==
         std::string_view::npos;
}

void write(const fs::path& target, std::string_view bytes, const Options& options) {
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") fail(EISDIR, target);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  FileHandle directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory) {
    const int error = errno;
    // A step the test makes fail comes first, as it would with the folder there.
    check(options, Step::create, target);
    fail(error, target);
  }
  writeIn(directory.fd(), name, target, bytes, options);
}

void writeAt(const FileHandle& folder, std::string_view name, std::string_view bytes,
             const Options& options) {
  const fs::path target{std::string(name)};
  if (!folder || !isPlainName(name)) fail(EINVAL, target);
  writeIn(folder.fd(), std::string(name), target, bytes, options);
}

}  // namespace ombrel::AtomicWrite
