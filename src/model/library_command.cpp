/*
 * Turns a parked request into calls on the library window. LibraryWindow::request stores the
 * command in the one slot first, then activates the app, opens the window and tells the observers.
 * The window's side calls pickUpLibraryCommand, which empties the slot and hands the command to
 * handleLibraryCommand. Taking it out before running it means that a second pick-up finds nothing
 * to repeat.
 */
#include "model/library_command.h"

namespace ombrel {

void handleLibraryCommand(LibraryRouting& window, const LibraryCommand& command) {
  using Kind = LibraryCommand::Kind;
  using Sheet = LibrarySheetRequest::Kind;
  switch (command.kind) {
    case Kind::home:
      window.exitCouchMode();
      window.goHome();
      return;
    case Kind::allGames:
      window.exitCouchMode();
      window.showAllGames();
      return;
    // The palette does nothing in couch mode, so find leaves that mode first; search does not, and
    // has no effect there.
    case Kind::find:
      window.exitCouchMode();
      window.openPalette();
      return;
    case Kind::search:
      window.openPalette();
      return;
    case Kind::addGame:
    case Kind::addFromFile:
      window.show({Sheet::addGameChooser, std::nullopt});
      return;
    case Kind::gameSettings:
      // Without a game id there is nothing to open. In couch mode the panel takes only the id, so
      // the requested setting row is not passed on.
      if (!command.gameID) return;
      if (window.couchMode())
        window.showCouchSettings(*command.gameID);
      else
        window.show({Sheet::gameSettings, command.gameID, command.setting});
      return;
    case Kind::whatsNew:
      window.show({Sheet::whatsNew, std::nullopt});
      return;
    case Kind::couchMode:
      if (window.couchMode())
        window.exitCouchMode();
      else
        window.enterCouchMode();
      return;
    case Kind::vote:
      window.exitCouchMode();
      window.show({Sheet::vote, std::nullopt});
      return;
    case Kind::reportGames:
      window.exitCouchMode();
      window.show({Sheet::reportGames, std::nullopt});
      return;
    case Kind::reportGame:
      window.exitCouchMode();
      // A game id leads straight to that game's report; without one the general sheet opens.
      if (command.gameID)
        window.show({Sheet::runReport, command.gameID});
      else
        window.show({Sheet::reportGames, std::nullopt});
      return;
    case Kind::addToCollection:
      window.exitCouchMode();
      if (command.gameID) window.pickCollection(*command.gameID);
      return;
    case Kind::checkGame:
      window.showGameCheck(std::nullopt);
      return;
    case Kind::backUpSaves:
      window.exitCouchMode();
      // Never covers a sheet the player is using.
      if (!window.sheetShown()) window.show({Sheet::saveBackup, std::nullopt});
      return;
  }
}

const std::shared_ptr<LibraryWindow>& LibraryWindow::shared() {
  static const std::shared_ptr<LibraryWindow> mailbox = std::make_shared<LibraryWindow>();
  return mailbox;
}

void LibraryWindow::request(const LibraryCommand& command) {
  // Parked before the callbacks run, since any of them may lead to a pick-up at once.
  pending_ = command;
  if (activate_) activate_();
  if (opener_) opener_();
  // Observers may run the command at once; copy so one that registers another is safe.
  const std::vector<std::function<void()>> observers = observers_;
  for (const auto& observer : observers) observer();
}

bool LibraryWindow::show() {
  if (activate_) activate_();
  if (!opener_) return false;
  opener_();
  return true;
}

std::optional<LibraryCommand> LibraryWindow::takePending() {
  std::optional<LibraryCommand> taken = std::move(pending_);
  // Moving out of an optional leaves it engaged, so it must be emptied or the command would run
  // again.
  pending_.reset();
  return taken;
}

void pickUpLibraryCommand(LibraryWindow& mailbox, LibraryRouting& window) {
  if (std::optional<LibraryCommand> command = mailbox.takePending())
    handleLibraryCommand(window, *command);
}

}  // namespace ombrel
