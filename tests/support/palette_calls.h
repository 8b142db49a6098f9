// What the command palette asks of the window, written down as short lines: one stand-in for
// the palette's targets that the model's and the widgets' tests both check against.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "compat/game_page_facts.h"
#include "model/palette_run.h"

namespace ombrel::testing {

using Calls = std::vector<std::string>;

// Every call becomes a line in `calls`; which settings router the palette reaches is the
// test's to say.
class PaletteCallRecorder : public PaletteTargets {
 public:
  // Lines are appended in call order, so a test can compare the whole sequence at once, or clear
  // it between steps.
  Calls calls;
  // What isDemo() answers; a test sets it before the palette asks.
  bool demo = false;
  // The controller ids that controllerConnected() reports as present; empty at first, so none is
  // connected until a test adds it.
  std::set<std::int64_t> connected;

  // A question and not an action, so it leaves no line in calls.
  bool isDemo() const override { return demo; }
  void perform(const PrimaryAction& action, const std::string& id) override {
    // Only the kind play is told apart: id "g1" gives "play g1", and every other kind gives "act
    // g1".
    calls.push_back(std::string(action.kind == PrimaryAction::Kind::play ? "play " : "act ") + id);
  }
  void select(const std::string& id) override { calls.push_back("select " + id); }
  void showHelp() override { calls.push_back("help"); }
  void exportDiagnostics() override { calls.push_back("exportDiagnostics"); }
  void contactSupport() override { calls.push_back("contactSupport"); }
  void revealInFinder(const std::string& id) override { calls.push_back("reveal " + id); }
  void showLogs() override { calls.push_back("showLogs"); }
  void addShortcut(const std::string& id) override { calls.push_back("addShortcut " + id); }
  void removeShortcut(const std::string& id) override { calls.push_back("removeShortcut " + id); }
  void refreshSaves() override { calls.push_back("refreshSaves"); }
  void stop(const std::string& id, const std::string& title) override {
    // The quotes keep a title with spaces apart from the id, as in "stop g1 'Some Game'".
    calls.push_back("stop " + id + " '" + title + "'");
  }
  void remove(const std::string& id, const std::string& title) override {
    calls.push_back("remove " + id + " '" + title + "'");
  }
  void openStore(Store store) override {
    calls.push_back("openStore " + std::string(rawValue(store)));
  }
  void toggleFavorite(const std::string& id) override { calls.push_back("favorite " + id); }
  void handle(const LibraryCommand& command) override {
    // The kind is written as its enum number, so reordering the enum's values changes the lines
    // that tests expect. A game id follows only when the command has one: "handle 2 g1" against
    // "handle 2".
    std::string text = "handle " + std::to_string(static_cast<int>(command.kind));
    if (command.gameID) text += " " + *command.gameID;
    calls.push_back(text);
  }
  void closePalette() override { calls.push_back("closePalette"); }
  void goHome() override { calls.push_back("goHome"); }
  void showAllGames() override { calls.push_back("showAllGames"); }
  void playOnTV() override { calls.push_back("playOnTV"); }
  void showGameCheck() override { calls.push_back("gameCheck"); }
  void showWeek() override { calls.push_back("week"); }
  void showControllerTest(std::int64_t id) override {
    calls.push_back("controllerTest " + std::to_string(id));
  }
  void showScreenshots(const std::string& title,
                       const std::vector<GamePageScreenshot>& shots) override {
    // Only the number of shots is kept, so two different lists of the same length give the same
    // line.
    calls.push_back("screenshots '" + title + "' " + std::to_string(shots.size()));
  }
  void showSaveBackup(const std::optional<std::string>& id) override {
    // No id is written as "all", the same line that an id spelled "all" would give.
    calls.push_back("saveBackup " + id.value_or("all"));
  }
  void showPerformanceResult(const std::string& id) override {
    calls.push_back("performance " + id);
  }
  void showRunReport(const std::string& id) override { calls.push_back("runReport " + id); }
  void openSettingsWindow() override { calls.push_back("openSettings"); }
  void focusGameSetting(GameSettingKey key) override {
    // Uses the key's raw value and not its enum number, so this line doesn't depend on the enum's
    // order.
    calls.push_back("focus " + std::string(rawValue(key)));
  }
  // Answers from the test's own set and records nothing, like isDemo().
  bool controllerConnected(std::int64_t id) const override { return connected.contains(id); }
  void checkForUpdates() override { calls.push_back("checkForUpdates"); }
  // The address is only written down, so no browser starts during a test.
  void openInBrowser(const std::string& address) override { calls.push_back("browse " + address); }
  void openChangelog() override { calls.push_back("changelog"); }
  void openSupportWebsite() override { calls.push_back("supportWebsite"); }
  void openGamesPage() override { calls.push_back("gamesPage"); }
};

}  // namespace ombrel::testing
