/*
 * Carries out a chosen palette row through the PaletteTargets interface. choose() handles game
 * rows itself and passes action rows to run(), which maps each kind to calls on the targets. The
 * row may have been built earlier, so run() tests the values it needs and looks up games,
 * screenshots and controllers again; what is gone leads to nothing or to a fallback. In the demo,
 * branches that would open settings, logs, folders or web pages themselves are skipped.
 */
#include "model/palette_run.h"

#include "base/brand.h"
#include "compat/game_page_facts.h"
#include "model/ports/settings_router.h"
#include "model/view/view_state.h"

namespace ombrel::Palette {

namespace {

// Empty both without an id and when the state no longer has the game, so a stop or removal still
// goes ahead, only without a title.
std::string titleOf(const ViewState& state, const std::optional<std::string>& gameID) {
  if (!gameID) return {};
  const GameItem* game = state.game(*gameID);
  return game ? game->title : std::string();
}

// The pane is set before the window is opened, so the router already holds the right one by then.
void openSettings(PaletteTargets& targets, SettingsPane pane) {
  targets.settingsRouter().setPane(pane);
  targets.openSettingsWindow();
}

void openSettingRow(PaletteTargets& targets, PaletteSetting setting) {
  SettingsRouter& router = targets.settingsRouter();
  const SettingsPane pane = paletteSetting::pane(setting);
  const std::optional<SettingsRow> row = paletteSetting::row(setting);
  // Goes to the exact row only if the router places it in the same pane as the setting. Without a
  // row, or if the two disagree, the setting's pane wins and no row is shown.
  if (row && router.paneFor(*row) == pane)
    router.show(*row);
  else
    router.setPane(pane);
  targets.openSettingsWindow();
}

}  // namespace

void run(const PaletteAction& action, const ViewState& state, PaletteTargets& targets,
         const RandomSource& random) {
  using K = PaletteAction::Kind;
  using Command = LibraryCommand::Kind;
  const bool demo = targets.isDemo();
  // Empty stands for a missing id here, so the branches test action.gameID and not this string.
  const std::string gameID = action.gameID.value_or(std::string());
  // There is no default, so a compiler can warn about a kind without a branch.
  switch (action.kind) {
    case K::play:
    case K::tryAnyway:
      if (action.gameID) targets.perform(PrimaryAction::play(), gameID);
      return;
    case K::gameSettings:
      if (action.gameID) targets.handle(LibraryCommand::gameSettings(gameID));
      return;
    case K::gameSetting:
      if (!action.gameID || !action.key) return;
      // The focus is set before the command that opens the settings, so the key is known when they
      // appear.
      targets.focusGameSetting(*action.key);
      targets.handle(LibraryCommand::gameSettings(gameID));
      return;
    case K::settings:
      if (!demo && action.pane) openSettings(targets, *action.pane);
      return;
    case K::settingRow:
      if (!demo && action.setting) openSettingRow(targets, *action.setting);
      return;
    case K::couchMode:
      targets.handle(LibraryCommand::of(Command::couchMode));
      return;
    case K::playOnTV:
      targets.playOnTV();
      return;
    case K::checkForUpdates:
      if (!demo) targets.checkForUpdates();
      return;
    case K::help:
      targets.showHelp();
      return;
    case K::addGame:
      targets.handle(LibraryCommand::of(Command::addGame));
      return;
    case K::reportGames:
      targets.handle(LibraryCommand::of(Command::reportGames));
      return;
    case K::vote:
      targets.handle(LibraryCommand::of(Command::vote));
      return;
    case K::discord:
      // A build without a community chat has nowhere to send the player.
      if (!demo && *Brand::communityChat != '\0') targets.openInBrowser(Brand::communityChat);
      return;
    case K::exportDiagnostics:
      targets.exportDiagnostics();
      return;
    case K::surprise:
      // Picks among the games as they are now; with none to pick, the selection and the view stay
      // as they were. The game is selected, not started.
      if (const auto picked = surpriseGameID(state, random)) {
        targets.select(*picked);
        targets.goHome();
      }
      return;
    case K::home:
      targets.handle(LibraryCommand::of(Command::home));
      return;
    case K::allGames:
      targets.handle(LibraryCommand::of(Command::allGames));
      return;
    case K::yourWeek:
      targets.showWeek();
      return;
    case K::testController:
      // The controller may have been unplugged since the row was built. Then, as with an empty id,
      // the General pane opens instead, except in the demo.
      if (action.controllerID && targets.controllerConnected(*action.controllerID))
        targets.showControllerTest(*action.controllerID);
      else if (!demo)
        openSettings(targets, SettingsPane::general);
      return;
    case K::favorite:
      if (action.gameID) targets.toggleFavorite(gameID);
      return;
    case K::addToCollection:
      if (action.gameID) targets.handle(LibraryCommand::addToCollection(gameID));
      return;
    case K::addToApplications:
      if (action.gameID) targets.addShortcut(gameID);
      return;
    case K::removeFromApplications:
      if (action.gameID) targets.removeShortcut(gameID);
      return;
    case K::performanceSummary:
      if (action.gameID) targets.showPerformanceResult(gameID);
      return;
    case K::showScreenshots:
      // The conditions for offering the row are applied again, so nothing opens if the game has
      // gone or its screenshots have since become unavailable.
      if (const GameItem* game = action.gameID ? state.game(gameID) : nullptr)
        if (const auto* shots = steamScreenshots(state, *game))
          targets.showScreenshots(game->title, *shots);
      return;
    case K::showInFinder:
      if (!demo && action.gameID) targets.revealInFinder(gameID);
      return;
    case K::showLogs:
      if (!demo) targets.showLogs();
      return;
    case K::openStore:
      if (action.store) targets.openStore(*action.store);
      return;
    case K::reportHowItRuns:
      if (action.gameID) targets.showRunReport(gameID);
      return;
    case K::stop:
      if (action.gameID) targets.stop(gameID, titleOf(state, action.gameID));
      return;
    case K::remove:
      if (action.gameID) targets.remove(gameID, titleOf(state, action.gameID));
      return;
    case K::whatsNew:
      // Notes without sections count as none and fall through to the changelog page, which the
      // demo does not open.
      if (state.whatsNew && !state.whatsNew->notes.sections.empty())
        targets.handle(LibraryCommand::of(Command::whatsNew));
      else if (!demo)
        targets.openChangelog();
      return;
    case K::reportGame:
      targets.handle(LibraryCommand::reportGame(state.selectedPlayedGameID()));
      return;
    case K::contactSupport:
      targets.contactSupport();
      return;
    case K::supportWebsite:
      if (!demo) targets.openSupportWebsite();
      return;
    case K::whatRuns:
      if (!demo) targets.openGamesPage();
      return;
    case K::checkGame:
      targets.showGameCheck();
      return;
    case K::backUpSaves:
      targets.refreshSaves();
      // Passes the optional itself rather than gameID: an empty one asks for every game's saves,
      // which an empty string would not say.
      targets.showSaveBackup(action.gameID);
      return;
    case K::showAllMatches:
      targets.showAllGames();
      return;
  }
}

void choose(const PaletteItem& item, Choice choice, const ViewState& state, PaletteTargets& targets,
            const RandomSource& random) {
  // A row that stands for a game has its own path and never reaches run(). Both gestures select
  // the game and go home; the alternate one also starts it if it is playable, and otherwise acts
  // like the primary one.
  if (const GameItem* game = item.gameItem()) {
    targets.closePalette();
    targets.select(game->id);
    targets.goHome();
    if (choice == Choice::alternate && isPlayable(*game))
      targets.perform(PrimaryAction::play(), game->id);
    return;
  }
  const PaletteAction* found = item.action();
  if (!found) return;
  const PaletteAction& action = *found;
  // Has to come before closePalette(), which clears the search text that this row is meant to
  // keep.
  if (action.kind == PaletteAction::Kind::showAllMatches) {
    targets.showAllGames();
    return;
  }
  // The action is still read after this call, so the item must outlive the closing of the palette;
  // a caller whose rows are dropped on closing has to pass a copy.
  targets.closePalette();
  run(action, state, targets, random);
}

}  // namespace ombrel::Palette
