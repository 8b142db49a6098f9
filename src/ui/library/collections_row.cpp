/*
 * Draws the collections row and keeps its chips in step with the window's state. Published views
 * bring in the library's ids, and notices from the all-games state bring in the tab, the search,
 * the choice and the collections; both lead to a render that reuses chips by id and then lays them
 * out by hand. A click goes the other way: it sets the grid's choice or the sheet's pick, and the
 * notice that follows redraws the row. Measuring and painting a chip share one set of part widths,
 * so a change to one has to suit the other.
 */
#include "ui/library/collections_row.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/localizer.h"
#include "model/app_model.h"
#include "model/view/view_state.h"
#include "ui/kit/environment.h"
#include "ui/kit/symbols.h"
#include "ui/kit/tokens.h"
#include "ui/library/library_ui_state.h"
#include "ui/view_store.h"

namespace ombrel {

namespace {

// The kit's table names the filled star "star".
constexpr const char* starSymbol = "star";
constexpr const char* crossSymbol = "xmark";

// Both measuring and painting take the font from here; if they differed, the text would no longer
// fit the widths worked out for it.
QFont chipFont() { return qFont(TextStep::bodyDense.font(FontWeight::medium)); }

// The widths of what a chip draws, without the insets at its ends. A part of 0 is absent: it takes
// no gap and isn't painted.
struct ChipParts {
  double star = 0;
  double title = 0;
  double count = 0;
  double cross = 0;
  // Each part besides the title brings one gap with it. A title of 60 with a count of 8 and a
  // cross of 10 makes 78 plus two gaps.
  double width() const {
    double total = title;
    for (double part : {star, count, cross}) {
      if (part > 0) total += Space::xs + part;
    }
    return total;
  }
};

ChipParts partsOf(const CollectionsRowRules::Chip& chip) {
  const QFontMetricsF metrics(chipFont());
  ChipParts parts;
  parts.title = metrics.horizontalAdvance(QString::fromStdString(chip.title));
  if (chip.kind == CollectionsRowRules::Chip::Kind::edit) return parts;
  if (chip.kind == CollectionsRowRules::Chip::Kind::favorites) parts.star = IconSize::small.size();
  // A count of 0 still has the width of its digit, so an empty collection shows "0" and isn't
  // mistaken for a chip without a count.
  parts.count = metrics.horizontalAdvance(QString::number(chip.count));
  if (chip.selected) parts.cross = IconSize::small.size();
  return parts;
}

// Tells assistive technology about a chip as a selectable button. The title, value and hint are
// read from the chip at the time of asking, so nothing has to be kept up to date here.
class ChipAccessible final : public QAccessibleWidget {
 public:
  explicit ChipAccessible(CollectionChip* chip) : QAccessibleWidget(chip, QAccessible::Button) {
    addControllingSignal(QStringLiteral("clicked(bool)"));
  }
  QString text(QAccessible::Text kind) const override {
    const auto& chip = static_cast<const CollectionChip*>(object())->chip();
    switch (kind) {
      case QAccessible::Name:
        return QString::fromStdString(chip.title);
      case QAccessible::Value:
        return QString::fromStdString(chip.accessibleValue().value_or(""));
      case QAccessible::Help:
        return QString::fromStdString(chip.hint().value_or(""));
      default:
        return QAccessibleWidget::text(kind);
    }
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.selected = static_cast<const CollectionChip*>(object())->chip().selected;
    state.selectable = true;
    return state;
  }
  QStringList actionNames() const override { return {QAccessibleActionInterface::pressAction()}; }
  void doAction(const QString& name) override {
    // click() sends the same signal as the mouse does, so an assistive press runs through the
    // row's press() like any other.
    if (name == QAccessibleActionInterface::pressAction())
      static_cast<CollectionChip*>(object())->click();
  }
  // The star, the count and the cross are drawing only.
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
};

QAccessibleInterface* chipAccessible(const QString&, QObject* object) {
  // Qt tries its installed factories in turn; null for any other object leaves that object to the
  // next one.
  if (auto* chip = qobject_cast<CollectionChip*>(object)) return new ChipAccessible(chip);
  return nullptr;
}

// A line that scrolls sideways; the ordinary vertical wheel of a mouse moves it too.
class SidewaysScroller final : public QScrollArea {
 public:
  explicit SidewaysScroller(QWidget* parent) : QScrollArea(parent) {}

 protected:
  void wheelEvent(QWheelEvent* event) override {
    const QPoint delta = event->angleDelta();
    // Sideways movement goes first, and the vertical wheel counts only when there is none.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    QScrollBar* bar = horizontalScrollBar();
    // With nothing to scroll the event is ignored, so it travels on to the parent and the page can
    // scroll under the pointer. The bar is never shown but still keeps its range.
    if (step == 0 || bar->maximum() == 0) return event->ignore();
    // One notch of a common mouse wheel is 120, which moves the line by 60 pixels. setValue()
    // keeps the result within the bar's range.
    bar->setValue(bar->value() - step / 2);
    event->accept();
  }
};

}  // namespace

// The chip.

CollectionChip::CollectionChip(CollectionsRowRules::Chip chip, QWidget* parent)
    : KitButton(parent), chip_(std::move(chip)) {
  // The initialiser of a static runs once, with the first chip made, so the factory is installed
  // before a chip can be asked for its interface.
  static const bool installed = [] {
    QAccessible::installFactory(chipAccessible);
    return true;
  }();
  (void)installed;
  setObjectName(QString::fromStdString("chip-" + chip_.id));
  setFocusPolicy(Qt::TabFocus);
  setFixedHeight(chipHeight);
  // Passes a copy of the chip that is already held. The width can't differ then; the call is there
  // to set the accessible name and the tooltip.
  setChip(chip_);
}

void CollectionChip::setChip(CollectionsRowRules::Chip chip) {
  // Has to come before the new chip is stored, since it compares against the old one. A chip that
  // gains a cross or a longer count grows and must tell its surroundings.
  const bool resized = partsOf(chip).width() != partsOf(chip_).width();
  chip_ = std::move(chip);
  setAccessibleName(QString::fromStdString(chip_.title));
  setToolTip(QString::fromStdString(chip_.tooltip()).toHtmlEscaped());
  if (resized) updateGeometry();
  update();
}

CollectionsRowRules::ChipLook CollectionChip::look() const {
  const ButtonState now = state();
  return CollectionsRowRules::chipLook(chip_.selected, now.hover, now.pressed, dashed(),
                                       now.highContrast, environment().reduceMotion());
}

QSize CollectionChip::sizeHint() const {
  // Rounded up so that the last part isn't cut: parts of 83.2 and two insets of 12 make 107.2, so
  // the chip is 108 wide.
  return {static_cast<int>(std::ceil(partsOf(chip_).width() + 2 * insets)), chipHeight};
}

KitShape CollectionChip::focusShape() const { return KitShape::capsule(QRectF(rect())); }

void CollectionChip::paintEvent(QPaintEvent*) {
  const CollectionsRowRules::ChipLook shown = look();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = QRectF(rect()).center();
  if (shown.pressScale != 1) {
    // pressAmount() blends between full size and the pressed scale: at 0.5 with a scale of 0.97
    // this gives 0.985. The two translations around it keep the chip's centre in place.
    const double scale = 1 - (1 - shown.pressScale) * pressAmount();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
  }
  const QRectF frame = QRectF(rect());
  const double radius = frame.height() / 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(qColor(Brand::creamColor, shown.fillOpacity));
  painter.drawRoundedRect(frame, radius, radius);

  // The stroke lies inside the edge.
  const double inset = shown.borderWidth / 2;
  // A pen is centred on its path. For a stroke of 1.5 the path moves in by 0.75; without that the
  // outer half would be clipped at the widget's edge.
  const QRectF edge = frame.adjusted(inset, inset, -inset, -inset);
  QPen pen(qColor(Brand::creamColor, shown.borderOpacity), shown.borderWidth, Qt::SolidLine,
           Qt::FlatCap, Qt::MiterJoin);
  pen.setMiterLimit(10);
  // Dash lengths are multiples of the pen's width, so a width of 1 gives three pixels on and three
  // off.
  if (shown.dashed) pen.setDashPattern({3, 3});
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(edge, edge.height() / 2, edge.height() / 2);

  const QColor text = qColor(shown.creamText ? Brand::creamColor : Brand::stoneColor);
  const ChipParts parts = partsOf(chip_);
  // From here x walks through the parts in the order star, title, count, cross, and adds the same
  // gaps as ChipParts::width(). A part added to one needs its place in the other.
  double x = insets;
  const double top = 0;
  const double height = frame.height();
  if (parts.star > 0) {
    painter.setPen(qColor(Color::foil));
    Symbols::draw(painter, starSymbol, QRectF(x, top, parts.star, height), IconSize::small);
    x += parts.star + Space::xs;
  }
  painter.setFont(chipFont());
  painter.setPen(text);
  // The extra pixel gives the text room for rounding; x still moves on by the measured width
  // alone.
  painter.drawText(QRectF(x, top, parts.title + 1, height), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(chip_.title));
  x += parts.title;
  if (parts.count > 0) {
    x += Space::xs;
    QColor faded = text;
    faded.setAlphaF(faded.alphaF() * 0.8);
    painter.setPen(faded);
    painter.drawText(QRectF(x, top, parts.count + 1, height), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::number(chip_.count));
    x += parts.count;
  }
  if (parts.cross > 0) {
    x += Space::xs;
    painter.setPen(text);
    Symbols::draw(painter, crossSymbol, QRectF(x, top, parts.cross, height), IconSize::small);
  }
}

// The row.

CollectionsRow::CollectionsRow(LibraryContext& context, Inputs inputs, QWidget* parent)
    : QWidget(parent),
      context_(context),
      state_(context.ui ? context.ui->allGames() : AllGamesState::fallback()),
      inputs_(std::move(inputs)) {
  setObjectName("collectionsRow");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  scroller_ = new SidewaysScroller(this);
  scroller_->setObjectName("collectionsScroller");
  scroller_->setAccessibleName(QString::fromStdString(localized("Collections")));
  scroller_->setFrameShape(QFrame::NoFrame);
  scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroller_->setWidgetResizable(true);
  scroller_->viewport()->setAutoFillBackground(false);
  scroller_->setAutoFillBackground(false);
  band_ = new QWidget;
  scroller_->setWidget(band_);
  // The scroller fills what it holds by default; the row shows the page behind it.
  band_->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(scroller_);
  // The observer lasts as long as this handle is held. The callback uses the row itself, so the
  // row keeps the handle as a member and drops it when it is destroyed.
  following_ =
      state_.changes().observe([this](AllGamesState::Field field) { stateChanged(field); });
  if (context_.views) {
    // The signal tells of later views only, so the current one is applied by hand right after.
    // Without a view store the library set stays empty, and with it the chips stay hidden.
    QObject::connect(context_.views, &ViewStore::changed, this,
                     [this](const std::shared_ptr<const ViewState>& state) { apply(*state); });
    apply(context_.views->view());
  } else {
    render();
    keepAddedDates();
  }
}

void CollectionsRow::apply(const ViewState& state) {
  // Must be set before render(), which takes both the chips' visibility and their counts from it.
  library_ = CollectionsRowRules::librarySet(state.games);
  render();
  // The stored library changes with the games the model publishes.
  keepAddedDates();
}

void CollectionsRow::stateChanged(AllGamesState::Field field) {
  using F = AllGamesState::Field;
  if (field == F::collections) {
    // A chosen collection that is gone lets the grid show every game again.
    const std::optional<CollectionChoice> kept =
        CollectionsRowRules::keptChoice(state_.collection(), state_.collections()->collections());
    // Done before the render below, so no chips are built from a choice that is gone. The
    // comparison spares the observers a notice when the choice stands.
    if (kept != state_.collection()) state_.setCollection(kept);
  }
  if (field == F::tab || field == F::query || field == F::collection || field == F::collections)
    render();
}

void CollectionsRow::keepAddedDates() {
  // The model's file is read where it lies: a copy of a big library costs more than the dates.
  std::map<std::string, Date> dates;
  // The given source wins over the model. With neither, the map stays empty, and dates kept from
  // before are cleared.
  if (inputs_.libraryFile) {
    dates = CollectionsRowRules::addedDates(inputs_.libraryFile());
  } else if (context_.model) {
    dates = CollectionsRowRules::addedDates(context_.model->librarySources.file);
  }
  // An equal map is not written, so nothing hears of a change.
  if (dates != state_.addedAt()) state_.setAddedAt(std::move(dates));
}

void CollectionsRow::render() {
  const bool shown = CollectionsRowRules::chipsVisible(state_, library_);
  // Visibility and size are touched only when they change: sizeHint() switches between 0 and the
  // band's height with this flag, so the layout has to be told.
  if (shown != shown_) {
    shown_ = shown;
    scroller_->setVisible(shown);
    updateGeometry();
  }
  // Hidden chips stay as they were and catch up at the next render that shows them. Past this line
  // the state's collections must be set, as they are dereferenced.
  if (!shown_) return;
  const std::vector<CollectionsRowRules::Chip> made =
      CollectionsRowRules::chips(state_.collection(), *state_.collections(), library_);
  // Chips are kept by id, so hover and focus survive an update.
  std::map<std::string, CollectionChip*> kept;
  std::vector<std::string> order;
  for (const CollectionsRowRules::Chip& chip : made) {
    CollectionChip* view = nullptr;
    if (auto found = chips_.find(chip.id); found != chips_.end()) {
      view = found->second;
      // Taking a reused chip out of the old map leaves there exactly the chips that no longer have
      // a place.
      chips_.erase(found);
      if (view->chip() != chip) view->setChip(chip);
    } else {
      view = new CollectionChip(chip, band_);
      // Captures the id and not the chip's data, because a reused widget is given new data later;
      // press() looks up what it holds at the click.
      QObject::connect(view, &QAbstractButton::clicked, this, [this, id = chip.id] { press(id); });
    }
    kept[chip.id] = view;
    order.push_back(chip.id);
  }
  // A chip can vanish while its own click is still being handled, so it is deleted later and not
  // on the spot.
  for (auto& [id, gone] : chips_) gone->deleteLater();
  chips_ = std::move(kept);
  order_ = std::move(order);
  placeChips();
}

void CollectionsRow::placeChips() {
  if (!band_) return;
  const int side = static_cast<int>(Space::pageInsets(Environment::of(this).compact).horizontal);
  int x = side;
  for (const std::string& id : order_) {
    CollectionChip* chip = chips_[id];
    const QSize size = chip->sizeHint();
    chip->setGeometry(x, 5, size.width(), size.height());
    chip->show();
    x += size.width() + static_cast<int>(Space::xs);
  }
  // After the loop x includes one gap too many, which is swapped for the side inset. With an inset
  // of 20, a gap of 8 and chips of 100 and 80, x ends at 216 and the band needs 228.
  const int used = order_.empty() ? 2 * side : x - static_cast<int>(Space::xs) + side;
  // The scroller stretches the band to its viewport but not below this minimum, and that is what
  // lets a long row scroll.
  band_->setMinimumSize(used, bandHeight);
}

void CollectionsRow::press(const std::string& id) {
  const auto found = chips_.find(id);
  if (found == chips_.end()) return;
  const CollectionsRowRules::Chip chip = found->second->chip();
  // Handled before pressed(), whose nullopt for this chip would clear the grid's choice.
  if (chip.kind == CollectionsRowRules::Chip::Kind::edit) {
    if (context_.ui) {
      context_.ui->setCollectionPick(CollectionPick{});
    } else {
      state_.collections()->picking = CollectionPick{};
    }
    return;
  }
  state_.setCollection(CollectionsRowRules::pressed(chip));
}

std::vector<CollectionChip*> CollectionsRow::chips() const {
  std::vector<CollectionChip*> shown;
  for (const std::string& id : order_) {
    if (auto found = chips_.find(id); found != chips_.end()) shown.push_back(found->second);
  }
  return shown;
}

CollectionChip* CollectionsRow::chip(const std::string& id) const {
  const auto found = chips_.find(id);
  return found == chips_.end() ? nullptr : found->second;
}

CollectionsRow::CollectionsRow(LibraryContext& context, QWidget* parent)
    : CollectionsRow(context, Inputs{}, parent) {}

// The width of 0 leaves the width to the layout, as the row's policy expands; the height of 0
// closes the gap on the page while no chips show.
QSize CollectionsRow::sizeHint() const { return {0, shown_ ? bandHeight : 0}; }

QSize CollectionsRow::minimumSizeHint() const { return sizeHint(); }

bool CollectionsRow::event(QEvent* event) {
  // The side inset depends on whether the window is compact, so the chips have to be laid out
  // again.
  if (event->type() == Environment::changedEvent()) placeChips();
  return QWidget::event(event);
}

}  // namespace ombrel
