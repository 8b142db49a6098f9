// The discovery behind the add-on stores' descriptions: each store's own reader, set in
// where the app is assembled (install()) so the descriptions in core can call it.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "core/discovered_game.h"
#include "core/store_description.h"

namespace ombrel {

class AddOnStoreDiscovery : public AddOnDiscovery {
 public:
  std::vector<DiscoveredGame> games(Store store, const std::filesystem::path& bottle,
                                    const BottleID& bottleID) const override;
  std::vector<std::filesystem::path> inputs(Store store,
                                            const std::filesystem::path& bottle) const override;

  // Makes this the shared discovery of the descriptions.
  static void install();
};

}  // namespace ombrel
