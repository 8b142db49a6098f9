// What the programs the app starts are told of a bus the app left out: an address that fails at
// once, so that no client of theirs (GLib's, libdbus's, Wine's) waits on a bus the app already
// found silent, and none reaches it by the default address where the variable is unset.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace ombrel::LeftOutBuses {

using Environment = std::map<std::string, std::string>;

inline constexpr const char* deadAddress = "unix:path=/dev/null";

// Names the dead address for each bus left out so far, in place of what `environment` held.
void apply(Environment& environment);

// The environment a program is started with: `given`, or the app's own where none is given,
// with every left-out bus's address the dead one. nullopt while no bus is left out and none is
// given: the app's own as it is.
std::optional<Environment> forChild(const std::optional<Environment>& given);

}  // namespace ombrel::LeftOutBuses
