/*
 * Builds the parts around a sheet's content: header, art band, footer, bottom fade, focus holder
 * and section headings. The band and the fade are children of the view they decorate, placed by an
 * event filter on that view rather than by its layout. Art passes from the band to a picture
 * widget, which asks its source for a ready blur and, failing that, has it loaded and asks again.
 * Contrast is read while painting, so an environment change needs just a repaint.
 */
#include "ui/kit/sheet_chrome.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QShortcut>
#include <QTimer>
#include <cmath>

#include "ui/kit/decorative.h"
#include "ui/kit/environment.h"
#include "ui/kit/text_block.h"

namespace ombrel {

namespace {

int px(double points) { return static_cast<int>(std::lround(points)); }

// Keeps a decoration laid over (or under) its view as the view resizes.
class Follower final : public QObject {
 public:
  // Parented to the decoration, so the follower is deleted with it and Qt then stops sending it
  // the view's events. That is why callers can drop the pointer that `new` returns. The geometry
  // is set here once, as the view may already have its final size.
  Follower(QWidget* view, QWidget* decoration, std::function<QRect(QSize)> place)
      : QObject(decoration), view_(view), decoration_(decoration), place_(std::move(place)) {
    view->installEventFilter(this);
    decoration_->setGeometry(place_(view->size()));
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == view_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
      decoration_->setGeometry(place_(view_->size()));
    }
    // False lets the view handle the event as usual; true would swallow its resizes.
    return false;
  }

 private:
  QWidget* view_;
  QWidget* decoration_;
  std::function<QRect(QSize)> place_;
};

// A decoration is drawn only: the pointer goes through it and it is not read out.
void makeDecorative(QWidget* widget) {
  widget->setAttribute(Qt::WA_TransparentForMouseEvents);
  widget->setAttribute(Qt::WA_TranslucentBackground);
  widget->setFocusPolicy(Qt::NoFocus);
  markDecorative(widget);
}

TextStyle sheetTitleStyle() {
  TextStyle style;
  style.font = TextStep::title2.font();
  style.color = Brand::creamColor;
  style.maxLines = 2;
  style.heading = true;
  return style;
}

class FadeOverlay final : public QWidget {
 public:
  FadeOverlay(BrandColor color, QWidget* parent) : QWidget(parent), color_(color) {
    makeDecorative(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    // Starts from the same colour at zero opacity rather than from Qt::transparent, which is a
    // transparent black and a different colour to blend from.
    gradient.setColorAt(0, qColor(color_, 0));
    gradient.setColorAt(1, qColor(color_));
    painter.fillRect(rect(), gradient);
  }

 private:
  BrandColor color_;
};

// Blurs by shrinking to a few pixels and growing back smoothly: enough for art that only
// shows through a veil.
class FileArtSource final : public PreblurredArt::Source {
 public:
  QImage blurred(const GameItem::Art& art) override {
    const auto* file = std::get_if<GameItem::Art::File>(&art.value);
    // Art that isn't a file, or a file that can't be read, gives a null image, which PreblurredArt
    // takes as "no picture yet".
    if (file == nullptr) return {};
    QImage picture(QString::fromStdString(file->url.string()));
    if (picture.isNull()) return {};
    // A 600 by 900 cover shrinks to 32 by 48 and grows back to 256 by 384. The lower bound of 1
    // matters for extreme shapes: 1000 by 10 would shrink to 48 by 0, an empty size with nothing
    // left to enlarge.
    QSize small = picture.size().scaled(48, 48, Qt::KeepAspectRatio).expandedTo({1, 1});
    return picture.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(small * 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
};

}  // namespace

SheetHeader::SheetHeader(std::string title, Parts parts, QWidget* parent)
    : QWidget(parent),
      title_(new TextBlock(std::move(title), sheetTitleStyle())),
      cover_(parts.cover),
      detail_(parts.detail) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(px(Space::l), px(Space::l), px(Space::l), px(Space::m));
  row->setSpacing(px(Space::m));
  // The cover and the detail are optional. Adding them to a layout makes them children of the
  // header's widgets, which then delete them.
  if (cover_) row->addWidget(cover_, 0, Qt::AlignVCenter);
  // The column keeps its own height and sits centred beside a taller cover.
  auto* texts = new QWidget;
  auto* column = new QVBoxLayout(texts);
  column->setSpacing(6);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(title_);
  if (detail_) column->addWidget(detail_);
  row->addWidget(texts, 1, Qt::AlignVCenter);
  row->addStretch(0);
}

std::shared_ptr<PreblurredArt::Source> PreblurredArt::standIn() {
  // Made on the first call and shared by later callers.
  static auto source = std::make_shared<FileArtSource>();
  return source;
}

Shared<PreblurredArt::Source>& PreblurredArt::Source::shared() {
  static Shared<Source> holder([] { return standIn(); });
  return holder;
}

// A null source means the shared one. It has to be in place before setArt(), which asks it for a
// picture straight away.
PreblurredArt::PreblurredArt(std::optional<GameItem::Art> art, std::shared_ptr<Source> source,
                             QWidget* parent)
    : QWidget(parent), source_(source ? std::move(source) : Source::shared().get()) {
  makeDecorative(this);
  setArt(std::move(art));
}

void PreblurredArt::setArt(std::optional<GameItem::Art> art) {
  // The same art again changes nothing, even while its load is still under way, so no second load
  // starts. With no art before or after, there is nothing to clear either.
  if (art == art_ && (art_ || picture_.isNull())) return;
  art_ = std::move(art);
  picture_ = art_ ? source_->blurred(*art_) : QImage();
  update();
  if (!art_ || !picture_.isNull()) return;
  // Not made yet: it is put in place once it is.
  QPointer<PreblurredArt> self(this);
  // The answer may come after the widget is gone or shows other art, so both are checked. If A is
  // asked for and then B, A's answer finds B in art_ and is dropped. The load may also have
  // produced nothing; the picture then stays null and nothing is painted.
  source_->load(*art_, [self, asked = *art_] {
    if (!self || self->art_ != asked) return;
    self->picture_ = self->source_->blurred(asked);
    self->update();
  });
}

void PreblurredArt::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Fill the frame, cutting what overflows, as the art would.
  QSizeF drawn = QSizeF(picture_.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
  // A 200 by 300 picture in a 600 by 100 frame is drawn 600 by 900 with its top at -400, so equal
  // parts are lost above and below.
  QRectF target((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(),
                drawn.height());
  painter.drawImage(target, picture_);
}

std::array<SheetArtBand::Veil::Stop, 3> SheetArtBand::Veil::sideStops(bool highContrast) {
  double a = highContrast ? 0.97 : 0.92;
  double b = highContrast ? 0.8 : 0.55;
  // Even up to 0.55 of the width, then thinning towards the far edge: without high contrast, 0.92
  // falls to 0.55 and is about 0.74 midway between the two stops.
  return {{{0, a}, {0.55, a}, {1, b}}};
}

std::array<SheetArtBand::Veil::Stop, 4> SheetArtBand::Veil::bottomStops() {
  // Clear at the top and solid at the bottom, so the band ends in the plain panel colour without
  // an edge.
  return {{{0, 0}, {0.35, 0.3}, {0.7, 0.75}, {1, 1}}};
}

SheetArtBand::Veil::Veil(QWidget* parent) : QWidget(parent) { makeDecorative(this); }

void SheetArtBand::Veil::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const bool highContrast = Environment::of(this).highContrast();
  QLinearGradient side(0, 0, width(), 0);
  for (const Stop& stop : sideStops(highContrast)) {
    side.setColorAt(stop.location, qColor(Brand::panelColor, stop.opacity));
  }
  painter.fillRect(rect(), side);
  // This second veil goes over the first, so they add up: at the right edge, 0.35 of the way down,
  // 0.45 times 0.7, about 0.32 of the art, shows through.
  QLinearGradient bottom(0, 0, 0, height());
  for (const Stop& stop : bottomStops()) {
    bottom.setColorAt(stop.location, qColor(Brand::panelColor, stop.opacity));
  }
  painter.fillRect(rect(), bottom);
}

bool SheetArtBand::Veil::event(QEvent* event) {
  if (event->type() == Environment::changedEvent()) update();
  return QWidget::event(event);
}

// Siblings created later lie on top, so the veil has to be created after the picture. Members are
// initialised in the order the class declares them, whatever the order of this list.
SheetArtBand::SheetArtBand(std::optional<GameItem::Art> art, double height,
                           std::shared_ptr<PreblurredArt::Source> source, QWidget* parent)
    : QWidget(parent),
      art_(art),
      height_(height),
      picture_(new PreblurredArt(art, std::move(source), this)),
      veil_(new Veil(this)) {
  makeDecorative(this);
  setFixedHeight(px(height_));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The picture already has this art and returns early; the call is here to set the visibility of
  // picture and veil.
  setArt(art);
}

void SheetArtBand::setArt(std::optional<GameItem::Art> art) {
  art_ = art;
  picture_->setArt(art);
  // Without art the band keeps its room but shows neither art nor veil.
  picture_->setVisible(art_.has_value());
  veil_->setVisible(art_.has_value());
}

void SheetArtBand::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  picture_->setGeometry(rect());
  veil_->setGeometry(rect());
}

SheetArtBand* sheetArtBand(QWidget* view, std::optional<GameItem::Art> art, double height,
                           std::shared_ptr<PreblurredArt::Source> source) {
  auto* band = new SheetArtBand(std::move(art), height, std::move(source), view);
  // Puts the band beneath the view's other children, so the content is drawn over it.
  band->lower();
  new Follower(view, band, [height](QSize size) { return QRect(0, 0, size.width(), px(height)); });
  // A child added to a view that is already on screen stays hidden until it is shown.
  band->show();
  return band;
}

SheetDoneButton::SheetDoneButton(const std::string& title, bool isDefault,
                                 std::function<void()> action, QWidget* parent)
    : PrimaryButton(QString::fromStdString(title),
                    PrimaryButtonStyle{.compact = true, .glow = true}, parent) {
  if (action) QObject::connect(this, &QAbstractButton::clicked, this, std::move(action));
  if (isDefault) {
    // Return anywhere in the sheet's window, unless a control there takes Return itself.
    shortcut_ = new QShortcut(QKeySequence(Qt::Key_Return), this);
    shortcut_->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut_, &QShortcut::activated, this, [this] {
      // A hidden or disabled button ignores Return. click() emits the same signal as a press of
      // the mouse, so the action has one way in.
      if (isEnabled() && isVisible()) click();
    });
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Enter), this);
    enter->setContext(Qt::WindowShortcut);
    // Qt treats the keypad's Enter as a key of its own. It is passed on to the first shortcut, so
    // both keys meet the same check.
    QObject::connect(enter, &QShortcut::activated, shortcut_, &QShortcut::activated);
  }
}

SheetFooter::SheetFooter(QWidget* leading, QWidget* trailing, QWidget* parent)
    : QWidget(parent), leading_(leading), trailing_(trailing) {
  auto* row = new QHBoxLayout(this);
  // One point above the row is the rule's.
  row->setContentsMargins(px(Space::l), px(Space::m) + 1, px(Space::l), px(Space::m));
  row->setSpacing(px(Space::s));
  if (leading_) row->addWidget(leading_, 0, Qt::AlignVCenter);
  // The two sides never come closer than this, even when the leading side is empty.
  row->addSpacerItem(
      new QSpacerItem(px(Space::m), 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
  if (trailing_) row->addWidget(trailing_, 0, Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

SheetFooter* SheetFooter::withDone(QWidget* leading, std::function<void()> onDone,
                                   QWidget* parent) {
  // Made without a parent; the footer's row adopts it in the constructor.
  auto* done = new SheetDoneButton(SheetDoneButton::defaultTitle, true, std::move(onDone));
  return new SheetFooter(leading, done, parent);
}

BrandColor SheetFooter::ruleColor() const {
  return Color::hairline(false, Environment::of(this).highContrast());
}

void SheetFooter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Fills the one extra point in the row's top margin, so the rule doesn't touch the controls.
  painter.fillRect(QRectF(0, 0, width(), 1), qColor(ruleColor()));
}

bool SheetFooter::event(QEvent* event) {
  if (event->type() == Environment::changedEvent()) update();
  return QWidget::event(event);
}

// Lays a strip of fixed height along the view's bottom edge, above the children it has by then. A
// child added later would lie over the fade unless it is raised again.
QWidget* sheetFade(QWidget* view, BrandColor color) {
  auto* fade = new FadeOverlay(color, view);
  const int height = px(SheetFade::height);
  new Follower(view, fade, [height](QSize size) {
    return QRect(0, size.height() - height, size.width(), height);
  });
  fade->raise();
  fade->show();
  return fade;
}

void sheetBackground(QWidget* sheet) {
  QPalette palette = sheet->palette();
  palette.setColor(QPalette::Window, qColor(Brand::raisedColor));
  sheet->setPalette(palette);
  // A child widget doesn't fill its own background by default, so the palette colour alone would
  // not show.
  sheet->setAutoFillBackground(true);
}

SheetFocusHolder::SheetFocusHolder(QWidget* parent) : QWidget(parent) {
  setFixedSize(1, 1);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  markDecorative(this);
}

void SheetFocusHolder::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Takes the focus for the first showing only: a sheet hidden and shown again keeps it where the
  // player left it.
  if (held_) return;
  // Qt hands the focus to the first control once the window shows; take it after that.
  QPointer<SheetFocusHolder> self(this);
  // A zero timer fires once control is back in the event loop, after the current show has been
  // dealt with.
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    self->held_ = true;
    self->setFocus(Qt::OtherFocusReason);
  });
}

TextStep SectionHeading::step(Level level) {
  return level == Level::page ? TextStep::title2 : TextStep::headline;
}

double SectionHeading::spacing(Level level) { return level == Level::page ? Space::s : Space::xs; }

SectionHeading::SectionHeading(std::string title, Level level, std::optional<std::string> detail,
                               QWidget* parent)
    : QWidget(parent), level_(level) {
  TextStyle titleStyle;
  titleStyle.font = step(level).font();
  titleStyle.color = Brand::creamColor;
  titleStyle.heading = true;
  title_ = new TextBlock(std::move(title), titleStyle, this);
  TextStyle detailStyle;
  detailStyle.font = TextStep::callout.font(FontWeight::regular);
  detailStyle.level = TextLevel::tertiary;
  detailStyle.monospacedDigits = true;
  detailStyle.maxLines = 1;
  detail_ = new TextBlock({}, detailStyle, this);
  // Ends in place(), which measures title and detail, so both blocks must exist by now.
  setDetail(std::move(detail));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void SectionHeading::setDetail(std::optional<std::string> detail) {
  detail_->setVisible(detail.has_value());
  detail_->setText(detail.value_or(std::string()));
  updateGeometry();
  // Placed directly as well, because a changed detail brings no resize event when the heading
  // keeps its size.
  place();
}

// Works out both rectangles and the total height; the size hints and place() share it, so the
// height asked for matches what is laid out. With width 300, a title of 250, a detail of 80 and a
// gap of 8, the title wraps in 212 and the detail starts at 220. First baselines of 20 and 14 put
// the title's top at 0 and the detail's at 6, so both first lines stand on one baseline.
SectionHeading::Placement SectionHeading::placement(int width) const {
  Placement placed;
  // isHidden() tells whether the detail itself was hidden. isVisible() would also be false before
  // the window shows, and the first layout would leave no room for the detail.
  const bool hasDetail = !detail_->isHidden();
  QSize detail = hasDetail ? detail_->sizeHint() : QSize();
  int detailWidth = hasDetail ? std::min(detail.width(), width) : 0;
  int gap = hasDetail ? px(spacing(level_)) : 0;
  // The title wraps in what the detail leaves it; the detail stays on one line.
  int titleWidth = std::max(0, std::min(title_->sizeHint().width(), width - detailWidth - gap));
  int titleHeight = title_->heightForWidth(titleWidth);
  double above = hasDetail ? std::max(title_->firstBaseline(), detail_->firstBaseline())
                           : title_->firstBaseline();
  int titleTop = static_cast<int>(std::lround(above - title_->firstBaseline()));
  placed.title = QRect(0, titleTop, titleWidth, titleHeight);
  placed.height = titleTop + titleHeight;
  if (hasDetail) {
    int detailTop = static_cast<int>(std::lround(above - detail_->firstBaseline()));
    placed.detail = QRect(titleWidth + gap, detailTop, detailWidth, detail.height());
    placed.height = std::max(placed.height, detailTop + detail.height());
  }
  return placed;
}

QSize SectionHeading::sizeHint() const {
  int width = title_->sizeHint().width();
  if (!detail_->isHidden()) width += px(spacing(level_)) + detail_->sizeHint().width();
  // At this width the title gets its full natural width, so this is the height without forced
  // wrapping.
  return {width, placement(width).height};
}

QSize SectionHeading::minimumSizeHint() const {
  QSize title = title_->minimumSizeHint();
  int width = title.width();
  if (!detail_->isHidden()) width += px(spacing(level_)) + detail_->sizeHint().width();
  // The width is the narrowest, but the height is the one at natural width; what narrower widths
  // need comes from heightForWidth().
  return {width, placement(sizeHint().width()).height};
}

int SectionHeading::heightForWidth(int width) const { return placement(width).height; }

void SectionHeading::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void SectionHeading::place() {
  Placement placed = placement(width());
  title_->setGeometry(placed.title);
  if (!detail_->isHidden()) detail_->setGeometry(placed.detail);
}

}  // namespace ombrel
