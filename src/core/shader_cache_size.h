// The player's budget for the engine's own pipeline cache, kept in the app's settings.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace ombrel {

enum class ShaderCacheSize { automatic, gb2, gb4, gb8, gb16, unlimited };

// "automatic", "2gb", "4gb", "8gb", "16gb", "unlimited": the stored form.
std::string_view rawValue(ShaderCacheSize size);

namespace shader_cache_size {
// In declaration order.
const std::array<ShaderCacheSize, 6>& allCases();
// Exact match; nullopt for any other text.
std::optional<ShaderCacheSize> fromRaw(std::string_view text);
}  // namespace shader_cache_size

}  // namespace ombrel
