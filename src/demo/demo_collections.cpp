/*
 * Supplies fixed collections and play times, and the widgets that show them. CollectionsDemoSetup
 * pushes the fixtures into the shared collections and the app model, then lets a whole library
 * window read them. CollectionsGridWindow assembles only a header, the grid page and the
 * collections row around a grid state handed in by the caller. DemoTopFrame carries the sheet and
 * the statistics panel, each built from data passed straight to it. Play is keyed by calendar day
 * in PlayWeek's zone and counted back from DemoFixtures::now(), so the fixture and the panel must
 * use the same zone and clock.
 */
#include "demo/demo_collections.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>
#include <utility>

#include "base/brand.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_scene.h"
#include "demo/scene_shared.h"
#include "model/app_model.h"
#include "model/ports/demo_run.h"
#include "model/ports/ui_preferences.h"
#include "ui/kit/tokens.h"
#include "ui/kit/wordmark.h"
#include "ui/library/all_games_page.h"
#include "ui/library/collections_row.h"
#include "ui/library/collections_sheet.h"
#include "ui/library/library_context.h"
#include "ui/library/library_parts.h"
#include "ui/library/library_ui_state.h"
#include "ui/library/library_window_root.h"
#include "ui/library/search_field.h"
#include "ui/library/week_of_play.h"
#include "ui/view_store.h"

namespace ombrel {

namespace {

// No hover preview runs in a picture.
class StillTimer final : public PreviewTimer {
 public:
  // The callback is dropped rather than stored, so nothing can fire later and cancel() has nothing
  // to undo.
  void start(std::chrono::milliseconds, std::function<void()>) override {}
  void cancel() override {}
};

std::shared_ptr<const ViewState> snapshot(const ViewState& state) {
  return std::make_shared<const ViewState>(state);
}

}  // namespace

namespace DemoScenes {

void keepSharedCollectionsInMemory(QObject* owner) {
  const std::optional<DemoScene>& scene = DemoScene::current();
  if (scene && scene->live) return;
  holdShared(LibraryCollections::sharedHolder(), std::make_shared<LibraryCollections>(std::nullopt))
      ->setParent(owner);
}

CollectionsFile collectionsFixture() {
  CollectionsFile file;
  file.schema = 1;
  file.favorites = {"diablo-iv", "overwatch-2"};
  // The demo-NNN ids follow the pattern of DemoFixtures::manyGame(), where index 1 becomes
  // demo-002. Changing that pattern would leave these collections pointing at no game.
  file.collections = {
      {"demo-couch",
       "Couch games",
       {"hades", "diablo-iv", "demo-002", "demo-006", "demo-011", "demo-015"}},
      {"demo-backlog", "Backlog", {"demo-003", "demo-007", "demo-010", "demo-014"}},
      {"demo-weekend", "Weekend", {"overwatch-2"}},
  };
  return file;
}

std::map<std::string, PlayWeek::Entry> playtimeFixture() {
  const std::string zone = PlayWeek::calendarZone();
  const Date now = DemoFixtures::now();
  // Offsets are seconds before the demo clock: 172'800 gives the key of the day two days back.
  const auto day = [&](double offset) { return PlayWeek::dayKey(now.adding(-offset), zone); };
  // Seconds on a day, keyed by how long before now the day's moment lies.
  const auto days = [&](std::initializer_list<std::pair<double, double>> played) {
    std::map<std::string, double> keyed;
    // Adds instead of assigning, so two offsets that land on the same calendar day are summed.
    for (const auto& [offset, seconds] : played) keyed[day(offset)] += seconds;
    return keyed;
  };
  std::map<std::string, PlayWeek::Entry> play;
  // The first figure is the total, the map only the recent days. 147'600 seconds are the 41 hours
  // adjustCatalogGame() gives this game, while the days listed here add up to 20'700. The totals
  // of diablo-iv (7 h 40 min) and hades (12 h) match that function as well, so change both places
  // together.
  play["overwatch-2"] = {147'600,
                       days({{0, 4'200}, {86'400, 8'400}, {259'200, 5'400}, {432'000, 2'700}})};
  play["diablo-iv"] = {27'600, days({{172'800, 10'800}, {518'400, 3'600}})};
  play["hades"] = {43'200, days({{0, 1'500}})};
  play["steam:999"] = {3'000, days({{345'600, 3'000}})};
  return play;
}

Playtime playtimeTotals(const std::map<std::string, PlayWeek::Entry>& play) {
  Playtime totals;
  for (const auto& [id, entry] : play) {
    totals.seconds[id] = entry.seconds;
    // A game with no day entries gets no key in totals.days, not an empty map.
    if (!entry.days.empty()) totals.days[id] = entry.days;
  }
  return totals;
}

std::shared_ptr<AllGamesState> gridState(AllGamesState::Sort sort,
                                         std::optional<CollectionChoice> collection,
                                         std::shared_ptr<LibraryCollections> collections) {
  return std::make_shared<AllGamesState>(
      AllGamesState::Choices{.query = "",
                             .tab = AllGamesState::Tab::yourGames,
                             .filter = AllGamesState::Filter::all,
                             .sort = sort,
                             .collection = std::move(collection)},
      std::move(collections));
}

std::shared_ptr<LibraryCollections> collectionsModel(const CollectionsFile& file) {
  auto model = std::make_shared<LibraryCollections>(std::nullopt);
  model->commit(file);
  return model;
}

}  // namespace DemoScenes

// The seeded library window.

CollectionsDemoSetup::CollectionsDemoSetup(const ViewState& state, std::shared_ptr<AppModel> model,
                                           QWidget* parent)
    : QWidget(parent),
      model_(std::move(model)),
      views_(std::make_unique<ViewStore>(snapshot(state))) {
  setObjectName("collectionsDemoSetup");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Must come before seed(), which commits to whatever the shared collections are at that moment.
  // Outside a live scene, the other order would put the fixtures into the player's own
  // collections.
  DemoScenes::keepSharedCollectionsInMemory(this);
  // Seeded before the window is made, so that its first picture holds the fixtures.
  seed();
  LibraryWindowRoot::Inputs inputs;
  inputs.views = views_.get();
  inputs.model = model_;
  inputs.route = LibraryUIState::Route::home;
  inputs.demo = true;
  inputs.parts = builtLibraryParts();
  inputs.preferences = std::make_shared<UIPreferencesStandIn>();
  inputs.previewTimer = std::make_unique<StillTimer>();
  inputs.landingTimer = std::make_unique<StillTimer>();
  root_ = new LibraryWindowRoot(std::move(inputs), this);
  // setGeometry() respects a widget's minimum size, so a minimum left on the window would keep it
  // from following this widget down to smaller sizes.
  root_->setMinimumSize(0, 0);
}

// views_ is a member and would be gone before QWidget deletes its children, while the window holds
// a plain pointer to it.
CollectionsDemoSetup::~CollectionsDemoSetup() {
  // The window goes before the store it reads.
  delete root_;
  root_ = nullptr;
}

void CollectionsDemoSetup::seed() {
  LibraryCollections::shared()->commit(DemoScenes::collectionsFixture());
  // The model is optional; without one only the collections are seeded.
  if (model_) model_->playtime.set(DemoScenes::playtimeTotals(DemoScenes::playtimeFixture()));
}

void CollectionsDemoSetup::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored. Skipping them keeps changes made in the window since it was last shown by the
  // program.
  if (!event->spontaneous()) seed();
}

void CollectionsDemoSetup::resizeEvent(QResizeEvent*) {
  // No layout manages the window, so this is what keeps it filling the widget.
  if (root_) root_->setGeometry(rect());
}

// The grid window.

CollectionsGridWindow::CollectionsGridWindow(const ViewState& state,
                                             std::shared_ptr<AllGamesState> grid,
                                             std::shared_ptr<AppModel> model, QWidget* parent)
    : QWidget(parent),
      grid_(std::move(grid)),
      views_(std::make_unique<ViewStore>(snapshot(state))) {
  setObjectName("collectionsGridWindow");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  LibraryUIState::Inputs inputs;
  inputs.route = LibraryUIState::Route::home;
  inputs.preferences = std::make_shared<UIPreferencesStandIn>();
  inputs.paletteOpen = false;
  inputs.previewTimer = std::make_unique<StillTimer>();
  // The views of the window read the grid through the interface state: it is the window's.
  inputs.allGames = grid_;
  ui_ = std::make_unique<LibraryUIState>(std::move(inputs));
  // The context holds plain pointers to the view store and the interface state, so both must exist
  // first. The search field and the collections row below are then built on the context.
  context_ =
      std::make_unique<LibraryContext>(LibraryContext{views_.get(), std::move(model), ui_.get()});

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QWidget(this);
  header->setFixedHeight(52);
  auto* line = new QHBoxLayout(header);
  line->setContentsMargins(92, 0, 24, 0);
  line->setSpacing(20);
  line->addWidget(new Wordmark(header), 0, Qt::AlignVCenter);
  line->addWidget(new SearchField(*context_, header), 0, Qt::AlignVCenter);
  line->addStretch(1);
  column->addWidget(header);

  // Stub actions: the page can call each of these, but nothing opens, closes or gets added, and
  // search is reported as closed.
  AllGamesActions actions;
  actions.open = [] {};
  actions.close = [](Motion::Animation) {};
  actions.addGame = [](std::optional<std::string>) {};
  actions.searchOpen = [] { return false; };
  actions.openSearch = [] {};
  page_ = new AllGamesPage(views_.get(), *grid_, actions, AllGamesPage::Calls{}, this);
  row_ = new CollectionsRow(*context_, page_->collectionsSlot());
  // The slot has to come with a layout already, as the row is added to it unchecked.
  page_->collectionsSlot()->layout()->addWidget(row_);
  column->addWidget(page_, 1);
}

// Defined here because the header only forward-declares ViewStore and LibraryUIState, and
// unique_ptr needs the complete types to delete them.
CollectionsGridWindow::~CollectionsGridWindow() = default;

void CollectionsGridWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::panelColor));
  // Laid over the opaque panel colour at 85 percent, so a little of that colour still shows
  // through.
  painter.fillRect(rect(), qColor(Brand::canvasColor, 0.85));
}

// One thing at the top of a ground.

DemoTopFrame::DemoTopFrame(QWidget* content, BrandColor ground, QWidget* parent)
    : QWidget(parent), content_(content), ground_(ground) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  content_->setParent(this);
  // setParent() hides a widget, so it has to be shown again explicitly.
  content_->show();
}

void DemoTopFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(ground_));
}

void DemoTopFrame::resizeEvent(QResizeEvent*) {
  // Content whose height depends on its width is measured at the frame's width, other content by
  // its size hint. The result is capped at the frame: content wanting 900 in a frame 600 high gets
  // 600.
  const int height = content_->hasHeightForWidth() ? content_->heightForWidth(width())
                                                   : content_->sizeHint().height();
  content_->setGeometry(0, 0, width(), std::min(this->height(), height));
}

namespace DemoScenes {

DemoTopFrame* collectionsSheet(const std::optional<std::string>& gameID,
                               const std::optional<CollectionsFile>& file,
                               const std::optional<std::string>& removing,
                               const std::optional<std::string>& renaming, QWidget* parent) {
  const ViewState base = DemoFixtures::baseState();
  CollectionsSheetState::Inputs inputs;
  inputs.collections = collectionsModel(file ? *file : collectionsFixture());
  if (gameID) inputs.game = CollectionsSheetState::pickedGame(CollectionPick{gameID}, base.games);
  for (const GameItem& game : base.games) {
    // The sheet is told only of games in the library, not of the whole catalogue.
    if (game.inLibrary) inputs.library.insert(game.id);
  }
  inputs.removing = removing;
  inputs.renaming = renaming;
  // Made without a parent; DemoTopFrame adopts it. Its callback does nothing.
  auto* sheet = new CollectionsSheet(std::move(inputs), [] {});
  return new DemoTopFrame(sheet, Brand::panelColor, parent);
}

DemoTopFrame* playStats(const std::map<std::string, PlayWeek::Entry>& play, QWidget* parent) {
  const std::string zone = PlayWeek::calendarZone();
  std::map<std::string, std::string> titles;
  for (const GameItem& game : DemoFixtures::baseState().games) titles.emplace(game.id, game.title);
  // Uses the clock and zone that keyed playtimeFixture(), so its days fall into the week shown.
  auto* panel =
      new PlayStatsPopover(PlayWeek(play, DemoFixtures::now(), zone), std::move(titles), zone);
  return new DemoTopFrame(panel, Brand::raisedColor, parent);
}

}  // namespace DemoScenes

}  // namespace ombrel
