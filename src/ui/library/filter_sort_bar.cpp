/*
 * Builds the strip of controls over the game grid: tabs, a capsule of filter segments, a sort
 * button with its popover, a search heading and a count. A click writes the choice into the shared
 * AllGamesState; the bar observes that state and the view store, and refresh() brings the controls
 * into line with both. refresh() settles face_ and filters_ first, because the layout, the height
 * and the arrow keys all read them, and ends by calling place(). The controls share one text
 * baseline, so the heights and baselines they report must match what they paint. popover_ is set
 * only while the sort popover is open, and is cleared before the popover is torn down.
 */
#include "ui/library/filter_sort_bar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "base/phrase.h"
#include "core/localizer.h"
#include "model/view/view_state.h"
#include "ui/kit/arrow_popup.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/decorative.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"
#include "ui/library/grid_sections.h"
#include "ui/view_store.h"

namespace ombrel {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Blends each channel in a straight line, alpha included: going from alpha 1 to alpha 0.8, an
// amount of 0.5 gives 0.9. The clamp keeps every channel between its two ends, even if an
// animation overshoots 0 or 1.
QColor mixed(const QColor& from, const QColor& to, double amount) {
  amount = std::clamp(amount, 0.0, 1.0);
  return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * amount,
                          from.greenF() + (to.greenF() - from.greenF()) * amount,
                          from.blueF() + (to.blueF() - from.blueF()) * amount,
                          from.alphaF() + (to.alphaF() - from.alphaF()) * amount);
}

// A symbol of the interface, or the icon font's glyph for it while the kit's table lacks it.
void drawSymbol(QPainter& painter, std::string_view name, char32_t glyph, const QRectF& box,
                FontWeight weight) {
  if (Symbols::draw(painter, name, box, IconSize::small)) return;
  QFont font = Symbols::font(IconSize::small.size());
  // The token is built only to turn the kit's weight into Qt's; its size of 10 never reaches the
  // glyph, which keeps the icon size set above.
  font.setWeight(qFont(FontToken{10, weight, FontDesign::standard}).weight());
  painter.setFont(font);
  // The length of 1 is needed because the glyph is a single code point with no terminator after
  // it.
  painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(&glyph, 1));
}

// These code points lie in Unicode's private use area, so they mean something only in the icon
// font that drawSymbol sets before drawing them.
constexpr char32_t chevronGlyph = 0xE5CF;
constexpr char32_t checkGlyph = 0xE5CA;
// GridLink's sizeHint and paintEvent both use this gap; if they differed, the chevron would be cut
// off or leave a hole at the right.
constexpr double chevronGap = Space::xxs;

// Tells assistive tools which choice of a group is taken, which a plain button role does not say.
// Everything is read from the button at the time of asking, so nothing here can go stale.
class ChoiceAccessible final : public QAccessibleWidget {
 public:
  explicit ChoiceAccessible(BarChoiceButton* button)
      : QAccessibleWidget(button, QAccessible::Button) {}

  // The cast holds because the constructor accepts nothing but a BarChoiceButton.
  BarChoiceButton* button() const { return static_cast<BarChoiceButton*>(widget()); }

  QString text(QAccessible::Text kind) const override {
    switch (kind) {
      case QAccessible::Name:
        // Tabs and segments are named by their visible text. The sort button sets a name of its
        // own, since its text is the current order: it reads as "Sort by" with the order as its
        // value.
        return button()->accessibleName().isEmpty() ? button()->text() : button()->accessibleName();
      case QAccessible::Value:
        return button()->accessibleValue();
      case QAccessible::Help:
        return button()->toolTip();
      default:
        return QAccessibleWidget::text(kind);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State flags = QAccessibleWidget::state();
    flags.selectable = true;
    flags.selected = button()->isSelected();
    return flags;
  }
};

// The filter row: one group labelled "Filter" around its segments.
class FilterRowAccessible final : public QAccessibleWidget {
 public:
  explicit FilterRowAccessible(QWidget* row) : QAccessibleWidget(row, QAccessible::Grouping) {}
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return QString::fromStdString(localized("Filter"));
    return QAccessibleWidget::text(kind);
  }
};

// The capsule of glass the segments sit in.
class FilterRow : public QWidget {
 public:
  static constexpr double inset = 3;
  static constexpr double spacing = 2;

  explicit FilterRow(QWidget* parent) : QWidget(parent) {
    // barAccessible looks for this exact name; changing it here alone would lose the group its
    // "Filter" label.
    setObjectName("filterRow");
    Environment::Layer layer;
    layer.onGlass = !glassLook(Environment::of(parent)).solid;
    Environment::adjust(this, layer);
  }

  // Lays out the shown segments from the left; returns the width taken.
  QSize arrange(const std::vector<FilterSegment*>& shown) {
    double x = inset;
    for (FilterSegment* segment : shown) {
      const QSize size = segment->sizeHint();
      // Positions are relative to the row, so place() can move the row as a whole without touching
      // the segments.
      segment->setGeometry(static_cast<int>(std::round(x)), static_cast<int>(inset), size.width(),
                           size.height());
      x += size.width() + spacing;
    }
    // The loop leaves one spacing too many after the last segment, which is taken back here.
    // Segments 50 and 60 wide start at 3 and 55, x ends at 117, and the width is 117 - 2 + 3 =
    // 118. With no segments only the two insets remain.
    const double width = shown.empty() ? 2 * inset : x - spacing + inset;
    return {static_cast<int>(std::ceil(width)),
            static_cast<int>(FilterSegment::height + 2 * inset)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintGlass(painter, KitShape::capsule(QRectF(rect())), false, Environment::of(this));
  }
};

// Qt calls this for objects of every kind, so it must return null for whatever is not the bar's
// own; Qt then looks elsewhere for an interface. A null object falls through both tests.
QAccessibleInterface* barAccessible(const QString&, QObject* object) {
  if (auto* button = dynamic_cast<BarChoiceButton*>(object)) return new ChoiceAccessible(button);
  if (object && object->objectName() == QLatin1String("filterRow") && object->isWidgetType() &&
      dynamic_cast<FilterRow*>(object))
    return new FilterRowAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

void installAccessibility() {
  // The static's initialiser runs once per process, however many buttons and bars call this.
  static const bool installed = [] {
    QAccessible::installFactory(barAccessible);
    return true;
  }();
  (void)installed;
}

// One row of the sort popover.
class SortChoiceRow : public KitButton {
 public:
  // Whether the row is chosen is fixed at construction, which is enough because the popover is
  // built anew at each opening and closes on a choice.
  SortChoiceRow(const QString& title, bool chosen, QWidget* parent)
      : KitButton(parent), chosen_(chosen) {
    setText(title);
    setFocusPolicy(Qt::StrongFocus);
  }

  QSize sizeHint() const override {
    const QFontMetricsF metrics(qFont(TextStep::bodyDense.font()));
    // Margin, check, gap, title, margin, the same steps paintEvent draws by. Room for the check is
    // kept in unchosen rows too, so all titles start at one x. With an icon of 16 and a title of
    // 70 this gives 8 + 16 + 8 + 70 + 8 = 110.
    const double width = 8 + IconSize::small.size() + 8 + metrics.horizontalAdvance(text()) + 8;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(SortChoices::rowHeight)};
  }

 protected:
  KitShape focusShape() const override {
    return KitShape::rounded(QRectF(rect()), PopoverRowLook::focusRadius);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PopoverRowLook look = PopoverRowStyle{}.look(state());
    const KitShape shape = KitShape::rounded(QRectF(rect()), Radius::s);
    // Applied to the painter before anything is drawn, so the press affects the fill, the rim, the
    // check and the title together.
    applyPress(painter, QRectF(rect()),
               pressLook(pressAmount(), PopoverRowLook::pressScale, PopoverRowLook::pressDim,
                         environment().reduceMotion()));
    if (const auto fill = look.fill()) painter.fillPath(shape.path(), *fill);
    if (look.rimOpacity() > 0)
      painter.strokePath(shape.inset(0.5).path(),
                         QPen(qColor(Brand::creamColor, look.rimOpacity())));
    const QColor colour = qColor(Brand::creamColor, chosen_ ? 1.0 : 0.85);
    painter.setPen(colour);
    const QRectF inner = QRectF(rect()).adjusted(8, 0, -8, 0);
    const double icon = IconSize::small.size();
    if (chosen_) {
      drawSymbol(painter, "checkmark", checkGlyph,
                 QRectF(inner.left(), inner.top(), icon, inner.height()), FontWeight::semibold);
    }
    // drawSymbol may leave the icon font on the painter, so pen and font are set again before the
    // title.
    painter.setPen(colour);
    painter.setFont(qFont(TextStep::bodyDense.font()));
    painter.drawText(inner.adjusted(icon + 8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
  }

 private:
  bool chosen_;
};

}  // namespace

// BarChoiceButton.

BarChoiceButton::BarChoiceButton(const QString& title, QWidget* parent) : KitButton(parent) {
  // Done here as well as in the bar, so that a button made without a bar also gets its interface.
  installAccessibility();
  setText(title);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void BarChoiceButton::setSelected(bool selected) {
  // refresh() calls this for every tab and segment each time; without this return each refresh
  // would repaint them all and announce changes that did not happen.
  if (selected == selected_) return;
  selected_ = selected;
  update();
  QAccessible::State changed;
  // The event carries which flags changed, not their new values, so this is true for deselecting
  // as well. The listener then reads the new value from ChoiceAccessible::state(), which is why
  // selected_ is set first.
  changed.selected = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
}

// GridLink.

GridLink::GridLink(const QString& title, FontToken font, bool chevron, QWidget* parent)
    : BarChoiceButton(title, parent), font_(font), chevron_(chevron) {}

QColor GridLink::textColor() const {
  if (isSelected()) return qColor(Brand::creamColor);
  // Hover stops at 0.8 opacity, so a hovered link still looks fainter than the selected one.
  return mixed(qColor(Brand::stoneColor), qColor(Brand::creamColor, 0.8), hoverAmount());
}

// paintEvent draws the text at y = ascent, so this is where the baseline falls within the widget.
// The bar aligns by it; the two must change together.
double GridLink::baseline() const { return QFontMetricsF(qFont(font_)).ascent(); }

QSize GridLink::sizeHint() const {
  const QFontMetricsF metrics(qFont(font_));
  double width = metrics.horizontalAdvance(text());
  if (chevron_) width += chevronGap + IconSize::small.size();
  // Rounded up, because a fraction of a pixel lost would clip the last letter or the chevron.
  return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height()))};
}

KitShape GridLink::focusShape() const { return KitShape::rounded(QRectF(rect()), 3); }

void GridLink::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // A press dims the link and never shrinks it.
  painter.setOpacity(1 - (1 - Lift::pressedDim) * pressAmount());
  const QFont font = qFont(font_);
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  painter.setPen(textColor());
  const double textWidth = metrics.horizontalAdvance(text());
  painter.drawText(QPointF(0, metrics.ascent()), text());
  if (chevron_) {
    const double icon = IconSize::small.size();
    // Centred on the text's x-height, as a symbol beside text sits.
    const double middle = metrics.ascent() - metrics.xHeight() / 2;
    drawSymbol(painter, "chevron.down", chevronGlyph,
               QRectF(textWidth + chevronGap, middle - icon / 2, icon, icon), FontWeight::semibold);
  }
}

// FilterSegment.

FilterSegment::FilterSegment(AllGamesState::Filter filter, QWidget* parent)
    : BarChoiceButton(qs(AllGamesState::title(filter)), parent), filter_(filter) {}

// Hover reaches the same cream as selection here; the stronger fill is what still tells a selected
// segment from a hovered one.
QColor FilterSegment::textColor() const {
  if (isSelected()) return qColor(Brand::creamColor);
  return mixed(qColor(Brand::stoneColor), qColor(Brand::creamColor), hoverAmount());
}

double FilterSegment::fillOpacity() const {
  if (isSelected()) return 0.14;
  return 0.06 * hoverAmount();
}

double FilterSegment::outlineOpacity() const {
  // With high contrast on, the selected segment gets an outline as well, so the selection does not
  // rest on a faint fill alone.
  return isSelected() && environment().highContrast() ? 0.7 : 0;
}

double FilterSegment::baseline() const {
  const QFontMetricsF metrics(qFont(TextStep::callout.font()));
  // Mirrors the vertical centring in paintEvent: in a segment 24 high, a font 16 high with an
  // ascent of 12 has its baseline at (24 - 16) / 2 + 12 = 16.
  return (height - metrics.height()) / 2 + metrics.ascent();
}

QSize FilterSegment::sizeHint() const {
  const QFontMetricsF metrics(qFont(TextStep::callout.font()));
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 2 * padding)),
          static_cast<int>(height)};
}

KitShape FilterSegment::focusShape() const { return KitShape::capsule(QRectF(rect())); }

void FilterSegment::keyPressEvent(QKeyEvent* event) {
  // The bar supplies arrow, and its answer decides who gets the key: true uses it up, while false
  // or an unset callback passes it on to the button's own handling.
  if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && arrow &&
      arrow(this, event->key())) {
    event->accept();
    return;
  }
  BarChoiceButton::keyPressEvent(event);
}

void FilterSegment::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setOpacity(1 - (1 - Lift::pressedDim) * pressAmount());
  const KitShape capsule = KitShape::capsule(QRectF(rect()));
  if (fillOpacity() > 0) painter.fillPath(capsule.path(), qColor(Brand::creamColor, fillOpacity()));
  // The inset of half the pen's width keeps the whole line inside the widget, where it is not
  // clipped.
  if (outlineOpacity() > 0)
    painter.strokePath(capsule.inset(0.5).path(),
                       QPen(qColor(Brand::creamColor, outlineOpacity()), 1));
  painter.setFont(qFont(TextStep::callout.font()));
  painter.setPen(textColor());
  painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

// SortChoices.

SortChoices::SortChoices(AllGamesState& state, std::function<void()> closed,
                         QWidget* transientParent)
    : QWidget(transientParent, Qt::Popup | Qt::FramelessWindowHint), closed_(std::move(closed)) {
  setObjectName("sortChoices");
  setAttribute(Qt::WA_TranslucentBackground);
  // The click on the sort button that closes the popover must not open it again.
  setAttribute(Qt::WA_NoMouseReplay);
  // No environment of its own: it reads its opener's through its parent, so it follows a
  // change of the desktop's look while it is open.
  int width = static_cast<int>(minimumWidth);
  // Each row's handler holds a reference to the state, so the state must outlive the popover. The
  // width grows to fit the widest title plus a margin on both sides, and never falls below
  // minimumWidth.
  for (const AllGamesState::Sort sort : AllGamesState::sorts) {
    auto* row = new SortChoiceRow(qs(AllGamesState::title(sort)), sort == state.sort(), this);
    width = std::max(width, row->sizeHint().width() + static_cast<int>(2 * Space::xs));
    connect(row, &QAbstractButton::clicked, this, [this, &state, sort] {
      // The choice is stored before closing. close() leads through hideEvent to the closed
      // callback, which gives the popover up but only schedules its deletion, so this handler
      // still ends on a living object.
      state.setSort(sort);
      close();
    });
    rows_.push_back(row);
  }
  int y = static_cast<int>(Space::xs);
  for (KitButton* row : rows_) {
    row->setGeometry(static_cast<int>(Space::xs), y, width - static_cast<int>(2 * Space::xs),
                     static_cast<int>(rowHeight));
    y += static_cast<int>(rowHeight) + 2;
  }
  // The loop adds a gap of 2 after the last row too, taken back here: n rows need n * rowHeight +
  // (n - 1) * 2 plus a margin above and below.
  resize(width, y - 2 + static_cast<int>(Space::xs));
}

// The anchor is in global coordinates, because the popover is a window of its own. QRect::bottom()
// is the last row inside the rectangle: an anchor with y 0 and height 20 has bottom 19, so the
// popover starts at 25 and leaves 5 clear pixels.
void SortChoices::placeUnder(const QRect& anchor) {
  QPoint origin(anchor.center().x() - width() / 2, anchor.bottom() + 6);
  if (QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen()) {
    const QRect room = screen->availableGeometry();
    // Centred under the anchor, then pushed back onto the screen. With a screen from 0 to 1919 and
    // a width of 200 the left edge may go up to 1919 + 1 - 200 = 1720. The inner max covers a
    // popover wider than the screen, since std::clamp is undefined when its upper bound is below
    // its lower one.
    origin.setX(
        std::clamp(origin.x(), room.left(), std::max(room.left(), room.right() + 1 - width())));
  }
  move(origin);
}

void SortChoices::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Radius::l, Radius::l);
  painter.fillPath(shape, qColor(Brand::raisedColor));
  painter.setPen(QPen(qColor(Brand::creamColor, Glass::strokeOpacity), 1));
  painter.drawPath(shape);
}

void SortChoices::showEvent(QShowEvent* event) {
  // Without a compositing manager the see-through corners would show black: the window takes
  // the rounded shape it paints instead. Asked at each show, as a compositor comes and goes.
  if (!WindowBlending::shared().get()->blends()) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), Radius::l, Radius::l);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
  } else {
    clearMask();
  }
  QWidget::showEvent(event);
}

void SortChoices::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Runs however the popover goes away: a chosen row, a click outside or close() from the bar. The
  // callback may schedule this object's deletion but must not delete it on the spot, as its own
  // event is still being handled.
  if (closed_) closed_();
}

// FilterSortBar.

FilterSortBar::FilterSortBar(ViewStore* views, AllGamesState& state, QWidget* parent)
    : QWidget(parent), views_(views), state_(state) {
  installAccessibility();
  setObjectName("filterSortBar");
  for (const AllGamesState::Tab tab : AllGamesState::tabs) {
    auto* link = new GridLink(qs(AllGamesState::title(tab)), FontToken::from(Brand::headlineFont),
                              false, this);
    // The handlers of the tabs and segments only write to the state. The selected look follows
    // when the observer below calls refresh(), so a change made elsewhere shows in the same way.
    connect(link, &QAbstractButton::clicked, this, [this, tab] { state_.setTab(tab); });
    tabs_[tab] = link;
  }
  filterRow_ = new FilterRow(this);
  for (const AllGamesState::Filter filter : AllGamesState::filters) {
    auto* segment = new FilterSegment(filter, filterRow_);
    segment->arrow = [this](FilterSegment* from, int key) { return step(from, key); };
    connect(segment, &QAbstractButton::clicked, this, [this, filter] { state_.setFilter(filter); });
    segments_[filter] = segment;
  }
  sortLabel_ = new TextBlock(
      localized("Sort by"),
      TextStyle{.font = TextStep::bodyDense.font(), .level = TextLevel::tertiary, .maxLines = 1},
      this);
  // The sort button says "Sort by" itself.
  markDecorative(sortLabel_);
  // Starts without text; the first refresh() finds it different from the sort title and fills in
  // both text and accessible value.
  sortButton_ = new GridLink({}, TextStep::bodyDense.font(FontWeight::medium), true, this);
  // Kept selected for its look: textColor() then gives full cream whether or not the pointer is
  // over it.
  sortButton_->setSelected(true);
  sortButton_->setAccessibleName(qs(localized("Sort by")));
  sortButton_->setToolTip(qs(localized("Change the order")));
  // Works as a toggle: an open popover is closed, otherwise a new one is opened.
  connect(sortButton_, &QAbstractButton::clicked, this,
          [this] { setShowingSort(popover_ == nullptr); });
  results_ =
      new SectionHeading(localized("Results"), SectionHeading::Level::page, std::nullopt, this);
  count_ = new TextBlock({},
                         TextStyle{.font = TextStep::callout.font(FontWeight::regular),
                                   .level = TextLevel::tertiary,
                                   .maxLines = 1},
                         this);

  // Requests to focus the grid change nothing the bar shows, so they are left out. Every other
  // field leads to a full refresh.
  following_ = state_.changes().observe([this](AllGamesState::Field field) {
    if (field != AllGamesState::Field::gridFocusRequests) refresh();
  });
  if (views_) connect(views_, &ViewStore::changed, this, [this] { refresh(); });
  // Has to come last, as refresh() touches every control created above.
  refresh();
}

FilterSortBar::~FilterSortBar() {
  if (popover_) {
    // Closing it must not call back into a bar that is going away.
    SortChoices* popover = std::exchange(popover_, nullptr);
    popover->disconnect(this);
    // Deleted at once rather than left to ~QWidget, which would remove it as a child only after
    // the bar's own members were gone.
    delete popover;
  }
}

// at() throws for an unknown tab; the constructor makes a link for every entry of
// AllGamesState::tabs.
GridLink* FilterSortBar::tabLink(AllGamesState::Tab tab) const { return tabs_.at(tab); }

FilterSegment* FilterSortBar::segment(AllGamesState::Filter filter) const {
  return segments_.at(filter);
}

QString FilterSortBar::countText() const {
  // isHidden() reflects the count's own flag, so this works before the bar itself is on screen,
  // when isVisible() would be false for every child.
  return count_->isHidden() ? QString() : qs(count_->text());
}

// A tab is identified by its bare title and a segment by "filter." and its title, so a filter and
// a tab with the same title stay apart. Empty when the focus is on none of these controls.
std::optional<std::string> FilterSortBar::focusedID() const {
  for (const auto& [tab, link] : tabs_)
    if (link->hasFocus()) return AllGamesState::title(tab);
  for (const auto& [filter, segment] : segments_)
    if (segment->hasFocus()) return "filter." + AllGamesState::title(filter);
  if (sortButton_->hasFocus()) return std::string("sort");
  return std::nullopt;
}

void FilterSortBar::refresh() {
  // Used when there is no view store or it has no view yet; the rest then runs over an empty list
  // without special cases.
  static const std::vector<GameItem> none;
  const std::vector<GameItem>& games =
      views_ && views_->current() ? views_->view().games.rows() : none;
  // A search wins over the tab: while it lasts the tabs are hidden and the results heading takes
  // their place.
  face_ = state_.isSearching()                          ? Face::searching
          : state_.tab() == AllGamesState::Tab::catalog ? Face::catalog
                                                        : Face::yourGames;
  filters_ = state_.visibleFilters(games);

  for (const auto& [tab, link] : tabs_) {
    link->setSelected(tab == state_.tab());
    link->setVisible(face_ != Face::searching);
  }
  // A single filter offers no choice, so the row appears only from two upwards.
  const bool rowShows = face_ == Face::yourGames && filters_.size() >= 2;
  filterRow_->setVisible(rowShows);
  for (const auto& [filter, segment] : segments_) {
    segment->setSelected(filter == state_.filter());
    segment->setVisible(rowShows &&
                        std::find(filters_.begin(), filters_.end(), filter) != filters_.end());
  }
  sortLabel_->setVisible(face_ == Face::yourGames);
  sortButton_->setVisible(face_ == Face::yourGames);
  const QString sortTitle = qs(AllGamesState::title(state_.sort()));
  // Only a real change is announced; otherwise every library update would make a screen reader
  // repeat the order. The value is stored before the event goes out, for listeners that read it
  // back.
  if (sortButton_->text() != sortTitle) {
    sortButton_->setText(sortTitle);
    sortButton_->setAccessibleValue(sortTitle);
    QAccessibleValueChangeEvent event(sortButton_, sortTitle);
    QAccessible::updateAccessibility(&event);
  }
  // The popover hangs from the sort button, so it must not stay open once that button is hidden.
  if (face_ != Face::yourGames) setShowingSort(false);
  results_->setVisible(face_ == Face::searching);

  // Stays empty for the player's own games, which hides the count. A search that finds nothing
  // also leaves it empty, while a catalog without games does show a count of 0.
  std::optional<std::int64_t> counted;
  if (face_ == Face::searching) {
    std::int64_t found = 0;
    for (const GridSection& section : GridSections::sections(state_, games))
      found += static_cast<std::int64_t>(section.games.size());
    if (found > 0) counted = found;
  } else if (face_ == Face::catalog) {
    counted = std::count_if(games.begin(), games.end(),
                            [](const GameItem& game) { return game.origin == Origin::catalog; });
  }
  if (counted) {
    TextStyle style = count_->style();
    // Digits of equal width keep the right-aligned count from shifting as its number changes
    // during typing.
    style.monospacedDigits = face_ == Face::searching;
    count_->setStyle(style);
    count_->setText(Phrase::gameCount(
        *counted, Phrase::CountWords{localized("1 game"), localized("%lld games")}));
  }
  count_->setVisible(counted.has_value());
  // place() is called directly because no resize event comes when the bar keeps its size.
  // updateGeometry() then lets the parent's layout ask again, since barHeight() depends on what is
  // shown.
  place();
  updateGeometry();
}

bool FilterSortBar::step(FilterSegment* from, int key) {
  // Only the segments on show count; selection and focus move together, without wrapping.
  std::vector<FilterSegment*> shown;
  for (const AllGamesState::Filter filter : filters_) shown.push_back(segments_.at(filter));
  const auto found = std::find(shown.begin(), shown.end(), from);
  // Returning false hands the key back to the segment's default handling.
  if (found == shown.end()) return false;
  const long at = found - shown.begin();
  // With three segments, Right at index 2 stays at 2 and Left at 0 stays at 0. The step still
  // counts as handled there, so the key goes no further.
  const long next = key == Qt::Key_Left ? std::max(at - 1, 0L)
                                        : std::min(at + 1, static_cast<long>(shown.size()) - 1);
  FilterSegment* target = shown[static_cast<std::size_t>(next)];
  // This can run refresh() and replace filters_ before the next line. The target stays valid,
  // because shown is a local copy and segments are not destroyed while the bar lives.
  state_.setFilter(target->filter());
  target->setFocus(Qt::TabFocusReason);
  return true;
}

void FilterSortBar::setShowingSort(bool showing) {
  // Asking for the state already in place does nothing, so refresh() can ask for closing each
  // time.
  if (showing == (popover_ != nullptr)) return;
  if (!showing) {
    // Cleared before close(), which triggers the closed callback at once; finding popover_ null,
    // the callback returns and the popover is not released twice.
    SortChoices* popover = std::exchange(popover_, nullptr);
    popover->disconnect(this);
    popover->close();
    popover->deleteLater();
    return;
  }
  popover_ = new SortChoices(
      state_,
      [this] {
        // Closed from inside: an outside click or a chosen row.
        if (!popover_) return;
        SortChoices* popover = std::exchange(popover_, nullptr);
        // Deferred, because this runs inside the popover's own hideEvent.
        popover->deleteLater();
      },
      this);
  const QRect anchor(sortButton_->mapToGlobal(QPoint(0, 0)), sortButton_->size());
  popover_->placeUnder(anchor);
  popover_->show();
}

int FilterSortBar::barHeight() const {
  // The tallest control, with every control on one text baseline.
  double above = 0, below = 0;
  const auto account = [&](double baseline, double height) {
    // Tracks the space above and below the shared baseline separately, as the sum can exceed every
    // single control. A link 40 high with its baseline at 30 and a row 34 high with its baseline
    // at 21 need 30 above and 13 below, so 43.
    above = std::max(above, baseline);
    below = std::max(below, height - baseline);
  };
  if (face_ == Face::searching) {
    account(results_->titleText()->firstBaseline(), results_->sizeHint().height());
  } else {
    // One tab stands for all of them, since they share one font.
    const GridLink* link = tabs_.at(AllGamesState::Tab::yourGames);
    account(link->baseline(), link->sizeHint().height());
  }
  if (!filterRow_->isHidden()) {
    const double row = FilterSegment::height + 2 * FilterRow::inset;
    // The offset of 4 must equal the one in place(), or the height and the layout would disagree.
    account(row / 2 + 4, row);
  }
  return static_cast<int>(std::ceil(above + below));
}

QSize FilterSortBar::sizeHint() const { return {600, barHeight()}; }
// A minimum width of 0 lets a window become narrower than the preferred 600.
QSize FilterSortBar::minimumSizeHint() const { return {0, barHeight()}; }

void FilterSortBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void FilterSortBar::place() {
  const int height = barHeight();
  // The common baseline: the deepest first baseline among the shown controls.
  double baseline = 0;
  if (face_ == Face::searching) {
    baseline = results_->titleText()->firstBaseline();
  } else {
    baseline = tabs_.at(AllGamesState::Tab::yourGames)->baseline();
  }
  const double rowHeight = FilterSegment::height + 2 * FilterRow::inset;
  // The capsule row's baseline sits 4 points below its centre.
  const double rowBaseline = rowHeight / 2 + 4;
  if (!filterRow_->isHidden()) baseline = std::max(baseline, rowBaseline);
  // Puts a control's own baseline on the common one: with a common baseline of 21, a link whose
  // baseline is 16 gets its top at 5.
  const auto at = [&](QWidget* widget, double x, double widgetBaseline, QSize size) {
    widget->setGeometry(static_cast<int>(std::round(x)),
                        static_cast<int>(std::round(baseline - widgetBaseline)), size.width(),
                        size.height());
  };

  double x = 0;
  if (face_ == Face::searching) {
    // The height is asked for the very width the heading will get, as its text may wrap.
    const QSize size(results_->sizeHint().width(),
                     results_->heightForWidth(results_->sizeHint().width()));
    at(results_, 0, results_->titleText()->firstBaseline(), size);
  } else {
    // Follows the list of tabs rather than the map, whose key order need not be the order on
    // screen.
    for (const AllGamesState::Tab tab : AllGamesState::tabs) {
      GridLink* link = tabs_.at(tab);
      at(link, x, link->baseline(), link->sizeHint());
      x += link->sizeHint().width() + Space::l;
    }
  }

  // From the right edge back: the count, or the sort group and the filter row before it.
  double right = width();
  // right is not moved on after the count, because the count never shows together with the sort
  // group or the filter row: refresh() shows it only for a search or the catalog, and those two
  // only for the player's own games.
  if (!count_->isHidden()) {
    const QSize size = count_->sizeHint();
    at(count_, right - size.width(), count_->firstBaseline(), size);
  }
  if (!sortButton_->isHidden()) {
    const QSize button = sortButton_->sizeHint();
    right -= button.width();
    at(sortButton_, right, sortButton_->baseline(), button);
    const QSize label = sortLabel_->sizeHint();
    right -= Space::xs + label.width();
    at(sortLabel_, right, sortLabel_->firstBaseline(), label);
    // Adds to the gap taken before the filter row below, which therefore ends Space::s + Space::l
    // to the left of the sort label.
    right -= Space::s;
  }
  if (!filterRow_->isHidden()) {
    std::vector<FilterSegment*> shown;
    for (const AllGamesState::Filter filter : filters_) shown.push_back(segments_.at(filter));
    // arrange() both positions the segments and gives the row's size, so it has to run before the
    // row can be placed from the right.
    const QSize size = static_cast<FilterRow*>(filterRow_)->arrange(shown);
    right -= Space::l + size.width();
    at(filterRow_, right, rowBaseline, size);
  }
  (void)height;
}

}  // namespace ombrel
