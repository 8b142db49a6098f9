// What the game settings sheet asks of the model, without holding it: the sheet is handed
// this object, which reaches the model weakly on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ombrel {

class AppModel;

class GameSettingsActions {
 public:
  // The game's Steam launch options, and whether Steam's client runs and may be restarted.
  struct SteamLaunchOptions {
    std::string options;
    bool steamRuns = false;
    bool mayRestart = false;
    bool operator==(const SteamLaunchOptions&) const = default;
  };

  virtual ~GameSettingsActions() = default;
  // Asks for a Windows program and runs it in the game's bottle.
  virtual void chooseProgram(const std::string& gameID) = 0;
  virtual void openGameStore(const std::string& gameID) = 0;
  virtual void showCDrive(const std::string& gameID) = 0;
  virtual void revealInFinder(const std::string& gameID) = 0;
  // Finds the game's Steam app by its title and stores it in the library.
  virtual void findSteamApp(const std::string& gameID) = 0;
  // None for a game that is not a Steam game.
  virtual std::optional<SteamLaunchOptions> steamLaunchOptionsField(const std::string& gameID) = 0;
  virtual void setSteamLaunchOptions(const std::string& options, const std::string& gameID) = 0;
  // Closes Steam's client when it runs and no running game or waiting launch needs it.
  virtual void quitSteamForLaunchOptions() = 0;
};

// The model's actions. The Steam launch settings come from the store queue's side of the
// model, handed in as closures; without them the field reads none and writes nothing.
class ModelGameSettingsActions final : public GameSettingsActions {
 public:
  struct SteamLaunchSettings {
    std::function<std::optional<SteamLaunchOptions>(const std::string& gameID)> read;
    std::function<void(const std::string& options, const std::string& gameID)> write;
    std::function<void()> quitSteam;
  };

  explicit ModelGameSettingsActions(std::weak_ptr<AppModel> model,
                                    SteamLaunchSettings steam = {});

  void chooseProgram(const std::string& gameID) override;
  void openGameStore(const std::string& gameID) override;
  void showCDrive(const std::string& gameID) override;
  void revealInFinder(const std::string& gameID) override;
  void findSteamApp(const std::string& gameID) override;
  std::optional<SteamLaunchOptions> steamLaunchOptionsField(const std::string& gameID) override;
  void setSteamLaunchOptions(const std::string& options, const std::string& gameID) override;
  void quitSteamForLaunchOptions() override;

 private:
  std::weak_ptr<AppModel> model_;
  SteamLaunchSettings steam_;
};

}  // namespace ombrel
