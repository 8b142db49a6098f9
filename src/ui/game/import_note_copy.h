// The note on the page of a game that another Wine application holds: what bringing it over
// involves.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/cross_over_info.h"
#include "core/store.h"
#include "model/view/store_item.h"

namespace ombrel::ImportNoteCopy {

// "Already installed in " and the other application's name.
std::string title(const CrossOverInfo& info);
// Set up the store first; else no extra space on the same volume; else what is copied from
// where.
std::string message(const CrossOverInfo& info, const std::optional<Store>& store,
                    bool storeReady);
// A game without a store counts its store as ready; with one, only a ready or open entry of
// that store in the snapshot does.
bool storeReady(const std::optional<Store>& store, const std::vector<StoreItem>& stores);

}  // namespace ombrel::ImportNoteCopy
