/*
 * Plans scenes for the views that follow a play session, some inside the library window and some
 * alone on a painted background. Page scenes combine a prepared state with a replaced runChanges
 * call, so the page gets a ready report instead of working one out. Single views are built by
 * factories that fill in their inputs and put them on a Stage, a PanelStage or directly on the
 * parent. The reports, the state and the run card repeat the same engine versions and run times,
 * which have to be changed together. The finished list is built once and copied to callers.
 */
#include <QPainter>
#include <QVBoxLayout>
#include <set>

#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "demo/demo_scenes_page.h"
#include "demo/page_scene_window.h"
#include "model/issue_texts.h"
#include "ui/game/game_page_calls.h"
#include "ui/game/run_changes_card.h"
#include "ui/game/run_card_sheet.h"
#include "ui/game/run_card_view.h"
#include "ui/game/run_question_card.h"
#include "ui/game/run_report_sheet.h"
#include "ui/game/thanks_card.h"
#include "ui/kit/tokens.h"

// How a game ran, told after play: what changed since it last ran well on its page, the
// last-run card, the question on the game page, the thanks card through its phases, the full
// report sheet and the shareable run card. Each view is shown on the canvas or on the page in
// the fixed form demo scenes use; nothing is recorded, written or sent.
namespace ombrel {
namespace {

// Centres one view near the top of the canvas colour, with a 40 pixel margin around it.
class Stage : public QWidget {
 public:
  Stage(QWidget* view, int width, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    view->setParent(this);
    // The width is fixed first because the height of wrapped text depends on it. The matching
    // minimum height keeps the layout from squeezing the view and cutting off lines.
    view->setFixedWidth(width);
    if (view->hasHeightForWidth()) view->setMinimumHeight(view->heightForWidth(width));
    column->addWidget(view, 0, Qt::AlignTop | Qt::AlignHCenter);
    // The stretch takes the spare height, so the view stays at the top instead of spreading.
    column->addStretch(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), qColor(Brand::canvasColor));
  }
};

RunQuestion played(double seconds) {
  RunQuestion question;
  question.context.gameID = "steam:620";
  question.context.title = "Portal 2";
  question.played = seconds;
  return question;
}

// The arguments are captured by value because the card is made after this function has returned.
// The compact form gets a wider stage, 560 against 470.
DemoRootKind questionRoot(bool compact, double seconds, bool canSend) {
  return DemoRootKind::content([=](QWidget* parent) -> QWidget* {
    auto* card = new RunQuestionCard({played(seconds), "Portal 2", compact, true, canSend}, {});
    return new Stage(card, compact ? 560 : 470, parent);
  });
}

DemoRootKind thanksRoot(PlayerReports::Thanks::Phase phase) {
  return DemoRootKind::content([=](QWidget* parent) -> QWidget* {
    PlayerReports::Thanks thanks;
    thanks.gameID = "steam:620";
    thanks.verdict = RunVerdict::great;
    thanks.phase = phase;
    // An outcome for the logs exists only in the sent phase; the other phases leave it empty. The
    // message below is filled in for whichever phase is asked for.
    thanks.logs = phase == PlayerReports::Thanks::Phase::sent
                      ? std::optional(PlayerReports::LogsOutcome::sent)
                      : std::nullopt;
    thanks.message = "The players’ list takes no reports for this game.";
    PlayerReportBoard::Game board;
    board.great = 41;
    board.playable = 6;
    board.problems = 2;
    return new Stage(new RunThanksCard({thanks, board, false}, {}), 470, parent);
  });
}

RunReportCopy::Facts facts() {
  RunReportCopy::Facts made;
  made.context.gameID = "steam:620";
  made.context.title = "Portal 2";
  made.context.mac = "ThinkPad X1 Carbon, Intel Core i7-1260P";
  made.context.macOS = "Debian GNU Linux 12";
  made.context.engine = "ombrel-9.0";
  made.context.appVersion = "1.4.0";
  made.context.settings = {"Frame rate limit: 60"};
  made.context.firstSession = true;
  // In seconds, so 4,320 is 72 minutes.
  made.played = 4320;
  return made;
}

// One flag, listed, drives four inputs together: whether the game is listed, whether logs exist,
// whether they are included and whether frame rates are asked for.
DemoRootKind reportRoot(bool listed, std::optional<RunVerdict> verdict, bool closing) {
  return DemoRootKind::content([=](QWidget* parent) -> QWidget* {
    RunReportSheet::Inputs inputs;
    inputs.gameID = "steam:620";
    inputs.verdict = verdict;
    // An empty verdict never equals problems, so the closing scene, which has no verdict, gets an
    // empty note.
    inputs.note = verdict == RunVerdict::problems ? "Stutters when the portal gun fires." : "";
    inputs.fixed = facts();
    inputs.demoListed = listed;
    inputs.demoLogs = listed;
    inputs.includeLogs = listed;
    inputs.askFrameRates = listed;
    inputs.closing = closing;
    inputs.demo = true;
    return new Stage(new RunReportSheet(std::move(inputs), {}), RunReportSheet::sheetWidth, parent);
  });
}

// The lines are written out by hand here, including the already shortened settings list;
// overwatchCard goes through the card builder instead.
DemoRootKind cardRoot() {
  return DemoRootKind::content([](QWidget* parent) -> QWidget* {
    RunCardContent content;
    content.game = "Portal 2";
    content.date = "7 Mar 2026";
    content.average = 118;
    content.low = 74;
    content.resolution = "2560 × 1440";
    content.macModel = "ThinkPad X1 Carbon";
    content.chip = "Intel Core i7-1260P, 32 GB";
    content.macOS = "Linux Debian 12";
    content.engine = "ombrel-9.0";
    content.settings = std::vector<std::string>{"Frame rate limit: 120", "+1 more"};
    return new Stage(new RunCardSheet(content, true, {}), RunCardSheet::sheetWidth, parent);
  });
}

constexpr const char* overwatch = "overwatch-2";

// 72,000 seconds is 20 hours, the same age runState gives the newer run and overwatchCard gives
// its date.
Date goodEnded() { return DemoPage::before(72'000); }
// Twenty minutes before the demo clock, so the bad run is later than the good one.
Date badEnded() { return DemoPage::before(1'200); }

RunChangesReport closedReport() {
  using K = RunChange::Kind;
  RunChangesReport report;
  report.gameID = overwatch;
  report.trouble = RunTrouble::closedAtStart();
  report.goodEnded = goodEnded();
  report.badEnded = badEnded();
  // The order matters: allChangesRoot picks the third entry by index. The engine entry's two
  // versions match the previous and current engine in runState, which its fix would switch
  // between. Entries without a fix have an empty optional there.
  report.changes = {
      {K::engine, std::nullopt, "ombrel-20261103.4", "ombrel-20261124.2",
       RunFix::usePreviousEngine(), false},
      {K::macOS, std::nullopt, "Debian 12.7", "Debian 12.8", std::nullopt, false},
      {K::setting, "Low-latency mode", std::nullopt, "On",
       RunFix::resetSetting(GameSettingKey::lowLatency), false},
      {K::store, "battlenet", std::nullopt, std::nullopt, std::nullopt, false},
      {K::display, std::nullopt, "built-in display, 2880 \u00D7 1800 at 120 Hz",
       "external display, 2560 \u00D7 1440 at 60 Hz", std::nullopt, false},
  };
  return report;
}

// The rate falls from 190.2 to 118.4, about 38 percent. No changes are listed, so this is the case
// of a slower run with nothing to point to.
RunChangesReport slowerReport() {
  RunChangesReport report;
  report.gameID = overwatch;
  report.trouble = RunTrouble::slower(190.2, 118.4);
  report.goodEnded = goodEnded();
  report.badEnded = badEnded();
  return report;
}

// The base state with Overwatch's page facts: two runs, the newer one measured.
ViewState runState() {
  ViewState state = DemoFixtures::baseState();
  state.selectedID = overwatch;
  state.engine.version = "ombrel-20261124.2";
  state.engine.previousVersion = "ombrel-20261103.4";
  state.engine.usingPrevious = false;
  // The newer run ended 20 hours ago after 204 minutes, the older 72 hours ago after 95 minutes
  // and without frames. The history is newest first, and its first entry is also passed as the
  // last run.
  const LastRun one = DemoPage::lastRun(DemoPage::overwatchFrames(), 20, 204);
  const LastRun two = DemoPage::lastRun(std::nullopt, 72, 95);
  state.gamePages[overwatch] =
      GamePageFacts::make(overwatch, ShaderStatus::ready(20'029), one, std::vector<LastRun>{one, two});
  return state;
}

ViewState issueState() {
  ViewState state = runState();
  // Built on the first call and kept for later ones.
  static const IssueTexts catalogue;
  IssueContext context;
  context.game = "Overwatch 2";
  context.gameID = overwatch;
  context.store = Store::battlenet;
  Issue issue = catalogue.issue(IssueCode::gameClosedAtStart, std::nullopt, context);
  // The game refers to the issue by id, so this edit reads the id before the issue is moved into
  // the list below. The list is replaced, leaving this one issue.
  DemoPage::edit(state, overwatch, [&](GameItem& game) {
    game.state = GameState::needsAttention(issue.id);
  });
  state.issues = {std::move(issue)};
  return state;
}

// The page over the state, the run history answering with the report.
DemoScene changesScene(std::string id, ViewState state, std::optional<RunChangesReport> report) {
  DemoRootKind root = PageSceneWindow::root(state, {}, [report](GamePageCalls& calls) {
    // The report is captured by value because the page asks later. It is returned for its own game
    // alone; another game, or a scene without a report, gets no changes.
    calls.runChanges = [report](const std::string& gameID,
                                const std::vector<LastRun>&) -> std::optional<RunChangesReport> {
      if (report && report->gameID == gameID) return report;
      return std::nullopt;
    };
    calls.failedStartChanges = nullptr;
  });
  return DemoScenes::planned(std::move(id), DemoScene::defaultSize, std::move(root),
                             std::move(state));
}

// The popover of every change, which a picture of the window doesn't hold, on the canvas.
DemoRootKind allChangesRoot() {
  return DemoRootKind::content([](QWidget* parent) -> QWidget* {
    // The set holds the id of the third change, the Low-latency mode setting. closedReport is
    // called twice, which works because it builds the same values each time. The fix callback does
    // nothing.
    auto* all = new RunChangesAll(closedReport(), DemoFixtures::now(), [](const RunFix&) {},
                                  std::make_shared<std::set<std::string>>(
                                      std::set<std::string>{closedReport().changes[2].id()}));
    return new Stage(all, RunChangesAll::width, parent);
  });
}

// Overwatch's run card from its last measured run, as the card content builder makes it; the
// fixed lines when the builder gives none.
RunCardContent overwatchCard() {
  // These are the same frames runState attaches to the newer run, so the card and the page show
  // matching numbers.
  const FrameSummary frames = DemoPage::overwatchFrames();
  RunCardContent::Numbers numbers;
  numbers.game = "Overwatch 2";
  numbers.date = DemoPage::before(72'000);
  numbers.average = frames.averageFPS;
  numbers.low = frames.low1FPS;
  numbers.width = frames.drawnWidth;
  numbers.height = frames.drawnHeight;
  numbers.mac.chip = "AMD Ryzen 7 7840U";
  numbers.mac.memoryGB = 32;
  numbers.mac.macOS = "Debian 12";
  numbers.macModel = "ThinkPad T14 Gen 4";
  numbers.engine = "ombrel-20261124.2";
  numbers.settings = std::vector<std::string>{"Upscaling: Quality", "Frame rate limit: 240"};
  // The words of this computer's user never reach a demo card.
  if (std::optional<RunCardContent> made = RunCardContent::make(numbers, {})) return *made;
  // The builder can decline and return nothing. This card then has no frame rates, and its chip
  // line spells out the chip and memory given above.
  RunCardContent fallback;
  fallback.game = "Overwatch 2";
  fallback.chip = "AMD Ryzen 7 7840U, 32 GB";
  fallback.macOS = "Debian 12";
  return fallback;
}

// The bare card, at its own size.
DemoRootKind cardImageRoot() {
  return DemoRootKind::content(
      [](QWidget* parent) -> QWidget* { return new RunCardView(overwatchCard(), 1, parent); });
}

// The report of Overwatch's run with Playable chosen, at the question whether to share its
// frame rates, on the panel colour.
class PanelStage final : public QWidget {
 public:
  // Unlike Stage, this adds no margins and leaves the view's width alone, so the caller has to fix
  // the width.
  PanelStage(QWidget* view, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    view->setParent(this);
    column->addWidget(view, 0, Qt::AlignTop | Qt::AlignHCenter);
    column->addStretch(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), qColor(Brand::panelColor)); }
};

DemoRootKind frameRatesReportRoot() {
  return DemoRootKind::content([](QWidget* parent) -> QWidget* {
    RunReportSheet::Inputs inputs;
    inputs.gameID = overwatch;
    inputs.verdict = RunVerdict::playable;
    inputs.note = "";
    inputs.includeLogs = false;
    RunReportCopy::Facts fixed;
    fixed.context.gameID = overwatch;
    fixed.context.title = "Overwatch 2";
    fixed.context.catalogID = overwatch;
    fixed.context.engine = "ombrel-20261124.2";
    fixed.context.appVersion = "1.0.0";
    fixed.context.mac = "AMD Ryzen 7 7840U, 32 GB";
    fixed.context.macOS = "Debian 12";
    fixed.context.firstSession = false;
    // The start is the end of the bad run less the 2,880 seconds played, so the session ran for 48
    // minutes and began 68 minutes before the demo clock.
    fixed.context.started = badEnded().adding(-2'880);
    fixed.context.steamAppID = 2'357'570;
    fixed.played = 2'880;
    inputs.fixed = fixed;
    inputs.askFrameRates = true;
    inputs.demo = true;
    auto* sheet = new RunReportSheet(std::move(inputs), {});
    // PanelStage sets no width. The scene is planned at this same width, so the sheet fills it
    // from side to side.
    sheet->setFixedWidth(RunReportSheet::sheetWidth);
    return new PanelStage(sheet, parent);
  });
}

}  // namespace

std::vector<DemoScene> DemoScenes::run() {
  // The list is made on the first call by a lambda that runs at once. The view factories inside it
  // still run later, when a scene is shown.
  static const std::vector<DemoScene> scenes = [] {
    // One base state is copied into the scenes whose views bring their own data; the page scenes
    // prepare their own.
    const ViewState base = DemoFixtures::baseState();
    using Phase = PlayerReports::Thanks::Phase;
    const DemoScene::Size card{640, 360};
    return std::vector<DemoScene>{
        changesScene("run-changes-card", runState(), closedReport()),
        changesScene("run-changes-slower", runState(), slowerReport()),
        changesScene("run-changes-issue", issueState(), closedReport()),
        changesScene("home-run-card", runState(), std::nullopt),
        planned("run-changes-all", {520, 480}, allChangesRoot(), base),
        planned("run-question-listed", card, questionRoot(false, 4320, true), base),
        planned("run-question-short", card, questionRoot(false, 420, false), base),
        planned("run-question-compact", {720, 240}, questionRoot(true, 4320, true), base),
        planned("run-thanks-waiting", card, thanksRoot(Phase::waiting), base),
        planned("run-thanks-sent", card, thanksRoot(Phase::sent), base),
        planned("run-thanks-queued", card, thanksRoot(Phase::queued), base),
        planned("run-thanks-refused", card, thanksRoot(Phase::refused), base),
        planned("run-report-listed", {640, 1040}, reportRoot(true, RunVerdict::playable, false), base),
        planned("run-report-saved", {640, 900}, reportRoot(false, RunVerdict::problems, false), base),
        planned("run-report-closing", {640, 900}, reportRoot(false, std::nullopt, true), base),
        planned("run-card-sheet", {640, 620}, cardRoot(), base),
        planned("run-card-image", {640, 360}, cardImageRoot(), runState()),
        planned("run-report-frame-rates", {RunReportSheet::sheetWidth, 780},
                frameRatesReportRoot(), runState()),
    };
  }();
  // Returned by value, so a caller can change its list without touching the kept one.
  return scenes;
}

}  // namespace ombrel
