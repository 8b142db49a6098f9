// One NV12 picture (BT.709, video range): the luma plane, then the interleaved chroma plane,
// each row `stride` bytes. What screen capture hands to the clip encoder.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ombrel {

struct NV12Picture {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<std::uint8_t> bytes;

  std::uint8_t* luma() { return bytes.data(); }
  std::uint8_t* chroma() { return bytes.data() + static_cast<std::size_t>(stride) * height; }
  const std::uint8_t* luma() const { return bytes.data(); }
  const std::uint8_t* chroma() const {
    return bytes.data() + static_cast<std::size_t>(stride) * height;
  }

  // A picture of that size (even sides) with rows aligned to 64 bytes, every byte black.
  static std::shared_ptr<NV12Picture> make(int width, int height) {
    auto picture = std::make_shared<NV12Picture>();
    picture->width = width;
    picture->height = height;
    picture->stride = (width + 63) / 64 * 64;
    const std::size_t luma = static_cast<std::size_t>(picture->stride) * height;
    picture->bytes.assign(luma + luma / 2 + 64, 16);
    std::fill(picture->bytes.begin() + static_cast<std::ptrdiff_t>(luma), picture->bytes.end(),
              std::uint8_t{128});
    return picture;
  }
};

}  // namespace ombrel
