/*
 * Works out how opaque the canvas colour must be over a picture for its luminance to fall to the
 * threshold. A single pixel is solved by bisection, a picture takes the highest answer among the
 * pixels of its band, and opacity() remembers that answer per picture and band in one process-wide
 * map without a lock.
 */
#include "ui/library/art_ground.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace ombrel::ArtGroundVeil {

namespace {

// The canvas colour blended in.
constexpr double veilRed = 13;
constexpr double veilGreen = 10;
constexpr double veilBlue = 11;

// Takes a double because blended channels are fractional. Channel 10 gives 0.0392 and still falls
// on the straight part; 11 gives 0.0431 and uses the power curve.
double linear(double channel) {
  const double s = channel / 255;
  return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

double luminanceOf(double red, double green, double blue) {
  return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

struct Kept {
  const void* art;
  double lower;
  double upper;
  // +0 and −0 compare equal, so they are one key.
  bool operator<(const Kept& other) const {
    return std::tie(art, lower, upper) < std::tie(other.art, other.lower, other.upper);
  }
};

// The stored pointer keeps the picture alive, so its address, which is the key, cannot pass to
// another picture while the entry exists.
std::map<Kept, std::pair<std::shared_ptr<const Pixels>, double>>& memo() {
  static std::map<Kept, std::pair<std::shared_ptr<const Pixels>, double>> kept;
  return kept;
}

}  // namespace

double luminance(int red, int green, int blue) { return luminanceOf(red, green, blue); }

// Throughout the loop hi is dark enough and lo is too bright, so returning hi errs to the dark
// side by at most 1/16384. For white, 0.5, 0.75 and 0.875 are too bright and 0.9375 is enough.
double requiredVeil(int red, int green, int blue) {
  if (!(luminance(red, green, blue) > threshold)) return 0;
  double lo = 0;
  double hi = 1;
  for (int step = 0; step < bisectionSteps; ++step) {
    const double a = (lo + hi) / 2;
    const double r = a * veilRed + (1 - a) * red;
    const double g = a * veilGreen + (1 - a) * green;
    const double b = a * veilBlue + (1 - a) * blue;
    if (luminanceOf(r, g, b) > threshold) {
      lo = a;
    } else {
      hi = a;
    }
  }
  return hi;
}

// Height must be at least 1, or the clamp bounds cross. Five rows with the band 0.5 to 1 give rows
// 2 to 4; an empty band at 0.5 of ten rows still gives row 5.
std::pair<int, int> rows(int height, Band band) {
  const int first = std::clamp(static_cast<int>(std::floor(band.lower * height)), 0, height - 1);
  int last = static_cast<int>(std::ceil(band.upper * height)) - 1;
  last = std::min(std::max(last, first), height - 1);
  return {first, last};
}

double requiredVeil(const Pixels& pixels, Band band) {
  const int w = pixels.width;
  const int h = pixels.height;
  if (w < 1 || h < 1) return minimum;
  // Rows are read as tightly packed, so a buffer shorter than width × height × 4 is not read at
  // all.
  if (pixels.bytes.size() < static_cast<std::size_t>(w) * h * 4) return minimum;
  const auto [first, last] = rows(h, band);
  double result = minimum;
  for (int y = first; y <= last; ++y) {
    const std::uint8_t* row = pixels.bytes.data() + static_cast<std::size_t>(y) * w * 4;
    for (int x = 0; x < w; ++x)
      result = std::max(result, requiredVeil(row[x * 4], row[x * 4 + 1], row[x * 4 + 2]));
  }
  return result;
}

double opacity(const std::shared_ptr<const Pixels>& picture, bool highContrast, Band band) {
  if (!picture) return std::min(minimum + (highContrast ? highContrastExtra : 0), 1.0);
  const Kept key{picture.get(), band.lower + 0.0, band.upper + 0.0};
  auto& kept = memo();
  double veil = 0;
  if (const auto found = kept.find(key); found != kept.end()) {
    veil = found->second.second;
  } else {
    veil = requiredVeil(*picture, band);
    // Tested before the insertion, so the map can reach 65 entries; the next miss empties it and
    // keeps just the new one.
    if (kept.size() > memoLimit) kept.clear();
    kept.emplace(key, std::pair{picture, veil});
  }
  // The contrast extra is added after the lookup, so both contrast settings share one entry.
  return std::min(veil + (highContrast ? highContrastExtra : 0), 1.0);
}

std::size_t memoSize() { return memo().size(); }

void clearMemo() { memo().clear(); }

}  // namespace ombrel::ArtGroundVeil
