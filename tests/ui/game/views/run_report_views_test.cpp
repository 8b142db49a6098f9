/*
 * Tests the widgets that ask how a run went and deal with the answer: the question card, the
 * thank-you card, the report sheet, the look of a verdict choice and the page slot that holds the
 * cards. The cards and the sheet act on the outside through callbacks, so the tests pass in spies
 * that append each call to a vector, click or call something, and compare the vectors. Waits are
 * stored instead of run and animations are moved by hand, so no test waits for real time. The last
 * test works one level up, feeding view state to GamePageCards and checking which card the slot
 * holds.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include "core/preference_store.h"
#include "support/qt/qt_testing.h"
#include "ui/game/game_page_cards.h"
#include "ui/game/run_question_card.h"
#include "ui/game/run_question_copy.h"
#include "ui/game/run_report_sheet.h"
#include "ui/game/thanks_card.h"
#include "ui/game/thanks_copy.h"
#include "ui/kit/environment.h"
#include "ui/kit/motion_value.h"
#include "ui/game/verdict_choice.h"
#include "ui/kit/page_card.h"
#include "ui/kit/sheet_scroll.h"
#include "ui/kit/text_block.h"
#include "ui/game/views/page_canvas.h"

namespace ombrel {
namespace {

using testing::Canvas;
using testing::placed;

using Sheet = LibraryUIState::Sheet;
using Phase = PlayerReports::Thanks::Phase;

// played drives the wording and, on a compact card, what a tap does. The cases below use 1200 as a
// long play and 300 as a short one.
RunQuestion question(double played) {
  RunQuestion asked;
  asked.context.gameID = "g1";
  asked.context.title = "Lantern Lane";
  asked.played = played;
  return asked;
}

struct QuestionCalls {
  std::vector<std::pair<std::string, RunVerdict>> answers;
  std::vector<Sheet> sheets;
  std::vector<std::string> notNow;
  // The initialisers go by position: answer, show a sheet, not now. The lambdas hold a pointer to
  // this spy, so it has to stay in place while the card can still call it.
  RunQuestionCard::Calls calls() {
    return {[this](const std::string& id, RunVerdict verdict) { answers.push_back({id, verdict}); },
            [this](const Sheet& sheet) { sheets.push_back(sheet); },
            [this](const std::string& id) { notNow.push_back(id); }};
  }
};

TEST(RunQuestionCardView, OneTapSendsOrOpensTheReportByFormAndGame) {
  // played, compact, canSend and saysPlayed are what the card is given; sends, footnote and
  // playedLine are what it must show.
  struct Case {
    const char* what;
    double played;
    bool compact, canSend, saysPlayed;
    bool sends, footnote, playedLine;
  };
  // A tap sends only if canSend is set, and a compact card also wants a long play: 300 sends from
  // the regular card but opens the sheet from the one-row card. The footnote goes with sending.
  // The played line needs both saysPlayed and a long play, so the second row has none.
  const std::vector<Case> cases{
      {"regular, listed, long play", 1200, false, true, true, true, true, true},
      {"regular, short play still sends", 300, false, true, true, true, true, false},
      {"no Steam app id", 1200, false, false, true, false, false, true},
      {"one row, short play opens the sheet", 300, true, true, false, false, false, false},
      {"one row, long play", 1200, true, true, false, true, true, false},
  };
  for (const Case& c : cases) {
    QuestionCalls spy;
    Canvas canvas({620, 260});
    // The card takes saysPlayed before canSend, the other way round from Case. Both are bool, so a
    // swap would still compile.
    auto* card = placed(canvas,
                        new RunQuestionCard({question(c.played), "Lantern Lane", c.compact,
                                             c.saysPlayed, c.canSend},
                                            spy.calls()),
                        c.compact ? 560 : 470);
    EXPECT_EQ(card->oneTapSends(), c.sends) << c.what;
    EXPECT_EQ(card->card()->footnoteText() != nullptr, c.footnote) << c.what;
    EXPECT_EQ(card->playedText() != nullptr, c.playedLine) << c.what;
    ASSERT_EQ(card->verdictButtons().size(), 3u);
    EXPECT_EQ(card->verdictButtons()[1]->accessibleDescription().toStdString(),
              c.sends ? "Sends Playable to the players’ list"
                      : "Opens a short report with Playable picked")
        << c.what;
    // Button 1 is Playable. One tap must end in exactly one place, either a sent answer or an
    // opened sheet.
    card->verdictButtons()[1]->click();
    if (c.sends) {
      ASSERT_EQ(spy.answers.size(), 1u) << c.what;
      EXPECT_EQ(spy.answers[0].second, RunVerdict::playable);
      EXPECT_TRUE(spy.sheets.empty()) << c.what;
    } else {
      EXPECT_TRUE(spy.answers.empty()) << c.what;
      ASSERT_EQ(spy.sheets.size(), 1u) << c.what;
      // The sheet opens with the tapped verdict picked, an empty note and logs off.
      EXPECT_EQ(spy.sheets[0], (Sheet{Sheet::RunReport{"g1", RunVerdict::playable, "", false}}));
    }
    // One row has no room of its own for the full title line, so it has to be found in the
    // heading's tooltip.
    if (c.compact) {
      ASSERT_NE(card->rowHeading(), nullptr);
      EXPECT_EQ(card->rowHeading()->toolTip().toStdString(),
                RunQuestionCopy::titleLine("Lantern Lane", c.played))
          << c.what;
    }
    // The verdict tap doesn't remove the card by itself, so its close button still works here and
    // must report the game once.
    static_cast<QAbstractButton*>(card->card()->closeButton())->click();
    EXPECT_EQ(spy.notNow, std::vector<std::string>{"g1"}) << c.what;
  }
  // A new regular card just for the saved picture, as those in the loop have been clicked.
  QuestionCalls spy;
  Canvas canvas({620, 260});
  auto* shown = placed(canvas, new RunQuestionCard({question(1200), "Lantern Lane", false, true, true},
                                                   spy.calls()),
                       470);
  testing::savePicture(canvas, "run_question_card");
  (void)shown;
}

struct ThanksCalls {
  std::vector<UUID> undone, dismissed;
  std::vector<Sheet> sheets;
  std::vector<std::string> announced;
  // Each wait is kept as its delay and its work. Nothing runs until a test calls the second part,
  // which plays the role of time going by.
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
  // What undo hands back. It is empty unless a test fills it in.
  std::optional<RunReport> undoAnswer;
  RunThanksCard::Calls calls() {
    RunThanksCard::Calls made;
    made.undo = [this](const UUID& id) {
      undone.push_back(id);
      return undoAnswer;
    };
    made.show = [this](const Sheet& sheet) { sheets.push_back(sheet); };
    made.dismiss = [this](const UUID& id) { dismissed.push_back(id); };
    made.after = [this](std::chrono::milliseconds delay, std::stop_token stop,
                        std::function<void()> work) {
      // The stop token is looked at when the timer fires, not when it is set, so a test can hide
      // the card first and then fire the timer to see that the card called off its wait.
      timers.push_back({delay, [stop, work] {
                          if (!stop.stop_requested()) work();
                        }});
    };
    made.announce = [this](const std::string& text) { announced.push_back(text); };
    return made;
  }
};

// Every call makes a new random reportID. A test that compares ids, or moves one answer through
// several phases, has to keep the value it got.
PlayerReports::Thanks note(Phase phase, bool reopens = false) {
  PlayerReports::Thanks made;
  made.gameID = "g1";
  made.reportID = UUID::random();
  made.verdict = RunVerdict::great;
  made.phase = phase;
  made.reopens = reopens;
  return made;
}

TEST(RunThanksCardView, EachPhaseOffersItsOwnControls) {
  struct Case {
    Phase phase;
    bool compact;
    bool undo, addNote, close;
    std::string symbol;
    bool announced;
  };
  // Undo and the close button never appear together: a waiting answer can be undone, and from
  // sending on the card can be closed. A note can be added once the answer is sent, but not from
  // the compact card. Sending has no symbol, and sending, queued and refused are not announced.
  const std::vector<Case> cases{
      {Phase::waiting, false, true, false, false, "clock", true},
      {Phase::sending, false, false, false, true, "", false},
      {Phase::sent, false, false, true, true, "checkmark.circle.fill", true},
      {Phase::sent, true, false, false, true, "checkmark.circle.fill", true},
      {Phase::queued, false, false, false, true, "clock.arrow.circlepath", false},
      {Phase::refused, false, false, false, true, "clock.arrow.circlepath", false},
  };
  for (const Case& c : cases) {
    ThanksCalls spy;
    Canvas canvas({620, 200});
    auto* card = placed(canvas, new RunThanksCard({note(c.phase), std::nullopt, c.compact}, spy.calls()),
                        470);
    const std::string what = ThanksCopy::statusLine(c.phase) + (c.compact ? " compact" : "");
    EXPECT_EQ(card->card()->titleText()->text(), ThanksCopy::statusLine(c.phase)) << what;
    EXPECT_EQ(card->undoButton() != nullptr, c.undo) << what;
    EXPECT_EQ(card->addNoteButton() != nullptr, c.addNote) << what;
    EXPECT_EQ(card->card()->closeButton() != nullptr, c.close) << what;
    EXPECT_EQ(card->symbol(), c.symbol) << what;
    // Counted as soon as the card is placed, so the announcement has to come from showing the card
    // and not from a later change.
    EXPECT_EQ(spy.announced.size(), c.announced ? 1u : 0u) << what;
    if (c.phase == Phase::waiting) {
      EXPECT_TRUE(card->undoButton()->hasFocus()) << "Undo takes the focus";
      testing::savePicture(canvas, "run_thanks_waiting");
    }
  }
}

TEST(RunThanksCardView, TheThankYouGoesAfterEightSecondsOrAtOnceWhenTheCardLeaves) {
  {
    ThanksCalls spy;
    Canvas canvas({620, 200});
    const PlayerReports::Thanks sent = note(Phase::sent);
    placed(canvas, new RunThanksCard({sent, std::nullopt, false}, spy.calls()), 470);
    // Must hold before the timer is indexed below; an empty vector would make that undefined
    // behaviour.
    ASSERT_EQ(spy.timers.size(), 1u);
    EXPECT_EQ(spy.timers[0].first, std::chrono::seconds(8));
    EXPECT_TRUE(spy.dismissed.empty());
    // Fires the stored wait in place of eight real seconds. The card is still showing, so its
    // token has not been stopped.
    spy.timers[0].second();
    // The thank-you is dismissed by the id of its report, not by the game.
    EXPECT_EQ(spy.dismissed, std::vector<UUID>{sent.reportID});
  }
  ThanksCalls spy;
  Canvas canvas({620, 200});
  const PlayerReports::Thanks sent = note(Phase::sent);
  auto* card = placed(canvas, new RunThanksCard({sent, std::nullopt, false}, spy.calls()), 470);
  card->hide();
  QApplication::processEvents();
  EXPECT_EQ(spy.dismissed, std::vector<UUID>{sent.reportID}) << "leaving the page clears it";
  // Hiding the card has already dismissed it. Firing the old wait now must find its token stopped,
  // or the same id would be dismissed twice.
  spy.timers[0].second();
  EXPECT_EQ(spy.dismissed.size(), 1u) << "the stopped wait does nothing more";
}

TEST(RunThanksCardView, TheCheckmarkFadesInAsItGrowsFromSixTenths) {
  // Each look is an opacity and a scale. Progress is held to 0 to 1, and the scale is 0.6 + 0.4 ×
  // progress: 0.5 gives 0.6 + 0.2 = 0.8, while -1 looks like 0 and 2 looks like 1.
  const std::vector<std::pair<double, RunThanksCard::MarkLook>> cases{
      {0, {0, 0.6}}, {0.5, {0.5, 0.8}}, {1, {1, 1}}, {-1, {0, 0.6}}, {2, {1, 1}}};
  for (const auto& [progress, look] : cases) EXPECT_EQ(RunThanksCard::markLook(progress), look) << progress;
}

// Waiting, then sent for the same answer: the card stays and turns into the new phase, the old
// look fading away over the new one as the checkmark comes in; under Reduce Motion at once.
TEST(RunThanksCardView, AChangeOfPhaseTurnsTheCardIntoTheNewOne) {
  for (const bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "Reduce Motion" : "motion");
    ThanksCalls spy;
    Canvas canvas({620, 200});
    Environment environment;
    environment.systemReduceMotion = reduced;
    // The card picks up the motion setting from the canvas it sits on, so the setting is provided
    // before the card is placed there.
    Environment::provide(&canvas, environment);
    PlayerReports::Thanks thanks = note(Phase::waiting);
    auto* card = placed(canvas, new RunThanksCard({thanks, std::nullopt, false}, spy.calls()), 470);
    // No checkmark exists while the answer waits. The layer for the old look is there from the
    // start, but hidden.
    EXPECT_EQ(card->markShown(), nullptr);
    auto* before = card->findChild<QWidget*>("runThanksBefore");
    ASSERT_NE(before, nullptr);
    EXPECT_FALSE(before->isVisible());

    // Only the phase changes. The report id stays the same, which makes this the same answer
    // moving on and not a new one.
    thanks.phase = Phase::sent;
    card->apply({thanks, std::nullopt, false});
    EXPECT_EQ(card->card()->titleText()->text(), ThanksCopy::statusLine(Phase::sent));
    EXPECT_EQ(card->undoButton(), nullptr);
    EXPECT_NE(card->addNoteButton(), nullptr);
    ASSERT_NE(card->markShown(), nullptr);
    // One announcement came from waiting and one from sent. Waiting sets no timer, so the single
    // timer belongs to the sent phase.
    EXPECT_EQ(spy.announced.size(), 2u) << "each phase is announced as it comes";
    EXPECT_EQ(spy.timers.size(), 1u) << "the thank-you's wait starts with the sent phase";
    if (reduced) {
      EXPECT_DOUBLE_EQ(card->phaseShown()->value(), 1);
      EXPECT_DOUBLE_EQ(card->markShown()->value(), 1);
      EXPECT_FALSE(before->isVisible());
    } else {
      // No events have been processed since apply, so both motions are still at their first value
      // and the old look fully covers the new card.
      EXPECT_DOUBLE_EQ(card->phaseShown()->value(), 0);
      EXPECT_TRUE(card->phaseShown()->animating());
      EXPECT_EQ(RunThanksCard::markLook(card->markShown()->value()), (RunThanksCard::MarkLook{0, 0.6}));
      EXPECT_TRUE(card->markShown()->animating());
      EXPECT_TRUE(before->isVisible()) << "the waiting look lies over the new card";
      // The fading layer lies over the new controls, so clicks have to pass through it to reach
      // them.
      EXPECT_TRUE(before->testAttribute(Qt::WA_TransparentForMouseEvents));
      // Moves the fade and the checkmark to their end without waiting. They are separate motions,
      // so each needs its own seek; the old layer hides once the fade is over.
      card->phaseShown()->seek(Motion::standard.duration);
      card->markShown()->seek(Motion::standard.duration);
      EXPECT_FALSE(before->isVisible());
      EXPECT_EQ(RunThanksCard::markLook(card->markShown()->value()), (RunThanksCard::MarkLook{1, 1}));
    }

    // The same phase in a later form (the logs' outcome known) changes only the words.
    thanks.logs = PlayerReports::LogsOutcome::notSent;
    card->apply({thanks, std::nullopt, false});
    ASSERT_NE(card->detail(), nullptr);
    EXPECT_EQ(card->detail()->text(), "It went without logs this time.");
    // A repeat of the sent phase must not start anything again. A second fade, wait or
    // announcement would show up here as a visible layer or as counts above 1 and 2.
    EXPECT_FALSE(before->isVisible());
    EXPECT_EQ(spy.timers.size(), 1u);
    EXPECT_EQ(spy.announced.size(), 2u);
    EXPECT_TRUE(spy.dismissed.empty());
  }
}

TEST(RunThanksCardView, UndoReopensTheSheetOnlyForAnAnswerFromIt) {
  for (const bool reopens : {true, false}) {
    ThanksCalls spy;
    Canvas canvas({620, 200});
    RunReport back;
    back.context.gameID = "g1";
    back.verdict = RunVerdict::problems;
    back.note = "stutters";
    back.withLogs = true;
    // Undo returns the same report in both rounds, so reopens alone decides whether the sheet
    // comes back.
    spy.undoAnswer = back;
    auto* card = placed(canvas, new RunThanksCard({note(Phase::waiting, reopens), std::nullopt, false},
                                                  spy.calls()),
                        470);
    card->undoButton()->click();
    EXPECT_EQ(spy.undone.size(), 1u);
    if (reopens) {
      ASSERT_EQ(spy.sheets.size(), 1u);
      // The sheet is refilled from the report that undo returned: its verdict is problems, while
      // the note on the card says great.
      EXPECT_EQ(spy.sheets[0], (Sheet{Sheet::RunReport{"g1", RunVerdict::problems, "stutters", true}}));
    } else {
      EXPECT_TRUE(spy.sheets.empty());
    }
  }
}

// Stands in for everything the report sheet asks of the app. canSend, canLogs and sharing are read
// at the moment of the call, so a test sets them before it builds the sheet.
struct SheetCalls {
  bool canSend = true, canLogs = true, sharing = false;
  MemoryPreferenceStore store;
  bool storeGiven = true;
  int shareSwitches = 0;
  // Game, verdict, note and whether logs go along, in that order; the tests pick out the note as
  // element 2 and the logs as element 3.
  std::vector<std::tuple<std::string, RunVerdict, std::string, bool>> recorded;
  std::vector<std::string> saved;
  std::vector<RunReportChannel> shared;
  int dismissed = 0;
  RunReportSheet::Calls calls() {
    RunReportSheet::Calls made;
    // Gives the same Lantern Lane facts for whatever id is asked, so a sheet with another title
    // must have got it elsewhere.
    made.sources = [](const std::string&) {
      RunReportCopy::FactSources sources;
      RunContext context;
      context.gameID = "g1";
      context.title = "Lantern Lane";
      sources.context = context;
      return sources;
    };
    made.canSendOneTap = [this](const std::string&) { return canSend; };
    made.canSendLogs = [this](const std::string&) { return canLogs; };
    // Unlike record, save is handed no flag for logs, so a ticked logs box doesn't reach it.
    made.save = [this](const std::string& id, RunVerdict verdict, const std::string& note,
                       const UUID&) -> std::optional<RunReport> {
      saved.push_back(note);
      RunReport report;
      report.context.gameID = id;
      report.verdict = verdict;
      report.note = note;
      return report;
    };
    made.share = [this](const RunReport&, RunReportChannel channel,
                        const std::optional<std::string>&) { shared.push_back(channel); };
    made.record = [this](const std::string& id, RunVerdict verdict, const std::string& note,
                         const UUID&, bool logs) { recorded.push_back({id, verdict, note, logs}); };
    made.sharing = [this] { return sharing; };
    made.shareFrameRates = [this] { ++shareSwitches; };
    // A pointer to the spy's own store, so what the sheet writes can be read back from store
    // afterwards.
    made.askStore = [this]() -> PreferenceStore* { return storeGiven ? &store : nullptr; };
    made.dismiss = [this] { ++dismissed; };
    return made;
  }
};

// Builds a sheet for game g1 and shows it. gameID and verdict always come from here and replace
// whatever inputs held; other inputs, such as askFrameRates or fixed, pass through. The canvas
// owns the result.
RunReportSheet* sheet(Canvas& canvas, SheetCalls& spy, std::optional<RunVerdict> verdict,
                      RunReportSheet::Inputs inputs = {}) {
  inputs.gameID = "g1";
  inputs.verdict = verdict;
  auto* made = new RunReportSheet(std::move(inputs), spy.calls(), &canvas);
  made->move(0, 0);
  made->resize(RunReportSheet::sheetWidth, made->sizeHint().height());
  canvas.show();
  QApplication::processEvents();
  // The second pass handles events that were queued while the first one ran.
  QApplication::processEvents();
  return made;
}

TEST(RunReportSheetView, APickedVerdictThatInvitesANoteFocusesItAndNoVerdictSendsNothing) {
  Canvas canvas({520, 900});
  // A widget has the focus only in an active window, so the check on the note editor below depends
  // on this.
  canvas.activateWindow();
  SheetCalls spy;
  auto* picked = sheet(canvas, spy, RunVerdict::playable);
  QApplication::processEvents();
  EXPECT_TRUE(picked->choice(RunVerdict::playable)->selected());
  EXPECT_FALSE(picked->choice(RunVerdict::great)->selected());
  EXPECT_EQ(picked->noteQuestionText()->text(), "What were the rough edges?");
  EXPECT_EQ(picked->titleText()->text(), "How did Lantern Lane run?");
  EXPECT_TRUE(picked->noteEditor()->hasFocus());
  EXPECT_TRUE(picked->listed());
  EXPECT_EQ(picked->leadingButton()->text().toStdString(), "Send by Email…");
  EXPECT_EQ(picked->mainButton()->text().toStdString(), "Send");
  testing::savePicture(canvas, "run_report_sheet_listed");
  // Takes the first sheet off the canvas before the next is built. The spy stays, so the empty
  // checks further down also show that the first sheet sent nothing.
  delete picked;

  auto* none = sheet(canvas, spy, std::nullopt);
  EXPECT_FALSE(none->mainButton()->isEnabled());
  EXPECT_FALSE(none->leadingButton()->isEnabled());
  EXPECT_TRUE(none->cancelButton()->isEnabled());
  // Called directly because a disabled button ignores clicks. send and save have to turn down a
  // missing verdict by themselves.
  none->send();
  none->save(RunReportChannel::mail);
  EXPECT_TRUE(spy.recorded.empty());
  EXPECT_TRUE(spy.saved.empty());
  none->pick(RunVerdict::great);
  EXPECT_TRUE(none->mainButton()->isEnabled());
}

TEST(RunReportSheetView, AnUnlistedGamesNoteKeepsFiveHundredCharactersAndIsOnlySaved) {
  Canvas canvas({520, 900});
  SheetCalls spy;
  // With one-tap sending refused the game counts as unlisted. That removes the logs box and the
  // frame rate ask and shifts the buttons: mail moves from the leading place to the main one, and
  // Done takes the leading place.
  spy.canSend = false;
  auto* made = sheet(canvas, spy, RunVerdict::problems);
  EXPECT_FALSE(made->listed());
  EXPECT_FALSE(made->offersLogs());
  EXPECT_EQ(made->logsBox(), nullptr);
  EXPECT_EQ(made->ask(), RunReportSheet::Ask::hidden);
  EXPECT_EQ(made->leadingButton()->text().toStdString(), "Done");
  EXPECT_EQ(made->mainButton()->text().toStdString(), "Send by Email…");
  EXPECT_EQ(made->closingNote()->text(), RunReportCopy::savedNote());
  // 700 letters go in and the first limit reached is 500, so 200 are dropped and the counter reads
  // 500 of 500.
  made->noteEditor()->setPlainText(QString(700, 'a'));
  EXPECT_EQ(made->note().size(), 500u);
  EXPECT_EQ(made->counterText().toStdString(), "500 of 500");
  EXPECT_TRUE(made->counterAtLimit());
  // Spaces and line breaks at both ends go, while the space between the two words stays: the saved
  // note is "rough start".
  made->noteEditor()->setPlainText("  \n rough start \n\n");
  made->mainButton()->click();
  // The first click has already begun closing the sheet. The second must do nothing, or the report
  // would be saved, shared and dismissed twice.
  made->mainButton()->click();
  EXPECT_EQ(spy.saved, std::vector<std::string>{"rough start"}) << "saved once, trimmed";
  EXPECT_EQ(spy.shared, std::vector<RunReportChannel>{RunReportChannel::mail});
  EXPECT_EQ(spy.dismissed, 1);
  EXPECT_TRUE(made->closing());
}

TEST(RunReportSheetView, SendRecordsOnceWithLogsOnlyWhenTickedAndMailNeverCarriesThem) {
  {
    Canvas canvas({520, 900});
    SheetCalls spy;
    auto* made = sheet(canvas, spy, RunVerdict::great);
    ASSERT_NE(made->logsBox(), nullptr);
    made->logsBox()->setChecked(true);
    made->noteEditor()->setPlainText(" \n\t ");
    made->send();
    // Only the first send counts; a repeat on a closing sheet adds no second record.
    made->send();
    ASSERT_EQ(spy.recorded.size(), 1u);
    EXPECT_EQ(std::get<2>(spy.recorded[0]), "") << "a note of blanks is empty";
    EXPECT_TRUE(std::get<3>(spy.recorded[0]));
  }
  Canvas canvas({520, 900});
  SheetCalls spy;
  auto* made = sheet(canvas, spy, RunVerdict::great);
  made->logsBox()->setChecked(true);
  // On a listed game the leading button is the mail one. It goes through save and share and leaves
  // record alone, even with the logs box ticked.
  made->leadingButton()->click();
  EXPECT_TRUE(spy.recorded.empty());
  EXPECT_EQ(spy.saved.size(), 1u) << "saved without logs";
  EXPECT_EQ(spy.shared, std::vector<RunReportChannel>{RunReportChannel::mail});
}

TEST(RunReportSheetView, TheFrameRateAskIsAnsweredOnceAndNeverTurnsSharingOffOrOnTwice) {
  struct Case {
    const char* what;
    bool sharing;
    // Becomes askFrameRates: true shows the ask regardless, and an empty value lets the sheet
    // decide from the game and the stored settings.
    std::optional<bool> forced;
    std::map<std::string, nlohmann::json> stored;
    bool answerShare;
    RunReportSheet::Ask shown;
    int switches;
  };
  // A sharing switch stored as off hides the ask even for a listed game. In the last row the ask
  // is forced while sharing is already on, so agreeing must not switch it on again: the card
  // shows, yet switches stays 0.
  const std::vector<Case> cases{
      {"asked for a listed game", false, std::nullopt, {}, true, RunReportSheet::Ask::card, 1},
      {"no thanks keeps sharing off", false, std::nullopt, {}, false, RunReportSheet::Ask::card, 0},
      {"turned off in the settings", false, std::nullopt, {{FrameRateAsk::shareKey, false}}, true,
       RunReportSheet::Ask::hidden, 0},
      {"already sharing and forced", true, true, {}, true, RunReportSheet::Ask::card, 0},
  };
  for (const Case& c : cases) {
    Canvas canvas({520, 1000});
    SheetCalls spy;
    spy.sharing = c.sharing;
    // The settings go in before the sheet is built, because the ask is read as soon as the sheet
    // is there.
    for (const auto& [key, value] : c.stored) spy.store.set(value, key);
    RunReportSheet::Inputs inputs;
    inputs.askFrameRates = c.forced;
    auto* made = sheet(canvas, spy, RunVerdict::great, inputs);
    ASSERT_EQ(made->ask(), c.shown) << c.what;
    // A hidden ask has no buttons to press, so the rest applies only to a shown card.
    if (c.shown != RunReportSheet::Ask::card) continue;
    (c.answerShare ? made->shareFrameRatesButton() : made->keepFrameRatesButton())->click();
    EXPECT_EQ(made->ask(), RunReportSheet::Ask::answer) << c.what;
    EXPECT_EQ(made->answerLine()->text(),
              c.answerShare ? FrameRateAsk::sharedText() : FrameRateAsk::keptText())
        << c.what;
    // Both answers mark the question as asked, the refusal included.
    EXPECT_TRUE(FrameRateAsk::wasAsked(spy.store)) << c.what;
    EXPECT_EQ(spy.shareSwitches, c.switches) << c.what;
    // True inside only if the key exists now and was not stored by the case. Turning sharing on
    // has to go through shareFrameRates, which here just counts.
    EXPECT_FALSE(spy.store.object(FrameRateAsk::shareKey) && !c.stored.contains(FrameRateAsk::shareKey))
        << "the sheet itself never writes the sharing switch: " << c.what;
  }
}

// A window shorter than the sheet: the footer's buttons stay whole at the sheet's bottom and
// the report scrolls above them to its last line.
TEST(RunReportSheetView, InAShortWindowTheFooterStaysWholeAndTheReportScrolls) {
  Canvas canvas({520, 1000});
  SheetCalls spy;
  RunReportSheet::Inputs inputs;
  // Forces the ask to show, which adds its card to the sheet's height.
  inputs.askFrameRates = true;
  auto* made = sheet(canvas, spy, RunVerdict::playable, inputs);
  const int whole = made->sizeHint().height();
  // Makes sure that the 560 used next really is too short; otherwise the test would pass without
  // anything having to scroll.
  ASSERT_GT(whole, 600);
  made->resize(RunReportSheet::sheetWidth, 560);
  QApplication::processEvents();
  EXPECT_EQ(made->height(), 560) << "the sheet takes the window's height";
  for (QAbstractButton* button : {made->cancelButton(), made->mainButton()}) {
    // Maps the button into the sheet's coordinates. The check after it, against the direct parent,
    // is needed too: a button can lie inside the sheet and still be cut off by a squeezed footer.
    const QRect frame(button->mapTo(made, QPoint()), button->size());
    EXPECT_TRUE(made->rect().contains(frame)) << button->text().toStdString();
    EXPECT_TRUE(button->parentWidget()->rect().contains(button->geometry()))
        << button->text().toStdString();
  }
  TextBlock* last = made->closingNote();
  // The last text must keep the full height its width calls for, so the short window may not
  // squash it instead of scrolling.
  EXPECT_GE(last->height(), last->heightForWidth(last->width()));
  SheetScroll* scroll = nullptr;
  // Goes through every descendant widget and tests its real type; if several matched, the last
  // would be used.
  for (QWidget* child : made->findChildren<QWidget*>())
    if (auto* found = dynamic_cast<SheetScroll*>(child)) scroll = found;
  ASSERT_NE(scroll, nullptr);
  QScrollBar* bar = scroll->verticalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  // The text's bottom edge as seen in the viewport after scrolling all the way down. A value
  // beyond the viewport's height would mean that the end can't be reached.
  const QPoint lastBottom = last->mapTo(scroll->viewport(), QPoint(0, last->height()));
  EXPECT_LE(lastBottom.y(), scroll->viewport()->height()) << "the last line scrolls into view";
}

TEST(RunReportSheetView, FixedFactsTakeNothingFromTheModelAndAreNotListed) {
  Canvas canvas({520, 1000});
  SheetCalls spy;
  RunReportSheet::Inputs inputs;
  RunReportCopy::Facts fixed;
  fixed.context.title = "Hades";
  fixed.context.conditions = {"On battery"};
  // The helper still sets game g1, and the spy still allows sending and logs. The fixed facts
  // alone must therefore keep the sheet from being listed and from offering logs.
  inputs.fixed = fixed;
  auto* made = sheet(canvas, spy, RunVerdict::great, inputs);
  EXPECT_EQ(made->titleText()->text(), "How did Hades run?");
  EXPECT_FALSE(made->listed());
  EXPECT_EQ(made->logsBox(), nullptr);
  EXPECT_EQ(made->whatsSentButton(), nullptr);
  const auto rows = made->includedRows();
  // Facts without a value keep their row: only a title and one condition are set, yet there are
  // eight rows, and the second reads Not recorded.
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[1].second.toStdString(), "Not recorded");
  EXPECT_EQ(rows[7].first.toStdString(), "Before play");
}

TEST(VerdictChoiceLook, HoverPressAndContrastFollowTheSelection) {
  struct Case {
    bool selected, hover, enabled, pressed, highContrast;
    double fill, border, width, opacity;
  };
  // Hover raises the fill from 0.03 to 0.06, but only while enabled. A selected choice has fill
  // 0.08, border 0.7 and width 1.5, also under the pointer. Pressing changes just the overall
  // opacity, to 0.85, and high contrast just the border, from 0.14 to 0.4.
  const std::vector<Case> cases{
      {false, false, true, false, false, 0.03, 0.14, 1, 1},
      {false, true, true, false, false, 0.06, 0.14, 1, 1},
      {false, true, false, false, false, 0.03, 0.14, 1, 1},
      {true, true, true, false, false, 0.08, 0.7, 1.5, 1},
      {false, false, true, true, false, 0.03, 0.14, 1, 0.85},
      {false, false, true, false, true, 0.03, 0.4, 1, 1},
  };
  for (const Case& c : cases) {
    ButtonState state;
    state.hover = c.hover;
    state.enabled = c.enabled;
    state.pressed = c.pressed;
    state.highContrast = c.highContrast;
    const VerdictChoice::Look look = VerdictChoice::look(c.selected, state);
    EXPECT_DOUBLE_EQ(look.fillOpacity, c.fill);
    EXPECT_DOUBLE_EQ(look.borderOpacity, c.border);
    EXPECT_DOUBLE_EQ(look.borderWidth, c.width);
    EXPECT_DOUBLE_EQ(look.opacity, c.opacity);
  }
}

TEST(GamePageRunCards, TheCardSlotShowsTheQuestionThenTheThanksOfItsGame) {
  Canvas canvas({900, 500});
  auto* page = new QWidget(&canvas);
  page->setGeometry(0, 0, 900, 500);
  std::vector<std::string> answered;
  GamePageCalls calls;
  calls.answerRunQuestion = [&](const std::string& id, RunVerdict) { answered.push_back(id); };
  calls.canSendOneTap = [](const std::string&) { return true; };
  // cards is given calls by pointer. calls has to outlive it, and callbacks assigned further down
  // take effect without building cards again.
  GamePageCards cards(&calls, page);
  canvas.show();
  GameItem game;
  game.id = "g1";
  game.title = "Lantern Lane";
  ViewState state;
  state.runQuestion = question(1200);
  ActionRowModel row;
  // The state carries the question's data, while the row says which card the slot shows; the test
  // sets both.
  row.card = ActionRowModel::Card::question;
  cards.apply(game, state, row, false);
  QApplication::processEvents();
  ASSERT_NE(cards.questionCard(), nullptr);
  EXPECT_TRUE(cards.cardSlot()->isVisible());
  cards.questionCard()->verdictButtons()[0]->click();
  EXPECT_EQ(answered, std::vector<std::string>{"g1"});

  state.runQuestion.reset();
  state.runThanks = note(Phase::waiting);
  row.card = ActionRowModel::Card::thanks;
  cards.apply(game, state, row, false);
  QApplication::processEvents();
  EXPECT_EQ(cards.questionCard(), nullptr);
  ASSERT_NE(cards.thanksCard(), nullptr);
  EXPECT_TRUE(cards.cardSlot()->isVisible());
  // Kept to compare addresses: the checks below want the very same widget, not just another card
  // with equal content.
  RunThanksCard* waiting = cards.thanksCard();
  cards.apply(game, state, row, false);
  EXPECT_EQ(cards.thanksCard(), waiting) << "the same note keeps its card";

  // Sent, then the same answer with its logs outcome: the thank-you stays.
  std::vector<UUID> dismissed;
  calls.dismissThanks = [&](const UUID& id) { dismissed.push_back(id); };
  // A wait that never ends. It is set before the sent phase, which starts the wait, so a dismissal
  // seen later can't come from the timer.
  calls.after = [](std::chrono::milliseconds, std::stop_token, std::function<void()>) {};
  state.runThanks->phase = Phase::sent;
  cards.apply(game, state, row, false);
  QApplication::processEvents();
  EXPECT_EQ(cards.thanksCard(), waiting) << "a later phase of the same answer changes its card";
  state.runThanks->logs = PlayerReports::LogsOutcome::notSent;
  cards.apply(game, state, row, false);
  QApplication::processEvents();
  ASSERT_NE(cards.thanksCard(), nullptr);
  EXPECT_EQ(cards.thanksCard()->thanks().logs, PlayerReports::LogsOutcome::notSent);
  EXPECT_TRUE(dismissed.empty());

  // state still holds the thank-you, so the row alone takes the card away. Removing it must
  // dismiss the note exactly once.
  row.card = ActionRowModel::Card::none;
  cards.apply(game, state, row, false);
  EXPECT_EQ(cards.thanksCard(), nullptr);
  EXPECT_FALSE(cards.cardSlot()->isVisible());
  EXPECT_EQ(dismissed.size(), 1u) << "leaving the page ends the thank-you";
}

}  // namespace
}  // namespace ombrel
