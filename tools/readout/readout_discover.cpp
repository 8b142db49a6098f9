// ombrel-inspect --discover PREFIX [--store
// steam|battlenet|battlenet-cn|epic|gog|ea|amazon|rockstar|ubisoft]: the games store discovery
// finds in a bottle folder, as the app would hand them to the library, printed as JSON so that a
// real Steam or Battle.net bottle can be checked by hand.
#include <cstdio>
#include <iostream>
#include <system_error>

#include "core/library_entry.h"
#include "readout/readout.h"
#include "stores/battlenet_discovery.h"
#include "stores/steam_discovery.h"

namespace ombrel::readout {

// readout_discover_addon.cpp: the add-on stores' form, none for a name it doesn't know.
std::optional<nlohmann::json> addOnStoreJSON(
    const std::filesystem::path& prefix, const std::string& name,
    const std::function<nlohmann::json(const std::vector<DiscoveredGame>&)>& games);

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// An empty optional becomes null instead of dropping its key, so each game and library prints the
// same set of keys.
template <class T>
json orNull(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

json gameJSON(const DiscoveredGame& game) {
  return {{"id", game.id.rawValue},
          {"title", game.title},
          {"bottle", game.bottle.rawValue()},
          {"launch", game.launch},
          {"processNames", game.processNames},
          {"installDir", orNull(game.installDir)},
          {"sizeBytes", orNull(game.sizeBytes)},
          {"lastPlayedAt", game.lastPlayedAt ? json(game.lastPlayedAt->iso8601()) : json(nullptr)},
          {"updating", game.updating},
          {"hasMacVersion", game.hasMacVersion},
          {"buildKey", orNull(game.buildKey)},
          {"anotherRenderer", game.anotherRenderer}};
}

json gamesJSON(const std::vector<DiscoveredGame>& games) {
  // Starts as an array so that a bottle without games prints [] and not null.
  json out = json::array();
  for (const auto& game : games) out.push_back(gameJSON(game));
  return out;
}

// Prints the libraries beside the games, with driveConnected and problem, so that a missing game
// can be traced to the state of its library.
json steamJSON(const fs::path& prefix) {
  const auto result = SteamDiscovery::scan(prefix);
  json libraries = json::array();
  for (const auto& library : result.libraries) {
    libraries.push_back({{"windowsPath", library.windowsPath},
                         {"label", library.label},
                         {"url", library.url ? json(library.url->string()) : json(nullptr)},
                         {"driveConnected", library.driveConnected},
                         {"volume", orNull(library.volume)},
                         {"apps", library.apps},
                         {"displayName", library.displayName()},
                         {"problem", orNull(library.problem())}});
  }
  return {{"store", "steam"}, {"games", gamesJSON(result.games)}, {"libraries", libraries}};
}

// Serves either Battle.net store: the one passed in sets the bottle ID given to discovery and the
// name printed.
json battlenetJSON(const fs::path& prefix, Store store) {
  const auto games = BattlenetDiscovery::games(prefix, BottleID(store));
  return {{"store", std::string(rawValue(store))},
          {"games", gamesJSON(games)},
          {"playRegions", BattlenetDiscovery::playRegions(prefix)}};
}

// Gives 2 for wrong words, 1 for a folder that can't be read and 0 once the JSON is out. Without
// --store the folder is scanned for both Steam and Battle.net.
int discover(const std::vector<std::string>& arguments) {
  auto usage = [] {
    std::fprintf(stderr,
                 "usage: ombrel-inspect --discover PREFIX [--store "
                 "steam|battlenet|battlenet-cn|epic|gog|ea|amazon|rockstar|ubisoft]\n");
    return 2;
  };
  // PREFIX alone is one word and PREFIX --store epic is three; two words would be an option
  // without its value.
  if (arguments.size() != 1 && arguments.size() != 3) return usage();
  std::vector<Store> stores = {Store::steam, Store::battlenet};
  if (arguments.size() == 3) {
    if (arguments[1] != "--store") return usage();
    // Names starting with battlenet stay out of this branch, so one such as battlenet-x is judged
    // by fromRaw() below, while epic or gog goes to the add-on form.
    if (arguments[2] != "steam" && !arguments[2].starts_with("battlenet")) {
      const fs::path folder = fs::absolute(arguments[0]).lexically_normal();
      std::error_code missing;
      // With an error_code, is_directory() returns false on failure where it would otherwise
      // throw.
      if (!fs::is_directory(folder, missing)) {
        std::fprintf(stderr, "ombrel-inspect: %s is no folder that can be read.\n", folder.c_str());
        return 1;
      }
      // gamesJSON is handed over so that add-on stores can print their games in the same shape as
      // the others. A name that isn't known comes back empty and gives the usage text.
      auto addOn = addOnStoreJSON(folder, arguments[2], gamesJSON);
      if (!addOn) return usage();
      json out = {
          {"format", "discover"}, {"prefix", folder.string()}, {"stores", json::array({*addOn})}};
      std::cout << out.dump(2) << '\n';
      return 0;
    }
    auto store = store::fromRaw(arguments[2]);
    // The second half keeps out stores that fromRaw() may know but the loop below would treat as
    // Battle.net, since it tests only for Steam.
    if (!store || (*store != Store::steam && !store::isBattlenet(*store))) return usage();
    stores = {*store};
  }
  const fs::path prefix = fs::absolute(arguments[0]).lexically_normal();
  std::error_code error;
  if (!fs::is_directory(prefix, error)) {
    std::fprintf(stderr, "ombrel-inspect: %s is no folder that can be read.\n", prefix.c_str());
    return 1;
  }
  json results = json::array();
  for (Store store : stores) {
    results.push_back(store == Store::steam ? steamJSON(prefix) : battlenetJSON(prefix, store));
  }
  json out = {{"format", "discover"}, {"prefix", prefix.string()}, {"stores", results}};
  std::cout << out.dump(2) << '\n';
  return 0;
}

// Initialising this constant is what puts --discover on the command list, before main() looks
// there.
const bool registered = registerCommand(
    {"--discover",
     "--discover PREFIX [--store steam|battlenet|battlenet-cn|epic|gog|ea|amazon|rockstar|ubisoft]",
     discover});

}  // namespace

}  // namespace ombrel::readout
