// Setting up a store, installing its games, and opening its client.
#include "model/app_model.h"

namespace ombrel {

void AppModel::advance(const Game&) {}
void AppModel::install(const Game&, bool) {}
std::optional<std::string> AppModel::setUp(Store, const std::optional<Game>&) { return std::nullopt; }
void AppModel::setUpStore(Store) {}
std::optional<std::string> AppModel::openStore(Store) { return std::nullopt; }
void AppModel::bringStoreToFront(Store) {}
bool AppModel::isStoreStarting(Store, const Date&) const { return false; }
void AppModel::keepStoreOpen(Store) {}

}  // namespace ombrel
