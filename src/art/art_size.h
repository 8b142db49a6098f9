// The pixel size a view asks a picture for: a frame of device pixels that the picture fills or
// fits, or the picture at its own size. Frame sides are rounded up to multiples of 32, so small
// changes of a view's size ask for, and hit, the same cached picture.
#pragma once

#include <cstddef>
#include <optional>

namespace ombrel {

struct ArtSize {
  bool isFull = false;
  int width = 0;
  int height = 0;
  bool fill = false;

  static ArtSize full() { return {.isFull = true}; }
  static ArtSize frame(int width, int height, bool fill) {
    return {.isFull = false, .width = width, .height = height, .fill = fill};
  }
  // A box of points at a display scale; each side at least 32 pixels, a multiple of 32.
  static ArtSize of(double width, double height, double scale, bool fill);
  // One side in pixels: the point length and the scale each at least 1, multiplied, rounded
  // up to a whole number and then to a multiple of 32. Non-finite input counts as 1; a side
  // stops at 16,384.
  static int pixels(double points, double scale);

  // Whether a stored picture of this many pixels serves the size; never for `full`.
  bool isSatisfied(int storedWidth, int storedHeight) const;
  // The longest side to decode a picture of this native size at; none for no reduction.
  std::optional<int> maxPixelSize(int nativeWidth, int nativeHeight) const;

  bool operator==(const ArtSize& other) const {
    if (isFull || other.isFull) return isFull == other.isFull;
    return width == other.width && height == other.height && fill == other.fill;
  }
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::ArtSize> {
  std::size_t operator()(const ombrel::ArtSize& size) const noexcept;
};
