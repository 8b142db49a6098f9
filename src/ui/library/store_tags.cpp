/*
 * Turns the list of store items into status words, marks and tags, and opens the store panels from
 * those tags. A snapshot enters through the menu widget, which hands its stores to the all-stores
 * tag; the tag restates its texts, asks for a new size and repaints. A click toggles a popover
 * that is a child of the window, not of the tag, so the tags have to close and delete it
 * themselves. Every close runs through the popover's hide event, whose closed signal lets the
 * owning tag drop its pointer; the next opening builds fresh panels.
 */
#include "ui/library/store_tags.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/localizer.h"
#include "model/view/view_state.h"
#include "ui/kit/content_fit.h"
#include "ui/kit/floating_popovers.h"
#include "ui/kit/modifiers.h"
#include "ui/library/top_bar.h"
#include "ui/view_store.h"

namespace ombrel {

namespace {

using State = StoreItem::State;

// The size hint and the painting of the all-stores tag both count on this gap, so the two have to
// keep using the same value.
constexpr double markSpacing = 3;
const FontToken tagFont = TextStep::callout.font();

double textWidth(const FontToken& font, const QString& text) {
  return QFontMetricsF(qFont(font)).horizontalAdvance(text);
}

// Rounds up, since a size rounded down could cut the end of the text: 71.2 points become 72.
int whole(double points) { return static_cast<int>(std::ceil(points)); }

// The 1-point line between two panels of the list.
class ListDivider : public QWidget {
 public:
  explicit ListDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Color::hairline(false, false)));
  }
};

}  // namespace

// The four settled states return first, so an activity matters only while a store is being set up.
// Its detail wins; without one, the title stands in unless the activity is the store set-up
// itself, which reads "Setting up", as does a missing activity.
std::string storeStatusWord(const State& state, const ActivityItem* activity) {
  if (state.is<State::NeedsAttention>()) return localized("Needs attention", "A store's status");
  if (state.is<State::NotSetUp>()) return localized("Not set up", "A store's status");
  if (state.is<State::Ready>()) return localized("Ready", "A store's status");
  if (state.is<State::Open>()) return localized("Open", "A store's status");
  if (activity != nullptr) {
    if (activity->detail) return *activity->detail;
    if (!activity->isStoreSetup()) return activity->title;
  }
  return localized("Setting up", "A store's status");
}

std::string storeStatusSentence(const StoreItem& item) {
  const std::string title = store::title(item.store);
  const State& state = item.state;
  if (state.is<State::SettingUp>())
    return localized("Setting up %@", "A store's status sentence", {title});
  if (state.is<State::NeedsAttention>())
    return localized("%@ needs attention", "A store's status sentence", {title});
  if (state.is<State::Ready>())
    return localized("%@ is ready", "A store's status sentence", {title});
  if (state.is<State::Open>()) return localized("%@ is open", "A store's status sentence", {title});
  return localized("%@ isn’t set up yet", "A store's status sentence", {title});
}

// The outline mark stands for the two states in which the store is not yet set up, the filled one
// for the rest. Not set up is the fall-through, so a new state would look like it until it gets
// its own line.
StoreStateLook storeStateLook(const State& state) {
  using Mark = StatusMark::Mark;
  if (state.is<State::SettingUp>()) return {Brand::creamColor, Mark::outline};
  if (state.is<State::NeedsAttention>()) return {Brand::garnetLitColor, Mark::filled};
  if (state.is<State::Ready>()) return {Brand::creamColor, Mark::filled};
  if (state.is<State::Open>()) return {Brand::vineColor, Mark::filled};
  return {Brand::stoneColor, Mark::outline};
}

namespace StoreTagText {

// A title appears only for exactly one store; two named stores still read "Stores".
std::string word(const std::vector<StoreItem>& stores, bool named) {
  if (stores.size() == 1 && named) return store::title(stores.front().store);
  return localized("Stores", "The store tag of the top bar");
}

std::string tooltip(const std::vector<StoreItem>& stores) {
  const bool attention = std::any_of(stores.begin(), stores.end(), [](const StoreItem& item) {
    return item.state.is<State::NeedsAttention>();
  });
  return attention ? localized("A store needs attention", "The store tag's tooltip")
                   : localized("Stores", "The store tag of the top bar");
}

std::string accessibleValue(const std::vector<StoreItem>& stores) {
  const std::string separator = localized(", ", "Between the stores the store tag reads out");
  std::string value;
  // The separator goes in only once something precedes it, so one store reads "Steam: Ready" and
  // no stores give an empty text. No activity is passed, so a store in set-up reads "Setting up"
  // here.
  for (const StoreItem& item : stores) {
    if (!value.empty()) value += separator;
    value += store::title(item.store) + ": " + storeStatusWord(item.state);
  }
  return value;
}

}  // namespace StoreTagText

// StorePopover.

StorePopover::StorePopover(QWidget* anchor, QWidget* content)
    : QWidget(anchor->window()), anchor_(anchor), content_(content) {
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  // The top margin keeps the content out of the strip in which the arrow is painted; place() adds
  // the same height.
  layout->setContentsMargins(0, static_cast<int>(arrowHeight), 0, 0);
  layout->setSpacing(0);
  content_->setParent(this);
  layout->addWidget(content_);
  // The list changes while it is open (a card's details, a store starting): it is placed
  // again under its tag.
  placeAgainOnChange(*content_, [this] {
    // Changes while hidden need no placing, because open() places before it shows.
    if (isVisible()) place();
  });
  // A child that is not hidden explicitly would appear together with its window; this one waits
  // for open().
  hide();
}

// Works in window coordinates: the popover is centred under the anchor, then pushed sideways to
// stay within the margins. The height is asked for at the final width, because wrapped content
// grows taller when narrow. Does nothing once the anchor is gone.
void StorePopover::place() {
  QWidget* window = parentWidget();
  if (window == nullptr || !anchor_) return;
  const int contentWidth = std::max(content_->sizeHint().width(), 1);
  const int contentHeight = contentHeightAt(*content_, contentWidth);
  const QRect anchor(anchor_->mapTo(window, QPoint(0, 0)), anchor_->size());
  const int height = static_cast<int>(arrowHeight) + contentHeight;
  const int margin = static_cast<int>(Space::xs);
  int x = anchor.center().x() - contentWidth / 2;
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow. In a window too narrow for the content, the popover therefore starts at the left
  // margin.
  x = std::clamp(x, margin, std::max(margin, window->width() - margin - contentWidth));
  // QRect::bottom() is the last row inside the anchor, so adding 3 leaves two free rows between
  // the tag and the popover.
  const int y = anchor.bottom() + 3;
  // Taken after the clamp, so the arrow still points at the tag when the body was moved. With
  // content 280 wide and an anchor centred at 100, x would be -40 and becomes the margin; the
  // arrow then sits at 100 less the margin.
  arrowX_ = anchor.center().x() - x;
  setGeometry(x, y, contentWidth, height);
  update();
}

void StorePopover::open() {
  // Placing comes before showing, so that the popover first appears with its final geometry.
  place();
  show();
  raise();
  setFocus(Qt::PopupFocusReason);
  // Installed on the application, because presses outside the popover are never delivered to it.
  // hideEvent takes the filter off again.
  qApp->installEventFilter(this);
}

void StorePopover::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF body = QRectF(rect()).adjusted(0, arrowHeight, 0, 0);
  const KitShape shape = KitShape::rounded(body, Radius::l);
  const QPainterPath arrow = ArrowPopupWindow::arrowPath(arrowX_, width());
  // Body and arrow are joined into one path, so no border line runs between them.
  const QPainterPath outline = shape.path().united(arrow);
  painter.fillPath(outline, qColor(Brand::raisedColor));
  const bool highContrast = Environment::of(this).highContrast();
  painter.setPen(QPen(qColor(Color::hairline(true, highContrast)), 1));
  // Half a point of inset puts the 1-point pen stroke of the body inside the widget instead of
  // across its edge.
  painter.drawPath(shape.inset(0.5).path().united(arrow));
}

// Also runs when the surrounding window is hidden, not just on hide(). The filter is removed
// before closed goes out, because the owners answer that signal by scheduling the deletion of this
// popover.
void StorePopover::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  qApp->removeEventFilter(this);
  emit closed();
}

void StorePopover::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    hide();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Sees the events of the whole application while open. Presses inside the popover and presses in
// other windows pass untouched; Escape closes the popover and is consumed, whichever widget had
// the focus.
bool StorePopover::eventFilter(QObject* watched, QEvent* event) {
  if (!isVisible()) return false;
  if (event->type() == QEvent::MouseButtonPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && (widget == this || isAncestorOf(widget))) return false;
    // Presses reach every widget from the window down; only the first one decides.
    if (widget != nullptr && widget->window() == window()) {
      // Were a press on the tag let through, the click after it would find showing() already false
      // and toggle a new popover open. A press elsewhere in the window is passed on, so it both
      // closes the popover and reaches what it hit.
      const bool onAnchor = anchor_ && (widget == anchor_ || anchor_->isAncestorOf(widget));
      hide();
      // A press on the tag closes the list; it must not open it again.
      return onAnchor;
    }
  }
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    hide();
    return true;
  }
  return false;
}

// BarTag.

BarTag::BarTag(QWidget* parent) : KitButton(parent) {
  // With a fixed policy layouts give the tag exactly its size hint, so whatever changes the label
  // has to call updateGeometry().
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

void BarTag::setSolid(bool solid) {
  if (solid_ == solid) return;
  solid_ = solid;
  update();
}

KitShape BarTag::focusShape() const { return KitShape::capsule(QRectF(rect())); }

void BarTag::paintEvent(QPaintEvent*) {
  // The style is asked twice, without and with hover, and the fill is blended by the hover amount.
  // With a resting opacity of 0 and a hovered one of 0.2, a hover half faded in gives 0.1.
  const BarTagButtonStyle style;
  ButtonState now = state();
  ButtonState resting = now;
  resting.hover = false;
  ButtonState lit = now;
  lit.hover = true;
  const auto rest = style.look(resting);
  const auto hovered = style.look(lit);
  const Environment environment = this->environment();

  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Comes before all drawing, so the press effect covers the capsule and the label alike.
  applyPress(painter, QRectF(rect()),
             pressLook(pressAmount(), rest.pressScale, rest.pressDim, environment.reduceMotion()));
  const KitShape shape = focusShape();
  if (solid_) {
    painter.fillPath(shape.path(), qColor(Brand::canvasColor));
    painter.setPen(QPen(qColor(Brand::creamColor, Glass::strokeOpacity), 1));
    painter.drawPath(shape.inset(0.5).path());
  } else {
    paintGlass(painter, shape, false, environment);
  }
  const double fill = rest.fillOpacity + (hovered.fillOpacity - rest.fillOpacity) * hoverAmount();
  if (fill > 0) painter.fillPath(shape.path(), qColor(Brand::creamColor, fill));
  if (rest.outlineOpacity > 0) {
    painter.setPen(QPen(qColor(Brand::creamColor, rest.outlineOpacity), 1));
    painter.drawPath(shape.inset(0.5).path());
  }
  // The label loses the padding on both sides, which is why the size hints of the tags add it
  // twice.
  paintLabel(painter,
             QRectF(rect()).adjusted(rest.horizontalPadding, 0, -rest.horizontalPadding, 0));
}

// StoreMenuAllButton.

StoreMenuAllButton::StoreMenuAllButton(StorePanelContext context, QWidget* parent)
    : BarTag(parent), context_(std::move(context)) {
  tracker_ = tracksFloatingPopover(this, "stores", false);
  connect(this, &QAbstractButton::clicked, this, [this] { setShowing(!showing()); });
}

StoreMenuAllButton::~StoreMenuAllButton() {
  // The list lives in the window; it goes with its tag.
  if (popover_) {
    // Disconnecting first keeps the closed handler from running on a tag that is being destroyed.
    // The pointer is already null if the window deleted the popover earlier.
    popover_->disconnect(this);
    delete popover_;
  }
}

void StoreMenuAllButton::apply(const std::vector<StoreItem>& stores, bool named) {
  // Compares only which stores there are and in what order, and has to do so before stores_ is
  // replaced. A store going from ready to open leaves the open panels in place, with any question
  // they show; an added, removed or reordered store rebuilds them.
  const bool sameStores =
      stores.size() == stores_.size() &&
      std::equal(stores.begin(), stores.end(), stores_.begin(),
                 [](const StoreItem& a, const StoreItem& b) { return a.store == b.store; });
  if (stores == stores_ && named == named_) return;
  stores_ = stores;
  named_ = named;
  setText(word());
  setToolTip(QString::fromStdString(StoreTagText::tooltip(stores_)));
  setAccessibleName(word());
  setAccessibleDescription(QString::fromStdString(StoreTagText::accessibleValue(stores_)));
  updateGeometry();
  update();
  if (!sameStores && showing()) rebuildList();
}

QString StoreMenuAllButton::word() const {
  return QString::fromStdString(StoreTagText::word(stores_, named_));
}

std::vector<StoreStateLook> StoreMenuAllButton::marks() const {
  std::vector<StoreStateLook> marks;
  for (const StoreItem& item : stores_) marks.push_back(storeStateLook(item.state));
  return marks;
}

void StoreMenuAllButton::rebuildList() {
  if (!popover_) return;
  QWidget* list = popover_->content();
  // Deleting a widget also takes it out of its layout, so the layout can be filled again. Only
  // direct children are collected: a recursive search would also list grandchildren that die with
  // their parents and delete them twice.
  qDeleteAll(list->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  panels_.clear();
  // Relies on setShowing(), which gives the list a QVBoxLayout.
  auto* layout = static_cast<QVBoxLayout*>(list->layout());
  // The panels keep this callback, so it holds a guarded pointer that turns null when the tag is
  // deleted.
  QPointer<StoreMenuAllButton> self(this);
  for (std::size_t i = 0; i < stores_.size(); ++i) {
    // A divider precedes each panel but the first: three stores get two dividers.
    if (i > 0) layout->addWidget(new ListDivider(list));
    auto* panel = new StoreMenuPanel(
        stores_[i].store, context_, false, false,
        [self] {
          if (self) self->setShowing(false);
        },
        list);
    connect(panel, &StoreMenuPanel::resized, popover_, &StorePopover::place);
    layout->addWidget(panel);
    panels_.emplace_back(panel);
  }
  popover_->place();
}

void StoreMenuAllButton::setShowing(bool showing) {
  // Without stores there is nothing to list, so a request to show becomes a request to close.
  if (showing && stores_.empty()) showing = false;
  if (showing == this->showing()) return;
  if (showing) {
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    popover_ = new StorePopover(this, list);
    // All clean-up sits here rather than after hide(), because Escape, an outside press and a
    // hidden window close the popover without coming through setShowing(). deleteLater() is needed
    // since the signal comes from the popover's own hide event.
    connect(popover_, &StorePopover::closed, this, [this] {
      tracker_->setOpen(false);
      // A new list of fresh panels opens next time.
      if (popover_) popover_->deleteLater();
      popover_ = nullptr;
      panels_.clear();
    });
    // Needs popover_ to be set already, as rebuildList() returns without it, and has to precede
    // open(), so that the first placement measures the filled list.
    rebuildList();
    tracker_->setOpen(true);
    popover_->open();
  } else if (popover_) {
    popover_->hide();
  }
}

std::vector<StoreMenuPanel*> StoreMenuAllButton::panels() const {
  std::vector<StoreMenuPanel*> out;
  for (const auto& panel : panels_)
    if (panel) out.push_back(panel);
  return out;
}

QSize StoreMenuAllButton::sizeHint() const {
  const auto look = BarTagButtonStyle{}.look(state());
  // Adds up what paintLabel() draws: n marks, n - 1 gaps between them, one wider gap before the
  // word, and the padding twice. Three marks thus take three mark widths and 6 points of gaps. The
  // width never drops below the height, so the capsule is at least a circle.
  const double mark = StatusMark::frameSize(StatusMark::Mark::filled).width();
  const double n = static_cast<double>(stores_.size());
  const double marks = n > 0 ? n * mark + (n - 1) * markSpacing + TopBar::itemGap : 0;
  const double width = marks + textWidth(tagFont, word()) + 2 * look.horizontalPadding;
  return {whole(std::max(width, look.height)), whole(look.height)};
}

void StoreMenuAllButton::paintLabel(QPainter& painter, const QRectF& content) {
  double x = content.left();
  for (const StoreStateLook& look : marks()) {
    const QSizeF size = StatusMark::frameSize(look.mark);
    StatusMark::paint(painter, QRectF(QPointF(x, content.center().y() - size.height() / 2), size),
                      look.mark, look.tint, layoutDirection());
    x += size.width() + markSpacing;
  }
  // The loop leaves a mark gap after the last mark; this widens it to the gap before the word, as
  // the size hint assumes.
  if (!stores_.empty()) x += TopBar::itemGap - markSpacing;
  painter.setFont(qFont(tagFont));
  painter.setPen(qColor(Brand::creamColor));
  painter.drawText(QRectF(x, content.top(), content.right() - x + 1, content.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, word());
}

void StoreMenuAllButton::hideEvent(QHideEvent* event) {
  BarTag::hideEvent(event);
  // The popover belongs to the window and would stay behind when only the tag is hidden.
  // Spontaneous events come from the window system, such as on minimising, and are not acted on
  // here.
  if (!event->spontaneous()) setShowing(false);
}

// StoreMenuButton.

StoreMenuButton::StoreMenuButton(StoreItem item, StorePanelContext context, bool forceHover,
                                 QWidget* parent)
    : BarTag(parent), item_(std::move(item)), context_(std::move(context)) {
  setForceHover(forceHover);
  restateTexts();
  connect(this, &QAbstractButton::clicked, this, [this] { setShowing(!showing()); });
}

StoreMenuButton::~StoreMenuButton() {
  if (popover_) {
    popover_->disconnect(this);
    delete popover_;
  }
}

// Updates the tag alone; an open panel is not rebuilt.
void StoreMenuButton::apply(const StoreItem& item) {
  if (item == item_) return;
  item_ = item;
  restateTexts();
  updateGeometry();
  update();
}

void StoreMenuButton::restateTexts() {
  const std::string title = store::title(item_.store);
  setText(QString::fromStdString(title));
  setToolTip(QString::fromStdString(storeStatusSentence(item_)));
  setAccessibleName(QString::fromStdString(title + ": " + storeStatusWord(item_.state)));
}

void StoreMenuButton::setShowing(bool showing) {
  if (showing == this->showing()) return;
  if (showing) {
    QPointer<StoreMenuButton> self(this);
    // The panel is itself the popover's content, without a list around it, which is what panel()
    // relies on for its cast.
    auto* panel = new StoreMenuPanel(item_.store, context_, false, false, [self] {
      if (self) self->setShowing(false);
    });
    popover_ = new StorePopover(this, panel);
    connect(panel, &StoreMenuPanel::resized, popover_, &StorePopover::place);
    connect(popover_, &StorePopover::closed, this, [this] {
      if (popover_) popover_->deleteLater();
      popover_ = nullptr;
    });
    popover_->open();
  } else if (popover_) {
    popover_->hide();
  }
}

StoreMenuPanel* StoreMenuButton::panel() const {
  return popover_ ? qobject_cast<StoreMenuPanel*>(popover_->content()) : nullptr;
}

QSize StoreMenuButton::sizeHint() const {
  const auto look = BarTagButtonStyle{}.look(state());
  const StoreStateLook mark = storeStateLook(item_.state);
  // The gap between mark and word has to equal the one in paintLabel(), or the text would be cut
  // or sit off balance.
  const double width = StatusMark::frameSize(mark.mark).width() + Space::xs - 2 +
                       textWidth(tagFont, text()) + 2 * look.horizontalPadding;
  return {whole(std::max(width, look.height)), whole(look.height)};
}

void StoreMenuButton::paintLabel(QPainter& painter, const QRectF& content) {
  const StoreStateLook look = storeStateLook(item_.state);
  const QSizeF size = StatusMark::frameSize(look.mark);
  StatusMark::paint(painter,
                    QRectF(QPointF(content.left(), content.center().y() - size.height() / 2), size),
                    look.mark, look.tint, layoutDirection());
  const double x = content.left() + size.width() + Space::xs - 2;
  painter.setFont(qFont(tagFont));
  // The word takes the tint of the store's state, whereas the all-stores tag writes its word in
  // cream.
  painter.setPen(qColor(Color::readable(look.tint)));
  painter.drawText(QRectF(x, content.top(), content.right() - x + 1, content.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

void StoreMenuButton::hideEvent(QHideEvent* event) {
  BarTag::hideEvent(event);
  if (!event->spontaneous()) setShowing(false);
}

// StoreMenu.

StoreMenu::StoreMenu(StorePanelContext context, bool folded, QWidget* parent)
    : QWidget(parent), folded_(folded) {
  tag_ = new StoreMenuAllButton(std::move(context), this);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Stays hidden until apply() brings a first store, even if the parent is shown before that.
  setVisible(false);
}

void StoreMenu::apply(const ViewState& view) {
  stores_ = view.stores;
  // Hiding the menu also sends the tag a hide event, which closes an open list. The tag keeps its
  // last stores meanwhile, since it is not given an empty list.
  setVisible(!stores_.empty());
  if (!stores_.empty()) tag_->apply(stores_, !folded_);
  updateGeometry();
}

// Folding changes the word only with a single store, from its title to "Stores". Without stores
// just the flag is kept, and the next apply() uses it.
void StoreMenu::setFolded(bool folded) {
  if (folded_ == folded) return;
  folded_ = folded;
  if (!stores_.empty()) tag_->apply(stores_, !folded_);
  updateGeometry();
}

QSize StoreMenu::sizeHint() const { return stores_.empty() ? QSize(0, 0) : tag_->sizeHint(); }

void StoreMenu::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout manages the tag, so it is stretched over the menu by hand.
  tag_->setGeometry(rect());
}

}  // namespace ombrel
