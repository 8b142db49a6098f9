/*
 * Looks names up without regard to case, one folder at a time: path() walks a relative path and
 * asks entry() for each component.
 */
#include "bottles/windows_names.h"

#include <system_error>

#include "base/unicode.h"

namespace ombrel::WindowsNames {

std::optional<std::filesystem::path> entry(const std::filesystem::path& folder,
                                           std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::error_code error;
  const std::filesystem::path exact = folder / std::string(name);
  // symlink_status() doesn't follow links, so a link whose target is gone still counts as an
  // existing entry.
  if (std::filesystem::symlink_status(exact, error).type() !=
          std::filesystem::file_type::not_found &&
      !error) {
    return exact;
  }
  error.clear();
  // by-path: Wine's tree inside a bottle
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (Unicode::equalIgnoringCase(it->path().filename().string(), name)) return it->path();
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> path(const std::filesystem::path& root,
                                          const std::filesystem::path& relative) {
  std::filesystem::path current = root;
  // relative_path() drops a leading "/", so "/a/b" is also looked up below `root`. An empty path
  // returns `root` itself, without checking that it exists.
  for (const std::filesystem::path& component : relative.relative_path()) {
    if (component.empty() || component == ".") continue;
    // Refused so that no component can step back up out of `root`.
    if (component == "..") return std::nullopt;
    std::optional<std::filesystem::path> next = entry(current, component.string());
    if (!next) return std::nullopt;
    // Continues with the spelling on disk: "Windows/System32" may become "windows/system32".
    current = *next;
  }
  return current;
}

}  // namespace ombrel::WindowsNames
