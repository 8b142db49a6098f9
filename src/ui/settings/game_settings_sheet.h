// The game settings sheet: a header with the game's title, support tag and subtitle; the
// General, Graphics, Input and (when advanced settings are shown) Advanced tabs; a notice
// while the game runs; the reset to the profile and Done. Every row reads the snapshot the
// sheet was built from and hands its change to the model, whose next snapshot rebuilds the
// rows. A demo sheet edits its own snapshot instead and touches no data. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/library_upkeep.h"
#include "stores/steam_launch_options.h"
#include "ui/settings/game_settings_cover.h"
#include "ui/settings/game_settings_editor.h"
#include "ui/settings/remove_game_dialog.h"

class QScrollArea;
class QVBoxLayout;

namespace ombrel {

class AppModel;
class KitButton;
class ViewStore;
struct SheetContext;

// What the General and Advanced tabs do outside the settings; every action does nothing in
// the empty value.
struct GameSettingsCommands {
  std::function<void()> showInFinder;
  std::function<void()> findSteamArtwork;
  std::function<void()> runProgram;
  std::function<void()> showCDrive;
  std::function<void(const RemoveGame::Kind&)> remove;
  RemoveGame::Place place;
  SteamLaunchOptions::Field steamOptions{SteamLaunchOptions::Field::Unavailable{}};
  std::function<void(const std::string&)> setSteamOptions;
  std::function<void()> quitSteam;
};

class GameSettingsSheet : public QWidget {
 public:
  static constexpr int width = 680;
  // The sheet's smallest height: in a window with more room it grows to show its tab whole.
  static constexpr int height = 600;

  struct Inputs {
    std::string gameID;
    // Null for a sheet without a model (demo scenes pass a demo snapshot).
    std::shared_ptr<AppModel> model;
    // Followed for the model's answers; may be null.
    ViewStore* views = nullptr;
    // Whether the Advanced tab shows; read at each build.
    std::function<bool()> showAdvanced;
    // Set: the sheet edits this snapshot in place and never the model.
    std::optional<GameSettingsSnapshot> demoSnapshot;
    // The game row a demo sheet shows.
    std::optional<GameItem> demoGame;
    // A demo sheet's mods, by game id, in place of the model's; none shows no mods group.
    std::function<std::optional<GameModsState>(const std::string& gameID)> demoMods;
    // The offer of other players' settings a demo sheet's view state holds for the game.
    std::optional<PlayerSettingsOffer> demoPlayerSettingsOffer;
    std::optional<GameSettingsContext> fixedContext;
    GameSettingsSection section = GameSettingsSection::general;
    // The setting to highlight.
    std::optional<GameSettingKey> marked;
    // Closes the sheet.
    std::function<void()> dismiss;
    // Where the file choosers start and what they answer; empty: Qt's file dialog.
    std::function<void(const std::string& title, const std::string& filter,
                       std::function<void(std::string)> chosen)>
        chooseFile;
  };

  // What a demo sheet did with the other players' settings.
  enum class DemoPlayerSettings { used, hidden };

  explicit GameSettingsSheet(Inputs inputs, QWidget* parent = nullptr);
  // The sheet the library window presents for a game, over the window's model; a deep link's
  // key opens its tab and marks its row.
  static GameSettingsSheet* forWindow(const std::string& gameID, SheetContext& context,
                                      std::optional<GameSettingKey> focus, QWidget* parent);
  ~GameSettingsSheet() override;

  // The snapshot, game row and editor the sheet is built from now.
  GameSettingsSnapshot currentSnapshot() const;
  std::optional<GameItem> currentGame() const;
  GameSettingsEditor makeEditor();
  // The offer of the game's view-state row; a demo sheet's follows what it did with it.
  std::optional<PlayerSettingsOffer> playerSettingsOffer() const;
  const std::optional<DemoPlayerSettings>& demoPlayerSettings() const { return demoPlayerSettings_; }
  GameSettingsCommands makeCommands();

  GameSettingsSection currentSection() const;
  void showSection(GameSettingsSection section);
  // Builds the content again when the snapshot or the game row changed.
  void refresh();
  // The confirmation of the reset; `confirmed` runs it.
  void askReset();
  void resetConfirmed();
  // Presents the dialog over the sheet; null closes it.
  void present(QWidget* dialog);
  QWidget* presented() const { return dialog_; }
  void presentRemoval(const RemoveGame::Kind& kind);
  // The rows of the shown tab.
  std::vector<class GameSettingRow*> rows() const;
  std::vector<KitButton*> tabs() const { return tabs_; }
  KitButton* resetButton() const { return reset_; }
  bool runningNoticeShown() const;
  const std::optional<GameSettingsSnapshot>& demoSnapshot() const { return in_.demoSnapshot; }
  // How long the row a link opened on stays marked.
  static constexpr std::chrono::milliseconds markShown{3000};
  const std::optional<GameSettingKey>& marked() const { return in_.marked; }
  // The picture beside the title; null without a game.
  GameSettingsCover* cover() const { return cover_; }

  // As tall as the shown tab needs without scrolling, and at least `height`.
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  // Centres the presented question at its height for its width.
  void placeDialog();
  void demoSet(GameSettingKey key, const GameSettingValue& value);
  QWidget* sectionBody(GameSettingsSection section, const GameSettingsEditor& editor,
                       const GameSettingsCommands& commands);
  QWidget* general(const GameSettingsEditor& editor, const GameSettingsCommands& commands);
  QWidget* graphics(const GameSettingsEditor& editor);
  QWidget* playerSettingsRow(const GameSettingsEditor& editor, QWidget* parent);
  QWidget* input(const GameSettingsEditor& editor);
  QWidget* advanced(const GameSettingsEditor& editor, const GameSettingsCommands& commands);
  QWidget* pairsEditor(int kind, const GameSettingsEditor& editor, QWidget* parent);
  void askMetalFX(const GameSettingsEditor& editor);
  // Scrolls the tab to the key a link opened the sheet on, at the key's anchor, with its row
  // whole in view.
  void followAnchor();
  void chooseFile(const std::string& title, const std::string& filter,
                  std::function<void(std::string)> chosen);

  Inputs in_;
  GameSettingsSection section_;
  std::optional<GameSettingsSnapshot> builtSnapshot_;
  std::optional<GameItem> builtGame_;
  std::optional<bool> builtAdvanced_;
  std::optional<PlayerSettingsOffer> builtOffer_;
  QVBoxLayout* column_ = nullptr;
  QWidget* content_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  // The key a link opened the sheet on, while the tab still follows it: until its mark goes,
  // a tab is pressed or the player scrolls.
  std::optional<GameSettingKey> anchored_;
  std::vector<KitButton*> tabs_;
  KitButton* reset_ = nullptr;
  QWidget* notice_ = nullptr;
  QWidget* shade_ = nullptr;
  QPointer<QWidget> dialog_;
  std::optional<DemoPlayerSettings> demoPlayerSettings_;
  // The add forms of the pairs editors that are open, by kind.
  std::vector<int> openForms_;
  // Loads the header picture of the game's art unless it is loaded or loading already.
  void loadThumbnail(const GameItem& game);
  struct LoadedThumbnail {
    GameItem::Art art;
    std::optional<GameSettingsThumbnail> picture;
  };
  // The last loaded header picture, with the art it was loaded for.
  std::optional<LoadedThumbnail> thumbnail_;
  std::optional<GameItem::Art> thumbnailLoading_;
  GameSettingsCover* cover_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ombrel
