// What the event log holds, for tests that check which events a piece of code logged.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace ombrel::testing {

// The event-log entries of one category, in the order logged, each without its time.
std::vector<nlohmann::json> loggedEvents(std::string_view category);

// Those of them named `event`.
std::vector<nlohmann::json> loggedEvents(std::string_view category, std::string_view event);

}  // namespace ombrel::testing
