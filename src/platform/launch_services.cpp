/*
 * Answers 0 for any path without looking at it.
 */
#include "platform/launch_services.h"

namespace ombrel::LaunchServices {

std::int32_t registerApp(const std::filesystem::path&) { return 0; }

}  // namespace ombrel::LaunchServices
