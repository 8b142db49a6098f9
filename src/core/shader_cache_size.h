// The player's budget for the engine's own pipeline cache, kept in the app's settings.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "base/enum_text.h"

namespace ombrel {

enum class ShaderCacheSize { automatic, gb2, gb4, gb8, gb16, unlimited };

// The stored form.
template <>
struct EnumText<ShaderCacheSize> {
  static constexpr std::array cases{std::pair{ShaderCacheSize::automatic, "automatic"},
                                    std::pair{ShaderCacheSize::gb2, "2gb"},
                                    std::pair{ShaderCacheSize::gb4, "4gb"},
                                    std::pair{ShaderCacheSize::gb8, "8gb"},
                                    std::pair{ShaderCacheSize::gb16, "16gb"},
                                    std::pair{ShaderCacheSize::unlimited, "unlimited"}};
};

namespace shader_cache_size {
// In declaration order.
constexpr const std::array<ShaderCacheSize, 6>& allCases() {
  return ombrel::allCases<ShaderCacheSize>();
}
// Exact match; nullopt for any other text.
constexpr std::optional<ShaderCacheSize> fromRaw(std::string_view text) {
  return enumFromRaw<ShaderCacheSize>(text);
}
}  // namespace shader_cache_size

}  // namespace ombrel
