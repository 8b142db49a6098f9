/*
 * Puts real screens into scenes where their motion can be seen: the shelf, couch mode, popover
 * rows and an onboarding page. The couch and popover scenes look for a demo root as their parent
 * and prefer its model's current view to the fixed one. Favorites wraps the shelf and the couch
 * and commits its favourites when shown, after the content has been made. In Couch a selection is
 * published to the widget's own ViewStore, whose signal tells the controller to read the state
 * again. Couch owns what its view points at, so the view has to go first.
 */
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>
#include <utility>

#include "base/brand.h"
#include "core/localizer.h"
#include "demo/activity_demo_bar.h"
#include "demo/demo_collections.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_motion_two.h"
#include "demo/demo_onboarding.h"
#include "demo/demo_root_view.h"
#include "demo/demo_scenes.h"
#include "demo/page_scene_window.h"
#include "library/library_collections.h"
#include "model/app_model.h"
#include "model/issue_texts.h"
#include "model/ports/ui_preferences.h"
#include "ui/couch/couch_view.h"
#include "ui/couch/still_couch_model.h"
#include "ui/game/game_overflow.h"
#include "ui/game/game_page_calls.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/environment.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/library/library_ui_state.h"
#include "ui/library/library_window_root.h"
#include "ui/library/store_panel.h"
#include "ui/view_store.h"

// The second motion topic: motion in real screens, the shelf and couch mode with favourites,
// popovers and their rows side by side, and two onboarding pages.
namespace ombrel {

namespace {

std::unique_ptr<LibraryUIState> homeUI() {
  return std::make_unique<LibraryUIState>(
      LibraryUIState::Inputs{.route = LibraryUIState::Route::home,
                             .preferences = std::make_shared<UIPreferencesStandIn>(),
                             .paletteOpen = false,
                             .allGames = nullptr,
                             .userPreferences = nullptr,
                             .demo = nullptr,
                             .previewTimer = std::make_unique<QtPreviewTimer>()});
}

// A popover's panel: the sheet colour, clipped to round corners.
class Panel : public QWidget {
 public:
  // The corners outside the rounded shape are left unpainted, and with this attribute what lies
  // behind the panel shows there.
  explicit Panel(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), Radius::xl, Radius::xl);
    painter.fillPath(shape, qColor(Brand::raisedColor));
  }
};

TextStyle captionStyle() {
  return TextStyle{.font = {12, FontWeight::regular, FontDesign::standard},
                   .level = TextLevel::tertiary,
                   .color = Color::ash};
}

// Falls back to a copy of the scene's state when there is no demo root, no model, or a model
// without a current view. The result is therefore never null, and callers may dereference it
// unchecked.
std::shared_ptr<const ViewState> modelState(const DemoRoot* demo, const ViewState& scene) {
  if (demo && demo->model()) {
    if (std::shared_ptr<const ViewState> view = demo->model()->currentView()) return view;
  }
  return std::make_shared<const ViewState>(scene);
}

DemoRootKind favoritesRoot(std::vector<std::string> favorites,
                           std::function<QWidget*(QWidget*)> content) {
  return DemoRootKind::content([favorites, content](QWidget* parent) -> QWidget* {
    return new MotionTwo::Favorites(favorites, content, parent);
  });
}

// Takes the state by value, so the caller's own keeps its selection.
ViewState selected(ViewState state, const char* id) {
  state.selectedID = id;
  return state;
}

// Only the page and the machine are filled in; the rest of the state, games included, keeps its
// defaults.
ViewState onboardingState(OnboardingState page) {
  ViewState state;
  state.onboarding = page;
  state.mac = DemoOnboarding::machine();
  return state;
}

std::vector<DemoScene> build() {
  using namespace MotionTwo;
  const ViewState shelf = selected(DemoFixtures::baseState(), cs2ID);
  const ViewState sekiro = selected(DemoFixtures::baseState(), sekiroID);
  const ViewState back = onboardingState(OnboardingState::sources);

  DemoRootKind shelfContent = PageSceneWindow::root(shelf);
  // This refers into shelfContent, which must stay alive until favoritesRoot has taken its copy.
  // std::get throws if the root holds something other than content.
  const auto& shelfMake = std::get<DemoRootKind::Content>(shelfContent.value).make;
  auto couch = [sekiro](QWidget* parent) -> QWidget* {
    // The cast gives null for a parent that is not a demo root. The couch then has no model and
    // shows the fixed state.
    const auto* demo = dynamic_cast<DemoRoot*>(parent);
    return new Couch(modelState(demo, sekiro), demo ? demo->model() : nullptr, couchUI(), parent);
  };
  auto rows = DemoRootKind::content([sekiro](QWidget* parent) -> QWidget* {
    const auto* demo = dynamic_cast<DemoRoot*>(parent);
    return new PopoverRows(demo ? demo->model() : nullptr, *modelState(demo, sekiro), parent);
  });
  return {
      DemoScenes::planned("motion2-shelf", DemoScene::defaultSize,
                          favoritesRoot({sekiroID, "overwatch-2"}, shelfMake), shelf),
      DemoScenes::planned("motion2-couch-favorites", {1512, 982},
                          favoritesRoot({sekiroID, skyrimID}, couch), sekiro),
      DemoScenes::planned("motion2-popover-rows", {1240, 470}, rows, sekiro),
      DemoScenes::planned("motion2-onboarding-back", DemoScene::defaultSize,
                          DemoOnboarding::root({OnboardingSource::steam}, back), back),
  };
}

}  // namespace

MotionTwo::Favorites::Favorites(std::vector<std::string> favorites,
                                std::function<QWidget*(QWidget*)> content, QWidget* parent)
    : QWidget(parent), favorites_(std::move(favorites)) {
  setObjectName("motionTwoFavorites");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Before the content takes the shared collections.
  DemoScenes::keepSharedCollectionsInMemory(this);
  // Made under the demo root, whose model it may read, then held here.
  if (content) content_ = content(parent ? parent : this);
  if (content_) content_->setParent(this);
}

// The content was made in the constructor, so the favourites reach it as a change to the shared
// collections. The commit replaces the whole file and runs on every show, which puts the same list
// back each time. A copy is handed over to keep favorites_ for the next show.
void MotionTwo::Favorites::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  CollectionsFile file;
  file.schema = 1;
  file.favorites = favorites_;
  LibraryCollections::shared()->commit(std::move(file));
}

void MotionTwo::Favorites::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout manages the content, so it is sized by hand to fill this widget.
  if (content_) content_->setGeometry(rect());
}

std::unique_ptr<LibraryUIState> MotionTwo::couchUI() {
  std::unique_ptr<LibraryUIState> ui = homeUI();
  ui->enterCouchMode();
  return ui;
}

MotionTwo::Couch::Couch(std::shared_ptr<const ViewState> state, std::shared_ptr<AppModel> model,
                        std::unique_ptr<LibraryUIState> ui, QWidget* parent)
    : QWidget(parent),
      model_(std::move(model)),
      ui_(std::move(ui)),
      views_(std::make_unique<ViewStore>(std::move(state))) {
  setObjectName("motionTwoCouch");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  Environment::Layer layer;
  // Sets the clock for this widget and what is inside it to the fixtures' now, the moment the
  // demo's dates are built around.
  layer.demoNow = DemoFixtures::now();
  Environment::adjust(this, layer);
  CouchView::Inputs inputs;
  inputs.ui = ui_.get();
  // Couch mode that shows and moves its focus, and starts nothing.
  inputs.model = std::make_shared<StillCouchModel>(
      StillCouchModel::Inputs{.select = [views = views_.get()](const std::string& gameID) {
        // The current view is read-only, so a selection is made on a copy and published as a whole
        // new view. Choosing a game thus changes selectedID and leaves the other fields as they
        // were.
        auto shown = std::make_shared<ViewState>(views->view());
        shown->selectedID = gameID;
        views->publish(std::move(shown));
      }});
  ViewStore* views = views_.get();
  // The return type is spelled out to hand back the store's own view; left to deduction, the
  // lambda would return a copy.
  inputs.state = [views]() -> const ViewState& { return views->view(); };
  inputs.pad = std::optional<GamepadInfo>();
  inputs.pads = std::vector<ControllerInfo>{};
  inputs.displays = std::vector<TVDisplay>{};
  inputs.fixedNotice = std::nullopt;
  // Asked for on each call, so the couch sees what Favorites commits after this view has been
  // made.
  inputs.favorites = [] { return LibraryCollections::shared()->favoriteIDs(); };
  inputs.fullScreen = false;
  view_ = new CouchView(std::move(inputs), this);
  // With view_ as the context object, Qt drops the connection when the view is deleted, and the
  // raw pointer in the lambda is not used after that.
  connect(views, &ViewStore::changed, view_, [view = view_] { view->controller().stateChanged(); });
}

MotionTwo::Couch::~Couch() {
  // The view reads the store and the interface state to the end.
  delete view_;
  // QWidget would delete its children only after this class's members are gone, hence the delete
  // by hand while the store and the interface state still exist. The null keeps a late resize away
  // from the deleted view.
  view_ = nullptr;
}

void MotionTwo::Couch::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (view_) view_->setGeometry(rect());
}

// The state need only last for this call, as the caller may pass one held by a temporary. The view
// store therefore gets its own copy.
MotionTwo::PopoverRows::PopoverRows(std::shared_ptr<AppModel> model, const ViewState& state,
                                    QWidget* parent)
    : QWidget(parent),
      ui_(homeUI()),
      views_(std::make_unique<ViewStore>(std::make_shared<const ViewState>(state))) {
  setObjectName("popoverRowsGallery");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* columns = new QHBoxLayout(this);
  const int edge = static_cast<int>(Space::l);
  columns->setContentsMargins(edge, edge, edge, edge);
  columns->setSpacing(edge);

  // Records the title, then stacks a caption over a rounded panel holding the content. The content
  // may be made without a parent, since it is moved into the panel here. The titles keep the order
  // of the columns from left to right.
  auto addColumn = [&](const std::string& title, QWidget* content) {
    titles_.push_back(title);
    auto* holder = new QWidget(this);
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(static_cast<int>(Space::s));
    stack->addWidget(new TextBlock(title, captionStyle(), holder));
    auto* panel = new Panel(holder);
    auto* inside = new QVBoxLayout(panel);
    inside->setContentsMargins(0, 0, 0, 0);
    content->setParent(panel);
    inside->addWidget(content);
    stack->addWidget(panel, 0, Qt::AlignLeft);
    stack->addStretch(1);
    columns->addWidget(holder, 0, Qt::AlignTop);
  };

  // Without this game in the state the column is left out, and its title is missing from titles()
  // too.
  if (const GameItem* game = state.game(sekiroID)) {
    const GamePageCalls calls = GamePageCalls::of(model, ui_.get());
    addColumn(
        "A game\u2019s \u22ef",
        new GameOverflowPopover(
            *game,
            GameOverflowEntries::entries(*game, state, GameOverflowPopover::services(*game, calls)),
            [](std::function<void()>) {}, calls));
  }

  StorePanelContext context;
  context.views = views_.get();
  // Together with the demo flag and the empty callback below, this lets the panel be shown without
  // its buttons acting on a store.
  context.operations = inertStoreOperations();
  context.preferences = std::make_shared<UIPreferencesStandIn>();
  context.issues = std::make_shared<IssueTexts>();
  context.isDemo = true;
  auto* store = new StoreMenuPanel(Store::steam, context, false, false, [] {});
  store->setFixedWidth(StoreMenuPanel::panelWidth);
  addColumn("A store, a game running", store);

  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(18, 18, 18, 18);
  rows->setSpacing(2);
  popoverRows(list);
  // The flags fix a row's look, so that rest, hover and focus can be seen side by side without a
  // pointer or the keyboard. "Show Logs", for one, has only forceHover set and is drawn as
  // hovered.
  struct Row {
    const char* title;
    bool destructive;
    bool forceFocused;
    bool forceHover;
  };
  for (const Row& made :
       {Row{"Bring to Front", false, false, false}, Row{"Show Logs", false, false, true},
        Row{"Show in the file manager", false, true, false},
        Row{"Quit Steam and Its Games\u2026", true, false, true}}) {
    rows->addWidget(new TextActionButton(
        QString::fromStdString(localized(made.title)), made.destructive, made.forceFocused,
        made.forceHover, [] {}, list));
  }
  list->setFixedWidth(240);
  addColumn("Rows: rest, hover, focus", list);
  columns->addStretch(1);
}

MotionTwo::PopoverRows::~PopoverRows() = default;

std::vector<std::string> MotionTwo::PopoverRows::titles() const { return titles_; }


std::vector<DemoScene> DemoScenes::motion2() {
  // Built on the first call and kept. Callers get a copy, so changing their list does not touch
  // this one.
  static const std::vector<DemoScene> scenes = build();
  return scenes;
}

}  // namespace ombrel
