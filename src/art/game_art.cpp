/*
 * Draws a game's picture with a placeholder for when there is none, and a letter tile.
 * GameArtView::apply notes what is wanted and asks the store for it; until the answer comes,
 * shownImage finds what memory can offer. refresh and paintEvent both go by shownImage, so
 * placeholder and picture agree. loading_ is the last request made, loaded_ the one that image_
 * answers.
 */
#include "art/game_art.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBoundaryFinder>

#include "ui/kit/environment.h"
#include "ui/library/cover_pictures.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/tokens.h"

namespace ombrel {

GameArtView::GameArtView(std::shared_ptr<ArtStore> store, Placeholder placeholder, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), opacity_(new MotionValue(1, this)) {
  if (placeholder) placeholder_ = placeholder(this);
  if (placeholder_) placeholder_->setGeometry(rect());
  connect(opacity_, &MotionValue::valueChanged, this, [this] { update(); });
}

GameArtView::~GameArtView() = default;

ArtSize GameArtView::wantedSize(std::optional<QSizeF> shown, double scale, ArtContentMode mode) {
  if (!shown) return ArtSize::full();
  return ArtSize::of(shown->width(), shown->height(), scale, mode == ArtContentMode::fill);
}

double GameArtView::scale() const { return scale_.value_or(devicePixelRatioF()); }

ArtSize GameArtView::wantedSize() const { return wantedSize(shown_, scale(), mode_); }

void GameArtView::onPlaceholderDrawn(std::function<void(bool)> told) {
  told_ = std::move(told);
  // Forgetting the last value lets a new listener hear the present state at once, or on the next
  // show if the view is hidden.
  toldValue_.reset();
  refresh();
}

QImage GameArtView::shownImage() const {
  const Wanted wanted{art_, wantedSize()};
  const bool addressed = ArtAddress::url(art_, kind_).has_value();
  // The rule gets the view's own image, whether it is exactly what is wanted or at least of the
  // same art, and two memory lookups: at the wanted size and at any size.
  return ArtRule::shown(
      image_, loaded_ == wanted, loaded_ && loaded_->art == art_,
      [&] { return addressed ? store_->cachedImage(art_, kind_, wanted.size) : QImage(); },
      [&] { return addressed ? store_->cachedImage(art_, kind_) : QImage(); });
}

void GameArtView::apply(const GameItem::Art& art, ArtKind kind, ArtContentMode mode,
                        std::optional<QSizeF> shown) {
  art_ = art;
  kind_ = kind;
  mode_ = mode;
  shown_ = shown;
  const Wanted wanted{art_, wantedSize()};
  // Label art has no address: nothing to load.
  if (wanted != loading_ && ArtAddress::url(art_, kind_)) {
    // Not cleared when the load ends, so applying the same art and size again asks the store for
    // nothing, even after a null answer.
    loading_ = wanted;
    const bool hadPicture = !shownImage().isNull();
    // The store may answer after the view is destroyed; the QPointer is null by then.
    QPointer<GameArtView> self(this);
    store_->image(art_, kind_, wanted.size, true, [self, wanted, hadPicture](QImage image) {
      if (!self) return;
      // Kept even when the view moved on: the rule uses it as the same art's stand-in.
      self->image_ = std::move(image);
      self->loaded_ = wanted;
      if (!hadPicture && !self->image_.isNull() && self->loading_ == wanted) {
        self->opacity_->jumpTo(0);
        self->opacity_->animateTo(1, Motion::curve(ArtRule::fadeSeconds),
                                  Environment::of(self).reduceMotion());
      }
      self->refresh();
    });
  }
  refresh();
}

void GameArtView::refresh() {
  const bool placeholder = shownImage().isNull();
  if (placeholder_) placeholder_->setVisible(placeholder);
  if (told_ && isVisible() && toldValue_ != placeholder) {
    // Set before the call, so a listener that leads back into refresh is not told the same value
    // twice.
    toldValue_ = placeholder;
    told_(placeholder);
  }
  update();
}

void GameArtView::resizeEvent(QResizeEvent*) {
  if (placeholder_) placeholder_->setGeometry(rect());
}

void GameArtView::showEvent(QShowEvent*) { refresh(); }

void GameArtView::paintEvent(QPaintEvent*) {
  const QImage picture = shownImage();
  if (picture.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setOpacity(opacity_->value());
  // The picture is scaled to the widget's present size, whatever size was loaded, and centred.
  // Filling 200 by 200 with a 600 by 900 picture draws 200 by 300 from y = -50, and the clip cuts
  // 50 off at top and bottom.
  const QSizeF drawn = QSizeF(picture.size())
                           .scaled(size(), mode_ == ArtContentMode::fill ? Qt::KeepAspectRatioByExpanding
                                                                         : Qt::KeepAspectRatio);
  const QRectF target((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(),
                      drawn.height());
  painter.setClipRect(rect());
  painter.drawImage(target, picture);
}

GameItem::Art HeaderThumbnail::art(std::int64_t appID, bool showSteamArtwork) {
  if (showSteamArtwork && appID >= 1) return GameItem::Art::steam(appID);
  return GameItem::Art::label();
}

ArtLetter::ArtLetter(std::string title, QWidget* parent) : QWidget(parent), title_(std::move(title)) {
  // Clicks go through to the widget beneath the tile.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ArtLetter::setTitle(std::string title) {
  title_ = std::move(title);
  update();
}

QString ArtLetter::letter(const std::string& title) {
  const QString text = QString::fromStdString(title);
  if (text.isEmpty()) return {};
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  // A grapheme can span several UTF-16 units, such as a letter with a combining accent, and must
  // not be split. With no boundary found the result is -1, and the first unit is taken.
  const qsizetype end = graphemes.toNextBoundary();
  return text.left(end > 0 ? end : 1);
}

void ArtLetter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::canvasColor));
  const QString first = letter(title_);
  if (first.isEmpty()) return;
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(qFont(TextStep::headline.font()));
  painter.setPen(qColor(Brand::creamColor));
  painter.drawText(rect(), Qt::AlignCenter, first);
}

}  // namespace ombrel
