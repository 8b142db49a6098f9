/*
 * Carries out a chosen menu entry through model calls, asking first where the choice could lose
 * something. MenuModel::of wraps the app model in closures, and MenuActions works through those
 * closures and an alert presenter. A question runs as a nested modal loop, so further menu
 * choices, timers and model callbacks can arrive while it is open. The members keyed by game id
 * therefore keep a stop, force-stop or removal question from opening twice for one game, and the
 * force-stop and removal paths read the game's state again after waiting. Callbacks hold the
 * object weakly and do nothing once it has gone.
 */
#include "ui/kit/menu_actions.h"

#include <utility>

#include "base/brand.h"
#include "core/localizer.h"
#include "library/library_store.h"
#include "library/removal_plan.h"
#include "model/app_model.h"
#include "model/library_command.h"
#include "model/menu_entries.h"
#include "model/still_closing_copy.h"
#include "model/stop_result.h"

namespace ombrel {

namespace {

using Role = AlertQuestion::Button::Role;

// An exception_ptr can only be read by throwing it again. The pointer must not be null, which the
// removal callback makes sure of by returning early on success. Anything not derived from
// std::exception falls through to the general sentence.
std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
  }
  return localized("The game couldn’t be removed.");
}

// Return presses the safe second button, never the risky first one.
AlertQuestion riskyQuestion(std::string message, std::string informative, std::string risky,
                            Role riskyRole, std::string safe) {
  // The risky button has to stay first in the list: the callers act on answer.isFirst(), so
  // swapping the two would make the cancel button carry out the action.
  return AlertQuestion{std::move(message),
                       std::move(informative),
                       {{std::move(risky), riskyRole}, {std::move(safe), Role::cancel}},
                       1,
                       std::nullopt};
}

}  // namespace

// ---- The remove question's kinds and texts.

namespace RemovalQuestion {

std::string alertTitle(const std::string& title, const Kind& kind) {
  switch (kind.value) {
    case Kind::Case::store:
      return localized("Uninstall %@ in %@?", "remove question",
                       {title, store::title(kind.store.value_or(Store::steam))});
    case Kind::Case::installed:
      return localized("Uninstall “%@”?", "remove question", {title});
    case Kind::Case::storeFiles:
    case Kind::Case::notInstalled:
    case Kind::Case::reference:
      break;
  }
  // The three kinds that break out of the switch share this title, because for them the game
  // leaves the app's library and no uninstaller runs. The switch has no default, so a compiler can
  // point out a kind added later.
  return localized("Remove “%@” from %@?", "remove question", {title, Brand::name});
}

std::string alertMessage(const Kind& kind, bool folderAbsent) {
  const std::string storeTitle = kind.store ? store::title(*kind.store) : std::string();
  // Nothing is there to go to the Trash, whatever the kind would send.
  if (folderAbsent && kind.value == Kind::Case::reference)
    return localized("The game’s folder isn’t there, so no files change.", "remove question");
  // An absent folder has to be handled before the switch, whose texts for these two kinds speak of
  // a folder that stays or goes to the Trash. For the other kinds the flag changes nothing, as
  // their texts don't depend on the game's own folder.
  if (folderAbsent && kind.value == Kind::Case::installed)
    return localized(
        "The game’s folder isn’t there, so nothing goes to the Trash. If the game has its own "
        "uninstaller, %@ runs it. Saves in Documents stay.",
        "remove question", {Brand::name});
  switch (kind.value) {
    case Kind::Case::store:
      if (kind.store && store::isBattlenet(*kind.store)) {
        return localized("Battle.net opens. Choose Uninstall from the game’s menu next to Play.");
      }
      if (kind.store && !store::hasDescription(*kind.store)) {
        return localized("%@ opens and asks you to confirm. It removes the game’s files.",
                         "remove question", {storeTitle});
      }
      return localized("%@ opens. Choose Uninstall from the game’s menu in its library.",
                       "remove question", {storeTitle});
    case Kind::Case::storeFiles:
      return localized("Its files stay in %@ in %@. To free the space, uninstall it in %@.",
                       "remove question", {storeTitle, Brand::name, storeTitle});
    case Kind::Case::notInstalled:
      return localized(
          "It isn’t installed on this computer, so no files change. If you install it in %@ "
          "later, it comes back to your library.",
          "remove question", {storeTitle});
    case Kind::Case::reference:
      return localized("The game’s folder stays where it is.");
    case Kind::Case::installed:
      return localized(
          "%@ runs the game’s own uninstaller. If it has none, the game’s folder goes to the "
          "Trash. Saves inside the game folder go with it; saves in Documents stay.",
          "remove question", {Brand::name});
  }
  return {};
}

std::string confirmTitle(const Kind& kind) {
  switch (kind.value) {
    case Kind::Case::store:
      return localized("Open %@", "remove question",
                       {store::title(kind.store.value_or(Store::steam))});
    case Kind::Case::installed:
      return localized("Uninstall");
    case Kind::Case::storeFiles:
    case Kind::Case::notInstalled:
    case Kind::Case::reference:
      break;
  }
  return localized("Remove");
}

std::string trashFolderTitle() { return localized("Also move the game folder to the Trash"); }

// Guesses the kind from what the view shows. An imported game with a store gives storeFiles even
// when it isn't installed, as that test comes first. A library game that wasn't added by hand,
// whose stores have been scanned and whose state is NotInstalled, gives notInstalled; before the
// scan the same game gives the store kind, since its absence isn't established yet. Without a
// store the answer is reference. The installed kind doesn't come from here, only from a live rule.
Kind kindFromView(const GameItem* game, const std::optional<Store>& store) {
  if (store) {
    if (game && game->origin == Origin::imported) return Kind::storeFiles(*store);
    const bool leftover = game && game->inLibrary && game->storesScanned && game->store &&
                          game->origin != Origin::added &&
                          std::holds_alternative<GameState::NotInstalled>(game->state.value);
    if (leftover) return Kind::notInstalled(*store);
    return Kind::ofStore(*store);
  }
  return Kind::reference();
}

Shared<LiveKind>& liveKind() {
  // No default: without a rule the menus read the view.
  static Shared<LiveKind> holder(nullptr);
  return holder;
}

bool offersTrashFolder(const std::string& gameID) {
  // Worked out as the removal will be, so the box is offered exactly when it can act.
  return AppModel::removalAsked(gameID).offersFolderToTrash;
}

}  // namespace RemovalQuestion

// ---- The live model.

MenuModel MenuModel::of(const std::shared_ptr<AppModel>& shared) {
  // The closures hold the model weakly, so a menu that outlives it doesn't keep it alive. Through
  // the helper below, a call that comes too late is dropped without a word, and a completion
  // callback passed with it isn't called.
  std::weak_ptr<AppModel> weak = shared;
  auto with = [weak](auto&& body) {
    if (std::shared_ptr<AppModel> model = weak.lock()) body(*model);
  };
  MenuModel model;
  model.currentView = [weak] {
    std::shared_ptr<AppModel> live = weak.lock();
    // Copies the state out, so a caller can go on reading its copy while the model moves to a
    // newer one. With the model gone, the caller gets a default state.
    return live ? *live->currentView() : ViewState{};
  };
  model.showGame = [with](const std::string& id) { with([&](AppModel& m) { m.showGame(id); }); };
  model.stop = [with](const std::string& id, std::function<void(bool)> done) {
    with([&](AppModel& m) {
      m.stopGame(id, [done = std::move(done)](StopResult result) {
        // The flag's sense is reversed from the result: true means the game did not close. Any
        // result other than closed counts as that, so a new StopResult value would lead to the
        // force-stop offer unless it is handled here.
        if (done) done(result != StopResult::closed);
      });
    });
  };
  model.forceStop = [with](const std::string& id) { with([&](AppModel& m) { m.forceStop(id); }); };
  model.play = [with](const std::string& id) {
    with([&](AppModel& m) { m.perform(PrimaryAction::play(), id); });
  };
  // What the task runner would refuse the launch for: the first unfinished activity over the
  // game. A demo model starts nothing, so nothing keeps it from starting.
  if (!shared->isDemo) {
    model.playBlocker = [weak](const std::string& id) -> std::optional<std::string> {
      std::shared_ptr<AppModel> live = weak.lock();
      if (!live) return std::nullopt;
      const std::optional<ActivityItem> blocking =
          live->tasks->blocker(ActivityItem::Scope::game(id), live->storeLookup());
      // An empty result means that nothing stands in the way, which is also the answer when the
      // model has gone.
      if (!blocking) return std::nullopt;
      return blocking->title;
    };
  }
  model.openStore = [with](Store store) { with([&](AppModel& m) { m.openStore(store); }); };
  model.bringStoreToFront = [with](Store store) {
    with([&](AppModel& m) { m.bringStoreToFront(store); });
  };
  model.quitStore = [with](Store store) { with([&](AppModel& m) { m.quitStore(store); }); };
  model.addGame = [with] {
    with([&](AppModel& m) {
      if (m.ports().libraryWindow) {
        m.ports().libraryWindow->request(LibraryCommand::of(LibraryCommand::Kind::addGame));
      }
    });
  };
  model.openApp = [with] {
    with([&](AppModel& m) {
      if (m.ports().libraryWindow) m.ports().libraryWindow->show();
    });
  };
  if (!shared->isDemo) {
    model.openGameStore = [with](const std::string& id) {
      with([&](AppModel& m) { m.openGameStore(id); });
    };
  }
  model.removeGame = [with](const std::string& id, bool trashFolder, bool notInstalled,
                            const Removal::Confirmed& confirmed,
                            std::function<void(std::exception_ptr)> done) {
    with([&](AppModel& m) {
      m.removeGame(id, trashFolder, notInstalled, std::move(done), confirmed);
    });
  };
  model.removalKind = [weak](const std::string& id, const std::optional<Store>& store) {
    std::shared_ptr<AppModel> live = weak.lock();
    if (!live) return RemovalQuestion::kindFromView(nullptr, store);
    // The rule is taken out of its shared holder once and used from that local, so the check and
    // the call concern the same rule even if another is set meanwhile. An empty holder and an
    // empty function both fall back to the view.
    if (const auto rule = RemovalQuestion::liveKind().get(); rule && *rule)
      return (*rule)(id, *live);
    const std::shared_ptr<const ViewState> state = live->currentView();
    return RemovalQuestion::kindFromView(state->game(id), store);
  };
  // A demo model has no library file of its own, always offers the folder and removes nothing.
  if (shared->isDemo)
    model.offersTrashFolder = [](const std::string&, std::function<void(Removal::Asked)> answer) {
      // The demo answers before this call returns, while the real model answers later from its
      // window work. Callers must cope with both, which MenuActions::remove does by posting the
      // answer to the main loop.
      answer(Removal::Asked{.offersFolderToTrash = true, .confirmed = {}});
    };
  else
    model.offersTrashFolder = [with](const std::string& id,
                                     std::function<void(Removal::Asked)> answer) {
      with([&](AppModel& m) {
        m.spawnWindowWork([id, answer = std::move(answer)](std::stop_token) {
          answer(AppModel::removalAsked(id));
        });
      });
    };
  return model;
}

// ---- The questions.

AlertQuestion MenuActions::stopQuestion(const std::string& title) {
  return riskyQuestion(localized("Stop %@?", "stop question", {title}),
                       localized("%@ asks %@ to close, like quitting from its menu. Anything you "
                                 "haven’t saved may be lost.",
                                 "stop question", {Brand::name, title}),
                       localized("Stop"), Role::confirm, localized("Cancel"));
}

AlertQuestion MenuActions::forceStopQuestion(const std::string& title) {
  return riskyQuestion(StillClosingCopy::confirmTitle(title), StillClosingCopy::confirmMessage(),
                       localized("Force Stop"), Role::destructive, localized("Keep Waiting"));
}

AlertQuestion MenuActions::didNotCloseQuestion(const std::string& title) {
  return riskyQuestion(localized("%@ didn’t close", "did not close question", {title}),
                       localized("Force it to stop? Anything you haven’t saved is lost."),
                       localized("Force Stop"), Role::destructive, localized("Keep Waiting"));
}

AlertQuestion MenuActions::quitStoreQuestion(Store store, const std::vector<std::string>& titles) {
  const std::string storeTitle = store::title(store);
  // One running game is named in the title; two or more are covered by the general wording. The
  // list isn't expected to be empty here, as quitStore quits without a question in that case.
  if (titles.size() == 1) {
    return riskyQuestion(
        localized("Quit %@ and %@?", "quit store question", {storeTitle, titles.front()}),
        localized("Your game closes too. Anything you haven’t saved is lost."),
        localized("Quit Both"), Role::confirm, localized("Cancel"));
  }
  return riskyQuestion(localized("Quit %@ and its games?", "quit store question", {storeTitle}),
                       localized("Your games close too. Anything you haven’t saved is lost."),
                       localized("Quit Both"), Role::confirm, localized("Cancel"));
}

AlertQuestion MenuActions::removeQuestion(const std::string& title,
                                          const RemovalQuestion::Kind& kind, bool offersTrashFolder,
                                          bool folderAbsent) {
  AlertQuestion question{
      RemovalQuestion::alertTitle(title, kind),
      RemovalQuestion::alertMessage(kind, folderAbsent),
      {{RemovalQuestion::confirmTitle(kind), Role::confirm}, {localized("Cancel"), Role::cancel}},
      0,
      std::nullopt};
  // The box appears only when it is offered. An absent box is what lets askRemoval treat the
  // folder as staying where it is.
  if (offersTrashFolder) question.checkBox = RemovalQuestion::trashFolderTitle();
  return question;
}

AlertQuestion MenuActions::lookingQuestion(const std::string& title) {
  return AlertQuestion{localized("Looking at “%@”’s files…", "removal question", {title}),
                       localized("The question about removing it comes once its folder has "
                                 "answered."),
                       {{localized("Cancel"), Role::cancel}},
                       0,
                       std::nullopt};
}

AlertQuestion MenuActions::playBlockedNotice(const std::string& title, const std::string& work) {
  return AlertQuestion{
      localized("%@ didn’t start", "play blocked notice: the game's title", {title}),
      localized("%@ isn’t finished yet. You can start %@ once it has finished.",
                "play blocked notice: the title of the work under way, then the game's title",
                {work, title}),
      {{localized("OK"), Role::confirm}},
      0,
      std::nullopt};
}

AlertQuestion MenuActions::removalFailedQuestion(const std::string& title,
                                                 const std::string& description) {
  return AlertQuestion{localized("Couldn’t remove “%@”", "removal failed", {title}),
                       description,
                       {{localized("OK"), Role::confirm}},
                       0,
                       std::nullopt};
}

// ---- The actions.

std::shared_ptr<MenuActions> MenuActions::make(MenuModel model,
                                               std::shared_ptr<AlertPresenter> presenter) {
  return std::shared_ptr<MenuActions>(new MenuActions(std::move(model), std::move(presenter)));
}

std::shared_ptr<MenuActions> MenuActions::shared(const std::shared_ptr<AppModel>& model,
                                                 std::shared_ptr<AlertPresenter> presenter) {
  if (!model) return nullptr;
  // Held weakly on both sides: the set never keeps a model alive, nor outlives its holders.
  static std::weak_ptr<AppModel> madeFor;
  static std::weak_ptr<MenuActions> made;
  // The held set is reused only for the very same live model. Comparing through lock means that a
  // model which has gone can't match a new one that happens to sit at the same address. When the
  // held set is returned, the presenter passed in is not used.
  if (std::shared_ptr<MenuActions> held = made.lock(); held && madeFor.lock() == model) return held;
  if (!presenter) presenter = std::make_shared<QtAlertPresenter>();
  std::shared_ptr<MenuActions> fresh = make(MenuModel::of(model), std::move(presenter));
  madeFor = model;
  made = fresh;
  return fresh;
}

MenuActions::MenuActions(MenuModel model, std::shared_ptr<AlertPresenter> presenter)
    : model_(std::move(model)), presenter_(std::move(presenter)) {}

ViewState MenuActions::view() const {
  return model_.currentView ? model_.currentView() : ViewState{};
}

bool MenuActions::runs(const std::string& gameID) const { return isRunning(gameID, view()); }

bool MenuActions::isRunning(const std::string& gameID, const ViewState& state) {
  const GameItem* game = state.game(gameID);
  if (!game) return false;
  // Starting counts as running, so a game that is still coming up can be stopped and can't be
  // removed. A game id the view doesn't know counts as not running.
  return std::holds_alternative<GameState::Playing>(game->state.value) ||
         std::holds_alternative<GameState::Starting>(game->state.value);
}

AlertAnswer MenuActions::runModal(const std::shared_ptr<Alert>& alert,
                                  std::function<bool()> check) {
  std::unique_ptr<TimerHandle> watch;
  // The check is polled because the modal loop blocks this method until the question is answered.
  // Once it returns false, say because the game closed by itself, the alert is aborted and the
  // caller gets an answer that isn't the first button. The timer holds the alert weakly, so it
  // doesn't prolong its life.
  if (check) {
    std::weak_ptr<Alert> weak = alert;
    watch = presenter_->every(watchInterval, [weak, check = std::move(check)] {
      std::shared_ptr<Alert> shown = weak.lock();
      if (shown && !check() && shown->isCurrentModal()) shown->abort();
    });
  }
  AlertAnswer answer = alert->run();
  // The watch ends as soon as the question does, before the caller acts on the answer.
  watch.reset();
  return answer;
}

void MenuActions::perform(const MenuBarEntry& entry) {
  // A closure the model left unset makes its entry do nothing, as calling an empty std::function
  // would throw.
  auto call = [](const auto& action, const auto&... arguments) {
    if (action) action(arguments...);
  };
  if (const auto* show = entry.as<MenuBarEntry::Show>()) {
    call(model_.showGame, show->gameID);
  } else if (const auto* stopping = entry.as<MenuBarEntry::Stop>()) {
    stop(stopping->gameID, stopping->title);
  } else if (const auto* forcing = entry.as<MenuBarEntry::ForceStop>()) {
    forceStop(forcing->gameID, forcing->title);
  } else if (const auto* play = entry.as<MenuBarEntry::Play>()) {
    this->play(play->gameID, play->title);
  } else if (entry.is<MenuBarEntry::SaveClip>()) {
    // Whatever the entry's enabled flag says: the clips controller knows better by now.
    call(model_.saveClip);
  } else if (const auto* open = entry.as<MenuBarEntry::OpenStore>()) {
    openStore(open->store);
  } else if (const auto* quit = entry.as<MenuBarEntry::QuitStore>()) {
    quitStore(quit->store);
  } else if (entry.is<MenuBarEntry::AddGame>()) {
    call(model_.addGame);
  } else if (entry.is<MenuBarEntry::OpenApp>()) {
    call(model_.openApp);
  }
}

void MenuActions::play(const std::string& gameID, const std::string& title) {
  // The model would refuse the start and only log it: the player hears why instead.
  if (tellIfBlocked(gameID, title)) return;
  if (model_.play) model_.play(gameID);
}

bool MenuActions::tellIfBlocked(const std::string& gameID, const std::string& title) {
  // True tells the caller to go no further. While the notice is open a second Play on the same
  // game also ends here, so one notice is shown rather than a stack of them.
  if (tellingBlocked_.contains(gameID)) return true;
  // A game that is already running skips the notice and goes on to the model, as its own activity
  // shouldn't be reported as a reason it can't start.
  if (!model_.playBlocker || isRunning(gameID, view())) return false;
  const std::optional<std::string> work = model_.playBlocker(gameID);
  if (!work) return false;
  std::shared_ptr<Alert> alert = presenter_->make(playBlockedNotice(title, *work));
  presenter_->activateApplication();
  // Marked before the modal loop starts, because that loop can deliver another Play for this game.
  tellingBlocked_.insert(gameID);
  runModal(alert, {});
  tellingBlocked_.erase(gameID);
  return true;
}

void MenuActions::stop(const std::string& gameID, const std::string& title) {
  // Two stages are guarded: asking_ covers the open question, stopping_ the time from the player's
  // yes until the model reports the end. A second Stop in either stage is ignored.
  if (stopping_.contains(gameID) || asking_.contains(gameID)) return;
  std::shared_ptr<Alert> alert = presenter_->make(stopQuestion(title));
  presenter_->activateApplication();
  asking_.insert(gameID);
  std::weak_ptr<MenuActions> weak = weak_from_this();
  const AlertAnswer answer = runModal(alert, [weak, gameID] {
    std::shared_ptr<MenuActions> self = weak.lock();
    return self && self->runs(gameID);
  });
  asking_.erase(gameID);
  // Cancel ends here, and so does a question aborted because the game closed in the meantime; in
  // both cases there is nothing left to stop.
  if (!answer.isFirst()) return;

  // The value records whether force stop has been offered during this stop. It must be in place
  // before the model is called, since the model may report back at once and stopEnded looks for
  // this entry.
  stopping_[gameID] = false;
  followUps_[gameID] = presenter_->after(stopFollowUp, [weak, gameID, title] {
    if (std::shared_ptr<MenuActions> self = weak.lock()) self->followUpDue(gameID, title);
  });
  if (!model_.stop) {
    // With no stop closure there is nothing to wait for, so the entries just made are cleared as
    // though the game had closed.
    stopEnded(gameID, title, false);
    return;
  }
  model_.stop(gameID, [weak, gameID, title](bool didNotClose) {
    if (std::shared_ptr<MenuActions> self = weak.lock()) {
      self->stopEnded(gameID, title, didNotClose);
    }
  });
}

// Closes one stop attempt. If the follow-up had already offered force stop, a late report that the
// game didn't close doesn't ask again; if the report comes before the follow-up, the offer is made
// from here. Either way one attempt leads to one offer at most.
void MenuActions::stopEnded(const std::string& gameID, const std::string& title, bool didNotClose) {
  bool offered = false;
  if (auto found = stopping_.find(gameID); found != stopping_.end()) {
    offered = found->second;
    stopping_.erase(found);
  }
  // The stopping_ entry went first, so a follow-up that still came through would find nothing in
  // followUpDue and return.
  followUps_.erase(gameID);
  if (!didNotClose) {
    if (auto found = forceStopAlerts_.find(gameID); found != forceStopAlerts_.end()) {
      std::shared_ptr<Alert> alert = found->second;
      // The game closed, so a force-stop question has lost its point. An open one is aborted and
      // the method that runs it removes the entry. One that is registered but not yet shown is
      // taken out here, and showOffer then finds no match and doesn't open it.
      if (alert->isCurrentModal()) {
        alert->abort();
      } else {
        forceStopAlerts_.erase(found);
      }
    }
    return;
  }
  if (!offered) offerForceStop(gameID, title);
}

void MenuActions::followUpDue(const std::string& gameID, const std::string& title) {
  auto found = stopping_.find(gameID);
  if (found == stopping_.end() || found->second) return;
  // Set before the offer, so the end of the stop sees that the player has been asked, even if it
  // arrives while the question is open.
  found->second = true;
  offerForceStop(gameID, title);
}

void MenuActions::offerForceStop(const std::string& gameID, const std::string& title) {
  if (forceStopAlerts_.contains(gameID) || !runs(gameID)) return;
  std::shared_ptr<Alert> alert = presenter_->make(didNotCloseQuestion(title));
  // Registered before the posted call runs, so a further offer or a Force Stop from the menu sees
  // this question as pending and doesn't add its own.
  forceStopAlerts_[gameID] = alert;
  std::weak_ptr<MenuActions> weak = weak_from_this();
  // Posted so that no modal question runs inside the stop's own callbacks.
  presenter_->post([weak, gameID, alert] {
    if (std::shared_ptr<MenuActions> self = weak.lock()) self->showOffer(gameID, alert);
  });
}

void MenuActions::showOffer(const std::string& gameID, const std::shared_ptr<Alert>& alert) {
  auto found = forceStopAlerts_.find(gameID);
  // Between posting and now the entry may have been removed or replaced, or the game may have
  // closed. Comparing the alert itself, not just the game id, keeps an outdated post from opening
  // its question over a newer one.
  if (found != forceStopAlerts_.end() && found->second == alert && runs(gameID)) {
    presenter_->activateApplication();
    std::weak_ptr<MenuActions> weak = weak_from_this();
    const AlertAnswer answer = runModal(alert, [weak, gameID] {
      std::shared_ptr<MenuActions> self = weak.lock();
      return self && self->runs(gameID);
    });
    dropAlert(gameID, alert);
    // The game is checked once more because it can close between the last poll and the click. The
    // entry is dropped beforehand, so the question no longer counts as open while the model works.
    if (answer.isFirst() && runs(gameID) && model_.forceStop) model_.forceStop(gameID);
  }
  dropAlert(gameID, alert);
}

void MenuActions::dropAlert(const std::string& gameID, const std::shared_ptr<Alert>& alert) {
  auto found = forceStopAlerts_.find(gameID);
  // A newer question of the same game stays.
  if (found != forceStopAlerts_.end() && found->second == alert) forceStopAlerts_.erase(found);
}

void MenuActions::forceStop(const std::string& gameID, const std::string& title) {
  // Shares its map with the offers made after a stop, so a game has one force-stop question at a
  // time whichever way it was asked for. Here the question opens directly, since this is a menu
  // choice and not a stop's callback.
  if (forceStopAlerts_.contains(gameID)) return;
  std::shared_ptr<Alert> alert = presenter_->make(forceStopQuestion(title));
  forceStopAlerts_[gameID] = alert;
  presenter_->activateApplication();
  std::weak_ptr<MenuActions> weak = weak_from_this();
  const AlertAnswer answer = runModal(alert, [weak, gameID] {
    std::shared_ptr<MenuActions> self = weak.lock();
    return self && self->runs(gameID);
  });
  dropAlert(gameID, alert);
  if (answer.isFirst() && runs(gameID) && model_.forceStop) model_.forceStop(gameID);
}

// A store that is already open is brought forward instead of being opened again. A store in any
// other state, or one missing from the view, is opened.
void MenuActions::openStore(Store store) {
  const ViewState state = view();
  for (const StoreItem& item : state.stores) {
    if (item.store != store) continue;
    if (item.state.is<StoreItem::State::Open>()) {
      if (model_.bringStoreToFront) model_.bringStoreToFront(store);
      return;
    }
    break;
  }
  if (model_.openStore) model_.openStore(store);
}

// With no game of this store running, it quits without asking. With one, the question names it;
// with three, it speaks of the store's games. Games of other stores don't count, even while they
// run.
void MenuActions::quitStore(Store store) {
  std::vector<std::string> titles;
  for (const GameItem& game : view().games) {
    if (game.store == store && (std::holds_alternative<GameState::Playing>(game.state.value) ||
                                std::holds_alternative<GameState::Starting>(game.state.value))) {
      titles.push_back(game.title);
    }
  }
  if (titles.empty()) {
    if (model_.quitStore) model_.quitStore(store);
    return;
  }
  std::shared_ptr<Alert> alert = presenter_->make(quitStoreQuestion(store, titles));
  presenter_->activateApplication();
  // No check is passed, so the question stays up even if the games close while it is open; the
  // first button then still quits the store.
  const AlertAnswer answer = runModal(alert, {});
  if (answer.isFirst() && model_.quitStore) model_.quitStore(store);
}

// The look at the disk a removal question waits for, and its progress question.
struct MenuActions::RemovalLook {
  std::string title;
  // Empty until the disk has answered and emptied again on cancel, so after the wait a value here
  // means that the question should be asked.
  std::optional<Removal::Asked> asked;
  // The player cancelled the progress, or the wait is over: a later answer is dropped.
  bool over = false;
  std::shared_ptr<MainLoopWait> wait;
  std::unique_ptr<TimerHandle> patience;
  std::shared_ptr<Alert> progress;
};

void MenuActions::remove(const std::string& gameID, const std::string& title) {
  // Covers both the wait for the disk and the open question, as either one runs the loop that
  // could deliver a second Remove for the same game.
  if (removing_.contains(gameID)) return;
  std::optional<Store> store;
  {
    const ViewState state = view();
    if (const GameItem* game = state.game(gameID)) store = game->store;
    // A running game can't be removed: say so before asking anything.
    if (isRunning(gameID, state)) {
      presenter_->activateApplication();
      runModal(presenter_->make(removalFailedQuestion(
                   title, localized("Quit %@ first. It can’t be removed while it’s running.",
                                    "removal failed", {title}))),
               {});
      return;
    }
  }
  const RemovalQuestion::Kind kind = model_.removalKind
                                         ? model_.removalKind(gameID, store)
                                         : RemovalQuestion::kindFromView(nullptr, store);
  using Case = RemovalQuestion::Kind::Case;
  // Only a removal that may trash the game's folder looks at the disk first.
  if ((kind.value != Case::reference && kind.value != Case::installed) ||
      !model_.offersTrashFolder) {
    askRemoval(gameID, title, kind, {});
    return;
  }
  // The disk is looked at away from the main thread, which goes on meanwhile; the question
  // comes once it answered, so what the player confirms is what was there before the answer.
  // A slow look shows that it goes on, and may be cancelled.
  removing_.insert(gameID);
  // Shared by this method, the timer and the answer's closure, because an answer can come after
  // this method has returned. It then still finds a valid look, with over set, and drops itself.
  auto look = std::make_shared<RemovalLook>();
  look->title = title;
  look->wait = presenter_->makeWait();
  std::weak_ptr<MenuActions> weak = weak_from_this();
  // The progress question waits for this timer, so a quick look goes straight to the removal
  // question without another window flashing up.
  look->patience = presenter_->after(lookingPatience, [weak, look] {
    if (std::shared_ptr<MenuActions> self = weak.lock()) self->showLooking(look);
  });
  // Heard on whichever thread looked, and taken on the main loop through the presenter: the
  // wait keeps that loop running whatever queue the model posts to.
  model_.offersTrashFolder(gameID, [look, presenter = presenter_](Removal::Asked asked) {
    presenter->post([look, asked = std::move(asked)]() mutable {
      // Takes the first answer of a wait that is still on. Posting puts this on the same loop as
      // the cancel and the timer, so the fields of the look need no lock.
      if (look->over || look->asked) return;
      look->asked = std::move(asked);
      look->patience.reset();
      // The progress question, if shown, is closed before the wait ends. Its modal loop runs
      // inside the wait, so ending the wait alone would leave the question on screen.
      if (look->progress) look->progress->abort();
      look->wait->end();
    });
  });
  // Blocks here but keeps the main loop turning until the answer or a cancel calls end. That is
  // what lets the timer fire, the progress question open and the posted answer arrive.
  look->wait->run();
  look->over = true;
  look->patience.reset();
  // Cleared on both outcomes, as otherwise a cancelled look would block this game's removal from
  // then on. askRemoval sets its own mark for the question that follows.
  removing_.erase(gameID);
  if (!look->asked) return;
  askRemoval(gameID, title, kind, *look->asked);
}

void MenuActions::showLooking(const std::shared_ptr<RemovalLook>& look) {
  // Its timer has fired; nothing of the presenter is held past the wait.
  look->patience.reset();
  // The answer may have come just as the timer fired; a progress question would then have nothing
  // left to report.
  if (look->asked || look->over || look->progress) return;
  look->progress = presenter_->make(lookingQuestion(look->title));
  presenter_->activateApplication();
  const AlertAnswer answer = runModal(look->progress, {});
  look->progress.reset();
  // Cancelled: nothing is asked, now or when the look answers.
  if (answer.button) {
    look->over = true;
    look->asked.reset();
    look->wait->end();
  }
}

void MenuActions::askRemoval(const std::string& gameID, const std::string& title,
                             const RemovalQuestion::Kind& kind, const Removal::Asked& asked) {
  using Case = RemovalQuestion::Kind::Case;
  // The game may have started while the disk was looked at.
  if (isRunning(gameID, view())) {
    presenter_->activateApplication();
    runModal(presenter_->make(removalFailedQuestion(
                 title, localized("Quit %@ first. It can’t be removed while it’s running.",
                                  "removal failed", {title}))),
             {});
    return;
  }
  // The box is for the reference kind alone. An installed game also has its disk looked at, but
  // its folder is dealt with by the uninstall itself, so there is no choice to offer.
  const bool offersTrash = kind.value == Case::reference && asked.offersFolderToTrash;
  removing_.insert(gameID);
  std::shared_ptr<Alert> alert =
      presenter_->make(removeQuestion(title, kind, offersTrash, asked.folderAbsent));
  presenter_->activateApplication();
  const AlertAnswer answer = runModal(alert, {});
  removing_.erase(gameID);
  if (!answer.isFirst()) return;

  if (kind.value == Case::store) {
    // The store's own client uninstalls it; a demo model has no client to open.
    if (model_.openGameStore) model_.openGameStore(gameID);
    return;
  }
  if (!model_.removeGame) return;
  // An installed game passes true without a box, as its question already says that the folder may
  // go to the Trash. A reference passes true only when the box was shown and ticked; ticked, but
  // not offered, still gives false. The remaining kinds give false.
  const bool trashFolder = kind.value == Case::installed || (offersTrash && answer.checked);
  std::weak_ptr<MenuActions> weak = weak_from_this();
  // What the look found before the question showed: whatever took a place since stays.
  model_.removeGame(gameID, trashFolder, kind.value == Case::notInstalled, asked.confirmed,
                    [weak, title](std::exception_ptr error) {
                      // A null error means that the removal succeeded, and the player is told
                      // nothing more. The report can come long after the question closed, so the
                      // object is looked up again before it shows the failure.
                      if (!error) return;
                      std::shared_ptr<MenuActions> self = weak.lock();
                      if (!self) return;
                      std::shared_ptr<Alert> failed =
                          self->presenter_->make(removalFailedQuestion(title, describe(error)));
                      self->runModal(failed, {});
                    });
}

}  // namespace ombrel
