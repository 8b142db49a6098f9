#include "app/library_main_window.h"

#include <QApplication>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <chrono>

#include "app/add_game_sheet_window.h"
#include "app/help_links.h"
#include "app/scene_windows.h"
#include "app/workspace.h"
#include "art/art_services.h"
#include "base/brand.h"
#include "base/log.h"
#include "model/app_model.h"
#include "model/ports/settings_router.h"
#include "model/view/view_state.h"
#include "play/capture_records.h"
#include "services/whats_new_record.h"
#include "ui/library/library_parts.h"
#include "ui/game/game_page_view.h"
#include "ui/game/launch_overlay.h"
#include "ui/game/performance_result_sheet.h"
#include "ui/kit/environment.h"
#include "ui/library/home_stage.h"
#include "ui/library/library_window_root.h"
#include "ui/library/whats_new_sheet.h"
#include "ui/onboarding/onboarding_view.h"
#include "ui/settings/game_settings_sheet.h"

namespace ombrel {

namespace {

constexpr QSize libraryMinimum{1060, 700};

std::optional<std::string> address(PaletteLink link) {
  switch (link) {
    case PaletteLink::supportMail:
      return HelpLinks::supportMailURL();
    case PaletteLink::changelog:
      return HelpLinks::url(HelpLink::whatsNew, ViewState{});
    case PaletteLink::supportWebsite:
      return HelpLinks::url(HelpLink::help, ViewState{});
    case PaletteLink::gamesPage:
      return HelpLinks::url(HelpLink::games, ViewState{});
  }
  return std::nullopt;
}

// What the palette reaches of the app, with the model's operations and the menus' questions.
PaletteServices paletteServices(const std::shared_ptr<AppModel>& model,
                                const LibraryMainWindow::Services& services) {
  PaletteServices palette;
  palette.openSettingsWindow = services.openSettings;
  palette.settingsRouter =
      services.settingsRouter ? services.settingsRouter : std::make_shared<LiveSettingsRouter>();
  palette.address = address;
  palette.openURL = [](const std::string& url) { Workspace::openURL(url); };
  palette.fillFrom(model, services.menus);
  palette.showsAdvanced = [weak = std::weak_ptr<AppModel>(model)] {
    const std::shared_ptr<AppModel> held = weak.lock();
    return held && held->ports().uiPreferences->showAdvanced();
  };
  return palette;
}

// The newest recorded session of the game, read from its capture folders.
QWidget* performanceResultSheet(const std::string& gameID, SheetContext& made, QWidget* host) {
  PerformanceResultSheet::Inputs inputs;
  inputs.gameID = gameID;
  for (const GameItem& game : made.state.games.rows())
    if (game.id == gameID) inputs.title = game.title;
  inputs.demo = made.library.model && made.library.model->isDemo;
  // The finished captures under logs/perf.
  static const auto records = std::make_shared<PerformanceCapture::LiveRecords>();
  inputs.records = records;
  inputs.showFolder = [](const std::filesystem::path& folder) {
    Workspace::openURL(QUrl::fromLocalFile(QString::fromStdString(folder.string())).toString().toStdString());
  };
  inputs.dismiss = made.dismiss;
  // On the model's workers, so quitting waits for a capture read instead of leaving it loose.
  if (made.library.model && !inputs.demo)
    inputs.background = [weak = std::weak_ptr<AppModel>(made.library.model)](std::function<void()> work) {
      if (const std::shared_ptr<AppModel> owner = weak.lock())
        owner->spawnWindowWork([work = std::move(work)](std::stop_token) { work(); });
    };
  return new PerformanceResultSheet(std::move(inputs), host);
}

}  // namespace

LibraryMainWindow::LibraryMainWindow(std::shared_ptr<AppModel> model, bool demoScene,
                                     std::function<void()> shown, ViewStore* views,
                                     std::shared_ptr<LibraryWindow> mailbox, Services services)
    : model_(std::move(model)), shown_(std::move(shown)) {
  setWindowTitle(QString::fromUtf8(Brand::name));
  if (views && !demoScene) {
    LibraryWindowRoot::Inputs inputs;
    inputs.views = views;
    inputs.model = model_;
    inputs.userPreferences = model_->ports().uiPreferences;
    inputs.mailbox = std::move(mailbox);
    inputs.parts = builtLibraryParts();
    // The first run's pages, until onboarding is done.
    inputs.parts.onboarding = [](LibraryContext& context, QWidget* parent) -> QWidget* {
      return followViews(context,
                         new OnboardingView(OnboardingView::Calls::of(context.model), parent));
    };
    inputs.backdropArt = ArtServices::backdropArt();
    inputs.actions.openSettings = services.openSettings;
    inputs.actions.palette = paletteServices(model_, services);
    // The game settings sheet; a palette entry for one setting leaves its key for the next.
    auto focus = std::make_shared<std::optional<GameSettingKey>>();
    inputs.actions.palette.focusGameSetting = [focus](GameSettingKey key) { *focus = key; };
    // Which version's notes were seen, kept with the player's other interface choices.
    auto whatsNewRecord = std::make_shared<WhatsNewRecord>(std::shared_ptr<PreferenceStore>(
        model_->ports().uiPreferences, &model_->ports().uiPreferences->store()));
    inputs.parts.sheets = [built = std::move(inputs.parts.sheets), focus, whatsNewRecord](
                              const LibraryUIState::Sheet& sheet, SheetContext& made,
                              QWidget* host) -> QWidget* {
      if (std::holds_alternative<LibraryUIState::Sheet::WhatsNew>(sheet.value)) {
        WhatsNewSheet::Inputs whatsNew;
        whatsNew.whatsNew = made.state.whatsNew;
        whatsNew.currentVersion = WhatsNewRecord::currentVersion();
        whatsNew.art = WhatsNewSheet::artOf(made.state);
        whatsNew.dismiss = made.dismiss;
        if (made.library.model && !made.library.model->isDemo)
          whatsNew.seen = [whatsNewRecord] {
            whatsNewRecord->markSeen(WhatsNewRecord::currentVersion());
          };
        return new WhatsNewSheet(std::move(whatsNew), host);
      }
      if (const auto* settings = std::get_if<LibraryUIState::Sheet::GameSettings>(&sheet.value))
        return GameSettingsSheet::forWindow(settings->gameID, made, std::exchange(*focus, {}),
                                            host);
      if (const auto* result = std::get_if<LibraryUIState::Sheet::PerformanceResult>(&sheet.value))
        return performanceResultSheet(result->gameID, made, host);
      if (const auto* adding = std::get_if<LibraryUIState::Sheet::AddGame>(&sheet.value))
        if (made.library.model) return addGameSheet(adding->start, *made.library.model, made, host);
      return built ? built(sheet, made, host) : nullptr;
    };
    auto* root = new LibraryWindowRoot(std::move(inputs), this);
    Environment::followDesktop(root);
    routing_ = &root->ui();
    new WhatsNewAtLaunch(
        {.main = model_->setup().main,
         .demo = model_->isDemo,
         .state = [views] { return &views->view(); },
         .shouldShow =
             [whatsNewRecord](const std::optional<WhatsNew>& whatsNew, bool busy) {
               return whatsNewRecord->shouldShow(WhatsNewRecord::currentVersion(), whatsNew,
                                                 busy);
             },
         .open =
             [ui = &root->ui()] {
               ui->show(LibraryUIState::Sheet{LibraryUIState::Sheet::WhatsNew{}});
             }},
        this);
    addGameDropTarget(root, *model_, root->ui());
    GamePageCalls pageCalls = GamePageCalls::of(model_, &root->ui());
    pageCalls.openURL = [](const std::string& url) { Workspace::openURL(url); };
    LaunchOverlay::Calls overlayCalls;
    overlayCalls.bringStoreToFront = pageCalls.bringStoreToFront;
    overlayCalls.skipWarmUp = pageCalls.skipWarmUp;
    overlayCalls.battery = BatteryTipLine::callsOf(pageCalls);
    root->homeStage()->setOverlayContent(new LaunchOverlay(std::move(overlayCalls)));
    root->homeStage()->setHeroContent(new GamePageView(std::move(pageCalls)));
    root_ = root;
    setCentralWidget(root);
    resize(1280, 820);
    return;
  }
  auto* root = new LibraryPlaceholder(this);
  // A demo scene sizes the window itself; the player's window never gets too small for its
  // top bar and shelf.
  if (!demoScene) root->setMinimumSize(libraryMinimum);
  setCentralWidget(root);
  resize(1280, 820);
}

namespace {

// Start-up is timed to these entries; the log's own stamp counts whole milliseconds.
std::int64_t microsecondsNow() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Logs the first time the window is on screen (mapped, on X11), then goes.
class FirstExposure final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = qobject_cast<QWindow*>(watched);
    if (event->type() == QEvent::Expose && window && window->isExposed()) {
      Log::info("app", "library-window.mapped", {{"us", microsecondsNow()}});
      watched->removeEventFilter(this);
      deleteLater();
    }
    return false;
  }
};

}  // namespace

void LibraryMainWindow::gameLinkOpened() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* window = dynamic_cast<LibraryMainWindow*>(top);
    if (!window) continue;
    if (auto* root = dynamic_cast<LibraryWindowRoot*>(window->root_)) root->gameLinkOpened();
  }
}

void LibraryMainWindow::showEvent(QShowEvent* event) {
  if (!painted_ && windowHandle() && !windowHandle()->isExposed() &&
      !windowHandle()->findChild<FirstExposure*>(QString(), Qt::FindDirectChildrenOnly))
    windowHandle()->installEventFilter(new FirstExposure(windowHandle()));
  QMainWindow::showEvent(event);
  if (!event->spontaneous() && shown_) shown_();
}

void LibraryMainWindow::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  if (painted_) return;
  painted_ = true;
  // Logged once the whole paint pass, children included, is done: start-up is measured to it.
  QTimer::singleShot(0, this,
                     [] { Log::info("app", "library-window.painted", {{"us", microsecondsNow()}}); });
}

}  // namespace ombrel
