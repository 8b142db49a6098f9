// The graphics configuration's own pipeline cache of the engine, as a bottle's cache
// entries call on it for engines that declare one. The graphics subsystem implements it;
// until the app sets its own, the stand-in adds no entries.
#pragma once

#include <filesystem>
#include <memory>

#include "bottles/environment_map.h"
#include "platform/shared.h"

namespace ombrel {

enum class ShaderCacheSize;

class OwnPipelineCacheService {
 public:
  virtual ~OwnPipelineCacheService() = default;
  // Its pipelines folder under the cache folder and its budget.
  virtual EnvironmentMap environment(const std::filesystem::path& cacheFolder,
                                     ShaderCacheSize size) const = 0;

  // The app's cache; the stand-in until the app sets its own.
  static std::shared_ptr<const OwnPipelineCacheService> shared();
  static Shared<const OwnPipelineCacheService>& sharedHolder();
};

}  // namespace ombrel
