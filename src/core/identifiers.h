// The names of games and bottles, which never change once given, and the slugs that turn a
// display name into a short folder name.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/uuid.h"
#include "core/store.h"

namespace ombrel {

// Names a game: a catalog profile id, "steam:" and the app id, "bnet:" or "bnet-cn:" and
// the product code, a store's raw value, ":" and the store's own id, or "user:" and a UUID.
// Any text is accepted as an id, so ids of older or demo forms keep working.
struct GameID {
  std::string rawValue;

  static GameID steam(std::int64_t appID);
  static GameID battlenet(std::string_view productCode, Store store);
  static GameID battlenet(std::string_view productCode);
  static GameID store(Store store, std::string_view id);
  static GameID user(const UUID& uuid);

  bool operator==(const GameID&) const = default;
  auto operator<=>(const GameID&) const = default;
};

// Names a bottle and is the name of its folder under the bottles folder. Only the forms
// below exist: a store's raw value, "games", or "import-", "launcher-" or "game-" followed
// by lower-case Latin letters, digits and hyphens. Checking every id, made or read, keeps
// any of them from naming a path outside the bottles folder.
class BottleID {
 public:
  explicit BottleID(Store store);

  // nullopt for a text that is no bottle id.
  static std::optional<BottleID> fromRaw(std::string_view text);
  static bool isValid(std::string_view text);

  static const BottleID& battlenet();
  static const BottleID& steam();
  static const BottleID& battlenetCN();
  static const BottleID& games();

  // The slug must be lower-case Latin letters, digits and hyphens, as Slug::make gives;
  // anything else gives nullopt, since it could name a folder outside the bottles folder.
  // The empty slug gives the bare prefix, which tells such bottles apart.
  static std::optional<BottleID> import(std::string_view slug);
  static std::optional<BottleID> launcher(std::string_view slug);
  static std::optional<BottleID> game(std::string_view slug);

  const std::string& rawValue() const { return rawValue_; }

  // The store whose own bottle this is.
  std::optional<Store> store() const;

  bool operator==(const BottleID&) const = default;

 private:
  explicit BottleID(std::string rawValue) : rawValue_(std::move(rawValue)) {}
  static std::optional<BottleID> prefixed(std::string_view prefix, std::string_view slug);

  std::string rawValue_;
};

namespace Slug {

// A folder name of at most 40 characters from [a-z0-9-] (never empty, no leading, trailing
// or doubled hyphen) made from a display name, not among the taken names: "Half-Life 2"
// gives "half-life-2", then "half-life-2-2" when that is taken.
std::string make(std::string_view name, const std::set<std::string>& taken = {});

}  // namespace Slug

// JSON: plain texts. A GameID reads any text; a BottleID only a valid id. A value that is
// no text, or no valid bottle id, throws DecodingError.
void to_json(nlohmann::json& json, const GameID& id);
void from_json(const nlohmann::json& json, GameID& id);

}  // namespace ombrel

// BottleID has no default value, so nlohmann reads it through a serializer of its own.
NLOHMANN_JSON_NAMESPACE_BEGIN
template <>
struct adl_serializer<ombrel::BottleID> {
  static ombrel::BottleID from_json(const json& value);
  static void to_json(json& value, const ombrel::BottleID& id);
};
NLOHMANN_JSON_NAMESPACE_END

template <>
struct std::hash<ombrel::GameID> {
  std::size_t operator()(const ombrel::GameID& id) const noexcept {
    return std::hash<std::string>{}(id.rawValue);
  }
};

template <>
struct std::hash<ombrel::BottleID> {
  std::size_t operator()(const ombrel::BottleID& id) const noexcept {
    return std::hash<std::string>{}(id.rawValue());
  }
};
