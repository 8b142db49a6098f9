/*
 * Looks up the source address for the engine version and treats an empty address as none.
 */
#include "model/view/engine_info.h"

#include "base/brand.h"

namespace ombrel {

std::optional<std::string> EngineInfo::sourceURL() const {
  if (!version) return std::nullopt;
  std::string url = Brand::engineSourceURL(*version);
  if (url.empty()) return std::nullopt;
  return url;
}

}  // namespace ombrel
