/*
 * Turns a view's size into a stable frame of pixels and works out how far a picture may be reduced
 * while still serving that frame. Rounding up and the exact comparison and hash let nearby view
 * sizes share a cache entry.
 */
#include "art/art_size.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/hashing.h"

namespace ombrel {

namespace {
constexpr int largestSide = 16'384;
}

int ArtSize::pixels(double points, double scale) {
  if (!std::isfinite(points)) points = 1;
  if (!std::isfinite(scale)) scale = 1;
  const double product = std::max(points, 1.0) * std::max(scale, 1.0);
  // Capped before the conversion to int, which a huge product would overflow. 100.5 points at
  // scale 2 make 201 pixels, then 224; the cap is itself a multiple of 32, so rounding can't pass
  // it.
  const double whole = std::ceil(std::min(product, static_cast<double>(largestSide)));
  const auto side = static_cast<int>(whole);
  return (side + 31) / 32 * 32;
}

ArtSize ArtSize::of(double width, double height, double scale, bool fill) {
  return frame(pixels(width, scale), pixels(height, scale), fill);
}

bool ArtSize::isSatisfied(int storedWidth, int storedHeight) const {
  if (isFull) return false;
  if (fill) return storedWidth >= width && storedHeight >= height;
  // A fitted picture touches the frame on one side only, so one side that is large enough will do.
  return storedWidth >= width || storedHeight >= height;
}

std::optional<int> ArtSize::maxPixelSize(int nativeWidth, int nativeHeight) const {
  if (isFull || nativeWidth <= 0 || nativeHeight <= 0) return std::nullopt;
  const std::int64_t longest = std::max(nativeWidth, nativeHeight);
  const auto up = [](std::int64_t a, std::int64_t b) { return (a + b - 1) / b; };
  // The longest side at which the width, or the height, just reaches the frame. For a 3840 × 1240
  // picture and a 320 × 320 frame these are 320 and 991: filling needs 991, fitting 320. Computed
  // in 64 bits, as the products can pass the range of int.
  const std::int64_t a = up(std::int64_t{width} * longest, nativeWidth);
  const std::int64_t b = up(std::int64_t{height} * longest, nativeHeight);
  const std::int64_t side = fill ? std::max(a, b) : std::min(a, b);
  if (side >= longest) return std::nullopt;
  return static_cast<int>(std::max<std::int64_t>(side, 1));
}

}  // namespace ombrel

std::size_t std::hash<ombrel::ArtSize>::operator()(const ombrel::ArtSize& size) const noexcept {
  std::size_t seed = 0;
  // Full sizes compare equal whatever their other fields hold, so those fields stay out of the
  // hash.
  if (size.isFull) {
    ombrel::hashing::combine(seed, 0);
    return seed;
  }
  ombrel::hashing::combine(seed, 1);
  ombrel::hashing::combine(seed, std::hash<int>{}(size.width));
  ombrel::hashing::combine(seed, std::hash<int>{}(size.height));
  ombrel::hashing::combine(seed, size.fill ? 1 : 0);
  return seed;
}
