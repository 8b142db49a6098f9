/*
 * Works out the install prefix from the shape of the program's path, then accepts it only when the
 * data folder is found on disk.
 */
#include "services/app_location.h"

#include <system_error>

#include "platform/resource_folder.h"

namespace ombrel::AppLocation {

namespace fs = std::filesystem;

std::optional<fs::path> installPrefix(const fs::path& programFolder) {
  const fs::path folder = programFolder.lexically_normal();
  // A trailing slash leaves an empty file name, so "/usr/bin/" steps up to "/usr/bin" and passes
  // the same test.
  const fs::path named = folder.filename().empty() ? folder.parent_path() : folder;
  if (named.filename() != "bin") return std::nullopt;
  const fs::path prefix = named.parent_path();
  std::error_code error;
  if (!fs::is_directory(prefix / "share" / "ombrel", error)) return std::nullopt;
  return prefix;
}

std::optional<fs::path> installPrefix() {
  const std::optional<fs::path> folder = ResourceFolder::executableFolder();
  if (!folder) return std::nullopt;
  return installPrefix(*folder);
}

}  // namespace ombrel::AppLocation
