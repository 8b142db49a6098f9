/*
 * Classifies folder paths by their depth and names, and translates Windows paths to host paths.
 * Names are folded to lower case before they are compared, and "." and ".." are resolved on the
 * text alone. The disk is read only for drives other than C and Z, whose link gives the root.
 */
#include "core/windows_paths.h"

#include <array>

#include "base/path_text.h"
#include "base/paths.h"
#include "base/unicode.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

// Only the part is lowered, so the name passed in must already be lower case.
bool is(const std::string& part, std::string_view name) {
  return Unicode::lowercased(part) == name;
}

bool isProgramFiles(const std::string& part) {
  return is(part, "program files") || is(part, "program files (x86)");
}

// A user's folders whose first-level children are shared too.
bool isSharedUserFolder(const std::string& part) {
  return is(part, "appdata") || is(part, "documents") || is(part, "desktop") ||
         is(part, "saved games");
}

}  // namespace

bool isSharedWindowsFolder(const std::vector<std::string>& parts) {
  switch (parts.size()) {
    case 0:
      return true;
    case 1:
      return is(parts[0], "windows") || isProgramFiles(parts[0]) || is(parts[0], "programdata") ||
             is(parts[0], "users");
    case 2:
      return is(parts[0], "users") || (isProgramFiles(parts[0]) && is(parts[1], "common files")) ||
             (is(parts[0], "programdata") && is(parts[1], "microsoft"));
    // Three parts are the user's folder itself, four a child of it: users/x/documents/foo is
    // shared, while users/x/documents/foo/bar has five parts and is not.
    case 3:
    case 4:
      return is(parts[0], "users") && isSharedUserFolder(parts[2]);
    default:
      return false;
  }
}

std::optional<fs::path> AddGame::hostURL(std::string_view windowsPath, const fs::path& driveC) {
  std::size_t start = windowsPath.find_first_not_of(" \t\"");
  if (start == std::string_view::npos) return std::nullopt;
  std::size_t end = windowsPath.find_last_not_of(" \t\"");
  std::string_view text = windowsPath.substr(start, end - start + 1);
  if (text.size() < 2 || text[1] != ':') return std::nullopt;
  char letter = text[0];
  if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) return std::nullopt;
  if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');

  std::vector<std::string> kept;
  for (std::string& part : splitPath(text.substr(2))) {
    if (part == ".") continue;
    // Removes the part kept before it: Games, Foo, "..", Bar leaves Games and Bar. At the root
    // there is nothing to remove and it is skipped.
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(std::move(part));
  }

  fs::path root;
  if (letter == 'c') {
    root = driveC;
  } else if (letter == 'z') {
    root = "/";
  } else {
    fs::path dosdevices = driveC.parent_path() / "dosdevices";
    std::error_code error;
    fs::path destination = fs::read_symlink(dosdevices / (std::string(1, letter) + ":"), error);
    if (error) return std::nullopt;
    // A relative link target counts from the folder that holds the link, so "../drive_d" leads to
    // a folder beside dosdevices.
    root = destination.is_absolute() ? destination : Paths::standardised(dosdevices / destination);
  }
  for (const std::string& part : kept) root /= part;
  return root;
}

}  // namespace ombrel
