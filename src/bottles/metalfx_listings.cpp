#include "bottles/metalfx_listings.h"

namespace ombrel {

Shared<MetalFXListings>& MetalFXListings::shared() {
  static Shared<MetalFXListings> listings([] { return std::make_shared<NoMetalFXListings>(); });
  return listings;
}

}  // namespace ombrel
