/*
 * Stores decoded variants per address and answers a request with the cheapest one that will do.
 * Both inserts ask image first, so a request already served adds nothing. Each change to the lists
 * also changes bytes_, which trim compares with the limit. A growing counter, not the time, marks
 * how recently a variant was used.
 */
#include "art/art_cache.h"

#include <algorithm>
#include <cmath>

namespace ombrel {

// Uses the bytes of a line rather than the width, so row padding is counted.
std::int64_t ArtCache::cost(const QImage& picture) {
  return std::int64_t{picture.bytesPerLine()} * picture.height();
}

ArtCache::Entry* ArtCache::match(const std::string& url, const ArtSize& size) {
  const auto found = entries_.find(url);
  if (found == entries_.end()) return nullptr;
  Entry* best = nullptr;
  for (Entry& entry : found->second) {
    // A variant also serves the size it was decoded for, even if it came out smaller than asked. A
    // request for the full size is never met by measuring the sides.
    const bool serves = entry.isFull || entry.asked == size ||
                        (!size.isFull && size.isSatisfied(entry.width, entry.height));
    if (serves && (!best || entry.bytes < best->bytes)) best = &entry;
  }
  return best;
}

QImage ArtCache::image(const std::string& url, const ArtSize& size) {
  Entry* entry = match(url, size);
  if (!entry) return {};
  touch(*entry);
  return entry->image;
}

QImage ArtCache::largestImage(const std::string& url) {
  const auto found = entries_.find(url);
  if (found == entries_.end() || found->second.empty()) return {};
  Entry* best = nullptr;
  for (Entry& entry : found->second)
    if (!best || entry.bytes > best->bytes) best = &entry;
  touch(*best);
  return best->image;
}

QImage ArtCache::insert(const QImage& picture, int nativeWidth, int nativeHeight,
                        const std::string& url, const ArtSize& size) {
  // From here on no stored variant serves the size.
  if (QImage served = image(url, size); !served.isNull()) return served;
  Entry entry{.image = picture,
              .width = picture.width(),
              .height = picture.height(),
              .isFull = picture.width() >= nativeWidth && picture.height() >= nativeHeight,
              .asked = size,
              .bytes = cost(picture),
              .used = ++clock_};
  std::vector<Entry>& variants = entries_[url];
  // A full picture replaces every other variant. Otherwise a variant goes when it is no larger
  // both ways: a new 300 × 450 drops 150 × 225 but keeps 400 × 200, which is wider. The predicate
  // also takes the dropped bytes off the total.
  std::erase_if(variants, [&](const Entry& old) {
    const bool useless =
        entry.isFull || (!old.isFull && old.width <= entry.width && old.height <= entry.height);
    if (useless) bytes_ -= old.bytes;
    return useless;
  });
  bytes_ += entry.bytes;
  variants.push_back(std::move(entry));
  // The list may be changed by trim, so the entry is added and counted first.
  trim(url, size);
  return picture;
}

QImage ArtCache::insertWhole(const QImage& picture, const std::string& url, const ArtSize& size) {
  if (QImage served = image(url, size); !served.isNull()) return served;
  ++clock_;
  std::vector<Entry>& variants = entries_[url];
  for (const Entry& old : variants) bytes_ -= old.bytes;
  variants.clear();
  // Sides of at least 1 keep the estimate above zero; it assumes four bytes a pixel.
  const int width = std::max(picture.width(), 1);
  const int height = std::max(picture.height(), 1);
  variants.push_back(Entry{.image = picture,
                           .width = width,
                           .height = height,
                           .isFull = true,
                           .asked = size,
                           .bytes = std::int64_t{width} * height * 4,
                           .used = clock_});
  bytes_ += variants.back().bytes;
  trim(url, size);
  return picture;
}

void ArtCache::trim(const std::string& keptURL, const ArtSize& keptSize) {
  while (bytes_ > limit_) {
    std::vector<Entry>* oldestList = nullptr;
    std::size_t oldestAt = 0;
    std::int64_t oldestUse = 0;
    for (auto& [url, variants] : entries_) {
      for (std::size_t at = 0; at < variants.size(); ++at) {
        // The variant just stored is passed over, or a picture larger than the limit would be
        // evicted at once.
        if (url == keptURL && variants[at].asked == keptSize) continue;
        if (!oldestList || variants[at].used < oldestUse) {
          oldestList = &variants;
          oldestAt = at;
          oldestUse = variants[at].used;
        }
      }
    }
    // Nothing else is left to evict, so the total may stay above the limit.
    if (!oldestList) return;
    bytes_ -= (*oldestList)[oldestAt].bytes;
    oldestList->erase(oldestList->begin() + static_cast<std::ptrdiff_t>(oldestAt));
    // Addresses without variants are removed too, which ends the use of oldestList; the next round
    // searches afresh.
    std::erase_if(entries_, [](const auto& item) { return item.second.empty(); });
  }
}

void ArtCache::removeAll() {
  entries_.clear();
  bytes_ = 0;
}

std::size_t ArtCache::count() const {
  std::size_t total = 0;
  for (const auto& [url, variants] : entries_) total += variants.size();
  return total;
}

}  // namespace ombrel
