/*
 * Answers the widgets' picture questions out of the shared art store. A read looks in memory only
 * and starts nothing; the matching load brings the picture in and, logos aside, its callback only
 * tells the caller to read again. The callback may run before the load call returns, when the
 * store can answer straight away. What is kept here is the cover loads under way and the blurred
 * pictures already wrapped.
 */
#include "art/art_pictures.h"

#include <algorithm>
#include <cmath>

namespace ombrel {

ArtPictures::ArtPictures(std::shared_ptr<ArtStore> store) : store_(std::move(store)) {}

// The box is in device pixels already, so the scale is 1. A 300 × 450 box becomes a 320 × 480
// frame; an empty box counts as 1 × 1 and becomes 32 × 32.
ArtSize ArtPictures::coverSize(QSize pixels) {
  return ArtSize::of(std::max(pixels.width(), 1), std::max(pixels.height(), 1), 1, true);
}

BrandColor ArtPictures::brandColor(const ArtTint& tint) {
  const auto byte = [](double value) {
    // Clamped first so that no channel spills into its neighbour once shifted. 0.5 gives 127.5,
    // rounded to 128, so a tint of 1, 0.5, 0 becomes 0xFF8000.
    return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
  };
  return BrandColor::fromHex(byte(tint.red) << 16 | byte(tint.green) << 8 | byte(tint.blue));
}

QImage ArtPictures::cover(const GameItem::Art& art, QSize pixels) {
  return store_->cachedImage(art, ArtKind::cover, coverSize(pixels));
}

QImage ArtPictures::largestCover(const GameItem::Art& art) {
  return store_->cachedImage(art, ArtKind::cover);
}

void ArtPictures::loadCover(const GameItem::Art& art, QSize pixels, const void* owner,
                            std::function<void()> ended) {
  const auto url = ArtAddress::url(art, ArtKind::cover);
  if (!url) return;
  const ArtSize size = coverSize(pixels);
  const auto key = std::make_pair(*url, std::make_pair(size.width, size.height));
  auto& waiting = pending_[key];
  // Read before the owner is added: a list that already has entries means this load is under way.
  const bool started = !waiting.empty();
  const auto same = std::find_if(waiting.begin(), waiting.end(),
                                 [&](const auto& entry) { return entry.first == owner; });
  // An owner that asks again while it waits keeps its first callback; the new one is dropped.
  if (same == waiting.end()) waiting.emplace_back(owner, std::move(ended));
  if (started) return;
  store_->image(art, ArtKind::cover, size, true, [this, key](const QImage&) {
    const auto found = pending_.find(key);
    if (found == pending_.end()) return;
    // Taken out of the map before any callback runs, so one that asks for the same cover again
    // doesn't change the list being walked.
    auto waiters = std::move(found->second);
    pending_.erase(found);
    for (auto& [who, done] : waiters)
      if (done) done();
  });
}

std::optional<BrandColor> ArtPictures::tint(const GameItem::Art& art) {
  const auto ambience = store_->cachedAmbience(art);
  if (!ambience) return std::nullopt;
  return brandColor(ambience->tint);
}

void ArtPictures::loadTint(const GameItem::Art& art, std::function<void()> ended) {
  // Runs on failure too. The store doesn't cache the fallback ambience it then hands over, so
  // tint() still gives none.
  store_->ambience(art, [ended = std::move(ended)](const ArtAmbience&) {
    if (ended) ended();
  });
}

void ArtPictures::loadLogo(const GameItem::Art& art,
                           std::function<void(std::optional<Logo>)> ended) {
  const auto url = ArtAddress::url(art, ArtKind::logo);
  if (!url) {
    if (ended) ended(std::nullopt);
    return;
  }
  // Weak, so a logo load under way doesn't keep the store alive.
  const std::weak_ptr<ArtStore> weak = store_;
  store_->image(art, ArtKind::logo, ArtSize::full(), true,
                [weak, url = *url, ended = std::move(ended)](const QImage& image) {
                  const auto store = weak.lock();
                  if (!ended) return;
                  if (!store || image.isNull()) return ended(std::nullopt);
                  const ArtLogo measured = store->logo(url, image);
                  ended(Logo{measured.image, measured.brightness, measured.aspect});
                });
}

bool ArtPictures::heroInMemory(const GameItem::Art& art) {
  return !store_->cachedImage(art, ArtKind::hero, heroSize()).isNull();
}

void ArtPictures::loadHero(const GameItem::Art& art, std::function<void()> ended) {
  // The hero and the ambience both; `ended` once each has ended.
  auto left = std::make_shared<int>(2);
  // Both copies share one count, set before either load starts because a load may end at once: a
  // hero in memory takes it from 2 to 1, and the ambience then takes it to 0.
  auto done = [left, ended = std::move(ended)] {
    if (--*left == 0 && ended) ended();
  };
  store_->image(art, ArtKind::hero, heroSize(), true, [done](const QImage&) { done(); });
  store_->ambience(art, [done](const ArtAmbience&) { done(); });
}

QImage ArtPictures::hero(const GameItem::Art& art) {
  return store_->cachedImage(art, ArtKind::hero, heroSize());
}

QImage ArtPictures::largestHero(const GameItem::Art& art) {
  return store_->cachedImage(art, ArtKind::hero);
}

std::shared_ptr<const BlurredArt> ArtPictures::blurred(const GameItem::Art& art) {
  const auto ambience = store_->cachedAmbience(art);
  if (!ambience || !ambience->blurred) return nullptr;
  // Keyed by the picture's address. The entry also holds the picture itself, so the address can't
  // be reused by another picture while the entry exists.
  const QImage* key = ambience->blurred.get();
  if (const auto found = blurred_.find(key); found != blurred_.end()) return found->second.second;
  // Past the ambience cache's size, older pictures are gone and their entries with them.
  if (blurred_.size() > ArtAmbienceCache::limit) blurred_.clear();
  auto made = std::make_shared<const BlurredArt>(*ambience->blurred);
  blurred_.emplace(key, std::make_pair(ambience->blurred, made));
  return made;
}

QImage ArtBlurSource::blurred(const GameItem::Art& art) {
  const auto ambience = store_->cachedAmbience(art);
  if (!ambience || !ambience->blurred) return {};
  return *ambience->blurred;
}

void ArtBlurSource::load(const GameItem::Art& art, std::function<void()> ended) {
  store_->ambience(art, [ended = std::move(ended)](const ArtAmbience&) {
    if (ended) ended();
  });
}

QImage ArtPictures::icon(const std::string& gameID) { return store_->cachedIcon(gameID); }

void ArtPictures::loadIcon(const std::string& gameID, std::function<void(bool)> ended) {
  store_->icon(gameID, [ended = std::move(ended)](QImage image) {
    if (ended) ended(!image.isNull());
  });
}

}  // namespace ombrel
