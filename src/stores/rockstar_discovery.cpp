/*
 * Turns the launcher's registry keys into installs, and the installs whose folder exists on the
 * host into games sorted by title. The store description's discover callback enters at games,
 * which calls the bottle overload of installs to read the keys; that one hands them to the
 * overload that filters them. Names are made unique first, host folders second, since either kind
 * of duplicate can occur without the other. The sole state kept between calls is a constant set of
 * names.
 */
#include "stores/rockstar_discovery.h"

#include <unicode/uchar.h>

#include <set>

#include "base/brand.h"
#include "base/unicode.h"
#include "bottles/bottle_file.h"
#include "bottles/dos_devices.h"
#include "stores/added_store_game.h"

namespace ombrel {

namespace {

// Refuses a name outright rather than cleaning it, so an accepted id is still the text of its key.
// The limit counts Unicode scalars, not bytes: 120 accented letters pass even though their UTF-8
// form is longer.
bool isUsableName(const std::string& id) {
  if (id.empty() || Unicode::scalarCount(id) > RockstarDiscovery::longestKeyName) return false;
  for (char32_t c : Unicode::scalars(id)) {
    switch (u_charType(static_cast<UChar32>(c))) {
      case U_CONTROL_CHAR:
      case U_FORMAT_CHAR:
      case U_SURROGATE:
      case U_PRIVATE_USE_CHAR:
      case U_UNASSIGNED:
      case U_LINE_SEPARATOR:
      case U_PARAGRAPH_SEPARATOR:
        return false;
      default:
        break;
    }
  }
  return true;
}

// Entries must be in lower case, because installs looks up the lowered name and an entry with a
// capital would never match.
const std::set<std::string>& neverGames() {
  static const std::set<std::string> names = {"launcher", "rockstar games social club",
                                              "social club", "rockstar games launcher"};
  return names;
}

}  // namespace

std::vector<RockstarDiscovery::Install> RockstarDiscovery::installs(
    const std::vector<WineRegistryText::Key>& keys) {
  std::vector<std::string> launcherFolders;
  for (const auto& key : keys) {
    if (Unicode::equalIgnoringCase(key.name(), "Launcher")) {
      if (auto folder = key.value("InstallFolder")) launcherFolders.push_back(*folder);
      // The first key named Launcher ends the search, even when it has no InstallFolder value.
      break;
    }
  }
  // The default folder is added even when the registry gave one, so the list is never empty and a
  // game key pointing at either place is tested against both.
  launcherFolders.emplace_back(defaultLauncherFolder);

  std::vector<Install> out;
  std::set<std::string> taken;
  for (const auto& key : keys) {
    // Trimming comes before the check, so a name made of blanks becomes empty and is refused.
    const std::string id = Unicode::trimmedHorizontal(key.name());
    if (!isUsableName(id)) continue;
    const std::string lowered = Unicode::lowercased(id);
    if (neverGames().contains(lowered)) continue;
    auto folder = key.value("InstallFolder");
    if (!folder) continue;
    const bool launcherOwned = std::any_of(
        launcherFolders.begin(), launcherFolders.end(), [&](const std::string& launcher) {
          return AddedStoreGame::windowsPath(*folder, launcher).has_value() ||
                 AddedStoreGame::windowsPathContains(*folder, launcher);
        });
    // The order of the two tests matters: a key dropped as launcher-owned does not claim its name,
    // so a later key of the same name with another folder can still be listed. Otherwise the first
    // key wins. "Title A" followed by "title a" gives one install, with the id "Title A".
    if (launcherOwned || !taken.insert(lowered).second) continue;
    out.push_back(Install{id, *folder});
  }
  return out;
}

std::vector<RockstarDiscovery::Install> RockstarDiscovery::installs(
    const std::filesystem::path& bottle) {
  return installs(WineRegistryText::keys(registryParents, bottle, WineRegistryText::systemFile));
}

std::vector<DiscoveredGame> RockstarDiscovery::games(const std::filesystem::path& bottle,
                                                     const BottleID& bottleID, Store store) {
  std::vector<DiscoveredGame> out;
  std::set<std::string> seen;
  for (const Install& install : installs(bottle)) {
    auto folder = DosDevices::hostURL(install.windowsPath, bottle);
    if (!folder || !BottleFile::isDirectory(*folder)) continue;
    // Two differently named keys can lead to one host folder, which the name check in installs
    // can't see. The first install in key order claims the folder.
    if (!seen.insert(AddedStoreGame::resolvedKey(*folder)).second) continue;
    auto game = AddedStoreGame::make(StoreApp{store, install.id, std::nullopt, std::nullopt},
                                     install.id, *folder, {}, bottle, bottleID);
    if (game) out.push_back(std::move(*game));
  }
  AddedStoreGame::sortByTitle(out);
  return out;
}

StoreDescription RockstarStore::description(Store store, std::string installerURL) {
  return StoreDescription{
      .title = "Rockstar Games Launcher",
      .clientPath = "drive_c/Program Files/Rockstar Games/Launcher/Launcher.exe",
      .installer = {.url = std::move(installerURL),
                    .fileName = "Rockstar-Games-Launcher.exe",
                    .format = InstallerFormat::exe,
                    .signer = std::nullopt,
                    .sha256 = {},
                    .arguments =
                        [](const std::filesystem::path& downloaded) {
                          // The downloaded file is the only argument, so the installer gets no
                          // switches.
                          return std::vector<std::string>{downloaded.string()};
                        },
                    .timeout = std::chrono::seconds(1200),
                    .slot = std::nullopt},
      .clientPrograms = {"LauncherPatcher.exe", "SocialClubHelper.exe"},
      .windowPrograms = {"LauncherPatcher.exe", "SocialClubHelper.exe",
                         "Rockstar-Games-Launcher.exe"},
      .clientSwitches = {},
      .request = [](const StoreApp&, bool) { return std::optional<std::vector<std::string>>(); },
      .discover =
          [store](const std::filesystem::path& bottle, const BottleID& bottleID) {
            // The store is captured by value because the description, and this callback with it,
            // outlives the call that built it.
            return RockstarDiscovery::games(bottle, bottleID, store);
          },
      .discoveryInputs =
          [](const std::filesystem::path& bottle) {
            // Must name the file that installs reads; the two have to change together.
            return std::vector<std::filesystem::path>{bottle / WineRegistryText::systemFile};
          },
      .helpTopic = "rockstar-games-launcher",
      .sourcesLine =
          [] {
            return std::string(Brand::name) +
                   " installs the Rockstar Games Launcher in its own space. You sign in there.";
          },
      .offered = false,
      .servicePrograms = {"RockstarService.exe"},
      .playOpensStore = true};
}

}  // namespace ombrel
