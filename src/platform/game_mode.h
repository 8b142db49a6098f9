// GameMode (Debian's gamemode): a daemon on the session bus that tunes the machine for the
// processes registered with it (processor governor, process and disk priority, the screen
// saver). A process registers itself by loading libgamemodeauto, which the launch preloads.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ombrel::GameMode {

// The library a game's processes preload to register themselves: its bare name, so the
// loader picks the copy of each process's architecture; nullopt when no copy is installed
// below `root` (the loader would complain in every process).
std::optional<std::string> preloadLibrary(const std::filesystem::path& root = "/");

// Whether a preloaded library could register: the session bus answers and GameMode's daemon
// owns its name or can be started on it. Without a session bus the library aborts the process
// it is loaded into, so a game must never preload it then. `root` is where the bus's service
// files are looked for.
bool reachable(const std::filesystem::path& root = "/");

}  // namespace ombrel::GameMode
