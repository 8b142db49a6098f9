// One piece of long work the app shows in its activity list, with the scope that decides
// which other work it keeps waiting, and the action its row offers.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "base/date.h"
#include "core/store.h"

namespace ombrel {

struct ActivityAction {
  struct ShowInstaller {
    Store store;
    bool operator==(const ShowInstaller&) const = default;
  };
  struct ShowStore {
    Store store;
    bool operator==(const ShowStore&) const = default;
  };
  struct Open {
    Store store;
    bool operator==(const Open&) const = default;
  };
  struct Play {
    std::string gameID;
    bool operator==(const Play&) const = default;
  };
  std::variant<ShowInstaller, ShowStore, Open, Play> value;

  static ActivityAction showInstaller(Store store) { return {ShowInstaller{store}}; }
  static ActivityAction showStore(Store store) { return {ShowStore{store}}; }
  static ActivityAction open(Store store) { return {Open{store}}; }
  static ActivityAction play(std::string gameID) { return {Play{std::move(gameID)}}; }

  bool operator==(const ActivityAction&) const = default;
};

struct ActivityItem {
  struct Scope {
    struct StoreScope {
      Store store;
      bool operator==(const StoreScope&) const = default;
    };
    struct GameScope {
      std::string gameID;
      bool operator==(const GameScope&) const = default;
    };
    struct EngineScope {
      bool operator==(const EngineScope&) const = default;
    };
    struct AppScope {
      bool operator==(const AppScope&) const = default;
    };
    std::variant<StoreScope, GameScope, EngineScope, AppScope> value;

    static Scope store(Store store) { return {StoreScope{store}}; }
    static Scope game(std::string gameID) { return {GameScope{std::move(gameID)}}; }
    static Scope engine() { return {EngineScope{}}; }
    static Scope app() { return {AppScope{}}; }

    const Store* storeValue() const {
      return std::get_if<StoreScope>(&value) ? &std::get<StoreScope>(value).store : nullptr;
    }
    const std::string* gameID() const {
      return std::get_if<GameScope>(&value) ? &std::get<GameScope>(value).gameID : nullptr;
    }
    bool isEngine() const { return std::holds_alternative<EngineScope>(value); }
    bool isApp() const { return std::holds_alternative<AppScope>(value); }

    // "store:<raw>", "game:<id>", "engine", "app".
    std::string key() const;

    using StoreLookup = std::function<std::optional<Store>(const std::string& gameID)>;
    // This scope is the running work's, `other` the new work's. App work excludes only app
    // work, engine work all but app work, and a game and its store exclude each other.
    bool overlaps(const Scope& other, const StoreLookup& storeOf) const;

    bool operator==(const Scope&) const = default;
  };

  enum class Kind { other, storeSetup, bringingOver };

  std::string id;
  Scope scope;
  std::string title;
  std::optional<std::string> detail;
  std::optional<double> fraction;
  bool cancellable = false;
  Date startedAt;
  std::optional<ActivityAction> action;
  bool finished = false;
  Kind kind = Kind::other;

  // The kind says so, or an untyped store row carries the set-up title of its store.
  bool isStoreSetup() const;

  bool operator==(const ActivityItem&) const = default;
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::ActivityAction> {
  std::size_t operator()(const ombrel::ActivityAction& action) const noexcept;
};

template <>
struct std::hash<ombrel::ActivityItem::Scope> {
  std::size_t operator()(const ombrel::ActivityItem::Scope& scope) const noexcept;
};

template <>
struct std::hash<ombrel::ActivityItem> {
  std::size_t operator()(const ombrel::ActivityItem& item) const noexcept;
};
