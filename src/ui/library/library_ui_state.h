// The interface state of one library window: the page it shows, the sheet presented and the
// one that waits behind a busy add-game sheet, couch mode and its panel, the command palette,
// and the objects every view of the window shares (the all-games choices, the interface
// preferences, the backdrop's hover preview). It holds nothing of the player's library and
// keeps nothing. Menus, the palette, couch mode and the other sheets change the window only
// through it. Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "compat/player_reports.h"
#include "model/library_command.h"
#include "model/ports/demo_run.h"
#include "model/ports/ui_preferences.h"
#include "ui/library/add_game_start.h"
#include "ui/library/all_games_state.h"
#include "ui/library/backdrop_preview.h"
#include "ui/library/change_notice.h"
#include "ui/library/couch_panel.h"
#include "ui/library/palette_sheet.h"

namespace ombrel {

class LibraryUIState final : public LibraryRouting {
 public:
  enum class Route { home, allGames };

  // The sheets the window presents, one at a time.
  struct Sheet {
    struct AddGame {
      AddGameStart start;
      bool operator==(const AddGame&) const = default;
    };
    struct GameSettings {
      std::string gameID;
      // The row it opens at, on its tab; none: the first tab.
      std::optional<GameSettingKey> setting{};
      bool operator==(const GameSettings&) const = default;
    };
    // The result of a measured run.
    struct PerformanceResult {
      std::string gameID;
      bool operator==(const PerformanceResult&) const = default;
    };
    struct Update {
      bool operator==(const Update&) const = default;
    };
    struct WhatsNew {
      bool operator==(const WhatsNew&) const = default;
    };
    // The full run report, filled in with a verdict, a note and whether logs go with it.
    struct RunReport {
      std::string gameID;
      std::optional<RunVerdict> verdict;
      std::string note;
      bool logs = false;
      bool operator==(const RunReport&) const = default;
    };
    // Shown before installing a game that may not run well.
    struct InstallNotice {
      std::string gameID;
      bool operator==(const InstallNotice&) const = default;
    };
    struct Vote {
      bool operator==(const Vote&) const = default;
    };
    struct ReportGames {
      bool operator==(const ReportGames&) const = default;
    };
    struct GameCheck {
      std::optional<std::string> query;
      bool operator==(const GameCheck&) const = default;
    };
    struct Palette {
      PaletteSheet sheet;
      bool operator==(const Palette&) const = default;
    };

    std::variant<AddGame, GameSettings, PerformanceResult, Update, WhatsNew, RunReport,
                 InstallNotice, Vote, ReportGames, GameCheck, Palette>
        value;

    template <class Case>
    bool is() const {
      return std::holds_alternative<Case>(value);
    }

    // What the presenter tells presented sheets apart by: a sheet with the same identity
    // updates the one on screen, another identity replaces it.
    std::string id() const;

    bool operator==(const Sheet&) const = default;
  };

  // Fields whose assignments are announced.
  enum class Field { route, shownSheet, couchMode, couchPanel, paletteOpen, collectionPick };

  struct Inputs {
    Route route = Route::home;
    // None: the user's preferences, or fresh ones in memory while a demo scene runs.
    std::shared_ptr<UIPreferences> preferences;
    bool paletteOpen = false;
    // None: a new one over the shared collections.
    std::shared_ptr<AllGamesState> allGames;
    // The app's preferences over the user's store. Without them a window outside a demo
    // scene keeps its preferences in memory too.
    std::shared_ptr<UIPreferences> userPreferences;
    // Tells whether a demo scene runs; none: the demo run the harness set in.
    std::shared_ptr<DemoRun> demo;
    // The clock of the hover preview's waits; required.
    std::unique_ptr<PreviewTimer> previewTimer;
  };

  explicit LibraryUIState(Inputs inputs);
  LibraryUIState(const LibraryUIState&) = delete;
  LibraryUIState& operator=(const LibraryUIState&) = delete;

  Route route() const { return route_; }
  const std::optional<Sheet>& shownSheet() const { return shownSheet_; }
  const std::optional<Sheet>& waitingSheet() const { return waitingSheet_; }
  bool addGameBusy() const { return addGameBusy_; }
  bool couchMode() const override { return couchMode_; }
  const std::optional<CouchPanel>& couchPanel() const { return couchPanel_; }
  CouchAutoEnter& autoEnter() { return autoEnter_; }
  const CouchAutoEnter& autoEnter() const { return autoEnter_; }
  bool paletteOpen() const { return paletteOpen_; }
  AllGamesState& allGames() const { return *allGames_; }
  const std::shared_ptr<UIPreferences>& preferences() const { return preferences_; }
  BackdropPreview& backdropPreview() const { return *backdropPreview_; }

  // These three store the value and then empty a search that nothing on screen shows,
  // every time, also when the value does not change.
  void setRoute(Route route);
  void setCouchMode(bool on);
  void setPaletteOpen(bool open);
  void setCouchPanel(std::optional<CouchPanel> panel);
  // The add-game sheet reports that its flow is working and must not be replaced.
  void setAddGameBusy(bool busy) { addGameBusy_ = busy; }

  // Opens, queues behind the busy add-game sheet, drops or (with none) closes a sheet. The
  // presenter's dismissals come here with none.
  void show(std::optional<Sheet> sheet);
  // Once no sheet is shown, the one that waited comes up. The window calls it whenever the
  // shown sheet closes.
  void showWaitingSheet();

  void goHome() override;
  // The search text survives the move from the open palette.
  void showAllGames() override;
  // Leaves couch mode; a query of only white space counts as none.
  void showGameCheck(const std::optional<std::string>& query) override;

  // Does nothing in couch mode or while a sheet is shown.
  void openPalette() override;
  // The all-games page's way to show its search text.
  void openSearch();
  // The search text stays while the all-games page is shown.
  void closePalette();
  void closePaletteClearingSearch();

  void enterCouchMode() override;
  void exitCouchMode() override;

  // A search text shows somewhere: outside couch mode, in the palette or the all-games page.
  bool searchInUse() const;
  void clearSearchIfIdle();

  // What the app's commands ask of the window.
  bool sheetShown() const override { return shownSheet_.has_value(); }
  void show(const LibrarySheetRequest& request) override;
  void showCouchSettings(const std::string& gameID) override;
  void pickCollection(const std::string& gameID) override;

  // The collections sheet's request, kept on the window's collections; the sheet is up while
  // one is there. None closes it.
  const std::optional<CollectionPick>& collectionPick() const;
  void setCollectionPick(std::optional<CollectionPick> pick);

  ChangeNotice<Field>& changes() { return changes_; }

 private:
  Route route_;
  std::optional<Sheet> shownSheet_;
  std::optional<Sheet> waitingSheet_;
  bool addGameBusy_ = false;
  bool couchMode_ = false;
  std::optional<CouchPanel> couchPanel_;
  CouchAutoEnter autoEnter_;
  bool paletteOpen_;
  std::shared_ptr<AllGamesState> allGames_;
  std::shared_ptr<UIPreferences> preferences_;
  std::unique_ptr<BackdropPreview> backdropPreview_;
  ChangeNotice<Field> changes_;
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::LibraryUIState::Sheet> {
  std::size_t operator()(const ombrel::LibraryUIState::Sheet& sheet) const noexcept;
};
