// A game's ambience: the tint of its hero and a blurred picture of at most 64 by 64 pixels
// that views stretch behind themselves. Built off the main thread; the cache of made ones
// lives on the main thread.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "art/art_tint.h"

namespace ombrel {

struct ArtAmbience {
  ArtTint tint = ArtTint::fallback();
  // None for the fallback ambience; its identity tells two pictures apart.
  std::shared_ptr<const QImage> blurred;

  static ArtAmbience fallback() { return {}; }
  bool isFallback() const { return tint.isFallback && !blurred; }
};

namespace ArtAmbienceMaker {
inline constexpr int smallSide = 64;
inline constexpr double sigma = 2;
// The picture drawn at most 64 pixels a side over the canvas colour, opaque.
QImage smallImage(const QImage& picture);
// A separable Gaussian of sigma 2, edges clamped; the picture keeps its size.
QImage blur(const QImage& small);
// Tint and blurred picture of a hero; none for a null picture.
std::optional<ArtAmbience> ambience(const QImage& picture);
}  // namespace ArtAmbienceMaker

// The made ambiences by hero address; the least recently used goes past 256.
class ArtAmbienceCache {
 public:
  static constexpr std::size_t limit = 256;
  std::optional<ArtAmbience> ambience(const std::string& url);
  void insert(const ArtAmbience& ambience, const std::string& url);
  std::size_t count() const { return entries_.size(); }

 private:
  struct Entry {
    ArtAmbience ambience;
    std::uint64_t order = 0;
  };
  std::map<std::string, Entry> entries_;
  std::uint64_t clock_ = 0;
};

}  // namespace ombrel
