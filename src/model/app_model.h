// The one long-lived object of the running app: the library, the settings, the latest
// process snapshot, the task centre and everything the interface shows, published on the
// main thread. Blocking work runs on workers that hold the model weakly and post their
// results back; the main thread never waits for them.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/date.h"
#include "base/json_store.h"
#include "base/main_queue.h"
#include "base/progress.h"
#include "base/serial_queue.h"
#include "bottles/battlenet_china.h"
#include "bottles/bottle.h"
#include "bottles/windows_component.h"
#include "core/game_library.h"
#include "core/launch_progress.h"
#include "core/preferences.h"
#include "core/primary_action.h"
#include "core/session_end.h"
#include "core/store.h"
#include "engine/engine_release.h"
#include "engine/feed_state.h"
#include "engine/readiness.h"
#include "launch/game_windows.h"
#include "launch/launch_control.h"
#include "launch/processes.h"
#include "launch/timeline.h"
#include "library/adding/add_game_service.h"
#include "library/library_scanner.h"
#include "library/removal_plan.h"
#include "library/removal_run.h"
#include "model/debug_logging_plan.h"
#include "model/diagnostics_export.h"
#include "model/discovery.h"
#include "model/engine_repair.h"
#include "model/frame_rate_sharing.h"
#include "model/game_exits.h"
#include "model/game_page_facts.h"
#include "model/library_command.h"
#include "model/library_upkeep.h"
#include "model/live_frame_sessions.h"
#include "model/navigation.h"
#include "model/onboarding.h"
#include "model/ports/app_events.h"
#include "model/ports/art.h"
#include "model/ports/demo_run.h"
#include "model/ports/file_picker.h"
#include "model/ports/game_shortcuts.h"
#include "model/ports/issue_catalog.h"
#include "model/ports/mac_facts.h"
#include "core/store_choice.h"
#include "model/ports/notifier.h"
#include "model/ports/performance_capture.h"
#include "model/ports/play_session.h"
#include "model/ports/player_reports.h"
#include "model/ports/player_settings.h"
#include "model/ports/playtime_tracker.h"
#include "model/ports/run_reports.h"
#include "model/ports/saves_center.h"
#include "model/ports/ui_preferences.h"
#include "model/ports/updates.h"
#include "model/ports/vote_model.h"
#include "model/post_play_shaders.h"
#include "model/process_signals.h"
#include "model/published.h"
#include "model/ready_check.h"
#include "model/report_logs.h"
#include "model/shader_clearing.h"
#include "model/stop_result.h"
#include "model/store_quit_after_play.h"
#include "model/store_steps.h"
#include "model/support_status.h"
#include "model/system_check.h"
#include "model/task_center.h"
#include "model/tuning_sessions.h"
#include "model/view/engine_info.h"
#include "model/view/game_row_cache.h"
#include "model/view/install_notice.h"
#include "model/view/published_view.h"
#include "model/view/view_state.h"
#include "stores/battlenet_agent_log.h"
#include "stores/shader_warm_up.h"
#include "stores/steam_launch_options.h"

namespace ombrel {

class LibraryStore;
class Timeline;
class TaskRunner;
class ActionTargets;
class GameStopper;
class GameSettingsActions;
struct AddGameActions;
struct SteamGameResult;
struct TitleMatch;
class FilePicker;
class SteamStoreClient;

// The services of later subsystems the model calls, each with its stand-in by default.
struct ModelPorts {
  std::shared_ptr<PlaySessionServices> playSession = std::make_shared<PlaySessionStandIn>();
  std::shared_ptr<SavesCenter> saves = std::make_shared<SavesCenterStandIn>();
  std::shared_ptr<RunReportCenter> runReports = std::make_shared<RunReportCenterStandIn>();
  std::shared_ptr<UIPreferences> uiPreferences = std::make_shared<UIPreferencesStandIn>();
  std::shared_ptr<Notifier> notifier = std::make_shared<NotifierStandIn>();
  std::shared_ptr<VoteModel> vote = std::make_shared<VoteModelStandIn>();
  std::shared_ptr<LibraryWindow> libraryWindow = LibraryWindow::shared();
  std::shared_ptr<AppEvents> events = std::make_shared<AppEventsStandIn>();
  std::shared_ptr<IssueCatalog> issues = std::make_shared<IssueCatalogStandIn>();
  std::shared_ptr<MacFactsProbe> macFacts = std::make_shared<LiveMacFactsProbe>();
  std::shared_ptr<ArtResolver> art = std::make_shared<ArtResolverStandIn>();
  std::shared_ptr<GameShortcuts> shortcuts = std::make_shared<GameShortcutsStandIn>();
};

// What the model is made with: its main queue, its clocks and the seams tests replace.
struct ModelSetup {
  std::shared_ptr<MainQueue> main;
  ModelPorts ports{};
  std::function<Date()> now = Date::now;
  std::function<ContinuousClock::time_point()> continuousNow = ContinuousClock::now;
  std::function<SuspendingClock::time_point()> suspendingNow = SuspendingClock::now;
  std::function<Processes::Snapshot(const GameLibrary&)> snapshot = [](const GameLibrary& l) {
    return Processes::snapshot(l);
  };
  std::shared_ptr<const WindowList> windows = WindowList::shared();
  // The engine in use: its version and folder, its features.
  std::function<std::optional<std::string>()> engineVersion;
  std::function<std::optional<std::filesystem::path>()> engineFolder;
  std::function<std::set<std::string>()> engineFeatures;
  std::function<std::vector<TuningProfile>()> profiles;
  // The stores the library offers, in order.
  std::function<std::vector<Store>()> shownStores;
  // Empty: the live scans over the profiles in force.
  std::optional<ModelDiscovery::Scans> scans;
  std::function<StoreClient::WarmUpResult(const StoreClient::WarmUpRequest&, std::stop_token)>
      warmUp = [](const StoreClient::WarmUpRequest& request, std::stop_token stop) {
        return StoreClient::warmUp(request, stop);
      };
  std::filesystem::path shaderHelper = StoreClient::pipelineHelper();
  // The power facts now; PowerState::current() when empty.
  std::function<PowerState()> power;
  std::function<std::vector<pid_t>()> runningHelperPIDs;
  std::function<BattleNetAgentLog::Report(const std::filesystem::path&, const Date& since)>
      scanAgentLogs;
  // Ends a helper of the app's own, such as the shader warm-up.
  std::function<bool(const ProcessIdentity&)> terminate;
  // Asks the windows of a busy application the ready check named to close; gives how many
  // were asked. Never a signal: the application decides.
  std::function<std::size_t(const std::vector<ProcessIdentity>&)> askToClose;
  // Whether a game's settings sheet shows a setting.
  std::function<bool(const Game&, GameSettingKey)> showsSetting;
  std::function<void()> pruneEngines;
  std::function<void()> removeImportLeftovers;
  std::function<void()> cleanSharedGraphicsConfig;
  // Takes the MetalFX settings of the programs out of the bottle's graphics profile.
  std::function<void(const std::vector<std::string>& programs, const BottleID& bottle)>
      withdrawMetalFX;
  // The app's version text for vote news; absent when the build names none.
  std::optional<std::string> appVersion;
  // The poll loop's waits after a cycle: with a running game, without one, at rest (nothing
  // of the engine runs and nothing is starting; a start ends that wait early), and while a
  // started game's window is awaited (the launch shows as starting until the window is seen).
  std::chrono::milliseconds busyWait{5000};
  std::chrono::milliseconds idleWait{2000};
  std::chrono::milliseconds restWait{10000};
  std::chrono::milliseconds windowWait{500};
  bool startPolling = true;
  // Told the name of each start-up step as it runs.
  std::function<void(const std::string&)> trace;
  // Calls `fire` on the main thread once `delay` has passed; empty: a worker of the model
  // sleeps and posts.
  std::function<void(std::chrono::milliseconds delay, std::function<void()> fire)> timer;
};

class AppModel : public std::enable_shared_from_this<AppModel> {
 public:
  enum class ActionKind { setUp, install, play, playing, busy, unavailable };
  struct Action {
    ActionKind kind;
    std::optional<Store> store;  // for setUp
    bool operator==(const Action&) const = default;
  };

  // The live model unless the demo run's scene is one that is not live.
  static std::shared_ptr<AppModel> make(ModelSetup setup);
  static std::shared_ptr<AppModel> makeLive(ModelSetup setup);
  // Publishes the scene's state unchanged and starts nothing.
  static std::shared_ptr<AppModel> makeDemo(ModelSetup setup, const DemoRun::Scene& scene);
  ~AppModel();
  AppModel(const AppModel&) = delete;
  AppModel& operator=(const AppModel&) = delete;

  // The model's combined notice: sent before every published change.
  void onChange(std::function<void()> observer) { changeObservers_.push_back(std::move(observer)); }

 private:
  struct Token {};

 public:
  AppModel(Token, ModelSetup setup);

  // Published state.
  // What the interface renders; replaced only by a snapshot that differs.
  PublishedView view{&notice_};
  bool isDemo = false;
  Published<GameLibrary> library{&notice_, GameLibrary::empty()};
  Published<GameID> selectedID{&notice_};
  const Preferences& settings() const { return settings_.get(); }
  void setSettings(Preferences value);
  Published<bool> engineReady{&notice_, false};
  Published<std::set<Store>> bottleReady{&notice_};
  Published<std::set<Store>> clientReady{&notice_};
  Published<Processes::Snapshot> running{&notice_};
  Published<TaskCenter> tasks{&notice_};
  Published<std::map<std::string, LaunchProgress>> launches{&notice_};
  Published<std::map<std::string, Date>> playingSince{&notice_};
  Published<Playtime> playtime{&notice_};
  Published<OnboardingState> onboarding{&notice_, OnboardingState::done};
  Published<UpdateBadge> updateBadge{&notice_, UpdateBadge::none()};
  Published<std::optional<ActivityItem>> feedActivity{&notice_};
  Published<std::vector<ImportCandidate>> importCandidates{&notice_};
  Published<std::optional<RunQuestion>> runQuestion{&notice_};
  Published<std::optional<ReadyCheck>> readyCheck{&notice_};
  Published<std::map<std::string, Date>> closing{&notice_};
  Published<std::map<std::string, Date>> windowless{&notice_};
  Published<std::optional<DebugLoggingPlan>> debugPlan{&notice_};
  Published<bool> macFindsProxy{&notice_, false};
  Published<std::optional<VoiceMicStatus>> micStatus{&notice_};
  // What a launch finds of GameMode; none until the first probe answered.
  Published<std::optional<GameMode::Availability>> gameModeFound{&notice_};
  // Per running store game GameMode's daemon doesn't count, why (the registration's word).
  Published<std::map<std::string, GameMode::NotCounted>> gameModeStanding{&notice_};
  Published<std::optional<ShaderPrepRun>> shaderPrep{&notice_};
  Published<std::optional<NavigationRequest>> navigation{&notice_};
  Published<std::map<Store, Date>> storesStarting{&notice_};

  // Bookkeeping.
  std::map<std::string, std::shared_ptr<Timeline>> timelines;
  std::map<std::string, std::stop_source> works;
  long long navigationSerial = 0;
  std::vector<PostPlayShaders::Job> shaderQueue;
  std::map<std::string, ClosingWatch> closingWatches;
  std::map<std::string, WindowlessWatch> windowlessWatches;
  bool checkingClosing = false;
  std::optional<BattleNetAgentLog::Report> agentLogs;
  Date agentLogsChecked = distantPast();
  bool scanningAgentLogs = false;
  std::set<Store> clientsBefore;
  std::map<std::string, ReadyCheck> readyChecks;
  Date macFactsCheckedAt = distantPast();
  ModelDiscovery::Cache discovery;
  const LibraryScanner& scanner() const { return *scanner_; }
  bool scanning = false;
  bool rescan = false;
  bool rescanFresh = false;
  // Changes of librarySources.file made on the main thread, so a scan can tell it read the
  // file before one of them.
  std::uint64_t libraryEdits = 0;
  long long serial = 0;
  bool publishingView = false;
  bool viewPending = false;
  // A game asked for before the library holds it (one just added, which joins at the next
  // scan): it becomes the selection when it arrives, unless another game is selected first.
  std::optional<std::string> pendingSelection;
  // Set at start-up when the player has games of their own: the first view's choice among
  // them becomes the selection, in place of the catalogue's front.
  bool adoptViewSelection = false;
  // How many view states were built, so a burst of changes can be seen to cost one.
  long long viewBuilds = 0;
  Date viewWorkedOutAt = distantPast();
  Date filesCheckedAt = distantPast();
  LibraryScanner::Sources librarySources;
  // The store's library that librarySources.file is a copy of, while it is known to be one.
  std::shared_ptr<const LibraryFile> librarySourcesFile;
  // The last change of the library that only took games out: the library generations it
  // went from and to, and the games that went. The view's next build keeps the other rows.
  struct LibraryRemoval {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::set<std::string> ids;
  };
  std::optional<LibraryRemoval> lastLibraryRemoval;

  static Date distantPast() { return Date{-63113904000.0}; }

  // Services made on first use.
  GameExits& exits();
  UIPreferences& uiPreferences();

  // State.
  void rebuildLibrary();
  // The library after the games `removed` left librarySources.file, the others kept as they
  // are when nothing else changed since the last build; else built whole.
  void rebuildLibraryAfterRemoval(const std::set<std::string>& removed);
  // The library brought up to date once a game's removal ran: `removed` holds what it took
  // from the store's library `before` to make `after`, when that is all that changed.
  void landRemoval(LibraryStore& store, const std::shared_ptr<const LibraryFile>& before,
                   const std::shared_ptr<const LibraryFile>& after,
                   const std::optional<std::set<std::string>>& removed);
  void withdrawStaleMetalFX(const std::vector<Game>& previous);
  // Puts `next` in the library's place and does what follows a new library.
  void publishLibrary(GameLibrary next);
  bool hasGameActivity() const;
  void scheduleViewUpdate();
  void feedActivityChanged(std::optional<ActivityItem> activity);
  void setView(ViewState state);

  // Start-up.
  void checkStoreFiles(const Date& date);
  void publishStoreFiles(bool engine, const std::set<Store>& bottles,
                         const std::set<Store>& clients);
  void refreshAfterActivation();
  struct TaskEnd {
    std::optional<std::string> title;
    std::optional<ActivityAction> action;
    // The work ran but not all of it as asked: this card takes the row's place and stays
    // until dismissed, where a finished row would say "Done" and go.
    std::optional<Issue> issue{};
    bool operator==(const TaskEnd&) const = default;
  };
  static TaskEnd readyText(Store store, bool showStore);

  // Poll loop and actions.
  void applySnapshot(const Processes::Snapshot& snapshot, long long cycle);
  void checkFilesIfDue(bool changed, long long cycle, const Date& now);
  Action action(const Game& game) const;
  bool hasBlockingActivity(const Game& game) const;
  TaskCenter::StoreLookup storeLookup() const;
  bool isRunning(const std::string& gameID) const { return running->games.contains(gameID); }
  void stopPolling();
  // No engine program runs and no game, store client, capture or shader run is starting or
  // waiting: the poll loop has nothing to follow.
  bool atRest() const;
  long long pollCycles() const { return pollCycles_; }
  // How long the poll loop waits after this cycle unless a game exits first.
  std::chrono::milliseconds pollWait() const;
  // Sends one tick per applied snapshot.
  void onPolled(std::function<void()> observer) { polled_.push_back(std::move(observer)); }

  // Library scan.
  void scanLibrary(bool fresh);

  // Debug logging.
  void setDebugPreset(std::optional<DebugPreset> preset);
  void syncDebugPlan();
  void debugSessionEnded(DebugLoggingPlan::SessionKind kind, const std::optional<Date>& startedAt);
  void countEndedStoreSessions();

  // Start-up checks.
  void startBackgroundChecks();
  // Publishes the browser the mainland-China sign-in can use; nothing in demo mode.
  void findChinaSignInBrowser();
  void refreshMacFacts(bool force);
  // From the first time a game's Game Mode facts are read on, they are probed again whenever
  // GameMode's daemon's name gets an owner or loses it, as the registration follows it.
  void watchGameModeFacts();
  void setProxyAutoDetect(bool on, Store store);
  bool proxyAutoDetect(Store store) const;

  // Upkeep, shaders after play.
  void pollUpkeep(const Date& now);
  void queueShaderPrep(const std::string& gameID, const Date& endedAt);
  void stepShaderQueue(const Date& now);
  void startShaderPrep(const PostPlayShaders::Job& job, const Date& now);
  void shaderPrepProgress(long long runSerial, const std::optional<std::string>& detail,
                          std::optional<double> fraction);
  void shaderPrepEnded(const PostPlayShaders::Job& job, long long runSerial,
                       const StoreClient::WarmUpResult& result);
  bool cancelShaderPrep(bool requeue);
  std::set<std::filesystem::path> dropShaderJobs(const BottleID& bottle);
  void stopShaderPrepAtQuit();

  // Closing and windowless watches.
  void checkGameWindows();
  void noteClosing(GameWindows::State state, const std::string& gameID,
                   ContinuousClock::time_point now);
  void noteWindowless(bool hasWindow, const std::string& gameID, SuspendingClock::time_point now);

  // Ready check.
  void runReadyCheck(const std::string& gameID, std::shared_ptr<Timeline> timeline);
  void applyReadyCheck(const ReadyCheck& check, const std::shared_ptr<Timeline>& timeline);
  void dismissReadyCheck();
  void quitBusyApp(const std::string& bundleID);
  std::optional<ReadyCheck> recentReadyCheck(const std::string& gameID, const Date& now) const;

  // Agent-log watch.
  void checkAgentLogs(const Date& now);
  void handleAgentLogReport(const BattleNetAgentLog::Report& report, const Date& now);
  bool battlenetRestartWouldHelp() const;

  // Navigation.
  void showSettings(SettingLink link);
  void showHelp(std::optional<std::string> topic, std::optional<std::string> query);
  void navigate(NavigationRequest::Target target);
  void navigationHandled(long long requestSerial);
  bool canOpen(const SettingLink& link) const;
  void performHelpAction(const HelpAction& action);

  // The one runtime every long action runs through.
  TaskRunner& runner() { return *runner_; }
  // Runs `fire` on the main thread once `delay` has passed, unless the model went first.
  void after(std::chrono::milliseconds delay, std::function<void()> fire);

  // Actions of later subsystems that the model already calls; they do the least for now.
  void select(const std::string& gameID);
  // The published snapshot, or a fresh unpublished build while the published one has no games.
  std::shared_ptr<const ViewState> currentView();
  const ModelPorts& ports() const { return setup_.ports; }
  const ModelSetup& setup() const { return setup_; }
  // Workers whose work has not ended; with an empty main queue, none means the model is idle.
  std::size_t busyWorkers() const;

  // Each section below belongs to one concern; its declarations are what the other
  // concerns call, and each concern adds its own members inside its section.

  // ---- Failures, recoveries and cancelling work; selection and the primary action;
  // stopping a game; keeping the machine awake.
  void fixIssue(const std::string& issueID);
  void dismissIssue(const std::string& issueID);
  void cancelWork(const std::string& key);
  void cancelAllWork();
  // Asks every task to stop and answers, on the main thread, whether none is left once they
  // ended or `within` passed; never waits on the main thread.
  void stopAllWork(std::chrono::milliseconds within, std::function<void(bool)> done);
  void waitForWorks(std::chrono::milliseconds left, ContinuousClock::time_point deadline,
                    std::function<void(bool)> done);
  // Work play's end starts that ends by itself: quitting a store's client after play (its
  // countdown), the shaders after play (queued or running) and the frame-rate share (while it
  // settles and is sent). No quit question names it, but an app without a window runs on
  // until it ends; its end is told as a change of the model.
  bool afterPlayWorkRuns() const;
  // Runs the recovery; `retry` is what "try again" kinds of recovery run.
  void recover(const Recovery& recovery, std::function<void()> retry);
  bool canRestart(Store store) const;
  void restartStore(Store store);
  void announceStoreRecoveries();
  // Posts the save-failure issue of library.json and of collections.json while their last
  // write failed, and clears it once one went through.
  void announceFailedSaves();
  Issue restoredFilesIssue(const std::vector<std::filesystem::path>& paths) const;
  // The issue of the app's own data files among the lost ones; none when no such file is lost.
  std::optional<Issue> lostFilesIssue(const std::vector<JSONStoreState::LostFile>& files) const;
  void perform(const PrimaryAction& action, const std::string& gameID);
  void cancelTask(const std::string& key);
  void resolveIssue(const std::string& issueID);
  void closePerformanceResult();
  void installUpdate();
  void remindLaterAboutUpdate();
  void skipUpdate();
  void checkForUpdates();
  void askUpdates(const std::function<void(UpdateController&)>& operation);
  // Asks the game to close and answers on the main thread.
  void stopGame(const std::string& gameID, std::function<void(StopResult)> done);
  void forceStop(const std::string& gameID);
  void showGame(const std::string& gameID);

  // What recoveries and primary actions hand over to; the model's own operations unless a
  // test sets others.
  std::shared_ptr<ActionTargets> actionTargets;
  // The update controller's choices.
  std::shared_ptr<UpdateController> updates = std::make_shared<UpdateControllerStandIn>();
  // Stops the feed scheduler's engine download, and lets it go on again; set where the app is
  // assembled.
  std::function<void()> stopFeedWork;
  std::function<void()> resumeFeedWork;
  // Closing and ending games' programs; the live engine and /proc unless a test sets others.
  std::shared_ptr<GameStopper> gameStopper;
  ActionTargets& targets();
  GameStopper& stopper();
  // ---- end of failures and the primary action.

  // ---- Starting a game and following running games.
  // A Steam game's launch options are read on a worker first (Steam's file can be tens of
  // megabytes); the start goes on on the main thread once they are in.
  void start(const Game& game);
  // Games whose launch options are being read for a press; a second press waits for it.
  std::set<std::string> launchOptionReads;
  // The launch task of the game ended; `error` is empty when it ended well.
  void launchEnded(const std::string& gameID, std::exception_ptr error, bool didntStart);
  void showLaunchStep(const std::string& gameID, const std::optional<std::string>& detail,
                      std::optional<double> fraction);
  void follow(const Processes::Snapshot& snapshot);
  // Forgets the stores opened for play whose client stopped, with no launch or start pending.
  void forgetClosedStores(const Date& now);
  bool isCountingPlay(const std::string& gameID) const;
  void forgetBottleSessionEngines(const BottleID& bottle);
  void finishPlayAtQuit();

  // What a launch of the game sees: whether it runs, whether its store's client runs (none
  // without a store or a known game), whether its store is starting for this launch.
  struct LaunchState {
    bool gameRunning = false;
    std::optional<bool> clientRunning;
    bool storeStarting = false;
    // The start command has ended and the last poll saw nothing of the start in the bottle.
    bool startLeftNothing = false;
    bool operator==(const LaunchState&) const = default;
  };
  // What starts a game in its bottle, directly or through its store's client; returns once
  // the start request went out. Tests put fakes in.
  using GameStarter = std::function<void(
      const Game&, const GameLibrary&, const std::filesystem::path& engine, const Preferences&,
      Timeline*, LaunchControl*, const ProgressCallback&, std::stop_token)>;
  struct GameStarters {
    GameStarter direct;
    GameStarter store;
    // How often a launch looks for the game's process.
    std::chrono::milliseconds pollEvery{1000};
    static GameStarters live();
  };
  static constexpr double closedAtStartSeconds = 20;
  static constexpr double lateStartSeconds = 600;
  // How long after a game was seen running its launch steps stay in openingWindows.
  static constexpr double windowGrace = 20;
  // No start time, or at least windowGrace since it.
  static bool windowGraceOver(const std::optional<Date>& since, const Date& now);

  // Which failure the missing-Windows-files check reads a launch log for; named: the error
  // itself named the files, so one missing file is enough.
  enum class WindowsFilesEvidence { ownProgramFailed, aProgramFailed, named };
  // Throws the missing-Windows-files error when the game's launch log, read up to the byte
  // budget, shows DLLs that are missing; runs on the launch's worker. Empty: nothing read.
  using WindowsFilesCheck =
      std::function<void(const Game&, WindowsFilesEvidence, std::int64_t budget)>;
  static constexpr double windowsFilesWatch = 20;
  static constexpr std::int64_t earlyLogBudget = 250'000;
  static constexpr std::int64_t logReadLimit = 1'000'000;

  GameStarters starters = GameStarters::live();
  WindowsFilesCheck checkWindowsFiles;
  MakeCaptureRecorder makeRecorder;
  std::shared_ptr<PlaytimeTracker> tracker;
  // Told whenever the set of played games may have changed (update checks wait for play).
  std::function<void()> playChanged;
  std::set<std::string> armedCaptures;
  std::map<std::string, std::shared_ptr<CaptureRecorder>> captures;
  // Games whose launch under way took their armed capture: armed again should the game
  // never run.
  std::set<std::string> launchArmings;
  std::map<std::string, std::shared_ptr<LaunchControl>> launchControls;
  std::set<std::string> windowsSeen;
  bool checkingWindows = false;
  Published<std::map<std::string, LaunchProgress>> openingWindows{&notice_};
  Published<std::optional<SessionEnd>> sessionEnd{&notice_};
  // The engine each game's session ran on, by game id.
  std::map<std::string, std::string> sessionEngines;
  // The game whose performance result is shown.
  Published<std::optional<std::string>> performanceResult{&notice_};
  bool prunedEngines = false;
  Date clientLogsTrimmedAt = distantPast();
  // Launch timelines pressed before this are an earlier run's; none before the start's checks.
  Date earlierRunsBefore = distantPast();
  // The first poll cycle was followed: a game that runs then was left running by an earlier
  // run, or started outside the app.
  bool followedOnce = false;

  static std::vector<LaunchProgress::Step> launchSteps(
      const Game& game, bool engineReady,
      LaunchProgress::WarmUp warmUp = LaunchProgress::WarmUp::runs);
  LaunchState launchState(const std::string& gameID) const;
  void markLaunchRequested(const std::string& gameID, const std::optional<Store>& openedStore);
  void showLaunchDetail(const std::string& gameID, const std::string& text);
  // A report of the launch with the step its sender named; the text is only shown.
  void showLaunchStep(const std::string& gameID, const LaunchProgress::Step& step,
                      const std::optional<std::string>& detail, std::optional<double> fraction);
  void dropLateStart(const std::string& gameID);
  // Ends the launch of a game whose start left nothing running before the game was seen, as
  // a game that closed right after starting; false when the game was seen after all.
  bool closedBeforeSeen(const std::string& gameID);
  void cancelLaunch(const std::string& gameID);
  void skipWarmUp(const std::string& gameID);
  void recordOnAllTimelines(Timeline::Step step);
  void noteSessionEngine(const std::string& gameID, const SessionPlan::Look& look);
  void forgetSessionEngine(const std::string& gameID);
  void beginRunSession(const std::string& gameID, const Date& now);
  void endRunSession(const std::string& gameID, const std::optional<Date>& started, const Date& now,
                     bool closedAtStart);
  void recordRun(const std::string& gameID, const std::optional<Date>& started, const Date& now,
                 bool closedAtStart, bool stopped);
  // Drops, once per poll, the launch steps of games past the window grace or no longer
  // running, and the notice of a play that ended SessionEnd::lifetime ago.
  void expireTransientNotices(const Date& now);
  // Keeps an ended launch's steps shown while its running game's window is awaited.
  void keepProgressUntilWindow(const std::string& gameID, const LaunchProgress& progress);
  void checkWindows();
  void trimClientLogs(const Date& now);

 private:
  // Whether a press of the game may start it now.
  bool mayStart(const Game& game) const;
  // The start past the launch options' check.
  void launch(const Game& game);
  void startedPlaying(const std::string& gameID, const Date& now);
  void takeApart(const std::string& gameID, const Date& now);
  // Takes up the launch timeline of a play an earlier run left running, so that its end or
  // stop is recorded there as that run would have.
  void takeUpLeftPlay(const std::string& gameID, const Date& now);
  // Drops the capture of a launch whose game never ran; an arming it took stays armed.
  void dropUnplayedCapture(const std::string& gameID);
  // Posts the gameClosedAtStart issue with its retry and the second look behind it.
  void postClosedAtStart(const std::string& gameID);
  void tellPlayChanged();

 public:
  // ---- end of starting and following.

  // ---- Store set-up and install; setting up and opening store clients.
  // Moves the game one step towards playing: sets its store up, installs it or starts it.
  void advance(const Game& game);
  // Through the library, aliases followed; nothing for an unknown game.
  void advance(const std::string& gameID);
  void install(const Game& game, bool force);
  // The key of the set-up task, or none when nothing was started.
  std::optional<std::string> setUp(Store store, const std::optional<Game>& game);
  // `then` runs on the main thread once the set-up finished well.
  std::optional<std::string> setUp(Store store, const std::optional<Game>& game,
                                   std::function<void()> then);
  void setUpStore(Store store);
  // False only for a demo model.
  bool openStore(Store store);
  // True only when it ended up opening the store and that was asked for.
  bool bringStoreToFront(Store store);
  bool isStoreStarting(Store store, const Date& now) const;
  // The player acts on the store: it is no longer one opened for play and a pending quit
  // of its client is called off.
  void keepStoreOpen(Store store);
  void markStoreStarting(Store store);
  // Releases the store's queued actions once its client shows up or its start ran out.
  void watchStoreStart(Store store);
  void activateStoreClient(Store store);
  void showStoreInstaller(Store store);
  // The client installer's window waits for the player, or no longer does.
  void showInstallerAction(Store store, bool waiting);
  bool setUpNeedsUnverifiedInstaller(Store store, bool clientPresent) const;
  void handOverToLaunch(const std::string& gameID, Store store);

  static constexpr double storeStartLimit = 90.0;

  Published<std::optional<InstallNotice>> installNotice{&notice_};
  // Forgets the published notice.
  void dismissInstallNotice();
  // Forgets the notice and installs its game without showing it again; a game that has left
  // the library is dropped. Nothing happens without a notice.
  void confirmInstallNotice();
  // Actions waiting until a store has started, in the order they were queued.
  std::map<Store, std::vector<std::function<void()>>> storeQueue;
  // Stores whose starting watch runs.
  std::set<Store> storeWaiter;
  // Stores whose client the app opened for a play, so it may quit them after it.
  std::set<Store> storesOpenedForPlay;
  StoreSteps storeSteps = StoreSteps::live();
  // ---- end of store set-up.

  // ---- The store queue and Steam launch settings; quitting and closing store clients.
  // Runs `then` now when none of `stores` is still starting, and answers false; otherwise
  // queues it behind the first that is, runs it once that store started, and answers true.
  bool waitForStores(const std::set<Store>& stores, std::function<void()> then);
  // Whether a launch of one of the store's games is in progress.
  bool launchWaiting(Store store) const;
  // The game of the store whose launch started first, if any.
  std::optional<std::string> launchWaitingGame(Store store) const;
  // The launch is of a game the library knows whose store is `store`.
  bool isLaunchOfStore(const std::string& gameID, Store store) const;
  // True when the game's Steam launch options (as read, none when unreadable) force a
  // renderer it must not use and this start was stopped with an issue; given once per game
  // and options text.
  bool checkSteamRenderer(const Game& game, const std::optional<std::string>& options);
  // The steamRendererOption issue's fix: fixSteamRenderer.
  void useDirectX11(const std::string& gameID);
  // Rewrites the options to DirectX 11 now, or after closing Steam when it runs and may be
  // restarted; nothing while Steam may not be restarted.
  void fixSteamRenderer(const std::string& gameID);
  void removeSteamRendererOption(const std::string& gameID);
  // DirectX 12 switches are no offence for the game.
  bool steamDirectX12Allowed(const Game& game) const;
  SteamLaunchOptions::Field steamLaunchOptionsField(const std::string& gameID) const;
  void setSteamLaunchOptions(const std::string& text, const std::string& gameID);
  void quitSteamForLaunchOptions();
  // The key of the closing task, or none when nothing was started.
  std::optional<std::string> closeStore(Store store, bool cancelPendingQuit, bool politely);
  void quitStore(Store store);
  // After a game of the store's bottle ended: when the player asked for it and nothing
  // needs the client, it is closed once a 30-second countdown ran out and nothing needs it
  // then either; keepStoreOpen calls the countdown off.
  void quitStoreAfterPlay(const std::string& gameID, bool closedAtStart);
  // Why the client stays open, or none when it may be quit.
  std::optional<std::string> storeQuitKeeps(Store store, bool closedAtStart) const;
  static constexpr std::chrono::seconds storeQuitCountdown{30};
  // The facts about the store now; with a look, its snapshot and Steam's downloads.
  StoreQuitAfterPlay::Facts storeQuitFacts(
      Store store, bool closedAtStart,
      const std::optional<StoreQuitAfterPlay::Look>& look = std::nullopt) const;
  // Calls off the store's countdown, or every store's without one.
  void cancelStoreQuit(std::optional<Store> store);
  // Turns quitting Steam after play on or off; off calls every countdown off.
  void setQuitStoreAfterPlay(bool on);
  // The countdown rows and the notes of countdowns that kept the client, earliest first.
  std::vector<ActivityItem> storeQuitRows() const;
  struct StoreQuitPending {
    std::uint64_t token = 0;
    ActivityItem row;
    // Posts the player's cancel of the row to the main thread.
    std::shared_ptr<void> onCancel;
  };
  struct StoreQuitEnded {
    ActivityItem row;
    std::uint64_t token = 0;
  };
  std::map<Store, StoreQuitPending> storeQuitPending;
  std::map<Store, StoreQuitEnded> storeQuitEnded;
  std::uint64_t storeQuitTokens = 0;
  void startStoreQuitCountdown(Store store, const std::string& gameTitle);
  void storeQuitTick(Store store, std::uint64_t token, const std::string& gameTitle,
                     std::int64_t remaining, std::stop_token stop);
  void storeQuitKeptByPlayer(Store store, std::uint64_t token);
  void finishStoreQuit(Store store, std::uint64_t token, const StoreQuitAfterPlay::Look& look);

  // How the closing work and the launch options reach the bottles; tests replace them.
  struct StoreQueueSeams {
    // Ends the bottle's Wine session; BottleSession::stop when empty.
    std::function<void(const Bottle&, const std::filesystem::path& engine, const Preferences&,
                       std::stop_token)>
        stopSession;
    // Asks the store's client to shut down; false when there was nothing to ask. Empty:
    // BottleSession::shutDownSteam.
    std::function<bool(const Bottle&, const std::filesystem::path& engine, const Preferences&,
                       std::stop_token)>
        requestClientExit;
    // The exit wait's pause and clock; empty: a continuous-clock wait that a stop ends.
    std::function<void(std::chrono::milliseconds, std::stop_token)> exitPause;
    std::function<ContinuousClock::time_point()> exitClock;
    // Reads a game's Steam launch options, off the main thread; set, every press reads
    // through it. Empty: SteamLaunchOptions::read, on a worker only when the file must be
    // parsed.
    std::function<std::optional<std::string>(std::int64_t appID,
                                             const std::filesystem::path& bottle)>
        readLaunchOptions;
    // Writes a game's Steam launch options; SteamLaunchOptions::write when empty.
    std::function<void(std::string_view options, std::int64_t appID,
                       const std::filesystem::path& bottle)>
        writeLaunchOptions;
  };
  StoreQueueSeams storeQueueSeams;
  // Renderer warnings given: the game id, "\n" and the whole launch-options text.
  std::set<std::string> rendererWarned;

  struct StoreCloseInputs {
    Store store;
    bool politely = false;
    // The engine whose Wine server ran the store's bottle when the task was made.
    std::optional<std::filesystem::path> engine;
    // The engine the app uses, for when no session ran.
    std::optional<std::filesystem::path> engineInUse;
    Preferences settings;
    StoreQueueSeams seams;
    std::weak_ptr<AppModel> model;
    // What the exit wait's snapshots are taken with.
    GameLibrary library;
    std::function<Processes::Snapshot(const GameLibrary&)> snapshot;
  };
  // After a close after play asked the client to shut down: up to 30 s for it to go.
  static void awaitStoreExit(const StoreCloseInputs& inputs, const Bottle& bottle,
                             const std::filesystem::path& engine, std::stop_token stop);
  // The work of the "Closing " task.
  static TaskEnd storeCloseWork(const StoreCloseInputs& inputs, std::stop_token stop);
  // Ends the bottle's Wine session while holding its gate; nothing without an engine or for
  // a bottle that is not ready. The stop's error is passed on.
  static void stopBottleUnderGate(const Bottle& bottle,
                                  const std::optional<std::filesystem::path>& engine,
                                  const Preferences& settings, const StoreQueueSeams& seams,
                                  std::stop_token stop);
  static constexpr std::chrono::seconds clientQuitLimit{30};
  // ---- end of the store queue.

  // ---- Library upkeep; game settings changes; game mods; Windows programs and the game
  // settings actions.
  // Changes library.json on the main thread; true when the file changed.
  bool editLibrary(const std::function<void(LibraryFile&)>& change);
  void learnFromPlay(const std::set<std::string>& running, const Date& now);
  void releaseMetalFX(const Game& game);
  void notifyChanged();

  // The upkeep after every discovery, in its fixed order: missing Steam libraries, then one
  // compatibility scan, the size check and the program icons.
  void afterDiscovery();
  void postMissingLibraryIssues(const std::vector<SteamDiscovery::Library>& libraries);
  void scanCompatibility(const LibraryFile& file, const std::vector<DiscoveredGame>& discovered,
                         const std::map<GameID, std::string>& programs);
  void checkSizes(const LibraryFile& file);
  void makeProgramIcons();
  void measureDiskUsage();
  // The program key a compatibility report of the entry must carry; none when unknown.
  static std::optional<std::string> compatKey(const LibraryEntry& entry,
                                              const DiscoveredGame* discovered,
                                              const std::map<GameID, std::string>& programs);
  static bool needsCompatScan(const LibraryEntry& entry, const std::optional<std::string>& key,
                              std::int64_t version);
  // Appends the names the entry lacks (without regard to case) and answers those.
  static std::vector<std::string> addProcessNames(const std::vector<std::string>& names,
                                                  const std::string& gameID, LibraryFile& file);

  // Game settings changes.
  GameSettingsSnapshot settingsFacts(const std::string& gameID);
  void setGameSetting(GameSettingKey key, const GameSettingValue& value, const std::string& gameID);
  void applyGameSettings(const GameSettingChanges& changes, const std::string& gameID);
  void turnOnMetalFXUpscaling(const std::string& gameID);
  void resetGameSettings(const std::string& gameID);
  static bool needsMetalFXConfirmation(GameSettingKey key, const GameSettingValue& value);
  struct MetalFXReleaseFacts {
    GameLibrary library;
    // MetalFX is on for the game again, or it runs or is being started.
    bool busy = false;
    std::optional<std::filesystem::path> engine;
  };
  MetalFXReleaseFacts metalFXReleaseFacts(const Game& game) const;
  void repointProgram(const std::string& gameID, const std::filesystem::path& program);
  void reportProgramFailure(const std::exception_ptr& error, const Game& game);

  // Game mods and the settings warm-up.
  std::optional<GameModsState> modsState(const std::string& gameID) const;
  void setMods(const std::optional<std::vector<std::string>>& names, const std::string& gameID);
  // Runs `done` on the main thread once the sheet's caches are warm.
  void warmSettingsFacts(const std::string& gameID, std::function<void()> done = {});

  // The game settings actions on a game's Windows environment.
  void chooseProgram(const std::string& gameID);
  void runChosenProgram(const std::filesystem::path& program, const Game& game);
  void openGameStore(const std::string& gameID);
  void showCDrive(const std::string& gameID);
  void revealInFinder(const std::string& gameID);
  void findSteamApp(const std::string& gameID);
  // What the game settings sheet is handed; none for a demo model.
  std::shared_ptr<GameSettingsActions> gameSettingsActions();

  // Per game id, the program key of the compatibility scan started during this run.
  std::map<std::string, std::string> compatScanning;
  // One batch of compatibility scans runs at a time; its reports land as one library edit.
  bool compatBatchRunning = false;
  // Set while a game plays or starts: the running batch stops before its next game.
  std::shared_ptr<std::atomic<bool>> compatHeld = std::make_shared<std::atomic<bool>>(false);
  // A batch takes at least this many games, else a quarter of the library, so a library of
  // any size is checked in a handful of edits and rescans.
  static constexpr std::size_t compatBatchFloor = 64;
  static constexpr std::size_t compatBatchShare = 4;
  std::optional<Date> lastSizeCheck;
  std::set<std::string> iconsMade;
  std::map<std::string, Date> learnChecks;
  std::set<std::string> learning;
  std::set<std::string> missingLibraryIssues;
  Published<std::optional<DiskUsage::Report>> diskUsage{&notice_};
  static constexpr double learnInterval = 15;
  static constexpr double sizeCheckInterval = 600;
  static constexpr std::int64_t metalFXConfirmation = 1;
  // Written together when several settings are applied at once.
  static const std::vector<GameSettingKey>& playerSettingKeys();
  std::shared_ptr<FilePicker> filePicker = std::make_shared<FilePickerStandIn>();
  // Empty seams are filled with the live work on first use.
  UpkeepSeams upkeep;
  // ---- end of library upkeep.

  // ---- Removing a game; bringing games over; the added-games bottle; add-game tasks,
  // hooks and the ready add-game service; adding a Steam game by id.
  void bringOver(const ImportCandidate& candidate);
  // Shows the item selected in its folder in the file manager, or opens the folder, off the
  // main thread; when nothing opened, a card says where it is until dismissed.
  void revealInFinder(const std::filesystem::path& path);
  void openInFileManager(const std::filesystem::path& folder);
  enum class Shown { selected, opened };
  // The card for an item the file manager didn't show: its name and folder, and Copy Path.
  static Issue notShownIssue(const std::filesystem::path& item, Shown shown);
  // Runs `show` off the main thread; when it answers that nothing opened, notShownIssue.
  void showThroughFileManager(std::function<bool()> show, const std::filesystem::path& item,
                              Shown shown);
  // The step under every route to the file manager: blocking (a few seconds at most), so
  // off the main thread; whether a file manager showed the items, or opened the folder.
  static bool revealNow(const std::vector<std::filesystem::path>& items);
  static bool openNow(const std::filesystem::path& folder);
  void locate(const std::string& gameID);

  // What an action a dialog or sheet waits for hands back, once, on the main thread: the
  // value, or the error (a cancellation the caller shows nothing for).
  template <class T>
  using Answer = std::function<void(std::optional<T> value, std::exception_ptr error)>;
  using Done = std::function<void(std::exception_ptr error)>;

  // Removing a game: the dialog shows the message of the error `done` hears. `confirmed` is
  // what the question the player answered found at the places it trashes (nothing else is
  // trashed); none only where no question was asked.
  void removeGame(const std::string& gameID, bool trashFolder, bool notInstalled, Done done,
                  std::optional<Removal::Confirmed> confirmed = std::nullopt);
  // What the game's removal question finds on the disk as it is formed: whether the folder is
  // offered to the Trash, and what is at each place a removal would trash. Reads the disk.
  static Removal::Asked removalAsked(const std::string& gameID);
  // The same looked at on a worker; `answer` hears it on the main thread, never once the
  // model is gone.
  void askRemoval(const std::string& gameID, std::function<void(Removal::Asked)> answer);
  bool canLeaveLibrary(const Game& game, bool scanned) const;
  // The finished removal's row when its saves were backed up before anything went.
  static std::string removedWithSavesTitle(const std::string& title);
  // The removal activity's key; throws the sentence the dialog shows when it can't start.
  std::string startRemovalActivity(const std::string& gameID, const std::string& title);

  // Bringing games over, and showing a game's program in the file manager.
  static std::string bringingOverTitle(const std::string& title);
  static TaskEnd broughtOverEnd(const std::string& title, const GameID& gameID, Store store);
  // Matches each id against a candidate's id, then its game id.
  void bringOver(const std::vector<std::string>& ids);
  void revealInFinder(const Game& game);

  // The engine folder to run the bottle's Windows programs with, setting the bottle up first
  // when it isn't yet.
  void prepareEnvironment(const BottleID& bottle, Answer<std::filesystem::path> answer);
  // The readiness check of one action; a missing Rosetta also leaves its issue.
  void requireReady(const Readiness::Action& action, Done done);
  // Whether the task under `key` ended well, once it ended.
  void awaitTask(const std::string& key, std::function<void(bool well)> then);

  // Runs add-game work on the calling worker as an activity the player can cancel; the
  // work's error comes back unchanged and leaves no issue. Throws the task centre's sentence
  // when engine work blocks it. The finished activity takes `doneTitle` when given, so it no
  // longer says the work is running.
  static void addGameTask(const std::weak_ptr<AppModel>& model, const std::string& title,
                          const std::function<void(std::stop_token)>& work,
                          std::stop_token stop = {},
                          std::optional<std::string> doneTitle = std::nullopt);

  // The add-game service and the actions the add-game flow gets.
  AddGameServiceLive& addGameService();
  // Runs a window's file or add-game work on one of the model's workers, which the model
  // stops and joins when it goes.
  void spawnWindowWork(std::function<void(std::stop_token)> work) { spawn(std::move(work)); }
  std::shared_ptr<AddGameServiceLive> makeAddGameService();
  AddGameActions addGameActions();
  void setSteamAppID(std::int64_t appID, const std::string& gameID);
  // The Windows games of a Steam store search, in the store's order.
  void steamGames(const std::string& term, Answer<std::vector<SteamGameResult>> answer);
  // The Steam apps whose names match a title, exact ones first, at most five; a failed
  // search answers none.
  void coverMatches(const std::string& title, Answer<std::vector<TitleMatch>> answer);

  // The game id a Steam app stands under in the library, added when missing.
  void addSteamGame(std::int64_t appID, Answer<std::string> answer);

  // Seams of adding games; stand-ins until the app sets them.
  std::shared_ptr<SteamStoreClient> steamStore;
  // The seams of the live add-game service made on first use; the model fills the ones
  // it owns (prepare, settings, imports) when they are empty.
  AddGameServiceLive::Seams addGameSeams;
  // How this concern changes library.json on the main thread; editLibrary when empty.
  std::function<bool(const std::function<void(LibraryFile&)>&)> libraryEditor;
  // Runs a removal plan; Removal::run when empty.
  std::function<void(const RemovalPlan&, const Removal::Context&, std::stop_token)> runRemovalPlan;
  // Finds a directly launched game's uninstaller in its bottle; the live lookup when empty.
  std::function<std::optional<Removal::Uninstaller>(const LibraryEntry&, const Bottle&,
                                                    const std::filesystem::path& engine,
                                                    const Preferences&, std::stop_token)>
      findUninstaller;
  // Brings a candidate over into the bottles folder; ImportSources::bringOver when empty.
  std::function<GameID(const ImportCandidate&, const ProgressCallback&, std::stop_token)>
      bringOverCopy;
  // Whether a copy from the first folder into the second can be a clone; the volumes'
  // own answer when empty.
  std::function<bool(const std::filesystem::path&, const std::filesystem::path&)> canCloneImport;
  // Sets a bottle up; the bottle's first setup under its gate when empty.
  std::function<void(const Bottle&, const std::filesystem::path& engine, const Preferences&,
                     const ProgressCallback&, std::stop_token)>
      prepareBottle;
  // prepareEnvironment, telling the key of the set-up task it started, so a caller that
  // stops waiting can cancel it.
  std::optional<std::string> prepareEnvironmentKeyed(const BottleID& bottle,
                                                     Answer<std::filesystem::path> answer);

 private:
  std::shared_ptr<AddGameServiceLive> addGameService_;
  bool editAddedLibrary(const std::function<void(LibraryFile&)>& change);

 public:
  // ---- end of adding games.

  // ---- Engine repair and engine info; clearing shaders; diagnostics export; the system
  // check and onboarding.
  void repairEngine();
  void refreshEngineInfo();
  void installRosetta();
  // A game, store client or busy bottle runs, or a launch is under way: the engine stays.
  bool isBusy() const;
  // Records the app's own engine release, just installed, as the engine choice.
  void useBaselineEngine(const EngineRelease& release);
  Published<EngineInfo> engineInfo{&notice_};
  // Counts refreshes of engineInfo, so only the newest one's answer is written.
  long long engineInfoRefreshes = 0;
  // What the repair reads and calls; tests replace parts of it.
  EngineRepairServices engineRepair = EngineRepairServices::live();

  // Clears the shader caches of a store's bottle and its games; `done` runs after it
  // ended well.
  void clearShaders(Store store, std::function<void()> done);
  // Where clearing shaders looks and what it calls.
  ShaderClearingServices shaderClearing = ShaderClearingServices::live();

  // Asks where to save the diagnostics archive, then collects it as a task.
  void exportDiagnostics();
  // Collects the archive as a task, then hands it with an e-mail about the issue to the
  // desktop.
  void emailSupport(const Issue& issue);
  void showLogs();
  DiagnosticsServices diagnostics = DiagnosticsServices::live();

  // Opens a web page in the browser or a "mailto:" draft in the mail program, off the main
  // thread, judged by the opener's answer: `taken` runs on the main thread only when a program
  // took the address; where none did, a card says so and gives the address (a mail's
  // recipient and draft) to copy. Nothing in a demo.
  void openAddress(const std::string& url, std::function<void()> taken = {});
  // The card for an address no program took.
  static Issue notOpenedIssue(const std::string& url);
  // Blocking and bounded: hands the address to the desktop's program for it and tells whether
  // one took it. The app sets its opener in; empty, none does.
  std::function<bool(const std::string& url)> addressOpener;

  // This computer's facts for onboarding and the system warnings.
  Published<std::optional<MacCheck>> mac{&notice_};
  void checkMac();
  SystemCheckProbe systemCheck = SystemCheckProbe::live();
  enum class RosettaPress { install, reopenPrompt };
  static std::string installingRosettaTitle();
  static RosettaPress rosettaPress(const std::vector<ActivityItem>& activities);
  // The retry kept when a task failed because x86_64 programs can't run yet.
  std::function<void()> afterRosetta;
  // What the wait for the translation layer sleeps and counts on.
  Clock* rosettaClock = &Clock::system();
  void finishOnboarding(const std::set<OnboardingSource>& chosen);
  void appDidBecomeActive();
  OnboardingServices onboardingServices = OnboardingServices::live();
  // ---- end of engine repair.
  // ---- Steam repair and the Support pane's facts (steam_repair.cpp).
  Published<SupportStatus> support{&notice_};
  SupportSeams supportSeams;
  // Why Steam can't be repaired now; none when it can.
  std::optional<std::string> steamRepairBlocker() const;
  void repairSteam();
  void refreshSupportStatus();
  void refreshCatalogRevision();
  // ---- Removing the app (app_model_removal.cpp).
  std::optional<OmbrelRemoval::Refusal> removalRefusal() const;
  OmbrelRemoval::PlanResult removalPlan(OmbrelRemoval::Choice choice) const;
  // The same made anywhere: the plan reads the disk, so it is made away from the main thread,
  // with the games as the model holds them now.
  std::function<OmbrelRemoval::PlanResult(OmbrelRemoval::Choice)> removalPlanner() const;
  // Install folders of library games outside the bottles folder; no removal touches them.
  std::vector<std::filesystem::path> removalGameFolders() const;
  static std::vector<std::filesystem::path> removalGameFolders(const GameLibrary& games);
  // Hears on the main thread why nothing was removed, or none when a removal already runs.
  // Once the removal goes ahead the process ends and `done` is never called.
  void removeApp(OmbrelRemoval::Choice choice,
                 std::function<void(std::optional<std::string>)> done);
  // With the save folders the player accepted to remove without a backup, and the plan the
  // player was shown: only what it found goes.
  void removeApp(OmbrelRemoval::Choice choice,
                 std::optional<SavesCenter::RemovalSaves> acceptedSaves,
                 std::function<void(std::optional<std::string>)> done,
                 std::optional<OmbrelRemoval::Plan> shown = std::nullopt);
  // Ends every bottle's Wine session; a failure is skipped.
  static void stopAllBottles(const Preferences& settings,
                             const std::optional<std::filesystem::path>& engineInUse,
                             const SupportSeams& seams);
  // Tasks or a feed activity are unfinished.
  bool removalBusy() const;
  // After a removal whose left items no file manager showed: a card for each says where it
  // is, and the process ends once the player has dismissed them all.
  // Those the player is told more of (`told`) get a card that says why.
  // `left` says each item that stayed, for the sheet the removal was confirmed in.
  void endAfterNotShown(const std::vector<std::filesystem::path>& stayed, std::function<void()> end,
                        const OmbrelRemoval::StayedWhy& told = {},
                        std::vector<std::string> left = {});
  // Ends the removed app's process now, when a removal left items and waits for the player.
  void endRemovedApp();
  // The cards still keeping the removed app's process, and its end.
  std::set<std::string> removalCardsLeft;
  std::function<void()> endAfterRemoval;
  // What a finished removal left where it was, a sentence each; empty until one did.
  std::vector<std::string> removalLeft;

  // ---- Tuning sessions; missing Windows files; frame-rate sharing; game page facts; live
  // frame sessions.
  // An issue's context with the title of the game it is raised for, while the library holds
  // that game, so each game's card names its own game.
  IssueContext namingGame(const std::string& gameID, IssueContext context = {}) const;
  // The issue naming a game's missing Windows files, when the error and its log show them.
  std::optional<Issue> windowsIssue(const std::exception_ptr& error, const IssueContext& context,
                                    const std::optional<std::string>& log);
  Issue windowsFilesIssue(const std::vector<std::string>& names, const IssueContext& context,
                          const std::optional<std::string>& log);
  void installComponent(const std::string& component, const std::string& gameID,
                        const std::optional<std::string>& issueID);
  // Before a change that could touch saves: the automatic backup of the games (every
  // installed game when empty), waited for at most `within` (no limit when absent). `done`
  // runs on the main thread when the backup ended or the time passed; a late or failed backup
  // leaves the saves centre's note and goes on. A stop ends the wait without a note.
  void backUpSavesBefore(SaveBackupReason reason, const std::set<GameID>& games = {},
                         std::optional<std::chrono::nanoseconds> within = std::chrono::seconds(60),
                         ProgressCallback report = {}, std::function<void()> done = {},
                         std::stop_token stop = {});
  void checkWindowsFilesAfterEarlyClose(const std::string& gameID, const std::string& issueID);
  // The components the model offers, and the install itself (a seam for tests).
  std::vector<WindowsComponent> windowsComponents = WindowsComponents::all();
  // The hosts whose installers count as Microsoft's when judging an offer.
  std::set<std::string> componentHosts = WindowsComponents::microsoftHosts();
  std::function<void(const WindowsComponent&, const Game&, const std::filesystem::path& engine,
                     const Preferences&, const Date& now, const ProgressCallback&, std::stop_token)>
      componentInstall;

  // Tuning sessions: arming lives in memory only.
  bool beginTuningSession(const Game& game, const std::filesystem::path& engine,
                          bool alsoPerformance, const Date& at);
  void finishTuningSession(const std::string& gameID, const std::optional<Date>& started,
                           const Date& ended,
                           const std::optional<std::filesystem::path>& capture = std::nullopt);
  void dropStaleTuningSessions();
  void discardTuningSessions();
  void setTuning(bool on, const std::string& gameID);
  std::optional<TuningSwitch> tuningSwitch(const Game& game) const;
  void revealTuningSession(const std::string& gameID);
  void dismissTuningSaved();
  std::optional<double> refreshRate(std::uint32_t display) const;
  std::set<std::string> armedTuning;
  std::map<std::string, TuningLive> tuningSessions;
  Published<std::optional<TuningSaved>> tuningSaved{&notice_};
  // Writes a finished session's folder; the stand-in until performance capture sets its own.
  std::shared_ptr<const TuningSessionWriter> tuningWriter = TuningSessionWriter::standIn();
  // The latest folder write, counted so tests can wait for it.
  long long tuningWrites = 0;

  // Frame-rate sharing around play.
  struct ShareCandidate {
    FrameRateShares::Session session;
    std::vector<std::string> exes;
    std::optional<Date> lastPlayed;
  };
  void beginFrameRateSession(const std::string& gameID, const Date& startedAt);
  void endFrameRateSession(const std::string& gameID, const Date& endedAt, bool closedAtStart);
  bool shareLastRun(const std::optional<LastRun>& run, const FrameRateShares::Session& session,
                    const Date& endedAt, const Date& now);
  void flushFrameRateShares(const Date& now, std::function<void()> done = {});
  // Shares of ended plays still settling or being sent; each end is told as a change.
  int frameRateSharesPending = 0;
  void frameRateShareEnded();
  void setShareFrameRates(bool on);
  std::map<std::string, PlayerFrameRateLine> playerFrameRateLines(
      const std::vector<GameItem>& games) const;
  // The sharing service and this machine's chip name; seams of the community service.
  std::shared_ptr<FrameRateShares> frameRates = std::make_shared<FrameRateSharesStandIn>();
  std::function<std::string()> chipName;
  std::function<std::optional<RunContext>(const Game&)> runContextOf;
  std::function<std::optional<LastRun>(const std::string& gameID,
                                       const std::vector<std::string>& exes,
                                       const std::optional<Date>& since)>
      readLastRun;

  // Game page facts: at most eight games' facts, the newest load of each game winning.
  void loadGamePage(const std::string& gameID, bool recordProgram = false);
  void reloadGamePages();
  void refreshGamePageAfterPlay(const std::string& gameID);
  void recordProgramStamp(const std::string& gameID);
  GamePageInput gamePageInput(const Game& game, bool recordProgram) const;
  void applyGamePage(GamePageFacts facts, std::int64_t ticket);
  static std::vector<std::string> exes(const Game& game);
  bool hasPlayed(const std::string& gameID) const;
  std::optional<Date> lastPlayed(const std::string& gameID) const;
  Published<std::map<std::string, GamePageFacts>> gamePages{&notice_};
  // Reads a page's facts off the main thread; GamePageReader::read when empty.
  std::function<GamePageFacts(const GamePageInput&)> readGamePage;

  // Live frame sessions and the feed activity mirror.
  std::vector<LiveFrames::Session> liveFrameSessions() const;
  std::optional<LiveFrames::Session> liveFrameSession(const std::string& gameID,
                                                      const Date& since) const;
  void mirrorFeedActivity(std::optional<ActivityItem> activity);
  // ---- end of tuning and play extras.

  // ---- Suggested player settings.
  // The offer of each row, by game id. Only rows whose ids are in `playable` (installed,
  // with Play as their main action) are considered; none for a demo model.
  std::map<std::string, PlayerSettingsOffer> playerSettingsOffers(
      const std::vector<GameItem>& rows, const std::set<std::string>& playable);
  // The same with the playable rows those among `rows` that are installed with Play.
  std::map<std::string, PlayerSettingsOffer> playerSettingsOffers(
      const std::vector<GameItem>& rows);
  // One row's offer, without the playable test.
  std::optional<PlayerSettingsOffer> playerSettingsOffer(
      const GameItem& row, const std::optional<PlayerSettingSuggestions>& suggestions);
  // The current offer of the game's row in the published view state.
  std::optional<PlayerSettingsOffer> playerSettingsOffer(const std::string& gameID);
  void usePlayerSettings(const std::string& gameID);
  void undoPlayerSettings(const std::string& gameID);
  void keepPlayerSettings(const std::string& gameID);
  void hidePlayerSettings(const std::string& gameID);
  // The store of used and hidden suggestions; an in-memory one is made on first use when
  // none was set.
  PlayerSettingsStore& playerSettings();
  std::shared_ptr<PlayerSettingsStore> playerSettingsStore;
  std::shared_ptr<const PlayerSettingsBoard> playerSettingsBoard =
      std::make_shared<FixedPlayerSettingsBoard>();
  // ---- end of suggested player settings.

  // ---- The end of play: engine notes, the battery tip, the run question, report logs and
  // run reports, saved choices.
  // The offer of the battery preset for the game started last, while it is shown.
  Published<std::optional<BatteryTip>> batteryTip{&notice_};
  // Per game id, the note on the engine of the current session.
  Published<std::map<std::string, std::string>> sessionEngineNotes{&notice_};
  struct EngineNotice {
    std::string title;
    std::optional<Store> store;
    std::string used;
    std::string requested;
    bool clientOpen = false;
  };
  void postEngineNote(const std::string& gameID, const std::string& used,
                      const std::string& requested, bool clientOpen);
  static std::string sharedEngineNotice(const EngineNotice& notice);
  // Hyphens become non-breaking, so a version is never split across lines.
  static std::string engineLabel(const std::string& name);
  // The known release's title for the version; the version itself when none matches.
  static std::string engineTitle(
      const std::string& version,
      const std::optional<std::vector<EngineRelease>>& releases = std::nullopt);
  void forgetSessionEngines(Store store);

  void offerBatteryTip(const Game& game, bool onBattery);
  void useBatteryPreset(const std::string& gameID);
  void dismissBatteryTip(const std::string& gameID);
  // At the end of the game's play: a tip shown for it is gone for good.
  void retireBatteryTip(const std::string& gameID);

  std::optional<RunQuestion> offeredRunQuestion(const std::string& gameID);
  std::optional<RunQuestion> recentSessionQuestion(const std::string& gameID);
  std::optional<RunContext> runContext(const std::string& gameID);
  // What changed since a game last ran well: the engine and setting lines now, the report
  // over them, the setting lines a logged play had, a fix and hiding a report.
  RunChangesNow runChangesNow(const std::string& gameID) const;
  std::optional<RunChangesReport> runChanges(const std::string& gameID,
                                             const std::vector<LastRun>& history) const;
  // What changed before a start of the game that has just failed; `done` hears it on the main
  // thread once the start's file facts are measured on a worker, unless `stop` was asked.
  void failedStartChanges(const std::string& gameID, const std::vector<LastRun>& history,
                          std::stop_token stop,
                          std::function<void(std::optional<RunChangesReport>)> done);
  std::optional<std::vector<std::string>> loggedSettingsEndedNear(const std::string& gameID,
                                                                  const Date& near) const;
  std::optional<std::vector<std::string>> loggedSettingsAt(const std::string& gameID,
                                                           const Date& at) const;
  void applyRunFix(const RunFix& fix, const std::string& gameID);
  void dismissRunChanges(const RunChangesReport& report);
  // The app's version for reports: "<version> (<build>)", as the diagnostics give it.
  std::string reportAppVersion() const;

  // Report logs.
  bool canAttachLogs(const std::string& gameID) const;
  std::optional<ReportLogs::Sources> reportLogSources(const std::string& gameID) const;
  std::shared_ptr<ReportLogsTask> holdReportLogs(const std::string& gameID, const UUID& reportID);
  // Answers on the main thread with the preview folder, or none.
  void previewReportLogs(const std::string& gameID, const UUID& reportID,
                         std::function<void(std::optional<std::filesystem::path>)> done);
  void showReportLogs(const std::string& gameID, const UUID& reportID);
  std::filesystem::path reportLogsPreviewFolder() const;
  void removeReportLogsPreview();
  struct ReportLogsPreview {
    UUID id;
    std::string gameID;
    bool operator==(const ReportLogsPreview&) const = default;
  };
  std::map<std::string, ReportLogs::Hold> reportLogHolds;
  std::optional<ReportLogsPreview> reportLogsPreview;
  // Reads, masks and zips off the main thread; the live package when empty.
  std::function<std::optional<ReportLogs::Package>(const ReportLogs::Sources&,
                                                   const std::string& appVersion)>
      makeReportLogs;
  // Whose names the live package masks: this computer's unless a test plants a host.
  ReportLogs::Machine reportLogMachine;
  // Shows a folder in the file manager.
  std::function<void(const std::filesystem::path&)> revealFolder;

  // Run reports.
  enum class RunReportUndo { question, window };
  std::optional<RunReport> report(const std::string& gameID, RunVerdict verdict,
                                  const std::string& note = {}, const UUID& id = UUID::random(),
                                  std::optional<RunReportUndo> undo = std::nullopt,
                                  bool usesLastSession = false, bool withLogs = false);
  std::optional<RunReport> recordReport(const std::string& gameID, RunVerdict verdict,
                                        const std::string& note, const UUID& id,
                                        bool usesLastSession, bool withLogs = false);
  std::optional<RunReport> answerRunQuestion(
      const std::string& gameID, RunVerdict verdict,
      std::optional<RunReportUndo> undo = RunReportUndo::question);
  std::optional<RunReport> undoReport(const UUID& id);
  void sendReport(const UUID& id, bool updatingThanks);
  // Sends the reports that wait for the list; `done` runs on the main thread at the end.
  void refreshReports(std::function<void()> done = {});
  bool canShareReport(const std::string& gameID) const;
  std::optional<RunReport> lastReport(const std::string& gameID) const;
  void dismissRunQuestion(const std::string& gameID);
  void unhideSuggestions(const std::string& gameID);
  // Ends every undo wait without sending; the reports go with the next refresh.
  void cancelUndoWaits();
  std::shared_ptr<PlayerReports> reportList = std::make_shared<PlayerReportsStandIn>();
  std::map<std::string, std::stop_source> undoWaits;

  // Saved choices.
  enum class SavedChoice { settings, engineChoice, library, collections, preferences };
  static std::string savedChoiceRawValue(SavedChoice choice);
  static std::string issueID(SavedChoice choice);
  void saveSettings(const std::filesystem::path& file, const std::filesystem::path& root);
  void saveEngineChoice(const std::shared_ptr<FeedState>& state, FeedState::Change change);
  void clearEngineChoice(std::shared_ptr<FeedState> state = nullptr);
  void clearSaveFailure(SavedChoice choice);
  static Issue saveFailureIssue(SavedChoice choice, const std::exception_ptr& error,
                                const std::filesystem::path& root);
  // ---- end of the end of play.

  // ---- The view state.
  // The game rows of the last build with what each was made from.
  GameRowCache viewRows;
  // Counts the library's changes, so a build over the same library compares no games.
  std::uint64_t libraryGeneration() const { return libraryGeneration_; }
  // Counts the model's change notices, so a build after none reads no game's inputs.
  std::uint64_t noticeCount() const { return notices_; }
  // The sign-in browser of the mainland-China Battle.net; none when no browser is set.
  Published<std::optional<ChinaSignInBrowser>> chinaSignInBrowser{&notice_};
  // The note on the mainland-China Battle.net row: which browser its sign-in opens in, or
  // that it needs one.
  static std::optional<std::string> chinaSignInNote(
      const std::optional<ChinaSignInBrowser>& browser);
  // The Battle.net editions and stores offered (core/store_choice.h).
  std::optional<std::string> macRegion = StoreChoice::currentRegion();
  bool chinaOffered = StoreChoice::chinaOfferedByDefault;
  std::set<Store> addedStoresOffered = StoreChoice::defaultAddedStores();
  Published<StoreChoice> storeChoice{&notice_};
  StoreChoiceState storeChoiceState() const;
  // A settings row ticks or unticks one edition; the last one listed stays.
  void setBattlenetRegion(BattlenetRegion region, bool shown);
  // Onboarding's sources: added to the saved choice, never taking one away.
  void chooseBattlenetRegions(const std::set<BattlenetRegion>& regions);
  // The rows of store quits pending or just ended.
  std::vector<ActivityItem> storeQuitActivities() const { return storeQuitRows(); }
  // The row of the post-play shader preparation running or just finished.
  std::optional<ActivityItem> shaderPrepActivity() const {
    if (!shaderPrep.get()) return std::nullopt;
    return shaderPrep.get()->activityItem();
  }
  // The stores the library shows, in order.
  std::vector<Store> viewStores() const { return shownStores(); }
  // The add-game service when a window made it; a build never makes it, as a service that
  // was never made has scanned no folder.
  const AddGameServiceLive* madeAddGameService() const { return addGameService_.get(); }
  // ---- end of the view state.

 private:
  void makeRunner();
  void initLive();
  void initDemo(const DemoRun::Scene& scene);
  void installObservers();
  void settingsChanged(const Preferences& old);
  void trace(const std::string& step) const;
  void pollOnce(long long cycle);
  void waitForExits(long long cycle);
  // Ends the poll's rest wait once something starts.
  void wakeFromRest();
  void finishScan(ModelDiscovery::Result result, LibraryScanner::Found found,
                  std::uint64_t editsAtStart);
  ViewState buildView();
  std::vector<TuningProfile> profiles() const;
  std::vector<Store> shownStores() const;
  std::optional<std::string> engineVersion() const;
  std::optional<std::filesystem::path> engineFolder() const;
  std::set<std::string> engineFeatures() const;
  // Runs blocking work on a worker that the model stops and joins when it goes.
  void spawn(std::function<void(std::stop_token)> work);
  void post(std::function<void(AppModel&)> work);
  void assertMain() const;

  ModelSetup setup_;
  std::shared_ptr<TaskRunner> runner_;
  std::function<void()> notice_;
  std::vector<std::function<void()>> changeObservers_;
  std::vector<std::function<void()>> polled_;
  Published<Preferences> settings_{&notice_};
  std::shared_ptr<LibraryScanner> scanner_;
  std::unique_ptr<GameExits> exits_;
  // Reads the process table for the poll, made with the first cycle.
  std::unique_ptr<SerialQueue> pollWorker_;
  // Runs the library scans, one at a time, made with the first: the files check of a resting
  // cycle starts no thread. Apart from the poll's, so a long scan never holds a cycle back.
  std::unique_ptr<SerialQueue> scanWorker_;
  // Scans handed to it whose work has not ended; busy workers too.
  std::atomic<std::size_t> scansUnderWay_{0};
  std::shared_ptr<UIPreferences> uiPreferences_;
  bool polling_ = false;
  // A rest wait is in progress.
  bool resting_ = false;
  long long pollCycles_ = 0;
  // The library the poll's snapshots read, copied once per published library rather than
  // once per cycle; dropped whenever the library is published.
  std::shared_ptr<const GameLibrary> polledLibrary_;
  std::uint64_t libraryGeneration_ = 0;
  std::uint64_t notices_ = 0;
  // The scanner's number for the sources `librarySources` holds; -1 once an edit changed them.
  std::int64_t scanTaken_ = -1;
  // What the last library build read besides librarySources, and the library's change count
  // after it: a removal takes the other games from that library while these are unchanged.
  struct LibraryBuilt {
    std::uint64_t changes = 0;
    std::vector<TuningProfile> profiles;
    Preferences preferences;
    std::vector<Store> shownStores;
  };
  std::optional<LibraryBuilt> libraryBuilt_;
  // The library whose games were last looked at for program icons.
  std::optional<std::uint64_t> iconsLookedAt_;
  long long shaderRunSerial_ = 0;
  long long macProbeSerial_ = 0;
  bool gameModeWatchStarted_ = false;
  // The watch of GameMode's daemon's name, held for the model's life.
  std::shared_ptr<void> gameModeWatch_;
  // Guards workers_.
  mutable std::mutex workersLock_;
  std::vector<std::jthread> workers_;
  std::vector<std::shared_ptr<std::atomic<bool>>> workerDone_;
};

}  // namespace ombrel
