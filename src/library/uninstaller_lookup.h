// Finds a game's own Windows uninstaller in its bottle: the engine's uninstaller tool lists
// what is installed, and the bottle's registry says where each program was installed. One
// match or nothing; several matches are never guessed between.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "bottles/bottle.h"
#include "core/library_entry.h"
#include "core/preferences.h"
#include "library/removal_plan.h"
#include "platform/clock.h"

namespace ombrel::Removal {

// Key name under the Windows uninstall key to its install location (a Windows path).
using UninstallLocations = std::map<std::string, std::string>;
// Reads a bottle's uninstall locations from its system.reg. The app sets it from the store
// discovery's Wine registry reader; until then it answers nothing, and only names match.
using UninstallLocationReader = std::function<UninstallLocations(const Bottle&)>;
void setUninstallLocationReader(UninstallLocationReader reader);
UninstallLocations uninstallLocations(const Bottle& bottle);

// key "|||" name lines, trimmed; other lines skipped.
std::vector<Uninstaller> parseUninstallerList(std::string_view text);

// Runs the engine's "uninstaller --list" in the bottle, bounded by `limit`.
std::vector<Uninstaller> listUninstallers(
    const Bottle& bottle, const std::filesystem::path& engine,
    const Bottle::Environment& environment, std::stop_token stop = {},
    std::chrono::milliseconds limit = std::chrono::seconds(60), Clock& clock = Clock::system());

// By install location (an exact path match before one that ignores case), else by name.
std::optional<Uninstaller> pickUninstaller(const LibraryEntry& entry,
                                           const std::vector<Uninstaller>& listed,
                                           const UninstallLocations& locations,
                                           const Bottle& bottle);

// The whole lookup; a listing that fails counts as an empty list.
std::optional<Uninstaller> findUninstaller(const LibraryEntry& entry, const Bottle& bottle,
                                           const std::filesystem::path& engine,
                                           const Preferences& preferences,
                                           std::stop_token stop = {});

// Lower-cased words (runs of letters and digits) joined by single spaces.
std::string normalizedName(std::string_view text);

// Programs an uninstaller runs: unins*, *uninstall*, au_*, msiexec.exe, _iu*.tmp.
bool looksLikeUninstaller(std::string_view fileName);

}  // namespace ombrel::Removal
