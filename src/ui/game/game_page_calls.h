// What the game page's controls call: the model's actions, the window's sheets and the app's
// services. An empty closure is a service the app lacks; the control that needs it is not
// offered. Every closure runs on the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "compat/game_page_facts.h"
#include "core/primary_action.h"
#include "core/store.h"
#include "model/ports/player_reports.h"
#include "model/view/issue.h"
#include "ui/library/library_ui_state.h"

class QWidget;

namespace ombrel {

class AlertPresenter;
struct GameItem;
class AppModel;
struct ViewState;

struct GamePageCalls {
  // A line the app places under the action row (the monthly vote's), told each game shown
  // and whether the page is compact.
  struct ExtraLine {
    QWidget* widget = nullptr;
    std::function<void(const GameItem&, bool compact)> apply;
    // Hides it until the next `apply`, whatever it would show meanwhile.
    std::function<void()> leaveOut;
  };
  std::function<ExtraLine(QWidget* parent)> voteLine;
  std::function<void(const PrimaryAction&, const std::string& gameID)> perform;
  std::function<void(const std::string& issueID)> resolveIssue;
  std::function<void(const std::string& issueID)> dismissIssue;
  std::function<void(const std::string& gameID)> showGame;
  std::function<void(const std::string& activityID)> cancelTask;
  std::function<void(Store)> bringStoreToFront;
  // Stops waiting for the game's window, or ends the launch under way.
  std::function<void(const std::string& gameID)> cancelLaunch;
  std::function<void(const std::string& gameID)> revealInFinder;
  // Shows a file selected in its folder (a screenshot, a written run card) through the app's
  // route to the file manager.
  std::function<void(const std::filesystem::path& file)> revealFile;
  // Brings an open client forward, else opens it.
  std::function<void(Store)> openStore;
  std::function<void()> showLogs;
  // Starts a support e-mail about the issue, with the diagnostics.
  std::function<void(const Issue&)> sendDiagnostics;
  // The window's sheets: settings, run report, performance result.
  std::function<void(const LibraryUIState::Sheet&)> show;
  std::function<void(const std::string& url)> openURL;
  std::function<bool()> shortcutsAvailable;
  std::function<std::set<std::string>()> shortcuts;
  std::function<void(const std::string& gameID)> addShortcut;
  std::function<void(const std::string& gameID)> removeShortcut;
  // Asks before removing the game.
  std::function<void(const std::string& gameID, const std::string& title)> remove;
  // The removal entry's title for the game.
  std::function<std::string(const std::string& gameID, const std::optional<Store>&)> removalTitle;
  // An issue keeps the store from being set up.
  std::function<bool(const ViewState&, Store)> storeBlocked;
  // Asks the game to close; answers on the main thread whether it is still running.
  std::function<void(const std::string& gameID, std::function<void(bool stillRunning)>)>
      requestClose;
  std::function<void(const std::string& gameID)> forceStop;
  std::function<void(const std::string& gameID)> skipWarmUp;
  std::function<void(const std::string& gameID)> applyBatteryPreset;
  std::function<void(const std::string& gameID)> dismissBatteryTip;
  std::function<void(std::optional<std::string> topic, std::optional<std::string> query)>
      showHelp;
  std::function<void(const std::string& bundleID)> quitBusyApp;
  std::function<void()> dismissReadyCheck;
  std::function<void()> readyCheckSettings;
  // Reads the facts of the game's page in the background.
  std::function<void(const std::string& gameID)> loadGamePage;
  // Reads how many shaders the game's pipeline cache has learned, off the main thread, and
  // answers on it (none without a readable summary) unless stopped first.
  std::function<void(const std::string& gameID, std::stop_token stop,
                     std::function<void(std::optional<std::int64_t> learned)> done)>
      learnedShaders;
  // Asks for the community boards again; the argument runs once they came.
  std::function<void(std::function<void()> done)> refreshPlayerBoards;
  // The blocking set-up issue of a store, when one blocks it.
  std::function<std::optional<Issue>(const ViewState&, Store)> storeIssue;
  // The thanks note after the player's last report.
  std::function<std::optional<PlayerReports::Thanks>()> thanks;
  // The run question's answers and the thanks note's Undo and Close.
  std::function<void(const std::string& gameID, RunVerdict verdict)> answerRunQuestion;
  std::function<void(const std::string& gameID)> dismissRunQuestion;
  std::function<bool(const std::string& gameID)> canSendOneTap;
  std::function<std::optional<RunReport>(const UUID& reportID)> undoReport;
  std::function<void(const UUID& reportID)> dismissThanks;
  // Runs `work` on the main thread after `delay` on the continuous clock, unless stopped.
  std::function<void(std::chrono::milliseconds delay, std::stop_token stop,
                     std::function<void()> work)>
      after;
  // Tips closed for good, kept in the interface preferences.
  std::function<bool(const std::string& tipID)> isTipDismissed;
  std::function<void(const std::string& tipID)> dismissTip;
  // Shows the folder of the game's saved tuning session; hides the line that tells of it.
  std::function<void(const std::string& gameID)> showTuningSession;
  std::function<void()> dismissTuningSaved;
  // What changed since the game last ran well, from its recent runs; for a start that has
  // just failed the answer comes on the main thread once the start is measured, unless
  // stopped. A fix applies from the next start; hiding lasts until something new goes wrong.
  std::function<std::optional<RunChangesReport>(const std::string& gameID,
                                                const std::vector<LastRun>& history)>
      runChanges;
  // The settings lines the run session that matches the run recorded (its start); none when
  // no session matches. The run card's Settings row shows them.
  std::function<std::optional<std::vector<std::string>>(const std::string& gameID,
                                                        const LastRun& run)>
      runSettings;
  std::function<void(const std::string& gameID, const std::vector<LastRun>& history,
                     std::stop_token stop,
                     std::function<void(std::optional<RunChangesReport>)> done)>
      failedStartChanges;
  std::function<void(const RunFix& fix, const std::string& gameID)> applyRunFix;
  std::function<void(const RunChangesReport& report)> hideRunChanges;
  // The settings other players use: use them, put them away, undo them, forget the line.
  std::function<void(const std::string& gameID)> usePlayerSettings;
  std::function<void(const std::string& gameID)> hidePlayerSettings;
  std::function<void(const std::string& gameID)> undoPlayerSettings;
  std::function<void(const std::string& gameID)> forgetPlayerSettingsLine;
  // Questions, timers and later work on the main loop.
  std::shared_ptr<AlertPresenter> alerts;

  // The live model (held weakly) and the window's interface state, which outlives the page.
  static GamePageCalls of(const std::shared_ptr<AppModel>& model, LibraryUIState* ui);
};

}  // namespace ombrel
