// Windows paths of a bottle mapped to this machine the way the engine sees the bottle's
// drives: each drive letter is an entry of the bottle's "dosdevices" folder, as a rule a
// symbolic link (relative, to drive_c for drive C, or absolute, to any folder or disk), and
// names inside a drive are matched without regard to case, as Windows does. No state, no
// log, no throw: a path that can't be mapped gives nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/library_entry.h"

namespace ombrel::DosDevices {

struct ParsedPath {
  // "a" to "z".
  char letter = 'c';
  // None empty, none "."; ".." parts are left for the caller.
  std::vector<std::string> components;

  bool operator==(const ParsedPath&) const = default;
};

// A letter, a colon and optionally "\" or "/" with the rest; nothing otherwise ("C:Windows",
// network paths, a digit before the colon).
std::optional<ParsedPath> parse(std::string_view windowsPath);

// The folder holding the drive's contents: the "x:" or "X:" entry of dosdevices (a link
// taken lexically, whether or not it leads anywhere, or a folder); for drive C, drive_c when
// the bottle has no dosdevices folder at all.
std::optional<std::filesystem::path> driveRoot(char letter, const std::filesystem::path& bottle);

// The path on this machine of a Windows path in the bottle; ".." never climbs above the
// drive's root. The result need not exist.
std::optional<std::filesystem::path> hostURL(std::string_view windowsPath,
                                             const std::filesystem::path& bottle);

// The drive of the path leads to something that exists.
bool isDriveConnected(std::string_view windowsPath, const std::filesystem::path& bottle);

// The name of the mounted disk that holds the path's drive (the folder directly inside one
// of the removable-drive roots); nothing for a drive inside drive_c or the home folder.
std::optional<std::string> volumeName(std::string_view windowsPath,
                                      const std::filesystem::path& bottle);

// The folder's entry spelled exactly like `name`, else the first in the listing equal to it
// without regard to case, else `name` as written.
std::filesystem::path entry(std::string_view name, const std::filesystem::path& folder);

// The existing file or folder at a relative Windows path below `folder`; nothing when the
// path climbs above the folder or nothing exists there.
std::optional<std::filesystem::path> existingFile(std::string_view windowsPath,
                                                  const std::filesystem::path& folder);

// A location as the library stores it: inside the bottle's folder relative to it, anywhere
// else (the bottle's folder itself included) as an absolute path.
HostPath hostPath(const std::filesystem::path& location, const std::filesystem::path& bottle);

}  // namespace ombrel::DosDevices
