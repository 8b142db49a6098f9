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
#include <string>
#include <variant>

#include "base/brand.h"
#include "core/game_item.h"
#include "platform/shared.h"
#include "ui/kit/motion_value.h"

namespace ombrel {

class CoverPictures {
 public:
  virtual ~CoverPictures() = default;

  // The cover picture in memory for a box of this many device pixels; null while none.
  virtual QImage cover(const GameItem::Art& art, QSize pixels) = 0;
  // The largest cover picture of the art in memory, whatever box it was loaded for.
  virtual QImage largestCover(const GameItem::Art& art) {
    (void)art;
    return {};
  }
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

  // The icon of a game added by the player (by its id), in memory; null while none.
  virtual QImage icon(const std::string& gameID) {
    (void)gameID;
    return {};
  }
  // Loads it; `ended` runs on the main thread with whether one was found.
  virtual void loadIcon(const std::string& gameID, std::function<void(bool)> ended) {
    (void)gameID;
    if (ended) ended(false);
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

}  // namespace CoverPicture

// The rule every art view draws its picture by, first match wins: the picture it loaded when
// that was for the size wanted now; memory's for that size; the one it loaded of the same art
// at another size; the largest memory holds of the art; else none, and the placeholder shows.
// So a view that comes into sight, changes size or scrolls back shows a picture at once, and a
// sharper one replaces it when it arrives. Memory is asked only as far as the rule gets.
namespace ArtRule {
template <class AtSize, class Largest>
QImage shown(const QImage& loaded, bool loadedIsWanted, bool loadedIsSameArt, AtSize&& atSize,
             Largest&& largest) {
  if (loadedIsWanted && !loaded.isNull()) return loaded;
  if (QImage held = atSize(); !held.isNull()) return held;
  if (loadedIsSameArt && !loaded.isNull()) return loaded;
  return largest();
}
// How long a picture takes to fade in over the placeholder it replaces.
inline constexpr double fadeSeconds = 0.3;
}  // namespace ArtRule

// What a painted cover keeps of its picture: the last one it loaded and what for, the load
// under way, and the fade of a picture that replaced the label art. A cover that goes away
// takes it along; a load that ends after that is dropped.
class CoverArt {
 public:
  CoverArt() = default;
  CoverArt(const CoverArt&) = delete;
  CoverArt& operator=(const CoverArt&) = delete;

  // The picture to draw for `art` in a box of `points` at `scale`; null for the label art.
  // Starts the load of that size once; `repaint` runs when it ends and while the picture fades.
  QImage picture(const GameItem::Art& art, QSizeF points, double scale, bool reduceMotion,
                 std::function<void()> repaint) {
    if (std::holds_alternative<GameItem::Art::Label>(art.value)) return {};
    const Wanted wanted{art, QSize(static_cast<int>(std::ceil(points.width() * scale)),
                                   static_cast<int>(std::ceil(points.height() * scale)))};
    const auto pictures = CoverPictures::shared().get();
    if (loading_ != wanted) {
      // Memory holds the very size: a load would only hand the same picture back.
      if (QImage held = pictures->cover(art, wanted.pixels); !held.isNull()) {
        image_ = held;
        loaded_ = loading_ = wanted;
        return held;
      }
    }
    QImage shown = pick(*pictures, wanted);
    if (loading_ != wanted) {
      loading_ = wanted;
      repaint_ = std::move(repaint);
      const bool hadPicture = !shown.isNull();
      const std::weak_ptr<int> alive = life_;
      pictures->loadCover(art, wanted.pixels, this,
                          [this, alive, wanted, hadPicture, reduceMotion] {
                            if (alive.expired()) return;
                            arrived(wanted, hadPicture, reduceMotion);
                          });
    }
    return shown;
  }
  // How far the picture has faded in over the label art, 0 to 1.
  double opacity() const { return fade_ ? fade_->value() : 1; }
  MotionValue* fade() const { return fade_.get(); }

 private:
  struct Wanted {
    GameItem::Art art;
    QSize pixels;
    bool operator==(const Wanted&) const = default;
  };

  QImage pick(CoverPictures& pictures, const Wanted& wanted) const {
    return ArtRule::shown(
        image_, loaded_ == wanted, loaded_ && loaded_->art == wanted.art,
        [&] { return pictures.cover(wanted.art, wanted.pixels); },
        [&] { return pictures.largestCover(wanted.art); });
  }

  void arrived(const Wanted& wanted, bool hadPicture, bool reduceMotion) {
    // Kept even when the cover moved on: the rule uses it as the same art's stand-in.
    image_ = CoverPictures::shared().get()->cover(wanted.art, wanted.pixels);
    loaded_ = wanted;
    if (!hadPicture && !image_.isNull() && loading_ == wanted && !reduceMotion) {
      if (!fade_) {
        fade_ = std::make_unique<MotionValue>(1);
        QObject::connect(fade_.get(), &MotionValue::valueChanged, [this] {
          if (repaint_) repaint_();
        });
      }
      fade_->jumpTo(0);
      fade_->animateTo(1, Motion::curve(ArtRule::fadeSeconds), false);
    }
    if (repaint_) repaint_();
  }

  QImage image_;
  std::optional<Wanted> loaded_;
  std::optional<Wanted> loading_;
  std::function<void()> repaint_;
  std::unique_ptr<MotionValue> fade_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace ombrel
