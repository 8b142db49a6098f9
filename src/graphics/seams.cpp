/*
 * Keeps one process-wide holder each for the Steam categories, the compatibility database and the
 * registry makers. Each holder is created on first use, which avoids depending on the order of
 * static initialisation, and gets a function that makes its default object.
 */
#include "graphics/compat_database.h"
#include "graphics/registry_makers.h"
#include "graphics/steam_app_categories.h"

namespace ombrel {

const std::set<std::int64_t>& SteamAppCategories::onlineCategories() {
  static const std::set<std::int64_t> categories = {20, 27, 36, 38, 49};
  return categories;
}

Shared<const SteamAppCategories>& SteamAppCategories::sharedHolder() {
  static Shared<const SteamAppCategories> holder(
      [] { return std::make_shared<const UnknownSteamAppCategories>(); });
  return holder;
}

std::shared_ptr<const SteamAppCategories> SteamAppCategories::shared() {
  return sharedHolder().get();
}

Shared<const CompatDatabase>& CompatDatabase::sharedHolder() {
  static Shared<const CompatDatabase> holder(
      [] { return std::make_shared<const EmptyCompatDatabase>(); });
  return holder;
}

std::shared_ptr<const CompatDatabase> CompatDatabase::shared() { return sharedHolder().get(); }

// In the default object the functions are all unset, and calling an empty std::function throws, so
// callers must test each one first.
Shared<const RegistryMakers>& RegistryMakers::sharedHolder() {
  static Shared<const RegistryMakers> holder(
      [] { return std::make_shared<const RegistryMakers>(); });
  return holder;
}

std::shared_ptr<const RegistryMakers> RegistryMakers::shared() { return sharedHolder().get(); }

}  // namespace ombrel
