// The one debug notation the state dump writes its values in: an enumeration case by its
// name, with its payload in parentheses as "label: value"; a record as its type name with its
// fields in declaration order; inside records and collections texts in straight quotes,
// optionals as Optional(…) or nil and enumeration values qualified by their type; maps as
// [key: value, …], sets as Set([…]); numbers in their shortest exact form; dates in UTC.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "base/date.h"
#include "core/game_item.h"
#include "core/game_state.h"
#include "core/mac_check.h"
#include "core/primary_action.h"
#include "core/store.h"
#include "engine/engine_features.h"
#include "model/navigation.h"
#include "model/view/activity_item.h"
#include "model/view/issue.h"
#include "model/view/store_item.h"
#include "model/view/update_records.h"
#include "model/view/view_state.h"

namespace ombrel::DumpNotation {

// Values as they stand on their own in a dump line: a case unqualified ("steam"), a
// record with its type name.
std::string of(OnboardingState value);
std::string of(Store value);
std::string of(Origin value);
std::string of(const GameItem::Support& value);
std::string of(const GameState& value);
std::string of(const PrimaryAction& value);
std::string of(const StoreItem::State& value);
std::string of(const ActivityItem::Scope& value);
std::string of(const Recovery& value);
std::string of(const UpdateBadge& value);
std::string of(const EngineFeatures& value);
std::string of(const MacCheck& value);
std::string of(const NavigationRequest& value);
std::string of(const std::map<Store, bool>& value);

// Shortest text that reads back to the same double, always with a fractional part
// ("0.34", "1.0", "1e-05").
std::string number(double value);
// "2026-10-03 04:00:00 +0000".
std::string date(const Date& value);
// A text inside a record: in straight double quotes, with quotes and backslashes escaped.
std::string quoted(const std::string& text);

}  // namespace ombrel::DumpNotation
