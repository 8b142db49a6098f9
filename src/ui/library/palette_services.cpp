/*
 * Connects the command palette to the model, the menus, the window's state and the app's services.
 * fillFrom puts closures into the slots that are still empty, paletteContext asks such closures
 * which rows can be offered, and WindowPaletteTargets carries out a chosen row. The targets keep
 * their own copy of the services, so slots have to be filled before the targets are made.
 * Favourites, pages and sheets go to the window's state instead of a closure.
 */
#include "ui/library/palette_services.h"

#include <utility>

#include "base/brand.h"
#include "base/unicode.h"
#include "library/library_collections.h"
#include "model/app_model.h"
#include "model/library_command.h"
#include "model/ports/settings_router.h"
#include "model/view/engine_sources.h"
#include "model/view/game_settings_snapshot.h"
#include "model/view/view_state.h"
#include "ui/kit/alert_presenter.h"
#include "ui/kit/menu_actions.h"
#include "ui/library/library_ui_state.h"

namespace ombrel {

namespace {

// Calling an empty std::function throws, so an unset fact is answered as false without a call;
// listed() does the same with an empty value.
bool holds(const std::function<bool()>& fact) { return fact && fact(); }

template <class T>
T listed(const std::function<T()>& fact) {
  return fact ? fact() : T{};
}

}  // namespace

// Slots already set are kept, so closures put in beforehand win over the model's. A null model
// leaves all slots as they were, the three menu ones included.
void PaletteServices::fillFrom(const std::shared_ptr<AppModel>& model,
                               std::shared_ptr<MenuActions> menus) {
  if (!model) return;
  const std::weak_ptr<AppModel> weak = model;
  // Wraps an operation that returns nothing. Each stored closure has its own copy of the weak
  // pointer, because it outlives this call. The locked pointer keeps the model alive until the
  // operation returns; once the model is gone, the closure does nothing.
  const auto bind = [&weak](auto& slot, auto call) {
    if (slot) return;
    slot = [weak, call](auto&&... arguments) {
      if (const std::shared_ptr<AppModel> held = weak.lock())
        call(*held, std::forward<decltype(arguments)>(arguments)...);
    };
  };
  bind(perform, [](AppModel& m, const PrimaryAction& action, const std::string& id) {
    m.perform(action, id);
  });
  bind(select, [](AppModel& m, const std::string& id) { m.select(id); });
  bind(showHelp, [](AppModel& m) { m.showHelp(std::nullopt, std::nullopt); });
  bind(exportDiagnostics, [](AppModel& m) { m.exportDiagnostics(); });
  bind(showLogs, [](AppModel& m) { m.showLogs(); });
  bind(checkForUpdates, [](AppModel& m) { m.checkForUpdates(); });
  bind(revealInFinder, [](AppModel& m, const std::string& id) { m.revealInFinder(id); });
  bind(addShortcut, [](AppModel& m, const std::string& id) { m.ports().shortcuts->add(id); });
  bind(removeShortcut,
       [](AppModel& m, const std::string& id) { m.ports().shortcuts->remove(id); });
  // The facts from here on must return a value even when the model is gone, which bind's closures
  // can't do, so each is written out.
  if (!votingAvailable) {
    votingAvailable = [weak] {
      const std::shared_ptr<AppModel> held = weak.lock();
      return held && held->ports().vote && held->ports().vote->inBuild();
    };
  }
  if (!shortcutsAvailable) {
    shortcutsAvailable = [weak] {
      const std::shared_ptr<AppModel> held = weak.lock();
      return held && held->ports().shortcuts->isAvailable();
    };
  }
  if (!shortcuts) {
    shortcuts = [weak] {
      const std::shared_ptr<AppModel> held = weak.lock();
      return held ? held->ports().shortcuts->gameIDs() : std::set<std::string>{};
    };
  }
  if (!gameSettingKeys) {
    gameSettingKeys = [weak](const std::string& id) {
      std::set<GameSettingKey> keys;
      if (const std::shared_ptr<AppModel> held = weak.lock()) {
        // The snapshot is built again on each call, so the keys follow the model's present state.
        // Its values are dropped.
        const GameSettingsSnapshot snapshot = GameSettingsSnapshots::build(id, *held);
        for (const auto& [key, value] : snapshot.values) keys.insert(key);
        // The palette offers to record only a game this engine can record.
        if (snapshot.recordingUnavailable) keys.erase(GameSettingKey::recordPerformance);
      }
      return keys;
    };
  }
  if (!usesPreviousEngine) {
    usesPreviousEngine = [weak] {
      const std::shared_ptr<AppModel> held = weak.lock();
      return held && held->settings().usePreviousEngine;
    };
  }
  if (!bundledEngine) {
    bundledEngine = [weak]() -> std::optional<std::string> {
      const std::shared_ptr<AppModel> held = weak.lock();
      // The baseline is itself a callable that may be empty; that and a model that is gone both
      // give no version.
      if (!held || !held->engineRepair.baseline) return std::nullopt;
      return EngineSources::bundledVersion(held->engineRepair.baseline());
    };
  }
  // With all three set, the shared menu actions aren't asked for. If only openStore is missing,
  // the code goes on and fills just that one.
  if (stop && remove && openStore) return;
  // The menus' questions: the app's one set, so a stop begun elsewhere is seen here too.
  if (!menus) menus = MenuActions::shared(model);
  // Unlike the model, the menu actions are held strongly: they live at least as long as a copy of
  // the services with one of these closures.
  if (!stop)
    stop = [menus](const std::string& id, const std::string& title) { menus->stop(id, title); };
  if (!remove)
    remove = [menus](const std::string& id, const std::string& title) { menus->remove(id, title); };
  if (!openStore) openStore = [menus](Store store) { menus->openStore(store); };
}

const std::set<GameSettingKey>& demoGameSettingKeys() {
  using K = GameSettingKey;
  static const std::set<GameSettingKey> keys{
      K::frameRateLimit, K::capOnBattery,  K::lowLatency,       K::performanceHUD,
      K::rawMouse,       K::leftOptionAlt, K::commandAsControl, K::gameMode,
      K::voice,          K::arguments,     K::recordPerformance};
  return keys;
}

// Collects the facts as they are at this moment. Nothing updates them later, so a change in the
// state or a service needs a new context.
Palette::Context paletteContext(const ViewState& state, const LibraryContext& context,
                                const PaletteServices& services, bool demo) {
  Palette::Context facts;
  facts.updaterRuns = holds(services.updaterRuns);
  // The second question is asked only when the updater runs, so this can't be true without one.
  facts.canCheckForUpdates = facts.updaterRuns && holds(services.canCheckForUpdates);
  if (context.ui)
    if (const std::shared_ptr<LibraryCollections>& collections =
            context.ui->allGames().collections())
      facts.favorites = collections->favoriteIDs();
  facts.shortcutsAvailable = holds(services.shortcutsAvailable);
  facts.shortcuts = listed(services.shortcuts);
  facts.controllers = listed(services.controllers);
  // With no selection, or a selected game outside the library, no keys are filled in. A demo takes
  // the fixed list and doesn't ask the service, even when one is set.
  if (const GameItem* selected = state.selectedGame(); selected && selected->inLibrary) {
    if (demo)
      facts.gameSettingKeys = demoGameSettingKeys();
    else if (services.gameSettingKeys)
      facts.gameSettingKeys = services.gameSettingKeys(selected->id);
  }
  facts.showsAdvanced = holds(services.showsAdvanced);
  // An id made only of whitespace trims to nothing and counts as not set. The chat value below is
  // tested the same way.
  facts.discordOffered = !Unicode::trimmedWhitespace(Brand::discordApplicationID).empty();
  facts.votingOffered = demo || holds(services.votingAvailable);
  facts.communityChatOffered = !Unicode::trimmedWhitespace(Brand::communityChat).empty();
  for (BattlenetRegion region : state.storeChoice.shown)
    if (region == BattlenetRegion::china) facts.chinaShown = true;
  facts.gamesWithSaves = listed(services.gamesWithSaves);
  // Either reason is enough: a player who already chose the previous engine counts even when the
  // state names no previous version.
  facts.previousEngineShown =
      state.engine.previousVersion.has_value() || holds(services.usesPreviousEngine);
  facts.engineSourcesShown = EngineSources::shown(
      state.engine.version, services.bundledEngine ? services.bundledEngine() : std::nullopt,
      demo);
  return facts;
}

// Slots changed later in the caller's services don't reach these targets. A router is put in when
// none was given, because settingsRouter() dereferences it without a test.
WindowPaletteTargets::WindowPaletteTargets(LibraryContext context, PaletteServices services,
                                           bool demo)
    : context_(std::move(context)), services_(std::move(services)), demo_(demo) {
  if (!services_.settingsRouter)
    services_.settingsRouter = std::make_shared<LiveSettingsRouter>();
}

WindowPaletteTargets::~WindowPaletteTargets() = default;

void WindowPaletteTargets::perform(const PrimaryAction& action, const std::string& gameID) {
  if (services_.perform) services_.perform(action, gameID);
}

void WindowPaletteTargets::select(const std::string& gameID) {
  if (services_.select) services_.select(gameID);
}

void WindowPaletteTargets::showHelp() {
  if (services_.showHelp) services_.showHelp();
}

void WindowPaletteTargets::exportDiagnostics() {
  if (services_.exportDiagnostics) services_.exportDiagnostics();
}

// The demo check sits here because open() makes none: the changelog, support and games pages go
// through in a demo too.
void WindowPaletteTargets::contactSupport() {
  if (!demo_) open(PaletteLink::supportMail);
}

void WindowPaletteTargets::revealInFinder(const std::string& gameID) {
  if (services_.revealInFinder) services_.revealInFinder(gameID);
}

void WindowPaletteTargets::showLogs() {
  if (services_.showLogs) services_.showLogs();
}

void WindowPaletteTargets::addShortcut(const std::string& gameID) {
  if (services_.addShortcut) services_.addShortcut(gameID);
}

void WindowPaletteTargets::removeShortcut(const std::string& gameID) {
  if (services_.removeShortcut) services_.removeShortcut(gameID);
}

void WindowPaletteTargets::refreshSaves() {
  if (services_.refreshSaves) services_.refreshSaves();
}

void WindowPaletteTargets::stop(const std::string& gameID, const std::string& title) {
  if (services_.stop) services_.stop(gameID, title);
}

void WindowPaletteTargets::remove(const std::string& gameID, const std::string& title) {
  if (services_.remove) services_.remove(gameID, title);
}

void WindowPaletteTargets::openStore(Store store) {
  if (services_.openStore) services_.openStore(store);
}

// Changes the same collections that paletteContext reads, so a context made afterwards has the new
// favourites.
void WindowPaletteTargets::toggleFavorite(const std::string& gameID) {
  if (!context_.ui) return;
  if (const std::shared_ptr<LibraryCollections>& collections =
          context_.ui->allGames().collections())
    collections->toggleFavorite(gameID);
}

void WindowPaletteTargets::handle(const LibraryCommand& command) {
  if (context_.ui) handleLibraryCommand(*context_.ui, command);
}

void WindowPaletteTargets::closePalette() {
  if (context_.ui) context_.ui->closePaletteClearingSearch();
}

void WindowPaletteTargets::goHome() {
  if (context_.ui) context_.ui->goHome();
}

void WindowPaletteTargets::showAllGames() {
  if (context_.ui) context_.ui->showAllGames();
}

// With the service set, couch mode is left wholly to it; enterCouchMode is only the fallback. Both
// need the window's state, so that is tested first.
void WindowPaletteTargets::playOnTV() {
  if (!context_.ui) return;
  if (services_.playOnTV) {
    services_.playOnTV(*context_.ui);
  } else {
    context_.ui->enterCouchMode();
  }
}

void WindowPaletteTargets::showGameCheck() {
  if (context_.ui) context_.ui->showGameCheck(std::nullopt);
}

namespace {

void showSheet(const LibraryContext& context, LibraryUIState::Sheet sheet) {
  if (context.ui) context.ui->show(std::move(sheet));
}

// The palette's sheet has to become the Palette case of the window's own sheet type. A week, for
// example, is wrapped as Week, PaletteSheet, Sheet::Palette and then Sheet.
void showPaletteSheet(const LibraryContext& context, PaletteSheet sheet) {
  showSheet(context, LibraryUIState::Sheet{LibraryUIState::Sheet::Palette{std::move(sheet)}});
}

}  // namespace

void WindowPaletteTargets::showWeek() {
  showPaletteSheet(context_, PaletteSheet{PaletteSheet::Week{}});
}

void WindowPaletteTargets::showControllerTest(std::int64_t controllerID) {
  showPaletteSheet(context_, PaletteSheet{PaletteSheet::ControllerTest{controllerID}});
}

void WindowPaletteTargets::showScreenshots(const std::string& title,
                                           const std::vector<GamePageScreenshot>& shots) {
  showPaletteSheet(context_, PaletteSheet{PaletteSheet::Screenshots{title, shots}});
}

void WindowPaletteTargets::showSaveBackup(const std::optional<std::string>& gameID) {
  showPaletteSheet(context_, PaletteSheet{PaletteSheet::SaveBackup{gameID}});
}

// This result and the run report are cases of the window's own sheet type, so they skip the
// Palette wrapper.
void WindowPaletteTargets::showPerformanceResult(const std::string& gameID) {
  showSheet(context_, LibraryUIState::Sheet{LibraryUIState::Sheet::PerformanceResult{gameID}});
}

void WindowPaletteTargets::showRunReport(const std::string& gameID) {
  showSheet(context_, LibraryUIState::Sheet{
                          LibraryUIState::Sheet::RunReport{gameID, std::nullopt, "", false}});
}

SettingsRouter& WindowPaletteTargets::settingsRouter() { return *services_.settingsRouter; }

void WindowPaletteTargets::openSettingsWindow() {
  if (services_.openSettingsWindow) services_.openSettingsWindow();
}

void WindowPaletteTargets::focusGameSetting(GameSettingKey key) {
  if (services_.focusGameSetting) services_.focusGameSetting(key);
}

// Asks the service on each call instead of using the list in an earlier context, so a controller
// that is no longer reported gives false. So does a missing service.
bool WindowPaletteTargets::controllerConnected(std::int64_t controllerID) const {
  for (const Palette::Context::Controller& controller : listed(services_.controllers))
    if (controller.id == controllerID) return true;
  return false;
}

void WindowPaletteTargets::checkForUpdates() {
  if (services_.checkForUpdates) services_.checkForUpdates();
}

void WindowPaletteTargets::openInBrowser(const std::string& address) {
  if (services_.openURL) services_.openURL(address);
}

void WindowPaletteTargets::openChangelog() { open(PaletteLink::changelog); }

void WindowPaletteTargets::openSupportWebsite() { open(PaletteLink::supportWebsite); }

void WindowPaletteTargets::openGamesPage() { open(PaletteLink::gamesPage); }

// The address is worked out only when there is something to open it with. When the service returns
// none, nothing opens.
void WindowPaletteTargets::open(PaletteLink link) {
  if (!services_.address || !services_.openURL) return;
  if (const std::optional<std::string> address = services_.address(link))
    services_.openURL(*address);
}

}  // namespace ombrel
