// What a chosen menu entry does, and the questions asked before the actions that can lose a
// player's unsaved progress: stopping or force-stopping a game, quitting a store client while
// its games run, removing a game. A Play that other work keeps from starting is told. A confirmed
// stop is followed: a game that has not closed ten seconds later, or that the model says did not
// close, is offered to be forced, and the offer is withdrawn once the game is gone. Every question
// reads the view state again before its answer acts. Main thread only.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/store.h"
#include "library/removal_plan.h"
#include "model/view/view_state.h"
#include "platform/shared.h"
#include "ui/kit/alert_presenter.h"

namespace ombrel {

class AppModel;
struct MenuBarEntry;

// The kinds of removal the remove question tells apart, and its texts. A stand-in until the
// game settings sheet's removal dialog decides the kind itself.
namespace RemovalQuestion {

struct Kind {
  enum class Case {
    // The store's own client uninstalls the game.
    store,
    // Its files stay in the store's bottle; only the library entry goes.
    storeFiles,
    // The store doesn't have it installed; no files change.
    notInstalled,
    // The app only points to the game; its folder stays unless the player chooses otherwise.
    reference,
    // The app installed it: its uninstaller runs or its folder goes to the Trash.
    installed,
  };
  Case value = Case::reference;
  // For store, storeFiles and notInstalled.
  std::optional<Store> store;

  static Kind ofStore(Store store) { return {Case::store, store}; }
  static Kind storeFiles(Store store) { return {Case::storeFiles, store}; }
  static Kind notInstalled(Store store) { return {Case::notInstalled, store}; }
  static Kind reference() { return {Case::reference, std::nullopt}; }
  static Kind installed() { return {Case::installed, std::nullopt}; }
  bool operator==(const Kind&) const = default;
};

std::string alertTitle(const std::string& title, const Kind& kind);
// `folderAbsent`: the look at the disk found nothing where the game's folder would go to the
// Trash from.
std::string alertMessage(const Kind& kind, bool folderAbsent = false);
std::string confirmTitle(const Kind& kind);
std::string trashFolderTitle();

// The kind from what the view state shows of the game: a store game is imported files, a
// leftover entry its store no longer has, or the store's to uninstall; a game without a
// store is one the app points to, the kind that changes no files unless the player asks.
Kind kindFromView(const GameItem* game, const std::optional<Store>& store);

// How the live model's menus work out a game's kind. Empty means `kindFromView`; the game
// settings folder, which knows where the game's files lie, sets its own rule here at start
// so the menus ask the same question as the settings sheet.
using LiveKind = std::function<Kind(const std::string& gameID, AppModel& model)>;
Shared<LiveKind>& liveKind();

// Whether removing the game's library entry would offer its folder to the Trash, as its
// removal plan works it out from library.json: never for a game without an entry. Reads the
// disk: away from the main thread.
bool offersTrashFolder(const std::string& gameID);

}  // namespace RemovalQuestion

// What the menu actions call of the app model. The app binds the live model (`of`); tests
// bind fakes. Every closure runs on the main thread.
struct MenuModel {
  std::function<ViewState()> currentView;
  std::function<void(const std::string& gameID)> showGame;
  // Asks the game to close as if quit from its own menu; `done` hears, on the main thread,
  // whether it did not close.
  std::function<void(const std::string& gameID, std::function<void(bool didNotClose)> done)> stop;
  std::function<void(const std::string& gameID)> forceStop;
  // The game's primary action `play`.
  std::function<void(const std::string& gameID)> play;
  // The title of the work that keeps the game from starting now, an activity overlapping its
  // scope (the engine's repair, its store's set-up…); none when nothing does. Empty for a
  // model that starts nothing.
  std::function<std::optional<std::string>(const std::string& gameID)> playBlocker;
  std::function<void(Store store)> openStore;
  std::function<void(Store store)> bringStoreToFront;
  std::function<void(Store store)> quitStore;
  // Asks the library window for the add-game flow.
  std::function<void()> addGame;
  // Brings the library window forward.
  std::function<void()> openApp;
  // Saves the instant-replay clip; empty while there is no clips controller.
  std::function<void()> saveClip;
  // Opens the client of the game's store; empty for a demo model.
  std::function<void(const std::string& gameID)> openGameStore;
  // `done` hears the error the removal failed with, or none. `confirmed` is what the look
  // before the question found at each place the removal may trash; nothing else goes.
  std::function<void(const std::string& gameID, bool trashFolder, bool notInstalled,
                     const Removal::Confirmed& confirmed,
                     std::function<void(std::exception_ptr error)> done)>
      removeGame;
  std::function<RemovalQuestion::Kind(const std::string& gameID, const std::optional<Store>&)>
      removalKind;
  // The look at the disk before a removal question that may trash files: whether the game's
  // removal plan offers to move its folder to the Trash, and what stands at each place it
  // would trash. Looked at away from the main thread; `answer` runs once, on any thread.
  std::function<void(const std::string& gameID, std::function<void(Removal::Asked)> answer)>
      offersTrashFolder;

  // The live model, held weakly: once it is gone the closures do nothing.
  static MenuModel of(const std::shared_ptr<AppModel>& model);
};

class MenuActions : public std::enable_shared_from_this<MenuActions> {
 public:
  static std::shared_ptr<MenuActions> make(MenuModel model,
                                           std::shared_ptr<AlertPresenter> presenter);
  // The app's one set over the model: the tray, the Game menu, the palette and the covers
  // all ask through it, so a stop under way in one is seen by every other. Made on first use
  // with `presenter` (message boxes when none) and kept while anyone holds it.
  static std::shared_ptr<MenuActions> shared(const std::shared_ptr<AppModel>& model,
                                             std::shared_ptr<AlertPresenter> presenter = {});
  MenuActions(const MenuActions&) = delete;
  MenuActions& operator=(const MenuActions&) = delete;

  // Carries out a chosen entry; status lines, dividers, Settings and Quit do nothing here
  // (the menu gives Settings and Quit their own actions).
  void perform(const MenuBarEntry& entry);

  // Starts the game; while other work keeps it from starting, tells the player so instead and
  // starts nothing, then or later.
  void play(const std::string& gameID, const std::string& title);
  // Where other work keeps the game from starting, says which work it is and that the game
  // didn't start; true when it told, or its telling is already up. A game that plays or starts
  // is never blocked.
  bool tellIfBlocked(const std::string& gameID, const std::string& title);

  void stop(const std::string& gameID, const std::string& title);
  void forceStop(const std::string& gameID, const std::string& title);
  // The did-not-close offer of a stop's follow-up.
  void offerForceStop(const std::string& gameID, const std::string& title);
  // Brings an open client forward instead of starting it again.
  void openStore(Store store);
  void quitStore(Store store);
  // Asks before the removal; one that may trash the game's folder first waits on the main loop
  // for the look at the disk (offersTrashFolder), showing after a while that it goes on.
  void remove(const std::string& gameID, const std::string& title);

  // Runs the alert modally; with a check, a one-second watch ends it without an answer once
  // the check turns false while it is the current modal window.
  AlertAnswer runModal(const std::shared_ptr<Alert>& alert, std::function<bool()> check);

  // The game is in the view state and plays or starts.
  static bool isRunning(const std::string& gameID, const ViewState& state);

  // A confirmed stop per game: true once its follow-up offered to force the game.
  const std::map<std::string, bool>& stopping() const { return stopping_; }
  // The force-stop question per game that is showing or about to show.
  const std::map<std::string, std::shared_ptr<Alert>>& forceStopAlerts() const {
    return forceStopAlerts_;
  }

  static constexpr std::chrono::seconds stopFollowUp{10};
  static constexpr std::chrono::seconds watchInterval{1};
  // How long the look before a removal question goes on before the player is shown it does.
  static constexpr std::chrono::milliseconds lookingPatience{1500};

  // The questions, built fresh for each asking.
  static AlertQuestion stopQuestion(const std::string& title);
  static AlertQuestion forceStopQuestion(const std::string& title);
  static AlertQuestion didNotCloseQuestion(const std::string& title);
  // One running game names it; several get the question about the store's games.
  static AlertQuestion quitStoreQuestion(Store store, const std::vector<std::string>& titles);
  static AlertQuestion removeQuestion(const std::string& title, const RemovalQuestion::Kind& kind,
                                      bool offersTrashFolder, bool folderAbsent = false);
  static AlertQuestion removalFailedQuestion(const std::string& title,
                                             const std::string& description);
  // Shown while the look before the removal question goes on; its one button cancels.
  static AlertQuestion lookingQuestion(const std::string& title);
  // A Play that `work` (an activity's title) kept from starting; its one button closes it.
  static AlertQuestion playBlockedNotice(const std::string& title, const std::string& work);

 private:
  MenuActions(MenuModel model, std::shared_ptr<AlertPresenter> presenter);

  ViewState view() const;
  bool runs(const std::string& gameID) const;
  void stopEnded(const std::string& gameID, const std::string& title, bool didNotClose);
  void followUpDue(const std::string& gameID, const std::string& title);
  void showOffer(const std::string& gameID, const std::shared_ptr<Alert>& alert);
  void dropAlert(const std::string& gameID, const std::shared_ptr<Alert>& alert);
  struct RemovalLook;
  void showLooking(const std::shared_ptr<RemovalLook>& look);
  void askRemoval(const std::string& gameID, const std::string& title,
                  const RemovalQuestion::Kind& kind, const Removal::Asked& asked);

  MenuModel model_;
  std::shared_ptr<AlertPresenter> presenter_;
  std::map<std::string, bool> stopping_;
  std::map<std::string, std::shared_ptr<Alert>> forceStopAlerts_;
  // The ten-second wait of each stop under way, ended with it so no later stop inherits it.
  std::map<std::string, std::unique_ptr<TimerHandle>> followUps_;
  // Games whose stop question is open, so a second Stop doesn't stack another one.
  std::set<std::string> asking_;
  // Games whose removal question waits for its look at the disk, or shows.
  std::set<std::string> removing_;
  // Games whose blocked Play is being told, so a second press doesn't stack another telling.
  std::set<std::string> tellingBlocked_;
};

}  // namespace ombrel
