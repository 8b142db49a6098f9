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
#include "base/main_queue.h"
#include "core/game_library.h"
#include "core/preferences.h"
#include "core/store.h"
#include "launch/game_windows.h"
#include "launch/processes.h"
#include "library/library_scanner.h"
#include "model/debug_logging_plan.h"
#include "model/diagnostics_export.h"
#include "model/discovery.h"
#include "model/engine_info.h"
#include "model/engine_repair.h"
#include "model/game_exits.h"
#include "model/navigation.h"
#include "model/onboarding.h"
#include "model/ports/app_events.h"
#include "model/ports/art.h"
#include "model/ports/issue_catalog.h"
#include "model/ports/library_window.h"
#include "model/ports/mac_facts.h"
#include "model/ports/notifier.h"
#include "model/ports/play_session.h"
#include "model/ports/run_reports.h"
#include "model/ports/saves_center.h"
#include "model/ports/ui_preferences.h"
#include "model/ports/vote_model.h"
#include "model/post_play_shaders.h"
#include "model/process_signals.h"
#include "model/published.h"
#include "model/ready_check.h"
#include "model/shader_clearing.h"
#include "model/system_check.h"
#include "model/task_center.h"
#include "model/view/launch_progress.h"
#include "model/view/primary_action.h"
#include "model/view/view_state.h"
#include "stores/battlenet_agent_log.h"
#include "stores/shader_warm_up.h"

namespace ombrel {

class Timeline;
class TaskRunner;

// The services of later subsystems the model calls, each with its stand-in by default.
struct ModelPorts {
  std::shared_ptr<PlaySessionServices> playSession = std::make_shared<PlaySessionStandIn>();
  std::shared_ptr<SavesCenter> saves = std::make_shared<SavesCenterStandIn>();
  std::shared_ptr<RunReportCenter> runReports = std::make_shared<RunReportCenterStandIn>();
  std::shared_ptr<UIPreferences> uiPreferences = std::make_shared<UIPreferencesStandIn>();
  std::shared_ptr<Notifier> notifier = std::make_shared<NotifierStandIn>();
  std::shared_ptr<VoteModel> vote = std::make_shared<VoteModelStandIn>();
  std::shared_ptr<LibraryWindow> libraryWindow = std::make_shared<LibraryWindowStandIn>();
  std::shared_ptr<AppEvents> events = std::make_shared<AppEventsStandIn>();
  std::shared_ptr<IssueCatalog> issues = std::make_shared<IssueCatalogStandIn>();
  std::shared_ptr<MacFactsProbe> macFacts = std::make_shared<LiveMacFactsProbe>();
  std::shared_ptr<ArtResolver> art = std::make_shared<ArtResolverStandIn>();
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
  // Ends a busy application the ready check named.
  std::function<bool(const ProcessIdentity&)> terminate;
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
  // The poll loop's waits after a cycle, with and without a running game.
  std::chrono::milliseconds busyWait{5000};
  std::chrono::milliseconds idleWait{2000};
  bool startPolling = true;
  // Told the name of each start-up step as it runs.
  std::function<void(const std::string&)> trace;
  // Calls `fire` on the main thread once `delay` has passed; empty: a worker of the model
  // sleeps and posts.
  std::function<void(std::chrono::milliseconds delay, std::function<void()> fire)> timer;
};

// The active demo scene: OMBREL_SCENE names it; a live scene runs the live model.
struct DemoScene {
  std::string name;
  bool live = false;
  ViewState state;
  // OMBREL_SCENE, or none when it is empty or unset. No scene of its own is built yet, so
  // every named scene shows the empty state; "live" runs the live model.
  static std::optional<DemoScene> current();
};

class AppModel : public std::enable_shared_from_this<AppModel> {
 public:
  enum class ActionKind { setUp, install, play, playing, busy, unavailable };
  struct Action {
    ActionKind kind;
    std::optional<Store> store;  // for setUp
    bool operator==(const Action&) const = default;
  };

  // The live model unless a non-live demo scene is asked for.
  static std::shared_ptr<AppModel> make(ModelSetup setup);
  static std::shared_ptr<AppModel> makeLive(ModelSetup setup);
  static std::shared_ptr<AppModel> makeDemo(ModelSetup setup, const DemoScene& scene);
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
  Published<ViewState> view{&notice_};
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
  Published<UpdateBadge> updateBadge{&notice_, UpdateBadge::none};
  Published<std::optional<ActivityItem>> feedActivity{&notice_};
  Published<std::vector<ImportCandidate>> importCandidates{&notice_};
  Published<std::optional<RunQuestion>> runQuestion{&notice_};
  Published<std::optional<ReadyCheck>> readyCheck{&notice_};
  Published<std::map<std::string, Date>> closing{&notice_};
  Published<std::map<std::string, Date>> windowless{&notice_};
  Published<std::optional<DebugLoggingPlan>> debugPlan{&notice_};
  Published<bool> macFindsProxy{&notice_, false};
  Published<std::optional<VoiceMicStatus>> micStatus{&notice_};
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
  bool scanning = false;
  bool rescan = false;
  bool rescanFresh = false;
  long long serial = 0;
  bool publishingView = false;
  bool viewPending = false;
  // How many view states were built, so a burst of changes can be seen to cost one.
  long long viewBuilds = 0;
  Date viewWorkedOutAt = distantPast();
  Date filesCheckedAt = distantPast();
  LibraryScanner::Sources librarySources;

  static Date distantPast() { return Date{-63113904000.0}; }

  // Services made on first use.
  GameExits& exits();
  UIPreferences& uiPreferences();

  // State (14.101).
  void rebuildLibrary();
  void withdrawStaleMetalFX(const std::vector<Game>& previous);
  bool hasGameActivity() const;
  void scheduleViewUpdate();
  void feedActivityChanged(std::optional<ActivityItem> activity);
  void setView(ViewState state);

  // Start-up (14.102).
  void checkStoreFiles(const Date& date);
  void publishStoreFiles(bool engine, const std::set<Store>& bottles,
                         const std::set<Store>& clients);
  void refreshAfterActivation();
  struct TaskEnd {
    std::optional<std::string> title;
    std::optional<ActivityAction> action;
    bool operator==(const TaskEnd&) const = default;
  };
  static TaskEnd readyText(Store store, bool showStore);

  // Poll loop and actions (14.103).
  void applySnapshot(const Processes::Snapshot& snapshot, long long cycle);
  void checkFilesIfDue(bool changed, long long cycle, const Date& now);
  Action action(const Game& game) const;
  bool hasBlockingActivity(const Game& game) const;
  TaskCenter::StoreLookup storeLookup() const;
  bool isRunning(const std::string& gameID) const { return running->games.contains(gameID); }
  void stopPolling();
  long long pollCycles() const { return pollCycles_; }
  // Sends one tick per applied snapshot.
  void onPolled(std::function<void()> observer) { polled_.push_back(std::move(observer)); }

  // Library scan (14.110).
  void scanLibrary(bool fresh);

  // Debug logging (14.109).
  void setDebugPreset(std::optional<DebugPreset> preset);
  void syncDebugPlan();
  void debugSessionEnded(DebugLoggingPlan::SessionKind kind, const std::optional<Date>& startedAt);
  void countEndedStoreSessions();

  // Start-up checks (14.113).
  void startBackgroundChecks();
  void refreshMacFacts(bool force);
  void setProxyAutoDetect(bool on, Store store);
  bool proxyAutoDetect(Store store) const;

  // Upkeep, shaders after play (14.106).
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

  // Closing and windowless watches (14.107).
  void checkGameWindows();
  void noteClosing(GameWindows::State state, const std::string& gameID,
                   ContinuousClock::time_point now);
  void noteWindowless(bool hasWindow, const std::string& gameID, SuspendingClock::time_point now);

  // Ready check (14.108).
  void runReadyCheck(const std::string& gameID, std::shared_ptr<Timeline> timeline);
  void applyReadyCheck(const ReadyCheck& check, const std::shared_ptr<Timeline>& timeline);
  void dismissReadyCheck();
  void quitBusyApp(const std::string& bundleID);
  std::optional<ReadyCheck> recentReadyCheck(const std::string& gameID, const Date& now) const;

  // Agent-log watch (14.112).
  void checkAgentLogs(const Date& now);
  void handleAgentLogReport(const BattleNetAgentLog::Report& report, const Date& now);
  bool battlenetRestartWouldHelp() const;

  // Navigation (14.114).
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
  const ViewState& currentView();
  const ModelPorts& ports() const { return setup_.ports; }
  const ModelSetup& setup() const { return setup_; }


  // Each section below belongs to one concern; its declarations are what the other
  // concerns call, and each concern adds its own members inside its section.

  // ---- Failures, recoveries and cancelling work; selection and the primary action;
  // stopping a game; keeping the machine awake.
  void fixIssue(const std::string& issueID);
  void dismissIssue(const std::string& issueID);
  void cancelWork(const std::string& key);
  void stopAllWork(std::chrono::milliseconds within, std::function<void(bool)> done);
  bool canRestart(Store store) const;
  void announceStoreRecoveries();
  void perform(const PrimaryAction& action, const std::string& gameID);
  // Holds the machine awake while any game plays: called at each play's start and end.
  void keepAwake(const std::string& gameID, bool playing);
  // ---- end of failures and the primary action.

  // ---- Starting a game and following running games.
  void start(const Game& game);
  // The launch task of the game ended; `error` is empty when it ended well.
  void launchEnded(const std::string& gameID, std::exception_ptr error, bool didntStart);
  void showLaunchStep(const std::string& gameID, const std::optional<std::string>& detail,
                      std::optional<double> fraction);
  void follow(const Processes::Snapshot& snapshot);
  bool isCountingPlay(const std::string& gameID) const;
  void forgetBottleSessionEngines(const BottleID& bottle);
  void finishPlayAtQuit();
  // ---- end of starting and following.

  // ---- Store set-up and install; setting up and opening store clients.
  void advance(const Game& game);
  void install(const Game& game, bool force);
  // The key of the set-up task, or none when nothing was started.
  std::optional<std::string> setUp(Store store, const std::optional<Game>& game);
  void setUpStore(Store store);
  std::optional<std::string> openStore(Store store);
  void bringStoreToFront(Store store);
  bool isStoreStarting(Store store, const Date& now) const;
  void keepStoreOpen(Store store);
  // ---- end of store set-up.

  // ---- The store queue and Steam launch settings; quitting and closing store clients.
  // Runs `then` once none of `stores` is still starting.
  void waitForStores(const std::set<Store>& stores, std::function<void()> then);
  bool launchWaiting(Store store) const;
  void checkSteamRenderer(const Game& game);
  void useDirectX11(const std::string& gameID);
  // The key of the closing task, or none when nothing was started.
  std::optional<std::string> closeStore(Store store, bool cancelPendingQuit, bool politely);
  void quitStore(Store store);
  void quitStoreAfterPlay(Store store, bool closedAtStart);
  // ---- end of the store queue.

  // ---- Library upkeep; game settings changes; game mods; Windows programs and the game
  // settings actions.
  // Changes library.json on the main thread; true when the file changed.
  bool editLibrary(const std::function<void(LibraryFile&)>& change);
  void learnFromPlay(const std::set<std::string>& running, const Date& now);
  void releaseMetalFX(const Game& game);
  void notifyChanged();
  // ---- end of library upkeep.

  // ---- Removing a game; bringing games over; the added-games bottle; add-game tasks,
  // hooks and the ready add-game service; adding a Steam game by id.
  void bringOver(const ImportCandidate& candidate);
  void revealInFinder(const std::filesystem::path& path);
  void locate(const std::string& gameID);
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
  void showLogs();
  DiagnosticsServices diagnostics = DiagnosticsServices::live();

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

  // ---- Tuning sessions; missing Windows files; frame-rate sharing; game page facts; live
  // frame sessions.
  // The issue naming a game's missing Windows files, when the error and its log show them.
  std::optional<Issue> windowsIssue(const std::exception_ptr& error, const IssueContext& context,
                                    const std::optional<std::string>& log);
  void installComponent(const std::string& component, const std::string& gameID,
                        const std::optional<std::string>& issueID);
  void checkWindowsFilesAfterEarlyClose(const std::string& gameID, const std::string& issueID);
  void beginTuningSession(const Game& game, const std::filesystem::path& engine,
                          bool alsoPerformance, const Date& at);
  void finishTuningSession(const std::string& gameID, const Date& started, const Date& ended);
  void dropStaleTuningSessions();
  void discardTuningSessions();
  void beginFrameRateSession(const std::string& gameID, const Date& startedAt);
  void endFrameRateSession(const std::string& gameID, const Date& endedAt, bool closedAtStart);
  void refreshGamePageAfterPlay(const std::string& gameID);
  void recordProgramStamp(const std::string& gameID);
  // ---- end of tuning and play extras.

 private:
  void makeRunner();
  void initLive();
  void initDemo(const DemoScene& scene);
  void installObservers();
  void settingsChanged(const Preferences& old);
  void trace(const std::string& step) const;
  void pollOnce(long long cycle);
  void waitForExits(long long cycle);
  void finishScan(ModelDiscovery::Result result, LibraryScanner::Sources sources);
  ViewState buildView() const;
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
  std::shared_ptr<UIPreferences> uiPreferences_;
  bool polling_ = false;
  long long pollCycles_ = 0;
  long long shaderRunSerial_ = 0;
  long long macProbeSerial_ = 0;
  // Guards workers_.
  std::mutex workersLock_;
  std::vector<std::jthread> workers_;
  std::vector<std::shared_ptr<std::atomic<bool>>> workerDone_;
};

}  // namespace ombrel
