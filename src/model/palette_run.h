// Carrying out what the player chose in the command palette. The palette view hands the
// chosen row here together with what the app offers it: the model, the library window's
// state, the settings router and the shared services.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "compat/game_setting_key.h"
#include "core/primary_action.h"
#include "core/store.h"
#include "model/library_command.h"
#include "model/palette.h"

namespace ombrel {

struct GamePageScreenshot;
class SettingsRouter;
struct ViewState;

class PaletteTargets {
 public:
  virtual ~PaletteTargets() = default;

  // The model.
  virtual bool isDemo() const = 0;
  virtual void perform(const PrimaryAction& action, const std::string& gameID) = 0;
  virtual void select(const std::string& gameID) = 0;
  // The Help window's start page.
  virtual void showHelp() = 0;
  virtual void exportDiagnostics() = 0;
  // Opens the support mail draft unless demo.
  virtual void contactSupport() = 0;
  virtual void revealInFinder(const std::string& gameID) = 0;
  virtual void showLogs() = 0;
  virtual void addShortcut(const std::string& gameID) = 0;
  virtual void removeShortcut(const std::string& gameID) = 0;
  virtual void refreshSaves() = 0;
  // The confirmation, then the stop or the removal.
  virtual void stop(const std::string& gameID, const std::string& title) = 0;
  virtual void remove(const std::string& gameID, const std::string& title) = 0;
  // Brings the store's client forward when it is open, else opens it.
  virtual void openStore(Store store) = 0;
  virtual void toggleFavorite(const std::string& gameID) = 0;

  // The library window's state.
  virtual void handle(const LibraryCommand& command) = 0;
  // Closes the palette and clears the search text.
  virtual void closePalette() = 0;
  virtual void goHome() = 0;
  // Closes the palette; the search text stays.
  virtual void showAllGames() = 0;
  // Couch mode with the play-on-TV choice for the displays connected now.
  virtual void playOnTV() = 0;
  virtual void showGameCheck() = 0;
  virtual void showWeek() = 0;
  virtual void showControllerTest(std::int64_t controllerID) = 0;
  virtual void showScreenshots(const std::string& title,
                               const std::vector<GamePageScreenshot>& shots) = 0;
  // Without a game: every game's saves.
  virtual void showSaveBackup(const std::optional<std::string>& gameID) = 0;
  virtual void showPerformanceResult(const std::string& gameID) = 0;
  // No verdict chosen, an empty note, logs off.
  virtual void showRunReport(const std::string& gameID) = 0;

  // The settings window.
  virtual SettingsRouter& settingsRouter() = 0;
  virtual void openSettingsWindow() = 0;
  // The setting the game settings sheet shows first.
  virtual void focusGameSetting(GameSettingKey key) = 0;

  // Shared services.
  virtual bool controllerConnected(std::int64_t controllerID) const = 0;
  virtual void checkForUpdates() = 0;
  // In the default browser.
  virtual void openInBrowser(const std::string& address) = 0;
  // The changelog, support and games-that-run pages; nothing where there is none.
  virtual void openChangelog() = 0;
  virtual void openSupportWebsite() = 0;
  virtual void openGamesPage() = 0;
};

namespace Palette {

// How the player chose a row: the alternate gesture also starts a playable game.
enum class Choice { primary, alternate };

// Runs the action of a row, after the palette has closed.
void run(const PaletteAction& action, const ViewState& state, PaletteTargets& targets,
         const RandomSource& random);
// What choosing a row does: closes the palette (the All Games row keeps the search text) and
// carries the row out.
void choose(const PaletteItem& item, Choice choice, const ViewState& state, PaletteTargets& targets,
            const RandomSource& random);

}  // namespace Palette

}  // namespace ombrel
