// Decoded pictures kept in memory, bounded by an estimate of their pixel bytes. One address
// may hold several variants decoded for different sizes; a request is served by the smallest
// variant good enough for it, and the least recently used variants go first when the total
// passes the limit. Main thread only: it takes no lock.
#pragma once

#include <QImage>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "art/art_size.h"

namespace ombrel {

class ArtCache {
 public:
  static constexpr std::int64_t defaultLimit = 67'108'864;

  struct Entry {
    QImage image;
    int width = 0;
    int height = 0;
    // At least the source's native size both ways: it serves every request.
    bool isFull = false;
    ArtSize asked;
    std::int64_t bytes = 0;
    std::int64_t used = 0;
  };

  explicit ArtCache(std::int64_t limit = defaultLimit) : limit_(limit) {}

  // A variant that serves the size; a hit is touched.
  QImage image(const std::string& url, const ArtSize& size);
  // The costliest variant of the address; a hit is touched.
  QImage largestImage(const std::string& url);
  // Stores a decoded picture unless a variant already serves the size; the image to draw.
  QImage insert(const QImage& picture, int nativeWidth, int nativeHeight, const std::string& url,
                const ArtSize& size);
  // Stores a picture that has no native size as the address's only variant.
  QImage insertWhole(const QImage& picture, const std::string& url, const ArtSize& size);
  void removeAll();

  std::size_t count() const;
  std::int64_t bytes() const { return bytes_; }
  std::int64_t limit() const { return limit_; }
  const std::map<std::string, std::vector<Entry>>& entries() const { return entries_; }

  static std::int64_t cost(const QImage& picture);

 private:
  Entry* match(const std::string& url, const ArtSize& size);
  void touch(Entry& entry) { entry.used = ++clock_; }
  void trim(const std::string& keptURL, const ArtSize& keptSize);

  std::int64_t limit_;
  std::int64_t bytes_ = 0;
  std::map<std::string, std::vector<Entry>> entries_;
  std::int64_t clock_ = 0;
};

}  // namespace ombrel
