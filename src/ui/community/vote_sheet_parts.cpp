/*
 * Draws the vote sheet's building blocks: game art, the vote toggle, ballot chips and free slots,
 * the confirmation line, the share bar, the days ring and the header. Sizes, opacities, bar
 * lengths and ring fractions come from the rules in vote_sheet_copy, so the widgets hold state and
 * paint it. Changes arrive through setters, which store the value and then repaint, animate or lay
 * out again. The header drives its ring: a new board or a tick of the minute clock leads to
 * redraw, which picks the moment and passes it on. Fills and outlines are mostly one tint at
 * different opacities, with stronger outlines in high contrast.
 */
#include "ui/community/vote_sheet_parts.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <cmath>

#include "base/brand.h"
#include "core/localizer.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/minute_clock.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/motion_value.h"
#include "ui/kit/rolling_text_block.h"
#include "ui/kit/spinner.h"
#include "ui/kit/symbol_mark.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"

namespace ombrel {

namespace {

// The default source, which has no pictures. VoteArt takes its null answer as the sign to show the
// title's initial.
class NoVotePictures final : public VotePictures {
 public:
  QWidget* picture(std::int64_t, Kind, QSizeF, std::function<QWidget*(QWidget*)>,
                   QWidget*) override {
    return nullptr;
  }
};

// Rounds up, so a fractional size such as 30.2 becomes 31 and the content isn't cut short.
int whole(double points) { return static_cast<int>(std::ceil(points)); }

QColor tinted(BrandColor color, double opacity) { return qColor(color, opacity); }

// A shape's outline drawn wholly inside it.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QPen& pen) {
  // A pen is centred on its path, so half its width would fall outside the rectangle and be
  // clipped by the widget. Moving the path in by that half keeps the line inside: a 1.5 pen is
  // inset by 0.75. The radius shrinks by the same amount so that the corners stay concentric with
  // the fill's.
  const double half = pen.widthF() / 2;
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half),
                          std::max(0.0, radius - half));
}

}  // namespace

Shared<VotePictures>& VotePictures::shared() {
  // A function static, so the holder is made on first use and doesn't depend on the order in which
  // other globals are set up.
  static Shared<VotePictures> holder([] { return std::make_shared<NoVotePictures>(); });
  return holder;
}

// VoteArt.

VoteArt::VoteArt(std::int64_t appID, std::string title, bool showSteamArtwork,
                 VotePictures::Kind kind, VoteLook::Size size, QWidget* parent)
    : QWidget(parent), title_(std::move(title)) {
  setObjectName("voteArt");
  setFixedSize(whole(size.width), whole(size.height));
  // A picture says nothing the row's title doesn't.
  setAccessibleName({});
  // The source gets a callback that builds the initial's label inside a host of its choosing, so
  // it can show the label together with its picture. The callback captures this widget and must
  // not be called after the art is gone. An id of zero or less, or artwork turned off, skips the
  // source.
  if (showSteamArtwork && appID > 0)
    picture_ = VotePictures::shared().get()->picture(
        appID, kind, QSizeF(size.width, size.height),
        [this](QWidget* host) { return makeLabel(host); }, this);
  // Without a picture the label sits directly in the art, so there is something to see in either
  // case.
  if (!picture_) makeLabel(this);
  // A widget that isn't shown yet gets its resize event later, so the picture is sized here as
  // well as in resizeEvent.
  if (picture_) picture_->setGeometry(rect());
}

namespace {

// The panel's colour over the art, so the art shows as if less opaque on the sheet.
class ArtVeil final : public QWidget {
 public:
  explicit ArtVeil(QWidget* parent) : QWidget(parent) {
    // The veil lies on top of the art, so it has to let clicks and hover through to what is below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  double strength = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Brand::panelColor, strength));
  }
};

}  // namespace

// Fades by covering instead of by real transparency: an opacity of 0.4 paints the panel colour
// over the art at 0.6. This looks right only on a ground of the panel's colour. The veil is made
// on first need and then kept; at 1 or more it is just hidden.
void VoteArt::setOpacity(double opacity) {
  opacity_ = opacity;
  if (opacity >= 1) {
    if (veil_) veil_->hide();
    return;
  }
  if (!veil_) veil_ = new ArtVeil(this);
  // The cast holds because the veil is created as an ArtVeil just above.
  static_cast<ArtVeil*>(veil_)->strength = 1 - opacity;
  veil_->setGeometry(rect());
  // Raised each time, so that it also covers children added to the art since the last call.
  veil_->raise();
  veil_->show();
  veil_->update();
}

// Takes the first grapheme, not the first code unit, so an emoji or a letter with a combining
// accent isn't split. An empty title has no next boundary and gives an empty string.
std::string VoteArt::initial(const std::string& title) {
  const QString text = QString::fromStdString(title);
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  const qsizetype end = graphemes.toNextBoundary();
  if (end <= 0) return {};
  return text.left(end).toStdString();
}

QWidget* VoteArt::makeLabel(QWidget* parent) {
  // The parent may be the art itself or a host inside the picture; resizeEvent tells the two apart
  // by looking at it.
  ground_ = new QWidget(parent);
  ground_->setObjectName("voteArtGround");
  auto* layout = new QVBoxLayout(ground_);
  layout->setContentsMargins(0, 0, 0, 0);
  label_ = new TextBlock(initial(title_), {.font = TextStep::headline.font(),
                                           .level = TextLevel::secondary, .maxLines = 1},
                         ground_);
  layout->addWidget(label_, 0, Qt::AlignCenter);
  ground_->setGeometry(rect());
  return ground_;
}

void VoteArt::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The picture is cut to the rounded frame.
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), VoteLook::artRadius, VoteLook::artRadius);
  // A mask cuts child widgets too, which painting in this widget could not do; without it the
  // picture's square corners would show.
  setMask(QRegion(clip.toFillPolygon().toPolygon()));
  if (picture_) picture_->setGeometry(rect());
  // A ground inside the picture's host is left alone here; only one that is the art's direct child
  // follows the art's size.
  if (ground_ && ground_->parentWidget() == this) ground_->setGeometry(rect());
  if (veil_) veil_->setGeometry(rect());
}

void VoteArt::paintEvent(QPaintEvent*) {
  // The label's faint ground; a picture over it covers it.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // Painted below the child widgets, so it shows through around the initial.
  painter.setBrush(tinted(Brand::creamColor, 0.06));
  painter.drawRoundedRect(QRectF(rect()), VoteLook::artRadius, VoteLook::artRadius);
}

// VoteToggleButton.

VoteToggleButton::VoteToggleButton(bool voted, QWidget* parent) : KitButton(parent), voted_(voted) {
  setObjectName("voteToggle");
  setFixedSize(whole(VoteLook::toggleWidth), whole(VoteLook::toggleHeight));
  setCursor(Qt::PointingHandCursor);
}

void VoteToggleButton::setVoted(bool voted) {
  // An unchanged state returns early and saves a repaint.
  if (voted_ == voted) return;
  voted_ = voted;
  update();
}

void VoteToggleButton::setSymbol(std::string symbol) {
  symbol_ = std::move(symbol);
  update();
}

// The spinner is created the first time the toggle gets busy and is then shown or hidden. Centring
// it once is enough because the toggle's size is fixed. While busy, paintEvent leaves out the
// symbol and text, so the spinner has the middle to itself.
void VoteToggleButton::setBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  if (busy && !spinner_) {
    spinner_ = Spinner::small(this);
    spinner_->move((width() - spinner_->sizeHint().width()) / 2,
                   (height() - spinner_->sizeHint().height()) / 2);
  }
  if (spinner_) spinner_->setVisible(busy);
  update();
}

// The look for the state right now, with hover either on or off; paintEvent replaces its fill with
// a blend of the two.
VoteToggleLook VoteToggleButton::look() const {
  const ButtonState now = state();
  return VoteToggleLook::of(voted_, now.hover, isEnabled(), now.highContrast);
}

QSize VoteToggleButton::sizeHint() const {
  return {whole(VoteLook::toggleWidth), whole(VoteLook::toggleHeight)};
}

KitShape VoteToggleButton::focusShape() const { return KitShape::rounded(QRectF(rect()), 10); }

void VoteToggleButton::paintEvent(QPaintEvent*) {
  const VoteToggleLook now = look();
  const BrandColor tint = now.sage ? Brand::vineColor : Brand::creamColor;
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  const Environment environment = this->environment();
  // Applied to the painter before anything is drawn, so fill, border, symbol and text respond to
  // the press as one.
  applyPress(painter, QRectF(rect()),
             pressLook(pressAmount(), pressDefaultScale, pressDefaultDim,
                       environment.reduceMotion()));
  // The fill follows the hover's own animation; a disabled toggle never lights.
  const bool contrast = state().highContrast;
  // Blends between the resting and the hot fill by the hover's progress. A voted, enabled toggle
  // goes from 0.1 to 0.16, so halfway it is 0.13. When disabled both ends are equal and the hover
  // changes nothing.
  const double rest = VoteToggleLook::of(voted_, false, isEnabled(), contrast).fillOpacity;
  const double hot = VoteToggleLook::of(voted_, true, isEnabled(), contrast).fillOpacity;
  painter.setPen(Qt::NoPen);
  painter.setBrush(tinted(tint, rest + (hot - rest) * hoverAmount()));
  painter.drawRoundedRect(QRectF(rect()), Radius::m, Radius::m);
  QPen pen(tinted(tint, now.borderOpacity), now.borderWidth);
  strokeInside(painter, QRectF(rect()), Radius::m, pen);
  // The fill and border are already drawn, so a busy toggle keeps its shape and loses only its
  // content.
  if (busy_) return;
  const QColor text = now.greyText ? qColor(TextLevel::tertiaryColor(environment.highContrast()))
                                   : qColor(tint);
  painter.setPen(text);
  const QFont font = qFont(TextStep::callout.font(FontWeight::semibold));
  painter.setFont(font);
  const QFontMetricsF metrics(font);
  const double iconSize = IconSize::small.size();
  const double textWidth = metrics.horizontalAdvance(this->text());
  const double gap = symbol_.empty() ? 0 : 5;
  // Symbol, gap and text are centred as one group; without a symbol both its width and the gap
  // drop out.
  const double total = textWidth + (symbol_.empty() ? 0 : iconSize + gap);
  double x = (width() - total) / 2;
  if (!symbol_.empty()) {
    Symbols::draw(painter, symbol_, QRectF(x, 0, iconSize, height()), iconSize);
    x += iconSize + gap;
  }
  // Text is clipped to its rectangle, so the extra point leaves slack for rounding at the last
  // letter.
  painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   this->text());
}

// VoteBallotChip.

VoteBallotChip::VoteBallotChip(VoteBallot::Entry entry, std::string place, std::string fullPlace,
                               bool busy, bool showSteamArtwork, std::function<void()> takeBack,
                               QWidget* parent)
    : QWidget(parent), entry_(std::move(entry)) {
  setObjectName("voteBallotChip");
  // The same least height as a free slot, so a row doesn't change height when a vote takes or
  // leaves a slot.
  setMinimumHeight(whole(VoteLook::slotHeight));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(static_cast<int>(Space::xs), 0, static_cast<int>(Space::xxs), 0);
  row->setSpacing(static_cast<int>(Space::xs));
  // The entry was moved into the member by the initializer list, so from here on only entry_ may
  // be read.
  row->addWidget(new VoteArt(entry_.appID, entry_.title, showSteamArtwork,
                             VotePictures::Kind::cover, VoteLook::chipArt, this),
                 0, Qt::AlignVCenter);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  words->addStretch(1);
  auto* title = new TextBlock(entry_.title, {.font = TextStep::bodyDense.font(FontWeight::semibold),
                                             .maxLines = 1}, this);
  // Ignored drops the text's own width from the layout: a long title gets the space there is and
  // doesn't widen the chip. The place line below does the same.
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  words->addWidget(title);
  place_ = new RollingTextBlock(place, {.font = TextStep::caption.font(FontWeight::medium),
                                        .color = Brand::vineColor, .maxLines = 1},
                                false, this);
  place_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // The line shows the short place; the full one goes to the tooltip and to screen readers.
  place_->setToolTip(QString::fromStdString(fullPlace));
  place_->setAccessibleName(QString::fromStdString(fullPlace));
  words->addWidget(place_);
  words->addStretch(1);
  row->addLayout(words, 1);
  takeBack_ = new BarIconButton("xmark",
                                BarIconButtonStyle{.size = 22, .rest = Color::ash, .active = false,
                                                   .forceHover = false, .forceFocused = false},
                                IconSize::small.size(), this);
  takeBack_->setObjectName("voteTakeBack");
  // Busy is read once, at construction, so a chip doesn't follow later changes by itself.
  takeBack_->setEnabled(!busy);
  takeBack_->setToolTip(QString::fromStdString(localized("Take back this vote")));
  takeBack_->setAccessibleName(
      QString::fromStdString(localized("Take back your vote for %@", {}, {entry_.title})));
  // The callback is moved into the connection and lives as long as it does. An empty one makes the
  // click do nothing.
  connect(takeBack_, &QAbstractButton::clicked, this, [takeBack = std::move(takeBack)] {
    if (takeBack) takeBack();
  });
  row->addWidget(takeBack_, 0, Qt::AlignVCenter);
  setAccessibleName(QString::fromStdString(entry_.title + ", " + fullPlace));
}

void VoteBallotChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(tinted(Brand::creamColor, 0.05));
  painter.drawRoundedRect(QRectF(rect()), Radius::m, Radius::m);
  // Read at paint time, so a repaint after the contrast setting changes picks up the stronger
  // outline.
  const bool contrast = Environment::of(this).highContrast();
  strokeInside(painter, QRectF(rect()), Radius::m,
               QPen(tinted(Brand::vineColor, contrast ? 0.9 : 0.45), 1));
}

// VoteFreeSlot.

VoteFreeSlot::VoteFreeSlot(QWidget* parent) : QWidget(parent) {
  setObjectName("voteFreeSlot");
  // Matches the ballot chip's least height, so filled and free slots line up.
  setMinimumHeight(whole(VoteLook::slotHeight));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new TextBlock(localized("Free vote"), {.font = TextStep::callout.font(),
                                                           .level = TextLevel::tertiary},
                                  this),
                    0, Qt::AlignCenter);
}

void VoteFreeSlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool contrast = Environment::of(this).highContrast();
  QPen pen(tinted(Brand::creamColor, contrast ? 0.45 : 0.2), 1.5);
  // Qt counts dashes in pen widths: 4 points on, 3 off.
  pen.setDashPattern({4 / 1.5, 3 / 1.5});
  strokeInside(painter, QRectF(rect()), Radius::m, pen);
}

// VoteConfirmationLine.

VoteConfirmationLine::VoteConfirmationLine(const VoteConfirmation& confirmation,
                                           const std::optional<VoteBoard>& board, QWidget* parent)
    : QWidget(parent), text_(VoteStanding::text(confirmation, board)) {
  // The text was already worked out in the initializer list from the confirmation and the board of
  // that moment. It isn't updated afterwards, so another confirmation needs another line.
  setObjectName("voteConfirmation");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(static_cast<int>(Space::xs));
  auto* mark = new SymbolMark(confirmation.added ? "checkmark.circle.fill"
                                                 : "arrow.uturn.backward.circle",
                              IconSize::button.size(),
                              confirmation.added ? Brand::vineColor : Brand::stoneColor, this);
  row->addWidget(mark, 0, Qt::AlignTop);
  words_ = new TextBlock(text_, {.font = TextStep::bodyDense.font()}, this);
  row->addWidget(words_, 1);
  // The alert sent by announce carries no text of its own, so this name is what a screen reader
  // can find to read.
  setAccessibleName(QString::fromStdString(text_));
}

void VoteConfirmationLine::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget gets a show event each time it reappears. The flag makes the line speak on the first
  // one only.
  if (announced_) return;
  announced_ = true;
  announce(text_);
}

void VoteConfirmationLine::announce(const std::string& text) {
  // Keeps what was announced, in order, next to the event that goes out to the accessibility
  // layer.
  spoken_.push_back(text);
  QAccessibleEvent event(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&event);
}

// VoteBar.

VoteBar::VoteBar(double share, double minimum, BrandColor tint, QWidget* count, QWidget* parent)
    : QWidget(parent), share_(share), minimum_(minimum), tint_(tint), count_(count),
      shown_(new MotionValue(share, this)) {
  setObjectName("voteBar");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Reparenting gives the bar ownership of the count and makes place() work in the bar's own
  // coordinates. A null count is allowed and leaves a bare bar.
  if (count_) count_->setParent(this);
  // Each animation step moves the count and repaints the bar, so the two travel together. The
  // value starts at the first share, so a new bar appears at its length without growing into it.
  connect(shown_, &MotionValue::valueChanged, this, [this] {
    place();
    update();
  });
}

void VoteBar::setShare(double share) {
  // Compared with the target, not with the value on screen, so repeating the same share during an
  // animation doesn't restart it.
  if (share_ == share) return;
  share_ = share;
  shown_->animateTo(share, Motion::fill, Environment::of(this).reduceMotion());
}

// Uses the animated value and the current width. Both the count's position and the painted bar
// come from here, so they can't disagree in the middle of an animation.
VoteBarPlacement::Placed VoteBar::placed() const {
  return VoteBarPlacement::place(shown_->value(), minimum_, width());
}

QSize VoteBar::sizeHint() const {
  const std::optional<double> count =
      count_ ? std::optional<double>(count_->sizeHint().height()) : std::nullopt;
  return {whole(VoteBarPlacement::fitWidth(std::nullopt)),
          whole(VoteBarPlacement::fitHeight(count))};
}

// No least width, so a narrow layout can squeeze the bar; its length then falls to zero without
// going negative.
QSize VoteBar::minimumSizeHint() const { return {0, sizeHint().height()}; }

void VoteBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void VoteBar::place() {
  if (!count_) return;
  const VoteBarPlacement::Placed at = placed();
  const QSize size = count_->sizeHint();
  // The count takes its own preferred size, centred vertically, at a whole pixel because child
  // widgets sit on integer positions.
  count_->setGeometry(static_cast<int>(std::round(at.countX)), (height() - size.height()) / 2,
                      size.width(), size.height());
}

void VoteBar::paintEvent(QPaintEvent*) {
  const VoteBarPlacement::Placed at = placed();
  // A share of zero has no bar at all, and the count then starts at the left edge.
  if (at.length <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(qColor(tint_));
  // Centred in the row: at a height of 16 the 6-point bar starts at 5. The radius is half its
  // height, which makes the ends round.
  const double top = (height() - VoteLook::barHeight) / 2;
  const double radius = VoteLook::barHeight / 2;
  painter.drawRoundedRect(QRectF(0, top, at.length, VoteLook::barHeight), radius, radius);
}

// VoteDaysRing.

VoteDaysRing::VoteDaysRing(VoteBoard board, const Date& now, QWidget* parent)
    : QWidget(parent), board_(std::move(board)), now_(now) {
  setObjectName("voteDaysRing");
  setFixedSize(64, 64);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The days come from the board and moment set by the initializer list, so the first number is
  // right without a roll.
  number_ = new RollingTextBlock(std::to_string(days()),
                                 {.font = TextStep::title2.font(), .monospacedDigits = true}, false,
                                 this);
  layout->addWidget(number_, 0, Qt::AlignCenter);
}

// Board and moment are replaced together before anything is read, so the rolling number and the
// repainted arc describe the same instant.
void VoteDaysRing::setMoment(VoteBoard board, const Date& now) {
  board_ = std::move(board);
  now_ = now;
  number_->roll(std::to_string(days()));
  update();
}

std::int64_t VoteDaysRing::days() const { return VoteStanding::daysLeft(board_.closesAt, now_); }

double VoteDaysRing::fraction() const { return VoteDaysRingRules::fraction(board_, now_); }

void VoteDaysRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF whole(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(tinted(Brand::panelColor, 0.6));
  painter.drawEllipse(whole);
  // The track and arc run along the circle inset by 5, 4 points wide.
  const QRectF inset = whole.adjusted(5, 5, -5, -5);
  const bool contrast = Environment::of(this).highContrast();
  // The pen is centred on the inset circle, so the 4-point track covers the band from 3 to 7
  // points inside the edge.
  QPen track(tinted(Brand::creamColor, contrast ? 0.25 : 0.1), 4);
  track.setCapStyle(Qt::FlatCap);
  painter.setPen(track);
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(inset);
  const double share = fraction();
  // With nothing left only the disc and the track remain. Returning here also keeps the round caps
  // from leaving a mark at the top.
  if (share <= 0) return;
  // Qt measures arcs in sixteenths of a degree, from three o'clock and counter-clockwise. The
  // start is therefore 90 × 16 = 1440, the top, and the span is negated to run clockwise: half a
  // ring is −2880.
  QPen arc(qColor(Color::foil), 4);
  arc.setCapStyle(Qt::RoundCap);
  painter.setPen(arc);
  // From twelve o'clock, clockwise.
  painter.drawArc(inset, 90 * 16, -static_cast<int>(std::round(share * 360 * 16)));
}

// VoteSheetHeader.

VoteSheetHeader::VoteSheetHeader(std::string title, std::optional<VoteBoard> board,
                                 QWidget* detail, std::function<Date()> now, QWidget* parent)
    : QWidget(parent), board_(std::move(board)), now_(std::move(now)), detail_(detail) {
  setObjectName("voteSheetHeader");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(static_cast<int>(Space::l), static_cast<int>(Space::l),
                          static_cast<int>(Space::l), static_cast<int>(Space::m));
  row->setSpacing(static_cast<int>(Space::m));
  auto* column = new QVBoxLayout;
  column->setSpacing(6);
  monthRow_ = new QWidget(this);
  auto* monthLayout = new QHBoxLayout(monthRow_);
  monthLayout->setContentsMargins(0, 0, 0, 0);
  monthLayout->setSpacing(static_cast<int>(Space::xs));
  monthLayout->addWidget(new SymbolMark("checkmark.seal.fill", IconSize::bar.size(), Color::foil,
                                        monthRow_),
                         0, Qt::AlignVCenter);
  month_ = new TextBlock({}, {.font = TextStep::callout.font(FontWeight::semibold),
                              .color = Color::foil, .maxLines = 1},
                         monthRow_);
  monthLayout->addWidget(month_, 1, Qt::AlignVCenter);
  column->addWidget(monthRow_);
  title_ = new TextBlock(std::move(title), {.font = FontToken::from(Brand::headlineFont),
                                            .color = Brand::creamColor, .maxLines = 2,
                                            .heading = true},
                         this);
  column->addWidget(title_);
  // The detail widget is optional; taking it as a child lets the header destroy it.
  if (detail_) {
    detail_->setParent(this);
    column->addWidget(detail_);
  }
  row->addLayout(column, 1);
  // The ring is always built, with an empty board if there is none, so redraw needs no null check.
  // It stays hidden until a board with days left arrives.
  ring_ = new VoteDaysRing(board_.value_or(VoteBoard{}), now_ ? now_() : Date::now(), this);
  row->addWidget(ring_, 0, Qt::AlignTop);
  // Days and month text depend on the time as well as on the board, so the header refreshes with
  // the clock. Having this widget as the context ends the connection when the header is destroyed.
  connect(MinuteClock::shared().get().get(), &MinuteClock::ticked, this, [this] { redraw(); });
  // Comes last because redraw touches the month row, its text and the ring, which must exist by
  // then.
  redraw();
}

// Passing no board is valid and hides both the month row and the ring; title and detail stay as
// they were.
void VoteSheetHeader::setBoard(std::optional<VoteBoard> board) {
  board_ = std::move(board);
  redraw();
}

void VoteSheetHeader::redraw() {
  // The time is read once, so the month text, the open check and the ring agree even if midnight
  // passes in between.
  const Date now = now_ ? now_() : Date::now();
  monthRow_->setVisible(board_.has_value());
  if (board_) month_->setText(VoteStanding::monthText(board_->month, now));
  // The ring needs a board that still has days left. Once closed it keeps its last values but is
  // hidden, so it never shows a zero, while the month row stays for as long as there is a board.
  const bool open = board_ && VoteStanding::daysLeft(board_->closesAt, now) > 0;
  if (open) ring_->setMoment(*board_, now);
  ring_->setVisible(open);
}

}  // namespace ombrel
