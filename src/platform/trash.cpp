#include "platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>

#include "platform/file_handle.h"
#include "platform/folders.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

std::optional<dev_t> deviceOf(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return info.st_dev;
}

// The device of the path or of its nearest existing folder above.
std::optional<dev_t> deviceOfNearest(fs::path path) {
  while (true) {
    if (auto device = deviceOf(path)) return device;
    if (!path.has_parent_path() || path.parent_path() == path) return std::nullopt;
    path = path.parent_path();
  }
}

// The top of the mount the item lies on: the highest folder above it on the same device.
fs::path mountTop(const fs::path& item, dev_t device) {
  fs::path top = item.parent_path();
  while (top.has_parent_path() && top.parent_path() != top) {
    std::optional<dev_t> above = deviceOf(top.parent_path());
    if (!above || *above != device) break;
    top = top.parent_path();
  }
  return top;
}

bool isRealFolderOwnedByUs(const fs::path& folder) {
  struct stat info {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

// A trash folder with files/ and info/ that we can use, made when missing; nullopt when
// it can't be had.
std::optional<fs::path> usableTrash(const fs::path& trash) {
  try {
    makeFolders(trash / "files");
    makeFolders(trash / "info");
  } catch (const fs::filesystem_error&) {
    return std::nullopt;
  }
  if (!isRealFolderOwnedByUs(trash) || !isRealFolderOwnedByUs(trash / "files") ||
      !isRealFolderOwnedByUs(trash / "info")) {
    return std::nullopt;
  }
  return trash;
}

// The mount's trash: $topdir/.Trash/$uid when $topdir/.Trash is a real sticky folder,
// else $topdir/.Trash-$uid.
std::optional<fs::path> mountTrash(const fs::path& top) {
  std::string uid = std::to_string(::getuid());
  fs::path shared = top / ".Trash";
  struct stat info {};
  if (::lstat(shared.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX)) {
    if (auto trash = usableTrash(shared / uid)) return trash;
  }
  return usableTrash(top / (".Trash-" + uid));
}

bool existsWithoutFollowing(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

Shared<Trash>& Trash::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder = new Shared<Trash>([] { return std::make_shared<FreedesktopTrash>(); });
  return *holder;
}

std::shared_ptr<Trash> Trash::shared() { return sharedHolder().get(); }

FreedesktopTrash::FreedesktopTrash(std::shared_ptr<const UserFolders> folders)
    : folders_(std::move(folders)) {}

fs::path FreedesktopTrash::homeTrash() const {
  std::shared_ptr<const UserFolders> folders = folders_ ? folders_ : UserFolders::shared();
  return folders->dataHome() / "Trash";
}

std::string FreedesktopTrash::escapedPath(std::string_view path) {
  static constexpr std::string_view kKept = "/-_.!~*'()";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    bool letterOrDigit = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                         (byte >= '0' && byte <= '9');
    if (letterOrDigit || kKept.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

std::string FreedesktopTrash::infoText(std::string_view path, std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  std::array<char, 32> date{};
  std::strftime(date.data(), date.size(), "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + escapedPath(path) + "\nDeletionDate=" + date.data() + "\n";
}

fs::path FreedesktopTrash::moveToTrash(const fs::path& given) {
  fs::path item = fs::absolute(given).lexically_normal();
  if (item.filename().empty()) item = item.parent_path();
  std::optional<dev_t> device = deviceOf(item);
  if (!device) fail("Could not move to the trash", item, errno);

  fs::path home = homeTrash();
  std::optional<fs::path> trash;
  std::string recordedPath;
  if (deviceOfNearest(home) == device) {
    trash = usableTrash(home);
    recordedPath = item.string();
  } else {
    fs::path top = mountTop(item, *device);
    trash = mountTrash(top);
    recordedPath = item.lexically_relative(top).string();
  }
  if (!trash) fail("Could not find or make a trash for", item, EACCES);

  std::string name = item.filename().string();
  for (int attempt = 1;; ++attempt) {
    std::string candidate = attempt == 1 ? name : name + "." + std::to_string(attempt);
    fs::path info = *trash / "info" / (candidate + ".trashinfo");
    fs::path target = *trash / "files" / candidate;
    // The info file is made first, exclusively: it reserves the name against other
    // programs trashing at the same moment.
    // by-path: the desktop's folders
    FileHandle handle(::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!handle) {
      if (errno == EEXIST) continue;
      fail("Could not record the trashed item", info, errno);
    }
    if (existsWithoutFollowing(target)) {
      handle.reset();
      // by-path: the desktop's folders
      ::unlink(info.c_str());
      continue;
    }
    if (!handle.write(infoText(recordedPath, std::time(nullptr)))) {
      int error = errno;
      handle.reset();
      // by-path: the desktop's folders
      ::unlink(info.c_str());
      fail("Could not record the trashed item", info, error);
    }
    handle.reset();
    // by-path: the desktop's folders or Wine's tree inside a bottle or the app's own install or a folder outside the data root its caller names
    if (::rename(item.c_str(), target.c_str()) != 0) {
      int error = errno;
      // by-path: the desktop's folders
      ::unlink(info.c_str());
      fail("Could not move to the trash", item, error);
    }
    return target;
  }
}

FakeTrash::FakeTrash(fs::path holder) : holder_(std::move(holder)) {}

fs::path FakeTrash::moveToTrash(const fs::path& item) {
  std::scoped_lock lock(lock_);
  if (failing_.count(item) != 0) fail("Could not move to the trash", item, EACCES);
  // by-path: a folder outside the data root its caller names
  fs::create_directories(holder_);
  fs::path target =
      holder_ / (std::to_string(trashed_.size() + 1) + "-" + item.filename().string());
  // by-path: a folder outside the data root its caller names
  fs::rename(item, target);
  trashed_.push_back(item);
  return target;
}

void FakeTrash::failFor(const fs::path& item) {
  std::scoped_lock lock(lock_);
  failing_.insert(item);
}

std::vector<fs::path> FakeTrash::trashed() const {
  std::scoped_lock lock(lock_);
  return trashed_;
}

}  // namespace ombrel
