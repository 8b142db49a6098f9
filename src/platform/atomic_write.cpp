#include "platform/atomic_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_handle.h"

namespace ombrel::AtomicWrite {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTemporarySuffixLength = 6;

// An empty temporary this young may belong to a writer that has created it and not yet
// locked it.
constexpr std::chrono::seconds kUnlockedGrace{10};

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
// from creation to rename, and the lock dies with the writer's process.
void removeStaleTemporaries(const fs::path& folder, const std::string& name) {
  FileHandle directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory) return;
  std::vector<std::string> candidates;
  {
    int listing = ::dup(directory.fd());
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
  const auto now = std::chrono::system_clock::now();
  for (const std::string& candidate : candidates) {
    FileHandle file(::openat(directory.fd(), candidate.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) continue;
    struct stat opened {};
    if (::fstat(file.fd(), &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
    if (::flock(file.fd(), LOCK_EX | LOCK_NB) != 0) continue;
    const auto modified = std::chrono::system_clock::from_time_t(opened.st_mtim.tv_sec);
    if (opened.st_size == 0 && now - modified < kUnlockedGrace) continue;
    // Only the file that was looked at goes, should the name have changed hands meanwhile.
    struct stat named {};
    if (::fstatat(directory.fd(), candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!sameFile(opened, named)) continue;
    ::unlinkat(directory.fd(), candidate.c_str(), 0);
  }
}

void syncFolder(const fs::path& folder, const fs::path& target) {
  FileHandle directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory) fail(errno, target);
  // File systems that can't sync a folder say EINVAL; there is nothing more to make durable.
  if (::fsync(directory.fd()) != 0 && errno != EINVAL) fail(errno, target);
}

// Renames the temporary to the target; false with errno set when that fails.
bool moveInPlace(const fs::path& temporary, const fs::path& target, Existing existing) {
  if (existing == Existing::replace) return ::rename(temporary.c_str(), target.c_str()) == 0;
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: a hard link also refuses an existing name.
  if (::link(temporary.c_str(), target.c_str()) != 0) return false;
  ::unlink(temporary.c_str());
  return true;
}

}  // namespace

void syncFolder(const fs::path& folder) { syncFolder(folder, folder); }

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

  check(options, Step::create, target);
  removeStaleTemporaries(folder, name);
  const mode_t mode = options.access == Access::ownerOnly ? 0600 : 0666;
  fs::path temporary;
  FileHandle file;
  for (int attempt = 0; attempt < 100 && !file; ++attempt) {
    temporary = folder / ("." + name + "." + randomSuffix());
    file = FileHandle(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file && errno != EEXIST) fail(errno, target);
  }
  if (!file) fail(EEXIST, target);
  // Where locks are not supported the temporary is simply never taken for a stale one.
  ::flock(file.fd(), LOCK_EX);

  // A second descriptor keeps the lock from the close, whose error is still seen, to the
  // rename.
  FileHandle lockHolder(::dup(file.fd()));
  bool renamed = false;
  try {
    check(options, Step::write, target);
    if (!file.write(bytes)) fail(errno, target);
    check(options, Step::sync, target);
    if (::fsync(file.fd()) != 0) fail(errno, target);
    if (::close(file.release()) != 0) fail(errno, target);
    check(options, Step::rename, target);
    if (!moveInPlace(temporary, target, options.existing)) fail(errno, target);
    renamed = true;
    lockHolder.reset();
    check(options, Step::syncFolder, target);
    syncFolder(folder, target);
  } catch (...) {
    if (!renamed) ::unlink(temporary.c_str());
    throw;
  }
}

}  // namespace ombrel::AtomicWrite
