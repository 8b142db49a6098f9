/*
 * Answers questions about a game from its settings, compatibility report and profile, and about
 * programs from lists of names. The lists are built on first use and stay constant, and names are
 * compared without regard to letter case. hidesDirectX12 builds on triesDirectX12, and
 * isGameProgram on the two store tests. Facts that are absent count as no objection: a game
 * without a report is not taken to be 32-bit or to have an anti-cheat.
 */
#include "graphics/program_tests.h"

#include "base/unicode.h"
#include "core/compat_evidence.h"
#include "core/game.h"
#include "core/store_description.h"

namespace ombrel::EngineSettingsCompiler {

namespace {

bool listed(const std::vector<std::string>& names, std::string_view name) {
  const std::string lowered = Unicode::lowercased(name);
  for (const std::string& candidate : names) {
    if (Unicode::lowercased(candidate) == lowered) return true;
  }
  return false;
}

}  // namespace

const std::map<Store, std::vector<std::string>>& storeProcesses() {
  // The lambda runs once, when the static is initialised, so the table can be filled in steps and
  // still be const.
  static const std::map<Store, std::vector<std::string>> table = [] {
    std::map<Store, std::vector<std::string>> lists = {
        {Store::steam, {"steam.exe", "steamwebhelper.exe"}},
        {Store::battlenet, {"Battle.net.exe", "Agent.exe"}},
        {Store::battlenetCN, {"Battle.net.exe", "Agent.exe"}}};
    // Assignment replaces a whole row, so a store that has a description loses any fixed row
    // above. Each store from all() must have a descriptor, because the pointer is used without a
    // test.
    for (Store store : StoreDescription::all()) {
      const StoreDescription& description = *store::descriptor(store);
      std::vector<std::string> programs = description.clientPrograms;
      programs.insert(programs.end(), description.servicePrograms.begin(),
                      description.servicePrograms.end());
      lists[store] = std::move(programs);
    }
    return lists;
  }();
  return table;
}

const std::map<Store, std::vector<std::string>>& storeWindowPrograms() {
  static const std::map<Store, std::vector<std::string>> table = [] {
    std::map<Store, std::vector<std::string>> lists = {
        {Store::steam, {"steam.exe", "steamwebhelper.exe", "SteamSetup.exe"}},
        {Store::battlenet, {"Battle.net.exe", "Battle.net Launcher.exe", "Battle.net-Setup.exe"}},
        {Store::battlenetCN,
         {"Battle.net.exe", "Battle.net Launcher.exe", "Battle.net-Setup-CN.exe"}}};
    for (Store store : StoreDescription::all()) {
      lists[store] = store::descriptor(store)->windowPrograms;
    }
    return lists;
  }();
  return table;
}

const std::vector<std::string>& storeLauncherPrograms() {
  static const std::vector<std::string> names = {"EpicGamesLauncher.exe", "EADesktop.exe",
                                                 "UbisoftConnect.exe",    "upc.exe",
                                                 "GalaxyClient.exe",      "itch.exe"};
  return names;
}

bool triesDirectX12(const Game& game, const EngineFeatures& features) {
  return game.settings.tryDirectX12 && features.contains(EngineFeature::dxmtD3D12Experimental) &&
         (!game.compat || !game.compat->is32Bit);
}

bool hidesDirectX12(const Game& game, const EngineFeatures& features) {
  // When a game has both settings on, trying DirectX 12 wins if the engine and the game allow it;
  // otherwise hiding takes effect.
  return game.settings.hideDX12 && !triesDirectX12(game, features);
}

bool noKnownAntiCheat(const Game& game) {
  // An anti-cheat in the report decides at once, whatever the profile says.
  if (game.compat && !game.compat->antiCheats.empty()) return false;
  if (!game.profile) return true;
  return !game.profile->antiCheat && !game.profile->watchedByAntiCheat;
}

std::vector<std::string> programNames(const Game& game) {
  // Duplicates are kept, so a main program that is also among the process names appears twice.
  std::vector<std::string> names;
  if (game.mainExe) names.push_back(*game.mainExe);
  names.insert(names.end(), game.processNames.begin(), game.processNames.end());
  if (game.compat && game.defaultTryDirectX12()) {
    if (std::optional<std::string> unreal = compat_report::unrealProgram(*game.compat)) {
      names.push_back(*unreal);
    }
  }
  return names;
}

bool isStoreClientProgram(std::string_view name) {
  for (const auto* table : {&storeProcesses(), &storeWindowPrograms()}) {
    for (const auto& [store, programs] : *table) {
      if (listed(programs, name)) return true;
    }
  }
  return false;
}

bool isStoreLauncherProgram(std::string_view name, const BottleID& bottle) {
  if (listed(storeLauncherPrograms(), name)) return true;
  // "launcher.exe" is too common a name to count everywhere, so the bottle's raw value must also
  // begin with the launcher prefix.
  return Unicode::lowercased(name) == "launcher.exe" &&
         bottle.rawValue().starts_with(BottleID::launcher("")->rawValue());
}

bool isGameProgram(const Game& game) {
  // Without a main program there is no name to hold against the lists.
  if (!game.mainExe) return true;
  return !isStoreClientProgram(*game.mainExe) &&
         !isStoreLauncherProgram(*game.mainExe, game.bottle);
}

}  // namespace ombrel::EngineSettingsCompiler
