/*
 * Decides whether two pieces of work get in each other's way, recognises a store's set-up row and
 * hashes activities. The alternative held by a scope drives its key text, the overlap test and its
 * hash alike. Each variant hash mixes in the index of the held alternative beside its payload. The
 * item hash covers the same fields as the defaulted equality, so a field added to the struct
 * belongs in both.
 */
#include "model/view/activity_item.h"

#include <type_traits>
#include <variant>

#include "base/hashing.h"
#include "core/localizer.h"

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
  // App scopes were settled above, so engine work here meets a store, a game or other engine work,
  // and blocks it.
  if (isEngine() || other.isEngine()) return true;
  const Store* mineStore = storeValue();
  const Store* theirStore = other.storeValue();
  if (mineStore && theirStore) return *mineStore == *theirStore;
  const std::string* mineGame = gameID();
  const std::string* theirGame = other.gameID();
  if (mineGame && theirGame) return *mineGame == *theirGame;
  // Two stores and two games have returned by now, so one side is a game and the other a store,
  // and neither dereference meets null.
  const std::string& game = mineGame ? *mineGame : *theirGame;
  const Store store = mineStore ? *mineStore : *theirStore;
  // An empty std::function would throw when called. A game whose store is unknown does not overlap
  // either.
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
  if (!store) return false;
  const std::string name = store::title(*store);
  // Untyped rows are known by title alone, in English or in the current language.
  return title == "Setting up " + name || title == localized("Setting up %@", "", {name});
}

}  // namespace ombrel

std::size_t std::hash<ombrel::ActivityAction>::operator()(
    const ombrel::ActivityAction& action) const noexcept {
  using A = ombrel::ActivityAction;
  const std::size_t payload = std::visit(
      [](const auto& value) -> std::size_t {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, A::Play>)
          return ombrel::hashing::of(value.gameID);
        else
          return ombrel::hashing::of(value.store);
      },
      action.value);
  return ombrel::hashing::all(action.value.index(), payload);
}

std::size_t std::hash<ombrel::ActivityItem::Scope>::operator()(
    const ombrel::ActivityItem::Scope& scope) const noexcept {
  // Engine and app scopes carry no payload, so only the index tells them apart.
  std::size_t payload = 0;
  if (const ombrel::Store* store = scope.storeValue())
    payload = ombrel::hashing::of(*store);
  else if (const std::string* game = scope.gameID())
    payload = ombrel::hashing::of(*game);
  return ombrel::hashing::all(scope.value.index(), payload);
}

std::size_t std::hash<ombrel::ActivityItem>::operator()(
    const ombrel::ActivityItem& a) const noexcept {
  return ombrel::hashing::all(a.id, a.scope, a.title, a.detail, a.fraction, a.cancellable,
                              a.startedAt, a.action, a.finished, a.kind);
}
