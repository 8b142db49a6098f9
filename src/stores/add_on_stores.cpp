/*
 * Sends each discovery question to the reader of the store it is about, and hooks those readers
 * into core. The two switches cover the same stores; Steam and both Battle.net stores have no
 * reader here and give empty lists.
 */
#include "stores/add_on_stores.h"

#include "core/directx12_default.h"
#include "stores/amazon_discovery.h"
#include "stores/battlenet_titles.h"
#include "stores/ea_discovery.h"
#include "stores/epic_discovery.h"
#include "stores/gog_discovery.h"

namespace ombrel {

std::vector<DiscoveredGame> AddOnStoreDiscovery::games(Store store,
                                                       const std::filesystem::path& bottle,
                                                       const BottleID& bottleID) const {
  switch (store) {
    case Store::epic:
      return EpicDiscovery::games(bottle, bottleID);
    case Store::gog:
      return GOGDiscovery::games(bottle, bottleID);
    case Store::ea:
      return EADiscovery::games(bottle, bottleID);
    case Store::amazon:
      return AmazonDiscovery::games(bottle, bottleID);
    // Named one by one instead of under a default, so a compiler that checks enum switches can
    // point out a store added later.
    case Store::steam:
    case Store::battlenet:
    case Store::battlenetCN:
      break;
  }
  return {};
}

std::vector<std::filesystem::path> AddOnStoreDiscovery::inputs(
    Store store, const std::filesystem::path& bottle) const {
  // Keep in step with games(): a store read there but not listed here would report no input paths.
  switch (store) {
    case Store::epic:
      return EpicDiscovery::inputs(bottle);
    case Store::gog:
      return GOGDiscovery::inputs(bottle);
    case Store::ea:
      return EADiscovery::inputs(bottle);
    case Store::amazon:
      return AmazonDiscovery::inputs(bottle);
    case Store::steam:
    case Store::battlenet:
    case Store::battlenetCN:
      break;
  }
  return {};
}

// Sets two hooks, the shared discovery and the Battle.net program lookup, so core needs no include
// of the store readers.
void AddOnStoreDiscovery::install() {
  AddOnDiscovery::sharedHolder().set(std::make_shared<AddOnStoreDiscovery>());
  // Battle.net games whose main program is one of their title's get Try DirectX 12 by default.
  DirectX12Default::setBattlenetProgramLookup(BattlenetTitles::listsProgram);
}

}  // namespace ombrel
