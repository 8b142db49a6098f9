/*
 * Collects what a program needs to reach the desktop session, and tells Wayland, X11 and no
 * desktop apart. The overloads that take a Lookup hold the rules and reach the environment and the
 * disk through the functions handed in; those without arguments hand in getenv and
 * std::filesystem. The map gets what the environment sets, then fallbacks for names still absent,
 * and LeftOutBuses::apply runs last, on the finished map.
 */
#include "platform/desktop_session.h"

#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/host_names.h"
#include "platform/left_out_buses.h"

namespace ombrel::DesktopSession {

namespace fs = std::filesystem;

// The path /run/user/1000/bus passes unchanged, while a space (0x20) becomes %20 and a comma,
// which would end the value in a D-Bus address, becomes %2c.
std::string socketAddress(const fs::path& path) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string address = "unix:path=";
  for (const char c : path.string()) {
    // Where char is signed, a byte above 0x7f is negative, and shifting it would index before the
    // start of `hex`.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '/' || c == '.' || c == '*';
    if (plain) {
      address += c;
    } else {
      address += '%';
      address += hex[byte >> 4];
      address += hex[byte & 0xf];
    }
  }
  return address;
}

Variables variables(const Lookup& own, const fs::path& home, const IsFile& isFile,
                    const IsFile& isSocket) {
  Variables result;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR",
                           "PULSE_SERVER", "PULSE_COOKIE", "DBUS_SESSION_BUS_ADDRESS"}) {
    if (auto value = own(name)) result.emplace(name, *value);
  }
  // The bus the app's own connection falls back to, as sd-bus finds it.
  if (auto runtime = own("XDG_RUNTIME_DIR");
      !result.contains("DBUS_SESSION_BUS_ADDRESS") && runtime && fs::path(*runtime).is_absolute()) {
    const fs::path bus = fs::path(*runtime) / "bus";
    if (isSocket(bus)) result.emplace("DBUS_SESSION_BUS_ADDRESS", socketAddress(bus));
  }
  // An empty or relative home yields no fallback, since a path built on it would depend on the
  // current folder of whoever reads it.
  const bool homeKnown = home.is_absolute();
  if (!result.contains("XAUTHORITY") && homeKnown && isFile(home / ".Xauthority")) {
    result.emplace("XAUTHORITY", (home / ".Xauthority").string());
  }
  if (!result.contains("PULSE_COOKIE")) {
    std::vector<fs::path> candidates;
    if (auto config = own("XDG_CONFIG_HOME"); config && fs::path(*config).is_absolute()) {
      candidates.push_back(fs::path(*config) / "pulse/cookie");
    }
    if (homeKnown) {
      candidates.push_back(home / ".config/pulse/cookie");
      candidates.push_back(home / ".pulse-cookie");
    }
    for (const fs::path& candidate : candidates) {
      if (isFile(candidate)) {
        result.emplace("PULSE_COOKIE", candidate.string());
        break;
      }
    }
  }
  return result;
}

namespace {

std::optional<std::string> ownVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // An empty value counts as unset, so an empty WAYLAND_DISPLAY doesn't make kind() answer wayland
  // and an empty XAUTHORITY leaves room for the fallback.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

Kind kind(const Lookup& own) {
  const auto type = own("XDG_SESSION_TYPE");
  if ((type && *type == "wayland") || own("WAYLAND_DISPLAY")) return Kind::wayland;
  if (own("DISPLAY")) return Kind::x11;
  return Kind::none;
}

Kind kind() { return kind(ownVariable); }

Variables variables() {
  Variables session = variables(
      ownVariable, HostNames::live().homeFolder(),
      [](const fs::path& path) {
        std::error_code error;
        return fs::is_regular_file(path, error);
      },
      [](const fs::path& path) {
        std::error_code error;
        return fs::is_socket(path, error);
      });
  // The app's address copied for a bus it left out would send the game and Wine to wait on it.
  LeftOutBuses::apply(session);
  return session;
}

}  // namespace ombrel::DesktopSession
