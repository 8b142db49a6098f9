#include <QPainter>
#include <QVBoxLayout>

#include "demo/demo_fixtures.h"
#include "demo/demo_scenes.h"
#include "ui/game/run_card_sheet.h"
#include "ui/game/run_question_card.h"
#include "ui/game/run_report_sheet.h"
#include "ui/game/thanks_card.h"
#include "ui/kit/tokens.h"

// How a game ran, told after play: the question on the game page, the thanks card through its
// phases, the full report sheet and the shareable run card. Each view is shown on the canvas
// in the fixed form demo scenes use; nothing is recorded, written or sent.
namespace ombrel {
namespace {

class Stage : public QWidget {
 public:
  Stage(QWidget* view, int width, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    view->setParent(this);
    view->setFixedWidth(width);
    if (view->hasHeightForWidth()) view->setMinimumHeight(view->heightForWidth(width));
    column->addWidget(view, 0, Qt::AlignTop | Qt::AlignHCenter);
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
  made.played = 4320;
  return made;
}

DemoRootKind reportRoot(bool listed, std::optional<RunVerdict> verdict, bool closing) {
  return DemoRootKind::content([=](QWidget* parent) -> QWidget* {
    RunReportSheet::Inputs inputs;
    inputs.gameID = "steam:620";
    inputs.verdict = verdict;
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

}  // namespace

std::vector<DemoScene> DemoScenes::run() {
  static const std::vector<DemoScene> scenes = [] {
    const ViewState base = DemoFixtures::baseState();
    using Phase = PlayerReports::Thanks::Phase;
    const DemoScene::Size card{640, 360};
    return std::vector<DemoScene>{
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
    };
  }();
  return scenes;
}

}  // namespace ombrel
