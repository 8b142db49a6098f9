/*
 * Takes a run-report centre through plays whose times are given by hand, and checks which question
 * follows, what is recorded and what an undo puts back. The usual path is beginSession,
 * endSession, then record; a report that may be undone also needs an undoPoint taken before the
 * record and a hold after it. Tests that read stored files set up a TempDataRoot before the
 * centre. The background tests queue the work off the main thread and run it by hand, which fixes
 * the order of a play's start, its facts and its end.
 */
#include "play/run_report_centre.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/json_store.h"
#include "support/data_root.h"
#include "support/logged_events.h"

namespace ombrel {
namespace {

using Centre = LiveRunReportCenter;
using FollowUp = LiveRunReportCenter::FollowUp;

// `started` counts seconds on the same scale as the end times, so context("g", 0) ended at
// Date{700} is a play of 700 seconds. The Steam app is set because a report without one is kept
// off the list. The initializers must stay in the order in which RunContext declares its fields.
RunContext context(const std::string& gameID, double started, const std::string& engine = "2.3") {
  return RunContext{.gameID = gameID,
                    .steamAppID = 10,
                    .started = Date{started},
                    .title = "Portal",
                    .engine = engine,
                    .appVersion = "1.0",
                    .mac = "M2",
                    .macOS = "14.5"};
}

// Only the last byte varies, so a test can name a report before it is made. There are 256
// different ids, and within one centre each may be used for one report: record refuses an id it
// already holds.
UUID id(std::uint8_t n) {
  UUID made;
  made.bytes[15] = n;
  return made;
}

// A centre in memory: no files, no probe, all work done at once.
std::shared_ptr<Centre> memoryCentre() { return Centre::make({}); }

TEST(RunReportCenterFollowUp, FollowsTheRuleForEachPlay) {
  const Date now{10'000'000};
  // Thirteen days are 1,123,200 seconds, still short of the 1,209,600 seconds (14 days) after
  // which a game may be asked about again.
  const RunReports::AskMark sameEngine{now.adding(-13 * 86400), "2.3"};
  struct Case {
    const char* name;
    // The flags stand in the order in which followUp takes them. The rows fill them by position,
    // so a swapped pair would still compile.
    bool closedAtStart, stopped, untested, firstAskDue, ask;
    // Empty for a game with no earlier question.
    std::optional<RunReports::AskMark> mark;
    double played;
    FollowUp expected;
  };
  // Both limits are inclusive: 60 seconds bring an offer and 600 a question. A mark blocks the
  // question for less than 14 days and only for the same engine, so one 10 seconds old with "2.2"
  // doesn't stop a play on "2.3". A play closed at start gets nothing, even where a first question
  // is due. A stopped play loses the offer at 300 seconds but keeps the question at 700. With the
  // preference off it is the other way round: the offer stays and the question goes.
  const std::vector<Case> cases = {
      {"59 s", false, false, false, false, true, {}, 59, FollowUp::none},
      {"60 s", false, false, false, false, true, {}, 60, FollowUp::offerReport},
      {"599 s", false, false, false, false, true, {}, 599, FollowUp::offerReport},
      {"600 s", false, false, false, false, true, {}, 600, FollowUp::ask},
      {"13 days, same engine", false, false, false, false, true, sameEngine, 700, FollowUp::none},
      {"14 days", false, false, false, false, true,
       RunReports::AskMark{now.adding(-1'209'600), "2.3"}, 700, FollowUp::ask},
      {"other engine", false, false, false, false, true,
       RunReports::AskMark{now.adding(-10), "2.2"}, 700, FollowUp::ask},
      {"closed at start", true, false, true, true, true, {}, 700, FollowUp::none},
      {"stopped, 300 s", false, true, false, false, true, {}, 300, FollowUp::none},
      {"stopped, 700 s", false, true, false, false, true, {}, 700, FollowUp::ask},
      {"preference off, 700 s", false, false, false, false, false, {}, 700, FollowUp::none},
      {"preference off, 300 s", false, false, false, false, false, {}, 300, FollowUp::offerReport},
      {"untested first short play", false, false, true, true, true, {}, 120, FollowUp::ask},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message; the check doesn't end the loop, so the rows after a
    // failing one still run.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Centre::followUp(c.closedAtStart, c.stopped, c.untested, c.firstAskDue, c.ask,
                               c.mark, "2.3", c.played, now),
              c.expected);
  }
}

TEST(RunReportCenter, FinishWithoutStartDoesNothing) {
  auto centre = memoryCentre();
  EXPECT_EQ(centre->endSession("g", Date{100}, false, false, false, true), std::nullopt);
  // The end of a play that never began must not leave an entry in the log either.
  EXPECT_TRUE(centre->log().games.empty());
}

TEST(RunReportCenter, AClosedAtStartPlayLeadsNowhereAndIsLoggedSo) {
  auto centre = memoryCentre();
  centre->beginSession(context("g", 0), 0);
  // 900 seconds would be enough for a question, but the first flag, closed at start, outranks both
  // the length and the untested game (third flag). The play is still closed in the log with its
  // end time.
  EXPECT_EQ(centre->endSession("g", Date{900}, true, false, true, true), std::nullopt);
  ASSERT_EQ(centre->loggedSessions("g").size(), 1u);
  EXPECT_EQ(centre->loggedSessions("g")[0].outcome, RunSession::Outcome::closedAtStart);
  EXPECT_EQ(centre->loggedSessions("g")[0].ended, Date{900});
}

TEST(RunReportCenter, AnUntestedGamesFirstShortPlayIsAskedOnce) {
  auto centre = memoryCentre();
  centre->beginSession(context("g", 0), 0);
  // 120 seconds lie between the limits of 60 and 600, where a play normally gets only an offer.
  // The question comes because the game is untested and hasn't had its first question.
  const auto first = centre->endSession("g", Date{120}, false, false, true, true);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->played, 120);
  EXPECT_TRUE(centre->state().firstAsked.contains("g"));
  EXPECT_EQ(centre->pendingQuestion(Date{121}), first);

  // The second play, from 1000 to 1120, is as long as the first, but `firstAsked` now holds the
  // game, so the ordinary rule applies and leaves only an offer. The pending question is gone as
  // soon as this play starts, not when it ends.
  centre->beginSession(context("g", 1000), 120);
  EXPECT_EQ(centre->pendingQuestion(Date{1001}), std::nullopt);
  EXPECT_EQ(centre->endSession("g", Date{1120}, false, false, true, true), std::nullopt);
  EXPECT_TRUE(centre->offeredQuestion("g", Date{1121}));
}

TEST(RunReportCenter, QuestionsExpireAfterThreeDays) {
  // Declared before the centre, so it is destroyed after it.
  testing::TempDataRoot root;
  auto centre = Centre::make({.store = Centre::defaultStore()});
  centre->beginSession(context("g", 0), 600);
  const auto asked = centre->endSession("g", Date{700}, false, false, false, true);
  ASSERT_TRUE(asked);
  // Three days are 259,200 seconds, counted from the play's end at 700. The question stands at
  // 259,899 and is gone at 259,900.
  EXPECT_EQ(centre->pendingQuestion(Date{700 + 259'199}), asked);
  EXPECT_EQ(centre->pendingQuestion(Date{700 + 259'200}), std::nullopt);
  // Reading the expired question also removes it from the stored file, so it can't return when the
  // file is loaded again.
  const auto stored = Centre::defaultStore().load(&RunRecords::decodeReports);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->pending, std::nullopt);

  centre->beginSession(context("g", 1000), 600);
  // This play lasts 300 seconds, so it leaves an offer instead of a question. Asking about another
  // game doesn't use the offer up.
  centre->endSession("g", Date{1300}, false, false, false, true);
  EXPECT_EQ(centre->offeredQuestion("other", Date{1301}), std::nullopt);
  EXPECT_TRUE(centre->offeredQuestion("g", Date{1301}));
  EXPECT_EQ(centre->offeredQuestion("g", Date{1300 + 259'200}), std::nullopt);
  // The read at 260,500 dropped the offer for good, so even a time at which it was still valid
  // finds nothing.
  EXPECT_EQ(centre->offeredQuestion("g", Date{1301}), std::nullopt);
}

TEST(RunReportCenter, StartingAnyGameDropsEveryQuestion) {
  auto centre = memoryCentre();
  centre->beginSession(context("a", 0), 600);
  centre->endSession("a", Date{700}, false, false, false, true);
  ASSERT_TRUE(centre->pendingQuestion(Date{701}));
  // The point keeps what the answer is about to change, so it has to be taken before record.
  const auto point = centre->undoPoint("a", Date{701});
  const RunReport made = *centre->record("a", RunVerdict::great, "", Date{702}, std::nullopt,
                                         id(1), false, false);
  centre->hold(made, *point);
  // The question belonged to "a", but a play of "b" drops it too. The undo below therefore
  // succeeds for the report alone, although its point was taken while the question was pending.
  centre->beginSession(context("b", 800), 600);
  EXPECT_EQ(centre->pendingQuestion(Date{801}), std::nullopt);
  // The undo after the new play brings no question back.
  ASSERT_TRUE(centre->undo(id(1)));
  EXPECT_EQ(centre->pendingQuestion(Date{802}), std::nullopt);
  EXPECT_EQ(centre->offeredQuestion("a", Date{802}), std::nullopt);
}

TEST(RunReportCenter, RecordRules) {
  auto centre = memoryCentre();
  // With no play, no question and no context from the caller, there is nothing to describe the
  // run, so no report is made. The id stays free and is used by the next call.
  EXPECT_EQ(centre->record("g", RunVerdict::great, "", Date{1}, std::nullopt, id(1), true, false),
            std::nullopt);
  const auto made =
      centre->record("g", RunVerdict::great, "", Date{1}, context("g", 0), id(1), true, false);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->played, std::nullopt);
  // The id is already taken, so the call is refused; a new verdict and date don't replace the
  // first report.
  EXPECT_EQ(centre->record("g", RunVerdict::problems, "", Date{2}, context("g", 0), id(1), true,
                           false),
            std::nullopt);

  // Only an offered question older than three days and no log: the caller's context.
  centre->beginSession(context("h", 0), 600);
  centre->endSession("h", Date{300}, false, false, false, true);
  const auto late = centre->record("h", RunVerdict::playable, "", Date{300 + 259'200},
                                   context("h", 5), id(2), false, false);
  ASSERT_TRUE(late);
  // The play ran from 0 to 300, but its offer expired at 259,500, the very moment of this record.
  // Neither its length nor its start is taken over.
  EXPECT_EQ(late->played, std::nullopt);
  EXPECT_EQ(late->context.started, Date{5});

  // A note keeps 2000 characters as a reader counts them.
  std::string note;
  // Each character is two code points and three bytes, so the note has 6003 bytes and the cut
  // leaves 6000. Counting code points would keep only 1000 of these characters, and counting bytes
  // could split one.
  for (int i = 0; i < 2001; ++i) note += "e\xCC\x81";  // e + combining acute
  const auto cut = centre->record("g", RunVerdict::great, note, Date{3}, context("g", 0), id(3),
                                  false, false);
  EXPECT_EQ(cut->note.size(), 2000u * 3);
}

TEST(RunReportCenter, KeepsTheNewest200Reports) {
  auto centre = memoryCentre();
  // The values 0 to 200 make 201 reports, one more than is kept, so id(0) drops out and the newest
  // stands in front. The counter is a byte: a bound above 255 would never be reached.
  for (std::uint8_t i = 0; i < 201; ++i)
    centre->record("g", RunVerdict::great, "", Date{double(i)}, context("g", 0), id(i), false,
                   false);
  ASSERT_EQ(centre->reports().size(), 200u);
  EXPECT_EQ(centre->reports().front().id, id(200));
  EXPECT_EQ(centre->reports().back().id, id(1));
}

TEST(RunReportCenter, ADismissalWithoutAnEngineAsksTheNextLongPlay) {
  auto centre = memoryCentre();
  // No play was begun, so the mark has no engine to carry. The play from 20 to 700 is long enough,
  // and the mark, though only 690 seconds old, doesn't count as one for engine "2.3", so the
  // question comes.
  centre->dismissQuestion("g", Date{10});
  EXPECT_EQ(centre->state().asked.at("g"), (RunReports::AskMark{Date{10}, ""}));
  centre->beginSession(context("g", 20), 600);
  EXPECT_TRUE(centre->endSession("g", Date{700}, false, false, false, true));
}

TEST(RunReportCenter, AVerdictWithoutAQuestionMarksTheOpenPlay) {
  auto centre = memoryCentre();
  centre->beginSession(context("g", 0), 600);
  // The verdict arrives while the play is still running. It goes onto the logged play at once but
  // must not close it.
  centre->record("g", RunVerdict::problems, "", Date{5}, context("g", 0), id(1), false, false);
  EXPECT_EQ(centre->loggedSessions("g")[0].verdict, RunVerdict::problems);
  EXPECT_EQ(centre->loggedSessions("g")[0].outcome, RunSession::Outcome::open);
}

TEST(RunReportCenter, PlayedBeforeCountsOnlyClosedPlays) {
  // This play lasts 30 seconds, too short to count as having played before.
  RunSession closed{.context = context("g", 0), .ended = Date{30},
                    .outcome = RunSession::Outcome::played};
  RunSession shortStart = closed;
  shortStart.outcome = RunSession::Outcome::closedAtStart;
  shortStart.ended = Date{900};
  // With nothing logged, the total in the last argument decides, and 60 seconds is the least that
  // counts.
  EXPECT_TRUE(Centre::hasPlayedBefore({}, Date{100}, 60));
  EXPECT_FALSE(Centre::hasPlayedBefore({}, Date{100}, 59));
  // Once plays are logged, they decide and the total is ignored: 5000 seconds don't help a
  // 30-second play, nor one of 900 seconds that was closed at start. A logged play of 60 seconds
  // is enough even with a total of 0.
  EXPECT_FALSE(Centre::hasPlayedBefore({closed}, Date{100}, 5000));
  EXPECT_FALSE(Centre::hasPlayedBefore({shortStart}, Date{100}, 5000));
  closed.ended = Date{60};
  EXPECT_TRUE(Centre::hasPlayedBefore({closed}, Date{100}, 0));
}

TEST(RunReportCenter, AliasesThatChangeOnlyTheLogStillWriteIt) {
  testing::TempDataRoot root;
  auto centre = Centre::make(
      {.store = Centre::defaultStore(), .logStore = JSONStore(RunSessionLog::fileURL())});
  centre->beginSession(context("old", 0), 600);
  // No report has been made, so the result is false, yet the log has changed. Saving the log must
  // not depend on this result, or the file would keep the old id.
  EXPECT_FALSE(centre->applyAliases({{"old", "new"}}));
  const auto log = JSONStore(RunSessionLog::fileURL()).load(&RunSessionLog::decode);
  ASSERT_TRUE(log);
  EXPECT_TRUE(log->games.contains("new"));
  // The running play follows only when the reports change; its logged play already moved.
  EXPECT_TRUE(centre->loggedSessions("new").size() == 1);
}

TEST(RunReportCenter, AFailedSaveIsLoggedAndMemoryKept) {
  testing::TempDataRoot root;
  // The hook answers each file step it is asked about with an input/output error, so the save
  // can't succeed.
  JSONStore refusing(RunRecords::reportsFile(), std::make_shared<JSONStoreState>(),
                     {.now = {}, .failStep = [](JSONStore::FileStep, const std::filesystem::path&) {
                       return EIO;
                     }});
  auto centre = Centre::make({.store = refusing});
  centre->record("g", RunVerdict::great, "", Date{1}, context("g", 0), id(1), false, false);
  EXPECT_EQ(centre->reports().size(), 1u);
  EXPECT_FALSE(testing::loggedEvents("run-reports", "save-failed").empty());
}

// ---- Background work: the probe's facts and the log writes.

struct Background {
  // Results meant for the main thread wait here until a test drains them.
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  std::vector<std::function<void()>> offMain;
  std::vector<std::string> filled;

  void runOffMain() {
    // The list is moved out first, so work that queues more work adds to a fresh list and doesn't
    // disturb the loop. Such work waits for the next call. The main queue is drained last because
    // the work posts its results there.
    auto work = std::move(offMain);
    offMain.clear();
    for (auto& item : work) item();
    main->drain();
  }
};

RunProbe fakeProbe() {
  RunProbe probe;
  // These facts are in the log as soon as beginSession returns, before any queued work has run.
  probe.started = [](const RunContext&) {
    return RunExtras{.display = RunDisplay{true, 3024, 1964, 120}};
  };
  // The display differs from the one given at the start, which shows whose value survives when
  // both supply the same fact.
  probe.files = [](const RunContext&) {
    return RunExtras{.components = std::vector<std::string>{"vcredist"},
                     .macOSBuild = "14.5 (23F79)",
                     .display = RunDisplay{false, 1, 1, 60}};
  };
  probe.program = [](const std::string&) {
    return std::optional(ProgramStamps::Stamp{.size = 512, .modified = 1.5});
  };
  return probe;
}

TEST(RunReportCenterBackground, FillsTheLoggedPlayAndSaysSo) {
  testing::TempDataRoot root;
  // The callbacks below hold references to this object, so it is declared before the centre and
  // outlives it.
  Background background;
  auto centre = Centre::make(
      {.store = Centre::defaultStore(),
       .logStore = JSONStore(RunSessionLog::fileURL()),
       .probe = fakeProbe(),
       .background = true,
       .main = background.main,
       .offMain = [&](std::function<void()> work) { background.offMain.push_back(work); },
       .onExtrasFilled = [&](const std::string& game) { background.filled.push_back(game); }});
  centre->beginSession(context("g", 0), 600);
  EXPECT_EQ(centre->loggedSessions("g")[0].extras,
            (RunExtras{.display = RunDisplay{true, 3024, 1964, 120}}));
  background.runOffMain();
  const RunExtras filled = centre->loggedSessions("g")[0].extras;
  // Later facts fill only what is still empty: the display keeps its 3024 by 1964 from the start,
  // while the macOS build is added.
  EXPECT_EQ(filled.display, (RunDisplay{true, 3024, 1964, 120}));
  EXPECT_EQ(filled.macOSBuild, "14.5 (23F79)");
  EXPECT_EQ(background.filled, std::vector<std::string>{"g"});

  // The same facts again change nothing and say nothing.
  centre->beginSession(context("g", 0), 600);
  background.runOffMain();
  EXPECT_EQ(background.filled.size(), 2u);  // the new play's own first fill
  centre->endSession("g", Date{700}, false, false, false, true);
  background.runOffMain();
  // Logged plays stand newest first, so index 0 is the play that has just ended.
  EXPECT_EQ(centre->loggedSessions("g")[0].extras.program,
            (ProgramStamps::Stamp{.size = 512, .modified = 1.5}));
  // Writes of the log may still be waiting in the background, so the file is read only after a
  // flush.
  centre->flush();
  const auto log = JSONStore(RunSessionLog::fileURL()).load(&RunSessionLog::decode);
  ASSERT_TRUE(log);
  EXPECT_EQ(log->games.at("g")[0].extras.program,
            (ProgramStamps::Stamp{.size = 512, .modified = 1.5}));
  EXPECT_EQ(log->games.at("g")[0].outcome, RunSession::Outcome::played);
}

TEST(RunReportCenterBackground, FactsForATrimmedPlayPostNothing) {
  Background background;
  auto centre = Centre::make(
      {.probe = fakeProbe(),
       .background = true,
       .main = background.main,
       .offMain = [&](std::function<void()> work) { background.offMain.push_back(work); },
       .onExtrasFilled = [&](const std::string& game) { background.filled.push_back(game); }});
  centre->beginSession(context("g", 0), 600);
  // Twelve newer plays push the first one out before its facts come back.
  for (int i = 1; i <= 12; ++i) centre->beginSession(context("g", i), 600);
  // Only the first play's work is run and the rest is thrown away, so a notice could come from the
  // trimmed play alone.
  auto first = std::move(background.offMain.front());
  background.offMain.clear();
  first();
  background.main->drain();
  EXPECT_TRUE(background.filled.empty());
}

TEST(RunReportCenterBackground, ACentreWithoutAStoreWritesNothing) {
  testing::TempDataRoot root;
  auto centre = Centre::live(std::nullopt, nullptr, {});
  centre->beginSession(context("g", 0), 600);
  centre->endSession("g", Date{700}, false, false, false, true);
  // No context is passed: the pending question of the play that just ended supplies it.
  centre->record("g", RunVerdict::great, "", Date{701}, std::nullopt, id(1), false, false);
  EXPECT_EQ(centre->reports().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(RunRecords::reportsFile()));
  EXPECT_FALSE(std::filesystem::exists(RunSessionLog::fileURL()));
}

// ---- Undo and the list.

struct Held {
  std::shared_ptr<Centre> centre = memoryCentre();
  // Belongs to the latest answer only. A test that needs an earlier hold must copy its token
  // before the next answer.
  UUID token;

  // Answers with a context of its own, so no play has to be begun first. `n` must be new to this
  // centre: a repeated id makes record return nothing, and that result is dereferenced here.
  RunReport answer(std::uint8_t n, const std::string& game, double at) {
    const auto point = centre->undoPoint(game, Date{at});
    const RunReport made =
        *centre->record(game, RunVerdict::great, "", Date{at}, context(game, 0), id(n), true, false);
    token = centre->hold(made, *point);
    return made;
  }
};

TEST(RunReportUndo, PutsBackTheMarkAndVerdictsUnlessANewerReportStands) {
  Held held;
  held.centre->beginSession(context("g", 0), 600);
  held.centre->endSession("g", Date{700}, false, false, false, true);
  held.answer(1, "g", 710);
  held.answer(2, "g", 720);
  // The older one goes alone: the newer answer stands.
  ASSERT_TRUE(held.centre->undo(id(1)));
  EXPECT_EQ(held.centre->reports().size(), 1u);
  EXPECT_TRUE(held.centre->state().asked.contains("g"));

  // The newer one puts back what was there before it: the first answer's mark and verdict.
  ASSERT_TRUE(held.centre->undo(id(2)));
  // The second answer's point was taken after the first had set the mark to 710, so that mark
  // returns even though the first report is already gone.
  EXPECT_EQ(held.centre->state().asked.at("g").date, Date{710});
  EXPECT_EQ(held.centre->loggedSessions("g")[0].verdict, RunVerdict::great);
}

TEST(RunReportUndo, AGameWithoutAnEarlierMarkLosesIt) {
  Held held;
  held.answer(1, "g", 10);
  ASSERT_TRUE(held.centre->undo(id(1)));
  // The mark is removed altogether, since the point held none for this game.
  EXPECT_FALSE(held.centre->state().asked.contains("g"));
  EXPECT_TRUE(held.centre->reports().empty());
}

TEST(RunReportUndo, ANewPendingQuestionStays) {
  Held held;
  held.centre->beginSession(context("g", 0), 600);
  const auto first = held.centre->endSession("g", Date{700}, false, false, false, true);
  held.answer(1, "g", 710);
  EXPECT_EQ(held.centre->loggedSessions("g")[0].verdict, RunVerdict::great);
  ASSERT_TRUE(held.centre->undo(id(1)));
  // The very question that was answered is pending again, and the verdict it put on the logged
  // play is cleared with it.
  EXPECT_EQ(held.centre->pendingQuestion(Date{711}), first);
  EXPECT_EQ(held.centre->loggedSessions("g")[0].verdict, std::nullopt);
}

TEST(RunReportUndo, ReleasedOrReplacedHoldsCannotBeUndone) {
  Held held;
  held.answer(1, "g", 10);
  const UUID older = held.token;
  const RunReport made = *held.centre->report(id(1));
  // Holding the same report again gives a new token and makes the older one useless. A release
  // with the old token returns false and leaves the newer hold in place.
  const UUID newer = held.centre->hold(made, *held.centre->undoPoint("g", Date{11}));
  EXPECT_FALSE(held.centre->releaseHold(id(1), older));
  EXPECT_TRUE(held.centre->isHeld(id(1)));
  EXPECT_TRUE(held.centre->releaseHold(id(1), newer));
  // After the release the report is final: undo returns nothing and the report stays.
  EXPECT_EQ(held.centre->undo(id(1)), std::nullopt);
  EXPECT_EQ(held.centre->reports().size(), 1u);
}

TEST(RunReportList, OnlyEachGamesNewestListableReportGoes) {
  Held held;
  held.answer(1, "a", 10);
  held.centre->markToList(id(1));
  EXPECT_TRUE(held.centre->reportsToSend(Date{11}).empty());  // still held
  held.centre->releaseHold(id(1), held.token);
  EXPECT_EQ(held.centre->reportsToSend(Date{11}).size(), 1u);
  // A report waits for the list for 30 days, or 2,592,000 seconds, from its own date, here 10.
  EXPECT_TRUE(held.centre->reportsToSend(Date{10 + 2'592'000}).empty());

  held.answer(2, "a", 20);
  held.centre->releaseHold(id(2), held.token);
  // The newest report of the game isn't for the list: the older one waits too.
  EXPECT_TRUE(held.centre->reportsToSend(Date{21}).empty());
  // Only a newer report that is itself marked for the list counts here, so the answer changes once
  // id(2) is marked.
  EXPECT_FALSE(held.centre->hasNewerListed(id(1)));
  held.centre->markToList(id(2));
  EXPECT_TRUE(held.centre->hasNewerListed(id(1)));
  EXPECT_FALSE(held.centre->beginSending(id(1)));

  // Claims the report, so a second sender is refused and the report leaves the waiting ones.
  // endSending gives the claim back without marking it listed, which makes it available again;
  // only markListed ends its wait for good.
  EXPECT_TRUE(held.centre->beginSending(id(2)));
  EXPECT_FALSE(held.centre->beginSending(id(2)));
  EXPECT_TRUE(held.centre->reportsToSend(Date{21}).empty());
  held.centre->endSending(id(2));
  EXPECT_EQ(held.centre->reportsToSend(Date{21}).size(), 1u);
  held.centre->markListed(id(2), Date{22});
  EXPECT_TRUE(held.centre->reportsToSend(Date{23}).empty());
  EXPECT_FALSE(held.centre->beginSending(id(2)));
}

TEST(RunReportList, AReportWithoutASteamAppIsNotListable) {
  auto centre = memoryCentre();
  RunContext noApp = context("a", 0);
  noApp.steamAppID.reset();
  centre->record("a", RunVerdict::great, "", Date{1}, noApp, id(1), false, false);
  // The mark alone isn't enough: without a Steam app the report never reaches the reports to send.
  centre->markToList(id(1));
  EXPECT_TRUE(centre->reportsToSend(Date{2}).empty());
}

TEST(RunReportCenter, MarksTheChannelAReportWentBy) {
  auto centre = memoryCentre();
  const RunReport made =
      *centre->record("a", RunVerdict::great, "", Date{1}, context("a", 0), id(1), false, false);
  centre->markShared(made, RunReportChannel::mail, Date{5});
  centre->markShared(made, RunReportChannel::gitHub, Date{6});
  // `made` is a copy from before the sharing, so the dates are read from the centre. Each channel
  // has its own, and the second call leaves the first date alone.
  EXPECT_EQ(centre->report(id(1))->mailed, Date{5});
  EXPECT_EQ(centre->report(id(1))->openedOnGitHub, Date{6});
}

}  // namespace
}  // namespace ombrel
