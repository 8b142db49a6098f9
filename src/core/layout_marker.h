// The file the app writes in a data root it makes itself, so a removal can tell its own folder
// from a folder of the player's it was pointed at (OMBREL_DATA_ROOT=~/Documents).
#pragma once

#include <string_view>

namespace ombrel::Paths {

inline constexpr std::string_view layoutMarkerName = ".ombrel-data-root";

}  // namespace ombrel::Paths
