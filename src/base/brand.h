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
// Base address of the product's download host: an https address without a path, or empty
// in a build that has none. The feed's files are fetched from it.
inline constexpr const char* downloads = OMBREL_BRAND_DOWNLOADS;
// Base address of the product's web service, the same form; empty means no service, and
// every call to it answers "unreachable".
inline constexpr const char* service = OMBREL_BRAND_SERVICE;
// The app's short version ("0.1.0") and its build number as text, as the build set them.
inline constexpr const char* version = OMBREL_BRAND_VERSION;
inline constexpr const char* build = OMBREL_BRAND_BUILD;

}  // namespace ombrel::Brand
