// Which registry keys hold bottle-wide values (proxy, certificates, audio, fonts, the
// PlayStation controller switch, the per-program desktop size) rather than one game's.
// The engine settings compiler decides these values; until it lands here, the rule it
// uses lives with the bottles that need it.
#pragma once

#include <string_view>

namespace ombrel::BottleRegistryKeys {

// True when the key, lower-cased, begins with one of the bottle-wide roots, or begins with
// the AppDefaults key followed by "\" and ends with "\control panel\desktop".
bool isBottleKey(std::string_view key);

}  // namespace ombrel::BottleRegistryKeys
