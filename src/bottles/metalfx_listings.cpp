/*
 * Keeps one process-wide holder for the listings lookup, whose factory supplies the variant that
 * lists no game.
 */
#include "bottles/metalfx_listings.h"

namespace ombrel {

Shared<MetalFXListings>& MetalFXListings::sharedHolder() {
  static Shared<MetalFXListings> listings([] { return std::make_shared<NoMetalFXListings>(); });
  return listings;
}

std::shared_ptr<MetalFXListings> MetalFXListings::shared() { return sharedHolder().get(); }

}  // namespace ombrel
