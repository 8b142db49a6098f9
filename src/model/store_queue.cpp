// Work that waits for a starting store, Steam's launch settings, and closing store clients.
#include "model/app_model.h"

namespace ombrel {

void AppModel::waitForStores(const std::set<Store>&, std::function<void()> then) {
  if (then) then();
}
bool AppModel::launchWaiting(Store) const { return false; }
void AppModel::checkSteamRenderer(const Game&) {}
void AppModel::useDirectX11(const std::string&) {}
std::optional<std::string> AppModel::closeStore(Store, bool, bool) { return std::nullopt; }
void AppModel::quitStore(Store) {}
void AppModel::quitStoreAfterPlay(Store, bool) {}

}  // namespace ombrel
