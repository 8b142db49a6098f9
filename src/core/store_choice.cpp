/*
 * Works out which stores and Battle.net editions to offer, and keeps the player's choice of
 * editions on disk. load gives the saved choice, which the caller passes with the locale's region
 * and the stores set up to shownStores. That asks shownRegions for the editions first and then
 * filters the full store list. The selection functions depend only on their arguments and the
 * store tables, so file access stays in load and save.
 */
#include "core/store_choice.h"

#include <unicode/locid.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/app_removing.h"
#include "base/json_store.h"
#include "base/log.h"
#include "base/paths.h"
#include "core/paths.h"
#include "core/store_description.h"

namespace ombrel {

// A locale without a country, such as plain "en", gives an empty text, which counts as no region.
// The text is copied because the pointer belongs to the locale object.
std::optional<std::string> StoreChoice::currentRegion() {
  const char* country = icu::Locale::getDefault().getCountry();
  if (country == nullptr || country[0] == '\0') return std::nullopt;
  return std::string(country);
}

// The four descriptions in store_description.cpp have offered set to false, so as they stand they
// add nothing here.
std::set<Store> StoreChoice::defaultAddedStores() {
  std::set<Store> added;
  for (Store store : store::allCases())
    if (const StoreDescription* description = store::descriptor(store);
        description && description->offered)
      added.insert(store);
  return added;
}

bool StoreChoice::isChinaRegion(const std::optional<std::string>& region, bool offered) {
  if (!offered || !region) return false;
  std::string upper = *region;
  // toupper is undefined for negative values, so each char goes through unsigned char first. "cn"
  // and "CN" both match.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper == "CN";
}

// The first source that isn't empty wins: the saved choice, then the editions set up, then one
// edition guessed from the region. With nothing saved or set up, region "CN" gives china if it is
// offered, else global.
std::set<BattlenetRegion> StoreChoice::shownRegions(
    const std::optional<std::string>& region, const std::set<Store>& setUp, bool chinaOffered,
    const std::optional<std::set<BattlenetRegion>>& saved) {
  std::set<BattlenetRegion> setUpRegions;
  for (Store store : setUp)
    if (auto held = store::battlenetRegion(store)) setUpRegions.insert(*held);
  std::set<BattlenetRegion> shown;
  if (saved && !saved->empty()) {
    shown = *saved;
  } else if (!setUpRegions.empty()) {
    shown = setUpRegions;
  } else {
    shown = {isChinaRegion(region, chinaOffered) ? BattlenetRegion::china : BattlenetRegion::global};
  }
  // A saved {china} is dropped when China is neither offered nor set up. That leaves nothing, so
  // the next step puts global in; the result is never empty.
  if (!chinaOffered && !setUpRegions.contains(BattlenetRegion::china))
    shown.erase(BattlenetRegion::china);
  if (shown.empty()) shown = {BattlenetRegion::global};
  return shown;
}

std::vector<Store> StoreChoice::shownStores(const std::optional<std::string>& region,
                                            bool chinaOffered, const std::set<Store>& setUp,
                                            const std::set<Store>& added,
                                            const std::optional<std::set<BattlenetRegion>>& saved) {
  const std::set<BattlenetRegion> regions = shownRegions(region, setUp, chinaOffered, saved);
  std::vector<Store> shown;
  for (Store store : store::allCases()) {
    bool listed = true;
    // A store already set up stays listed even if its edition was deselected, so this test must
    // come before the others. A store with neither an edition nor a description keeps the initial
    // true.
    if (setUp.contains(store)) {
      listed = true;
    } else if (auto held = store::battlenetRegion(store)) {
      listed = regions.contains(*held);
    } else if (store::hasDescription(store)) {
      listed = added.contains(store);
    }
    if (listed) shown.push_back(store);
  }
  return shown;
}

std::filesystem::path StoreChoice::fileURL() { return Paths::dataRoot() / "store-choice.json"; }

std::optional<std::set<BattlenetRegion>> StoreChoice::load(const std::filesystem::path& file) {
  // A leftover backup is enough to go on to JSONStore; only when both files are missing is there
  // nothing to read.
  if (!std::filesystem::exists(file) && !std::filesystem::exists(file.string() + ".bak"))
    return std::nullopt;
  const JSONStore store(file);
  const auto read = store.load([](const nlohmann::json& document) {
    std::optional<std::set<BattlenetRegion>> regions;
    if (!document.is_object()) throw std::runtime_error("not an object");
    const auto found = document.find("battlenet");
    if (found == document.end()) return regions;
    if (!found->is_array()) throw std::runtime_error("battlenet is not a list");
    // From here an empty list reads as an empty set, not as none. One unknown region further down
    // rejects the whole document.
    regions.emplace();
    for (const nlohmann::json& raw : *found) {
      if (!raw.is_string()) throw std::runtime_error("a region is not a text");
      const auto region = battlenet_region::fromRaw(raw.get<std::string>());
      if (!region) throw std::runtime_error("an unknown region");
      regions->insert(*region);
    }
    return regions;
  });
  return read ? *read : std::nullopt;
}

// With no choice the document is written without "battlenet", which load reads back as none.
void StoreChoice::save(const std::optional<std::set<BattlenetRegion>>& regions,
                       const std::filesystem::path& file) {
  // The data root is on its way to the Trash.
  if (AppRemoving::underway()) return;
  try {
    Paths::createFolders();
    nlohmann::json document = nlohmann::json::object();
    if (regions) {
      document["battlenet"] = nlohmann::json::array();
      for (BattlenetRegion region : *regions)
        document["battlenet"].push_back(std::string(rawValue(region)));
    }
    JSONStore(file).save(document);
  } catch (const std::exception& error) {
    Log::error("state", "store-choice.save-failed", {{"error", error.what()}});
  }
}

}  // namespace ombrel
