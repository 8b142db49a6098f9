// The seven game stores of the catalog and the fixed facts about each store's Windows
// client; with them the two Battle.net editions, how far the catalog supports a game and
// whether its online play works.
#pragma once

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_text.h"

namespace ombrel {

class PreferredLanguages;
struct StoreDescription;

// The raw values double as the names of the stores' own bottle folders: never change them.
enum class Store { battlenet, steam, battlenetCN, epic, gog, ea, amazon };

enum class BattlenetRegion { global, china };

enum class Support { tuned, supported, tuning, preview };

enum class OnlinePlay { works, singlePlayerOnly, mayBreak, unknown };

template <>
struct EnumText<Store> {
  static constexpr std::array cases{std::pair{Store::battlenet, "battlenet"},
                                    std::pair{Store::steam, "steam"},
                                    std::pair{Store::battlenetCN, "battlenet-cn"},
                                    std::pair{Store::epic, "epic"},
                                    std::pair{Store::gog, "gog"},
                                    std::pair{Store::ea, "ea"},
                                    std::pair{Store::amazon, "amazon"}};
};

template <>
struct EnumText<BattlenetRegion> {
  static constexpr std::array cases{std::pair{BattlenetRegion::global, "global"},
                                    std::pair{BattlenetRegion::china, "china"}};
};

template <>
struct EnumText<Support> {
  static constexpr std::array cases{
      std::pair{Support::tuned, "tuned"}, std::pair{Support::supported, "supported"},
      std::pair{Support::tuning, "tuning"}, std::pair{Support::preview, "preview"}};
};

template <>
struct EnumText<OnlinePlay> {
  static constexpr std::array cases{std::pair{OnlinePlay::works, "works"},
                                    std::pair{OnlinePlay::singlePlayerOnly, "singlePlayerOnly"},
                                    std::pair{OnlinePlay::mayBreak, "mayBreak"},
                                    std::pair{OnlinePlay::unknown, "unknown"}};
};

// The installer format lives with the store descriptions; declared here so that a store can
// answer its installer's format without pulling the descriptions in.
enum class InstallerFormat;

namespace store {

// In declaration order.
constexpr const std::array<Store, 7>& allCases() { return ombrel::allCases<Store>(); }

// Exact match: letter case and hyphens count.
constexpr std::optional<Store> fromRaw(std::string_view text) { return enumFromRaw<Store>(text); }

std::string title(Store store);
// Relative to the bottle's folder.
std::string clientPath(Store store);
std::string clientExeName(Store store);

// HTTPS addresses in the order a download tries them; never empty.
std::vector<std::string> installerURLs(Store store);
std::string installerURL(Store store);
std::string installerFileName(Store store);
InstallerFormat installerFormat(Store store);

bool isBattlenet(Store store);
std::optional<BattlenetRegion> battlenetRegion(Store store);

// The Battle.net client's language: the user's languages for the global edition (read on
// every call), "zhCN" for the China edition, nullopt for every other store.
std::optional<std::string> clientLocale(Store store);
std::optional<std::string> clientLocale(Store store, const PreferredLanguages& languages);

// The description of an add-on store (epic, gog, ea, amazon); nullptr for the three
// built-in stores.
const StoreDescription* descriptor(Store store);
// The store has a description (an installer download keeps to its own host then).
inline bool hasDescription(Store store) { return descriptor(store) != nullptr; }

// The common name the installer's code-signing certificate must carry, if confirmed.
std::optional<std::string> installerSigner(Store store);
// Lower-case hexadecimal SHA-256 digests of installer files accepted as they are.
std::set<std::string> installerDigests(Store store);
// False when neither a signer nor a digest can vouch for the installer; such a store
// cannot be set up. An msi installer can be vouched for only by a digest.
bool installerCanBeVerified(Store store);

}  // namespace store

namespace battlenet_region {
constexpr const std::array<BattlenetRegion, 2>& allCases() {
  return ombrel::allCases<BattlenetRegion>();
}
constexpr std::optional<BattlenetRegion> fromRaw(std::string_view text) {
  return enumFromRaw<BattlenetRegion>(text);
}
Store store(BattlenetRegion region);
}  // namespace battlenet_region

namespace support {
constexpr const std::array<Support, 4>& allCases() { return ombrel::allCases<Support>(); }
constexpr std::optional<Support> fromRaw(std::string_view text) {
  return enumFromRaw<Support>(text);
}
std::string title(Support support);
}  // namespace support

namespace online_play {
constexpr const std::array<OnlinePlay, 4>& allCases() { return ombrel::allCases<OnlinePlay>(); }
constexpr std::optional<OnlinePlay> fromRaw(std::string_view text) {
  return enumFromRaw<OnlinePlay>(text);
}
}  // namespace online_play

// JSON: the raw value text. Reading a text that is no raw value, or a value that is no
// text, throws DecodingError; except Support, which reads an unknown text as preview.
void to_json(nlohmann::json& json, Store store);
void from_json(const nlohmann::json& json, Store& store);
void to_json(nlohmann::json& json, BattlenetRegion region);
void from_json(const nlohmann::json& json, BattlenetRegion& region);
void to_json(nlohmann::json& json, Support support);
void from_json(const nlohmann::json& json, Support& support);
void to_json(nlohmann::json& json, OnlinePlay onlinePlay);
void from_json(const nlohmann::json& json, OnlinePlay& onlinePlay);

}  // namespace ombrel
