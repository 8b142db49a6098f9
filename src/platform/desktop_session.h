// The variables a program needs to reach the user's desktop session: the display server it
// draws on, the sound server it plays through and the session bus. Windows programs run with a home folder
// of their own, so what X and the sound server would look up under the user's home is named.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace ombrel::DesktopSession {

using Variables = std::map<std::string, std::string>;
// A variable of the app's own environment; nullopt when unset or empty.
using Lookup = std::function<std::optional<std::string>(const std::string& name)>;
using IsFile = std::function<bool(const std::filesystem::path&)>;

// DISPLAY, WAYLAND_DISPLAY, XAUTHORITY, XDG_RUNTIME_DIR, PULSE_SERVER, PULSE_COOKIE and
// DBUS_SESSION_BUS_ADDRESS as the session sets them. Without XAUTHORITY, <home>/.Xauthority
// when it is a file; without PULSE_COOKIE, the sound server's cookie file where one is:
// $XDG_CONFIG_HOME/pulse/cookie, <home>/.config/pulse/cookie, then <home>/.pulse-cookie.
// Without DBUS_SESSION_BUS_ADDRESS, the address of $XDG_RUNTIME_DIR/bus when `isSocket` finds
// a socket there (through a link too): the bus the app's own connection reaches. A program
// handed no address looks for that socket itself, and libdbus misses it behind a link.
Variables variables(const Lookup& own, const std::filesystem::path& home, const IsFile& isFile,
                    const IsFile& isSocket);

// A D-Bus address naming the socket at `path`: "unix:path=" and the path, every byte but
// [-0-9A-Za-z_/.*] written as %XX.
std::string socketAddress(const std::filesystem::path& path);

// From this process's environment and the user's home folder, with a bus the app left out
// named by an address that fails at once (LeftOutBuses), the system bus's too.
Variables variables();

// What kind of desktop the app runs under: a Wayland session (XDG_SESSION_TYPE is
// "wayland" or WAYLAND_DISPLAY is set, whatever DISPLAY says, since an X server there is
// a rootless one that shows no other program's windows), an X11 session (DISPLAY set), or
// none at all.
enum class Kind { x11, wayland, none };
Kind kind(const Lookup& own);
// From this process's environment.
Kind kind();

}  // namespace ombrel::DesktopSession
