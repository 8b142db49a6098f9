/*
 * Draws a top bar whose activity popover or store menu stands open inside the bar itself, built
 * from three stacked children: shadow and ground, the panel, then hairline and arrow. The
 * constructor creates the controls and at most one panel from the given state, and ViewStore
 * changes then update the store tags. All geometry comes from one function, place(), which runs
 * again after state, size, look and layout changes. It sets the row of controls first, because the
 * panel hangs from the final position of its control. The controls are wired to callbacks that do
 * nothing.
 */
#include "demo/activity_demo_bar.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <algorithm>
#include <cmath>

#include "model/issue_texts.h"
#include "model/ports/issue_catalog.h"
#include "model/ports/ui_preferences.h"
#include "model/view/view_state.h"
#include "ui/kit/activity_button.h"
#include "ui/kit/decorative.h"
#include "ui/kit/environment.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/kit/wordmark.h"
#include "ui/library/store_tags.h"
#include "ui/view_store.h"

namespace ombrel {

namespace {

// The panel's ground and the arrow: the raised surface colour.
constexpr BrandColor panelColor = Brand::raisedColor;
// Black at half strength, 18 points of blur, 8 points down.
constexpr ShadowSpec panelShadow{8, 2 * ActivityDemoBar::panelRadius, 0, 0.5};
constexpr double gearSymbolSize = 14;

KitShape panelShape(const QRectF& rect) {
  return KitShape::rounded(rect, ActivityDemoBar::panelRadius);
}

TextStyle captionStyle(bool highContrast) {
  TextStyle style;
  style.font = Font::code;
  style.color = TextLevel::tertiaryColor(highContrast);
  style.maxLines = 1;
  return style;
}

// A plain QWidget without a layout reports a hint of -1 by -1. Raising negative values to 0 keeps
// them from shifting the neighbours when place() adds up widths.
QSize hinted(QWidget* widget) {
  const QSize hint = widget->sizeHint();
  return {std::max(hint.width(), 0), std::max(hint.height(), 0)};
}

}  // namespace

std::optional<Store> ActivityDemoOpened::storeValue() const {
  if (const Store* store = std::get_if<Store>(&value)) return *store;
  return std::nullopt;
}

// Example with a bar 960 wide, a panel 300 wide and a control centred at 900 with its bottom at
// 40: centring gives x 750, the right limit is 960 - 300 - 12 = 648, so the panel starts at 648,
// 49. The arrow is not clamped with it: it stays centred on 900, from y 42 to 50, one point into
// the panel. The right limit is applied last, so in a bar too narrow for the panel x can turn
// negative.
ActivityDemoPlacement ActivityDemoPlacement::under(const QRectF& control, double barWidth,
                                                   double panelWidth) {
  const double midX = control.center().x();
  const double x =
      std::min(std::max(midX - panelWidth / 2, edgeMargin), barWidth - panelWidth - edgeMargin);
  const double y = control.bottom() + drop;
  return {QPointF(x, y),
          QRectF(midX - arrowWidth / 2, y - arrowHeight + arrowOverlap, arrowWidth, arrowHeight)};
}

// The shadow and the ground behind the panel.
class ActivityDemoBar::Backdrop : public QWidget {
 public:
  // Clicks pass through, since the widget reaches beyond the panel by the shadow's margin and may
  // cover other parts of the bar.
  explicit Backdrop(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    markDecorative(this);
  }

  // Measured on a sample shape of 100 by 100, so it needs no live panel. place() grows the widget
  // by this margin and paintEvent takes it off again, which puts the ground under the panel; both
  // must use the same value.
  static double margin() {
    return softShadowGeometry(panelShape(QRectF(0, 0, 100, 100)), panelShadow).margin;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const double m = margin();
    const KitShape shape = panelShape(QRectF(rect()).adjusted(m, m, -m, -m));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSoftShadow(painter, shape, panelShadow);
    painter.fillPath(shape.path(), qColor(panelColor));
  }
};

// The hairline inside the panel's edge and, over it, the arrow that joins panel and control.
class ActivityDemoBar::Outline : public QWidget {
 public:
  // This widget lies on top of the panel, so without mouse transparency the panel beneath would
  // get no clicks.
  explicit Outline(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    markDecorative(this);
  }

  // In the outline's own coordinates; the panel starts `arrowHeight` below its top.
  void setArrowX(double x) {
    arrowX_ = x;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const double top = ActivityDemoPlacement::arrowHeight;
    const KitShape shape = panelShape(QRectF(rect()).adjusted(0, top, 0, 0));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool highContrast = Environment::of(this).highContrast();
    painter.setPen(QPen(qColor(Color::hairline(true, highContrast)), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen 1 point wide straddles its path, so the inset of half a point keeps the whole line
    // inside the panel's edge.
    painter.drawPath(shape.inset(0.5).path());
    // Tip up, base 1 point inside the panel so the hairline does not cut it off.
    const double half = ActivityDemoPlacement::arrowWidth / 2;
    QPainterPath arrow;
    arrow.moveTo(arrowX_ - half, top + ActivityDemoPlacement::arrowOverlap);
    // In these coordinates the tip is at y 1, the panel's top at 8 and the arrow's base at 9,
    // which matches the arrow rectangle in the placement. The arrow is filled after the hairline
    // so that it covers the stretch of line between panel and arrow.
    arrow.lineTo(arrowX_, ActivityDemoPlacement::arrowOverlap);
    arrow.lineTo(arrowX_ + half, top + ActivityDemoPlacement::arrowOverlap);
    arrow.closeSubpath();
    painter.fillPath(arrow, qColor(panelColor));
  }

 private:
  double arrowX_ = 0;
};

// The settings symbol at the end of the bar: a picture, not a button.
class ActivityDemoBar::Gear : public QWidget {
 public:
  explicit Gear(QWidget* parent) : QWidget(parent) {
    setFixedSize(gearSize, gearSize);
    markDecorative(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(qColor(Brand::stoneColor));
    Symbols::draw(painter, "gearshape", QRectF(rect()), gearSymbolSize);
  }
};

StoreOperations inertStoreOperations() {
  StoreOperations operations;
  operations.setUpStore = [](Store) {};
  operations.cancelTask = [](const std::string&) {};
  operations.openStore = [](Store) {};
  operations.bringStoreToFront = [](Store) {};
  operations.quitStore = [](Store) {};
  operations.repairSteam = [] {};
  // The one callback here that returns a value: it answers with no text, whatever the state.
  operations.steamRepairBlocker = [] { return std::optional<std::string>(); };
  operations.resolveIssue = [](const std::string&) {};
  operations.dismissIssue = [](const std::string&) {};
  operations.showLogs = [] {};
  operations.showHelp = [](std::optional<std::string>, std::optional<std::string>) {};
  operations.exportDiagnostics = [](const Issue&) {};
  return operations;
}

ActivityOperations inertActivityOperations() {
  ActivityOperations operations;
  operations.cancelTask = [](const std::string&) {};
  operations.resolveIssue = [](const std::string&) {};
  operations.dismissIssue = [](const std::string&) {};
  operations.showLogs = [] {};
  operations.showHelp = [](std::optional<std::string>, std::optional<std::string>) {};
  operations.exportDiagnostics = [](const Issue&) {};
  operations.bringStoreToFront = [](Store) {};
  operations.openStore = [](Store) {};
  operations.play = [](const std::string&) {};
  return operations;
}

std::string ActivityDemoBar::caption(const std::string& id, bool highContrast, bool reduceMotion) {
  std::string text = id;
  if (highContrast) text += ", Increase Contrast";
  if (reduceMotion) text += ", Reduce Motion";
  return text;
}

// The order matters: the view store and the store context must be complete before the buttons and
// the panel are built from them, and the outline comes last because place() takes its presence as
// the sign that the rest exists.
ActivityDemoBar::ActivityDemoBar(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  setAccessibleName(QString::fromStdString(inputs_.id));
  if (!inputs_.preferences) inputs_.preferences = std::make_shared<UIPreferencesStandIn>();
  views_ = new ViewStore(inputs_.state, this);

  storeContext_.views = views_;
  storeContext_.operations = inertStoreOperations();
  storeContext_.preferences = inputs_.preferences;
  // A store that cannot be set up shows the issue that stops it.
  storeContext_.issues = std::make_shared<IssueTexts>();
  // The menus offer what a demo model's would, and ask no notification question.
  storeContext_.isDemo = true;

  wordmark_ = new Wordmark(this);
  activity_ = new ActivityButton(views_, inertActivityOperations(), inputs_.opened.isActivity(),
                                 false, this);
  const std::optional<Store> openedStore = inputs_.opened.storeValue();
  for (const StoreItem& item : views_->view().stores) {
    auto* button = new StoreMenuButton(item, storeContext_, openedStore == item.store, this);
    button->setObjectName(QString::fromStdString(item.id()));
    stores_.push_back(button);
  }
  gear_ = new Gear(this);
  caption_ = new TextBlock({}, captionStyle(false), this);
  // Replaces the provisional style and empty text with those of the current environment. The
  // placement it asks for returns at once, as there is no outline yet.
  refreshCaption();

  // Tags are matched by store, not by position, so a reordered state still reaches the right
  // button. The set of tags stays as built in the constructor: a store without a button is passed
  // over, and a button whose store is gone from the state keeps its last row.
  connect(views_, &ViewStore::changed, this, [this](const std::shared_ptr<const ViewState>& view) {
    for (StoreMenuButton* button : stores_) {
      const auto row =
          std::find_if(view->stores.begin(), view->stores.end(),
                       [&](const StoreItem& item) { return item.store == button->item().store; });
      if (row != view->stores.end()) button->apply(*row);
    }
    // A new row may change a tag's width, which moves the tags before it and the open panel.
    place();
  });

  // Behind the panel its shadow and ground, in front of it the hairline and the arrow.
  backdrop_ = new Backdrop(this);
  if (inputs_.opened.isActivity()) {
    panel_ = new ActivityPopover(
        views_, inertActivityOperations(), [] {}, this);
  } else if (openedStore) {
    panel_ = new StoreMenuPanel(
        *openedStore, storeContext_, inputs_.quitQuestion, inputs_.repairQuestion, [] {}, this);
  }
  outline_ = new Outline(this);
  // The cast gives null for the activity popover and when no panel exists, so only a store menu is
  // connected.
  if (auto* store = qobject_cast<StoreMenuPanel*>(panel_))
    connect(store, &StoreMenuPanel::resized, this, [this] { place(); });
  place();
}

// The raw widget pointers own nothing: the widgets are children of the bar, and Qt deletes them
// with it.
ActivityDemoBar::~ActivityDemoBar() = default;

QString ActivityDemoBar::captionText() const {
  return QString::fromStdString(static_cast<TextBlock*>(caption_)->text());
}

QWidget* ActivityDemoBar::openedControl() const {
  QWidget* control = nullptr;
  if (inputs_.opened.isActivity()) {
    control = activity_;
  } else {
    const std::optional<Store> store = inputs_.opened.storeValue();
    for (StoreMenuButton* button : stores_)
      if (button->item().store == store) control = button;
  }
  // isHidden() reads the control's own flag, unlike isVisible(), which is also false while the bar
  // is not yet on screen. That lets the panel be placed before the bar is first shown.
  return control != nullptr && !control->isHidden() ? control : nullptr;
}

ActivityPopover* ActivityDemoBar::activityPanel() const {
  return dynamic_cast<ActivityPopover*>(panel_);
}

StoreMenuPanel* ActivityDemoBar::storePanel() const {
  return qobject_cast<StoreMenuPanel*>(panel_);
}

QRectF ActivityDemoBar::arrowRect() const { return placement_ ? placement_->arrow : QRectF(); }

QSize ActivityDemoBar::sizeHint() const { return {960, 560}; }

void ActivityDemoBar::refreshCaption() {
  const Environment environment = Environment::of(this);
  auto* block = static_cast<TextBlock*>(caption_);
  block->setStyle(captionStyle(environment.highContrast()));
  block->setText(caption(inputs_.id, environment.highContrast(), environment.reduceMotion()));
  // The new style or text can change the caption's height, and the caption is positioned from its
  // bottom edge.
  place();
}

// Lays out everything from the current sizes and keeps no running offsets, so it can be called any
// number of times.
void ActivityDemoBar::place() {
  // Texts set while the bar is being built ask for a placement before its parts exist.
  if (outline_ == nullptr) return;
  const int w = width();
  const int h = height();
  const auto centredInBar = [](int extent) { return (barHeight - extent) / 2; };

  const QSize mark = hinted(wordmark_);
  wordmark_->setGeometry(leadingInset, centredInBar(mark.height()), mark.width(), mark.height());

  // From the trailing end: the gear, the store tags 4 points apart, the activity tag.
  int x = w - trailingInset - gearSize;
  gear_->move(x, centredInBar(gearSize));
  if (!stores_.empty()) {
    x -= rowSpacing;
    // Walks backwards so that the state's first store ends up leftmost, with x as the leading edge
    // of what is already placed. In a bar 960 wide the gear is at 908; with tags 100 and 80 wide
    // the last goes to 908 - 20 - 80 = 808 and the first to 808 - 4 - 100 = 704.
    for (auto it = stores_.rbegin(); it != stores_.rend(); ++it) {
      const QSize size = hinted(*it);
      if (it != stores_.rbegin()) x -= static_cast<int>(StoreMenu::tagSpacing);
      x -= size.width();
      (*it)->setGeometry(x, centredInBar(size.height()), size.width(), size.height());
    }
  }
  // A hidden activity tag takes neither width nor spacing.
  if (!activity_->isHidden()) {
    const QSize size = hinted(activity_);
    x -= rowSpacing + size.width();
    activity_->setGeometry(x, centredInBar(size.height()), size.width(), size.height());
  }

  // The caption may run to the bar's right edge; a bar narrower than the leading inset gives width
  // 0 instead of a negative one.
  const int captionWidth = std::max(0, w - captionLeading);
  const int captionHeight = caption_->heightForWidth(captionWidth);
  caption_->setGeometry(captionLeading, h - captionBottom - captionHeight, captionWidth,
                        captionHeight);

  QWidget* control = openedControl();
  const bool open = panel_ != nullptr && control != nullptr;
  backdrop_->setVisible(open);
  outline_->setVisible(open);
  // The panel is hidden, not deleted, so it returns as it was when its control shows again.
  if (panel_ != nullptr) panel_->setVisible(open);
  if (!open) {
    // Clears the old position, so arrowRect() is empty while nothing is open.
    placement_.reset();
    return;
  }
  const int panelWidth =
      inputs_.opened.isActivity() ? ActivityPopover::popoverWidth : StoreMenuPanel::panelWidth;
  placement_ = ActivityDemoPlacement::under(QRectF(control->geometry()), w, panelWidth);
  // Widget geometry is in whole points, so the origin is rounded. The height follows from the
  // fixed panel width.
  const QRect body(QPoint(static_cast<int>(std::lround(placement_->panelOrigin.x())),
                          static_cast<int>(std::lround(placement_->panelOrigin.y()))),
                   QSize(panelWidth, panel_->heightForWidth(panelWidth)));
  panel_->setGeometry(body);
  // The panel's own corners give way to the rounder ones drawn around it.
  panel_->setMask(QRegion(
      panelShape(QRectF(QPointF(0, 0), QSizeF(body.size()))).path().toFillPolygon().toPolygon()));
  // Rounded up so that the widget's edge does not cut off the shadow.
  const int m = static_cast<int>(std::ceil(Backdrop::margin()));
  backdrop_->setGeometry(body.adjusted(-m, -m, m, m));
  const int arrow = static_cast<int>(ActivityDemoPlacement::arrowHeight);
  // Starts 8 points above the panel, which is the room the arrow is drawn in.
  outline_->setGeometry(body.adjusted(0, -arrow, 0, 0));
  // Outline and panel share their left edge, so subtracting it gives the outline's own coordinate.
  // With the control centred at 900 and the panel at 648 the arrow is drawn at 252, still under
  // the control.
  outline_->setArrowX(placement_->arrow.center().x() - body.x());
  // The backdrop goes beneath all its siblings, the controls included. Of the two raises the later
  // one ends on top, so the outline must follow the panel or its hairline and arrow would be
  // covered.
  backdrop_->lower();
  panel_->raise();
  outline_->raise();
}

void ActivityDemoBar::paintEvent(QPaintEvent*) {}

void ActivityDemoBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// The bar has no Qt layout, so a child's changed size hint arrives here as a LayoutRequest. Qt
// posts that only while the bar is visible, and the Show case catches up on changes made before.
// Each event still goes on to QWidget.
bool ActivityDemoBar::event(QEvent* event) {
  if (event->type() == Environment::changedEvent()) {
    refreshCaption();
  } else if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
    // A control or the panel changed its size wishes, or the tags appeared.
    place();
  }
  return QWidget::event(event);
}

}  // namespace ombrel
