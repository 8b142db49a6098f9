/*
 * Supplies the scenes for rating a finished play, from the question through the report to the
 * thanks. Two fixed runs feed them, both timed back from one shared end, so question and report
 * agree. Page scenes go through PageSceneWindow with a changed view state, while report scenes
 * turn a small Setup record into the sheet's inputs and place the sheet on a plain column. One
 * thanks note is made for the whole list, because its report id is random.
 */
#include <QPainter>
#include <QVBoxLayout>

#include "demo/demo_community_views.h"
#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/page_scene_window.h"
#include "ui/game/game_page_calls.h"
#include "ui/game/run_report_sheet.h"
#include "ui/kit/tokens.h"

// The after-play question on the selected game's page, the report sheet in its setups, the
// thanks line with its undo and the community panel. Nothing is recorded or sent: the report
// sheets have fixed runs and the demo model's actions do nothing.
namespace ombrel {
namespace {

// Ten minutes (600 seconds) before the fixtures' clock. The runs below count back from it, so
// moving it shifts them together.
const Date& questionEnded() {
  static const Date ended = DemoFixtures::now().adding(-600);
  return ended;
}

// Starts 2520 seconds, or 42 minutes, before the shared end. The question and most of the report
// scenes repeat 2520 as the time played, so change them together.
RunContext overwatchRun() {
  RunContext context;
  context.gameID = "overwatch-2";
  context.title = "Overwatch 2";
  context.catalogID = "overwatch-2";
  context.engine = "ombrel-20261015.6";
  context.appVersion = "1.0.0";
  // The `mac` and `macOS` fields carry a PC and its Linux release here.
  context.mac = "ThinkPad X1 Carbon, Intel Core i7-1260P, 32 GB";
  context.macOS = "Debian GNU/Linux 12 (bookworm)";
  context.settings = {"Launch options: Set"};
  context.started = questionEnded().adding(-2520);
  return context;
}

// A run with no catalogue id, on an engine marked as previous and in its first session. It lasts
// 4020 seconds, or 67 minutes, the time the problems scene passes as played.
RunContext previousEngineRun() {
  RunContext context;
  context.gameID = "hollow-garden";
  context.title = "Hollow Garden";
  context.engine = "ombrel-20261015.6 (previous)";
  context.appVersion = "1.0.0";
  context.mac = "ThinkPad T14, AMD Ryzen 7 PRO 7840U, 16 GB";
  context.macOS = "Debian GNU/Linux 12 (bookworm)";
  context.settings = {"Launch options: Set", "DXMT options: 1 set"};
  context.firstSession = true;
  context.started = questionEnded().adding(-4020);
  return context;
}

const char* const longNote =
    "Stutters for the first few minutes in the harbor level, then smooth. The menu music "
    "crackles. I set -windowed because fullscreen came up black once.";

// No game plays, and Overwatch's page asks how its last play went.
ViewState communityState() {
  ViewState state = DemoFixtures::baseState();
  std::vector<GameItem> games = state.games.rows();
  for (GameItem& game : games) {
    // Ends each game that is playing and gives it the play action back, so that the question is
    // not asked while something still runs.
    if (game.state.is<GameState::Playing>()) {
      game.state = GameState::installed();
      game.primary = PrimaryAction::play();
    }
  }
  state.games = std::move(games);
  state.runQuestion = RunQuestion{overwatchRun(), 2520, questionEnded()};
  return state;
}

// The waiting thanks note of a Great answer, still undoable, in place of the question.
PlayerReports::Thanks waitingThanks() {
  PlayerReports::Thanks thanks;
  thanks.gameID = "overwatch-2";
  // Different on each call, so a note that must match elsewhere has to be copied, not made again.
  thanks.reportID = UUID::random();
  thanks.verdict = RunVerdict::great;
  thanks.phase = PlayerReports::Thanks::Phase::waiting;
  return thanks;
}

ViewState thanksState(const PlayerReports::Thanks& thanks) {
  ViewState state = communityState();
  // communityState() sets the question, so it is removed here for the thanks to take its place.
  state.runQuestion.reset();
  state.runThanks = thanks;
  return state;
}

// The page reads the note from the model as well as from the state.
DemoRootKind thanksRoot(const PlayerReports::Thanks& thanks) {
  return PageSceneWindow::root(thanksState(thanks), {}, [thanks](GamePageCalls& calls) {
    // Returns a copy of the very note that is in the state, so both sources give the same report
    // id.
    calls.thanks = [thanks]() -> std::optional<PlayerReports::Thanks> { return thanks; };
  });
}

// Shows one sheet at its own height, centred at the top, with the panel colour filling the rest of
// the scene.
class Column : public QWidget {
 public:
  Column(QWidget* sheet, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The sheet arrives without a parent; from here on this widget owns it and deletes it.
    sheet->setParent(this);
    column->addWidget(sheet, 0, Qt::AlignTop | Qt::AlignHCenter);
    column->addStretch(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Brand::panelColor));
  }
};

// What a report scene may vary. An empty optional means that the scene says nothing about that
// value, which differs from giving false or zero.
struct Setup {
  RunContext context;
  std::optional<RunVerdict> verdict;
  std::string note;
  bool includeLogs = false;
  std::optional<double> played;
  std::optional<std::string> repo;
  // Has three cases, all told apart in reportSheet(): empty, false and true.
  std::optional<bool> listed;
  bool closing = false;
};

// The defaults let a scene stop at the last value it needs. Arguments go by position, so setting
// `closing` means spelling out all those before it.
Setup setup(RunContext context, std::optional<RunVerdict> verdict = std::nullopt,
            std::string note = {}, bool includeLogs = false,
            std::optional<double> played = std::nullopt,
            std::optional<std::string> repo = std::nullopt,
            std::optional<bool> listed = std::nullopt, bool closing = false) {
  return Setup{std::move(context), verdict, std::move(note), includeLogs,
               played,             std::move(repo), listed,  closing};
}

DemoRootKind reportSheet(Setup setup) {
  return DemoRootKind::content([setup](QWidget* parent) -> QWidget* {
    RunReportSheet::Inputs inputs;
    inputs.gameID = setup.context.gameID;
    inputs.verdict = setup.verdict;
    inputs.note = setup.note;
    inputs.includeLogs = setup.includeLogs;
    // Fixed facts stand in for a recorded run, so the sheet shows the same details each time.
    inputs.fixed = RunReportCopy::Facts{setup.context, setup.played};
    inputs.repo = setup.repo;
    // True only when `listed` holds true; empty and false both leave the default. The test further
    // down asks only whether a value is there at all.
    if (setup.listed == true) inputs.askFrameRates = false;
    inputs.demoListed = setup.listed;
    // Logs asked for win over `listed`. The logs scene (true, true) gets demoLogs = true, the send
    // scene (false, true) gets false, and the great scene (false, empty) leaves it unset.
    if (setup.includeLogs)
      inputs.demoLogs = true;
    else if (setup.listed)
      inputs.demoLogs = false;
    inputs.closing = setup.closing;
    inputs.demo = true;
    // Made without a parent, because Column adopts it at once.
    return new Column(new RunReportSheet(std::move(inputs), {}), parent);
  });
}

}  // namespace

std::vector<DemoScene> DemoScenes::community() {
  static const std::vector<DemoScene> scenes = [] {
    const ViewState state = communityState();
    // Made once and used for both the root and the scene's state. Two calls would give two
    // different report ids.
    const PlayerReports::Thanks thanks = waitingThanks();
    // Shared by the report scenes except the one with logs, which is taller at 780.
    const DemoScene::Size sheet{520, 640};
    const RunVerdict great = RunVerdict::great;
    const RunVerdict problems = RunVerdict::problems;
    return std::vector<DemoScene>{
        planned("run-question", DemoScene::defaultSize, PageSceneWindow::root(state), state),
        planned("run-report-great", sheet, reportSheet(setup(overwatchRun(), great, "", false, 2520)), state),
        planned("run-report-send", sheet,
                reportSheet(setup(overwatchRun(), great, "", false, 2520, std::nullopt, true)), state),
        planned("run-report-sending", sheet,
                reportSheet(setup(overwatchRun(), great, "", false, 2520, std::nullopt, true, true)),
                state),
        planned("run-thanks-undo", DemoScene::defaultSize, thanksRoot(thanks),
                thanksState(thanks)),
        planned("run-report-problems", sheet,
                reportSheet(setup(previousEngineRun(), problems, longNote, false, 4020,
                             "example/community")),
                state),
        planned("run-report-unrecorded", sheet, reportSheet(setup(overwatchRun())), state),
        planned("run-report-logs", {520, 780},
                reportSheet(setup(overwatchRun(), problems, longNote, true, 2520, std::nullopt, true)),
                state),
        planned("run-report-short", sheet, reportSheet(setup(overwatchRun(), problems, "", false, 240)),
                state),
        planned("community-panel", {340, 340}, DemoCommunityViews::panel(), state),
    };
  }();
  return scenes;
}

}  // namespace ombrel
