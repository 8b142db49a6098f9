/*
 * Tells where the program and its data files live by asking the platform's resource folder, unless
 * a replacement folder was set. The replacement is one process-wide value behind a mutex.
 */
#include "core/app_bundle.h"

#include <cctype>
#include <mutex>
#include <string>
#include <system_error>

#include "base/brand.h"
#include "platform/resource_folder.h"

namespace fs = std::filesystem;

namespace ombrel::AppBundle {

namespace {

struct Override {
  // Guards folder.
  std::mutex lock;
  std::optional<fs::path> folder;
};

Override& overrideState() {
  // Never deleted, so the mutex still exists for calls made while static objects are being
  // destroyed.
  static auto* state = new Override{};
  return *state;
}

std::string shareName() {
  std::string name = Brand::folderName;
  // The cast to unsigned char matters because std::tolower is undefined for negative char values.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

std::optional<fs::path> executableFolder() { return ResourceFolder::executableFolder(); }

std::optional<fs::path> contentsFolder() {
  auto folder = executableFolder();
  if (!folder) return std::nullopt;
  return folder->parent_path();
}

std::optional<fs::path> resourcesFolder() {
  {
    Override& state = overrideState();
    std::scoped_lock lock(state.lock);
    if (state.folder) {
      // A replacement that is no existing folder gives nullopt; the platform's lookup is not a
      // second choice.
      std::error_code error;
      if (fs::is_directory(*state.folder, error)) return state.folder;
      return std::nullopt;
    }
  }
  return ResourceFolder::find(shareName());
}

void setResourcesFolder(std::optional<fs::path> folder) {
  Override& state = overrideState();
  std::scoped_lock lock(state.lock);
  state.folder = std::move(folder);
}

}  // namespace ombrel::AppBundle
