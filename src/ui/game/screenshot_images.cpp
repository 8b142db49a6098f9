/*
 * Turns a screenshot's file into a picture and paints it. A request first looks at the demo loader
 * and the memory cache, then joins a running decode with the same key, and failing both starts one
 * through the decoder. The decoder's work gets copies of what it needs and posts its result back
 * through deliver, after which the cache is filled and the waiting callers are answered.
 * ScreenshotImage sits on top: it paints what is cached, asks for its wanted quality on first show
 * and fades the answer in.
 */
#include "ui/game/screenshot_images.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/kit/environment.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

// Hands the work to the main thread: the given way, else Qt's event loop.
void deliver(const ScreenshotImages::Post& post, std::function<void()> work) {
  if (post) return post(std::move(work));
  // Queued even when called on the main thread, so the work never runs inside the call that posts
  // it.
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

QImage decodeWith(const ScreenshotDecoder& decoder, const std::filesystem::path& url,
                  int maxPixelSize) {
  // Looked at before the decoder opens anything, so a folder or a link gives a null image, just as
  // a broken picture does.
  if (!SteamScreenshots::isRegularFile(url)) return {};
  return decoder.decode(url, maxPixelSize);
}

// The first file of the list that gives a picture.
QImage decodeFirst(const ScreenshotDecoder& decoder, const std::vector<std::filesystem::path>& files,
                   int maxPixelSize) {
  for (const std::filesystem::path& file : files) {
    QImage image = decodeWith(decoder, file, maxPixelSize);
    if (!image.isNull()) return image;
  }
  return {};
}

}  // namespace

std::string_view ScreenshotImages::rawValue(Quality quality) {
  switch (quality) {
    case Quality::small:
      return "small";
    case Quality::grid:
      return "grid";
    case Quality::full:
      return "full";
  }
  return "small";
}

std::optional<ScreenshotImages::Quality> ScreenshotImages::fromRaw(std::string_view raw) {
  for (Quality quality : {Quality::small, Quality::grid, Quality::full})
    if (rawValue(quality) == raw) return quality;
  return std::nullopt;
}

int ScreenshotImages::maxPixelSize(Quality quality) {
  switch (quality) {
    case Quality::small:
      return 240;
    case Quality::grid:
      return 400;
    case Quality::full:
      return 2560;
  }
  return 240;
}

ScreenshotDecoder::Priority ScreenshotImages::priority(Quality quality) {
  return quality == Quality::full ? ScreenshotDecoder::Priority::userInitiated
                                  : ScreenshotDecoder::Priority::utility;
}

ScreenshotImages::ScreenshotImages(std::shared_ptr<ScreenshotDecoder> decoder, Post post)
    : decoder_(std::move(decoder)),
      post_(std::move(post)),
      memory_(std::make_shared<QCache<QString, QImage>>(costLimit)),
      inFlight_(std::make_shared<std::map<QString, std::vector<Done>>>()) {}

ScreenshotImages::~ScreenshotImages() = default;

Shared<ScreenshotImages>& ScreenshotImages::sharedHolder() {
  static Shared<ScreenshotImages> holder([] { return std::make_shared<ScreenshotImages>(); });
  return holder;
}

std::shared_ptr<ScreenshotImages> ScreenshotImages::shared() { return sharedHolder().get(); }

void ScreenshotImages::setDemo(DemoLoader demo) { demo_ = std::move(demo); }

QString ScreenshotImages::key(const std::filesystem::path& url, Quality quality) {
  return QString::fromUtf8(rawValue(quality).data(), static_cast<qsizetype>(rawValue(quality).size())) +
         QLatin1Char(':') + QString::fromStdString(url.string());
}

qsizetype ScreenshotImages::cost(const QImage& image) {
  // Widened before multiplying. A 2560 × 1440 picture costs 14,745,600, so costLimit has room for
  // eleven of them.
  return static_cast<qsizetype>(image.width()) * image.height() * 4;
}

std::vector<std::filesystem::path> ScreenshotImages::candidates(const SteamScreenshot& shot,
                                                                Quality quality) {
  std::vector<std::filesystem::path> files;
  // For the smallest size the thumbnail is tried first; for the others it is the fallback when the
  // screenshot's own file gives no picture.
  if (quality == Quality::small && shot.thumbnail) files.push_back(*shot.thumbnail);
  files.push_back(shot.url);
  if (quality != Quality::small && shot.thumbnail) files.push_back(*shot.thumbnail);
  return files;
}

std::shared_ptr<ScreenshotDecoder> ScreenshotImages::decoder() const {
  return decoder_ ? decoder_ : ScreenshotDecoder::shared().get();
}

QImage ScreenshotImages::cached(const std::filesystem::path& url, Quality quality) const {
  if (demo_) {
    if (std::optional<QImage> picture = demo_(url); picture && !picture->isNull()) return *picture;
  }
  // The copy shares its pixels with the cached image and stays valid when the cache drops its own.
  if (const QImage* held = memory_->object(key(url, quality))) return *held;
  return {};
}

QImage ScreenshotImages::decode(const std::filesystem::path& url, int maxPixelSize) const {
  return decodeWith(*decoder(), url, maxPixelSize);
}

void ScreenshotImages::image(const SteamScreenshot& shot, Quality quality, Done done) {
  // A held picture is handed over before image returns, so callers must be ready for done to run
  // inside their own call.
  if (QImage held = cached(shot.url, quality); !held.isNull()) {
    if (done) done(std::move(held));
    return;
  }
  const QString name = key(shot.url, quality);
  if (auto running = inFlight_->find(name); running != inFlight_->end()) {
    running->second.push_back(std::move(done));
    return;
  }
  (*inFlight_)[name].push_back(std::move(done));
  // Weak, so a decode that ends after this object has gone finds no list and calls nobody.
  const std::weak_ptr<std::map<QString, std::vector<Done>>> waiting = inFlight_;
  const std::weak_ptr<QCache<QString, QImage>> memory = memory_;
  Post poster = post_;
  auto finish = [waiting, memory, name](QImage image) {
    const auto callers = waiting.lock();
    if (!callers) return;
    // The callers are taken out and the entry erased before any of them runs: a callback that asks
    // for the same picture again then meets the cache or starts a new decode, and does not change
    // the list being walked.
    std::vector<Done> waiters;
    if (auto found = callers->find(name); found != callers->end()) {
      waiters = std::move(found->second);
      callers->erase(found);
    }
    // A null result is not kept, so a later request tries the files again. The cache owns the new
    // image and deletes it at once if its cost alone exceeds the limit.
    if (const auto cache = memory.lock(); cache && !image.isNull())
      cache->insert(name, new QImage(image), cost(image));
    for (Done& call : waiters)
      if (call) call(image);
  };
  // The files, the size and the poster are captured by value, so the work touches no member of
  // this object.
  decoder()->run(priority(quality), [files = candidates(shot, quality),
                                     bound = maxPixelSize(quality), poster,
                                     finish](const ScreenshotDecoder& decoding) {
    QImage image = decodeFirst(decoding, files, bound);
    deliver(poster, [finish, image = std::move(image)]() mutable { finish(std::move(image)); });
  });
}

void ScreenshotImages::unscaledImage(const std::filesystem::path& url, Done done) {
  if (demo_) {
    if (std::optional<QImage> picture = demo_(url); picture && !picture->isNull()) {
      if (done) done(std::move(*picture));
      return;
    }
  }
  Post poster = post_;
  decoder()->run(ScreenshotDecoder::Priority::userInitiated,
                 [url, poster, done = std::move(done)](const ScreenshotDecoder& decoding) {
    // No thumbnail stands in here: the answer is either the screenshot's own file or a null image.
    QImage image = SteamScreenshots::isRegularFile(url) ? decoding.whole(url) : QImage();
    deliver(poster, [done, image = std::move(image)]() mutable {
      if (done) done(std::move(image));
    });
  });
}

ScreenshotImage::ScreenshotImage(SteamScreenshot shot, Options options, QWidget* parent,
                                 std::shared_ptr<ScreenshotImages> images)
    : QWidget(parent),
      shot_(std::move(shot)),
      options_(options),
      images_(images ? std::move(images) : ScreenshotImages::shared()),
      fade_(new MotionValue(1, this)) {
  // Clicks go through to whatever widget lies beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  image_ = images_->cached(shot_.url, options_.quality);
  if (image_.isNull() && options_.placeholder)
    image_ = images_->cached(shot_.url, *options_.placeholder);
  connect(fade_, &MotionValue::valueChanged, this, [this] { update(); });
}

ScreenshotImage::~ScreenshotImage() = default;

void ScreenshotImage::setShot(SteamScreenshot shot) {
  if (shot == shot_) return;
  shot_ = std::move(shot);
  // Before the first show nothing is loaded; showEvent then asks for the shot held at that time.
  if (shown_) load();
}

void ScreenshotImage::setOpacity(double opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
}

void ScreenshotImage::setRim(std::optional<QColor> rim) {
  if (rim == rim_) return;
  rim_ = rim;
  update();
}

void ScreenshotImage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  load();
}

void ScreenshotImage::load() {
  const std::uint64_t asked = ++generation_;
  QPointer<ScreenshotImage> self(this);
  images_->image(shot_, options_.quality, [self, asked](QImage image) {
    // A view that went, or moved on to another screenshot, takes nothing.
    if (!self || self->generation_ != asked) return;
    self->arrived(image);
  });
}

void ScreenshotImage::arrived(const QImage& image) {
  // A failed load keeps what is shown.
  if (image.isNull() || image.cacheKey() == image_.cacheKey()) return;
  previous_ = image_;
  image_ = image;
  fade_->jumpTo(0);
  fade_->animateTo(1, Motion::standard, Environment::of(this).reduceMotion());
  update();
}

namespace {

// Scales by the smaller ratio to fit and by the larger to fill, then centres. A 1600 × 900 picture
// in a 160 × 100 frame has the ratios 0.1 and 0.111: fitted, it is drawn 160 × 90 with 5 left free
// above and below; filling, it is about 178 × 100 and the clip cuts its sides.
void drawPicture(QPainter& painter, const QRectF& frame, const QImage& picture, bool fit) {
  if (picture.isNull() || frame.isEmpty()) return;
  const double sx = frame.width() / picture.width();
  const double sy = frame.height() / picture.height();
  const double scale = fit ? std::min(sx, sy) : std::max(sx, sy);
  const QSizeF drawn(picture.width() * scale, picture.height() * scale);
  const QRectF target(frame.center().x() - drawn.width() / 2,
                      frame.center().y() - drawn.height() / 2, drawn.width(), drawn.height());
  painter.drawImage(target, picture);
}

}  // namespace

void ScreenshotImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), options_.radius, options_.radius);
  if (options_.radius > 0)
    painter.setClipPath(shape);
  else
    painter.setClipRect(rect());
  painter.setOpacity(opacity_);
  if (options_.backdrop) painter.fillRect(rect(), qColor(*options_.backdrop));
  const double shown = fade_->value();
  // The old picture stays at full strength underneath while the new one gains opacity over it, so
  // the backdrop does not shine through halfway.
  if (shown < 1 && !previous_.isNull()) drawPicture(painter, rect(), previous_, options_.fit);
  painter.setOpacity(opacity_ * shown);
  drawPicture(painter, rect(), image_, options_.fit);
  if (!rim_) return;
  painter.setOpacity(opacity_);
  painter.setClipping(false);
  QPainterPath inner;
  // Half a point in from each edge, so a line one point wide covers the outermost point and
  // nothing outside; the corner radius shrinks by the same half to stay parallel.
  const QRectF line = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  inner.addRoundedRect(line, std::max(0.0, options_.radius - 0.5),
                       std::max(0.0, options_.radius - 0.5));
  painter.setPen(QPen(*rim_, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(inner);
}

}  // namespace ombrel
