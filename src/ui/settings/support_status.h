// The Support pane's status lines: the app and its update, the engine, the game list and each
// store the player uses, each as a coloured dot, a sentence and an optional second line.
// Pure functions of what the view state and the Support facts hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/brand.h"
#include "core/store.h"
#include "model/support_status.h"
#include "model/view/engine_info.h"
#include "model/view/issue.h"
#include "model/view/store_item.h"
#include "model/view/update_records.h"

namespace ombrel::SupportStatusLines {

struct Look {
  BrandColor tint;
  bool filled = true;
  std::optional<std::string> detail{};
  bool operator==(const Look&) const = default;
};

Look updateLook(const UpdateBadge& badge);
// The engine issue is the first issue of the engine's scope.
const Issue* engineIssue(const std::vector<Issue>& issues);
Look engineLook(const EngineInfo& engine, const Issue* issue);
std::string engineText(const EngineInfo& engine);
// The look and text of the game list's line.
// `read`: the revision was looked for; none found then means the list the app ships is used.
std::pair<Look, std::string> gameListLine(std::optional<std::int64_t> revision, bool read = true);
// Steam and Battle.net always, then each described store once it is set up or being set up.
std::vector<Store> shownStores(const std::vector<StoreItem>& stores);
const StoreItem* item(const std::vector<StoreItem>& stores, Store store);
Look storeLook(const StoreItem* item);
std::string storeText(Store store, const StoreItem* item);
// The Steam repair's line; `idle` is what blocks a repair, when something does.
std::string repairText(const SupportStatus::Repair& repair, const std::optional<std::string>& idle);

}  // namespace ombrel::SupportStatusLines
