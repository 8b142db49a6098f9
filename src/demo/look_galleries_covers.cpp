/*
 * Builds three demo widgets: label covers in each palette tint, covers in fixed states, and the
 * store menus standing open over a library page. The two cover galleries lay out holder columns in
 * a centred row but keep the covers as their own children; after a layout event, CoverRow moves
 * each cover over its holder. The menu view stacks one panel per store in the state on a sheet,
 * and places page and sheet again whenever it or a panel resizes. Showing it sets an id in the
 * popover registry, and its destructor clears that id.
 */
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "demo/activity_demo_bar.h"
#include "demo/demo_fixtures.h"
#include "demo/look_galleries.h"
#include "model/issue_texts.h"
#include "model/ports/ui_preferences.h"
#include "ui/kit/floating_popovers.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/notification_ask.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/library/cover_tile.h"
#include "ui/library/store_panel.h"
#include "ui/library/top_bar.h"

// The label covers in every tint, the states a cover shows, and every store's menu held open
// over the library.
namespace ombrel {

namespace {

TextStyle caption(TextLevel level) {
  TextStyle style;
  style.font = TextStep::caption.font();
  style.level = level;
  return style;
}

// A row of columns, top-aligned, padded and centred on the panel colour.
QHBoxLayout* centredRow(QWidget* owner) {
  auto* outer = new QVBoxLayout(owner);
  const int pad = int(Space::xl);
  outer->setContentsMargins(pad, pad, pad, pad);
  auto* row = new QHBoxLayout;
  row->setSpacing(int(Space::l));
  row->setAlignment(Qt::AlignTop);
  outer->addStretch(1);
  // Equal stretches on both sides of the row, and above and below this line, share the spare room,
  // so the row keeps its natural size in the middle.
  auto* line = new QHBoxLayout;
  line->addStretch(1);
  line->addLayout(row);
  line->addStretch(1);
  outer->addLayout(line);
  outer->addStretch(1);
  return row;
}

// `top` is kept free above the column's content. A column with a cover must give the same value as
// its Place's `top`, or the cover and its caption drift apart.
QVBoxLayout* column(QWidget* holder, int top = 0) {
  auto* stack = new QVBoxLayout(holder);
  stack->setContentsMargins(0, top, 0, 0);
  stack->setSpacing(int(Space::xs));
  stack->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  return stack;
}

constexpr const char* tintTitles[] = {"Copper Harbor", "Lantern Keep",  "Saltmarsh",
                                      "Night Ferry",   "Ashen Orbit",   "Velvet Tide",
                                      "Hollow Crown",  "Iron Signal"};

// The sheet behind the store panels: its shadow, its ground and its rim, with room kept
// around it for the shadow.
class StoreSheet final : public QWidget {
 public:
  // The widget is larger than the visible sheet by this much on every side; StoreMenuOpen::place()
  // takes it off again when it positions the sheet.
  static constexpr int room = 28;
  static constexpr double radius = Radius::xl + 2;

  explicit StoreSheet(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(room, room, room, room);
    layout->setSpacing(0);
    body_ = layout;
  }
  QVBoxLayout* body() const { return body_; }
  QRectF inner() const { return QRectF(rect()).adjusted(room, room, -room, -room); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KitShape shape = KitShape::rounded(inner(), radius);
    paintSoftShadow(painter, shape, ShadowSpec{.y = 8, .blur = 36, .spread = 0, .opacity = 0.5});
    painter.fillPath(shape.path(), qColor(Brand::raisedColor));
    const Environment environment = Environment::of(this);
    // A pen of width 1 is centred on its path, so the path is inset by half of that to keep the
    // whole rim inside the sheet's edge.
    QPen rim(qColor(Color::hairline(true, environment.highContrast())));
    rim.setWidthF(1);
    painter.setPen(rim);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape.inset(0.5).path());
  }

 private:
  QVBoxLayout* body_;
};

class Divider final : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), qColor(Color::hairline(false, false)));
  }
};

}  // namespace

// ---- Cover rows

void CoverRow::placeCovers() {
  for (const Place& place : places_) {
    // The art lies over the top of its column; the cover's margins reach past it for the
    // rise, the ring and the glow.
    const QPoint at = place.column->mapTo(owner_, QPoint(0, place.top));
    // No layout manages the covers, so their size has to be set here as well as their position.
    place.cover->resize(place.cover->sizeHint());
    // Stepping back by the margin puts the corner of the art, not of the widget, on the column's
    // corner.
    place.cover->move(at.x() - int(Cover::margin), at.y() - int(Cover::margin));
    // A later column's holder is created after this cover and would otherwise lie above the margin
    // that reaches into it.
    place.cover->raise();
  }
}

// Called once QWidget has had the event, when the row's layout has already given the holders their
// positions. LayoutRequest matters because the columns can move without the gallery changing size.
bool CoverRow::placeOn(QEvent* event) {
  switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::LayoutRequest:
      placeCovers();
      return true;
    default:
      return false;
  }
}

// ---- LabelTintGallery

GameItem LabelTintGallery::game(int index) {
  GameItem game;
  game.id = "tint-" + std::to_string(index);
  // Only the title lookup is clamped, to stay inside the table: an index of 9 would take "Iron
  // Signal" but still have the id "tint-9".
  game.title = tintTitles[std::clamp(index, 0, 7)];
  game.number = DemoFixtures::nextGameNumber() + index;
  game.origin = Origin::added;
  game.support = Support::preview;
  game.art = GameItem::Art::label();
  game.state = GameState::installed();
  game.primary = PrimaryAction::play();
  game.inLibrary = true;
  game.playtime = 0;
  game.firstSession = false;
  return game;
}

LabelTintGallery::LabelTintGallery(QWidget* parent) : QWidget(parent), CoverRow(this) {
  QHBoxLayout* row = centredRow(this);
  const auto tints = LabelCover::palette();
  for (std::size_t i = 0; i < tints.size(); ++i) {
    auto* holder = new QWidget(this);
    holder->setFixedWidth(int(Cover::standardWidth));
    QVBoxLayout* stack = column(holder);
    CoverOptions options;
    options.width = Cover::standardWidth;
    // One index picks the forced tint, the sample game and the name below, so the three always
    // belong together.
    options.labelTint = int(i);
    // The gallery is the parent, not the holder: Qt clips a child to its parent, and the holder is
    // only as wide as the art.
    auto* cover = new Cover(game(int(i)), options, this);
    covers_.push_back(cover);
    places_.push_back({holder, cover, 0});
    // Stands in for the cover. With a cover 260 high and a margin of 20, say, the cover runs from
    // 20 above the column's top to 240 below it, and the spacing is 240, so the name starts under
    // the cover's lower margin.
    stack->addSpacing(cover->sizeHint().height() - int(Cover::margin));
    auto* name = new TextBlock(std::string(tints[i].name), caption(TextLevel::secondary), holder);
    names_.push_back(name);
    stack->addWidget(name, 0, Qt::AlignHCenter);
    row->addWidget(holder, 0, Qt::AlignTop);
  }
}

bool LabelTintGallery::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  placeOn(event);
  return handled;
}

void LabelTintGallery::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), qColor(Brand::panelColor));
}

// ---- CoverStateGallery

const std::vector<CoverStateGallery::Row>& CoverStateGallery::rows() {
  // The base state's games in the states the captions name; attention is forced on a copy.
  static const std::vector<Row> table{
      {"hades", "Playing", false, false, false},
      {"cyberpunk-2077", "Downloading", false, false, false},
      {"lanternfall", "Copying", false, false, false},
      {"elden-ring", "Needs attention", false, false, true},
      {"diablo-iv", "Plain", false, false, false},
      {"overwatch-2", "Shown", true, false, false},
      {"deadlock", "Pointer", false, true, false},
  };
  // Built on the first call and kept, so the reference stays valid. The order of the entries is
  // the order of the columns, and so the index that cover() takes.
  return table;
}

CoverStateGallery::CoverStateGallery(const ViewState& state, QWidget* parent)
    : QWidget(parent), CoverRow(this) {
  QHBoxLayout* row = centredRow(this);
  for (const Row& each : rows()) {
    auto* holder = new QWidget(this);
    QVBoxLayout* stack = column(holder, int(Space::l));
    Cover* cover = nullptr;
    if (const GameItem* found = state.game(each.id)) {
      // The state is const and shared with other views of it, so the changes for this row are made
      // on a copy, which the cover then takes.
      GameItem game = *found;
      if (each.attention) game.state = GameState::needsAttention("demo");
      CoverOptions options;
      options.selected = each.selected;
      options.width = Cover::standardWidth;
      options.forceHover = each.hover;
      // In the table this lights the "Shown" and "Pointer" rows and leaves the other five without
      // a glow.
      options.glows = each.hover || each.selected;
      cover = new Cover(std::move(game), options, this);
      // Only real covers are entered here, because placeCovers() dereferences each entry without a
      // test. The offset equals the top margin given to column() above.
      places_.push_back({holder, cover, int(Space::l)});
      stack->addSpacing(cover->sizeHint().height() - int(Cover::margin));
      stack->addWidget(new TextBlock(each.caption, caption(TextLevel::tertiary), holder), 0,
                       Qt::AlignHCenter);
    }
    // An empty column keeps the others in their places.
    holder->setFixedWidth(int(Cover::standardWidth));
    columns_.push_back(holder);
    // The null is stored too, so that covers and columns share their indices: without "elden-ring"
    // in the state, entry 3 is null and "diablo-iv" is still entry 4.
    covers_.push_back(cover);
    row->addWidget(holder, 0, Qt::AlignTop);
  }
}

// Null means either an empty column or an index past the last one.
Cover* CoverStateGallery::cover(std::size_t index) const {
  return index < covers_.size() ? covers_[index] : nullptr;
}

bool CoverStateGallery::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  placeOn(event);
  return handled;
}

void CoverStateGallery::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), qColor(Brand::panelColor));
}

// ---- StoreMenuOpen

std::shared_ptr<UIPreferences> StoreMenuOpen::preferences() {
  auto preferences = std::make_shared<UIPreferences>();
  // Goes through every store there is, not just those in a state, so a panel for any store finds
  // its sign-in tip dismissed.
  for (const Store store : store::allCases()) preferences->dismissTip(StoreMenuPanel::signInID(store));
  preferences->dismissTip(NotificationAsk::tipID);
  return preferences;
}

StoreMenuOpen::StoreMenuOpen(const ViewState& state, QWidget* page, QWidget* parent)
    : QWidget(parent), page_(page), preferences_(preferences()) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Reparenting hands the page's lifetime to this view, which deletes it with its other children.
  // A null page is allowed and leaves the menus on their own.
  if (page_) page_->setParent(this);
  auto* sheet = new StoreSheet(this);
  sheet_ = sheet;
  StorePanelContext context;
  context.operations = inertStoreOperations();
  context.preferences = preferences_;
  context.issues = std::make_shared<IssueTexts>();
  context.isDemo = true;
  for (std::size_t n = 0; n < state.stores.size(); ++n) {
    // A divider goes before every panel but the first, so three stores give two dividers, and one
    // store or none gives none.
    if (n >= 1) {
      auto* divider = new Divider(sheet);
      dividers_.push_back(divider);
      sheet->body()->addWidget(divider);
    }
    auto* panel = new StoreMenuPanel(state.stores[n].store, context, false, false, {}, sheet);
    panel->apply(state);
    panel->setFixedWidth(StoreMenuPanel::panelWidth);
    panels_.push_back(panel);
    sheet->body()->addWidget(panel);
    // A panel that changes height changes the sheet's height too, so the sheet is measured and
    // placed again. With `this` as context, the connection ends with the view.
    connect(panel, &StoreMenuPanel::resized, this, [this] { place(); });
  }
  place();
}

void StoreMenuOpen::place() {
  if (page_) page_->setGeometry(rect());
  const int width = StoreMenuPanel::panelWidth + 2 * StoreSheet::room;
  sheet_->setFixedWidth(width);
  // Takes the height from the panels, now that the width is fixed.
  sheet_->adjustSize();
  const int top = int(TopBar::barHeight) + 2;
  // Taking off the shadow room aligns the visible sheet rather than the widget: in a view 1280
  // wide its right edge falls at 1130, 150 from the view's edge, and its top lies 2 below the
  // bar's height.
  sheet_->move(this->width() - 150 - StoreMenuPanel::panelWidth - StoreSheet::room,
               top - StoreSheet::room);
  sheet_->raise();
}

void StoreMenuOpen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

StoreMenuOpen::~StoreMenuOpen() {
  // Open for as long as the view lives: a scene's run is one view's life.
  if (auto registry = FloatingPopovers::shared().get()) registry->set(popoverID, false);
}

// Hiding the view does not clear the id, and showing it again just sets it once more.
void StoreMenuOpen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The menus stand open for as long as the scene shows; floating views step aside.
  if (auto registry = FloatingPopovers::shared().get()) registry->set(popoverID, true);
}

}  // namespace ombrel
