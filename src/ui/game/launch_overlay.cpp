/*
 * Shows a starting game's steps, hints, clock and buttons in a card at the overlay's bottom right
 * corner. apply() copies what it is given into members, and rebuild() makes a LaunchOverlayModel
 * from them and pushes it into the widgets. A single-shot timer calls rebuild() again at the next
 * whole second, so the card moves on without a new apply(). place() then fits the card to its
 * content, and LaunchStepMark draws the sign in front of each step.
 */
#include "ui/game/launch_overlay.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "core/localizer.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/elapsed_time.h"
#include "ui/kit/environment.h"
#include "ui/kit/glass_panel.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/popover_frame.h"
#include "ui/kit/progress_line.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

namespace ombrel {
namespace {

using Mark = LaunchOverlayModel::Mark;

QString qs(const std::string& text) { return QString::fromStdString(text); }

int px(double points) { return static_cast<int>(std::lround(points)); }

// The two looks: glass in the library window, solid and larger on the TV.
struct Look {
  // Side of the square mark in front of a step; scale below multiplies the strokes and insets
  // drawn inside it.
  double markSize;
  double scale;
  double inset;
  double width;
  double rowSpacing;
  double stackSpacing;
  FontToken stepFont;
  FontToken titleFont;
  FontToken hintFont;
  FontToken detailFont;
  double progressWidth;
  double buttonHeight;
};

// Density tightens the spacing and, on glass, widens the card from 400 to 440; the solid card
// stays 640 wide. The values are matched to the fields by position, so a new field needs its value
// at the same place in both lists.
Look lookFor(bool glass, bool dense) {
  if (glass) {
    return {16,
            1,
            dense ? Space::m : Space::l,
            dense ? 440.0 : 400.0,
            dense ? Space::xs : Space::s,
            dense ? Space::s : Space::m,
            TextStep::bodyDense.font(),
            TextStep::title2.font(),
            TextStep::caption.font(),
            FontToken::from(Brand::smallFont),
            240,
            32};
  }
  // The scale is the ratio of the two mark sizes, 22 / 16 = 1.375, so the strokes grow with the
  // mark.
  return {22,
          1.375,
          dense ? Space::l : Space::xl,
          640,
          dense ? Space::s : Space::m,
          dense ? Space::m : Space::l,
          FontToken{22, FontWeight::regular, FontDesign::standard},
          TextStep::title1.font(),
          FontToken{17, FontWeight::regular, FontDesign::standard},
          FontToken{17, FontWeight::regular, FontDesign::standard},
          360,
          44};
}

TextLevel levelOf(Mark mark) {
  switch (mark) {
    case Mark::now:
      return TextLevel::primary;
    case Mark::done:
      return TextLevel::secondary;
    case Mark::waiting:
      break;
  }
  return TextLevel::tertiary;
}

}  // namespace

// Gives the tick's start, its low corner and its end as shares of the box. In a 10 by 10 box at
// the origin they are (0, 5.4), (3.6, 8.8) and (10, 1.4). The painting code relies on there being
// three.
std::vector<QPointF> CheckPath::points(const QRectF& r) {
  return {QPointF(r.left(), r.center().y() + 0.04 * r.height()),
          QPointF(r.left() + 0.36 * r.width(), r.bottom() - 0.12 * r.height()),
          QPointF(r.right(), r.top() + 0.14 * r.height())};
}

LaunchStepMark::LaunchStepMark(double scale, QWidget* parent)
    : QWidget(parent), scale_(scale), spinner_(nullptr) {
  Spinner::Options options;
  // No size of its own: placeSpinner() sets the geometry from the mark's.
  options.size = std::nullopt;
  options.track = true;
  options.label = "In progress";
  options.stillOpacity = 1;
  options.strokeWidth = 1.5 * scale;
  spinner_ = new Spinner(options, this);
  spinner_->hide();
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The row speaks for its mark.
  setAccessibleName(QString());
  delay_.setSingleShot(true);
  connect(&delay_, &QTimer::timeout, this, [this] {
    // The animation is made on the first drawn tick, so it may not exist before that.
    if (draw_) draw_->start();
  });
}

void LaunchStepMark::setPhase(Mark phase, double delay) {
  // rebuild() calls this again with unchanged phases. A repeated done passes this line, but
  // becameDone is then false, so a tick that is being drawn or is already whole is not started
  // over.
  if (phase == phase_ && phase != Mark::done) return;
  const bool becameDone = phase == Mark::done && phase_ != Mark::done;
  phase_ = phase;
  spinner_->setVisible(phase == Mark::now);
  placeSpinner();
  if (phase != Mark::done) {
    drawn_ = 0;
    // The pending delay is stopped along with the animation; otherwise it could still start a tick
    // on a mark that is no longer done.
    delay_.stop();
    if (draw_) draw_->stop();
  } else if (becameDone) {
    const Environment environment = Environment::of(this);
    // A demo scene that sets its reduce-motion override shows every tick whole.
    if (environment.reduceMotion() || environment.demoReduceMotion.has_value()) {
      drawn_ = 1;
    } else {
      // During the delay the mark shows its disc without a tick.
      drawn_ = 0;
      // Made once and reused by later ticks; as a child of the mark it is deleted with it.
      if (!draw_) {
        draw_ = new QVariantAnimation(this);
        draw_->setStartValue(0.0);
        draw_->setEndValue(1.0);
        draw_->setEasingCurve(motionEasing());
        connect(draw_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
          drawn_ = value.toDouble();
          update();
        });
      }
      draw_->setDuration(static_cast<int>(Motion::appear.duration * 1000));
      // The delay comes in seconds and the timer takes milliseconds: 0.2 becomes 200, and a
      // negative delay starts at once.
      delay_.start(static_cast<int>(std::max(0.0, delay) * 1000));
    }
  }
  update();
}

void LaunchStepMark::resizeEvent(QResizeEvent*) { placeSpinner(); }

void LaunchStepMark::placeSpinner() {
  // Rounded to whole pixels: a scale of 1 and one of 1.375 both inset by 1, so a 16 mark holds a
  // 14 spinner and a 22 mark a 20 one.
  const int inset = px(scale_);
  spinner_->setGeometry(rect().adjusted(inset, inset, -inset, -inset));
}

// Paints the waiting ring or the done disc with its tick. A step in progress paints nothing here,
// as the spinner child covers it.
void LaunchStepMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(rect());
  const bool highContrast = Environment::of(this).highContrast();
  if (phase_ == Mark::waiting) {
    QPen pen(qColor(TextLevel::tertiaryColor(highContrast)), scale_);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is one scale wide and centred on this inset, so the ring's outer edge lies one scale
    // inside the bounds, about where the spinner's lies.
    const double inset = 1.5 * scale_;
    painter.drawEllipse(bounds.adjusted(inset, inset, -inset, -inset));
  } else if (phase_ == Mark::done) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(Brand::vineColor, 0.18));
    painter.drawEllipse(bounds);
    if (drawn_ <= 0) return;
    // In a 16 mark this leaves a 7 by 7 box for the tick.
    const double inset = 4.5 * scale_;
    const std::vector<QPointF> points =
        CheckPath::points(bounds.adjusted(inset, inset, -inset, -inset));
    QPainterPath path(points[0]);
    path.lineTo(points[1]);
    path.lineTo(points[2]);
    // Qt trims no paths: the drawn part is rebuilt up to the share of its length.
    QPainterPath part(points[0]);
    const int steps = 24;
    for (int i = 1; i <= steps; ++i) {
      // Walks the drawn length in 24 even pieces. With drawn_ at 0.5, piece 12 ends at a quarter
      // of the path and piece 24 at half. The cap at 1 keeps the walk on the path.
      const double at = std::min(1.0, drawn_) * i / steps;
      // pointAtPercent() wants a percentage, not a length, so the length is converted first.
      part.lineTo(path.pointAtPercent(path.percentAtLength(path.length() * at)));
    }
    QPen pen(qColor(Brand::vineColor), 1.6 * scale_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(part);
  }
}

// The battery line takes its calls from calls_, not from the parameter, which has been moved from
// by then. Child widgets are given their Qt parent here, so none of them needs deleting in this
// class's own cleanup.
LaunchOverlay::LaunchOverlay(Calls calls, bool onGlass, QWidget* parent)
    : LaunchOverlayContent(parent),
      calls_(std::move(calls)),
      onGlass_(onGlass),
      panel_(new GlassPanel(Radius::xl, this)),
      column_(new QVBoxLayout(panel_)),
      header_(new TextBlock({}, {}, panel_)),
      clock_(new ElapsedTime(Date(), Date(), panel_)),
      steps_(new QWidget(panel_)),
      stepColumn_(new QVBoxLayout(steps_)),
      hints_(new QWidget(panel_)),
      hintColumn_(new QVBoxLayout(hints_)),
      tip_(new BatteryTipLine(calls_.battery, hints_)),
      actions_(new QWidget(panel_)),
      store_(new QuietButton(QString(), QuietButtonStyle{false, 32}, actions_)),
      skip_(new QuietButton(qs(localized("Skip")), QuietButtonStyle{false, 32}, actions_)) {
  setObjectName("launchOverlay");
  panel_->setObjectName("launchOverlayPanel");
  header_->setObjectName("launchHeader");
  clock_->setObjectName("launchClock");
  store_->setObjectName("launchShowStore");
  skip_->setObjectName("launchSkip");
  skip_->setToolTip(qs(localized("Start the game now, without the rest of the shader warm-up")));
  auto* top = new QHBoxLayout();
  top->setSpacing(static_cast<int>(Space::s));
  top->addWidget(header_, 1, Qt::AlignTop);
  top->addSpacing(static_cast<int>(Space::xs));
  top->addWidget(clock_, 0, Qt::AlignTop);
  column_->addLayout(top);
  stepColumn_->setContentsMargins(0, 0, 0, 0);
  column_->addWidget(steps_);
  hintColumn_->setContentsMargins(0, 0, 0, 0);
  // The hairline holds index 0 of this column. rebuild() counts on that when it inserts hints from
  // index 1, between the hairline and the battery tip.
  hintColumn_->addWidget(new PopoverHairline(hints_));
  hintColumn_->addWidget(tip_);
  column_->addWidget(hints_);
  auto* buttons = new QHBoxLayout(actions_);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(static_cast<int>(Space::s));
  buttons->addWidget(store_);
  buttons->addWidget(skip_);
  buttons->addStretch(1);
  column_->addWidget(actions_);
  connect(store_, &QAbstractButton::clicked, this, [this] {
    // The model is read at the click, not captured, so the button acts on the store it names now.
    // Both the store and the callback may be absent.
    if (model_.storeToShow && calls_.bringStoreToFront)
      calls_.bringStoreToFront(*model_.storeToShow);
  });
  connect(skip_, &QAbstractButton::clicked, this, [this] {
    if (model_.skippable && calls_.skipWarmUp) calls_.skipWarmUp(game_.id);
  });
  tick_.setSingleShot(true);
  // The timer fires once; rebuild() ends by setting it again, which lines each wait up with the
  // clock anew.
  connect(&tick_, &QTimer::timeout, this, [this] { rebuild(); });
  // The card's height follows its content: a text that wraps anew asks for room later.
  panel_->installEventFilter(this);
}

bool LaunchOverlay::eventFilter(QObject* watched, QEvent* event) {
  // The request is acted on but not swallowed: it goes on to the base class and to the panel's own
  // layout.
  if (watched == panel_ && event->type() == QEvent::LayoutRequest) place();
  return LaunchOverlayContent::eventFilter(watched, event);
}

// isHidden() tells whether the widget itself was hidden, so these accessors do not depend on the
// overlay being on screen.
ElapsedTime* LaunchOverlay::clock() const { return clock_->isHidden() ? nullptr : clock_; }
QuietButton* LaunchOverlay::storeButton() const { return store_->isHidden() ? nullptr : store_; }
QuietButton* LaunchOverlay::skipButton() const { return skip_->isHidden() ? nullptr : skip_; }
BatteryTipLine* LaunchOverlay::batteryTip() const { return tip_->isHidden() ? nullptr : tip_; }

std::vector<TextBlock*> LaunchOverlay::stepTitles() const {
  std::vector<TextBlock*> found;
  for (const StepRow& row : rows_) found.push_back(row.title);
  return found;
}

std::vector<LaunchStepMark*> LaunchOverlay::marks() const {
  std::vector<LaunchStepMark*> found;
  for (const StepRow& row : rows_) found.push_back(row.mark);
  return found;
}

// These blocks are deleted and made anew by each rebuild(), so the pointers must not be kept past
// the next tick.
std::vector<TextBlock*> LaunchOverlay::hintTexts() const { return hintTexts_; }

void LaunchOverlay::apply(const GameItem& game, const ViewState& state, bool compact,
                          const LaunchProgress& progress, bool finished) {
  // Kept as copies because the timer's rebuild() has no arguments to work from.
  game_ = game;
  progress_ = progress;
  inputs_.finished = finished;
  inputs_.compact = compact;
  inputs_.onGlass = onGlass_;
  // Fresh means that neither a current nor a previous engine version is known.
  inputs_.freshEngine = !state.engine.version && !state.engine.previousVersion;
  const auto note = state.sessionEngineNotes.find(game.id);
  inputs_.engineNote = note == state.sessionEngineNotes.end()
                           ? std::nullopt
                           : std::optional<std::string>(note->second);
  inputs_.debugLoggingNote = state.debugLogging
                                 ? std::optional<std::string>(LaunchOverlayModel::debugLoggingNote(
                                       state.debugLogging->sessionsLeft))
                                 : std::nullopt;
  inputs_.batteryTip = state.batteryTip;
  rebuild();
}

void LaunchOverlay::rebuild() {
  const Environment environment = Environment::of(this);
  // Kept for scheduleTick(), which sets no timer while the time is fixed.
  demoNow_ = environment.demoNow;
  inputs_.now = environment.now();
  model_ = LaunchOverlayModel::make(game_, progress_, inputs_);
  // The look depends on the density the model has just settled, so the model has to come first.
  const Look look = lookFor(onGlass_, model_.dense);

  header_->setText(model_.header);
  TextStyle headerStyle{look.titleFont, TextLevel::primary};
  headerStyle.maxLines = onGlass_ && inputs_.compact ? 1 : 2;
  headerStyle.heading = true;
  header_->setStyle(headerStyle);
  clock_->setVisible(!model_.untimed);
  if (!model_.untimed) {
    clock_->setTimes(progress_.startedAt, demoNow_);
    clock_->setAccessibleName(
        qs(localized("Elapsed %@", "", {ElapsedTime::format(model_.elapsed)})));
  }

  // Rows by index: the steps of one launch only grow.
  while (rows_.size() > model_.rows.size()) {
    // Deleting the row's widget deletes its mark, title, detail and progress line too, and takes
    // it out of the column.
    delete rows_.back().row;
    rows_.pop_back();
  }
  while (rows_.size() < model_.rows.size()) {
    StepRow row{};
    row.row = new QWidget(steps_);
    auto* lines = new QVBoxLayout(row.row);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(static_cast<int>(Space::xs));
    auto* line = new QHBoxLayout();
    line->setSpacing(static_cast<int>(Space::s));
    // The mark, detail font and progress width are set once, here. lookFor() varies them by glass
    // but not by density, so a kept row still fits when the density changes.
    row.mark = new LaunchStepMark(look.scale, row.row);
    row.mark->setFixedSize(px(look.markSize), px(look.markSize));
    row.title = new TextBlock({}, {}, row.row);
    line->addWidget(row.mark, 0, Qt::AlignVCenter);
    line->addWidget(row.title, 1, Qt::AlignVCenter);
    lines->addLayout(line);
    auto* detailBox = new QVBoxLayout();
    // Indented by the mark and the gap after it, so the detail starts under the title: 16 plus
    // Space::s on glass.
    detailBox->setContentsMargins(px(look.markSize + Space::s), 0, 0, 0);
    detailBox->setSpacing(static_cast<int>(Space::xs));
    row.detail = new TextBlock(
        {}, TextStyle{look.detailFont, TextLevel::secondary, Brand::stoneColor}, row.row);
    row.progress = new ProgressLine(std::nullopt, row.row);
    row.progress->setFixedWidth(px(look.progressWidth));
    detailBox->addWidget(row.detail);
    detailBox->addWidget(row.progress, 0, Qt::AlignHCenter);
    lines->addLayout(detailBox);
    stepColumn_->addWidget(row.row);
    // Shown now, not by the layout's queued show, so the card's height below counts it.
    row.row->show();
    rows_.push_back(row);
  }
  stepColumn_->setSpacing(px(look.rowSpacing));
  // The two loops above have made both lists the same length, so one index serves both.
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const LaunchOverlayModel::Row& shown = model_.rows[i];
    StepRow& row = rows_[i];
    TextStyle titleStyle{look.stepFont, levelOf(shown.mark)};
    // Digits of equal width keep a title from shifting as its numbers change.
    titleStyle.monospacedDigits = true;
    row.title->setStyle(titleStyle);
    row.title->setText(shown.title);
    row.mark->setPhase(shown.mark, shown.delay);
    // Detail and progress belong to the step in progress; they are hidden on done and waiting
    // steps even if the model has values for them.
    row.detail->setVisible(shown.mark == Mark::now && shown.detail.has_value());
    row.detail->setText(shown.detail.value_or(std::string()));
    row.progress->setVisible(shown.mark == Mark::now && shown.fraction.has_value());
    row.progress->setFraction(shown.fraction);
    row.row->setAccessibleName(qs(shown.title));
    row.row->setAccessibleDescription(qs(shown.spoken));
  }

  // Hints by text.
  for (TextBlock* hint : hintTexts_) delete hint;
  hintTexts_.clear();
  for (const std::string& text : model_.hints) {
    auto* hint = new TextBlock(text, TextStyle{look.hintFont, TextLevel::secondary}, hints_);
    // The first hint goes to index 1 and the second to 2, which keeps their order and leaves the
    // tip last.
    hintColumn_->insertWidget(static_cast<int>(hintTexts_.size()) + 1, hint);
    // As with the rows, shown at once so that place() counts its height.
    hint->show();
    hintTexts_.push_back(hint);
  }
  hintColumn_->setSpacing(px(model_.dense ? Space::xs : Space::s));
  tip_->setVisible(model_.tip.has_value());
  if (model_.tip) tip_->apply(*model_.tip, game_.title);
  // Hiding the whole block takes the hairline with it when there is nothing below the line.
  hints_->setVisible(!model_.hints.empty() || model_.tip.has_value());

  store_->setVisible(model_.storeToShow.has_value());
  if (model_.storeToShow)
    store_->setText(qs(localized("Show %@", "", {store::title(*model_.storeToShow)})));
  skip_->setVisible(model_.skippable);
  actions_->setVisible(model_.storeToShow.has_value() || model_.skippable);
  // While finished or waiting for the window the row keeps its place but can't be pressed.
  actions_->setEnabled(model_.actionsActive);
  store_->setStyle(QuietButtonStyle{false, look.buttonHeight});
  skip_->setStyle(QuietButtonStyle{false, look.buttonHeight});
  if (!model_.actionsActive) {
    store_->setAccessibleName(QString());
    skip_->setAccessibleName(QString());
  }

  const int inset = px(look.inset);
  column_->setContentsMargins(inset, inset, inset, inset);
  column_->setSpacing(px(look.stackSpacing));
  // The width is fixed before place(), which asks the panel for the height that goes with it.
  panel_->setFixedWidth(px(look.width));
  place();
  scheduleTick();
  update();
}

void LaunchOverlay::scheduleTick() {
  // Stopped first, so a card that has become untimed, fixed in time or hidden keeps no old timer
  // running.
  tick_.stop();
  if (model_.untimed || demoNow_ || !isVisibleTo(nullptr)) return;
  // The next whole second counted from the start.
  const double elapsed = std::max(0.0, model_.elapsed);
  // At 12.25 seconds this leaves 0.75, a wait of 750 ms; at exactly 5 it leaves a full second.
  const double next = std::floor(elapsed) + 1 - elapsed;
  // Rounded up so as not to aim short of the boundary, and at least 1 ms so that the timer cannot
  // spin.
  tick_.start(std::max(1, static_cast<int>(std::ceil(next * 1000))));
}

void LaunchOverlay::resizeEvent(QResizeEvent*) { place(); }

void LaunchOverlay::place() {
  // Fills the space it is given and sits in its bottom trailing corner.
  const QSize size(panel_->width(), panel_->heightForWidth(panel_->width()) > 0
                                        ? panel_->heightForWidth(panel_->width())
                                        : panel_->sizeHint().height());
  // At least what the column needs, but never more than the overlay has; the outer cap wins when
  // space is short.
  const int h = std::min(height(), std::max(size.height(), column_->minimumSize().height()));
  const int w = std::min(width(), size.width());
  // In a 1000 by 700 overlay, a 400 by 300 card lands at (600, 400).
  panel_->setGeometry(width() - w, height() - h, w, h);
}

void LaunchOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The shadow is painted by the overlay because it falls outside the panel, whose own painting is
  // clipped to its bounds. It follows the panel's geometry, so place() has to come before the
  // repaint.
  paintElevation(painter, Elevation::panel,
                 KitShape::rounded(QRectF(panel_->geometry()), Radius::xl));
}

}  // namespace ombrel
