// What an issue's recovery and a game's primary action hand over to: the operations of the
// model's other concerns and the desktop. The live form forwards to the model; tests put a
// recording one in its place.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/game.h"
#include "core/store.h"
#include "library/adding/import_candidate.h"
#include "model/view/setting_link.h"

namespace ombrel {

class AppModel;

class ActionTargets {
 public:
  virtual ~ActionTargets() = default;

  // Stores.
  virtual std::optional<std::string> setUp(Store store, const std::optional<Game>& game) = 0;
  // Whether the client is opening or was brought forward.
  virtual bool openStore(Store store) = 0;
  virtual void bringStoreToFront(Store store) = 0;
  // The key of the closing task, or none when nothing was started.
  virtual std::optional<std::string> closeStore(Store store) = 0;
  // The Wine server of the store's bottle runs.
  virtual bool storeSessionRuns(Store store) = 0;
  virtual void useDirectX11(const std::string& gameID) = 0;

  // Games.
  virtual void install(const Game& game, bool force) = 0;
  virtual void start(const Game& game) = 0;
  virtual void advance(const Game& game) = 0;
  virtual void showGame(const std::string& gameID) = 0;
  virtual void locate(const std::string& gameID) = 0;
  virtual void bringOver(const ImportCandidate& candidate) = 0;
  virtual void revealInFinder(const std::filesystem::path& path) = 0;
  // Opens the folder in the desktop's file manager, judged by its answer.
  virtual void openInFileManager(const std::filesystem::path& folder) = 0;
  virtual void installComponent(const std::string& component, const std::string& gameID,
                                const std::optional<std::string>& issueID) = 0;

  // The app.
  virtual void discoverGames(bool fresh) = 0;
  virtual void repairEngine() = 0;
  virtual void installRosetta() = 0;
  virtual void showSettings(const SettingLink& link) = 0;
  virtual void moveToApplications() = 0;
  // Hands an address to the desktop, which is asked off the main thread and the player told
  // where nothing took it; false when there is no one to ask.
  virtual bool open(const std::string& address) = 0;
  // Stops the feed's own engine download.
  virtual void stopFeedWork() = 0;

  // Forwards every call to the model (held weakly) and the desktop.
  static std::shared_ptr<ActionTargets> live(const std::weak_ptr<AppModel>& model);
};

}  // namespace ombrel
