/*
 * Paints the backdrop from a cached picture: the tilted wall of covers is rendered once into a
 * pixmap, and each paint draws that pixmap under the drift's current transform, then lays the
 * fades and the glow over it. Covers arrive by callback, and no wall is drawn before the first
 * answer. Changes of page, window, power-saver or environment state lead to applyDrift, which runs
 * or pauses the clock and the redraw ticker together. New games, new covers and a resize drop the
 * pixmap, and the next paint builds it again.
 */
#include "ui/onboarding/onboarding_stage.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QThread>
#include <QWindow>
#include <cmath>
#include <memory>

#include "platform/idle_time.h"
#include "ui/kit/environment.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/tokens.h"
#include "ui/library/cover_tile.h"
#include "ui/onboarding/onboarding_wall_art.h"

namespace ombrel {


OnboardingStage::OnboardingStage(QWidget* parent)
    : QWidget(parent), now_([] { return Date::now(); }), reveal_(new MotionValue(0, this)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setAccessibleName(QString());
  // About 30 redraws a second. The pose comes from the clock and not from counting ticks, so a
  // late tick makes the drift skip ahead instead of slowing it.
  ticker_.setInterval(33);
  QObject::connect(&ticker_, &QTimer::timeout, this, [this] { update(); });
  QObject::connect(reveal_, &MotionValue::valueChanged, this, [this] { update(); });
  if (!Environment::of(parent).demoScene())
    setPowerSaverWatch(std::make_shared<PowerProfilesWatch>());
}

OnboardingStage::~OnboardingStage() {
  if (powerSaver_) powerSaver_->stop();
}

void OnboardingStage::setPowerSaverWatch(std::shared_ptr<PowerSaverWatch> watch) {
  if (powerSaver_) powerSaver_->stop();
  powerSaver_ = std::move(watch);
  // Without a watch nothing would report the end of power saving, so an earlier "on" is cleared
  // here.
  if (!powerSaver_) return setLowPower(false);
  // Answers may come on another thread; stop() in the destructor keeps them from outliving
  // the stage.
  powerSaver_->start([this](bool on) {
    // setLowPower touches the ticker and the widget, which belong to the stage's thread, so an
    // answer from another thread is queued to it.
    if (QThread::currentThread() == thread()) return setLowPower(on);
    QMetaObject::invokeMethod(this, [this, on] { setLowPower(on); }, Qt::QueuedConnection);
  });
}

void OnboardingStage::setLowPower(bool on) {
  if (on == lowPower_) return;
  lowPower_ = on;
  applyDrift();
}

void OnboardingStage::setClock(std::function<Date()> now) { now_ = std::move(now); }

void OnboardingStage::setGames(const GameList& games) {
  std::vector<GameItem> chosen = OnboardingWall::choose(games);
  // An unchanged wall returns early only once covers have arrived. Before that the call goes on,
  // and loadCovers itself skips a request it has already made.
  if (chosen == wall_ && covers_) return;
  wall_ = std::move(chosen);
  wallPicture_ = {};
  loadCovers();
  update();
}

void OnboardingStage::setStepAllowsDrift(bool allows) {
  if (allows == stepAllowsDrift_) return;
  stepAllowsDrift_ = allows;
  applyDrift();
}

bool OnboardingStage::isDrifting() const {
  const Environment environment = Environment::of(this);
  return OnboardingStageRules::isDrifting(stepAllowsDrift_, environment.reduceMotion(),
                                          environment.demoScene(), windowShown_, lowPower_);
}

void OnboardingStage::setWindowShown(bool shown) {
  if (shown == windowShown_) return;
  windowShown_ = shown;
  applyDrift();
}

WallArtKey OnboardingStage::artKey() const {
  WallArtKey key;
  for (const GameItem& game : wall_) key.games.push_back(game.id);
  // The scale is part of the key, so the same games on a display of another scale count as a new
  // load.
  key.scale = devicePixelRatioF();
  return key;
}

void OnboardingStage::applyDrift() {
  // Only the paused clock holds the pose; the ticker just redraws it.
  const bool running = isDrifting() && isVisible();
  clock_.set(running, now_());
  if (running)
    ticker_.start();
  else
    ticker_.stop();
  update();
}

void OnboardingStage::loadCovers() {
  const WallArtKey key = artKey();
  if (loaded_ == key) return;
  // Noted when the load is asked for, not when it ends, so the same covers are not requested twice
  // while a load is under way.
  loaded_ = key;
  // Each load carries its own number. If load 2 starts while load 1 is still running, generation_
  // is 2 and the late answer of load 1 is dropped.
  const int generation = ++generation_;
  // Only covers already on this computer; the last load's stay until this one ends.
  QPointer<OnboardingStage> self(this);
  OnboardingWallArt::shared().get()->covers(wall_, OnboardingWallLayout::tile, key.scale,
                                            [self, generation](OnboardingWallArt::Covers found) {
                                              if (self && self->generation_ == generation)
                                                self->takeCovers(std::move(found));
                                            });
}

void OnboardingStage::takeCovers(std::map<std::string, QImage> found) {
  const Environment environment = Environment::of(this);
  const bool still = environment.reduceMotion() || environment.demoScene();
  // Read before covers_ is assigned below. Only the first covers fade in; later ones replace them
  // at the opacity already reached.
  const bool first = !covers_;
  covers_ = std::move(found);
  wallPicture_ = {};
  if (first) {
    if (still)
      reveal_->jumpTo(1);
    else
      reveal_->animateTo(1, Motion::crossfade, false);
  }
  applyDrift();
}

// Needs a wall with at least one game, since every cell looks one up; paintWall returns before
// this on an empty wall.
void OnboardingStage::renderWall() {
  // Sized in device pixels: a 1000 by 700 stage at ratio 2 gets a 2000 by 1400 pixmap, while the
  // painter goes on working in logical units.
  const QSize pixels = size() * devicePixelRatioF();
  wallPicture_ = QPixmap(pixels);
  wallPicture_.setDevicePixelRatio(devicePixelRatioF());
  wallPicture_.fill(Qt::transparent);
  QPainter painter(&wallPicture_);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const OnboardingWallLayout layout{QSizeF(size())};
  const QSizeF content = layout.contentSize();
  // The steps apply to a point in reverse order: it is shifted by half the content, turned, then
  // moved to the layout's centre. That turns the wall about its own middle and not about its
  // corner.
  painter.translate(layout.center());
  painter.rotate(OnboardingWallLayout::tiltDegrees);
  painter.translate(-content.width() / 2, -content.height() / 2);
  const int count = int(wall_.size());
  const QSizeF tile = OnboardingWallLayout::tile;
  for (int column = 0; column < layout.columns(); ++column) {
    const double x = column * (tile.width() + OnboardingWallLayout::gap);
    // The offsets repeat every four columns and stagger the tiles. Column 5 uses entry 1: x is 5 *
    // 188 = 940, and its row 2 starts at -90 + 2 * 273 = 456.
    const double offset = OnboardingWallLayout::columnOffsets[column % 4];
    for (int row = 0; row < layout.rows(); ++row) {
      const GameItem& game = wall_[OnboardingWallLayout::index(column, row, count)];
      const QRectF frame(x, offset + row * (tile.height() + OnboardingWallLayout::gap),
                         tile.width(), tile.height());
      QPainterPath clip;
      clip.addRoundedRect(frame, Radius::s, Radius::s);
      painter.save();
      painter.setClipPath(clip);
      const QImage* cover = nullptr;
      if (covers_)
        if (auto found = covers_->find(game.id); found != covers_->end()) cover = &found->second;
      if (cover) {
        const QImage& image = *cover;
        // Filled: the picture keeps its shape and its overflow is cut by the tile.
        const double scale =
            std::max(frame.width() / image.width(), frame.height() / image.height());
        // A 600 by 600 picture in the 170 by 255 tile takes the larger scale, 0.425, and is drawn
        // 255 by 255, losing 42.5 on the left and on the right.
        const QSizeF drawn(image.width() * scale, image.height() * scale);
        painter.drawImage(QRectF(frame.center().x() - drawn.width() / 2,
                                 frame.center().y() - drawn.height() / 2, drawn.width(),
                                 drawn.height()),
                          image);
      } else {
        LabelCover::paint(painter, frame, game);
      }
      painter.restore();
    }
  }
}

void OnboardingStage::paintWall(QPainter& painter) {
  if (!covers_ || wall_.empty()) return;
  // The size test also catches a changed device pixel ratio, which can come without a resize.
  if (wallPicture_.isNull() || wallPicture_.size() != size() * devicePixelRatioF()) renderWall();
  painter.save();
  painter.setOpacity(reveal_->value());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setTransform(OnboardingDrift::transform(clock_.phase(now_()), QSizeF(size())));
  painter.drawPixmap(0, 0, wallPicture_);
  painter.restore();
}

void OnboardingStage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const double w = width();
  const double h = height();
  const bool highContrast = Environment::of(this).highContrast();
  painter.fillRect(rect(), qColor(Brand::canvasColor));
  paintWall(painter);

  // The fades: solid under the page column, then fading into the wall.
  const double edge = OnboardingWallLayout::pageEdge;
  const double fade = OnboardingWallLayout::fadeWidth;
  const double end = OnboardingStageRules::fadeEnd(highContrast);
  painter.fillRect(QRectF(0, 0, edge, h), qColor(Brand::canvasColor));
  QLinearGradient across(edge, 0, edge + fade, 0);
  across.setColorAt(0, qColor(Brand::canvasColor, 1));
  across.setColorAt(0.45, qColor(Brand::canvasColor, 0.66));
  across.setColorAt(1, qColor(Brand::canvasColor, end));
  painter.fillRect(QRectF(edge, 0, fade, h), across);
  // Only a stage wider than 716 + 260 = 976 has this last strip; at 1200 it is 224 wide. It starts
  // at the opacity where the fade before it ended, so no seam shows.
  if (w > edge + fade) {
    QLinearGradient rest(edge + fade, 0, w, 0);
    rest.setColorAt(0, qColor(Brand::canvasColor, end));
    rest.setColorAt(1, qColor(Brand::canvasColor, end - 0.1));
    painter.fillRect(QRectF(edge + fade, 0, w - edge - fade, h), rest);
  }
  QLinearGradient top(0, 0, 0, 140);
  top.setColorAt(0, qColor(Brand::canvasColor, 0.7));
  top.setColorAt(1, qColor(Brand::canvasColor, 0));
  painter.fillRect(QRectF(0, 0, w, 140), top);
  const double bottomHeight = 0.34 * h;
  QLinearGradient bottom(0, h - bottomHeight, 0, h);
  bottom.setColorAt(0, qColor(Brand::canvasColor, 0));
  bottom.setColorAt(1, qColor(Brand::canvasColor, 0.92));
  painter.fillRect(QRectF(0, h - bottomHeight, w, bottomHeight), bottom);

  if (!highContrast) {
    // The glow is an ellipse: a circular gradient drawn under a vertical squeeze.
    const QRectF glow = OnboardingStageRules::glowRect(QSizeF(size()));
    // Only the size of glowRect is used here; the glow's left end sits on the page edge.
    const QPointF centre(edge + glow.width() / 2, 0.58 * h);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(centre);
    const double squeeze = glow.height() / glow.width();
    painter.scale(1, squeeze);
    QRadialGradient light(QPointF(0, 0), glow.width() / 2);
    light.setColorAt(0, qColor(Brand::garnetLitColor, 0.3));
    light.setColorAt(1, qColor(Brand::garnetLitColor, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(light);
    // The square becomes the ellipse's bounding box under the squeeze. The gradient is fully
    // transparent at its radius, so the corners add nothing.
    painter.drawRect(QRectF(-glow.width() / 2, -glow.width() / 2, glow.width(), glow.width()));
    painter.restore();
  }
}

void OnboardingStage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  wallPicture_ = {};
}

void OnboardingStage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The stage may have moved to another window since it was last shown, so the filter follows it
  // there.
  if (QWidget* top = window(); top != watchedWindow_) {
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = top;
    if (top) top->installEventFilter(this);
  }
  // Catches a display scale that changed since the last load.
  if (!loaded_ || *loaded_ != artKey()) loadCovers();
  // Queued so that the window's state is read after this show event, when the window may have
  // become active.
  QMetaObject::invokeMethod(this, [this] { reportWindow(); }, Qt::QueuedConnection);
  applyDrift();
}

void OnboardingStage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Nobody sees a hidden stage: the clock pauses and the ticker stops.
  clock_.set(false, now_());
  ticker_.stop();
}

bool OnboardingStage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_) {
    switch (event->type()) {
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
      case QEvent::WindowStateChange:
      case QEvent::Show:
      case QEvent::Hide:
        reportWindow();
        break;
      default:
        break;
    }
  }
  // The filter only listens: the event still goes on to the window.
  return QWidget::eventFilter(watched, event);
}

bool OnboardingStage::event(QEvent* event) {
  // Besides the drift this repaints, which a change of contrast needs even when the drift stays as
  // it was.
  if (event->type() == Environment::changedEvent()) applyDrift();
  return QWidget::event(event);
}

void OnboardingStage::reportWindow() {
  QWidget* top = window();
  if (!top) {
    setWindowShown(false);
    return;
  }
  // A window that is visible but not active counts as not shown, so the drift pauses when the
  // player turns to another window.
  setWindowShown(top->isVisible() && top->isActiveWindow() && !top->isMinimized());
}

}  // namespace ombrel
