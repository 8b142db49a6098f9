// A picture of an X display's root window, for tests that check what a real program drew:
// the pixels as 0xRRGGBB, the box a colour covers, and a PNG of it for review.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ombrel::testing {

struct PixelBox {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row

  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
  // The smallest box holding every pixel of exactly this colour; none when there is none.
  std::optional<PixelBox> boxOf(std::uint32_t colour) const;
  // Pixels inside the box that are not this colour.
  std::int64_t otherThan(std::uint32_t colour, const PixelBox& box) const;
  // An uncompressed PNG; false when it can't be written.
  bool writePNG(const std::filesystem::path& path) const;
};

// The root window of the display; none when it can't be opened or read.
std::optional<Screenshot> takeScreenshot(const std::string& display);

}  // namespace ombrel::testing
