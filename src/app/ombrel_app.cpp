#include "app/ombrel_app.h"
#include "app/clips_wiring.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSessionManager>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>
#include <thread>

#include "app/app_delegate.h"
#include "app/community_wiring.h"
#include "app/controller_wiring.h"
#include "app/couch_wiring.h"
#include "app/dark_look.h"
#include "app/desktop_notifier.h"
#include "app/dock_progress.h"
#include "app/library_main_window.h"
#include "app/game_link.h"
#include "app/help_links.h"
#include "app/settings_links.h"
#include "core/localizer.h"
#include "model/frame_summary_folder.h"
#include "model/ports/settings_router.h"
#include "app/live_trust.h"
#include "app/qt_file_picker.h"
#include "app/play_session_wiring.h"
#include "app/qt_main_queue.h"
#include "app/quit_signals.h"
#include "app/quit_watch.h"
#include "app/run_display.h"
#include "app/session_bus_start.h"
#include "app/snapshot_run.h"
#include "app/start_watch.h"
#include "model/crash_reports.h"
#include "model/debug_logging_plan.h"
#include "app/tray_menu.h"
#include "app/view_of.h"
#include "app/workspace.h"
#include "art/shortcut_picture.h"
#include "art/art_services.h"
#include "art/screenshot_decoding.h"
#include "art/steam_art.h"
#include "base/brand.h"
#include "base/give_back_memory.h"
#include "base/log.h"
#include "base/paths.h"
#include "compat/compat_services.h"
#include "demo/demo_launch.h"
#include "demo/demo_scene.h"
#include "demo/start_up_guards.h"
#include "engine/engine_choice.h"
#include "feed/feed_services.h"
#include "graphics/graphics_services.h"
#include "launch/game_mode_sessions.h"
#include "launch/launch_services.h"
#include "launch/timeline.h"
#include "library/adding/adding_services.h"
#include "library/library_store.h"
#include "model/app_model.h"
#include "model/issue_texts.h"
#include "model/library_command.h"
#include "model/live_app_events.h"
#include "model/live_frame_rates.h"
#include "model/steam_store.h"
#include "platform/desktop_look.h"
#include "platform/desktop_notifications.h"
#include "platform/display_probe.h"
#include "platform/displays.h"
#include "platform/front_app.h"
#include "platform/idle_time.h"
#include "platform/launcher_entry.h"
#include "platform/login_sleep.h"
#include "platform/pulse_microphones.h"
#include "platform/screen_outputs.h"
#include "play/capture_recorder.h"
#include "play/games_first.h"
#include "play/live_play_session.h"
#include "play/run_report_centre.h"
#include "play/tuning_environment.h"
#include "play/tuning_folders.h"
#include "saves/live_saves_center.h"
#include "model/app_location.h"
#include "services/game_shortcut_center.h"
#include "services/preference_file.h"
#include "services/update_choices.h"
#include "stores/add_on_stores.h"
#include "stores/steam_app_categories.h"
#include "stores/steam_screenshots.h"
#include "stores/store_client_hooks.h"
#include "ui/kit/issue_card.h"
#include "ui/kit/alert_presenter.h"
#include "ui/kit/environment.h"
#include "ui/kit/game_play_watch.h"
#include "ui/kit/menu_actions.h"
#include "ui/kit/minute_clock.h"
#include "ui/settings/remove_game_dialog.h"
#include "ui/view_store.h"
#include "platform/x11_error_router.h"

namespace ombrel {

namespace {

}  // namespace

bool OmbrelApp::askQuitWithMessageBox(const QuitPrompt& prompt, QPointer<QMessageBox>* shown) {
  QMessageBox box;
  if (shown) *shown = &box;
  box.setIcon(QMessageBox::Warning);
  box.setText(QString::fromStdString(QuitPrompt::title()));
  box.setInformativeText(QString::fromStdString(prompt.text));
  box.setTextFormat(Qt::PlainText);
  QPushButton* quit =
      box.addButton(QString::fromStdString(localized("Quit", "The quit question's button")),
                    QMessageBox::AcceptRole);
  box.addButton(QString::fromStdString(localized("Cancel")), QMessageBox::RejectRole);
  box.setDefaultButton(quit);
  box.setWindowTitle(QString::fromUtf8(Brand::name));
  box.activateWindow();
  box.exec();
  return box.clickedButton() == quit;
}

namespace {

// The app's windows as hide-for-play moves them: minimised, then shown again.
class PlayHiding {
 public:
  void hide() {
    hidden_.clear();
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (!window->isWindow() || !window->isVisible() || window->isMinimized()) continue;
      hidden_.emplace_back(window);
      window->showMinimized();
    }
  }
  void unhideWithoutActivating() {
    for (const QPointer<QWidget>& window : hidden_) {
      if (!window) continue;
      const bool was = window->testAttribute(Qt::WA_ShowWithoutActivating);
      window->setAttribute(Qt::WA_ShowWithoutActivating, true);
      window->showNormal();
      window->setAttribute(Qt::WA_ShowWithoutActivating, was);
    }
    hidden_.clear();
  }
  bool isHidden() const {
    for (const QPointer<QWidget>& window : hidden_)
      if (window && window->isMinimized()) return true;
    return false;
  }

 private:
  std::vector<QPointer<QWidget>> hidden_;
};

// A window the player sees, or finds on the task bar when minimised: not a menu, a tooltip or
// the tray's own item.
bool anyWindowShown() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->isWindow() || !widget->isVisible() || !widget->testAttribute(Qt::WA_QuitOnClose))
      continue;
    const Qt::WindowType type = widget->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop) continue;
    return true;
  }
  return false;
}

// Follows the desktop's look, which starts from the default one: the portal's answer, and each
// change it announces, are handed to the GUI thread as they come, and nothing waits for them.
std::unique_ptr<DesktopLookWatch> followDesktopLook() {
  return DesktopLookWatch::session(
      [](const DesktopLook& look) {
        QMetaObject::invokeMethod(
            qApp,
            [look] {
              Log::info("app", "desktop-look.taken",
                        {{"highContrast", look.highContrast}, {"reduceMotion", look.reduceMotion}});
              Environment::setDesktop(
                  {.highContrast = look.highContrast, .reduceMotion = look.reduceMotion});
            },
            Qt::QueuedConnection);
      },
      [](const DesktopLook& look) {
        Log::info("app", "desktop-look.read",
                  {{"highContrast", look.highContrast}, {"reduceMotion", look.reduceMotion}});
      });
}

}  // namespace

std::vector<std::string> OmbrelApp::linksIn(const std::vector<std::string>& arguments) {
  std::vector<std::string> links;
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    if (argument == "--snapshot") {
      ++index;
      continue;
    }
    if (argument.empty() || argument.front() == '-') continue;
    const QUrl url(QString::fromStdString(argument), QUrl::StrictMode);
    // A one-letter scheme is a Windows drive, and a path has none.
    if (url.isValid() && url.scheme().size() > 1) links.push_back(argument);
  }
  return links;
}

std::optional<std::string> OmbrelApp::defaultPlatform(const EnvironmentMap& environment,
                                                      const std::vector<std::string>& arguments) {
  const auto named = environment.find("QT_QPA_PLATFORM");
  if (named != environment.end() && !named->second.empty()) return std::nullopt;
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    std::string_view argument = arguments[index];
    if (argument.starts_with("--")) argument.remove_prefix(1);
    if (argument == "-platform" || argument.starts_with("-platform=")) return std::nullopt;
  }
  return "xcb";
}

std::optional<StartUpExit> OmbrelApp::displayVerdict(
    const EnvironmentMap& environment, const std::vector<std::string>& arguments,
    const std::function<bool(const std::string& display)>& opens) {
  auto variable = [&](const std::string& name) -> std::string {
    const auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
  };
  // Qt's own options, which it takes with one dash or two.
  auto option = [&](std::string_view name) -> std::optional<std::string> {
    for (std::size_t index = 1; index + 1 < arguments.size(); ++index) {
      std::string_view argument = arguments[index];
      if (argument.starts_with("--")) argument.remove_prefix(1);
      if (argument == name) return arguments[index + 1];
    }
    return std::nullopt;
  };
  std::string platforms = option("-platform").value_or(variable("QT_QPA_PLATFORM"));
  if (platforms.empty()) {
    // Qt may pick Wayland in a Wayland session; only its fall-back to X11 is judged here.
    if (variable("XDG_SESSION_TYPE") == "wayland") return std::nullopt;
    platforms = "xcb";
  }
  // Anything but X11 in the list (offscreen, Wayland, …) is Qt's to judge.
  std::size_t start = 0;
  while (start <= platforms.size()) {
    const std::size_t stop = std::min(platforms.find(';', start), platforms.size());
    std::string name = platforms.substr(start, stop - start);
    name = name.substr(0, name.find(':'));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name != "xcb") return std::nullopt;
    start = stop + 1;
  }
  const std::string display = option("-display").value_or(variable("DISPLAY"));
  if (!display.empty() && opens(display)) return std::nullopt;
  return StartUpExit{
      .status = 1,
      .standardOutput = {},
      .standardError = std::string(Brand::name) +
                       " needs a graphical session: start it from your desktop, or with DISPLAY "
                       "naming a running X server.\n",
  };
}

void OmbrelApp::installServices() {
  // The engine choice behind the runtime memo, which every part asks for the engine in use.
  EngineChoice::install();
  // The graphics configuration behind the bottles' services.
  GraphicsServices::install();
  // Launching's record of sessions, which bottles ask about their running session.
  LaunchServices::install();
  // The catalog store, the compatibility database (behind the bottles' entry look-up) and the
  // DirectX 11 arguments of the probe.
  CompatServices::install();
  // The store clients behind launching's hooks, and the add-on stores' readers behind their
  // descriptions.
  StoreClient::Hooks::install();
  AddOnStoreDiscovery::install();
  // Steam's app categories, read from the Steam bottle, behind the bottles' look-up.
  SteamAppCategories::install();
  // A Steam game's screenshots in its bottle, behind the game page's lister.
  SteamScreenshots::install();
  // Their pictures are decoded by the artwork's guarded decoder, on workers of their own.
  ArtScreenshotDecoder::install();
  // The add-game installer run and watch behind the bottles' redistributable installs.
  AddingServices::install();
  // The verified feed behind the engine's feed seams and the catalog's feed.
  FeedServices::install();
  // The screens the full-screen defaults follow, as the X server reports them; none without
  // a display.
  Displays::sharedHolder().set(std::make_shared<const XRandRDisplays>());
  // The sound server's microphones behind the voice setting's facts.
  VoiceMicStatusProvider::sharedHolder().set(std::make_shared<PulseMicrophones>(Brand::name));
  // The menus' remove question works out a game's kind as the settings sheet does, from
  // where its files lie.
  RemovalQuestion::liveKind().set(std::make_shared<RemovalQuestion::LiveKind>(
      [](const std::string& id, AppModel& model) { return RemoveGame::kind(id, model); }));
}

int OmbrelApp::main(int argc, char** argv) {
  // Every wait on a bus until the window and its services are up (the start's questions, the
  // desktop's look, the services the model is made with) shares one bound.
  DBusConnection::SharedBound startBound(SessionBusStart::bound);
  // Before any thread of the start and before Qt: a silent bus is left out of both.
  SessionBusStart::ask();
  StartWatch::reached("the toolkit's start");
  // The library file is read while the application, the services and the model are made; a
  // scene reads none. Reading needs no Qt, and the read is what the window waits for. Only
  // the copy that takes the data root's lock (a lock file, no Qt either) reads: one that
  // hands its links to the running copy ends without waiting for a read it never uses.
  const bool readsAhead = AppDelegate::takeInstanceLockEarly() && !DemoScene::current();
  if (readsAhead) LibraryStore::shared()->preload();
  QApplication application(argc, argv);
  // Qt's X connection put in a handler of its own; the router takes its place again.
  X11ErrorRouter::install();
  // Qt holds its own connection now: the start's question to the display may close.
  DisplayProbe::letGo();
  QApplication::setApplicationName(QString::fromUtf8(Brand::name));
  QApplication::setDesktopFileName(QStringLiteral("ombrel"));
  // Closing the last window ends the app only when nothing would be cut short.
  QApplication::setQuitOnLastWindowClosed(false);
  DarkLook::apply(application);

  const std::vector<std::string> links = linksIn(ProcessArguments::all());
  AppDelegate::claimSingleInstance(links);
  installServices();

  const std::optional<DemoScene>& scene = DemoScene::current();
  // The desktop's high contrast and Reduce Motion; a scene or a snapshot draws as it says.
  std::unique_ptr<DesktopLookWatch> desktopLook;
  if (!scene && !ProcessArguments::has("--snapshot")) desktopLook = followDesktopLook();
  OmbrelApp app({.makeModel = {}, .demoScene = scene.has_value(), .now = {}});
  // A termination signal can't wait for a question: it ends the app as a session end does.
  // Caught before the channel listens, so any copy that can be reached takes its quit path.
  QuitSignals quitSignals([&app](int) { app.quitter().sessionEnding(); });
  if (AppDelegate::servesChannel()) app.listen();
  // The model waits for the read; the window's fonts are opened in that time.
  if (readsAhead) LibraryMainWindow::loadFonts();
  app.buildScenes();
  if (const std::optional<int> error = AppDelegate::lockError();
      error && !scene && !ProcessArguments::has("--snapshot")) {
    app.showUnwritableDataRoot(*error);
  }
  SnapshotRun::start(app);
  for (const std::string& link : links) app.openLink(link);
  QObject::connect(&application, &QGuiApplication::lastWindowClosed, &application,
                   [&app] { app.lastWindowClosed(); });
  // A session that ends can't wait for a question.
  QObject::connect(&application, &QGuiApplication::commitDataRequest, &application,
                   [&app](QSessionManager&) { app.quitter().sessionEnding(); });
  QObject::connect(&application, &QCoreApplication::aboutToQuit, &application, [&app] {
    // A loop ended past the quit controller is bounded too.
    QuitWatch::begun();
    if (app.delegate()) app.delegate()->flushAtQuit();
    // The session timelines are written off the main thread; one still queued is written now,
    // so the next start finds every record.
    Timeline::waitForWrites();
  });
  QTimer::singleShot(0, &application, [&app, &startBound] {
    app.startServices();
    startBound.end();
  });
  return QApplication::exec();
}

OmbrelApp::OmbrelApp(Setup setup) : setup_(std::move(setup)) {
  if (!setup_.makeModel) {
    setup_.makeModel = [this] {
      ModelSetup model;
      model.main = std::make_shared<QtMainQueue>();
      if (setup_.now) model.now = setup_.now;
      // Relative times in the views move on a quarter second past each wall-clock minute.
      MinuteClock::shared().set(std::make_shared<MinuteClock>(model.main));
      // Game pictures for the covers and the backdrop, and the model's program icons.
      const QScreen* screen = QGuiApplication::primaryScreen();
      ArtServices::install(model.main, screen ? screen->devicePixelRatio() : 2);
      model.ports.art = std::make_shared<LiveArtResolver>();
      // Every issue the window shows is worded by the one catalogue.
      model.ports.issues = std::make_shared<IssueTexts>();
      // How each play went, kept in run-reports.json and run-changes.json; a scene or a
      // snapshot keeps its answers in memory.
      const bool keepsRuns = !setup_.demoScene && !ProcessArguments::has("--snapshot");
      auto runReports = LiveRunReportCenter::live(
          keepsRuns ? std::optional(LiveRunReportCenter::defaultStore()) : std::nullopt, model.main,
          {.display = RunDisplays::current});
      model.ports.runReports = runReports;
      // Queued writes a held quit would leave behind are written by the quit watch.
      QuitWatch::addSave({.what = "the run reports",
                          .run = [weak = std::weak_ptr<LiveRunReportCenter>(runReports)] {
                            if (auto held = weak.lock()) held->flush();
                          }});
      // Log writes still queued land before the app goes.
      QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp,
                       [weak = std::weak_ptr<LiveRunReportCenter>(runReports)] {
                         if (auto held = weak.lock()) held->flush();
                       });
      // The player's interface preferences, kept in their file across runs; a scene or a
      // snapshot keeps its own in memory.
      std::shared_ptr<PreferenceStore> preferenceFile;
      if (setup_.demoScene || ProcessArguments::has("--snapshot")) {
        preferenceFile = std::make_shared<MemoryPreferenceStore>();
      } else {
        preferenceFile = std::make_shared<PreferenceFile>(PreferenceFile::standardFile());
      }
      model.ports.uiPreferences = std::make_shared<UIPreferences>(preferenceFile);
      // What's New dates the running version by the release the update flow recorded for it.
      WhatsNew::readRecordedWith([preferenceFile]() -> std::optional<WhatsNew::Recorded> {
        auto release = UpdateChoices(preferenceFile).release();
        if (!release) return std::nullopt;
        return WhatsNew::Recorded{.version = std::move(release->first), .date = release->second};
      });
      // Play time kept in playtime.json and the readiness check's look at the machine; a scene
      // or a snapshot counts none.
      if (!setup_.demoScene && !ProcessArguments::has("--snapshot")) {
        auto playSession = LivePlaySession::standard();
        PlaytimeRecords::sharedHolder().set(playSession->records());
        model.ports.playSession = std::move(playSession);
      }
      std::shared_ptr<DBusConnection> session = DBusConnection::open(DBusConnection::Bus::session);
      notifier_ = DesktopNotifier::make({
          .server = std::make_shared<FreedesktopNotifications>(session, Brand::name, "ombrel"),
          .main = model.main,
          .frontmost = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; },
          .opened =
              [this](const std::string& identifier) {
                if (delegate_) delegate_->notificationOpened(identifier);
              },
          .store = preferenceFile,
          .preferences = model.ports.uiPreferences,
      });
      model.ports.notifier = notifier_;
      // Sleep and wake from logind; the app's activation from Qt, so that a window in the
      // background refreshes its view once a minute rather than on every poll.
      auto events = LiveAppEvents::make(model.main, std::make_shared<LogindSleepSource>());
      events->setActive(QGuiApplication::applicationState() == Qt::ApplicationActive);
      QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp,
                       [weak = std::weak_ptr<LiveAppEvents>(events)](Qt::ApplicationState state) {
                         if (auto held = weak.lock())
                           held->setActive(state == Qt::ApplicationActive);
                       });
      model.ports.events = events;
      // Game shortcuts are the player's own desktop entries; a run over another data root or
      // a demo scene has none to touch.
      auto shortcuts = GameShortcutCenter::make({
          .store = DesktopShortcuts::live(),
          .key = GameShortcutKey::standard(),
          .main = model.main,
          .background = {},
          .picture = std::make_shared<QtShortcutPicture>(),
          .showFolder = {},
          .demoIDs = setup_.demoScene ? std::optional(LaunchDemo::shortcutGameIDs())
                                      : std::nullopt,
      });
      model.ports.shortcuts = shortcuts;
      QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp,
                       [weak = std::weak_ptr<GameShortcutCenter>(shortcuts)](
                           Qt::ApplicationState state) {
                         if (auto held = weak.lock(); held && state == Qt::ApplicationActive)
                           held->activated();
                       });
      // Save backups before engine changes, Windows components and a game's removal, and
      // those the settings window asks for; a scene or a snapshot backs nothing up.
      auto savesModel = std::make_shared<std::weak_ptr<AppModel>>();
      if (keepsRuns) {
        model.ports.saves = LiveSavesCenter::make(
            {.main = model.main,
             .targets =
                 [savesModel] {
                   const auto held = savesModel->lock();
                   return held ? SaveTargets::installed(*held->library)
                               : std::vector<SaveTargets::Unread>{};
                 },
             // A restore waits until nothing runs in the game's environment.
             .restoreBlocker = [savesModel](const BottleID& bottle,
                                            const std::string& title) -> std::optional<std::string> {
               const auto held = savesModel->lock();
               if (!held) return std::nullopt;
               std::set<std::string> launching;
               for (const auto& [game, progress] : *held->launches) launching.insert(game);
               return SaveRestore::blocker(*held->running, *held->library, launching, bottle, title);
             }});
      }
      // Player reports, frame-rate shares, suggested settings and the vote over the web
      // service; a scene or a snapshot keeps the stand-ins.
      std::optional<CommunityServices> community;
      if (keepsRuns) {
        community = CommunityServices::make(model.main, preferenceFile);
        model.ports.vote = community->votePort();
      }
      const std::shared_ptr<MainQueue> main = model.main;
      std::shared_ptr<AppModel> made = AppModel::make(std::move(model));
      if (community) community->attach(made);
      // Facts measured after a play was logged change the run views: they are drawn again.
      runReports->setOnExtrasFilled([weak = std::weak_ptr<AppModel>(made)](const std::string&) {
        if (auto held = weak.lock()) held->scheduleViewUpdate();
      });
      *savesModel = made;
      shortcuts->attach(made);
      useQtFilePicker(*made);
      // Every Windows program gets the stored debug-logging preset, and the app's own
      // crashes the system kept are saved for the diagnostics export. Help opens the topic's
      // page on the product's site, and a support mail shows its archive beside the draft.
      if (!setup_.demoScene && !ProcessArguments::has("--snapshot")) {
        DebugLoggingPlan::install();
        CrashReports::start();
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { CrashReports::stop(); });
        // Steam searches and the names of added Steam games come from the app's one store
        // client over HTTPS, answered from its 30-day cache where it can; offline only a fresh
        // cache entry answers, so a new search says Steam can't be reached.
        made->steamStore = SteamStoreWebClient::shared();
        // Store clients yield to a playing game of their store, judged after every poll; at
        // quit every client gets its share back before the app goes.
        auto gamesFirst = GamesFirst::live();
        made->onPolled([gamesFirst, weak = std::weak_ptr<AppModel>(made)] {
          if (auto held = weak.lock()) gamesFirst->update(*held);
        });
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp,
                         [gamesFirst] { gamesFirst->stop(); });
        // A store starts its games without GameMode's preload: the app registers their
        // processes with the daemon by pid as it sees them, a game's row says where the
        // daemon doesn't count it, and at quit the app lets go of what it registered.
        auto gameMode = GameModeSessions::live([main, weak = std::weak_ptr<AppModel>(made)](
                                                   const GameModeSessions::Standing& standing) {
          main->post([weak, standing] {
            if (auto held = weak.lock()) held->gameModeStanding.set(standing);
          });
        });
        made->onPolled([gameMode, weak = std::weak_ptr<AppModel>(made)] {
          if (auto held = weak.lock())
            gameMode->update(GameModeSessions::request(*held->library, *held->running));
        });
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp,
                         [gameMode] { gameMode->letGo(); });
        // The app coming to the front is a change of front application the poll may miss.
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp,
                         [gamesFirst](Qt::ApplicationState state) {
                           if (state != Qt::ApplicationActive) return;
                           const std::optional<FrontWindow> front = FrontApp::shared()->front();
                           gamesFirst->frontChanged(front ? front->pid : std::optional<pid_t>(::getpid()));
                         });
        // The machine kept awake while it matters, and the chat-app status.
        setInPlaySessionServices(made);
        // Frame-time captures record into logs/perf; those a killed run left are finished
        // off the main thread.
        made->makeRecorder = PerformanceCapture::recorders();
        // The game page's last run and run history, and frame-rate sharing, read the frame
        // summaries finished captures write into logs/frames.
        FrameSummaries::sharedHolder().set(std::make_shared<const FrameSummaryFolder>());
        made->spawnWindowWork([](std::stop_token) {
          PerformanceCapture::finishLeftovers(PerformanceCapture::root(), {});
        });
        // A finished tuning session is written as its redacted folder; a session and the raw
        // logs of an earlier run never outlive it. While one is pending, the engine's logs of
        // its bottle and game go to its raw folder.
        made->tuningWriter = std::make_shared<LiveTuningSessionWriter>(std::string(Brand::version),
                                                                       std::string(Brand::build));
        TuningSessionService::sharedHolder().set(std::make_shared<const LiveTuningSessionService>());
        TuningSession::clear(TuningSession::Plan::file(), TuningSession::rawRoot());
        // Help opens the offline Help window.
        SettingsLinks::followHelp(made, [this](const std::optional<std::string>& topic,
                                               const std::optional<std::string>& query) {
          if (scenes_) scenes_->showHelp(topic, query);
        });
        // A link to a row of the settings opens the settings window there.
        SettingsLinks::follow(made, [this](SettingsRow row) {
          if (!scenes_) return;
          scenes_->settingsRouter()->show(row);
          scenes_->open(SceneRegistry::settingsID);
        });
        made->diagnostics.sendMail = HelpLinks::supportMailSender();
        // Web pages and mail drafts are judged by the opener's answer, off the main thread.
        made->addressOpener = Workspace::desktopOpener();
        IssueView::setDesktopURLOpener(Workspace::through(made));
      }
      // The app's update controller: Check for Updates asks the feed scheduler for an engine
      // check as well; its play notices come from the play flow.
      if (!made->isDemo)
        LiveUpdates::install(made, setup_.demoScene || ProcessArguments::has("--snapshot"));
      return made;
    };
  }
  scenes_ = std::make_unique<SceneRegistry>(SceneRegistry::Setup{
      .demoScene = setup_.demoScene,
      .model = [this] { return model(); },
      .views =
          [this] {
            model();
            return views_.get();
          },
      .quit = [this] { quitter_->requestQuit(); },
  });
  quitter_ = std::make_unique<QuitController>(QuitController::Setup{
      .liveRun = [this] { return liveRun(); },
      .view = [this] { return viewOf(model()->currentView()); },
      .ask =
          [this](const QuitPrompt& prompt) {
            return askQuit_ ? askQuit_(prompt) : askQuitWithMessageBox(prompt, &question_);
          },
      .stopAllWork =
          [this](std::chrono::milliseconds within, std::function<void(bool)> done) {
            model()->stopAllWork(within, std::move(done));
          },
      .finishPlay = [this] { model()->finishPlayAtQuit(); },
      .flush =
          [this] {
            if (delegate_) delegate_->flushAtQuit();
          },
      .quit =
          [this] {
            // The feed's checks and downloads end before the app does.
            LiveFeed::stop();
            if (endLoop_) {
              endLoop_();
            } else {
              QCoreApplication::quit();
            }
          },
      .endsByItself = [this] { return model_ && model_->afterPlayWorkRuns(); },
  });
  quitter_->setQuestion({
      .raise =
          [this] {
            if (!question_) return;
            question_->raise();
            question_->activateWindow();
          },
      .withdraw =
          [this] {
            if (question_) question_->reject();
          },
      .reword =
          [this](const QuitPrompt& prompt) {
            if (question_) question_->setInformativeText(QString::fromStdString(prompt.text));
          },
  });
  // The relaunch after an update and the move step quit on the player's word already.
  AppQuit::set([this] {
    quitter_->confirmAhead();
    quitter_->requestQuit();
  });
}

OmbrelApp::~OmbrelApp() {
  AppQuit::set(nullptr);
  listener_.reset();
  tray_.reset();
  frameRates_.reset();
  // The windows go before the model their roots hold.
  scenes_.reset();
  if (playWatch_ && GamePlayWatch::shared().get() == playWatch_)
    GamePlayWatch::shared().set(nullptr);
  playWatch_.reset();
  model_.reset();
  views_.reset();
}

std::shared_ptr<AppModel> OmbrelApp::model() {
  if (!model_) {
    model_ = setup_.makeModel();
    // The interface's copy of the published snapshots, and the one watch of play on it.
    views_ = std::make_unique<ViewStore>(model_->currentView());
    QPointer<ViewStore> store = views_.get();
    model_->view.subscribeShared([store](const std::shared_ptr<const ViewState>& snapshot) {
      if (store) store->publish(snapshot);
    });
    playWatch_ = std::make_shared<GamePlayWatch>(views_.get());
    GamePlayWatch::shared().set(playWatch_);
  }
  return model_;
}

void OmbrelApp::buildScenes() { scenes_->open(SceneID::library); }

void OmbrelApp::listen() {
  if (listener_) return;
  const std::vector<std::filesystem::path> sockets = InstanceChannel::socketPaths();
  if (sockets.empty()) {
    Log::error("instance", "channel.unavailable", {{"reason", "no private folder"}});
    return;
  }
  listener_ =
      InstanceChannel::Listener::start(sockets, [this](const InstanceChannel::Message& message) {
        received(message);
        quitter_->launchHandled();
      });
  // Taken means carried out: the quit that goes ahead after a launch was taken would lose it.
  if (listener_)
    listener_->takeWhen([this](const InstanceChannel::Message&) { return quitter_->takeLaunch(); });
}

AlertQuestion OmbrelApp::unwritableDataRootNotice(const std::filesystem::path& root, int error) {
  const std::string name = Brand::name;
  constexpr std::string_view note = "The notice of a data folder the app can't write to";
  return {
      .message = localized("%@ can't write to its data folder.", note, {name}),
      .informative = localized(
          "The folder \u201c%@\u201d can't be written to (%@). Until it can, %@ can't keep your "
          "library or play games, and another copy could open beside this one. Quit %@, make "
          "the folder writable, and open it again.",
          note, {root.string(), std::strerror(error), name, name}),
      .buttons = {{.title = localized("OK"), .role = AlertQuestion::Button::Role::confirm}},
      .returnButton = 0,
      .checkBox = {},
  };
}

QMessageBox* OmbrelApp::showUnwritableDataRoot(int error) {
  const std::filesystem::path root = Paths::dataRoot();
  Log::error("app", "dataRoot.unwritable", {{"error", static_cast<std::int64_t>(error)}});
  const AlertQuestion notice = unwritableDataRootNotice(root, error);
  // Not modal: the windows stay usable behind it, and the start goes on.
  auto* box = new QMessageBox();
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setIcon(QMessageBox::Warning);
  box->setWindowTitle(QString::fromUtf8(Brand::name));
  box->setTextFormat(Qt::PlainText);
  box->setText(QString::fromStdString(notice.message));
  box->setInformativeText(QString::fromStdString(notice.informative));
  box->addButton(QString::fromStdString(notice.buttons.front().title), QMessageBox::AcceptRole);
  box->setModal(false);
  box->show();
  return box;
}

void OmbrelApp::received(const InstanceChannel::Message& message) {
  if (message.activate) {
    // A relaunch is how this desktop asks for the app: bring its windows forward, or the
    // library window back when all are closed.
    if (scenes_->anyVisible()) {
      scenes_->activate();
    } else if (!model()->ports().libraryWindow->show()) {
      scenes_->open(SceneID::library);
    }
  }
  for (const std::string& url : message.urls) openLink(url);
}

void OmbrelApp::openLink(const std::string& url) {
  if (links_.open(model(), url, GameLink::standardKeyFile())) return;
  // Only the scheme and host are logged: a link may carry a key.
  const QUrl parsed(QString::fromStdString(url));
  Log::info(
      "app", "link.ignored",
      {{"scheme", parsed.scheme().toLower().toStdString()}, {"host", parsed.host().toStdString()}});
}

bool OmbrelApp::liveRun() {
  return !setup_.demoScene && !ProcessArguments::has("--snapshot") && model_ && !model_->isDemo;
}

void OmbrelApp::makeTray(const std::shared_ptr<AppModel>& held) {
  if (tray_) return;
  const auto activate = [this] {
    if (scenes_->anyVisible()) {
      scenes_->activate();
    } else {
      scenes_->open(SceneID::library);
    }
  };
  auto presenter = std::make_shared<QtAlertPresenter>(activate);
  frameRates_ = MenuBarLive::make(MenuBarLive::liveInputs(*held->setup().main));
  tray_ = TrayMenu::forModel(
      held, {
                .actions = MenuActions::shared(held, presenter),
                .live = frameRates_,
                .clips = clips_ ? clips_->menu() : std::make_shared<ClipsStandIn>(),
                .preferences = {},
                .activate = activate,
                .openSettings = [this] { scenes_->open(SceneRegistry::settingsID); },
                .quit = [this] { quitter_->requestQuit(); },
            });
  tray_->follow(*held);
  // Some desktops have no tray; the app then lives in its windows alone.
  const TrayMenu::Kind tray = tray_->kind();
  Log::info("app", "tray.made",
            {{"trayAvailable", tray != TrayMenu::Kind::none},
             {"tray", tray == TrayMenu::Kind::bus ? "bus" : tray == TrayMenu::Kind::x ? "x" : "none"}});
}

bool OmbrelApp::quitsAfterLastWindow() { return quitter_->quitsAfterLastWindow(); }

void OmbrelApp::lastWindowClosed() {
  if (quitsAfterLastWindow()) {
    quitter_->requestQuit();
    return;
  }
  if (!liveRun() || quitter_->stopping() || quitter_->ended()) return;
  // Each time: a window brought back and closed again leaves the app window-less anew.
  Log::info("app", "windowless.runs-on");
  windowless_ = true;
}

void OmbrelApp::lookAtUnseen() {
  if (!windowless_ || lookPosted_ || !views_) return;
  lookPosted_ = true;
  // Once the refresh or the tray's update that told of the change is over.
  QMetaObject::invokeMethod(
      views_.get(),
      [this] {
        lookPosted_ = false;
        quitIfUnseen();
      },
      Qt::QueuedConnection);
}

void OmbrelApp::quitIfUnseen() {
  if (!windowless_ || quitter_->stopping() || quitter_->ended()) return;
  if (anyWindowShown() || (tray_ && tray_->shown())) return;
  if (!quitsAfterLastWindow()) return;
  windowless_ = false;
  Log::info("app", "windowless.quits");
  quitter_->requestQuit();
}

void OmbrelApp::startServices() {
  if (delegate_ || !liveRun()) return;
  auto hiding = std::make_shared<PlayHiding>();
  std::shared_ptr<AppModel> held = model();
  clips_ = ClipsWiring::start(held, std::shared_ptr<PreferenceStore>(held->ports().uiPreferences,
                                                                    &held->ports().uiPreferences->store()));
  makeTray(held);
  // A window-less app is looked at again whenever what keeps it may have ended: after each
  // refresh of the delegate's over a changed model (once the end of play has had its say, which
  // may bring the window back, and the work play's end starts has begun), and when the tray
  // item comes or goes.
  if (tray_) tray_->presence().onChange([this] { lookAtUnseen(); });
  if (tray_) tray_->onHeldChanged([this] { lookAtUnseen(); });
  delegate_ = AppDelegate::make({
      .model = held,
      .liveRun = true,
      .after =
          [](std::chrono::milliseconds delay, std::function<void()> fire) {
            QTimer::singleShot(delay, QCoreApplication::instance(), std::move(fire));
          },
      .dock = std::make_shared<DockProgress>(LauncherProgress::shared()),
      .notifier = notifier_,
      .tray =
          [this](const ViewState&) {
            if (tray_ && model_) tray_->follow(*model_);
            if (clips_ && model_) clips_->follow(*model_);
            // A shown quit question follows what runs.
            quitter_->viewChanged();
            lookAtUnseen();
          },
      .front = FrontApp::shared(),
      .idleSeconds = [] { return secondsSinceLastInput(); },
      .windows =
          {
              .hide = [hiding] { hiding->hide(); },
              .unhideWithoutActivating = [hiding] { hiding->unhideWithoutActivating(); },
              .isHidden = [hiding] { return hiding->isHidden(); },
              .isActive =
                  [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; },
          },
      .hideOnPlay = [held] { return held->ports().uiPreferences->hideOnPlay(); },
      .tunedApps = CommunityServices::tunedApps(),
      .appVersion = std::string(Brand::version),
      .gameLinkOpened = [] { LibraryMainWindow::gameLinkOpened(); },
      .flushLibrary = [] { LibraryStore::shared()->flush(); },
      // What the start-up's and the upkeep's workers freed stays in the allocator's arenas.
      .giveBackMemory =
          [] { QThreadPool::globalInstance()->start([] { ombrel::giveBackMemory(); }); },
  });
  delegate_->didFinishLaunching();
  ControllerWiring::startMonitor();
  // Couch mode asked before it quits.
  CouchWiring::setQuit([this] {
    quitter_->confirmAhead();
    quitter_->requestQuit();
  });
  // A copy on a read-only or image mount offers to copy itself into the home's Applications.
  if (AppLocation::runsFromTemporaryLocation()) {
    Log::info("app", "outside-applications");
    if (*held->onboarding != OnboardingState::done) held->onboarding.set(OnboardingState::moveApp);
  }
  if (auto updates = std::dynamic_pointer_cast<Updates>(held->updates)) {
    updates->start([weak = std::weak_ptr<AppDelegate>(delegate_)] {
      auto self = weak.lock();
      return self && self->playingNow();
    });
  }
  // The trust and the feed scheduler; made off the main thread, the first check two minutes on.
  LiveFeed::start(held->setup().main, held,
                  std::dynamic_pointer_cast<LiveAppEvents>(held->ports().events));
  // The app coming forward or going back is a front change the window manager may not name.
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp,
                   [weak = std::weak_ptr<AppDelegate>(delegate_),
                    clips = std::weak_ptr<ClipsWiring>(clips_)](Qt::ApplicationState state) {
                     if (auto self = weak.lock()) self->noteFrontChange();
                     if (auto wiring = clips.lock(); wiring && state == Qt::ApplicationActive)
                       wiring->becameActive();
                   });
}

}  // namespace ombrel
