/*
 * Finds one accent colour for a picture and moves it into a narrow band. ArtTint::extract has
 * pixels draw the picture into a small grid, turns each solid enough pixel into OKLab and gathers
 * the coloured ones in bins of hue, lightness and chroma. The mean of the best scoring bin then
 * goes through OKLab::tint, which fits it to the band and to sRGB. Every step that finds nothing
 * usable ends in the fallback. No state outlives a call.
 */
#include "art/art_tint.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>

namespace ombrel {

namespace {

// The OKLab matrices need linear light, so the sRGB curve is undone before them and applied again
// after. In encoded, a negative channel takes the straight branch: it stays negative for the gamut
// test, where std::pow would give NaN.
double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double encoded(double c) {
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

struct Bin {
  int count = 0;
  double sumL = 0;
  double sumA = 0;
  double sumB = 0;
};

}  // namespace

OKLab OKLab::fromSRGB(double red, double green, double blue) {
  const double r = linear(red), g = linear(green), bl = linear(blue);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * bl);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * bl);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * bl);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

double OKLab::chroma() const { return std::sqrt(a * a + b * b); }

double OKLab::hue() const {
  double degrees = std::atan2(b, a) * 180 / std::numbers::pi;
  if (degrees < 0) degrees += 360;
  return degrees;
}

OKLab::SRGB OKLab::srgb() const {
  const double l1 = std::pow(l + 0.3963377774 * a + 0.2158037573 * b, 3);
  const double m1 = std::pow(l - 0.1055613458 * a - 0.0638541728 * b, 3);
  const double s1 = std::pow(l - 0.0894841775 * a - 1.2914855480 * b, 3);
  SRGB out{encoded(4.0767416621 * l1 - 3.3077115913 * m1 + 0.2309699292 * s1),
           encoded(-1.2684380046 * l1 + 2.6097574011 * m1 - 0.3413193965 * s1),
           encoded(-0.0041960863 * l1 - 0.7034186147 * m1 + 1.7076147010 * s1), false};
  // The small tolerance keeps rounding in the matrices from marking colours on the edge, such as
  // pure white, as outside.
  const auto inside = [](double c) { return c >= -0.0005 && c <= 1.0005; };
  out.inGamut = inside(out.red) && inside(out.green) && inside(out.blue);
  return out;
}

ArtTint OKLab::tint() const {
  const double h = hue() * std::numbers::pi / 180;
  const double lightness = std::clamp(l, ArtTint::lightnessLow, ArtTint::lightnessHigh);
  double c = chroma();
  // Only the hue is kept as it was; chroma is held between 0.06 and 0.16, so even a dull colour
  // comes out with some.
  if (c > ArtTint::chromaHigh) c = ArtTint::chromaHigh;
  if (c <= ArtTint::chromaLow) c = ArtTint::chromaLow;
  SRGB colour = OKLab{lightness, c * std::cos(h), c * std::sin(h)}.srgb();
  // Not every hue reaches this chroma inside sRGB. Giving up chroma in steps of 0.005 keeps hue
  // and lightness, where clamping the channels at once would shift both. From at most 0.16 the
  // loop ends after about 32 steps.
  while (!colour.inGamut && c > 0.005) {
    c -= 0.005;
    colour = OKLab{lightness, c * std::cos(h), c * std::sin(h)}.srgb();
  }
  return {std::clamp(colour.red, 0.0, 1.0), std::clamp(colour.green, 0.0, 1.0),
          std::clamp(colour.blue, 0.0, 1.0), false};
}

// Shrinks but does not enlarge, and gives no side below 1. With maxSide 64, 1920 by 620 becomes 64
// by 21 (20.67 rounded).
std::pair<int, int> ArtTint::fittedSize(int width, int height, int maxSide) {
  const int longest = std::max(width, height);
  if (longest <= maxSide || (longest <= 1 && maxSide > 0))
    return {std::max(width, 1), std::max(height, 1)};
  const double scale = static_cast<double>(maxSide) / std::max(longest, 1);
  return {std::max(1, static_cast<int>(std::lround(width * scale))),
          std::max(1, static_cast<int>(std::lround(height * scale)))};
}

std::optional<std::vector<unsigned char>> ArtTint::pixels(const QImage& picture, int maxSide,
                                                          int* width, int* height) {
  if (picture.isNull()) return std::nullopt;
  const auto [w, h] = fittedSize(picture.width(), picture.height(), maxSide);
  QImage grid(w, h, QImage::Format_RGBA8888_Premultiplied);
  if (grid.isNull()) return std::nullopt;
  // A new QImage holds undefined bytes, and transparent parts of the picture would let them
  // through.
  grid.fill(Qt::transparent);
  {
    QPainter painter(&grid);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, w, h), picture);
  }
  std::vector<unsigned char> bytes(static_cast<std::size_t>(w) * h * 4);
  // Rows are packed without gaps, so a reader can step four bytes at a time without knowing the
  // width.
  for (int row = 0; row < h; ++row)
    std::copy_n(grid.constScanLine(row), w * 4, bytes.begin() + static_cast<std::ptrdiff_t>(row) * w * 4);
  if (width) *width = w;
  if (height) *height = h;
  return bytes;
}

ArtTint ArtTint::extract(const QImage& picture) {
  const auto buffer = pixels(picture, sampleSide);
  if (!buffer) return fallback();
  std::map<int, Bin> bins;
  int sampled = 0;
  for (std::size_t at = 0; at + 3 < buffer->size(); at += 4) {
    // Pixels less than about half opaque are left out of the total too, so shares refer to the
    // visible part of the picture.
    if ((*buffer)[at + 3] < 128) continue;
    ++sampled;
    const OKLab colour =
        OKLab::fromSRGB((*buffer)[at] / 255.0, (*buffer)[at + 1] / 255.0, (*buffer)[at + 2] / 255.0);
    const double c = colour.chroma();
    // Greys and very dark or light pixels enter no bin but already count as sampled, so a small
    // spot of colour in a grey picture keeps a small share.
    if (c < 0.03 || colour.l < 0.2 || colour.l > 0.95) continue;
    // Rounding can bring a hue to exactly 360, and the remainder puts it in bin 0 with the other
    // reds. For hue 40, lightness 0.65 and chroma 0.12 the bins are 2, 3 and 2, and the key is 2 +
    // 4 * (3 + 5 * 2) = 54.
    const int hueBin = static_cast<int>(colour.hue() / 15) % 24;
    const int lightBin = std::min(static_cast<int>(colour.l * 5), 4);
    const int chromaBin = (c >= 0.06) + (c >= 0.10) + (c >= 0.16);
    Bin& bin = bins[chromaBin + 4 * (lightBin + 5 * hueBin)];
    ++bin.count;
    bin.sumL += colour.l;
    bin.sumA += colour.a;
    bin.sumB += colour.b;
  }
  if (sampled == 0) return fallback();
  std::optional<OKLab> best;
  double bestScore = 0;
  for (const auto& [key, bin] : bins) {
    const double share = static_cast<double>(bin.count) / sampled;
    if (share < minimumShare) continue;
    const OKLab mean{bin.sumL / bin.count, bin.sumA / bin.count, bin.sumB / bin.count};
    // The weight is 1 at lightness 0.64, 0.75 at 0.44 and never below 0.05. The low power on the
    // share lets vividness count: 16 times the area scores only about 2.3 times as much.
    const double f = std::min(std::fabs(mean.l - 0.64) / 0.4, 1.0);
    const double weight = std::max(1 - f * f, 0.05);
    const double score = std::pow(share, 0.3) * mean.chroma() * weight;
    // On a tie the lower key stays, and the map is ordered, so the same pixels give the same
    // colour.
    if (!best || score > bestScore) {
      best = mean;
      bestScore = score;
    }
  }
  if (!best || best->chroma() < minimumChroma) return fallback();
  return best->tint();
}

// Channels must lie within 0 to 1, as tint and fallback give them, or the digits would not fit the
// buffer. The fallback reads #D4405A.
std::string ArtTint::hex() const {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<unsigned>(std::lround(red * 255)),
                static_cast<unsigned>(std::lround(green * 255)),
                static_cast<unsigned>(std::lround(blue * 255)));
  return text;
}

}  // namespace ombrel
