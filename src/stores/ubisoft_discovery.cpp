/*
 * Turns the registry of a bottle into the list of Ubisoft games found on disk, and describes the
 * client to the rest of the app. One installs overload reads the registry file and sorts its keys
 * into three groups; the other joins those groups by game id without touching the disk. games then
 * maps each install to a host folder and builds the entries, sorted by title. description ties
 * this to a store through callbacks, with launchRequest turning a game id into the client's own
 * address.
 */
#include "stores/ubisoft_discovery.h"

#include <map>
#include <set>

#include "base/blanks.h"
#include "base/brand.h"
#include "base/unicode.h"
#include "bottles/bottle_file.h"
#include "bottles/dos_devices.h"
#include "core/store_requests.h"
#include "stores/added_store_game.h"

namespace ombrel {

namespace {

// Matches direct children only: "Software\Ubisoft\Launcher" is under "Software\Ubisoft", while
// "Software\Ubisoft\Launcher\Installs\720" is not. Case is ignored, as in the Windows registry.
bool isUnder(const WineRegistryText::Key& key, const std::vector<std::string>& parents) {
  const std::size_t slash = key.path.rfind('\\');
  if (slash == std::string::npos) return false;
  const std::string parent = Unicode::lowercased(std::string_view(key.path).substr(0, slash));
  return std::any_of(parents.begin(), parents.end(), [&](const std::string& candidate) {
    return Unicode::lowercased(candidate) == parent;
  });
}

}  // namespace

bool UbisoftDiscovery::isGameID(std::string_view text) {
  return text.size() <= 12 && isASCIIDigits(text);
}

// Takes a DisplayIcon value apart: "C:\Games\A\a.exe",0 with its quotes becomes C:\Games\A\a.exe.
// A value that names something other than an .exe, such as an .ico, gives nullopt, since it says
// nothing about the program to start.
std::optional<std::string> UbisoftDiscovery::programPath(std::string_view displayIcon) {
  std::string text = Unicode::trimmedWhitespace(displayIcon);
  // The icon index goes first because it stands outside the quotes. The tail is cut only if it
  // holds nothing but digits and '-', so the comma in C:\One, Two\a.exe stays part of the path.
  if (const std::size_t comma = text.rfind(','); comma != std::string::npos) {
    const std::string_view index = std::string_view(text).substr(comma + 1);
    if (index.find_first_not_of("0123456789-") == std::string_view::npos) text.resize(comma);
  }
  text = std::string(trimmedOf(text, "\" "));
  if (!Unicode::lowercased(text).ends_with(".exe")) return std::nullopt;
  return text;
}

// The install keys decide which games exist and in what order; the uninstall keys only add a title
// and an icon to them. An uninstall entry without an install key yields nothing.
std::vector<UbisoftDiscovery::Install> UbisoftDiscovery::installs(
    const std::vector<WineRegistryText::Key>& installKeys,
    const std::vector<WineRegistryText::Key>& uninstallKeys,
    const std::optional<std::string>& clientFolder) {
  std::vector<std::string> clientFolders;
  if (clientFolder) clientFolders.push_back(*clientFolder);
  // The usual folder is checked as well even when the registry names another one.
  clientFolders.emplace_back(defaultClientFolder);

  std::map<std::string, const WineRegistryText::Key*> entries;
  for (const auto& key : uninstallKeys) {
    const std::string name = key.name();
    // A name no longer than the 14-character prefix has no id behind it. "Uplay Install 720"
    // passes and is filed under "720".
    if (Unicode::scalarCount(name) <= uninstallPrefix.size()) continue;
    if (!Unicode::equalIgnoringCase(name.substr(0, uninstallPrefix.size()), uninstallPrefix))
      continue;
    // emplace keeps the first entry for an id. The map holds pointers into uninstallKeys, which
    // stays unchanged while they are in use.
    entries.emplace(Unicode::trimmedWhitespace(name.substr(uninstallPrefix.size())), &key);
  }

  std::vector<Install> out;
  std::set<std::string> taken;
  for (const auto& key : installKeys) {
    const std::string id = key.name();
    if (!isGameID(id)) continue;
    auto folder = key.value("InstallDir");
    if (!folder) continue;
    const bool holdsClient =
        std::any_of(clientFolders.begin(), clientFolders.end(), [&](const std::string& client) {
          return AddedStoreGame::windowsPathContains(*folder, client);
        });
    // The client check comes first, so a key dropped for it doesn't use up its id and a later key
    // with the same id can still count. Otherwise the first key for an id wins, which settles
    // games listed in both the Wow6432Node and the plain branch.
    if (holdsClient || !taken.insert(id).second) continue;
    Install install{id, *folder, std::nullopt, std::nullopt};
    if (auto entry = entries.find(id); entry != entries.end()) {
      install.title = entry->second->value("DisplayName");
      if (auto icon = entry->second->value("DisplayIcon")) install.icon = programPath(*icon);
    }
    out.push_back(std::move(install));
  }
  return out;
}

// Asks for the three groups of parents in one call and sorts the answer here, so the registry file
// is named in a single place.
std::vector<UbisoftDiscovery::Install> UbisoftDiscovery::installs(
    const std::filesystem::path& bottle) {
  std::vector<std::string> parents = installParents;
  parents.insert(parents.end(), uninstallParents.begin(), uninstallParents.end());
  parents.insert(parents.end(), clientParents.begin(), clientParents.end());
  const auto keys = WineRegistryText::keys(parents, bottle, WineRegistryText::systemFile);
  std::vector<WineRegistryText::Key> installKeys;
  std::vector<WineRegistryText::Key> uninstallKeys;
  std::optional<std::string> clientFolder;
  bool clientSeen = false;
  for (const auto& key : keys) {
    if (isUnder(key, installParents)) {
      installKeys.push_back(key);
    } else if (isUnder(key, uninstallParents)) {
      uninstallKeys.push_back(key);
    } else if (!clientSeen && isUnder(key, clientParents) &&
               Unicode::equalIgnoringCase(key.name(), "Launcher")) {
      // The first Launcher key settles the client folder even if it has no InstallDir; the default
      // folder then stands alone.
      clientSeen = true;
      clientFolder = key.value("InstallDir");
    }
  }
  return installs(installKeys, uninstallKeys, clientFolder);
}

std::vector<DiscoveredGame> UbisoftDiscovery::games(const std::filesystem::path& bottle,
                                                    const BottleID& bottleID, Store store) {
  std::vector<DiscoveredGame> out;
  for (const Install& install : installs(bottle)) {
    auto folder = DosDevices::hostURL(install.windowsPath, bottle);
    // A registry key can outlast the game it describes, so an install whose folder doesn't resolve
    // or isn't a directory is left out.
    if (!folder || !BottleFile::isDirectory(*folder)) continue;
    std::vector<std::string> hints;
    if (install.icon) {
      // The icon's program is a hint and not a condition: without one the game is still handed to
      // make, with an empty list.
      if (auto below = AddedStoreGame::windowsPath(*install.icon, install.windowsPath)) {
        hints.push_back(*below);
      }
    }
    // Without a DisplayName the folder's last part serves as title, so a game in ".../Anno 1800"
    // is listed as "Anno 1800".
    const std::string title = install.title.value_or(folder->filename().string());
    auto game = AddedStoreGame::make(StoreApp{store, install.id, std::nullopt, std::nullopt}, title,
                                     *folder, hints, bottle, bottleID);
    if (game) out.push_back(std::move(*game));
  }
  AddedStoreGame::sortByTitle(out);
  return out;
}

std::optional<std::vector<std::string>> UbisoftStore::launchRequest(const StoreApp& app,
                                                                    bool install) {
  if (install || !UbisoftDiscovery::isGameID(app.id)) return std::nullopt;
  return std::vector<std::string>{"uplay://launch/" + app.id + "/0"};
}

// The designated initializers must keep the order in which StoreDescription declares its fields,
// or this doesn't compile.
StoreDescription UbisoftStore::description(Store store, std::string installerURL) {
  return StoreDescription{
      .title = "Ubisoft Connect",
      .clientPath = "drive_c/Program Files (x86)/Ubisoft/Ubisoft Game Launcher/upc.exe",
      .installer = {.url = std::move(installerURL),
                    .fileName = "UbisoftConnectInstaller.exe",
                    .format = InstallerFormat::exe,
                    .signer = std::nullopt,
                    .sha256 = {},
                    .arguments =
                        [](const std::filesystem::path& downloaded) {
                          return std::vector<std::string>{downloaded.string(), "/S"};
                        },
                    .timeout = std::chrono::seconds(1200),
                    .slot = std::nullopt},
      .clientPrograms = {"upc.exe", "UbisoftConnect.exe", "UplayWebCore.exe"},
      .windowPrograms = {"upc.exe", "UbisoftConnect.exe", "UplayWebCore.exe",
                         "UbisoftConnectInstaller.exe"},
      .clientSwitches = {},
      .request = launchRequest,
      .discover =
          [store](const std::filesystem::path& bottle, const BottleID& bottleID) {
            // store is captured by value because the callback runs after this function has
            // returned.
            return UbisoftDiscovery::games(bottle, bottleID, store);
          },
      .discoveryInputs =
          [](const std::filesystem::path& bottle) {
            // Names the one file installs() reads; a further registry file read there would have
            // to be added here too.
            return std::vector<std::filesystem::path>{bottle / WineRegistryText::systemFile};
          },
      .helpTopic = "ubisoft-connect",
      .sourcesLine =
          [] {
            return std::string(Brand::name) +
                   " installs Ubisoft Connect in its own space. You sign in there.";
          },
      .offered = false,
      .servicePrograms = {"UplayService.exe", "UbisoftGameLauncher.exe",
                          "UbisoftGameLauncher64.exe"},
      .playOpensStore = false};
}

}  // namespace ombrel
