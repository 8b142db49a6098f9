#include "app/library_main_window.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPointer>
#include <QShowEvent>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <chrono>

#include "app/add_game_sheet_window.h"
#include "app/controller_wiring.h"
#include "app/couch_wiring.h"
#include "app/help_links.h"
#include "app/quit_controller.h"
#include "app/saves_entries.h"
#include "app/scene_windows.h"
#include "app/community_views_wiring.h"
#include "app/vote_wiring.h"
#include "app/workspace.h"
#include "art/art_services.h"
#include "art/steam_store_assets.h"
#include "base/brand.h"
#include "base/give_back_memory.h"
#include "base/log.h"
#include "model/app_model.h"
#include "model/ports/settings_router.h"
#include "model/view/view_state.h"
#include "play/capture_records.h"
#include "play/run_report_links.h"
#include "services/release_notes.h"
#include "services/update_choices.h"
#include "services/whats_new_record.h"
#include "ui/community/community_panel.h"
#include "ui/community/vote_sheet.h"
#include "ui/community/vote_widgets.h"
#include "ui/library/library_parts.h"
#include "ui/game/game_check_sheet.h"
#include "ui/game/game_page_view.h"
#include "ui/game/launch_overlay.h"
#include "ui/game/performance_result_sheet.h"
#include "ui/game/run_report_sheet.h"
#include "ui/game/screenshot_viewer.h"
#include "ui/kit/environment.h"
#include "ui/kit/symbols.h"
#include "ui/kit/tokens.h"
#include "ui/library/home_stage.h"
#include "ui/library/library_window_root.h"
#include "ui/library/top_bar.h"
#include "ui/library/update_bell.h"
#include "ui/library/update_sheet.h"
#include "ui/library/change_notice.h"
#include "ui/library/window_sheets.h"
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
  palette.openURL = Workspace::through(model);
  palette.fillFrom(model, services.menus);
  palette.showsAdvanced = [weak = std::weak_ptr<AppModel>(model)] {
    const std::shared_ptr<AppModel> held = weak.lock();
    return held && held->ports().uiPreferences->showAdvanced();
  };
  // Offered wherever the app's updater runs (an installed copy), as the app menu does.
  palette.updaterRuns = [weak = std::weak_ptr<AppModel>(model)] {
    const std::shared_ptr<AppModel> held = weak.lock();
    return held && held->updates && held->updates->isRunning();
  };
  palette.canCheckForUpdates = [weak = std::weak_ptr<AppModel>(model)] {
    const std::shared_ptr<AppModel> held = weak.lock();
    return held && held->updates && held->updates->canCheck();
  };
  // The saves sheets: a rescan before the sheet, and a row of its own for each game with saves.
  if (model && !model->isDemo) {
    palette.refreshSaves = SavesEntries::refresher(model);
    palette.gamesWithSaves = SavesEntries::gamesWithSaves(model);
  }
  return palette;
}

// The newest recorded session of the game, read from its capture folders.
QWidget* performanceResultSheet(const std::string& gameID, SheetContext& made, QWidget* host) {
  PerformanceResultSheet::Inputs inputs;
  inputs.gameID = gameID;
  for (const GameItem& game : made.state.games.rows())
    if (game.id == gameID) inputs.title = game.title;
  inputs.demo = made.library.model && made.library.model->isDemo;
  inputs.mac = made.state.mac;
  // The finished captures under logs/perf.
  static const auto records = std::make_shared<PerformanceCapture::LiveRecords>();
  inputs.records = records;
  inputs.showFolder =
      [weak = std::weak_ptr<AppModel>(made.library.model)](const std::filesystem::path& folder) {
        if (const std::shared_ptr<AppModel> owner = weak.lock()) owner->openInFileManager(folder);
      };
  inputs.showFile =
      [weak = std::weak_ptr<AppModel>(made.library.model)](const std::filesystem::path& file) {
        if (const std::shared_ptr<AppModel> owner = weak.lock()) owner->revealInFinder(file);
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

// The full run report of the route; mail and the public issue open in the player's apps.
QWidget* runReportSheet(const LibraryUIState::Sheet::RunReport& route, SheetContext& made,
                        QWidget* host) {
  RunReportSheet::Inputs inputs;
  inputs.gameID = route.gameID;
  inputs.verdict = route.verdict;
  inputs.note = route.note;
  inputs.includeLogs = route.logs;
  inputs.demo = made.library.model->isDemo;
  RunReportSheet::Calls calls = RunReportSheet::Calls::of(made.library.model);
  calls.share = [weak = std::weak_ptr<AppModel>(made.library.model)](
                    const RunReport& report, RunReportChannel channel,
                    const std::optional<std::string>& repo) {
    const std::shared_ptr<AppModel> held = weak.lock();
    if (!held) return;
    const std::optional<std::string> url =
        channel == RunReportChannel::mail ? RunReportLinks::mailURL(report, report.context.title)
                                          : RunReportLinks::issueURL(report, repo);
    if (!url) return;
    // Noted as mailed, or as opened on the tracker, only once the mail program or the browser
    // took it; where none did, the model's card gives the draft or the link to copy.
    held->openAddress(*url, [weak = std::weak_ptr<AppModel>(held), report, channel] {
      const std::shared_ptr<AppModel> owner = weak.lock();
      if (!owner) return;
      if (const auto& centre = owner->ports().runReports)
        centre->markShared(report, channel, owner->setup().now());
    });
  };
  calls.dismiss = made.dismiss;
  return new RunReportSheet(std::move(inputs), std::move(calls), host);
}

}  // namespace

namespace {

// The update sheet opens by itself once per version: a downloaded, ready offer in a window
// settled for a few seconds, with nothing playing, no sheet and the palette closed.
void promptForUpdates(AppModel& model, LibraryWindowRoot* root, ViewStore* views,
                      std::shared_ptr<UpdateChoices> choices) {
  if (model.isDemo) return;
  struct Prompt {
    bool settled = false;
    std::optional<std::string> asked;
    bool updateShown = false;
    std::stop_source stop;
    ChangeNotice<LibraryUIState::Field>::Handle following;
  };
  auto prompt = std::make_shared<Prompt>();
  LibraryUIState* ui = &root->ui();
  QPointer<LibraryWindowRoot> alive(root);
  auto evaluate = [prompt, ui, views, choices, alive] {
    if (!alive) return;
    const ViewState& view = views->view();
    const UpdatePrompt::Moment moment{view.update, anyGameRunning(view.games),
                                      ui->shownSheet().has_value(), ui->paletteOpen(),
                                      prompt->settled};
    const std::optional<std::string> version =
        UpdatePrompt::version(moment, choices->promptedVersion(), prompt->asked);
    if (!version) return;
    prompt->asked = version;
    ui->show(LibraryUIState::Sheet{LibraryUIState::Sheet::Update{}});
  };
  // Evaluated on a later turn, so a burst of changes is judged on the state it ends in.
  auto soon = [root, evaluate] { QTimer::singleShot(0, root, evaluate); };
  QObject::connect(views, &ViewStore::changed, root, soon);
  prompt->following = ui->changes().observe([prompt, ui, choices, soon](LibraryUIState::Field field) {
    if (field != LibraryUIState::Field::shownSheet && field != LibraryUIState::Field::paletteOpen)
      return;
    if (field == LibraryUIState::Field::shownSheet) {
      const bool update = ui->shownSheet() &&
                          std::holds_alternative<LibraryUIState::Sheet::Update>(ui->shownSheet()->value);
      // Replaced by another sheet before it recorded the version: it may come again.
      if (prompt->updateShown && !update && ui->shownSheet() && prompt->asked &&
          prompt->asked != choices->promptedVersion())
        prompt->asked.reset();
      prompt->updateShown = update;
    }
    soon();
  });
  // The observer holds the prompt through `soon`: dropping it with the window breaks the loop.
  QObject::connect(root, &QObject::destroyed, [prompt] {
    prompt->stop.request_stop();
    prompt->following.reset();
  });
  model.setup().main->postAfter(
      std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::duration<double>(UpdatePrompt::settleDelay)),
      prompt->stop.get_token(), [prompt, soon] {
        prompt->settled = true;
        soon();
      });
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
    // The palette's screenshots open the viewer on the newest.
    inputs.parts.paletteSheets.screenshots = [](const PaletteSheet& sheet, SheetContext& made,
                                                QWidget* host) -> QWidget* {
      const auto& shots = std::get<PaletteSheet::Screenshots>(sheet.value);
      std::vector<SteamScreenshot> list;
      for (const GamePageScreenshot& shot : shots.shots)
        list.push_back({.url = shot.url, .thumbnail = shot.thumbnail, .date = shot.date});
      ScreenshotViewer::Calls calls;
      calls.dismiss = made.dismiss;
      calls.reveal = [weak = std::weak_ptr<AppModel>(made.library.model)](
                         const std::filesystem::path& file) {
        if (const std::shared_ptr<AppModel> owner = weak.lock()) owner->revealInFinder(file);
      };
      return new ScreenshotViewer(shots.title, std::move(list), 0, std::move(calls), host);
    };
    // The first run's pages, until onboarding is done.
    inputs.parts.onboarding = [](LibraryContext& context, QWidget* parent) -> QWidget* {
      return followViews(context,
                         new OnboardingView(
                             OnboardingView::Calls::of(context.model, &AppQuit::now), {},
                             parent));
    };
    inputs.backdropArt = ArtServices::backdropArt();
    if (!model_->isDemo) inputs.parts.paletteSheets.saveBackup = SavesEntries::backupSheet(model_);
    inputs.actions.openSettings = services.openSettings;
    inputs.actions.palette = paletteServices(model_, services);
    ControllerWiring::addTo(inputs.parts, inputs.actions.palette);
    CouchWiring::addTo(inputs.parts, inputs.actions.palette);
    // The game settings sheet; a palette entry for one setting leaves its key for the next.
    auto focus = std::make_shared<std::optional<GameSettingKey>>();
    inputs.actions.palette.focusGameSetting = [focus](GameSettingKey key) { *focus = key; };
    // Which version's notes were seen, kept with the player's other interface choices.
    auto whatsNewRecord = std::make_shared<WhatsNewRecord>(std::shared_ptr<PreferenceStore>(
        model_->ports().uiPreferences, &model_->ports().uiPreferences->store()));
    // The update sheet records the version it showed with the player's update choices.
    auto updateChoices = std::make_shared<UpdateChoices>(std::shared_ptr<PreferenceStore>(
        model_->ports().uiPreferences, &model_->ports().uiPreferences->store()));
    inputs.parts.sheets = [built = std::move(inputs.parts.sheets), focus, whatsNewRecord,
                           updateChoices, views](const LibraryUIState::Sheet& sheet,
                                                 SheetContext& made, QWidget* host) -> QWidget* {
      if (std::holds_alternative<LibraryUIState::Sheet::Update>(sheet.value)) {
        std::shared_ptr<AppModel> sheetModel = made.library.model;
        UpdateSheet::Inputs update;
        update.badge = made.state.update;
        update.art = WhatsNewSheet::artOf(made.state);
        update.dismiss = made.dismiss;
        if (sheetModel) {
          update.install = [sheetModel] { sheetModel->installUpdate(); };
          update.later = [sheetModel] { sheetModel->remindLaterAboutUpdate(); };
          update.skip = [sheetModel] { sheetModel->skipUpdate(); };
          if (!sheetModel->isDemo)
            update.prompted = [updateChoices](const UpdateBadge& badge) {
              updateChoices->markPrompted(badge);
            };
        }
        auto* updateSheet = new UpdateSheet(std::move(update), host);
        QObject::connect(views, &ViewStore::changed, updateSheet,
                         [updateSheet](const std::shared_ptr<const ViewState>& snapshot) {
                           if (snapshot) updateSheet->apply(snapshot->update);
                         });
        return updateSheet;
      }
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
        whatsNew.testGame = WhatsNewSheet::testGameOf(made.state.whatsNew, made.state.games);
        whatsNew.selectedPlayed = made.state.selectedPlayedGameID();
        if (made.library.model && !made.library.model->isDemo && made.library.ui)
          whatsNew.report = [ui = made.library.ui](const std::optional<std::string>& id) {
            handleLibraryCommand(*ui, LibraryCommand::reportGame(id));
          };
        return new WhatsNewSheet(std::move(whatsNew), host);
      }
      if (const auto* settings = std::get_if<LibraryUIState::Sheet::GameSettings>(&sheet.value)) {
        const std::optional<GameSettingKey> left = std::exchange(*focus, {});
        return GameSettingsSheet::forWindow(settings->gameID, made,
                                            settings->setting ? settings->setting : left, host);
      }
      if (const auto* result = std::get_if<LibraryUIState::Sheet::PerformanceResult>(&sheet.value))
        return performanceResultSheet(result->gameID, made, host);
      if (const auto* run = std::get_if<LibraryUIState::Sheet::RunReport>(&sheet.value))
        if (made.library.model) return runReportSheet(*run, made, host);
      if (const auto* check = std::get_if<LibraryUIState::Sheet::GameCheck>(&sheet.value)) {
        GameCheckSheet::Calls calls = GameCheckSheet::Calls::of(made.library.model, made.library.ui);
        calls.dismiss = made.dismiss;
        // Which Steam results are games, asked of the store's API and cached like its art.
        calls.gameIDs = [](const std::vector<std::int64_t>& ids, std::stop_token stop) {
          return SteamStoreAssets::shared()->gameIDs(ids, stop);
        };
        GameCheckSheet::Inputs checkInputs;
        checkInputs.query = check->query;
        checkInputs.demo = made.library.model && made.library.model->isDemo;
        return new GameCheckSheet(std::move(checkInputs), std::move(calls), host);
      }
      if (const auto* adding = std::get_if<LibraryUIState::Sheet::AddGame>(&sheet.value))
        if (made.library.model) return addGameSheet(adding->start, *made.library.model, made, host);
      if (std::holds_alternative<LibraryUIState::Sheet::ReportGames>(sheet.value))
        return CommunityViewsWiring::reportGamesSheet(made, host);
      if (std::holds_alternative<LibraryUIState::Sheet::Vote>(sheet.value) && made.library.model)
        return new VoteSheet(VoteWiring::calls(made.library.model, {}), made.dismiss, host);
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
    // The bar's update bell sums the release notes up; the vote and the community views
    // are made here, outside the library's views.
    if (auto* bar = dynamic_cast<TopBar*>(root->topBar())) {
      bar->updateBadge()->setHeadline(&ReleaseNotesText::headline);
      // Nothing invites a vote in a copy that can't vote.
      TopBar::FoldingItem vote;
      if (VoteWiring::offered(model_))
        vote = TopBar::folding(new TopBarVoteButton(VoteWiring::calls(model_, [ui = &root->ui()] {
          ui->show(LibraryUIState::Sheet{LibraryUIState::Sheet::Vote{}});
        })));
      auto* community = CommunityViewsWiring::communityButton(model_);
      bar->setCommunityItems(vote, TopBar::folding(community));
    }
    promptForUpdates(*model_, root, views, updateChoices);
    addGameDropTarget(root, *model_, root->ui());
    GamePageCalls pageCalls = GamePageCalls::of(model_, &root->ui());
    pageCalls.openURL = Workspace::through(model_);
    pageCalls.voteLine = [model = model_, ui = &root->ui()](QWidget* parent) {
      auto* line = new GameVoteLine(VoteWiring::calls(model, [ui] {
        ui->show(LibraryUIState::Sheet{LibraryUIState::Sheet::Vote{}});
      }), parent);
      return GamePageCalls::ExtraLine{
          line, [line](const GameItem& game, bool compact) { line->apply(game, compact); },
          [line] { line->leaveOut(); }};
    };
    LaunchOverlay::Calls overlayCalls;
    overlayCalls.bringStoreToFront = pageCalls.bringStoreToFront;
    overlayCalls.skipWarmUp = pageCalls.skipWarmUp;
    overlayCalls.battery = BatteryTipLine::callsOf(pageCalls);
    root->homeStage()->setOverlayContent(new LaunchOverlay(std::move(overlayCalls)));
    root->homeStage()->setHeroContent(new GamePageView(std::move(pageCalls)));
    CommunityViewsWiring::placeCameTrueSlot(*root, model_);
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

// How long after the first paint the start-up's own work (the scan, the first upkeep batch)
// has usually ended.
constexpr std::chrono::seconds startUpSettled{5};

// Logs the end of the first paint pass. Posted ahead of work the event loop already holds,
// which is no part of the paint, and delivered once that pass is over.
class PaintedStamp final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    Log::info("app", "library-window.painted", {{"us", microsecondsNow()}});
    // The library's loader threads freed their buffers, but the allocator keeps their pages
    // in its arenas; once start-up's work has settled they go back to the system, off the
    // main thread.
    QTimer::singleShot(startUpSettled, QCoreApplication::instance(), [] {
      QThreadPool::globalInstance()->start([] { giveBackMemory(); });
    });
    deleteLater();
    return true;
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

void LibraryMainWindow::loadFonts() {
  // Measuring a text fills the font database and opens the font file of each family and
  // weight; the other sizes of a file share what was opened.
  const QString sample = QStringLiteral("Ag");
  for (const FontDesign design : {FontDesign::standard, FontDesign::serif}) {
    for (const FontWeight weight :
         {FontWeight::regular, FontWeight::medium, FontWeight::semibold, FontWeight::bold})
      QFontMetricsF(qFont(FontToken{TextStep::body.size(), weight, design}))
          .horizontalAdvance(sample);
  }
  QFontMetricsF(Symbols::font(IconSize::button.size())).height();
}

void LibraryMainWindow::showEvent(QShowEvent* event) {
  if (!painted_ && windowHandle() && !windowHandle()->isExposed() &&
      std::ranges::none_of(windowHandle()->children(), [](QObject* child) {
        return dynamic_cast<FirstExposure*>(child) != nullptr;
      }))
    windowHandle()->installEventFilter(new FirstExposure(windowHandle()));
  QMainWindow::showEvent(event);
  if (!event->spontaneous() && shown_) shown_();
}

void LibraryMainWindow::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  if (painted_) return;
  painted_ = true;
  // Logged once the whole paint pass, children included, is done: start-up is measured to it.
  QCoreApplication::postEvent(new PaintedStamp(this), new QEvent(QEvent::User),
                              Qt::HighEventPriority);
}

}  // namespace ombrel
