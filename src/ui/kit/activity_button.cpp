/*
 * Shows a summary of the store's activities and issues as a capsule and opens a popover with the
 * details. Every change of the store leads to refresh(), which rebuilds the summary, hides or
 * shows the tag, updates words and progress line, and may open the popover by itself. labelRect()
 * is the shared geometry: painting and the placing of the line both start from it. Opening and
 * closing go through setShowing(), which keeps the flag, the tracker and the window in step.
 */
#include "ui/kit/activity_button.h"

#include <QFontMetricsF>
#include <QHideEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "ui/kit/button_styles.h"
#include "ui/kit/floating_popovers.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/progress_line.h"
#include "ui/kit/selectable_text.h"
#include "ui/kit/status_tag.h"
#include "ui/kit/symbols.h"
#include "ui/view_store.h"

namespace ombrel {

namespace {

QString qText(const std::string& text) { return QString::fromStdString(text); }

BarTagButtonStyle tagStyle(bool forceHover) { return BarTagButtonStyle{forceHover, false, false}; }

double labelHeight() { return QFontMetricsF(qFont(Font::detailText)).height(); }

}  // namespace

ActivityButton::ActivityButton(ViewStore* store, ActivityOperations operations, bool forceHover,
                               bool compact, QWidget* parent)
    : KitButton(parent),
      store_(store),
      operations_(std::move(operations)),
      compact_(compact),
      rolling_(new RollingText(this)),
      line_(new ProgressLine(std::nullopt, this)) {
  setForceHover(forceHover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  connect(rolling_, &RollingText::changed, this, [this] { update(); });
  connect(this, &QAbstractButton::clicked, this, [this] { setShowing(!showing_); });
  tracker_ = tracksFloatingPopover(this, "activity", false);
  if (store_) connect(store_, &ViewStore::changed, this, [this] { refresh(); });
  // Gives the tag its first content, or hides it, before it is ever shown. Issues already present
  // count as new here, but covered() is false for a tag not yet visible, so no popover opens.
  refresh();
}

ActivityButton::~ActivityButton() {
  // The QPointer is null if the window was destroyed earlier, so it can't be deleted twice.
  if (window_) delete window_.data();
}

void ActivityButton::setCompact(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  refresh();
}

void ActivityButton::setSolid(bool solid) {
  if (solid == solid_) return;
  solid_ = solid;
  update();
}

std::optional<std::string> ActivityButton::drawnSymbol() const {
  if (!summary_ || !compact_) return std::nullopt;
  return summary_->symbol;
}

QString ActivityButton::labelText() const {
  if (!summary_) return {};
  return qText(compact_ ? summary_->shortText : summary_->text);
}

// Uses the same leading width as paintEvent: the symbol's frame when a symbol is drawn, else the
// mark's. If they differed, the words would run past the measured label.
double ActivityButton::labelWidth() const {
  const double lead =
      drawnSymbol() ? symbolWidth : StatusMark::frameSize(StatusMark::Mark::filled).width();
  return lead + Space::xs + QFontMetricsF(qFont(Font::detailText)).horizontalAdvance(labelText());
}

// Centers the label by the current height: a height of 24 with a label of 14 puts its top at 5. A
// resize therefore moves it, and resizeEvent places the progress line again.
QRectF ActivityButton::labelRect() const {
  const double h = labelHeight();
  return {BarTagButtonStyle::horizontalPadding, (height() - h) / 2, labelWidth(), h};
}

// isHidden() reads the line's own flag, so the line is still returned while the whole button or
// its window is not visible.
ProgressLine* ActivityButton::progressLine() const { return line_->isHidden() ? nullptr : line_; }

ActivityPopover* ActivityButton::popover() const {
  return window_ && window_->isVisible() ? window_->content() : nullptr;
}

void ActivityButton::refresh() {
  std::set<std::string> issues;
  if (store_)
    for (const Issue& issue : store_->view().issues) issues.insert(issue.id);
  // Must run before issueIDs_ is replaced. Going from {a} to {a, b} raises b; going from {a, b} to
  // {a} raises nothing. An issue that left and returns counts as new again.
  const bool raised = std::any_of(issues.begin(), issues.end(), [&](const std::string& id) {
    return !issueIDs_.contains(id);
  });
  issueIDs_ = std::move(issues);
  summary_ =
      store_ ? ActivitySummary::of(store_->view().activities, store_->view().issues) : std::nullopt;
  if (!summary_) {
    // No work and no issue: no tag and no popover.
    setShowing(false);
    hide();
    // Remembers that the button hid itself, so that a later refresh shows it again but leaves a
    // tag hidden by someone else alone.
    hiddenWhileEmpty_ = true;
    return;
  }
  const QString spoken = qText(summary_->spoken);
  setToolTip(plainToolTip(spoken));
  setAccessibleName(spoken);
  // The words roll as their numbers change.
  rolling_->setText(labelText(), false, environment());
  line_->setVisible(summary_->showsLine);
  if (summary_->showsLine) line_->setFraction(summary_->fraction);
  // The size hint follows the words and the size policy is fixed, so the layout has to be told to
  // ask again.
  updateGeometry();
  if (hiddenWhileEmpty_) {
    hiddenWhileEmpty_ = false;
    show();
  }
  placeLine();
  update();
  // Under a sheet's dimming the tag's new count goes unseen, and with it the card: the panel
  // opens above what covers the window.
  if (raised && !showing_ && covered()) setShowing(true);
}

// Looks up which child of the window lies on top at the tag's center. The tag or one of its own
// children there means it is uncovered; another widget means it is covered. Only the center is
// tested, so something over just an edge doesn't count.
bool ActivityButton::covered() const {
  QWidget* top = window();
  if (!isVisible() || !top || top == this) return false;
  QWidget* found = top->childAt(mapTo(top, rect().center()));
  return found && found != this && !isAncestorOf(found);
}

// The line starts under the words, past the symbol or mark, and its lower edge sits 4 below the
// label. The width is held at 0 or more, and toAlignedRect() widens the result to whole pixels: a
// span from 20.5 to 60.2 becomes 20 to 61.
void ActivityButton::placeLine() {
  const QRectF label = labelRect();
  const double inset = drawnSymbol() ? lineInsetWithSymbol : lineInsetWithMark;
  const double bottom = label.bottom() + lineDrop;
  line_->setGeometry(QRectF(label.left() + inset, bottom - ProgressLine::lineHeight,
                            std::max(0.0, label.width() - inset), ProgressLine::lineHeight)
                         .toAlignedRect());
}

void ActivityButton::setShowing(bool showing) {
  // With no summary there is nothing to open, so such a request is treated as a close.
  if (showing && !summary_) showing = false;
  if (showing == showing_) return;
  // Set before the tracker and window are touched: a callback that comes back with
  // setShowing(false) during the hiding then finds the state already changed and returns at once.
  showing_ = showing;
  tracker_->setOpen(showing_);
  if (showing_) {
    if (!window_) {
      // The window's callbacks check this pointer, so one that arrives after the button is gone
      // does nothing.
      QPointer<ActivityButton> self(this);
      auto dismiss = [self] {
        if (self) self->setShowing(false);
      };
      window_ = new ActivityPopoverWindow(store_, operations_, dismiss, dismiss, this);
    }
    // The window is made once and reused, but it is placed on each opening because the tag may
    // have moved or changed width since.
    window_->placeUnder(QRect(mapToGlobal(QPoint(0, 0)), size()));
    window_->show();
  } else if (window_ && window_->isVisible()) {
    window_->hide();
  }
}

// Rounds the width up so that a fractional text width doesn't lose its last pixel.
QSize ActivityButton::sizeHint() const {
  const auto look = tagStyle(forceHover()).look(state());
  return {static_cast<int>(std::ceil(labelWidth() + 2 * look.horizontalPadding)),
          static_cast<int>(look.height)};
}

KitShape ActivityButton::focusShape() const { return KitShape::capsule(QRectF(rect())); }

void ActivityButton::resizeEvent(QResizeEvent* event) {
  KitButton::resizeEvent(event);
  placeLine();
}

// A spontaneous hide comes from the window system, as on minimizing, and leaves the popover's
// state alone. A hide by the program, of the tag or of a parent, closes it.
void ActivityButton::hideEvent(QHideEvent* event) {
  KitButton::hideEvent(event);
  // The popover goes with its tag.
  if (!event->spontaneous()) setShowing(false);
}

void ActivityButton::paintEvent(QPaintEvent*) {
  if (!summary_) return;
  const BarTagButtonStyle style = tagStyle(forceHover());
  ButtonState now = state();
  // Takes the style's look both without and with hover, whatever the pointer does now, so that the
  // fill can be blended between the two as hoverAmount() moves.
  ButtonState resting = now;
  resting.hover = false;
  ButtonState hovered = now;
  hovered.hover = true;
  const auto rest = style.look(resting);
  const auto lit = style.look(hovered);

  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Set on the painter before anything is drawn, so capsule, symbol and words shrink and dim
  // together.
  applyPress(
      painter, QRectF(rect()),
      pressLook(pressAmount(), rest.pressScale, rest.pressDim, environment().reduceMotion()));
  const KitShape shape = focusShape();
  if (solid_) {
    painter.fillPath(shape.path(), qColor(Brand::canvasColor));
    painter.setPen(QPen(qColor(Brand::creamColor, Glass::strokeOpacity), 1));
    painter.drawPath(shape.inset(0.5).path());
  } else {
    paintGlass(painter, shape, false, environment());
  }
  // With a resting fill of 0.04, a hovered one of 0.10 and a hover amount of 0.5, the fill is
  // 0.07.
  const double fill = rest.fillOpacity + (lit.fillOpacity - rest.fillOpacity) * hoverAmount();
  if (fill > 0) painter.fillPath(shape.path(), qColor(Brand::creamColor, fill));
  if (rest.outlineOpacity > 0) {
    painter.setPen(QPen(qColor(Brand::creamColor, rest.outlineOpacity), 1));
    painter.drawPath(shape.inset(0.5).path());
  }

  const QRectF label = labelRect();
  double x = label.left();
  if (const std::optional<std::string> symbol = drawnSymbol()) {
    painter.setPen(qColor(summary_->tint));
    painter.setFont(qFont(IconSize::small.font(FontWeight::semibold)));
    Symbols::draw(painter, *symbol, QRectF(x, label.top(), symbolWidth, label.height()),
                  IconSize::small);
    x += symbolWidth;
  } else {
    const QSizeF mark = StatusMark::frameSize(StatusMark::Mark::filled);
    StatusMark::paint(painter, QRectF(QPointF(x, label.center().y() - mark.height() / 2), mark),
                      StatusMark::Mark::filled, summary_->tint, layoutDirection());
    x += mark.width();
  }
  x += Space::xs;
  painter.setFont(qFont(Font::detailText));
  painter.setPen(qColor(Color::readable(summary_->tint)));
  // The box is 1 wider than the rest of the label, which gives the text some slack against
  // rounding.
  rolling_->paint(painter, QRectF(x, label.top(), label.right() - x + 1, label.height()),
                  Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine);
}

}  // namespace ombrel
