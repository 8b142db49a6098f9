/*
 * Walks a Windows path from its drive's folder one component at a time, and the path the fence
 * returns for one step is the base of the next.
 */
#include "bottles/dos_devices_fence.h"

#include "bottles/dos_devices.h"

namespace ombrel::DosDevices {

namespace fs = std::filesystem;

std::optional<fs::path> hostURL(std::string_view windowsPath, const fs::path& bottle,
                                const ScanFence& fence) {
  auto parsed = parse(windowsPath);
  if (!parsed) return std::nullopt;
  std::optional<fs::path> current;
  const std::string lower(1, parsed->letter);
  // A lowercase letter is assumed here: 'c' - 'a' + 'A' gives 'C'.
  const std::string upper(1, static_cast<char>(parsed->letter - 'a' + 'A'));
  for (const std::string& name : {lower + ":", upper + ":"}) {
    current = fence.folder(bottle / "dosdevices" / name);
    if (current) break;
  }
  if (!current && parsed->letter == 'c') current = fence.folder(bottle / "drive_c");
  if (!current) return std::nullopt;

  int depth = 0;
  for (const std::string& component : parsed->components) {
    fs::path next;
    if (component == "..") {
      // At the drive's root the step is dropped, so the components "..", "games" give the root's
      // "games" entry.
      if (depth == 0) continue;
      next = current->parent_path();
      --depth;
    } else {
      next = entry(component, *current);
      ++depth;
    }
    auto resolved = fence.resolve(next);
    if (!resolved) return std::nullopt;
    current = resolved->path;
  }
  return current;
}

}  // namespace ombrel::DosDevices
