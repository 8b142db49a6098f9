/*
 * Checks what each library command does to the window and how a command waits until a window can
 * take it. The first half runs handleLibraryCommand on FakeRouting, which keeps a little window
 * state and notes each step, so a case compares the ordered steps, the sheet and the couch state
 * left behind. The second half joins the same fake to a real LibraryWindow through FakeApp. A
 * request is stored there first, and the window takes it either when it comes on screen or, if
 * already open, from the request callback.
 */
#include "model/library_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrel {
namespace {

using Kind = LibraryCommand::Kind;
using Sheet = LibrarySheetRequest::Kind;

// The window's state as far as the commands reach it, noting each step taken.
class FakeRouting final : public LibraryRouting {
 public:
  bool couchMode() const override { return couch; }
  bool sheetShown() const override { return sheet.has_value(); }
  void enterCouchMode() override {
    couch = true;
    steps.push_back("enterCouch");
  }
  void exitCouchMode() override {
    // Leaving couch mode when it is off notes nothing, so "exitCouch" in a case's steps means the
    // mode really changed.
    if (!couch) return;
    couch = false;
    steps.push_back("exitCouch");
  }
  void goHome() override { steps.push_back("home"); }
  void showAllGames() override { steps.push_back("allGames"); }
  void openPalette() override {
    // The palette can't open in couch mode or over a sheet. The find command must therefore leave
    // couch mode first: in the other order the "palette" step would be missing from its case.
    if (couch || sheet) return;
    steps.push_back("palette");
  }
  // Replaces whatever sheet is up without asking, so keeping an open sheet is left to the caller,
  // which can ask sheetShown() first.
  void show(const LibrarySheetRequest& request) override {
    sheet = request;
    steps.push_back("sheet");
  }
  void showCouchSettings(const std::string& gameID) override {
    steps.push_back("couchSettings:" + gameID);
  }
  // Ends couch mode by itself and notes no "exitCouch", which is why the CheckGameWithNoQuery case
  // expects the single step "gameCheck:-" and couch mode off. The dash stands for a missing query.
  void showGameCheck(const std::optional<std::string>& query) override {
    couch = false;
    steps.push_back("gameCheck:" + query.value_or("-"));
  }
  void pickCollection(const std::string& gameID) override { steps.push_back("pick:" + gameID); }

  bool couch = false;
  std::optional<LibrarySheetRequest> sheet;
  std::vector<std::string> steps;
};

// One row of the table: the command and couch state going in, then the exact steps in order, the
// sheet shown at the end (none if nothing opened) and the couch state coming out.
struct CommandCase {
  const char* name;
  LibraryCommand command;
  bool inCouch;
  std::vector<std::string> steps;
  std::optional<LibrarySheetRequest> sheet;
  bool couchAfter;
};

class LibraryCommandHandling : public ::testing::TestWithParam<CommandCase> {};

// Each case gets a fresh window with no sheet up; only the couch state differs at the start.
TEST_P(LibraryCommandHandling, RunsOnTheWindowState) {
  const CommandCase& c = GetParam();
  FakeRouting window;
  window.couch = c.inCouch;
  handleLibraryCommand(window, c.command);
  EXPECT_EQ(window.steps, c.steps);
  EXPECT_EQ(window.sheet, c.sheet);
  EXPECT_EQ(window.couch, c.couchAfter);
}

// Shared by the addGame and addFromFile cases, which must end at the very same sheet.
const LibrarySheetRequest chooser{Sheet::addGameChooser, std::nullopt};

INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryCommandHandling,
    ::testing::Values(
        CommandCase{"HomeLeavesCouch", LibraryCommand::of(Kind::home), true,
                    {"exitCouch", "home"}, std::nullopt, false},
        CommandCase{"AllGames", LibraryCommand::of(Kind::allGames), false, {"allGames"},
                    std::nullopt, false},
        CommandCase{"FindLeavesCouchAndOpensThePalette", LibraryCommand::of(Kind::find), true,
                    {"exitCouch", "palette"}, std::nullopt, false},
        CommandCase{"SearchInCouchDoesNothing", LibraryCommand::of(Kind::search), true, {},
                    std::nullopt, true},
        CommandCase{"SearchOpensThePalette", LibraryCommand::of(Kind::search), false, {"palette"},
                    std::nullopt, false},
        CommandCase{"AddGameAtTheChooser", LibraryCommand::of(Kind::addGame), false, {"sheet"},
                    chooser, false},
        CommandCase{"AddFromFileLikeAddGame", LibraryCommand::of(Kind::addFromFile), false,
                    {"sheet"}, chooser, false},
        CommandCase{"GameSettingsInCouchOpensTheCouchPanel", LibraryCommand::gameSettings("g"),
                    true, {"couchSettings:g"}, std::nullopt, true},
        CommandCase{"GameSettingsOpensTheSheet", LibraryCommand::gameSettings("g"), false,
                    {"sheet"}, LibrarySheetRequest{Sheet::gameSettings, "g"}, false},
        CommandCase{"WhatsNewStaysInCouch", LibraryCommand::of(Kind::whatsNew), true, {"sheet"},
                    LibrarySheetRequest{Sheet::whatsNew, std::nullopt}, true},
        CommandCase{"CouchModeOn", LibraryCommand::of(Kind::couchMode), false, {"enterCouch"},
                    std::nullopt, true},
        CommandCase{"CouchModeOff", LibraryCommand::of(Kind::couchMode), true, {"exitCouch"},
                    std::nullopt, false},
        CommandCase{"VoteLeavesCouch", LibraryCommand::of(Kind::vote), true,
                    {"exitCouch", "sheet"}, LibrarySheetRequest{Sheet::vote, std::nullopt}, false},
        CommandCase{"ReportGameWithAGame", LibraryCommand::reportGame("g"), false, {"sheet"},
                    LibrarySheetRequest{Sheet::runReport, "g"}, false},
        CommandCase{"ReportGameWithoutAGameIsReportGames", LibraryCommand::reportGame(std::nullopt),
                    false, {"sheet"}, LibrarySheetRequest{Sheet::reportGames, std::nullopt}, false},
        CommandCase{"AddToCollectionPicks", LibraryCommand::addToCollection("g"), true,
                    {"exitCouch", "pick:g"}, std::nullopt, false},
        CommandCase{"CheckGameWithNoQuery", LibraryCommand::of(Kind::checkGame), true,
                    {"gameCheck:-"}, std::nullopt, false},
        CommandCase{"BackUpSavesForAllGames", LibraryCommand::of(Kind::backUpSaves), false,
                    {"sheet"}, LibrarySheetRequest{Sheet::saveBackup, std::nullopt}, false}),
    [](const auto& test) { return std::string(test.param.name); });

// The counterpart of BackUpSavesForAllGames: with a sheet already up the command still leaves
// couch mode, but the open sheet stays and no "sheet" step is noted.
TEST(LibraryCommandHandlingOverASheet, BackUpSavesOnlyLeavesCouch) {
  FakeRouting window;
  window.couch = true;
  window.sheet = LibrarySheetRequest{Sheet::gameSettings, "g"};
  handleLibraryCommand(window, LibraryCommand::of(Kind::backUpSaves));
  EXPECT_EQ(window.steps, (std::vector<std::string>{"exitCouch"}));
  EXPECT_EQ(window.sheet, (LibrarySheetRequest{Sheet::gameSettings, "g"}));
}

// A window that picks commands up when it opens and on every request while open.
struct FakeApp {
  // The callback holds this, so a FakeApp must stay where it was built. No opener is set here,
  // which lets a test start without one.
  FakeApp() {
    mailbox.onRequest([this] {
      // While the window is closed the request is left in the mailbox for windowComesOnScreen() to
      // take.
      if (windowOpen) pickUpLibraryCommand(mailbox, window);
    });
  }
  // The opener only counts. It doesn't bring the window up, so a test can look at the time between
  // being asked to open and being open.
  void registerOpener() {
    mailbox.setOpener([this] { ++opened; });
  }
  void windowComesOnScreen() {
    windowOpen = true;
    pickUpLibraryCommand(mailbox, window);
  }
  LibraryWindow mailbox;
  FakeRouting window;
  bool windowOpen = false;
  int opened = 0;
};

// The request calls the opener once and runs nothing yet. Coming on screen takes the command out
// of the mailbox, so coming on screen a second time finds none and the step count stays 1.
TEST(LibraryMailbox, ACommandSentBeforeTheWindowRunsOnceWhenItOpens) {
  FakeApp app;
  app.registerOpener();
  app.mailbox.request(LibraryCommand::of(Kind::vote));
  EXPECT_EQ(app.opened, 1);
  EXPECT_TRUE(app.window.steps.empty());
  app.windowComesOnScreen();
  EXPECT_EQ(app.window.steps, (std::vector<std::string>{"sheet"}));
  EXPECT_FALSE(app.mailbox.pending());
  app.windowComesOnScreen();
  EXPECT_EQ(app.window.steps.size(), 1u);
}

// The mailbox holds a single command, not a queue: home is dropped unrun and only allGames reaches
// the window.
TEST(LibraryMailbox, ANewerRequestReplacesTheWaitingOne) {
  FakeApp app;
  app.mailbox.request(LibraryCommand::of(Kind::home));
  app.mailbox.request(LibraryCommand::of(Kind::allGames));
  app.windowComesOnScreen();
  EXPECT_EQ(app.window.steps, (std::vector<std::string>{"allGames"}));
}

TEST(LibraryMailbox, AnOpenWindowRunsTheRequestAtOnce) {
  FakeApp app;
  app.registerOpener();
  app.windowComesOnScreen();
  app.mailbox.request(LibraryCommand::of(Kind::couchMode));
  EXPECT_TRUE(app.window.couch);
  EXPECT_FALSE(app.mailbox.pending());
  // The command toggles, so the same request sent again turns couch mode off. This also shows that
  // an equal command isn't swallowed as a repeat.
  app.mailbox.request(LibraryCommand::of(Kind::couchMode));
  EXPECT_FALSE(app.window.couch);
}

TEST(LibraryMailbox, WithoutAnOpenerTheCommandWaitsAndShowSaysNoWindowComes) {
  FakeApp app;
  int activated = 0;
  app.mailbox.setActivator([&] { ++activated; });
  app.mailbox.request(LibraryCommand::of(Kind::whatsNew));
  EXPECT_EQ(app.mailbox.pending(), LibraryCommand::of(Kind::whatsNew));
  EXPECT_FALSE(app.mailbox.show());
  // One activation came from the request and one from show(): both bring the app forward even when
  // no opener can make a window.
  EXPECT_EQ(activated, 2);
  app.registerOpener();
  EXPECT_TRUE(app.mailbox.show());
  // Showing leaves the waiting command for the window to take.
  EXPECT_TRUE(app.mailbox.pending());
  app.windowComesOnScreen();
  EXPECT_EQ(app.window.sheet, (LibrarySheetRequest{Sheet::whatsNew, std::nullopt}));
}

}  // namespace
}  // namespace ombrel
