// After a play the live model publishes how-did-it-run; the game page of the wired window shows
// it, and an answer from the page or from the full report sheet is stored by the run-report
// centre, with the thanks card while it waits to leave.
#include <QPlainTextEdit>

#include "live_library.h"
#include "play/run_report_centre.h"
#include "support/qt/child_views.h"
#include "ui/game/run_question_card.h"
#include "ui/game/run_report_sheet.h"
#include "ui/game/thanks_card.h"

namespace ombrel {
namespace {

// A report service that takes every report and answers once told to.
class AcceptingReports final : public PlayerReports {
 public:
  bool canSend() const override { return true; }
  bool canSendLogs() const override { return false; }
  void send(const PlayerReportPayload& payload, std::function<void(Outcome)> done) override {
    // The id is noted before done runs, and done runs inside this call, so the Sent outcome is
    // known without another turn of the queue.
    sent.push_back(payload.report.id);
    done(Sent{});
  }
  void send(const PlayerReportPayload& payload, const ReportLogs::Package&,
            std::function<void(Outcome, std::optional<LogsOutcome>)> done) override {
    // Notes the id in the same list as the plain send, so a test can count reports without caring
    // which overload carried them. The logs are answered as not sent, in keeping with
    // canSendLogs().
    sent.push_back(payload.report.id);
    done(Sent{}, LogsOutcome::notSent);
  }
  void refreshBoard(bool, const Date&, std::function<void()> done) override { done(); }
  // Ids in the order they were handed over. An empty list is how a test shows that nothing has
  // left yet, or that an undo held.
  std::vector<UUID> sent;
};

class RunQuestionWindowTest : public testing::LiveLibrary {
 protected:
  // Brings up the live library with one game, the test clock and the test's own centre. The entry
  // is edited and flushed to the store before start(), so the model starts from a library that
  // already has it.
  void startWithCentre() {
    writeGames(1);
    LibraryStore::shared()->update([](LibraryFile& file) { file.entries[0].steamAppID = 570; });
    LibraryStore::shared()->flush();
    // The model reads the fixture's now on each call, so play() can move time forward by assigning
    // the member. Timers go to the manual queue instead, and fire when a test advances main;
    // moving now does not fire them.
    start({.adjust = [this](ModelSetup& setup) {
      setup.now = [this] { return now; };
      setup.timer = [queue = main](std::chrono::milliseconds delay, std::function<void()> fire) {
        queue->postAfter(delay, {}, std::move(fire));
      };
      setup.ports.runReports = centre;
    }});
    model->select("g0");
    publishView();
  }
  // A play of twenty minutes, ended.
  void play() {
    // Keeps the start in a copy, because now moves on before recordRun needs both ends. The run
    // goes from 800000000 to 800001200, which the report sheet later shows as 1200 seconds played.
    const Date began = now;
    model->beginRunSession("g0", began);
    now = now.adding(1200);
    model->recordRun("g0", began, now, false, false);
    publishView();
  }
  // The view on screen; one on its way out is passed over.
  template <class View>
  View* find(const char* name) {
    // Serves pending work first, so a view that the last click or publish called for can exist
    // before the search. Null means no window, no view of that name, or none that is visible, so
    // the tests also use it to show that a card has gone.
    serve();
    if (!window) return nullptr;
    for (View* view : testing::childViews<View>(*window, name))
      if (view->isVisible()) return view;
    return nullptr;
  }

  Date now = Date{800000000};
  // Shared with the model through its ports, so a test can read the stored reports straight from
  // here.
  std::shared_ptr<LiveRunReportCenter> centre = LiveRunReportCenter::make({});
};

TEST_F(RunQuestionWindowTest, AFinishedPlaysQuestionIsAnsweredThroughTheReportSheetAndStored) {
  startWithCentre();
  play();
  auto* card = find<RunQuestionCard>("runQuestionCard");
  ASSERT_NE(card, nullptr) << "the page asks how it ran";
  EXPECT_TRUE(card->isVisible());
  EXPECT_FALSE(card->oneTapSends()) << "no report service is set in: the sheet opens";
  // The verdict buttons are picked by position: index 2 gives problems here, and index 0 gives
  // great in the one-tap test.
  card->verdictButtons()[2]->click();
  auto* sheet = find<RunReportSheet>("runReportSheet");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->verdict(), RunVerdict::problems);
  ASSERT_TRUE(sheet->facts());
  EXPECT_EQ(sheet->facts()->played, 1200);
  sheet->noteEditor()->setPlainText("Stutters in the town square.");
  sheet->leadingButton()->click();
  serve();
  const std::vector<RunReport> stored = centre->reports();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].verdict, RunVerdict::problems);
  EXPECT_EQ(stored[0].note, "Stutters in the town square.");
  EXPECT_EQ(stored[0].context.gameID, "g0");
  // The stored answer must also clear the question in the model, or the next publish could bring
  // the card back.
  EXPECT_EQ(model->runQuestion.get(), std::nullopt);
  EXPECT_EQ(find<RunQuestionCard>("runQuestionCard"), nullptr);
  EXPECT_EQ(find<RunReportSheet>("runReportSheet"), nullptr);
}

TEST_F(RunQuestionWindowTest, AOneTapAnswerWaitsWithUndoThenLeavesAndTheThanksGoesByItself) {
  auto reports = std::make_shared<AcceptingReports>();
  startWithCentre();
  // Set before play(), so the card that appears after the run finds a service that can send and
  // offers one-tap answers.
  model->reportList = reports;
  play();
  auto* card = find<RunQuestionCard>("runQuestionCard");
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(card->oneTapSends());
  card->verdictButtons()[0]->click();
  publishView();
  ASSERT_EQ(centre->reports().size(), 1u) << "the answer is stored at once";
  EXPECT_EQ(centre->reports()[0].verdict, RunVerdict::great);
  auto* thanks = find<RunThanksCard>("runThanksCard");
  ASSERT_NE(thanks, nullptr);
  EXPECT_EQ(thanks->thanks().phase, PlayerReports::Thanks::Phase::waiting);
  EXPECT_TRUE(reports->sent.empty());

  // The answer is held for an undo first. Five seconds on the manual queue end that wait, and the
  // phase goes from waiting to sent.
  main->advance(std::chrono::seconds(5));
  publishView();
  ASSERT_EQ(reports->sent.size(), 1u);
  thanks = find<RunThanksCard>("runThanksCard");
  ASSERT_NE(thanks, nullptr);
  EXPECT_EQ(thanks->thanks().phase, PlayerReports::Thanks::Phase::sent);
  main->advance(std::chrono::seconds(8));
  publishView();
  EXPECT_EQ(model->reportList->thanks(), std::nullopt);
  EXPECT_EQ(find<RunThanksCard>("runThanksCard"), nullptr);
}

TEST_F(RunQuestionWindowTest, UndoTakesTheOneTapAnswerBackBeforeItLeaves) {
  auto reports = std::make_shared<AcceptingReports>();
  startWithCentre();
  model->reportList = reports;
  play();
  find<RunQuestionCard>("runQuestionCard")->verdictButtons()[1]->click();
  publishView();
  auto* thanks = find<RunThanksCard>("runThanksCard");
  ASSERT_NE(thanks, nullptr);
  thanks->undoButton()->click();
  publishView();
  // Runs past the same five seconds after which an answer left alone is sent, so the empty lists
  // below show that the undo cancelled the sending and did not merely come before it.
  main->advance(std::chrono::seconds(5));
  publishView();
  EXPECT_TRUE(centre->reports().empty());
  EXPECT_TRUE(reports->sent.empty());
  EXPECT_NE(find<RunQuestionCard>("runQuestionCard"), nullptr) << "the question comes back";
}

}  // namespace
}  // namespace ombrel
