/*
 * Lays out a card as a row of icon and text column, with a close button on top, and paints the
 * surface beneath them. The close button is positioned by placeClose(), which runs when the card
 * resizes, shows or gets a layout request, or when the slot reserved for the button moves. The
 * surface affects how the content reads, so surface() and environment changes both go through
 * updateContent(). For appear() and disappear(), runTransition() hides the real card and animates
 * a picture of it in its place.
 */
#include "ui/kit/page_card.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "ui/kit/environment.h"
#include "ui/kit/modifiers.h"

namespace ombrel {

namespace {

int px(double points) { return static_cast<int>(std::lround(points)); }

// Where the close button reaches past the text column into the card's corner.
constexpr int kCloseReach = 6;
constexpr int kCloseSize = 28;

Qt::Alignment rowAlignment(PageCard::Alignment alignment) {
  switch (alignment) {
    case PageCard::Alignment::top:
      return Qt::AlignTop;
    case PageCard::Alignment::center:
      return Qt::AlignVCenter;
    case PageCard::Alignment::bottom:
      return Qt::AlignBottom;
  }
  return Qt::AlignTop;
}

// Tells the card when the inline close button's place in the row moved.
class SlotWatcher final : public QObject {
 public:
  // The slot owns its watcher, so `moved` is not called once the slot is gone.
  SlotWatcher(QWidget* slot, std::function<void()> moved) : QObject(slot), moved_(moved) {
    slot->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) moved_();
    return false;
  }

 private:
  std::function<void()> moved_;
};

// Draws a picture of the card while it comes or goes, so the whole card, children included,
// fades and grows as one.
class CardTransitionLayer final : public QWidget {
 public:
  CardTransitionLayer(QWidget* parent, QPixmap picture, PageCardMotion::Transition transition,
                      bool entering)
      : QWidget(parent),
        picture_(std::move(picture)),
        transition_(transition),
        entering_(entering) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
  }
  void setProgress(double progress) {
    progress_ = progress;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Progress runs 0 to 1 in both directions; leaving plays the entrance backwards.
    double shown = entering_ ? progress_ : 1 - progress_;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // An easing curve may overshoot, and opacity must stay within 0 to 1.
    painter.setOpacity(std::clamp(shown, 0.0, 1.0));
    if (transition_.scales) {
      // With a scale of 0.9, a card half shown is drawn at 0.95. The shifts around the scaling
      // keep the middle of the top edge in place.
      double scale = transition_.scale + (1 - transition_.scale) * shown;
      painter.translate(width() / 2.0, 0);
      painter.scale(scale, scale);
      painter.translate(-width() / 2.0, 0);
    }
    painter.drawPixmap(0, 0, picture_);
  }

 private:
  QPixmap picture_;
  PageCardMotion::Transition transition_;
  bool entering_;
  double progress_ = 0;
};

// Swaps the card for a layer holding its picture, runs the layer's progress from 0 to 1, then
// shows the card if it is entering and calls `done`. The layer takes the card's geometry once, at
// the start, and does not follow later moves.
void runTransition(PageCard* card, bool entering, std::function<void()> done) {
  QWidget* parent = card->parentWidget();
  const bool reduceMotion = Environment::of(card).reduceMotion();
  PageCardMotion::Transition transition = PageCardMotion::transition(reduceMotion);
  // The layer needs a parent to lie in. Without one nothing is animated or hidden and `done` runs
  // at once.
  if (parent == nullptr) {
    if (done) done();
    return;
  }
  QSizePolicy policy = card->sizePolicy();
  // The layout keeps the card's place while it is hidden; otherwise its neighbours would close the
  // gap under the moving picture. The setting stays on after the transition.
  policy.setRetainSizeWhenHidden(true);
  card->setSizePolicy(policy);
  QPixmap picture = card->grab();
  auto* layer = new CardTransitionLayer(parent, picture, transition, entering);
  layer->setGeometry(card->geometry());
  layer->show();
  layer->raise();
  card->hide();
  auto* animation = new QVariantAnimation(layer);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  Motion::Animation timing = entering ? transition.insertion : transition.removal;
  animation->setDuration(px(timing.duration * 1000));
  animation->setEasingCurve(motionEasing());
  QObject::connect(animation, &QVariantAnimation::valueChanged, layer,
                   [layer](const QVariant& value) { layer->setProgress(value.toDouble()); });
  // The card may be deleted while the picture still plays; the guarded pointer is then null and
  // show() is skipped.
  QPointer<PageCard> guarded(card);
  QObject::connect(animation, &QVariantAnimation::finished, layer,
                   [layer, guarded, entering, done] {
                     if (guarded && entering) guarded->show();
                     // This runs inside a signal of the layer's own child, so the layer must
                     // outlive the call and is deleted later.
                     layer->deleteLater();
                     if (done) done();
                   });
  animation->start();
}

// The card is held to its maximum width wherever it is laid out, so it answers its height at
// that width, not at the wider one a column offers it.
class CardRow final : public QHBoxLayout {
 public:
  using QHBoxLayout::QHBoxLayout;
  int heightForWidth(int width) const override {
    const QWidget* card = parentWidget();
    if (!card) return QHBoxLayout::heightForWidth(width);
    // Only the widget's margins come off here, since QHBoxLayout subtracts the row's own. Offered
    // 600 with a maximum of 400 and no widget margins, the height is that for 400.
    const QMargins margins = card->contentsMargins();
    const int widest = card->maximumWidth() - margins.left() - margins.right();
    return QHBoxLayout::heightForWidth(std::min(width, widest));
  }
};

}  // namespace

namespace {

BarIconButtonStyle closeStyle(bool highContrast) {
  BarIconButtonStyle style;
  style.rest = TextLevel::tertiaryColor(highContrast);
  return style;
}

}  // namespace

// The base needs a style before environment() can be called, so it starts without high contrast
// and the body sets the real one.
PageCardCloseButton::PageCardCloseButton(const PageCardClose& close, QWidget* parent)
    : BarIconButton(QStringLiteral("xmark"), closeStyle(false), IconSize::small.size(), parent) {
  setToolTip(QString::fromStdString(close.help));
  setAccessibleName(QString::fromStdString(close.label));
  // An empty action stays unconnected, as calling an empty std::function throws.
  if (close.action) QObject::connect(this, &QAbstractButton::clicked, this, close.action);
  setStyle(closeStyle(environment().highContrast()));
}

bool PageCardCloseButton::event(QEvent* event) {
  // A new parent can carry another environment, so it is checked as well; the style is set only
  // when it differs.
  if (event->type() == Environment::changedEvent() || event->type() == QEvent::ParentChange) {
    BarIconButtonStyle wanted = closeStyle(environment().highContrast());
    if (!(wanted == style())) setStyle(wanted);
  }
  return BarIconButton::event(event);
}

TextStyle cardHeading() {
  TextStyle style;
  style.font = TextStep::headline.font();
  style.level = TextLevel::primary;
  style.maxLines = 2;
  style.heading = true;
  return style;
}

TextStyle cardBody() {
  TextStyle style;
  style.font = TextStep::bodyDense.font();
  style.level = TextLevel::primary;
  style.lineSpacing = 1.5;
  return style;
}

TextStyle cardDetail() {
  TextStyle style;
  style.font = TextStep::callout.font(FontWeight::regular);
  style.level = TextLevel::secondary;
  return style;
}

TextStyle cardFootnote() {
  TextStyle style;
  style.font = TextStep::caption.font();
  style.level = TextLevel::tertiary;
  return style;
}

PageCardMotion::Transition PageCardMotion::transition(bool reduceMotion) {
  if (reduceMotion)
    return {.scales = false, .insertion = Motion::standard, .removal = Motion::standard};
  return {};
}

// Icon and content may be null and are then left out. The layouts reparent the widgets passed in,
// so the card owns them from here on. The body reads options_, as `options` has been moved from.
PageCard::PageCard(Options options, QWidget* content, QWidget* icon, std::vector<QWidget*> actions,
                   QWidget* parent)
    : QWidget(parent), options_(std::move(options)), content_(content), icon_(icon) {
  setAttribute(Qt::WA_TranslucentBackground);
  setMaximumWidth(px(options_.maxWidth));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

  row_ = new CardRow(this);
  row_->setContentsMargins(px(Space::m), px(Space::s), px(Space::m), px(Space::s));
  row_->setSpacing(px(Space::s));
  const Qt::Alignment aligned = rowAlignment(options_.alignment);
  if (icon_) row_->addWidget(icon_, 0, aligned);

  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  if (options_.title) {
    title_ = new TextBlock(*options_.title, cardHeading());
    if (options_.close) title_->setContentsMargins(0, 0, px(PageCardSize::padding), 0);
    column->addWidget(title_);
  }
  if (content_) column->addWidget(content_);
  if (!actions.empty()) {
    actions_ = new QWidget;
    auto* buttons = new QHBoxLayout(actions_);
    buttons->setContentsMargins(0, px(Space::xxs), 0, 0);
    buttons->setSpacing(px(Space::xs));
    for (QWidget* action : actions) buttons->addWidget(action, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    column->addWidget(actions_);
  }
  if (options_.footnote) {
    footnote_ = new TextBlock(*options_.footnote, cardFootnote());
    column->addWidget(footnote_);
  }
  row_->addLayout(column, 1);

  if (options_.close) {
    close_ = new PageCardCloseButton(*options_.close, this);
    if (options_.alignment == Alignment::center) {
      // The button adds no height to the row and reaches into the trailing padding.
      closeSlot_ = new QWidget;
      // The row sees 28 - 6 = 22 by 28 - 12 = 16 px, while the button over it is 28 square and
      // sticks out 6 px at the top, bottom and right.
      closeSlot_->setFixedSize(kCloseSize - kCloseReach, kCloseSize - 2 * kCloseReach);
      closeSlot_->setAttribute(Qt::WA_TransparentForMouseEvents);
      row_->addWidget(closeSlot_, 0, Qt::AlignVCenter);
      // The row can move the slot while the card keeps its size, so resizeEvent() alone could
      // leave the button behind.
      new SlotWatcher(closeSlot_, [this] { placeClose(); });
    }
    close_->raise();
  }
}

PageCard::~PageCard() = default;

PageCard& PageCard::surface(PageCardSurface surface) {
  surface_ = surface;
  updateContent();
  update();
  return *this;
}

void PageCard::updateContent() {
  // Text on a glass card reads that it sits on glass; on a raised card it does not.
  Environment::Layer layer;
  // The parent's environment is read, not the card's own, because the card's already carries the
  // layer set here.
  layer.onGlass =
      surface_ == PageCardSurface::glass && glassContent(Environment::of(parentWidget())).onGlass;
  if (layer == appliedLayer_) return;
  // Stored before adjust(), so the change event it sends comes back to an equal layer and ends at
  // the test above.
  appliedLayer_ = layer;
  Environment::adjust(this, layer);
}

void PageCard::placeClose() {
  if (!close_) return;
  if (closeSlot_) {
    QRect slot = closeSlot_->geometry();
    close_->setGeometry(slot.left(), slot.top() - kCloseReach, kCloseSize, kCloseSize);
  } else {
    QRect area = rect().marginsRemoved(row_->contentsMargins());
    // right() is the last pixel inside, hence the + 1. With right() at 387 and top() at 12, the
    // button starts at x 366, y 6 and its last column is 393, 6 px past the area.
    close_->setGeometry(area.right() + 1 - kCloseSize + kCloseReach, area.top() - kCloseReach,
                        kCloseSize, kCloseSize);
  }
  close_->raise();
}

void PageCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeClose();
}

void PageCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool highContrast = Environment::of(this).highContrast();
  QRectF shape = QRectF(rect());
  if (surface_ == PageCardSurface::glass) {
    paintGlass(painter, KitShape::rounded(shape, cornerRadius()), true, Environment::of(this));
    return;
  }
  // The border lies inside the edge.
  paintShape(
      painter, KitShape::rounded(shape, cornerRadius()),
      ShapeLook::of(qColor(Brand::raisedColor, 0.92), qColor(Color::hairline(true, highContrast))));
}

bool PageCard::event(QEvent* event) {
  if (event->type() == Environment::changedEvent() || event->type() == QEvent::ParentChange) {
    // Adjusting sends the change event again; only a different layer is set.
    updateContent();
    update();
  }
  if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) placeClose();
  return QWidget::event(event);
}

void PageCard::appear() { runTransition(this, true, nullptr); }

// With a parent, the card ends up hidden but not deleted; removing it is left to the caller, for
// example in `done`.
void PageCard::disappear(std::function<void()> done) {
  runTransition(this, false, std::move(done));
}

}  // namespace ombrel
