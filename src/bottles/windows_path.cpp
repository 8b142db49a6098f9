#include "bottles/windows_path.h"

#include <optional>
#include <system_error>

#include "base/paths.h"
#include "bottles/bottle_environment.h"

namespace ombrel::GameStart {

namespace fs = std::filesystem;

namespace {

// "C:\" and the rest after the drive root, or nullopt when the path lies outside it.
std::optional<std::string> underDrive(const std::string& text, const std::string& drive) {
  if (text == drive) return "C:\\";
  if (!text.starts_with(drive + "/")) return std::nullopt;
  std::string rest = text.substr(drive.size() + 1);
  for (char& c : rest) {
    if (c == '/') c = '\\';
  }
  return "C:\\" + rest;
}

// The path with its links resolved; the path itself when that fails.
std::string realPath(const fs::path& path) {
  std::error_code error;
  fs::path real = fs::canonical(path, error);
  return error ? path.string() : real.string();
}

}  // namespace

std::string windowsPath(const fs::path& path, const fs::path& prefix) {
  const std::string drive = Paths::standardised(prefix / "drive_c").string();
  const std::string text = Paths::standardised(path).string();
  if (auto inside = underDrive(text, drive)) return *inside;
  // A prefix or program reached through a link still lies on drive C.
  if (auto inside = underDrive(realPath(text), realPath(drive))) return *inside;
  return zDrivePath(path);
}

}  // namespace ombrel::GameStart
