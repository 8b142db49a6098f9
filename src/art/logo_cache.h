// Measured logos kept in memory, one per address, bounded by their bitmaps' bytes. The least
// recently used logos of other addresses go first; the one just stored never goes by its own
// insertion. Main thread only: it takes no lock.
#pragma once

#include <QImage>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace ombrel {

// A logo with its transparent margins cut away, with the mean luminance (0 to 1) of its opaque
// pixels, 1 when unmeasurable, and its width over its height.
struct ArtLogo {
  QImage image;
  double brightness = 1;
  double aspect = 1;
};

class LogoCache {
 public:
  static constexpr std::int64_t defaultLimit = 16'777'216;

  struct Entry {
    ArtLogo logo;
    std::int64_t bytes = 0;
    std::int64_t used = 0;
  };

  explicit LogoCache(std::int64_t limit = defaultLimit) : limit_(limit) {}

  // A hit is touched.
  std::optional<ArtLogo> logo(const std::string& url);
  // Replaces the address's logo; a negative cost counts as 0.
  void insert(const ArtLogo& logo, std::int64_t cost, const std::string& url);
  // Bytes a row times the height of the bitmap; the whole image's when there is none.
  static std::int64_t cost(const QImage& image);

  std::size_t count() const { return entries_.size(); }
  std::int64_t bytes() const { return bytes_; }
  std::int64_t limit() const { return limit_; }

 private:
  std::int64_t limit_;
  std::int64_t bytes_ = 0;
  std::int64_t clock_ = 0;
  std::map<std::string, Entry> entries_;
};

// Trims a logo to the box of its pixels above alpha 24, measured on a grid 256 columns wide,
// and takes the mean luminance of its pixels above alpha 128.
ArtLogo measureLogo(const QImage& image);

}  // namespace ombrel
