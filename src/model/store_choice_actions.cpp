// The model's side of the Battle.net edition choice: what the interface shows of it, and the
// two ways the player changes it, each saved at once.
#include "model/app_model.h"

namespace ombrel {

namespace {

// Several stores of one region count once, and stores that belong to no Battle.net region drop
// out.
std::set<BattlenetRegion> setUpRegions(const std::set<Store>& ready) {
  std::set<BattlenetRegion> regions;
  for (Store store : ready)
    if (auto region = store::battlenetRegion(store)) regions.insert(*region);
  return regions;
}

}  // namespace

StoreChoiceState AppModel::storeChoiceState() const {
  const std::set<BattlenetRegion> setUp = setUpRegions(bottleReady.get());
  std::set<BattlenetRegion> shown =
      StoreChoice::shownRegions(macRegion, bottleReady.get(), chinaOffered, storeChoice->battlenet);
  // A region whose bottle is ready is added even if the saved choice leaves it out, so an edition
  // that is set up stays in view. The set also puts the list in the enum's order.
  shown.insert(setUp.begin(), setUp.end());
  return {
      .suggested = StoreChoice::isChinaRegion(macRegion, chinaOffered) ? BattlenetRegion::china
                                                                       : BattlenetRegion::global,
      .shown = std::vector<BattlenetRegion>(shown.begin(), shown.end()),
      .setUp = setUp,
      .chosen = storeChoice->battlenet.has_value(),
  };
}

// Starts from the regions shown now, not from the saved choice, so the first change made keeps the
// other defaults.
void AppModel::setBattlenetRegion(BattlenetRegion region, bool shown) {
  assertMain();
  if (isDemo) return;
  if (region == BattlenetRegion::china && !chinaOffered) return;
  const std::set<BattlenetRegion> before =
      StoreChoice::shownRegions(macRegion, bottleReady.get(), chinaOffered, storeChoice->battlenet);
  std::set<BattlenetRegion> next = before;
  if (shown) {
    next.insert(region);
  } else {
    next.erase(region);
  }
  // The last region can't be hidden: taking global out of {global} leaves nothing, and the earlier
  // set is put back.
  if (next.empty()) next = before;
  // With no choice saved yet the two differ whatever next holds, so even an unchanged set is
  // stored as the player's choice.
  if (storeChoice->battlenet == next) return;
  storeChoice.set(StoreChoice{next});
  StoreChoice::save(next, StoreChoice::fileURL());
  if (region == BattlenetRegion::china) findChinaSignInBrowser();
  rebuildLibrary();
}

// Adds to the saved choice and takes nothing away: {global} with {china} becomes {global, china}.
// Without a saved choice it starts from an empty set, so just the given regions are stored.
void AppModel::chooseBattlenetRegions(const std::set<BattlenetRegion>& regions) {
  assertMain();
  if (isDemo || regions.empty()) return;
  std::set<BattlenetRegion> next = storeChoice->battlenet.value_or(std::set<BattlenetRegion>{});
  next.insert(regions.begin(), regions.end());
  if (storeChoice->battlenet == next) return;
  storeChoice.set(StoreChoice{next});
  StoreChoice::save(next, StoreChoice::fileURL());
  if (regions.contains(BattlenetRegion::china)) findChinaSignInBrowser();
  rebuildLibrary();
}

}  // namespace ombrel
