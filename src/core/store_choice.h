// Which Battle.net editions and stores the library offers: the player's saved choice of
// editions in "store-choice.json" in the data root, and the rules that turn it, the region of
// this computer and the stores set up into the ordered list of stores offered.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/store.h"

namespace ombrel {

struct StoreChoice {
  // None: the player never chose.
  std::optional<std::set<BattlenetRegion>> battlenet;
  bool operator==(const StoreChoice&) const = default;

  // The China edition is listed only where its bottle is already set up.
  static constexpr bool chinaOfferedByDefault = false;
  static std::set<Store> defaultStores() { return {Store::battlenet, Store::steam}; }

  // The region of the user's locale ("CN", "US"); none without one.
  static std::optional<std::string> currentRegion();
  // The described stores marked as offered.
  static std::set<Store> defaultAddedStores();
  static bool isChinaRegion(const std::optional<std::string>& region, bool offered);
  static std::set<BattlenetRegion> shownRegions(const std::optional<std::string>& region,
                                                const std::set<Store>& setUp, bool chinaOffered,
                                                const std::optional<std::set<BattlenetRegion>>& saved);
  // In the order of all stores.
  static std::vector<Store> shownStores(const std::optional<std::string>& region,
                                        bool chinaOffered, const std::set<Store>& setUp,
                                        const std::set<Store>& added,
                                        const std::optional<std::set<BattlenetRegion>>& saved);

  static std::filesystem::path fileURL();
  // None when the file is missing, can't be read or holds no "battlenet" key; never throws.
  static std::optional<std::set<BattlenetRegion>> load(const std::filesystem::path& file);
  // Logs "store-choice.save-failed" and returns on any error.
  static void save(const std::optional<std::set<BattlenetRegion>>& regions,
                   const std::filesystem::path& file);
};

}  // namespace ombrel
