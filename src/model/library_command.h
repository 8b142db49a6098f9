// What other parts of the app ask the library window to do, the mailbox that carries a
// request to the window even before it is open, and how the window's state carries it out.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ombrel {

// Defined with the setting keys; only named here.
enum class GameSettingKey;

struct LibraryCommand {
  enum class Kind {
    home,
    allGames,
    find,
    search,
    addGame,
    addFromFile,
    gameSettings,
    whatsNew,
    couchMode,
    vote,
    reportGames,
    reportGame,
    addToCollection,
    checkGame,
    backUpSaves,
  };
  Kind kind = Kind::home;
  // For gameSettings and addToCollection; optional for reportGame.
  std::optional<std::string> gameID;
  // For gameSettings: the row the sheet opens at, on its tab.
  std::optional<GameSettingKey> setting{};

  static LibraryCommand of(Kind kind) { return {kind, std::nullopt}; }
  static LibraryCommand gameSettings(std::string id,
                                     std::optional<GameSettingKey> setting = std::nullopt) {
    return {Kind::gameSettings, std::move(id), setting};
  }
  static LibraryCommand reportGame(std::optional<std::string> id) {
    return {Kind::reportGame, std::move(id)};
  }
  static LibraryCommand addToCollection(std::string id) {
    return {Kind::addToCollection, std::move(id)};
  }
  bool operator==(const LibraryCommand&) const = default;
};

// The app's window scene ids.
namespace SceneID {
inline constexpr const char* library = "library";
inline constexpr const char* licenses = "licenses";
inline constexpr const char* help = "help";
}  // namespace SceneID

// A sheet the library window is asked to show.
struct LibrarySheetRequest {
  enum class Kind { addGameChooser, gameSettings, whatsNew, vote, reportGames, runReport, saveBackup };
  Kind kind = Kind::addGameChooser;
  // For gameSettings and runReport; a save backup without a game means all games.
  std::optional<std::string> gameID;
  // For gameSettings: the row the sheet opens at.
  std::optional<GameSettingKey> setting{};
  bool operator==(const LibrarySheetRequest&) const = default;
};

// What the library window's interface state offers the commands.
class LibraryRouting {
 public:
  virtual ~LibraryRouting() = default;
  virtual bool couchMode() const = 0;
  virtual bool sheetShown() const = 0;
  virtual void enterCouchMode() = 0;
  // Does nothing when couch mode is off.
  virtual void exitCouchMode() = 0;
  virtual void goHome() = 0;
  virtual void showAllGames() = 0;
  // Does nothing in couch mode or while a sheet is shown.
  virtual void openPalette() = 0;
  virtual void show(const LibrarySheetRequest& sheet) = 0;
  // The couch mode settings panel of a game, on its first row.
  virtual void showCouchSettings(const std::string& gameID) = 0;
  virtual void showGameCheck(const std::optional<std::string>& query) = 0;
  // Brings up the collection picker for the game.
  virtual void pickCollection(const std::string& gameID) = 0;
};

// Carries out one command on the window's state.
void handleLibraryCommand(LibraryRouting& window, const LibraryCommand& command);

// The one slot a command waits in for the library window: a newer request replaces an
// older one. Main thread only.
class LibraryWindow {
 public:
  // The app's own mailbox.
  static const std::shared_ptr<LibraryWindow>& shared();

  // Parks the command, brings the app forward, opens the window and tells an open window.
  void request(const LibraryCommand& command);
  // Brings the app forward and opens the window; false when no opener is registered yet.
  bool show();
  std::optional<LibraryCommand> takePending();
  const std::optional<LibraryCommand>& pending() const { return pending_; }

  // Set once the app's windows exist.
  void setOpener(std::function<void()> opener) { opener_ = std::move(opener); }
  void setActivator(std::function<void()> activate) { activate_ = std::move(activate); }
  // Told of every request, during the request.
  void onRequest(std::function<void()> observer) { observers_.push_back(std::move(observer)); }

 private:
  std::optional<LibraryCommand> pending_;
  std::function<void()> opener_;
  std::function<void()> activate_;
  std::vector<std::function<void()>> observers_;
};

// The window's pick-up: runs the waiting command, if any, once. Called when the window
// first shows and on each request.
void pickUpLibraryCommand(LibraryWindow& mailbox, LibraryRouting& window);

}  // namespace ombrel
