/*
 * Decides which loader DLLs may override the engine's for one game, writes them as registry
 * values, and finds loader files on disk. registryFile() takes its names from overrides(), which
 * returns the player's choice only if isAllowed() agrees; that in turn relies on program() and
 * isCompetitive(). A missing main program, compatibility report or set of Steam categories means
 * refusal. folders() and found() are separate from this decision: one lists places to look, the
 * other tests them.
 */
#include "bottles/mod_loaders.h"

#include <algorithm>
#include <set>

#include "base/paths.h"
#include "base/unicode.h"
#include "bottles/windows_names.h"
#include "core/game.h"
#include "core/paths.h"
#include "core/store.h"

namespace ombrel::ModLoaders {

namespace fs = std::filesystem;

namespace {

// core's dllNames() keeps only known loaders; it needs no engine-DLL filter while no known
// loader is one of the engine's DLLs.
constexpr bool knownNamesAvoidEngineDLLs() {
  for (std::string_view name : knownNames) {
    for (std::string_view engine : engineDLLs) {
      if (name == engine) return false;
    }
  }
  return true;
}
// Adding an engine DLL such as "dxgi" to knownNames stops the build here.
static_assert(knownNamesAvoidEngineDLLs());

template <class List>
bool contains(const List& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The settings compiler's rule: a game that names an anti-cheat itself, or through its profile,
// is never looked up further.
bool needsCompatLookup(const Game& game) {
  if (game.compat && !game.compat->antiCheats.empty()) return false;
  if (game.profile && (game.profile->antiCheat || game.profile->watchedByAntiCheat)) return false;
  return true;
}

}  // namespace

Lookups Lookups::shared() {
  return {CompatEntryLookup::shared(), SteamCategoriesLookup::shared(), ProgramRoles::shared(),
          MetalFXListings::shared()};
}

// A list left empty by dllNames() counts as no choice, so it gets the default as well.
std::vector<std::string> namesOrDefault(const std::vector<std::string>& names) {
  std::vector<std::string> chosen = dllNames(names);
  if (chosen.empty()) chosen.assign(defaultNames.begin(), defaultNames.end());
  return chosen;
}

// The name must be a valid key component because registryFile() builds it into a key path.
// Comparisons use the lower-case copy, but the name is returned in its own spelling.
std::optional<std::string> program(const Game& game, const Lookups& lookups) {
  if (!game.mainExe || !RegistryFile::isKeyComponent(*game.mainExe)) return std::nullopt;
  const std::string& exe = *game.mainExe;
  const std::string lowered = Unicode::lowercased(exe);
  if (!lowered.ends_with(".exe")) return std::nullopt;
  if (lookups.programs->isStoreClientProgram(exe) || lookups.programs->isHelperProgram(exe) ||
      contains(helperPrograms, lowered)) {
    return std::nullopt;
  }
  for (Store store : store::allCases()) {
    if (lookups.programs->clientNames(store).contains(lowered)) return std::nullopt;
  }
  if (lookups.programs->isLauncherProgram(exe, game.bottle)) return std::nullopt;
  return exe;
}

// Any one of the three sources is enough. A game without a MetalFX listing isn't competitive on
// that count.
bool isCompetitive(const Game& game, const Lookups& lookups) {
  if (game.profile && contains(competitiveProfiles, game.profile->id)) return true;
  if (game.steamAppID && std::find(competitiveSteamApps.begin(), competitiveSteamApps.end(),
                                   *game.steamAppID) != competitiveSteamApps.end()) {
    return true;
  }
  std::optional<MetalFXListings::Listing> listing = lookups.metalFX->listing(game);
  return listing && listing->pvp;
}

bool isAllowed(const Game& game, const std::vector<Game>& games,
               const SteamCategoriesLookup::Table* catalog, bool offMain, const Lookups& lookups) {
  std::optional<std::string> own = program(game, lookups);
  if (!own) return false;
  const std::string wanted = Unicode::lowercased(*own);
  for (const Game& other : games) {
    // Only games of the same bottle matter, because the override is keyed by program name in that
    // bottle's registry.
    if (other.id == game.id || other.bottle != game.bottle) continue;
    if (other.mainExe && Unicode::lowercased(*other.mainExe) == wanted) return false;
    // Another game may also run under this name without having it as its main program.
    for (const std::string& name : other.processNames) {
      if (Unicode::lowercased(name) == wanted) return false;
    }
  }
  if (!game.compat) return false;
  // False here means that an anti-cheat is already named, so the game is refused and not merely
  // spared the lookup.
  if (!needsCompatLookup(game)) return false;
  // Having no entry in the database is no obstacle; only an entry that names an anti-cheat refuses
  // the game.
  if (std::optional<CompatEntryLookup::Entry> entry =
          lookups.compat->entry(game.steamAppID, game.title);
      entry && !entry->antiCheats.empty()) {
    return false;
  }
  if (isCompetitive(game, lookups)) return false;
  if (game.store == Store::steam) {
    std::optional<std::set<std::int64_t>> categories =
        lookups.steamCategories->categories(game, catalog, offMain);
    // Unknown categories refuse the game, whereas a known but empty set passes, as none_of() is
    // true for it.
    if (!categories) return false;
    return std::none_of(categories->begin(), categories->end(), [](std::int64_t category) {
      return SteamCategoriesLookup::onlinePlay().contains(category);
    });
  }
  return true;
}

std::vector<std::string> overrides(const Game& game, const std::vector<Game>& games,
                                   const SteamCategoriesLookup::Table* catalog, bool offMain,
                                   const Lookups& lookups) {
  // Unlike namesOrDefault(), an empty choice stays empty: no loader is overridden unless the
  // player picked one. Testing this first also spares the lookups.
  std::vector<std::string> chosen = dllNames(game.settings.modLoaders);
  if (chosen.empty() || !isAllowed(game, games, catalog, offMain, lookups)) return {};
  return chosen;
}

RegistryFile registryFile(const Game& game, const std::vector<Game>& games,
                          const SteamCategoriesLookup::Table* catalog, bool offMain,
                          const Lookups& lookups) {
  RegistryFile file;
  if (!game.mainExe) return file;
  // For "Hero.exe" the key ends in "AppDefaults\Hero.exe\DllOverrides".
  const std::string key =
      std::string(RegistryFile::appDefaultsKey) + "\\" + *game.mainExe + "\\DllOverrides";
  for (const std::string& name : overrides(game, games, catalog, offMain, lookups)) {
    file.set(key, name, RegistryFile::Value::string(std::string(override)));
  }
  return file;
}

std::optional<std::string> unrealProject(std::string_view program) {
  constexpr std::string_view suffix = "-win64-shipping.exe";
  // Without this check the subtraction below would wrap around for a short name.
  if (program.size() < suffix.size()) return std::nullopt;
  std::string tail(program.substr(program.size() - suffix.size()));
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  if (tail != suffix) return std::nullopt;
  const std::string project(program.substr(0, program.size() - suffix.size()));
  // The project becomes a folder name under the install folder, so a "/" or a leading "." as in
  // ".." must not get through.
  if (!RegistryFile::isKeyComponent(project) || project.find('/') != std::string::npos ||
      project.starts_with(".")) {
    return std::nullopt;
  }
  return project;
}

std::vector<fs::path> folders(const Game& game) {
  std::vector<fs::path> result;
  std::set<fs::path> seen;
  // Repeats are recognised by the standardised path, but the folder is kept as it was given. The
  // first mention sets its place in the order.
  auto add = [&](const fs::path& folder) {
    if (seen.insert(Paths::standardised(folder)).second) result.push_back(folder);
  };
  if (game.installDir) {
    const fs::path& folder = *game.installDir;
    add(folder);
    add(folder / "Binaries/Win64");
    if (game.mainExe) {
      if (std::optional<std::string> project = unrealProject(*game.mainExe)) {
        add(folder / *project / "Binaries/Win64");
      }
    }
  }
  if (game.launch) {
    if (const auto* direct = std::get_if<DirectLaunch>(&game.launch->value)) {
      add(direct->exe.url(game.bottle, Paths::bottles()).parent_path());
    }
  }
  return result;
}

std::vector<std::string> found(const std::vector<fs::path>& folders,
                               const std::function<bool(const fs::path&)>& exists) {
  // A given function replaces the disk lookup; an empty one tests as false and leaves the search
  // to WindowsNames.
  auto present = [&](const fs::path& file) {
    if (exists) return exists(file);
    return WindowsNames::entry(file.parent_path(), file.filename().string()).has_value();
  };
  std::vector<std::string> names;
  // Looping over names outside and folders inside lists each loader once, however many folders
  // hold it.
  for (std::string_view name : knownNames) {
    const std::string file = std::string(name) + ".dll";
    if (std::any_of(folders.begin(), folders.end(),
                    [&](const fs::path& folder) { return present(folder / file); })) {
      names.emplace_back(name);
    }
  }
  return names;
}

}  // namespace ombrel::ModLoaders
