// The add-on stores' half of ombrel-inspect --discover: what each add-on store's reader finds
// in a bottle folder. Rockstar and Ubisoft have no store value of their own, so their games
// are shown under a lent one, said so in the output, beside the installs read from the
// registry.
#include <nlohmann/json.hpp>

#include "core/library_entry.h"
#include "readout/readout.h"
#include "stores/amazon_discovery.h"
#include "stores/ea_discovery.h"
#include "stores/epic_discovery.h"
#include "stores/gog_discovery.h"
#include "stores/rockstar_discovery.h"
#include "stores/ubisoft_discovery.h"

namespace ombrel::readout {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The value the launcher-only stores' games are shown under.
constexpr Store kLentStore = Store::epic;

json pathsJSON(const std::vector<fs::path>& paths) {
  json out = json::array();
  for (const auto& path : paths) out.push_back(path.string());
  return out;
}

template <class T>
json orNull(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

}  // namespace

std::optional<json> addOnStoreJSON(
    const fs::path& prefix, const std::string& name,
    const std::function<json(const std::vector<DiscoveredGame>&)>& games) {
  if (auto store = store::fromRaw(name); store && store::descriptor(*store) != nullptr) {
    const BottleID bottle(*store);
    std::vector<DiscoveredGame> found;
    std::vector<fs::path> inputs;
    switch (*store) {
      case Store::epic:
        found = EpicDiscovery::games(prefix, bottle);
        inputs = EpicDiscovery::inputs(prefix);
        break;
      case Store::gog:
        found = GOGDiscovery::games(prefix, bottle);
        inputs = GOGDiscovery::inputs(prefix);
        break;
      case Store::ea:
        found = EADiscovery::games(prefix, bottle);
        inputs = EADiscovery::inputs(prefix);
        break;
      case Store::amazon:
        found = AmazonDiscovery::games(prefix, bottle);
        inputs = AmazonDiscovery::inputs(prefix);
        break;
      default:
        break;
    }
    return json{{"store", name}, {"games", games(found)}, {"inputs", pathsJSON(inputs)}};
  }
  if (name == "rockstar") {
    const BottleID bottle = *BottleID::fromRaw("launcher-rockstar");
    json installs = json::array();
    for (const auto& install : RockstarDiscovery::installs(prefix)) {
      installs.push_back({{"id", install.id}, {"windowsPath", install.windowsPath}});
    }
    return json{{"store", name},
                {"lentStore", std::string(rawValue(kLentStore))},
                {"installs", installs},
                {"games", games(RockstarDiscovery::games(prefix, bottle, kLentStore))}};
  }
  if (name == "ubisoft") {
    const BottleID bottle = *BottleID::fromRaw("launcher-ubisoft");
    json installs = json::array();
    for (const auto& install : UbisoftDiscovery::installs(prefix)) {
      installs.push_back({{"id", install.id},
                          {"windowsPath", install.windowsPath},
                          {"title", orNull(install.title)},
                          {"icon", orNull(install.icon)}});
    }
    return json{{"store", name},
                {"lentStore", std::string(rawValue(kLentStore))},
                {"installs", installs},
                {"games", games(UbisoftDiscovery::games(prefix, bottle, kLentStore))}};
  }
  return std::nullopt;
}

}  // namespace ombrel::readout
