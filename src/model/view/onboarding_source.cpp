/*
 * Maps onboarding sources to stores and back, and builds from them the ordered list of rows to
 * offer and the set of Battle.net regions that chosen sources call for. The two mappings undo each
 * other for the sources that have a store; the others yield an empty result, which a caller must
 * handle. Nothing here keeps state.
 */
#include "model/view/onboarding_source.h"

#include "core/store_description.h"

namespace ombrel::onboardingSource {

std::optional<Store> store(OnboardingSource source) {
  switch (source) {
    case OnboardingSource::steam:
      return Store::steam;
    case OnboardingSource::battlenet:
      return Store::battlenet;
    case OnboardingSource::battlenetCN:
      return Store::battlenetCN;
    case OnboardingSource::epic:
      return Store::epic;
    case OnboardingSource::gog:
      return Store::gog;
    case OnboardingSource::ea:
      return Store::ea;
    case OnboardingSource::amazon:
      return Store::amazon;
    case OnboardingSource::existingGame:
    case OnboardingSource::crossOver:
    case OnboardingSource::quarlo:
      return std::nullopt;
  }
  // Reached only by a value outside the enum, since the cases above cover all ten sources.
  return std::nullopt;
}

OnboardingSource of(Store store) {
  switch (store) {
    case Store::steam:
      return OnboardingSource::steam;
    case Store::battlenet:
      return OnboardingSource::battlenet;
    case Store::battlenetCN:
      return OnboardingSource::battlenetCN;
    case Store::epic:
      return OnboardingSource::epic;
    case Store::gog:
      return OnboardingSource::gog;
    case Store::ea:
      return OnboardingSource::ea;
    case Store::amazon:
      return OnboardingSource::amazon;
  }
  return OnboardingSource::steam;
}

std::vector<OnboardingSource> offered(BattlenetRegion suggested, const std::set<Store>& stores) {
  // Steam and global Battle.net go in whatever `stores` holds; the set filters just the described
  // stores added last. With china suggested and epic both described and in the set, the list runs
  // steam, battlenetCN, battlenet, epic.
  std::vector<OnboardingSource> sources{OnboardingSource::steam};
  if (suggested == BattlenetRegion::china) sources.push_back(OnboardingSource::battlenetCN);
  sources.push_back(OnboardingSource::battlenet);
  for (Store described : StoreDescription::all())
    if (stores.contains(described)) sources.push_back(of(described));
  return sources;
}

std::set<BattlenetRegion> battlenetRegions(const std::set<OnboardingSource>& sources) {
  std::set<BattlenetRegion> regions;
  // Each region is tested on its own, so both sources yield both regions and neither yields an
  // empty set.
  if (sources.contains(OnboardingSource::battlenet)) regions.insert(BattlenetRegion::global);
  if (sources.contains(OnboardingSource::battlenetCN)) regions.insert(BattlenetRegion::china);
  return regions;
}

}  // namespace ombrel::onboardingSource
