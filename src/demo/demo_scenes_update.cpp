/*
 * Builds the scenes for the update flow from fixed notes, a fixed date and the fixture catalogue.
 * A badge is the thread through them: it goes into the view state and, for the bell and update
 * sheet scenes, also into the function that builds the widget, so both must be given the same one.
 * Those functions return a root holding a builder, which captures its data by value and creates
 * the widget when it is handed a parent. The finished list is put together once and returned from
 * then on.
 */
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWidget>

#include "base/brand.h"
#include "core/localizer.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/demo_root_view.h"
#include "demo/page_scene_window.h"
#include "services/release_notes.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/library/library_window_root.h"
#include "ui/library/update_bell.h"
#include "ui/library/update_sheet.h"
#include "ui/library/whats_new_sheet.h"
#include "ui/library/window_sheets.h"

// The app's own update flow in every look: the bell in the top bar with and without an
// update, its panel in each state, an update installing, the update sheet and What's New
// with short and long notes. Every value comes from the fixtures.
namespace ombrel {

namespace {

using Kind = ReleaseNotes::Section::Kind;

// The value is a whole number of days plus 43,200 seconds, which is noon UTC. The calendar day
// therefore reads the same in time zones from UTC-12 to just short of UTC+12.
Date updateDate() { return Date::fromUnixSeconds(1'796'731'200); }

// Built on the first call and kept for the rest of the run, so the returned reference stays valid
// for callers.
const ReleaseNotes& updateNotes() {
  static const ReleaseNotes notes =
      ReleaseNotes::of({{Kind::fresh,
                         "New",
                         {"Stop asks only the game to close. Force Stop appears after 10 seconds.",
                          "Settings › Storage shows what each game and its shaders use.",
                          "Games you add keep their own shader cache."}},
                        {Kind::other,
                         "Fixed",
                         {"The tray icon could stay after you quit. It no longer does.",
                          "A Steam library on a disconnected disk no longer stops the scan."}}});
  return notes;
}

// Fourteen entries in four sections, against five in two for the short notes, to fill the taller
// sheets. Three sections share Kind::other and are told apart by their titles.
const ReleaseNotes& longUpdateNotes() {
  static const ReleaseNotes notes = ReleaseNotes::of(
      {{Kind::fresh,
        "New",
        {"Start a game from your desktop’s app menu: on a game’s page, choose ⋯ › Add to "
         "Applications.",
         "Search games and actions with Ctrl+K: type a few letters to jump to a game, play it or "
         "open its settings.",
         "Favorites and collections: right-click a game to make it a favorite or add it to a "
         "collection.",
         "Two new ways to sort All Games: Most played and Recently added.",
         "Your week in games: the play time next to Your Games opens a chart of the last 7 days.",
         "Point at a game and, after a moment, the background shows its art.",
         "Setup has a Back button on its middle steps.", "Couch Mode shows your favorites first."}},
       {Kind::other,
        "Better",
        {"Covers in All Games lift when you point at them and come in one after another.",
         "Animations stand still while a game plays, and follow Reduce Motion."}},
       {Kind::other,
        "Changed",
        {"Couch Mode and the vote for the next game moved into the ⋯ button."}},
       {Kind::other,
        "Fixed",
        {"After Battle.net updated itself, its window could stay invisible. It now opens every "
         "time.",
         "The frame rate in the tray shows again when you reopen " + std::string(Brand::name) +
             " during a game.",
         "A game could start on the older engine after you chose another one. It no longer "
         "does."}}});
  return notes;
}

// Downloaded and longNotes vary independently; version, date and critical are the same for each
// offer, so scenes differ in nothing else.
UpdateOffer offer(bool downloaded, bool longNotes = false) {
  return UpdateOffer{.version = "1.1",
                     .notes = longNotes ? longUpdateNotes() : updateNotes(),
                     .date = updateDate(),
                     .downloaded = downloaded,
                     .critical = false};
}

// The base state with nothing running, showing the badge.
ViewState updateState(UpdateBadge badge) {
  ViewState state = DemoFixtures::baseState();
  std::vector<GameItem> rows = state.games.rows();
  for (GameItem& game : rows) {
    // The check takes a list, so each game is passed alone. Passing all the rows would answer for
    // the whole library and reset idle games as well.
    if (!anyGameRunning({game})) continue;
    game.state = GameState::installed();
    game.primary = PrimaryAction::play();
  }
  // The rows were edited as a copy, so the changes reach the state when a new list is made from
  // them.
  state.games = GameList(std::move(rows));
  state.update = std::move(badge);
  return state;
}

ViewState installingState() {
  ViewState state = updateState(UpdateBadge::installing());
  state.selectedID = "overwatch-2";
  StoreItem steam;
  steam.store = Store::steam;
  // The activity below carries this same id, which links the store's setup to its progress. Change
  // both together.
  steam.state = StoreItem::State::settingUp("setup-steam");
  StoreItem battlenet;
  battlenet.store = Store::battlenet;
  battlenet.state = StoreItem::State::ready();
  // Replaces whatever stores the base state had, leaving Steam in setup and Battle.net ready.
  state.stores = {steam, battlenet};
  ActivityItem setup;
  setup.id = "setup-steam";
  setup.scope = ActivityItem::Scope::store(Store::steam);
  setup.title = localized("Setting up %@", "", {store::title(Store::steam)});
  setup.fraction = 0.4;
  setup.startedAt = DemoFixtures::now().adding(-50);
  setup.kind = ActivityItem::Kind::storeSetup;
  state.activities = {setup};
  return state;
}

// The palette is copied first so its other roles survive. Setting the colour alone is not enough
// for a child widget: Qt fills its background from the Window role once autoFillBackground is on.
void paintOn(QWidget* widget, BrandColor colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, qColor(colour));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// The bell at the top bar's trailing end with its panel opened under it, as the popover
// shows it: the panel on the sheet colour with its shadow and hairline, the arrow pointing
// at the bell's centre, kept 12 points from both edges.
class UpdateBellDemo final : public QWidget {
 public:
  // Bell and panel get the same badge and checks, so the accessible name and the panel describe
  // one situation. Both are children of this widget, and Qt deletes them with it.
  UpdateBellDemo(UpdateBadge badge, UpdateChecks checks, QWidget* parent) : QWidget(parent) {
    paintOn(this, Brand::canvasColor);
    bell_ = new UpdateBellButton(this);
    // Lit for the ready kind alone: the scenes for later, skipped and no update show an unlit bell
    // above their panel.
    bell_->setLit(badge.kind == UpdateBadge::Kind::ready, false);
    bell_->setActive(true);
    bell_->setAccessibleName(QString::fromStdString(updateBellLabel(badge, false, checks)));
    // The choose callback is empty, so picking something in the panel has no effect in the demo.
    panel_ = new UpdateBellPanel({.update = badge,
                                  .playing = false,
                                  .checks = checks,
                                  .canCheck = true,
                                  .forceHover = std::nullopt,
                                  .choose = [](UpdateBellPanel::Choice) {},
                                  .headline =
                                      [](const ReleaseNotes& notes) {
                                        return ReleaseNotesText::headline(notes);
                                      }},
                                 this);
  }

 protected:
  // There is no layout, so both children are placed by hand at each resize. The bell goes first
  // because the panel's position is read from it.
  void resizeEvent(QResizeEvent*) override {
    const int side = static_cast<int>(UpdateBellButton::side);
    bell_->setGeometry(width() - 24 - side, 14, side, side);
    const QRect b = bell_->geometry();
    const int w = UpdateBellPanel::width;
    // Centres the panel under the bell, then clamps it. With a widget 1000 wide, a bell of 28 and
    // a panel of 320, the bell starts at 948 with its centre at 961; 961 - 160 gives 801, which is
    // cut to 1000 - 320 - 12 = 668. The right-hand limit is applied last, so in a widget narrower
    // than the panel plus 24 it wins and x falls below 12.
    const int x = std::min(width() - w - 12, std::max(12, b.center().x() - w / 2));
    // QRect::bottom() is the last row inside the rectangle, so + 1 gives the true lower edge and 9
    // is the gap below the bell.
    panel_->setGeometry(x, b.bottom() + 1 + 9, w, panel_->sizeHint().height());
  }
  // Draws from back to front: shadow, card, hairline, arrow. It relies on the geometry set in
  // resizeEvent, which Qt delivers before the first paint, and the child widgets are painted on
  // top afterwards.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(panel_->geometry());
    const double radius = Radius::xl + 2;
    // The shadow: black at half strength, 8 points down, softened in a few rings.
    for (int ring = 0; ring < 6; ++ring) {
      // Each ring reaches 3 points further than the last, and its corner radius grows by the same
      // amount to keep the curves parallel. Ring 5 extends 15 points, so with the shift of 8 the
      // shadow shows 23 below the card and 7 above it. The fills add up: about 8 percent black at
      // the outer edge, about 39 percent where all six overlap.
      QPainterPath path;
      path.addRoundedRect(card.translated(0, 8).adjusted(-ring * 3, -ring * 3, ring * 3, ring * 3),
                          radius + ring * 3, radius + ring * 3);
      painter.fillPath(path, QColor(0, 0, 0, 20));
    }
    QPainterPath body;
    body.addRoundedRect(card, radius, radius);
    painter.fillPath(body, qColor(Brand::raisedColor));
    painter.setPen(QPen(qColor(Color::hairline(true, false)), 1));
    // The half-point inset puts the 1-wide line on whole pixels; on the card's edge itself,
    // antialiasing would spread it over two.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    const QRect b = bell_->geometry();
    QPainterPath arrow;
    // center() returns a whole pixel, and 0.5 moves to the middle of that pixel.
    const double mid = b.center().x() + 0.5;
    const double top = b.bottom() + 1 + 2;
    // The arrow's foot lies 10 below the bell's edge while the card starts at 9. That overlap of
    // one closes the gap and covers the hairline between the arrow's feet, which is why the arrow
    // is drawn last.
    arrow.moveTo(mid - 9, top + 8);
    arrow.lineTo(mid, top);
    arrow.lineTo(mid + 9, top + 8);
    arrow.closeSubpath();
    painter.fillPath(arrow, qColor(Brand::raisedColor));
  }

 private:
  // Neither pointer owns its widget. Both are set in the constructor, and the event handlers use
  // them without a null check.
  UpdateBellButton* bell_;
  UpdateBellPanel* panel_;
};

// The captured copies let the builder run after the caller's badge is gone.
DemoRootKind bellDemoOf(UpdateBadge badge, UpdateChecks checks) {
  return DemoRootKind::content([badge, checks](QWidget* parent) -> QWidget* {
    return new UpdateBellDemo(badge, checks, parent);
  });
}

// The library window over the state, its top bar's bell showing the state's update; a demo
// bell does nothing when pressed.
DemoRootKind libraryWithBell(ViewState state) {
  // Shared so that copies of the builder refer to one state instead of duplicating it, and const
  // so that no run can alter what the next one shows.
  auto shown = std::make_shared<const ViewState>(std::move(state));
  return DemoRootKind::content([shown](QWidget* parent) -> QWidget* {
    // The cast gives null when the parent is missing or is not a DemoRoot; the window is then
    // created with a null model.
    const auto* demo = dynamic_cast<DemoRoot*>(parent);
    auto* window = new PageSceneWindow(*shown, demo ? demo->model() : nullptr, parent);
    return window;
  });
}

// Seven bells side by side, each with its caption.
class UpdateBellGallery final : public QWidget {
 public:
  // Nests three levels: a column with the title and a row, the row with one part per cell, and
  // each part with the bell's holder above its caption.
  explicit UpdateBellGallery(QWidget* parent) : QWidget(parent) {
    paintOn(this, Brand::canvasColor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(56, 48, 56, 24);
    column->setSpacing(int(Space::xl));
    column->addWidget(new TextBlock(localized("Update bell"),
                                    TextStyle{.font = FontToken{13, FontWeight::regular,
                                                                FontDesign::standard},
                                              .level = TextLevel::tertiary},
                                    this));
    auto* row = new QHBoxLayout;
    row->setSpacing(int(Space::xxl));
    const UpdateBadge ready = UpdateBadge::ready(offer(false));
    // The cells below are filled by position, and the trailing bools would swap without a compiler
    // error, so a new or moved field means checking each row. The badge feeds the label alone;
    // whether the bell looks lit comes from lit.
    struct Cell {
      const char* caption;
      bool lit;
      UpdateBadge badge;
      bool playing;
      bool active;
      bool hover;
      bool focus;
      bool installing;
    };
    // "A game is playing" sets the same bell look as "Nothing new"; playing is passed on to the
    // label and nothing else. "Installing" likewise keeps a plain bell and adds the text before
    // it.
    for (const Cell& cell :
         {Cell{"Nothing new", false, UpdateBadge::none(), false, false, false, false, false},
          Cell{"Lit", true, ready, false, false, false, false, false},
          Cell{"Hover", true, ready, false, false, true, false, false},
          Cell{"Keyboard focus", true, ready, false, false, false, true, false},
          Cell{"Popover open", true, ready, false, true, false, false, false},
          Cell{"Installing", false, UpdateBadge::none(), false, false, false, false, true},
          Cell{"A game is playing", false, UpdateBadge::none(), true, false, false, false,
               false}}) {
      // Part and holder are created without a parent; addLayout hands them to the enclosing
      // layout, which then owns them.
      auto* part = new QVBoxLayout;
      part->setSpacing(int(Space::s));
      auto* holder = new QHBoxLayout;
      holder->setSpacing(int(Space::xs));
      if (cell.installing) {
        holder->addWidget(new TextBlock(localized("Installing update…"),
                                        TextStyle{.font = FontToken{12, FontWeight::medium,
                                                                    FontDesign::standard},
                                                  .level = TextLevel::secondary},
                                        this),
                          0, Qt::AlignVCenter);
      }
      auto* bell = new UpdateBellButton(this);
      bell->setLit(cell.lit, false);
      bell->setActive(cell.active);
      bell->setForceHover(cell.hover);
      bell->setForceFocused(cell.focus);
      const std::string label =
          updateBellLabel(cell.badge, cell.playing, UpdateChecks::automatic);
      bell->setAccessibleName(QString::fromStdString(label));
      bell->setToolTip(QString::fromStdString(label));
      holder->addWidget(bell);
      // Takes up the spare width so the bell stays at the left, above the start of its caption.
      holder->addStretch(1);
      part->addLayout(holder);
      part->addWidget(new TextBlock(
          cell.caption,
          TextStyle{.font = FontToken{12, FontWeight::regular, FontDesign::standard},
                    .color = BrandColor::fromHex(0x948B83)},
          this));
      row->addLayout(part);
    }
    // This stretch and the one below it push the cells to the left and the top when the scene is
    // larger than they need.
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
  }
};

// Captures nothing, as the gallery defines its own cells; its scene passes an empty ViewState.
DemoRootKind galleryRoot() {
  return DemoRootKind::content(
      [](QWidget* parent) -> QWidget* { return new UpdateBellGallery(parent); });
}

// The art comes from a fresh base state made inside the builder, not from the state planned with
// the scene, so changing that state leaves the sheet's art as it is.
DemoRootKind updateSheetRoot(UpdateBadge badge) {
  return DemoRootKind::content([badge](QWidget* parent) -> QWidget* {
    const ViewState state = DemoFixtures::baseState();
    auto* sheet = new UpdateSheet({.badge = badge, .art = WhatsNewSheet::artOf(state)}, parent);
    paintOn(sheet, Brand::panelColor);
    return sheet;
  });
}

// The notes' version and currentVersion are both "1.1", the case where the app already runs the
// version it describes. Raise them together, along with the version in the offer.
DemoRootKind whatsNewRoot(bool longNotes) {
  return DemoRootKind::content([longNotes](QWidget* parent) -> QWidget* {
    const ViewState state = DemoFixtures::baseState();
    WhatsNew value{.version = "1.1",
                   .notes = longNotes ? longUpdateNotes() : updateNotes(),
                   .date = updateDate(),
                   .testGame = std::nullopt};
    auto* sheet = new WhatsNewSheet(
        {.whatsNew = value, .currentVersion = "1.1", .art = WhatsNewSheet::artOf(state)}, parent);
    paintOn(sheet, Brand::panelColor);
    return sheet;
  });
}

}  // namespace

std::vector<DemoScene> DemoScenes::updateBell() {
  static const std::vector<DemoScene> scenes = [] {
    const DemoScene::Size sheet{UpdateSheet::sheetWidth, 470};
    // Ready and found have the same badge kind and differ in downloaded: true for the first, false
    // for the second.
    const UpdateBadge ready = UpdateBadge::ready(offer(true));
    const UpdateBadge found = UpdateBadge::ready(offer(false));
    ViewState whatsNew = updateState(UpdateBadge::none());
    whatsNew.whatsNew = WhatsNew{.version = "1.1", .notes = updateNotes(), .date = updateDate(),
                                 .testGame = std::nullopt};
    // Copied after whatsNew is set, so the optional holds a value and the next line may reach
    // through it to swap the notes.
    ViewState whatsNewLong = whatsNew;
    whatsNewLong.whatsNew->notes = longUpdateNotes();
    // States passed both to a root and to planned are built separately for each, so an edit to one
    // argument has to be repeated in the other. "update-bell-off" and "update-bell-manual" share
    // the empty badge: the first shows the library window, the second the open panel with checks
    // made by hand.
    return std::vector<DemoScene>{
        planned("update-badge", DemoScene::defaultSize, libraryWithBell(updateState(ready)),
                updateState(ready)),
        planned("update-bell-off", DemoScene::defaultSize,
                libraryWithBell(updateState(UpdateBadge::none())), updateState(UpdateBadge::none())),
        planned("update-bell-popover", DemoScene::defaultSize,
                bellDemoOf(ready, UpdateChecks::automatic), updateState(ready)),
        planned("update-bell-found", DemoScene::defaultSize,
                bellDemoOf(found, UpdateChecks::automatic), updateState(found)),
        planned("update-bell-later", DemoScene::defaultSize,
                bellDemoOf(UpdateBadge::later(offer(true)), UpdateChecks::automatic),
                updateState(UpdateBadge::later(offer(true)))),
        planned("update-skipped", DemoScene::defaultSize,
                bellDemoOf(UpdateBadge::skipped("1.1"), UpdateChecks::automatic),
                updateState(UpdateBadge::skipped("1.1"))),
        planned("update-bell-manual", DemoScene::defaultSize,
                bellDemoOf(UpdateBadge::none(), UpdateChecks::byHand),
                updateState(UpdateBadge::none())),
        planned("update-badge-states", {1040, 260}, galleryRoot(), ViewState{}),
        planned("update-installing", {1060, 700}, libraryWithBell(installingState()),
                installingState()),
        planned("update-sheet", sheet, updateSheetRoot(found), updateState(found)),
        planned("update-prompt-long", {UpdateSheet::sheetWidth, 600},
                updateSheetRoot(UpdateBadge::ready(offer(false, true))),
                updateState(UpdateBadge::ready(offer(false, true)))),
        planned("update-prompt-downloaded", sheet, updateSheetRoot(ready), updateState(ready)),
        planned("whats-new", {WhatsNewSheet::sheetWidth, 440}, whatsNewRoot(false), whatsNew),
        planned("whats-new-long", {WhatsNewSheet::sheetWidth, 600}, whatsNewRoot(true),
                whatsNewLong),
    };
  }();
  // Returned by value, so each caller gets a copy and cannot change the stored list.
  return scenes;
}

}  // namespace ombrel
