/*
 * Reads shortcut files and works out which programs inside a bottle they start. Each file is
 * parsed by its extension into a Windows path, with argument text and a working directory where it
 * has them. That path is then mapped onto the disk below drive C and has to pass the checks on
 * extension, place and existence before it is recorded. A shortcut that fails at one step is
 * skipped and the rest go on. Results are keyed by lower-cased program path, so several shortcuts
 * to one program fold into one entry.
 */
#include "library/adding/shortcuts.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "base/path_text.h"
#include "base/unicode.h"
#include "bottles/dos_devices.h"
#include "core/windows_paths.h"
#include "formats/shortcut.h"

namespace ombrel::AddGame {

namespace fs = std::filesystem;

std::vector<std::string> splitArguments(std::string_view text) {
  std::vector<std::string> result;
  std::string current;
  bool quoted = false;
  // Tells an argument that is empty because of "" from the gap between two spaces, which adds
  // nothing. The text a "" "b c"d gives three arguments: a, an empty one, and b cd.
  bool sawQuote = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      sawQuote = true;
    } else if (!quoted && std::isspace(static_cast<unsigned char>(c))) {
      if (!current.empty() || sawQuote) result.push_back(current);
      current.clear();
      sawQuote = false;
    } else {
      current += c;
    }
  }
  // The last argument has no space after it to push it. A quote left open ends here too, with its
  // spaces kept.
  if (!current.empty() || sawQuote) result.push_back(current);
  return result;
}

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a file: address with its percent escapes decoded; nothing when it is no file
// address or an escape is broken.
std::optional<std::string> fileURLPath(const std::string& url) {
  if (!Unicode::lowercased(url).starts_with("file:")) return std::nullopt;
  std::string rest = url.substr(5);
  if (rest.starts_with("//")) {
    rest = rest.substr(2);
    const std::size_t slash = rest.find('/');
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
  }
  std::string decoded;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%') {
      // A percent sign too near the end gets -1 for the missing digit and is refused like a bad
      // one. For %20 the digits 2 and 0 give 2 * 16 + 0 = 32, a space.
      const int high = i + 1 < rest.size() ? hexValue(rest[i + 1]) : -1;
      const int low = i + 2 < rest.size() ? hexValue(rest[i + 2]) : -1;
      if (high < 0 || low < 0) return std::nullopt;
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      decoded += rest[i];
    }
  }
  return decoded;
}

// The shortcut's Windows path on this machine. Below drive_c each name is found without
// regard to case, as Wine finds it, and given as it is spelled on disk.
std::optional<fs::path> hostURLOnDisk(std::string_view windowsPath, const fs::path& driveC) {
  std::optional<fs::path> url = hostURL(windowsPath, driveC);
  if (!url) return url;
  const fs::path below = url->lexically_relative(driveC);
  // Drive C itself, or a path outside it, has no names to look up and is returned as mapped.
  if (below.empty() || below == "." || *below.begin() == "..") return url;
  fs::path current = driveC;
  // One name at a time, since each lookup searches the folder the previous one found.
  for (const fs::path& part : below) current = DosDevices::entry(part.string(), current);
  return current;
}

}  // namespace

ResolvedShortcuts resolveShortcuts(const std::vector<std::string>& shortcuts,
                                   const fs::path& driveC) {
  std::vector<std::string> sorted = shortcuts;
  // Makes the winning shortcut independent of the order the caller listed them in.
  std::sort(sorted.begin(), sorted.end());
  ResolvedShortcuts result;
  for (const std::string& path : sorted) {
    const fs::path file = driveC / path;
    const std::string lower = Unicode::lowercased(path);
    std::string windowsPath;
    std::optional<std::string> argumentsText;
    std::optional<std::string> workingText;
    if (lower.ends_with(".lnk")) {
      const std::optional<ShellLink> link = ShellLink::read(file);
      if (!link) continue;
      if (link->target) {
        windowsPath = *link->target;
      } else if (link->relativePath) {
        // Without a target, the relative path is joined to the shortcut's own folder:
        // Games/Foo/play.lnk with bin\a.exe gives C:\Games\Foo\bin\a.exe.
        windowsPath = "C:";
        std::vector<std::string> parts = splitPath(path);
        parts.pop_back();
        for (const std::string& part : parts) windowsPath += "\\" + part;
        windowsPath += "\\" + *link->relativePath;
      } else {
        continue;
      }
      argumentsText = link->arguments;
      workingText = link->workingDirectory;
    } else if (lower.ends_with(".url")) {
      const std::optional<ShellLink::InternetShortcut> link =
          ShellLink::InternetShortcut::read(file);
      if (!link) continue;
      std::optional<std::string> urlPath = fileURLPath(link->url);
      if (!urlPath) continue;
      std::string trimmed = *urlPath;
      // Turns /C:/Games/a.exe into C:\Games\a.exe; the leading slash belongs to the address and
      // not to the Windows path.
      trimmed.erase(0, trimmed.find_first_not_of('/'));
      std::replace(trimmed.begin(), trimmed.end(), '/', '\\');
      windowsPath = trimmed;
      workingText = link->workingDirectory;
    } else {
      continue;
    }
    const std::optional<fs::path> program = hostURLOnDisk(windowsPath, driveC);
    if (!program || Unicode::lowercased(program->extension().string()) != ".exe") continue;
    const std::optional<std::string> relative = relativePath(*program, driveC);
    // The slash in the compared text matters: WindowsApps/a.exe is kept, Windows/notepad.exe is
    // not.
    if (!relative || Unicode::lowercased(*relative).starts_with("windows/")) continue;
    std::error_code error;
    if (!fs::is_regular_file(*program, error)) continue;
    const std::string key = Unicode::lowercased(*relative);
    if (!result.byProgram.contains(key)) {
      Shortcut shortcut;
      shortcut.name = fs::path(path).stem().string();
      shortcut.arguments = splitArguments(argumentsText.value_or(""));
      if (workingText) shortcut.workingDirectory = hostURLOnDisk(*workingText, driveC);
      result.byProgram.emplace(key, std::move(shortcut));
    }
    // Does nothing when the key is already there, so the first spelling stays, in step with
    // byProgram.
    result.programs.emplace(key, *relative);
  }
  return result;
}

}  // namespace ombrel::AddGame
