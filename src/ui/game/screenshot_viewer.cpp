/*
 * Shows one screenshot of a list at a time in a sheet, with stepping, copying and revealing in the
 * file manager. index_ is the state the rest follows: step changes it, swaps in a new
 * ScreenshotImage, starts the slide, then calls restate to bring the texts, arrows and copy button
 * into line and prefetch to load the neighbours. present puts the viewer into a dimming overlay on
 * the host's window, and the dismiss call takes both down. With an empty list the sheet stays
 * blank, and stepping, copying and revealing do nothing.
 */
#include "ui/game/screenshot_viewer.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "core/localizer.h"
#include "ui/game/screenshot_copy.h"
#include "ui/game/screenshot_images.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/copy_button.h"
#include "ui/kit/environment.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

constexpr int navSize = 36;

// A previous or next button on a dark disc; a step that leads nowhere shows neither.
class NavDisc final : public QWidget {
 public:
  NavDisc(const char* symbol, const std::string& label, QWidget* parent) : QWidget(parent) {
    setFixedSize(navSize, navSize);
    BarIconButtonStyle style;
    style.size = navSize;
    style.rest = Brand::creamColor;
    button_ = new BarIconButton(QString::fromLatin1(symbol), style, 15, this);
    button_->setGeometry(0, 0, navSize, navSize);
    button_->setToolTip(qs(label).toHtmlEscaped());
    button_->setAccessibleName(qs(label));
  }
  BarIconButton* button() const { return button_; }
  // The disc is painted by this widget and its symbol by the button, so both are switched here.
  // paintEvent reads the enabled state, which holds even before the window is shown, while
  // visibility does not.
  void setAvailable(bool available) {
    button_->setEnabled(available);
    button_->setVisible(available);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!button_->isEnabled()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(Brand::canvasColor, 0.6));
    painter.drawEllipse(rect());
  }

 private:
  BarIconButton* button_;
};

// Dims the window behind the viewer and keeps the viewer in its middle.
class ViewerOverlay final : public QWidget {
 public:
  explicit ViewerOverlay(QWidget* window) : QWidget(window) {
    setObjectName("screenshotViewerOverlay");
    setGeometry(window->rect());
    window->installEventFilter(this);
  }
  void place() {
    // Children that are no widgets are passed over. In a window shorter than the sheet the top is
    // held at 0, so the header stays in view and the bottom is cut.
    for (QObject* child : children())
      if (auto* sheet = qobject_cast<QWidget*>(child)) {
        const QSize size = sheet->sizeHint();
        sheet->setGeometry((width() - size.width()) / 2,
                           std::max(0, (height() - size.height()) / 2), size.width(),
                           size.height());
      }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A window's resize does not resize its plain children, so the overlay watches for it, takes
    // on the new size and centres the viewer again.
    if (watched == parent() && event->type() == QEvent::Resize) {
      setGeometry(parentWidget()->rect());
      place();
    }
    return QWidget::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 140));
  }
};

// The grid's picture, when cached, fills in until the full one is decoded. Without a backdrop, the
// bars beside a fitted picture let the stage's ground show and, during a slide, the other picture.
ScreenshotImage::Options pictureOptions() {
  return {.quality = ScreenshotImages::Quality::full,
          .fit = true,
          .placeholder = ScreenshotImages::Quality::grid,
          .backdrop = std::nullopt};
}

}  // namespace

ScreenshotViewer::Opening::Opening(std::vector<SteamScreenshot> list, int at)
    : id(QUuid::createUuid()), shots(std::move(list)), index(at) {}

int ScreenshotViewer::clamp(int index, std::size_t count) {
  // std::clamp needs an upper bound not below the lower one, which an empty list would break. With
  // 5 shots, 9 becomes 4 and -2 becomes 0.
  if (count == 0) return 0;
  return std::clamp(index, 0, static_cast<int>(count) - 1);
}

// The index is clamped against shots_ because the parameter has been moved from by then, so shots_
// has to be declared before index_ in the class.
ScreenshotViewer::ScreenshotViewer(std::string title, std::vector<SteamScreenshot> shots,
                                   int index, Calls calls, QWidget* parent,
                                   std::shared_ptr<ScreenshotImages> images)
    : QWidget(parent),
      title_(std::move(title)),
      shots_(std::move(shots)),
      index_(clamp(index, shots_.size())),
      calls_(std::move(calls)),
      images_(images ? std::move(images) : ScreenshotImages::shared()) {
  setObjectName("screenshotViewer");
  setFixedWidth(sheetWidth);
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (shots_.empty()) return;

  TextStyle detailStyle{FontToken{12, FontWeight::regular}, TextLevel::secondary,
                        Brand::stoneColor};
  detailStyle.monospacedDigits = true;
  detail_ = new TextBlock({}, detailStyle);
  detail_->setObjectName("screenshotPosition");
  column->addWidget(new SheetHeader(title_, {.cover = nullptr, .detail = detail_}, this));

  stage_ = new QWidget(this);
  stage_->setObjectName("screenshotStage");
  stage_->setFixedSize(imageWidth, imageHeight);
  stage_->setAutoFillBackground(true);
  QPalette ground = stage_->palette();
  ground.setColor(QPalette::Window, qColor(Brand::canvasColor));
  stage_->setPalette(ground);
  picture_ = new ScreenshotImage(shots_[static_cast<std::size_t>(index_)], pictureOptions(),
                                 stage_, images_);
  picture_->setGeometry(stage_->rect());
  auto* previous = new NavDisc("chevron.left", localized("Previous screenshot"), stage_);
  auto* next = new NavDisc("chevron.right", localized("Next screenshot"), stage_);
  const int middle = (imageHeight - navSize) / 2;
  previous->move(static_cast<int>(Space::s), middle);
  next->move(imageWidth - static_cast<int>(Space::s) - navSize, middle);
  previous_ = previous->button();
  next_ = next->button();
  previous_->setObjectName("previousScreenshot");
  next_->setObjectName("nextScreenshot");
  connect(previous_, &QAbstractButton::clicked, this, [this] { step(-1); });
  connect(next_, &QAbstractButton::clicked, this, [this] { step(1); });
  column->addWidget(stage_);

  auto* leading = new QWidget;
  auto* buttons = new QHBoxLayout(leading);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(static_cast<int>(Space::xs));
  QuietButtonStyle quiet;
  quiet.height = 32;
  auto* finder = new QuietButton(qs(localized("Show in the file manager")), quiet, leading);
  finder->setObjectName("screenshotShowInFinder");
  auto* copy = new QuietButton(qs(localized("Copy")), quiet, leading);
  copy->setObjectName("screenshotCopy");
  finder_ = finder;
  copyButton_ = copy;
  buttons->addWidget(finder);
  buttons->addWidget(copy);
  connect(finder, &QAbstractButton::clicked, this, [this] { showInFinder(); });
  auto dismiss = [this] {
    if (calls_.dismiss) calls_.dismiss();
  };
  auto* done = new SheetDoneButton(localized(SheetDoneButton::defaultTitle), true, dismiss);
  done_ = done;
  column->addWidget(new SheetFooter(leading, done, this));

  const auto key = [this](Qt::Key which, std::function<void()> action) {
    auto* shortcut = new QShortcut(QKeySequence(which), this);
    // The keys work while the focus is in the viewer or a child of it, so present has to set the
    // focus there.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, std::move(action));
  };
  key(Qt::Key_Left, [this] { step(-1); });
  key(Qt::Key_Right, [this] { step(1); });
  key(Qt::Key_Escape, dismiss);

  // Starts at 1, the end of a slide, so the first picture stands in place.
  slideMotion_ = new MotionValue(1, this);
  connect(slideMotion_, &MotionValue::valueChanged, this, [this](double t) { placeSlide(t); });
  restate();
}

ScreenshotViewer::~ScreenshotViewer() = default;

QSize ScreenshotViewer::sizeHint() const {
  return {sheetWidth, layout() ? layout()->sizeHint().height() : 0};
}

bool ScreenshotViewer::canStep(int by) const {
  const int target = index_ + by;
  return target >= 0 && target < static_cast<int>(shots_.size());
}

void ScreenshotViewer::step(int by) {
  if (!canStep(by) || !stage_) return;
  direction_ = by < 0 ? -1 : 1;
  index_ += by;
  // A step taken during a slide drops the picture still leaving, and the one sliding in becomes
  // the leaving one, so at most two exist.
  delete leaving_;
  leaving_ = picture_;
  // Each screenshot is a picture of its own, sliding in over the one before.
  picture_ = new ScreenshotImage(shots_[static_cast<std::size_t>(index_)], pictureOptions(),
                                 stage_, images_);
  picture_->setGeometry(stage_->rect());
  // A child added to a widget already on screen stays hidden until shown.
  picture_->show();
  // The new picture lies above its siblings, so the arrows are raised over it again.
  for (QWidget* child : stage_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (dynamic_cast<NavDisc*>(child)) child->raise();
  // With reduced motion the fade still runs, at the standard timing, and placeSlide leaves out the
  // movement; hence animateTo gets false here, where ScreenshotImage passes the setting itself.
  const bool reduce = Environment::of(this).reduceMotion();
  slideMotion_->jumpTo(0);
  slideMotion_->animateTo(1, reduce ? Motion::standard : Motion::curve(0.32), false);
  restate();
  prefetch();
}

// Places both pictures for the progress t. With direction_ 1 and t at 0.25 the new picture stands
// at 0.75 of slide with opacity 0.25, the old one at -0.25 of slide with opacity 0.75; direction_
// -1 mirrors the positions. Once t reaches 1 the old picture is deleted.
void ScreenshotViewer::placeSlide(double t) {
  if (!picture_) return;
  const bool slides = !Environment::of(this).reduceMotion();
  const int in = slides ? static_cast<int>(std::lround(direction_ * slide * (1 - t))) : 0;
  picture_->move(in, 0);
  picture_->setOpacity(t);
  if (!leaving_) return;
  if (t >= 1) {
    delete leaving_;
    leaving_ = nullptr;
    return;
  }
  const int out = slides ? static_cast<int>(std::lround(-direction_ * slide * t)) : 0;
  leaving_->move(out, 0);
  leaving_->setOpacity(1 - t);
}

void ScreenshotViewer::restate() {
  if (shots_.empty()) return;
  const SteamScreenshot& shot = shots_[static_cast<std::size_t>(index_)];
  detail_->setText(ScreenshotCopy::position(index_ + 1, static_cast<std::int64_t>(shots_.size()),
                                            shot.date));
  const QString taken = qs(ScreenshotCopy::taken(shot.date));
  stage_->setAccessibleName(taken);
  picture_->setAccessibleName(taken);
  // The cast holds because NavDisc makes itself its button's parent.
  static_cast<NavDisc*>(previous_->parentWidget())->setAvailable(canStep(-1));
  static_cast<NavDisc*>(next_->parentWidget())->setAvailable(canStep(1));
  // The Copy button starts afresh for each screenshot.
  delete copier_;
  CopyButton::Options options;
  options.title = localized("Copy");
  options.holds = std::chrono::milliseconds(1600);
  QPointer<ScreenshotViewer> self(this);
  const std::filesystem::path url = shot.url;
  copier_ = new CopyButton(
      copyButton_, options,
      [self, url](std::function<void(bool)> done) {
        if (!self) return done(false);
        std::function<bool(const QImage&)> write = self->calls_.copyImage;
        if (!write) write = [](const QImage& image) { return Pasteboard::write(image); };
        // Reads the file afresh at its own size, not the shown picture, whose longest side is
        // bounded. done and write are held by value, so the answer needs no viewer.
        self->images_->unscaledImage(url, [done, write](QImage image) {
          done(!image.isNull() && write(image));
        });
      },
      calls_.copyHold ? calls_.copyHold() : nullptr);
}

void ScreenshotViewer::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  prefetch();
}

// Warms the cache for the next shot and then, once that is answered, for the previous one. A step
// raises prefetchRound_, so a chain begun at index 3 that has asked for 4 does not go on to 2
// after the viewer has moved.
void ScreenshotViewer::prefetch() {
  const std::uint64_t round = ++prefetchRound_;
  QPointer<ScreenshotViewer> self(this);
  auto previous = [self, round] {
    if (!self || self->prefetchRound_ != round || !self->canStep(-1)) return;
    self->images_->image(self->shots_[static_cast<std::size_t>(self->index_ - 1)],
                         ScreenshotImages::Quality::full, {});
  };
  if (!canStep(1)) return previous();
  images_->image(shots_[static_cast<std::size_t>(index_ + 1)], ScreenshotImages::Quality::full,
                 [previous](const QImage&) { previous(); });
}

void ScreenshotViewer::showInFinder() {
  if (shots_.empty()) return;
  const std::filesystem::path& url = shots_[static_cast<std::size_t>(index_)].url;
  // Checked at the click, since the file may have gone or been replaced after the list was made.
  if (!SteamScreenshots::isRegularFile(url)) return;
  if (calls_.reveal) calls_.reveal(url);
}

void ScreenshotViewer::copy() {
  if (copier_) copier_->copy();
}

void ScreenshotViewer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::panelColor));
}

// Gives null when there is no host. The window owns the overlay and the overlay owns the viewer,
// so the returned pointer is valid no longer than the overlay lives.
ScreenshotViewer* ScreenshotViewer::present(std::string title, const Opening& opening,
                                            QWidget* host, std::function<void()> closed,
                                            std::function<void(const std::filesystem::path&)> reveal) {
  QWidget* window = host ? host->window() : nullptr;
  if (!window) return nullptr;
  auto* overlay = new ViewerOverlay(window);
  Calls calls;
  // Runs closed first, while the viewer still exists. The deletion is put off because the call
  // comes from a button or shortcut inside the overlay, which must outlive its own signal.
  calls.dismiss = [overlay = QPointer<QWidget>(overlay), closed] {
    if (closed) closed();
    if (overlay) overlay->deleteLater();
  };
  calls.reveal = std::move(reveal);
  auto* viewer = new ScreenshotViewer(std::move(title), opening.shots, opening.index,
                                      std::move(calls), overlay);
  // Comes after the viewer is made, because place arranges the children that exist.
  overlay->place();
  overlay->show();
  overlay->raise();
  viewer->show();
  viewer->setFocus(Qt::OtherFocusReason);
  return viewer;
}

}  // namespace ombrel
