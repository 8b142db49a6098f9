#include "platform/removable_drives.h"

#include <pwd.h>
#include <unistd.h>

#include <string>

namespace ombrel {

namespace {

// The account's login name; empty when the user database has no entry.
std::string userName() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    return {};
  }
  return found->pw_name ? found->pw_name : "";
}

}  // namespace

Shared<const RemovableDrives>& RemovableDrives::sharedHolder() {
  static Shared<const RemovableDrives> holder(
      [] { return std::make_shared<const LinuxRemovableDrives>(); });
  return holder;
}

std::shared_ptr<const RemovableDrives> RemovableDrives::shared() { return sharedHolder().get(); }

std::vector<std::filesystem::path> LinuxRemovableDrives::roots() const {
  std::vector<std::filesystem::path> roots = {"/Volumes"};
  std::string user = userName();
  if (!user.empty() && user.find('/') == std::string::npos && user != "." && user != "..") {
    roots.push_back(std::filesystem::path("/run/media") / user);
    roots.push_back(std::filesystem::path("/media") / user);
  }
  roots.push_back("/media");
  roots.push_back("/mnt");
  return roots;
}

}  // namespace ombrel
