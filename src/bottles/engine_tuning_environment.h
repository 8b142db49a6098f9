// The fixed and computed variable sets the bottle's environments are merged from: the
// engine's latency tuning (Bottle::latencyEnvironment), the shader and pipeline caches of the
// graphics layer and of Mesa's drivers (Bottle::cacheEnvironment) and the frame-summary folder
// (Bottle::frameSummaryEnvironment). Which environment gets which set, and in what order,
// is the layering's business (bottle_environment.cpp).
#pragma once

#include <string_view>

#include "bottles/bottle.h"

namespace ombrel::EngineTuning {

// The graphics layer's own pipeline cache, for engines without "pipeline-cache".
inline constexpr std::string_view shaderFolderName = "shaders";
inline constexpr std::string_view pipelineFolderName = "pipelines";
inline constexpr std::string_view pipelineCacheNamespace = "ow2-source-v1";
inline constexpr std::string_view pipelinePrewarmLimit = "128";
inline constexpr std::string_view pipelinePrewarmMilliseconds = "10000";
// Mesa's shader cache: its folder (Mesa keeps it in "mesa_shader_cache" inside) and its
// largest size, in MB with Mesa's "M".
inline constexpr std::string_view mesaCacheFolderVariable = "MESA_SHADER_CACHE_DIR";
inline constexpr std::string_view mesaCacheSizeVariable = "MESA_SHADER_CACHE_MAX_SIZE";

}  // namespace ombrel::EngineTuning
