// The art store as the library window's widgets see it: cover pictures by box size, the
// backdrop's hero and blurred picture, and each art's tint. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "art/art_store.h"
#include "ui/library/backdrop.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/library/cover_pictures.h"

namespace ombrel {

class ArtPictures final : public CoverPictures, public BackdropArt {
 public:
  explicit ArtPictures(std::shared_ptr<ArtStore> store);

  QImage cover(const GameItem::Art& art, QSize pixels) override;
  QImage largestCover(const GameItem::Art& art) override;
  void loadCover(const GameItem::Art& art, QSize pixels, const void* owner,
                 std::function<void()> ended) override;
  std::optional<BrandColor> tint(const GameItem::Art& art) override;
  void loadTint(const GameItem::Art& art, std::function<void()> ended) override;
  void loadLogo(const GameItem::Art& art, std::function<void(std::optional<Logo>)> ended) override;
  QImage icon(const std::string& gameID) override;
  void loadIcon(const std::string& gameID, std::function<void(bool)> ended) override;

  bool heroInMemory(const GameItem::Art& art) override;
  void loadHero(const GameItem::Art& art, std::function<void()> ended) override;
  QImage hero(const GameItem::Art& art) override;
  QImage largestHero(const GameItem::Art& art) override;
  std::shared_ptr<const BlurredArt> blurred(const GameItem::Art& art) override;

  // The cover's size in the store's frames for a box of device pixels.
  static ArtSize coverSize(QSize pixels);
  // The backdrop's hero: the whole picture, the one memory entry every hero view shares.
  static ArtSize heroSize() { return ArtSize::full(); }
  // Colour of a tint for the interface.
  static BrandColor brandColor(const ArtTint& tint);

  ArtStore& store() { return *store_; }
  const std::shared_ptr<ArtStore>& storeHandle() const { return store_; }

 private:
  std::shared_ptr<ArtStore> store_;
  // Loads under way by address and size, with the owners waiting on each.
  std::map<std::pair<std::string, std::pair<int, int>>,
           std::vector<std::pair<const void*, std::function<void()>>>>
      pending_;
  // One BlurredArt per ambience picture, so the veil's memo keeps knowing it.
  std::map<const QImage*, std::pair<std::shared_ptr<const QImage>, std::shared_ptr<const BlurredArt>>>
      blurred_;
};

// The blurred art of sheets' art bands: the ambience's blurred picture, made once per hero.
class ArtBlurSource final : public PreblurredArt::Source {
 public:
  explicit ArtBlurSource(std::shared_ptr<ArtStore> store) : store_(std::move(store)) {}
  QImage blurred(const GameItem::Art& art) override;
  void load(const GameItem::Art& art, std::function<void()> ended) override;

 private:
  std::shared_ptr<ArtStore> store_;
};

}  // namespace ombrel
