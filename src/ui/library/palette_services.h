// What the command palette reaches outside the library window's own state: the model's
// operations, the questions asked before stopping or removing a game, the app's settings
// window and its router, the desktop's browser and mail program, and the app-wide services
// still to come. The window root fills the model's part from its model; the app fills the
// rest. An empty closure does nothing, and an empty fact counts as "not offered".
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "compat/game_setting_key.h"
#include "core/primary_action.h"
#include "core/store.h"
#include "model/palette.h"
#include "model/palette_run.h"
#include "ui/library/library_context.h"

namespace ombrel {

class MenuActions;
class SettingsRouter;
struct ViewState;

// The app's pages and mail drafts the palette opens.
enum class PaletteLink { supportMail, changelog, supportWebsite, gamesPage };

struct PaletteServices {
  // The model's operations.
  std::function<void(const PrimaryAction& action, const std::string& gameID)> perform;
  std::function<void(const std::string& gameID)> select;
  std::function<void()> showHelp;
  std::function<void()> exportDiagnostics;
  std::function<void()> showLogs;
  std::function<void()> checkForUpdates;
  std::function<void(const std::string& gameID)> revealInFinder;
  // The confirmation, then the stop or the removal; a store's client brought forward when it
  // is open, else opened.
  std::function<void(const std::string& gameID, const std::string& title)> stop;
  std::function<void(const std::string& gameID, const std::string& title)> remove;
  std::function<void(Store store)> openStore;
  // The keys the game's settings offer now.
  std::function<std::set<GameSettingKey>(const std::string& gameID)> gameSettingKeys;
  // The player chose to fall back to the previous engine.
  std::function<bool()> usesPreviousEngine;
  // The version of the engine the app carries.
  std::function<std::optional<std::string>()> bundledEngine;

  // The app's settings window, and where it opens.
  std::function<void()> openSettingsWindow;
  std::shared_ptr<SettingsRouter> settingsRouter;
  // The address of a page or draft; none when it can't be made.
  std::function<std::optional<std::string>(PaletteLink link)> address;
  // In the desktop's program for the address.
  std::function<void(const std::string& address)> openURL;

  // Services that arrive later: the updater, game shortcuts, controllers, save folders, the
  // advanced game settings preference and the game settings sheet's first setting.
  std::function<bool()> updaterRuns;
  std::function<bool()> canCheckForUpdates;
  // This copy has the vote service.
  std::function<bool()> votingAvailable;
  std::function<bool()> shortcutsAvailable;
  std::function<std::set<std::string>()> shortcuts;
  std::function<void(const std::string& gameID)> addShortcut;
  std::function<void(const std::string& gameID)> removeShortcut;
  std::function<std::vector<Palette::Context::Controller>()> controllers;
  std::function<std::set<std::string>()> gamesWithSaves;
  std::function<void()> refreshSaves;
  std::function<bool()> showsAdvanced;
  std::function<void(GameSettingKey key)> focusGameSetting;
  // Couch mode with its Play on TV card open; couch mode alone without it.
  std::function<void(LibraryUIState& ui)> playOnTV;

  // Fills the model's operations that are still empty from the model, held weakly; stop,
  // remove and openStore go through the menu actions given, else through ones made here
  // that ask their questions in message boxes.
  void fillFrom(const std::shared_ptr<AppModel>& model, std::shared_ptr<MenuActions> menus = {});
};

// The eleven keys a demo model's selected game offers.
const std::set<GameSettingKey>& demoGameSettingKeys();

// The facts that decide what the palette offers, for this state: the window's favourites,
// the store choice, the engine and whatever the services report.
Palette::Context paletteContext(const ViewState& state, const LibraryContext& context,
                                const PaletteServices& services, bool demo);

// What chosen rows reach: the window's state for its pages and sheets, the services for the
// rest.
class WindowPaletteTargets final : public PaletteTargets {
 public:
  WindowPaletteTargets(LibraryContext context, PaletteServices services, bool demo);
  ~WindowPaletteTargets() override;

  bool isDemo() const override { return demo_; }
  void perform(const PrimaryAction& action, const std::string& gameID) override;
  void select(const std::string& gameID) override;
  void showHelp() override;
  void exportDiagnostics() override;
  void contactSupport() override;
  void revealInFinder(const std::string& gameID) override;
  void showLogs() override;
  void addShortcut(const std::string& gameID) override;
  void removeShortcut(const std::string& gameID) override;
  void refreshSaves() override;
  void stop(const std::string& gameID, const std::string& title) override;
  void remove(const std::string& gameID, const std::string& title) override;
  void openStore(Store store) override;
  void toggleFavorite(const std::string& gameID) override;

  void handle(const LibraryCommand& command) override;
  void closePalette() override;
  void goHome() override;
  void showAllGames() override;
  void playOnTV() override;
  void showGameCheck() override;
  void showWeek() override;
  void showControllerTest(std::int64_t controllerID) override;
  void showScreenshots(const std::string& title,
                       const std::vector<GamePageScreenshot>& shots) override;
  void showSaveBackup(const std::optional<std::string>& gameID) override;
  void showPerformanceResult(const std::string& gameID) override;
  void showRunReport(const std::string& gameID) override;

  SettingsRouter& settingsRouter() override;
  void openSettingsWindow() override;
  void focusGameSetting(GameSettingKey key) override;

  bool controllerConnected(std::int64_t controllerID) const override;
  void checkForUpdates() override;
  void openInBrowser(const std::string& address) override;
  void openChangelog() override;
  void openSupportWebsite() override;
  void openGamesPage() override;

 private:
  void open(PaletteLink link);

  LibraryContext context_;
  PaletteServices services_;
  bool demo_;
};

}  // namespace ombrel
