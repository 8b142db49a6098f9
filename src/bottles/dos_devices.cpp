/*
 * Turns Windows paths into host paths by parsing the drive letter, finding that drive's root
 * through the bottle's dosdevices folder, then walking the components one by one with a case-blind
 * lookup. The drive checks share the first two steps and stop at the root. Nothing is cached, so
 * each call reads the file system as it is at that moment.
 */
#include "bottles/dos_devices.h"

#include <algorithm>

#include "base/path_text.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "platform/removable_drives.h"

namespace ombrel::DosDevices {

namespace fs = std::filesystem;

namespace {

// Plain ASCII on purpose: the result doesn't depend on the locale, and other bytes come back
// unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::optional<ParsedPath> parse(std::string_view windowsPath) {
  if (windowsPath.size() < 2) return std::nullopt;
  char letter = windowsPath[0];
  bool ascii = (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
  if (!ascii || windowsPath[1] != ':') return std::nullopt;
  // A bare "C:" has nothing to check here and passes with no components, which stands for the
  // drive's root.
  if (windowsPath.size() > 2 && windowsPath[2] != '\\' && windowsPath[2] != '/') {
    return std::nullopt;
  }
  ParsedPath parsed{lower(letter), {}};
  for (std::string& part : splitPath(windowsPath.substr(2))) {
    if (part != ".") parsed.components.push_back(std::move(part));
  }
  return parsed;
}

std::optional<fs::path> driveRoot(char letter, const fs::path& bottle) {
  fs::path dosdevices = bottle / "dosdevices";
  // The lower-case entry wins when both spellings exist; one that is neither a link nor a folder
  // is skipped in favour of the other.
  for (char form : {lower(letter), upper(letter)}) {
    fs::path item = dosdevices / (std::string(1, form) + ":");
    std::error_code error;
    fs::file_status status = fs::symlink_status(item, error);
    if (!error && fs::is_symlink(status)) {
      fs::path target = fs::read_symlink(item, error);
      if (!error) {
        // A relative target counts from the folder that holds the link, so "../drive_c" becomes
        // the bottle's drive_c.
        return Paths::standardised(target.is_absolute() ? target : dosdevices / target);
      }
    } else if (!error && fs::is_directory(status)) {
      return item;
    }
  }
  std::error_code error;
  // Applies only when dosdevices itself is missing. If the folder is there without a usable entry
  // for C, the drive counts as unmapped.
  if (lower(letter) == 'c' && !fs::exists(fs::symlink_status(dosdevices, error))) {
    return bottle / "drive_c";
  }
  return std::nullopt;
}

std::optional<fs::path> hostURL(std::string_view windowsPath, const fs::path& bottle) {
  auto parsed = parse(windowsPath);
  if (!parsed) return std::nullopt;
  auto root = driveRoot(parsed->letter, bottle);
  if (!root) return std::nullopt;
  fs::path current = *root;
  // Counts the components below the root, so that ".." can't leave the drive: "C:\a\..\..\b"
  // enters a, goes back to the root, ignores the second ".." and ends at b in the root.
  int depth = 0;
  for (const std::string& component : parsed->components) {
    if (component == "..") {
      if (depth > 0) {
        current = current.parent_path();
        --depth;
      }
      continue;
    }
    // Looked up one level at a time, because each name's real spelling can only be found inside
    // the folder already resolved.
    current = entry(component, current);
    ++depth;
  }
  return Paths::standardised(current);
}

bool isDriveConnected(std::string_view windowsPath, const fs::path& bottle) {
  auto parsed = parse(windowsPath);
  if (!parsed) return false;
  auto root = driveRoot(parsed->letter, bottle);
  std::error_code error;
  // This check follows links, unlike the root lookup, so a drive whose link leads to an unplugged
  // disk has a root but is not connected.
  return root && fs::exists(*root, error);
}

std::optional<std::string> volumeName(std::string_view windowsPath, const fs::path& bottle) {
  auto parsed = parse(windowsPath);
  if (!parsed) return std::nullopt;
  auto root = driveRoot(parsed->letter, bottle);
  if (!root) return std::nullopt;
  fs::path drive = Paths::standardised(*root);
  std::vector<fs::path> mountRoots = RemovableDrives::shared()->roots();
  // The deepest root wins, so /media/<user>/Disk names "Disk", not "<user>".
  std::sort(mountRoots.begin(), mountRoots.end(), [](const fs::path& a, const fs::path& b) {
    return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
  });
  for (const fs::path& mountRoot : mountRoots) {
    fs::path base = Paths::standardised(mountRoot);
    auto rest = drive.lexically_relative(base);
    // Skips a root that doesn't contain the drive, where the relative path starts with "..", and
    // one that is the drive itself, where it is ".".
    if (rest.empty() || *rest.begin() == ".." || *rest.begin() == ".") continue;
    std::string name = rest.begin()->string();
    if (!name.empty()) return name;
  }
  return std::nullopt;
}

fs::path entry(std::string_view name, const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator listing(folder, error);  // by-path: Wine's tree inside a bottle
  // A folder that is missing or can't be listed keeps the name as written, which lets a path be
  // mapped before it exists.
  if (error) return folder / name;
  std::optional<fs::path> match;
  std::string lowered = Unicode::lowercased(name);
  for (const fs::directory_entry& item : listing) {
    std::string itemName = item.path().filename().string();
    if (itemName == name) return folder / name;
    // Only remembered, not returned, because an exact spelling may still come later in the
    // listing: with both "Data" and "data" present, "data" must find its own entry.
    if (!match && Unicode::lowercased(itemName) == lowered) match = folder / itemName;
  }
  return match ? *match : folder / name;
}

std::optional<fs::path> existingFile(std::string_view windowsPath, const fs::path& folder) {
  auto normalized = normalizedRelativePath(windowsPath);
  if (!normalized) return std::nullopt;
  fs::path current = folder;
  for (const std::string& piece : splitPath(*normalized)) current = entry(piece, current);
  std::error_code error;
  // The walk yields a path even for names that aren't there, so existence is tested once, at the
  // end.
  if (!fs::exists(current, error)) return std::nullopt;
  return current;
}

HostPath hostPath(const fs::path& location, const fs::path& bottle) {
  std::string path = Paths::standardised(location).string();
  std::string folder = Paths::standardised(bottle).string();
  // The separator check keeps a sibling with the same beginning out: for the folder /b/steam,
  // /b/steam2/x has "2" where the slash must be and stays external. The length check demands at
  // least one character after the slash.
  if (path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/') {
    return HostPath::inBottle(path.substr(folder.size() + 1));
  }
  return HostPath::external(path);
}

}  // namespace ombrel::DosDevices
