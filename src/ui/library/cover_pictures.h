// Where the covers get their pictures: the artwork hands out what it holds in memory at once
// and loads the rest in the background. The artwork implements it; the app sets it in. The
// default has no pictures, so covers draw their labels.
#pragma once

#include <QImage>
#include <QPainter>
#include <QSize>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "base/brand.h"
#include "core/game_item.h"
#include "platform/shared.h"

namespace ombrel {

class CoverPictures {
 public:
  virtual ~CoverPictures() = default;

  // The cover picture in memory for a box of this many device pixels; null while none.
  virtual QImage cover(const GameItem::Art& art, QSize pixels) = 0;
  // Loads it; `ended` runs on the main thread once the load is over, whatever it found. One
  // `ended` per owner and picture is kept however often an owner asks while it loads.
  virtual void loadCover(const GameItem::Art& art, QSize pixels, const void* owner,
                         std::function<void()> ended) = 0;
  // The art's tint when it is known; none for art without a picture or not measured yet.
  virtual std::optional<BrandColor> tint(const GameItem::Art& art) = 0;
  virtual void loadTint(const GameItem::Art& art, std::function<void()> ended) = 0;

  // A game's logo with its transparent margins cut away, the mean luminance (0 to 1) of its
  // opaque pixels and its width over its height.
  struct Logo {
    QImage image;
    double brightness = 1;
    double aspect = 1;
  };
  // Loads the logo whole; `ended` runs on the main thread, with none when there is none.
  virtual void loadLogo(const GameItem::Art& art, std::function<void(std::optional<Logo>)> ended) {
    (void)art;
    if (ended) ended(std::nullopt);
  }

  static Shared<CoverPictures>& shared();
};

class NoCoverPictures final : public CoverPictures {
 public:
  QImage cover(const GameItem::Art&, QSize) override { return {}; }
  void loadCover(const GameItem::Art&, QSize, const void*, std::function<void()>) override {}
  std::optional<BrandColor> tint(const GameItem::Art&) override { return std::nullopt; }
  void loadTint(const GameItem::Art&, std::function<void()>) override {}
};

// Header only, so the library's listed widget sources need no new entry.

inline Shared<CoverPictures>& CoverPictures::shared() {
  static Shared<CoverPictures> holder([] { return std::make_shared<NoCoverPictures>(); });
  return holder;
}

namespace CoverPicture {

// The picture scaled to cover `art` whole, centred; the painter clips.
inline void paintFilled(QPainter& painter, const QRectF& art, const QImage& picture) {
  if (picture.isNull() || art.isEmpty()) return;
  const double scale = std::max(art.width() / picture.width(), art.height() / picture.height());
  const QSizeF drawn(picture.width() * scale, picture.height() * scale);
  const QRectF target(art.center().x() - drawn.width() / 2, art.center().y() - drawn.height() / 2,
                      drawn.width(), drawn.height());
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, picture);
  painter.restore();
}

// The picture for `art` as the painter draws it, starting a load (whose end calls `loaded`)
// when none is in memory yet; null while there is none.
inline QImage forArt(const GameItem::Art& art, QSizeF points, double scale, const void* owner,
                     const std::function<void()>& loaded) {
  if (std::holds_alternative<GameItem::Art::Label>(art.value)) return {};
  const QSize pixels(static_cast<int>(std::ceil(points.width() * scale)),
                     static_cast<int>(std::ceil(points.height() * scale)));
  const auto pictures = CoverPictures::shared().get();
  QImage picture = pictures->cover(art, pixels);
  if (picture.isNull()) pictures->loadCover(art, pixels, owner, loaded);
  return picture;
}

}  // namespace CoverPicture

}  // namespace ombrel
