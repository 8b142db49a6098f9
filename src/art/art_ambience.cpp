#include "art/art_ambience.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace ombrel {

namespace ArtAmbienceMaker {

QImage smallImage(const QImage& picture) {
  const auto [width, height] = ArtTint::fittedSize(picture.width(), picture.height(), smallSide);
  QImage small(width, height, QImage::Format_RGBX8888);
  small.fill(QColor(13, 10, 11));
  QPainter painter(&small);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(0, 0, width, height), picture);
  return small;
}

QImage blur(const QImage& small) {
  constexpr int radius = 6;
  std::array<double, 2 * radius + 1> kernel{};
  double total = 0;
  for (int i = -radius; i <= radius; ++i) {
    kernel[static_cast<std::size_t>(i + radius)] = std::exp(-(i * i) / (2 * sigma * sigma));
    total += kernel[static_cast<std::size_t>(i + radius)];
  }
  for (double& weight : kernel) weight /= total;
  const QImage source = small.convertToFormat(QImage::Format_RGBX8888);
  const int width = source.width();
  const int height = source.height();
  std::vector<double> across(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const uchar* row = source.constScanLine(y);
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int i = -radius; i <= radius; ++i) {
          const int at = std::clamp(x + i, 0, width - 1);
          sum += kernel[static_cast<std::size_t>(i + radius)] * row[at * 4 + c];
        }
        across[(static_cast<std::size_t>(y) * width + x) * 3 + c] = sum;
      }
    }
  }
  QImage out(width, height, QImage::Format_RGBX8888);
  for (int y = 0; y < height; ++y) {
    uchar* row = out.scanLine(y);
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int i = -radius; i <= radius; ++i) {
          const int at = std::clamp(y + i, 0, height - 1);
          sum += kernel[static_cast<std::size_t>(i + radius)] *
                 across[(static_cast<std::size_t>(at) * width + x) * 3 + c];
        }
        row[x * 4 + c] = static_cast<uchar>(std::clamp(std::lround(sum), 0L, 255L));
      }
      row[x * 4 + 3] = 255;
    }
  }
  return out;
}

std::optional<ArtAmbience> ambience(const QImage& picture) {
  if (picture.isNull()) return std::nullopt;
  const QImage small = smallImage(picture);
  return ArtAmbience{.tint = ArtTint::extract(small),
                     .blurred = std::make_shared<const QImage>(blur(small))};
}

}  // namespace ArtAmbienceMaker

std::optional<ArtAmbience> ArtAmbienceCache::ambience(const std::string& url) {
  const auto found = entries_.find(url);
  if (found == entries_.end()) return std::nullopt;
  found->second.order = ++clock_;
  return found->second.ambience;
}

void ArtAmbienceCache::insert(const ArtAmbience& ambience, const std::string& url) {
  entries_[url] = Entry{ambience, ++clock_};
  while (entries_.size() > limit) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
      return a.second.order < b.second.order;
    });
    entries_.erase(oldest);
  }
}

}  // namespace ombrel
