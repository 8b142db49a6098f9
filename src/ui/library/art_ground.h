// The veil of the library backdrop: how much of the canvas colour must lie over a blurred
// picture of a game's art so that tertiary text (#948B83) keeps a 4.5 : 1 contrast over every
// pixel of a band of its rows. Measured once per picture and band. Plain C++: the picture is
// handed in as 8-bit RGBX rows, top row first. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>

namespace ombrel::ArtGroundVeil {

inline constexpr double minimum = 0.6;
inline constexpr double highContrastExtra = 0.08;
inline constexpr double textLuminance = 0.2639983088486775;
inline constexpr double threshold = (textLuminance + 0.05) / 4.5 - 0.05;
inline constexpr int bisectionSteps = 14;
inline constexpr std::size_t memoLimit = 64;

// The rows that decide, as fractions of the height from the top: 0…1, the lower half by
// default.
struct Band {
  double lower = 0.5;
  double upper = 1;
  bool operator==(const Band&) const = default;
};

// A picture as RGBX bytes (four per pixel, the fourth skipped), `width` × `height`.
struct Pixels {
  std::span<const std::uint8_t> bytes;
  int width = 0;
  int height = 0;
};

// WCAG 2 relative luminance of 8-bit sRGB channels.
double luminance(int red, int green, int blue);
// The least veil opacity, by 14 bisection steps, that darkens the pixel enough; 0 for a
// pixel already dark enough.
double requiredVeil(int red, int green, int blue);
// The veil for the band's rows: at least `minimum`; `minimum` for an empty picture.
double requiredVeil(const Pixels& pixels, Band band);
// The first and last rows the band examines in a picture of `height` rows; at least one.
std::pair<int, int> rows(int height, Band band);

// The veil for a picture, memoised by the picture's identity and the band; the memo keeps
// the picture alive while it holds it, and is emptied when it passed 64 entries at a miss.
double opacity(const std::shared_ptr<const Pixels>& picture, bool highContrast, Band band = {});
std::size_t memoSize();
void clearMemo();

}  // namespace ombrel::ArtGroundVeil
