#include "platform/resource_folder.h"

#include <cstdlib>
#include <system_error>
#include <vector>

namespace ombrel::ResourceFolder {

namespace fs = std::filesystem;

std::optional<fs::path> executableFolder() {
  std::error_code error;
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error || executable.empty()) return std::nullopt;
  return executable.parent_path();
}

std::optional<fs::path> find(std::string_view shareName) {
  std::vector<fs::path> candidates;
  if (std::optional<fs::path> folder = executableFolder()) {
    candidates.push_back(*folder / "resources");
    candidates.push_back((*folder / ".." / "share" / shareName / "resources").lexically_normal());
  }
  if (const char* source = std::getenv("OMBREL_SOURCE_DIR"); source != nullptr && *source) {
    candidates.push_back(fs::path(source) / "resources");
  }
  for (const fs::path& candidate : candidates) {
    std::error_code error;
    if (fs::is_directory(candidate, error)) return candidate;
  }
  return std::nullopt;
}

}  // namespace ombrel::ResourceFolder
