/*
 * Builds play sessions by hand and checks what RunChanges makes of them. RunChanges::report takes
 * the plays of one game newest first, decides whether the newest went wrong against an earlier
 * good one, and returns both ends with the differences found. RunChanges::changes makes that list
 * for a good and a bad session, in that argument order, and the RunChangesText helpers reduce
 * engine names, file stamps and condition lines to the texts being compared. The last tests feed
 * lines written by ReadyCheck into the same comparison, because the two must agree on the wording.
 */
#include "play/run_changes.h"

#include <gtest/gtest.h>

#include "model/ready_check.h"

namespace ombrel {
namespace {

using Kind = RunChange::Kind;

// Dates count in seconds, so played(5000, 20) ends at 5000 + 20 * 60 = 6200. Two sessions made
// here have equal contexts apart from the start and the settings, so a test sees just the
// differences it puts in itself.
RunSession played(double started, double minutes, std::optional<RunVerdict> verdict = {},
                  std::vector<std::string> settings = {}) {
  RunSession session;
  session.context = RunContext{.gameID = "g",
                               .started = Date{started},
                               .engine = "2.3",
                               .appVersion = "1.0",
                               .macOS = "14.5",
                               .settings = std::move(settings)};
  session.ended = Date{started + minutes * 60};
  session.outcome = RunSession::Outcome::played;
  session.verdict = verdict;
  return session;
}

// The session must have ended, as its end is dereferenced. Start and end are copied from it so
// that the frames can be matched to that session. The default 1200 seconds is well over the five
// minutes a summary needs, and the frame count agrees with the rate: 1200 s at 40 gives 48000.
LastRun run(const RunSession& session, double fps, double seconds = 1200) {
  FrameSummary frames;
  frames.frames = static_cast<std::int64_t>(seconds * fps);
  frames.seconds = seconds;
  frames.averageFPS = fps;
  LastRun made;
  made.started = session.started();
  made.ended = *session.ended;
  made.frames = frames;
  return made;
}

TEST(RunChanges, ASlowerPlayIsComparedWithTheBestGoodOne) {
  struct Case {
    double before, after;
    bool slower;
  };
  // From 40 to 30 a quarter of the rate is lost and the play counts as slower; from 40 to 31 it is
  // 22.5 percent and does not. From 20 to 12 the loss is 40 percent, yet nothing is reported, so
  // the share lost is not the whole condition.
  for (const Case c : {Case{40, 30, true}, Case{40, 31, false}, Case{20, 12, false}}) {
    SCOPED_TRACE(c.after);
    // Neither play carries a verdict, which leaves the frame rate as the one thing that can make
    // the newer play a bad one.
    const RunSession good = played(0, 20);
    const RunSession bad = played(5000, 20);
    const auto report =
        RunChanges::report({bad, good}, {run(good, c.before), run(bad, c.after)}, std::nullopt,
                           RunChangesNow{}, std::nullopt);
    // This has to stop the case on a mismatch, since the report is dereferenced below.
    ASSERT_EQ(report.has_value(), c.slower);
    if (c.slower) {
      EXPECT_EQ(report->trouble, RunTrouble::slower(40, 30));
      EXPECT_EQ(report->goodEnded, *good.ended);
    }
  }
}

TEST(RunChanges, FrameSummariesCountFromFiveMinutes) {
  FrameSummary frames;
  frames.frames = 600;
  frames.seconds = 299;
  frames.averageFPS = 60;
  EXPECT_EQ(RunChanges::averageFPS(frames), std::nullopt);
  // 600 frames over 300 seconds would be 2 a second, but the result is 60: the stored average is
  // handed back, not worked out again from the count.
  frames.seconds = 300;
  EXPECT_EQ(RunChanges::averageFPS(frames), 60);
  // Long enough in time, but 400 frames are too few, so the length alone does not make a summary
  // count.
  frames.seconds = 500;
  frames.frames = 400;
  EXPECT_EQ(RunChanges::averageFPS(frames), std::nullopt);
}

TEST(RunChanges, RecentRunsMatchWithinTwoMinutes) {
  const RunSession session = played(0, 20);
  LastRun near = run(session, 60);
  // The session ends at 1200. A run ending at 1320 is still taken as the same play, one ending at
  // 1321 is not, even though both starts are equal.
  near.ended = session.ended->adding(120);
  EXPECT_TRUE(RunChanges::frames(session, {near}));
  near.ended = session.ended->adding(121);
  EXPECT_FALSE(RunChanges::frames(session, {near}));
}

TEST(RunChanges, NoReportWhenTheNewestPlayIsFineOrNothingWasGood) {
  const RunSession bad = played(0, 20, RunVerdict::problems);
  // The older play had problems, but the newest was great, and it is the newest that decides
  // whether there is anything to report.
  EXPECT_FALSE(RunChanges::report({played(9000, 5, RunVerdict::great), bad}, {}, std::nullopt,
                                  RunChangesNow{}, std::nullopt));
  // A play closed at the start is trouble by its outcome alone, so whether a report comes now
  // depends on finding a good play before it.
  RunSession closed = played(9000, 0);
  closed.outcome = RunSession::Outcome::closedAtStart;
  // 9.98 minutes are 598.8 seconds, just under the ten minutes an unrated play needs to serve as
  // the good one. At exactly 600 seconds it does.
  EXPECT_FALSE(RunChanges::report({closed, played(0, 9.98)}, {}, std::nullopt, RunChangesNow{},
                                  std::nullopt));
  EXPECT_TRUE(RunChanges::report({closed, played(0, 10)}, {}, std::nullopt, RunChangesNow{},
                                 std::nullopt));
}

TEST(RunChanges, ADismissedReportComesBackOnlyWithSomethingNew) {
  const RunSession good = played(0, 20, std::nullopt, {"Frame rate limit: 60"});
  const RunSession bad = played(5000, 20, RunVerdict::problems, {"Frame rate limit: 30"});
  const auto shown = RunChanges::report({bad, good}, {}, std::nullopt, RunChangesNow{}, std::nullopt);
  ASSERT_TRUE(shown);
  // The bad play ended at 6200 and the dismissal stands at 6200.5, so no play is newer than what
  // was dismissed.
  EXPECT_FALSE(RunChanges::report({bad, good}, {}, std::nullopt, RunChangesNow{},
                                  shown->badEnded.adding(0.5)));
  // This play ends at 10200, after the dismissal, but differs from the good one in the same way as
  // before: the limit went from 60 to 30. A newer play with no newer difference stays quiet.
  const RunSession again = played(9000, 20, RunVerdict::problems, {"Frame rate limit: 30"});
  EXPECT_FALSE(RunChanges::report({again, bad, good}, {}, std::nullopt, RunChangesNow{},
                                  shown->badEnded));
  // The upscaling line was not among the differences when the report was dismissed, and that
  // brings the report back.
  const RunSession more =
      played(9000, 20, RunVerdict::problems, {"Frame rate limit: 30", "Upscaling: Quality"});
  const auto back =
      RunChanges::report({more, bad, good}, {}, std::nullopt, RunChangesNow{}, shown->badEnded);
  ASSERT_TRUE(back);
  // The returned report holds the whole list, the frame rate limit included, and not just the
  // difference that is new.
  EXPECT_EQ(back->changes.size(), 2u);

  // A launch that just failed is told whatever was dismissed.
  RunSession failing = played(12000, 0);
  // A failed launch has no playing time, so it ends where it started. It is passed as its own
  // argument and not in the list of plays, and its end, 12000, becomes the bad end of the report.
  failing.outcome = RunSession::Outcome::didntStart;
  failing.ended = failing.context.started;
  const auto failed =
      RunChanges::report({bad, good}, {}, failing, RunChangesNow{}, shown->badEnded);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->badEnded, Date{12000});
  EXPECT_EQ(failed->trouble, RunTrouble::didntStart());
}

TEST(RunChangesList, EngineTextsAndFixes) {
  // Outer spaces and the "(previous)" mark are dropped, so that one engine version compares equal
  // however it was chosen. A text that names no version becomes empty, which the comparison below
  // treats as unknown.
  EXPECT_EQ(RunChangesText::engine(" 2.4 (previous)"), "2.4");
  EXPECT_EQ(RunChangesText::engine("Not installed"), "");
  RunSession good = played(0, 20);
  RunSession bad = played(5000, 20);
  bad.context.engine = "2.4 (previous)";
  ASSERT_EQ(RunChanges::changes(good, bad, {}).size(), 1u);
  // Both sides reduce to 2.3, so the mark by itself is no change.
  good.context.engine = "2.3 (previous)";
  bad.context.engine = "2.3";
  EXPECT_TRUE(RunChanges::changes(good, bad, {}).empty());
  // With one engine unknown there is nothing to compare, and no change is claimed.
  bad.context.engine = "Not installed";
  EXPECT_TRUE(RunChanges::changes(good, bad, {}).empty());

  bad.context.engine = "2.4";
  // The bad play ran on 2.4, which is still the current engine, and the previous engine is the 2.3
  // of the good play. Going back would therefore restore what worked, and that fix is offered.
  const RunChangesNow fixable{.engine = "2.4", .previousEngine = "2.3"};
  EXPECT_EQ(RunChanges::changes(good, bad, fixable)[0].fix, RunFix::usePreviousEngine());
  // The previous engine is already in use, so the change is settled.
  const RunChangesNow using_{.engine = "2.4", .previousEngine = "2.3", .usingPrevious = true};
  EXPECT_TRUE(RunChanges::changes(good, bad, using_)[0].settled);
  // The previous engine is 2.2, not the 2.3 that worked. Going back would not restore the good
  // state, so the change is listed with no fix and stays open.
  const RunChangesNow other{.engine = "2.4", .previousEngine = "2.2"};
  EXPECT_EQ(RunChanges::changes(good, bad, other)[0].fix, std::nullopt);
  EXPECT_FALSE(RunChanges::changes(good, bad, other)[0].settled);
}

// Reports saved before the app named its version and build hold "dev", which is no version: a
// play then and one now are not told apart by it.
TEST(RunChangesList, TheAppsVersionChangesOnlyBetweenTwoKnownOnes) {
  struct Case {
    const char* good;
    const char* bad;
    // Empty when the pair must give no change at all.
    std::optional<RunChange> change;
  };
  const Case cases[] = {
      {"0.1.0 (1)", "0.2.0 (2)",
       RunChange{.kind = Kind::app, .before = "0.1.0 (1)", .after = "0.2.0 (2)"}},
      {"dev", "0.1.0 (1)", std::nullopt},
      {"0.1.0 (1)", "dev", std::nullopt},
      {"dev", "dev", std::nullopt},
      {"", "0.1.0 (1)", std::nullopt},
      {"0.1.0 (1)", "0.1.0 (1)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.good) + " then " + c.bad);
    RunSession good = played(0, 20);
    RunSession bad = played(5000, 20);
    good.context.appVersion = c.good;
    bad.context.appVersion = c.bad;
    const std::vector<RunChange> list = RunChanges::changes(good, bad, {});
    // The whole list is compared, so an unexpected second entry fails the case as well.
    EXPECT_EQ(list, c.change ? std::vector<RunChange>{*c.change} : std::vector<RunChange>{});
  }
}

TEST(RunChangesList, SettingChangesAndWhatIsSettled) {
  const std::vector<std::string> good = {"Frame rate limit: 60"};
  const std::vector<std::string> bad = {"Frame rate limit: 30", "Upscaling: Quality"};
  // The third list holds the settings as they are now. A change is settled when the present state
  // matches the good play again: upscaling is still on here, and the frame rate limit is not back
  // at 60.
  const auto now = RunChanges::settingChanges(good, bad, std::vector<std::string>{"Upscaling: Quality"});
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[0].name, "Frame rate limit");
  EXPECT_EQ(now[0].before, "60");
  EXPECT_EQ(now[0].after, "30");
  EXPECT_FALSE(now[0].settled);
  EXPECT_EQ(now[1].name, "Upscaling");
  EXPECT_EQ(now[1].fix, RunFix::resetSetting(GameSettingKey::upscaling));
  EXPECT_FALSE(now[1].settled);

  // With no settings now, upscaling is absent as it was in the good play, so it is settled and
  // needs no fix. The limit was 60 in the good play and is absent now, so it stays open.
  const auto cleared = RunChanges::settingChanges(good, bad, std::vector<std::string>{});
  EXPECT_FALSE(cleared[0].settled);
  EXPECT_TRUE(cleared[1].settled);
  EXPECT_EQ(cleared[1].fix, std::nullopt);

  // A cut list may hide a setting: nothing is said to be gone.
  EXPECT_TRUE(RunChanges::settingChanges({"Game Mode: On"}, {"+3 more"}, std::nullopt).empty());
  // "Old thing" comes first in the input but last in the result, behind the known setting, and has
  // no fix to offer.
  const auto unknown = RunChanges::settingChanges({}, {"Old thing: On", "Game Mode: On"}, {});
  ASSERT_EQ(unknown.size(), 2u);
  EXPECT_EQ(unknown[1].name, "Old thing");
  EXPECT_EQ(unknown[1].fix, std::nullopt);

  // The voice line under the name runs recorded before is the same setting.
  const auto voice = RunChanges::settingChanges(
      {"Mac microphone with Bluetooth headphones: Off"},
      {"Built-in microphone with Bluetooth headphones: On"},
      std::vector<std::string>{"Built-in microphone with Bluetooth headphones: On"});
  // One entry shows that the two names were paired. Matched by their plain text, they would not
  // give a single change from Off to On.
  ASSERT_EQ(voice.size(), 1u);
  EXPECT_EQ(voice[0].name, "Built-in microphone with Bluetooth headphones");
  EXPECT_EQ(voice[0].before, "Off");
  EXPECT_EQ(voice[0].after, "On");
}

TEST(RunChangesList, ComponentsPowerConditionsAndDisplays) {
  RunSession good = played(0, 20);
  RunSession bad = played(5000, 20);
  good.extras.components = std::vector<std::string>{"vcredist2015"};
  // Only what the bad play has in addition is named; vcredist2015 is on both sides and stays out.
  bad.extras.components = std::vector<std::string>{"vcredist2015", "dotnet48"};
  good.extras.power = RunPower{false, false, true};
  // The third value differs as well, yet the single power entry expected below is the one for the
  // battery.
  bad.extras.power = RunPower{true, false, false};
  good.extras.display = RunDisplay{true, 3024, 1964, 60};
  bad.extras.display = RunDisplay{true, 3024, 1964, 120};
  good.context.conditions = {"Busy: Editor 45%"};
  // Busy keys on the program, so Editor at 45% and at 80% is one condition, and heat has no key.
  // That leaves the memory pressure as the only new condition.
  bad.context.conditions = {"Busy: Editor 80%", "Memory pressure: warning", "Heat: fair"};
  const auto list = RunChanges::changes(good, bad, {});
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], (RunChange{.kind = Kind::components, .name = "dotnet48"}));
  EXPECT_EQ(list[1].kind, Kind::display);
  EXPECT_EQ(list[1].before, "built-in display, 3024 \u00D7 1964 at 60 Hz");
  EXPECT_EQ(list[1].after, "built-in display, 3024 \u00D7 1964 at 120 Hz");
  EXPECT_EQ(list[2], (RunChange{.kind = Kind::power, .name = "battery", .before = "off", .after = "on"}));
  EXPECT_EQ(list[3], (RunChange{.kind = Kind::conditions, .name = "pressure:warning"}));
  // With the sides swapped dotnet48 is missing from the later play, and a component that is gone
  // must not be listed.
  EXPECT_TRUE(RunChanges::changes(bad, good, {}).size() >= 1);
  for (const RunChange& change : RunChanges::changes(bad, good, {}))
    EXPECT_NE(change.kind, Kind::components);
}

// The same size on both screens: only the panel's being the computer's own tells them apart.
TEST(RunChangesList, AMoveBetweenThePanelAndAnExternalScreenIsNamed) {
  const RunDisplay panel{true, 2560, 1600, 60};
  const RunDisplay external{false, 2560, 1600, 60};
  const std::string panelText = "built-in display, 2560 \u00D7 1600 at 60 Hz";
  const std::string externalText = "external display, 2560 \u00D7 1600 at 60 Hz";
  struct Case {
    const char* name;
    RunDisplay good;
    RunDisplay bad;
    std::optional<std::string> before;
    std::optional<std::string> after;
  };
  const Case cases[] = {
      {"panel to external", panel, external, panelText, externalText},
      {"external to panel", external, panel, externalText, panelText},
      {"same screen", external, external, std::nullopt, std::nullopt},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    RunSession good = played(0, 20);
    RunSession bad = played(5000, 20);
    good.extras.display = each.good;
    bad.extras.display = each.bad;
    std::optional<RunChange> named;
    // Looked up by kind, not by position, so the case does not depend on what else the list holds
    // or in which order.
    for (const RunChange& change : RunChanges::changes(good, bad, {}))
      if (change.kind == Kind::display) named = change;
    ASSERT_EQ(named.has_value(), each.before.has_value());
    // The same screen on both sides gives no change, and there is nothing further to read.
    if (!named) continue;
    EXPECT_EQ(named->before, each.before);
    EXPECT_EQ(named->after, each.after);
  }
}

TEST(RunChangesList, TextsOfStampsAndConditions) {
  // The size comes first, then the time in thousandths of a second: 1.5 becomes 1500.
  EXPECT_EQ(RunChangesText::stamp({.size = 512, .modified = 1.5}), "512 1500");
  EXPECT_EQ(RunChangesText::conditionKey("Memory: Editor 1.2 GB"), "Memory:Editor");
  // Only the reading at the end is cut off, because a program's name may itself contain spaces.
  EXPECT_EQ(RunChangesText::conditionKey("Busy: Big Editor 45%"), "Busy:Big Editor");
  // A decimal comma must be cut like a point, or the same program would get a different key.
  EXPECT_EQ(RunChangesText::conditionKey("Memory: Editor 1,2 GB"), "Memory:Editor");
  EXPECT_EQ(RunChangesText::conditionKey("Heat: fair"), std::nullopt);
  // Without the reading no program name is left, so there is no key.
  EXPECT_EQ(RunChangesText::conditionKey("Busy: 45%"), std::nullopt);
  EXPECT_EQ((RunChange{.kind = Kind::setting, .name = "Frame rate limit"}.id()), "4|Frame rate limit");
  RunSession good = played(0, 20);
  RunSession bad = played(5000, 20);
  good.extras.gameBuild = "123";
  // An empty build on one side does not count as a change from "123". The one entry comes from the
  // program's stamp, whose size goes from 1 to 2.
  bad.extras.gameBuild = "";
  good.extras.program = ProgramStamps::Stamp{1, 1};
  bad.extras.program = ProgramStamps::Stamp{2, 1};
  const auto list = RunChanges::changes(good, bad, {});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "program");
}

ReadyCheck::BusyApp app(std::string name, std::int64_t cpu, std::int64_t memory = 0) {
  ReadyCheck::BusyApp made;
  made.name = std::move(name);
  made.cpuPercent = cpu;
  made.memoryBytes = memory;
  return made;
}

ReadyCheck checkOf(std::vector<ReadyCheck::BusyApp> apps,
                   ReadyCheck::Memory memory = ReadyCheck::Memory::normal,
                   ReadyCheck::Heat heat = ReadyCheck::Heat::nominal) {
  ReadyCheck made;
  made.busyApps = std::move(apps);
  made.memory = memory;
  made.heat = heat;
  return made;
}

TEST(RunChangesList, TheReadyChecksLinesNameAppsFirstWithTheirReading) {
  ReadyCheck check;
  // At 30 percent a program is named as busy; at 29 it is named for its memory instead. 2684354560
  // bytes are 2.5 times 1024 cubed, and 512 << 20 bytes are 512 MB, so sizes count in steps of
  // 1024.
  check.busyApps = {app("Big Editor", 30), app("Browser", 29, 2'684'354'560),
                    app("Shell", 0, 512 << 20)};
  check.memory = ReadyCheck::Memory::warning;
  check.heat = ReadyCheck::Heat::fair;
  check.lowPowerMode = true;
  check.onBattery = true;
  EXPECT_EQ(check.detailLines(),
            (std::vector<std::string>{"Busy: Big Editor 30%", "Memory: Browser 2.5 GB",
                                      "Memory: Shell 512 MB", "Memory pressure: warning",
                                      "Heat: fair", "Power-saver profile: on", "On battery"}));
}

// The lines the ready check writes are what the change list keys: the same program at another
// reading is the same condition.
TEST(RunChangesList, TheReadyChecksOwnLinesKeyTheConditions) {
  struct Case {
    const char* name;
    ReadyCheck good, bad;
    // Keys that are new in the bad check. In the case where Editor moves from memory to busy, the
    // memory key that went away is not expected.
    std::vector<std::string> changed;
  };
  using Heat = ReadyCheck::Heat;
  const Case cases[] = {
      {"busy at another share", checkOf({app("Editor", 45)}), checkOf({app("Editor", 52)}), {}},
      {"memory at another size",
       checkOf({app("Browser", 5, 1'300'000'000)}),
       checkOf({app("Browser", 3, 2'800'000'000)}),
       {}},
      {"heat has no key", checkOf({}), checkOf({}, ReadyCheck::Memory::normal, Heat::serious), {}},
      {"fair heat has none either",
       checkOf({}),
       checkOf({}, ReadyCheck::Memory::normal, Heat::fair),
       {}},
      {"busy where it used memory",
       checkOf({app("Editor", 10, 3'000'000'000)}),
       checkOf({app("Editor", 80)}),
       {"Busy:Editor"}},
      {"new program and pressure",
       checkOf({app("Editor", 45)}),
       checkOf({app("Editor", 60), app("Big Browser", 2, 4'000'000'000)},
               ReadyCheck::Memory::critical),
       {"Memory:Big Browser", "pressure:critical"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> names;
    for (const RunChange& change :
         RunChanges::conditionChanges(c.good.detailLines(), c.bad.detailLines())) {
      EXPECT_EQ(change.kind, Kind::conditions);
      // A change without a name would show up as an empty text and fail the comparison below.
      names.push_back(change.name.value_or(""));
    }
    EXPECT_EQ(names, c.changed);
  }
}

}  // namespace
}  // namespace ombrel
