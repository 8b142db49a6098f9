/*
 * Finds the picture for a game and paints it beside the title. `cached` looks only in memory,
 * while `load` asks the shared pictures to fetch, then looks in memory again through the same
 * helpers and passes on what it finds. The view holds one thumbnail or none, and its kind decides
 * both the size and the way it is painted.
 */
#include "ui/settings/game_settings_cover.h"

#include <QPainter>
#include <cmath>

#include "ui/kit/environment.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/tokens.h"
#include "ui/library/cover_pictures.h"

namespace ombrel {

namespace {

// The cover's room in device pixels, as the art asks for it.
QSize coverPixels(double scale) {
  // A scale that is zero, negative, infinite or not a number counts as 1. Sizes round up: at 1.1
  // the cover's 52.8 by 79.2 becomes 53 by 80.
  const double s = scale > 0 && std::isfinite(scale) ? scale : 1;
  return {static_cast<int>(std::ceil(GameSettingsThumbnail::coverWidth * s)),
          static_cast<int>(std::ceil(GameSettingsThumbnail::coverHeight * s))};
}

std::optional<GameSettingsThumbnail> coverIn(CoverPictures& pictures, const GameItem& game,
                                             double scale) {
  QImage image = pictures.cover(game.art, coverPixels(scale));
  // Any size held is better than none; painting scales it to the frame.
  if (image.isNull()) image = pictures.largestCover(game.art);
  if (image.isNull()) return std::nullopt;
  return GameSettingsThumbnail{GameSettingsThumbnail::Kind::cover, std::move(image)};
}

std::optional<GameSettingsThumbnail> iconIn(CoverPictures& pictures, const std::string& gameID) {
  QImage image = pictures.icon(gameID);
  if (image.isNull()) return std::nullopt;
  return GameSettingsThumbnail{GameSettingsThumbnail::Kind::icon, std::move(image)};
}

}  // namespace

std::optional<GameSettingsThumbnail> GameSettingsThumbnail::cached(const GameItem& game,
                                                                   double scale) {
  const std::shared_ptr<CoverPictures> pictures = CoverPictures::shared().get();
  if (!pictures) return std::nullopt;
  return coverIn(*pictures, game, scale);
}

void GameSettingsThumbnail::load(const GameItem& game, double scale, const void* owner,
                                 std::function<void(std::optional<GameSettingsThumbnail>)> done) {
  const std::shared_ptr<CoverPictures> pictures = CoverPictures::shared().get();
  // Without shared pictures the answer comes at once, before `load` returns.
  if (!pictures) {
    done(std::nullopt);
    return;
  }
  // The callback gets no image, so it reads the cover from memory. It holds `pictures` and copies
  // of the game and scale, which therefore last until the answer.
  pictures->loadCover(
      game.art, coverPixels(scale), owner,
      [pictures, game, scale, done = std::move(done)] {
        if (auto cover = coverIn(*pictures, game, scale)) return done(std::move(cover));
        // A store game without a cover shows none; a game the player added shows its icon.
        if (game.store) return done(std::nullopt);
        if (auto icon = iconIn(*pictures, game.id)) return done(std::move(icon));
        pictures->loadIcon(game.id, [pictures, id = game.id, done](bool found) {
          // Even after a load that reports success the icon is read from memory, and a null image
          // there still answers none.
          done(found ? iconIn(*pictures, id) : std::nullopt);
        });
      });
}

GameSettingsCover::GameSettingsCover(std::optional<GameSettingsThumbnail> thumbnail,
                                     QWidget* parent)
    : QWidget(parent), thumbnail_(std::move(thumbnail)) {
  setObjectName("gameSettingsCover");
  // Clicks on the picture go to what lies beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setVisible(thumbnail_.has_value());
}

void GameSettingsCover::setThumbnail(std::optional<GameSettingsThumbnail> thumbnail) {
  thumbnail_ = std::move(thumbnail);
  // Going from a cover to an icon changes the size from 48 by 72 to 44 by 44 while the view stays
  // visible, so the layout has to be told.
  updateGeometry();
  setVisible(thumbnail_.has_value());
  update();
}

QSize GameSettingsCover::sizeHint() const {
  if (!thumbnail_) return {0, 0};
  if (thumbnail_->kind == GameSettingsThumbnail::Kind::icon)
    return {static_cast<int>(GameSettingsThumbnail::iconSide),
            static_cast<int>(GameSettingsThumbnail::iconSide)};
  return {static_cast<int>(GameSettingsThumbnail::coverWidth),
          static_cast<int>(GameSettingsThumbnail::coverHeight)};
}

void GameSettingsCover::paintEvent(QPaintEvent*) {
  if (!thumbnail_ || thumbnail_->image.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Taken from the size hint, not the widget's real size, so the picture keeps its measure if the
  // layout gives more room.
  const QRectF frame(QPointF(0, 0), QSizeF(sizeHint()));
  const QImage& image = thumbnail_->image;
  if (thumbnail_->kind == GameSettingsThumbnail::Kind::icon) {
    // The smaller ratio fits the whole icon without stretching it: 256 by 128 is drawn 44 by 22,
    // centred with 11 free above and below. The null test above rules out dividing by zero.
    const double fit = std::min(frame.width() / image.width(), frame.height() / image.height());
    const QSizeF drawn(image.width() * fit, image.height() * fit);
    painter.drawImage(QRectF(frame.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn),
                      image);
    return;
  }
  const KitShape shape = KitShape::rounded(frame, Radius::s);
  // The shadow comes before the clip, which would cut off what falls outside the shape.
  paintElevation(painter, Elevation::cover, shape);
  painter.save();
  painter.setClipPath(shape.path());
  CoverPicture::paintFilled(painter, frame, image);
  painter.restore();
  const bool highContrast = Environment::of(this).highContrast();
  // Painted last and with the clip lifted, so the picture doesn't cover the border.
  paintShape(painter, shape,
             ShapeLook::of(Qt::transparent, qColor(Color::hairline(true, highContrast))));
}

}  // namespace ombrel
