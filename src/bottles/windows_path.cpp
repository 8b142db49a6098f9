#include "bottles/windows_path.h"

#include "base/paths.h"
#include "bottles/bottle_environment.h"

namespace ombrel::GameStart {

namespace fs = std::filesystem;

std::string windowsPath(const fs::path& path, const fs::path& prefix) {
  const std::string drive = Paths::standardised(prefix / "drive_c").string();
  const std::string text = Paths::standardised(path).string();
  if (text == drive) return "C:\\";
  if (!text.starts_with(drive + "/")) return zDrivePath(path);
  std::string rest = text.substr(drive.size() + 1);
  for (char& c : rest) {
    if (c == '/') c = '\\';
  }
  return "C:\\" + rest;
}

}  // namespace ombrel::GameStart
