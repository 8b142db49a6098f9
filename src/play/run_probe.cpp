/*
 * Supplies the facts recorded with a play through three callbacks that live() fills in: one reads
 * the display, one the store client, game build, components, system and power, and one looks up a
 * program's stamp. The callbacks hold their own copies of the sources they use, so they can
 * outlive the argument of live(). A display or power source that was not given leaves its field
 * unset.
 */
#include "play/run_probe.h"

#include <algorithm>

#include "base/json_store.h"
#include "bottles/windows_component_ledger.h"
#include "core/catalog.h"
#include "core/paths.h"
#include "launch/timeline.h"
#include "stores/steam_libraries.h"
#include "stores/steam_manifest.h"

namespace ombrel {

RunPower runPower(const PowerState& state) {
  return RunPower{.onBattery = state.onBattery,
                  .lowPowerMode = state.lowPowerMode,
                  .hot = state.thermal == PowerState::Thermal::serious ||
                         state.thermal == PowerState::Thermal::critical};
}

// Without a colon the ID is looked up in the catalog; otherwise the text before the first colon
// decides, so "steam:10" gives Store::steam. The result is empty for "user" and for an unknown
// profile.
std::optional<Store> RunProbe::store(const std::string& gameID) {
  const std::size_t colon = gameID.find(':');
  if (colon == std::string::npos) {
    const auto profile = Catalog::profile(gameID);
    return profile ? profile->home : std::nullopt;
  }
  const std::string prefix = gameID.substr(0, colon);
  if (prefix == "steam") return Store::steam;
  if (prefix == "bnet") return Store::battlenet;
  if (prefix == "bnet-cn") return Store::battlenetCN;
  if (prefix == "user") return std::nullopt;
  return enumFromRaw<Store>(prefix);
}

// Takes the first library whose manifest names a build; a manifest with an empty one does not stop
// the search.
std::optional<std::string> steamBuildID(std::int64_t appID, const std::filesystem::path& bottle) {
  const std::string name = "appmanifest_" + std::to_string(appID) + ".acf";
  for (const SteamDiscovery::Library& library : SteamDiscovery::readLibraries(bottle)) {
    if (!library.url) continue;
    const auto manifest = SteamDiscovery::Manifest::read(*library.url / "steamapps" / name);
    if (manifest && !manifest->buildID.empty()) return manifest->buildID;
  }
  return std::nullopt;
}

RunProbe RunProbe::live(Sources sources) {
  // Must come before the callbacks copy the sources, because files calls systemBuild without
  // checking it.
  if (!sources.systemBuild) sources.systemBuild = [] { return Timeline::Machine::current().macos; };
  RunProbe probe;
  probe.started = [display = sources.display](const RunContext&) {
    RunExtras extras;
    if (display) extras.display = display();
    return extras;
  };
  probe.files = [power = sources.power, systemBuild = sources.systemBuild](
                    const RunContext& context) {
    RunExtras extras;
    if (const auto store = RunProbe::store(context.gameID)) {
      extras.store = std::string(rawValue(*store));
      const std::filesystem::path bottle = Paths::storeBottle(*store);
      extras.storeClient = ProgramStamps::stamp(bottle / store::clientPath(*store));
      if (*store == Store::steam && context.steamAppID)
        extras.gameBuild = steamBuildID(*context.steamAppID, bottle);
    }
    // A ledger that does not load becomes an empty one, so components is then an empty list and
    // not unset.
    const WindowsComponentLedger ledger = WindowsComponentLedger::store()
                                              .load(&WindowsComponentLedger::decode)
                                              .value_or(WindowsComponentLedger{});
    std::vector<std::string> names;
    for (const auto& entry : ledger.entries(context.gameID)) names.push_back(entry.name);
    // Sorted so that the same components give the same list whatever the ledger's order.
    std::sort(names.begin(), names.end());
    extras.components = std::move(names);
    extras.macOSBuild = systemBuild();
    if (power) extras.power = runPower(power());
    return extras;
  };
  probe.program = [](const std::string& gameID) -> std::optional<ProgramStamps::Stamp> {
    const auto record = ProgramStamps::store().load(&ProgramStamps::decode);
    if (!record) return std::nullopt;
    const auto found = record->games.find(gameID);
    if (found == record->games.end()) return std::nullopt;
    return found->second;
  };
  return probe;
}

}  // namespace ombrel
