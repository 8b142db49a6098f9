/*
 * Keeps measured logos by address within a byte limit, dropping the least recently used, and
 * measures a logo by trimming its transparent border. Lookups and inserts share one counter,
 * clock_, whose growing value stamps each use.
 */
#include "art/logo_cache.h"

#include <algorithm>
#include <cmath>

namespace ombrel {

std::optional<ArtLogo> LogoCache::logo(const std::string& url) {
  const auto found = entries_.find(url);
  if (found == entries_.end()) return std::nullopt;
  found->second.used = ++clock_;
  return found->second.logo;
}

void LogoCache::insert(const ArtLogo& logo, std::int64_t cost, const std::string& url) {
  // An entry about to be replaced gives its bytes back first, or they would be counted twice.
  if (const auto found = entries_.find(url); found != entries_.end()) {
    bytes_ -= found->second.bytes;
  }
  const std::int64_t bytes = std::max<std::int64_t>(cost, 0);
  entries_[url] = Entry{logo, bytes, ++clock_};
  bytes_ += bytes;
  // The new entry is passed over, so a logo larger than the whole limit evicts all others and
  // stays alone, with bytes_ above the limit.
  while (bytes_ > limit_) {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first == url) continue;
      if (oldest == entries_.end() || it->second.used < oldest->second.used) oldest = it;
    }
    if (oldest == entries_.end()) break;
    bytes_ -= oldest->second.bytes;
    entries_.erase(oldest);
  }
}

std::int64_t LogoCache::cost(const QImage& image) {
  if (image.isNull()) return 4;
  return std::int64_t{image.bytesPerLine()} * image.height();
}

ArtLogo measureLogo(const QImage& image) {
  const auto whole = [&] {
    const double height = image.height() / std::max(image.devicePixelRatio(), 1.0);
    const double width = image.width() / std::max(image.devicePixelRatio(), 1.0);
    return ArtLogo{image, 1, width / std::max(height, 1.0)};
  };
  if (image.isNull()) return whole();
  const int w = std::max(image.width(), 1);
  const int h = image.height();
  // The grid is always 256 wide with the height in proportion: 1024 by 300 gives 75 rows. A very
  // wide image still gets one.
  const int rows = std::max(1, static_cast<int>(std::floor(double(h) * 256 / w)));
  // Premultiplied RGBA, four bytes a pixel, rows from the top; no colour conversion.
  const QImage grid = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied)
                          .scaled(256, rows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (grid.isNull() || grid.width() != 256) return whole();
  int left = 256, right = -1, top = rows, bottom = -1;
  double sum = 0;
  long count = 0;
  for (int y = 0; y < grid.height(); ++y) {
    const uchar* line = grid.constScanLine(y);
    for (int x = 0; x < 256; ++x) {
      const uchar* pixel = line + 4 * x;
      const int alpha = pixel[3];
      // Two thresholds: anything above 24 widens the box, so soft edges survive the crop, but only
      // pixels above 128 count towards brightness.
      if (alpha <= 24) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      if (alpha <= 128) continue;
      const double luminance = (0.2126 * pixel[0] + 0.7152 * pixel[1] + 0.0722 * pixel[2]) / 255;
      // Undoes the premultiplication: white at alpha 200 is stored as 200, and 0.784 / 0.784 gives
      // 1 again.
      sum += luminance / (alpha / 255.0);
      ++count;
    }
  }
  // No visible pixel: the image stays untrimmed, with brightness 1.
  if (right < 0) return whole();
  const double sx = double(image.width()) / 256;
  const double sy = double(h) / rows;
  // Rounds outwards so that no edge pixel is lost. At 1024 wide a cell is 4 pixels, so columns 10
  // to 99 become 40 to 400.
  const int x0 = static_cast<int>(std::floor(sx * left));
  const int y0 = static_cast<int>(std::floor(sy * top));
  const int x1 = static_cast<int>(std::ceil(sx * (right + 1)));
  const int y1 = static_cast<int>(std::ceil(sy * (bottom + 1)));
  const QRect crop(x0, y0, std::max(x1 - x0, 1), std::max(y1 - y0, 1));
  QImage cut = image.copy(crop.intersected(image.rect()));
  if (cut.isNull()) cut = image;
  ArtLogo logo;
  logo.image = cut;
  logo.brightness = count > 0 ? sum / count : 1;
  logo.aspect = double(crop.width()) / std::max(double(crop.height()), 1.0);
  return logo;
}

}  // namespace ombrel
