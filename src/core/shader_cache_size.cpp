/*
 * Converts a cache size to its stored text and back; reading searches the sizes with the same
 * function that writes them, so the two directions agree.
 */
#include "core/shader_cache_size.h"

namespace ombrel {

std::string_view rawValue(ShaderCacheSize size) {
  switch (size) {
    case ShaderCacheSize::automatic:
      return "automatic";
    case ShaderCacheSize::gb2:
      return "2gb";
    case ShaderCacheSize::gb4:
      return "4gb";
    case ShaderCacheSize::gb8:
      return "8gb";
    case ShaderCacheSize::gb16:
      return "16gb";
    case ShaderCacheSize::unlimited:
      return "unlimited";
  }
  // Reached only by a value outside the enumerators, which then reads as automatic.
  return "automatic";
}

namespace shader_cache_size {

const std::array<ShaderCacheSize, 6>& allCases() {
  static constexpr std::array<ShaderCacheSize, 6> cases{
      ShaderCacheSize::automatic, ShaderCacheSize::gb2,  ShaderCacheSize::gb4,
      ShaderCacheSize::gb8,       ShaderCacheSize::gb16, ShaderCacheSize::unlimited};
  return cases;
}

std::optional<ShaderCacheSize> fromRaw(std::string_view text) {
  // A size missing from allCases() would still have a text but could not be read back.
  for (ShaderCacheSize size : allCases()) {
    if (rawValue(size) == text) return size;
  }
  return std::nullopt;
}

}  // namespace shader_cache_size

}  // namespace ombrel
