// A game's accent colour taken from its hero picture: the colour that scores best for being
// common, vivid and of middle lightness, moved into a narrow band of OKLab lightness and
// chroma; the fixed rose when the picture offers none. Pure; any thread.
#pragma once

#include <QImage>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ombrel {

struct ArtTint {
  double red = 0;
  double green = 0;
  double blue = 0;
  bool isFallback = false;

  static constexpr int sampleSide = 64;
  static constexpr double minimumShare = 0.015;
  static constexpr double minimumChroma = 0.04;
  static constexpr double lightnessLow = 0.55;
  static constexpr double lightnessHigh = 0.72;
  static constexpr double chromaLow = 0.06;
  static constexpr double chromaHigh = 0.16;

  static ArtTint fallback() { return {212.0 / 255, 64.0 / 255, 90.0 / 255, true}; }
  static ArtTint extract(const QImage& picture);
  // The picture drawn scaled into at most maxSide pixels a side, as premultiplied RGBA bytes.
  static std::optional<std::vector<unsigned char>> pixels(const QImage& picture, int maxSide,
                                                          int* width = nullptr,
                                                          int* height = nullptr);
  static std::pair<int, int> fittedSize(int width, int height, int maxSide);
  // "#RRGGBB", upper case.
  std::string hex() const;

  bool operator==(const ArtTint&) const = default;
};

struct OKLab {
  double l = 0;
  double a = 0;
  double b = 0;

  static OKLab fromSRGB(double red, double green, double blue);
  double chroma() const;
  // Degrees, 0 up to 360.
  double hue() const;
  struct SRGB {
    double red = 0;
    double green = 0;
    double blue = 0;
    bool inGamut = false;
  };
  SRGB srgb() const;
  ArtTint tint() const;

  bool operator==(const OKLab&) const = default;
};

}  // namespace ombrel
