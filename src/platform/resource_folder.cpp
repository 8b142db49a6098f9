/*
 * Finds the data folder from the running executable's own path, so the working directory plays no
 * part. The shorter find() looks up the program's folder and passes it to the longer one, which
 * tries two places in order.
 */
#include "platform/resource_folder.h"

#include <system_error>

namespace ombrel::ResourceFolder {

namespace fs = std::filesystem;

std::optional<fs::path> executableFolder() {
  std::error_code error;
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error || executable.empty()) return std::nullopt;
  return executable.parent_path();
}

std::optional<fs::path> find(std::string_view shareName) {
  std::optional<fs::path> folder = executableFolder();
  if (!folder) return std::nullopt;
  return find(shareName, *folder);
}

std::optional<fs::path> find(std::string_view shareName, const fs::path& programFolder) {
  // For "/opt/x/bin" and "ombrel" the second place is "/opt/x/share/ombrel/resources".
  for (const fs::path& candidate :
       {programFolder / "resources",
        (programFolder / ".." / "share" / shareName / "resources").lexically_normal()}) {
    std::error_code error;
    if (fs::is_directory(candidate, error)) return candidate;
  }
  return std::nullopt;
}

}  // namespace ombrel::ResourceFolder
