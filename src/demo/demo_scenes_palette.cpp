/*
 * Pairs the base state with a different root for each palette scene: a search typed into the
 * palette, the came-true card over the library window, or the week sheet standing alone. The roots
 * made here wrap a function that builds the widget once it is given a parent, and take the app
 * model from that parent if it is a DemoRoot. The week sheet has no library window around it, so
 * WeekSheetRoot holds the view store, the interface state and the library context that the sheet's
 * context is made from.
 */
#include <QPainter>
#include <QVBoxLayout>
#include <memory>
#include <string>

#include "community/vote_model.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_launch.h"
#include "demo/demo_palette.h"
#include "demo/demo_root_view.h"
#include "demo/demo_scenes.h"
#include "demo/page_scene_window.h"
#include "model/ports/ui_preferences.h"
#include "ui/community/came_true_card.h"
#include "ui/library/library_ui_state.h"
#include "ui/library/library_window_root.h"
#include "ui/library/palette_sheets_host.h"
#include "ui/view_store.h"

// The palette topic: the command palette searching the settings, the week and a game, and the
// week-of-play sheet it opens.
namespace ombrel {

namespace {

DemoRootKind weekSheetRoot() {
  return DemoRootKind::content([](QWidget* parent) -> QWidget* {
    // The cast gives null for a null parent or one that is not a DemoRoot; the sheet is then built
    // without an app model.
    const auto* demo = dynamic_cast<DemoRoot*>(parent);
    return new PaletteDemo::WeekSheetRoot(demo ? demo->model() : nullptr, parent);
  });
}

}  // namespace

// What the sheet's context is made from. The library context is filled with pointers to views and
// ui, so those two are declared before it: members are destroyed in reverse order, and the context
// goes before what it points at. Keep that order when adding fields.
struct PaletteDemo::WeekSheetRoot::Held {
  ViewStore views{std::make_shared<const ViewState>(DemoFixtures::baseState())};
  LibraryUIState ui{LibraryUIState::Inputs{.route = LibraryUIState::Route::home,
                                           .preferences = std::make_shared<UIPreferencesStandIn>(),
                                           .paletteOpen = false,
                                           .allGames = nullptr,
                                           .userPreferences = nullptr,
                                           .demo = nullptr,
                                           .previewTimer = std::make_unique<QtPreviewTimer>()}};
  LibraryContext library;
  ViewState state = DemoFixtures::baseState();
};

PaletteDemo::WeekSheetRoot::WeekSheetRoot(std::shared_ptr<AppModel> model, QWidget* parent)
    : QWidget(parent), held_(std::make_unique<Held>()) {
  setObjectName("weekSheetRoot");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Has to be filled before the sheet's context is made from it on the next line. The pointers
  // stay good because Held lives on the heap and is not moved.
  held_->library = LibraryContext{&held_->views, std::move(model), &held_->ui};
  // Both callbacks are empty, so whatever the sheet reports through them changes nothing in the
  // scene.
  SheetContext context{held_->library, held_->state, [] {}, [](bool) {}};
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  sheet_ = makePaletteSheet(PaletteSheet{PaletteSheet::Week{}}, context, this);
  // The alignment centres the sheet instead of stretching it across the column, and the stretch
  // added below it takes the spare height, so the sheet stays at the top.
  column->addWidget(sheet_, 0, Qt::AlignHCenter);
  column->addStretch(1);
}

// Defined here, where Held is a complete type, because std::unique_ptr needs that to delete it.
PaletteDemo::WeekSheetRoot::~WeekSheetRoot() = default;

// A live vote model, not a practice one, whose board request answers with nothing and which has no
// cache file. The two games it knows of come from the announce() calls, both for version 0.9.7.
std::shared_ptr<VoteModel> PaletteDemo::cameTrueVote() {
  LiveVoteModel::Service service;
  service.board = []() -> std::optional<std::vector<std::uint8_t>> { return std::nullopt; };
  std::shared_ptr<LiveVoteModel> vote = LiveVoteModel::make({.service = std::move(service),
                                                             .practice = false,
                                                             .cacheFile = std::nullopt,
                                                             .defaults = nullptr,
                                                             .main = nullptr,
                                                             .clock = {}});
  vote->announce({.appID = 3527290, .title = "PEAK", .version = "0.9.7"});
  vote->announce({.appID = 1966720, .title = "Lethal Company", .version = "0.9.7"});
  return vote;
}

DemoRootKind PaletteDemo::cameTrueRoot() {
  auto shown = std::make_shared<const ViewState>(DemoFixtures::baseState());
  // The state is captured as a shared pointer, so it outlives this call; the window is made from
  // it and the card's state call returns the same object.
  return DemoRootKind::content([shown](QWidget* parent) -> QWidget* {
    const auto* demo = dynamic_cast<DemoRoot*>(parent);
    auto* window = new PageSceneWindow(*shown, demo ? demo->model() : nullptr, parent);
    // Borrowed from the window. The slot's paletteOpen call reads through this pointer, so the
    // slot must not outlive the window.
    LibraryUIState* ui = &window->library()->ui();
    VoteCameTrueSlot::Calls calls;
    // Made inside the function, so each window built gets a vote model of its own.
    calls.vote = cameTrueVote();
    calls.state = [shown] { return shown; };
    calls.select = [](const std::string&) {};
    calls.goHome = [] {};
    calls.openVote = [] {};
    calls.paletteOpen = [ui] { return ui->paletteOpen(); };
    new VoteCameTrueSlot(std::move(calls), window->library()->library());
    return window;
  });
}

void PaletteDemo::WeekSheetRoot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::raisedColor));
}

// Made anew on each call.
std::vector<DemoScene> DemoScenes::palette() {
  const ViewState base = DemoFixtures::baseState();
  std::vector<DemoScene> list;
  // Scene id first, then the text searched for.
  const std::pair<const char*, const char*> searches[] = {
      {"palette-r2-menubar", "tray"},         {"palette-r2-awake", "keep awake"},
      {"palette-r2-shaders", "shaders size"}, {"palette-r2-game", "overwatch"},
      {"palette-r2-fps", "fps limit"},        {"palette-r2-week", "week"},
  };
  for (const auto& [id, query] : searches)
    list.push_back(planned(id, DemoScene::defaultSize, LaunchDemo::paletteRoot(query), base));
  list.push_back(
      planned("home-vote-came-true", DemoScene::defaultSize, PaletteDemo::cameTrueRoot(), base));
  // The width is taken from WeekSheet, so the scene follows when the sheet's width changes; the
  // height of 420 is set only here.
  list.push_back(
      planned("palette-r2-week-sheet", {WeekSheet::sheetWidth, 420}, weekSheetRoot(), base));
  return list;
}

}  // namespace ombrel
