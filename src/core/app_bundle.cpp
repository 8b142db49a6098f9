#include "core/app_bundle.h"

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

#include "core/brand.h"

namespace fs = std::filesystem;

namespace ombrel::AppBundle {

namespace {

struct Override {
  // Guards folder.
  std::mutex lock;
  std::optional<fs::path> folder;
};

Override& overrideState() {
  static auto* state = new Override{};
  return *state;
}

bool isFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

std::string packageName() {
  std::string name = Brand::folderName;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

std::optional<fs::path> executableFolder() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error || program.empty()) return std::nullopt;
  return program.parent_path();
}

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
      if (isFolder(*state.folder)) return state.folder;
      return std::nullopt;
    }
  }
  const auto programFolder = executableFolder();
  if (programFolder) {
    fs::path installed =
        (*programFolder / ".." / "share" / packageName() / "resources").lexically_normal();
    if (isFolder(installed)) return installed;
  }
  if (const char* source = std::getenv("OMBREL_SOURCE_DIR"); source != nullptr && *source) {
    fs::path resources = fs::path(source) / "resources";
    if (isFolder(resources)) return resources;
  }
  if (programFolder) {
    // A copy run from its build folder: the checkout is a few levels up.
    fs::path folder = *programFolder;
    for (int level = 0; level < 8 && folder.has_parent_path() && folder != folder.root_path();
         ++level) {
      std::error_code error;
      if (fs::exists(folder / "CMakeLists.txt", error) && isFolder(folder / "resources")) {
        return folder / "resources";
      }
      folder = folder.parent_path();
    }
  }
  return std::nullopt;
}

void setResourcesFolder(std::optional<fs::path> folder) {
  Override& state = overrideState();
  std::scoped_lock lock(state.lock);
  state.folder = std::move(folder);
}

}  // namespace ombrel::AppBundle
