/*
 * Works out where drives are mounted from what lies under the two per-user parents at the time of
 * each call. roots() scans both parents through userFolders() and adds this user's own folder even
 * when it doesn't exist; mountFolder() picks a parent by whether the first one is a folder.
 */
#include "platform/removable_drives.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>

namespace ombrel {

namespace fs = std::filesystem;

namespace {

// An empty name, a dot name or one with a slash would make `parent / user_` mean the parent itself
// or a folder elsewhere.
bool isOneName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// The folders directly in `parent` that lie on its own device: a user's folder holding disks,
// where a disk mounted there would sit on a device of its own.
std::vector<fs::path> userFolders(const fs::path& parent) {
  std::vector<fs::path> folders;
  struct stat outer {};
  if (::lstat(parent.c_str(), &outer) != 0 || !S_ISDIR(outer.st_mode)) return folders;
  std::error_code error;
  // by-path: the system's folders
  for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
    struct stat inner {};
    // lstat looks at a link itself, so a link to a folder is passed over.
    if (::lstat(it->path().c_str(), &inner) != 0 || !S_ISDIR(inner.st_mode)) continue;
    if (inner.st_dev == outer.st_dev) folders.push_back(it->path());
  }
  // Directory order is unspecified; sorting gives the same list each time.
  std::sort(folders.begin(), folders.end());
  return folders;
}

}  // namespace

Shared<const RemovableDrives>& RemovableDrives::sharedHolder() {
  static Shared<const RemovableDrives> holder(
      [] { return std::make_shared<const LinuxRemovableDrives>(); });
  return holder;
}

std::shared_ptr<const RemovableDrives> RemovableDrives::shared() { return sharedHolder().get(); }

LinuxRemovableDrives::LinuxRemovableDrives(fs::path media, fs::path runMedia, std::string user)
    : media_(std::move(media)), runMedia_(std::move(runMedia)), user_(std::move(user)) {}

std::string LinuxRemovableDrives::currentUser() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when it has no figure, hence the fallback size.
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    return {};
  }
  return found->pw_name ? found->pw_name : "";
}

std::vector<fs::path> LinuxRemovableDrives::roots() const {
  std::vector<fs::path> roots;
  for (const fs::path& parent : {runMedia_, media_}) {
    std::vector<fs::path> folders = userFolders(parent);
    if (isOneName(user_) && std::find(folders.begin(), folders.end(), parent / user_) == folders.end()) {
      folders.insert(folders.begin(), parent / user_);
    }
    roots.insert(roots.end(), folders.begin(), folders.end());
  }
  // Comes after its subfolders, so a disk in "/media/ann" meets that root before "/media".
  roots.push_back(media_);
  roots.push_back("/mnt");
  roots.push_back("/Volumes");
  return roots;
}

fs::path LinuxRemovableDrives::mountFolder() const {
  struct stat info {};
  const bool runMedia = ::stat(runMedia_.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  const fs::path parent = runMedia ? runMedia_ : media_;
  return isOneName(user_) ? parent / user_ : media_;
}

}  // namespace ombrel
