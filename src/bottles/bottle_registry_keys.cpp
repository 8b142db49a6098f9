/*
 * Decides whether a registry key belongs to the whole bottle by comparing lower-cased text, since
 * registry key names ignore case. The fixed roots are tried first, then the per-program desktop
 * keys, which need a test at both ends because the program's name stands in the middle.
 */
#include "bottles/bottle_registry_keys.h"

#include <array>
#include <string>

#include "base/unicode.h"
#include "bottles/registry_file.h"

namespace ombrel::BottleRegistryKeys {

namespace {

// The certificates root ends in a backslash, so it matches what lies below that key but not the
// key itself.
constexpr std::array<std::string_view, 5> roots = {
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
    "Settings\\Connections",
    "HKEY_CURRENT_USER\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\",
    "HKEY_CURRENT_USER\\Software\\Wine\\Drivers\\winepulse.drv",
    "HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements",
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\winebus\\Devices\\054C",
};

}  // namespace

bool isBottleKey(std::string_view key) {
  const std::string lowered = Unicode::lowercased(key);
  for (std::string_view root : roots) {
    if (lowered.starts_with(Unicode::lowercased(root))) return true;
  }
  const std::string programs = Unicode::lowercased(RegistryFile::appDefaultsKey) + "\\";
  return lowered.starts_with(programs) && lowered.ends_with("\\control panel\\desktop");
}

}  // namespace ombrel::BottleRegistryKeys
