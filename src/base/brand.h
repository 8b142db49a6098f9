// The product's constants. They come from build settings so that a rebranded build
// changes them in one place.
#pragma once

#include "base/brand_config.h"

namespace ombrel::Brand {

// Display name, used inside user-facing sentences.
inline constexpr const char* name = OMBREL_BRAND_NAME;
// The product's name in folder and file names (the data root's folder, the saves folder).
inline constexpr const char* folderName = OMBREL_BRAND_FOLDER_NAME;
// Reverse-DNS identifier; the subsystem of every system-log entry.
inline constexpr const char* bundleID = OMBREL_BRAND_BUNDLE_ID;

}  // namespace ombrel::Brand
