#include "model/view/activity_item.h"

namespace ombrel {

std::string ActivityItem::Scope::key() const {
  if (const Store* s = storeValue()) return "store:" + std::string(rawValue(*s));
  if (const std::string* id = gameID()) return "game:" + *id;
  if (isEngine()) return "engine";
  return "app";
}

bool ActivityItem::Scope::overlaps(const Scope& other, const StoreLookup& storeOf) const {
  if (isApp()) return other.isApp();
  if (other.isApp()) return false;
  if (isEngine() || other.isEngine()) return true;
  const Store* mineStore = storeValue();
  const Store* theirStore = other.storeValue();
  if (mineStore && theirStore) return *mineStore == *theirStore;
  const std::string* mineGame = gameID();
  const std::string* theirGame = other.gameID();
  if (mineGame && theirGame) return *mineGame == *theirGame;
  const std::string& game = mineGame ? *mineGame : *theirGame;
  const Store store = mineStore ? *mineStore : *theirStore;
  if (!storeOf) return false;
  const std::optional<Store> owner = storeOf(game);
  return owner && *owner == store;
}

bool ActivityItem::isStoreSetup() const {
  switch (kind) {
    case Kind::storeSetup:
      return true;
    case Kind::bringingOver:
      return false;
    case Kind::other:
      break;
  }
  const Store* store = scope.storeValue();
  return store && title == "Setting up " + store::title(*store);
}

}  // namespace ombrel
