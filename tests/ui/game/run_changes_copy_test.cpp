/*
 * Checks the sentences that tell a player what changed between the last good session and a worse
 * one. Changes are built by hand and turned into single sentences, then collected in a report
 * whose heading and summary also name the trouble and the day of the good session. Other tests
 * cover the labels of the offered fixes and the choice of changes when only a few fit. The current
 * time and the time zone are passed in, so results don't depend on the machine's clock.
 */
#include "ui/game/run_changes_copy.h"

#include <gtest/gtest.h>

#include "base/brand.h"
#include "compat/engine_words.h"
#include "model/ready_check.h"

namespace ombrel {
namespace {

const std::string N = Brand::name;
// Monday 2025-03-03 12:00 UTC.
const Date noon = Date::fromUnixSeconds(1741003200);

// The meaning of name depends on the kind: a setting's title, a store's id or a condition's key.
// The values before and after are optional because the sentence also depends on which of them is
// present.
RunChange change(RunChange::Kind kind, std::optional<std::string> name,
                 std::optional<std::string> before = std::nullopt,
                 std::optional<std::string> after = std::nullopt,
                 std::optional<RunFix> fix = std::nullopt, bool settled = false) {
  return RunChange{kind, std::move(name), std::move(before), std::move(after), fix, settled};
}

TEST(RunChangesCopySentence, ByKindAndValues) {
  using K = RunChange::Kind;
  struct Case {
    RunChange change;
    std::string sentence;
  };
  // For a setting, both values give "changed from", a lone old value means a return to the
  // default, and a lone new value means the player set it. Names and values are matched by exact
  // case: "On" turns a setting on while "on" is quoted as plain text, and for power it is the
  // other way round, so "On" reads as not on battery. An unknown store id is shown as it is. Power
  // and condition keys that aren't recognised end in the sentences about heat and memory.
  const Case cases[] = {
      {change(K::game, "build", "100", "104"), "Steam updated the game, build 100 to 104."},
      {change(K::game, "Build", "100", "104"),
       "The game’s program changed, after an update or a repair."},
      {change(K::game, std::nullopt), "The game’s program changed, after an update or a repair."},
      {change(K::app, std::nullopt, "1.2", "1.3"), N + " updated from 1.2 to 1.3."},
      {change(K::macOS, std::nullopt, "12.4", "12.5"), "The system changed from 12.4 to 12.5."},
      {change(K::setting, "Frame rate limit", "60", "120"),
       "Frame rate limit changed from 60 to 120."},
      {change(K::setting, "Upscaling", "On"), "Upscaling went back to its default. It was On."},
      {change(K::setting, "Low-latency mode", std::nullopt, "On"),
       "You turned on Low-latency mode."},
      {change(K::setting, "Game Mode", std::nullopt, "Off"), "You turned off Game Mode."},
      {change(K::setting, "Game Mode", std::nullopt, "on"), "You set Game Mode to on."},
      {change(K::setting, "Launch options", std::nullopt, "-dx11"),
       "You set Launch options to -dx11."},
      {change(K::setting, "Canvas size"), "Canvas size changed."},
      {change(K::components, "Visual C++ 2019"), "Visual C++ 2019 was installed for it."},
      {change(K::store, "battlenet"), "Battle.net updated itself."},
      {change(K::store, "arcade"), "arcade updated itself."},
      {change(K::display, std::nullopt, "built-in display", "external display"),
       "The display changed from built-in display to external display."},
      {change(K::power, "battery", std::nullopt, "on"),
       "It ran on battery. The good session was plugged in."},
      {change(K::power, "battery", std::nullopt, "On"),
       "It ran plugged in. The good session was on battery."},
      {change(K::power, "battery"), "It ran plugged in. The good session was on battery."},
      {change(K::power, "lowPowerMode", std::nullopt, "on"), "The power-saver profile was on."},
      {change(K::power, "lowPowerMode", std::nullopt, "off"),
       "The power-saver profile was off. It was on in the good session."},
      {change(K::power, "thermal"), "Your computer was hot when it started."},
      {change(K::power, std::nullopt), "Your computer was hot when it started."},
      {change(K::conditions, "Busy:Editor"), "Editor was busy when it started."},
      {change(K::conditions, "Memory:Browser"), "Browser used a lot of memory when it started."},
      {change(K::conditions, "Memory"), "Memory was short when it started."},
      {change(K::conditions, "Busy:"), "Memory was short when it started."},
      {change(K::conditions, "pressure:warning"), "Memory was short when it started."},
      // Matched as written: no key is in lower case.
      {change(K::conditions, "busy:Editor"), "Memory was short when it started."},
      {change(K::conditions, "swap:Editor"), "Memory was short when it started."},
      {change(K::conditions, std::nullopt), "Memory was short when it started."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RunChangesCopy::sentence(c.change, noon), c.sentence) << c.change.id();
}

TEST(RunChangesCopySentence, AConditionReadsTheKeyOfTheReadyChecksOwnLine) {
  ReadyCheck check;
  check.busyApps.resize(2);
  check.busyApps[0].name = "Big Editor";
  check.busyApps[0].cpuPercent = 52;
  check.busyApps[1].name = "Browser";
  check.busyApps[1].cpuPercent = 4;
  // With only 4 % of a core, this app is reported for its memory, so the two apps cover both kinds
  // of app condition.
  check.busyApps[1].memoryBytes = 3'000'000'000;
  check.memory = ReadyCheck::Memory::critical;
  // Fair heat adds no sentence, which is why three are expected below.
  check.heat = ReadyCheck::Heat::fair;
  std::vector<std::string> sentences;
  // Follows the whole path: the ready check writes its lines, conditionKey turns a line into a
  // key, and sentence reads that key back. Rewording a line without adapting conditionKey would
  // break the chain here. Lines without a key are skipped, and the space in Big Editor shows that
  // a name survives whole.
  for (const std::string& line : check.detailLines())
    if (const auto key = ReadyCheck::conditionKey(line))
      sentences.push_back(
          RunChangesCopy::sentence(change(RunChange::Kind::conditions, *key), noon));
  EXPECT_EQ(sentences, (std::vector<std::string>{
                           "Big Editor was busy when it started.",
                           "Browser used a lot of memory when it started.",
                           "Memory was short when it started.",
                       }));
}

TEST(RunChangesCopySentence, EngineIsTheEngineWordsSentenceWithItsBuildsAsDetail) {
  const RunChange engine =
      change(RunChange::Kind::engine, std::nullopt, "ombrel-20250201.2", "ombrel-20250301.1");
  // Compared with the EngineWords result and not with fixed text, so the wording can change there
  // without touching this test. The time is handed on as well.
  EXPECT_EQ(RunChangesCopy::sentence(engine, noon),
            EngineWords::change("ombrel-20250201.2", "ombrel-20250301.1", noon));
  EXPECT_EQ(RunChangesCopy::detail(engine), "ombrel-20250201.2 to ombrel-20250301.1");
  // Not a build on one side: the sentence stays, the detail goes.
  const RunChange odd = change(RunChange::Kind::engine, std::nullopt, "custom", "ombrel-20250301.1");
  EXPECT_EQ(RunChangesCopy::sentence(odd, noon), EngineWords::change("custom", "ombrel-20250301.1", noon));
  EXPECT_EQ(RunChangesCopy::detail(odd), std::nullopt);
  // A detail needs a build on both sides and the engine kind; the app change below has two valid
  // builds and still gets none.
  EXPECT_EQ(RunChangesCopy::detail(change(RunChange::Kind::engine, std::nullopt, std::nullopt,
                                          "ombrel-20250301.1")),
            std::nullopt);
  EXPECT_EQ(RunChangesCopy::detail(change(RunChange::Kind::app, std::nullopt, "ombrel-20250201.2",
                                          "ombrel-20250301.1")),
            std::nullopt);
}

TEST(RunChangesCopyTrouble, EachTroubleWithWholeAverages) {
  // The good session's average comes first and this run's second. Both round half up, so 60.5 and
  // 29.5 read as 61 and 30. The next case shows the bounds: 123456 is held at 99999 and -2 is
  // raised to 0.
  EXPECT_EQ(RunChangesCopy::trouble(RunTrouble::slower(60.5, 29.5)),
            "It ran at 30 FPS on average this time, down from 61.");
  EXPECT_EQ(RunChangesCopy::trouble(RunTrouble::slower(123456, -2)),
            "It ran at 0 FPS on average this time, down from 99999.");
  EXPECT_EQ(RunChangesCopy::trouble(RunTrouble::didntStart()), "It didn’t start this time.");
  EXPECT_EQ(RunChangesCopy::trouble(RunTrouble::closedAtStart()), "It closed at start this time.");
  EXPECT_EQ(RunChangesCopy::trouble(RunTrouble::problems()), "You said it had problems this time.");
}

TEST(RunChangesCopyHeading, NamesTheGoodSessionsDayByCount) {
  RunChangesReport report;
  report.trouble = RunTrouble::closedAtStart();
  // Exactly one day before noon, so the time falls well inside yesterday in UTC and not near
  // midnight.
  report.goodEnded = noon.adding(-86400);
  EXPECT_EQ(RunChangesCopy::heading(report, noon, false, "UTC"),
            "Your last good session was yesterday.");
  EXPECT_EQ(RunChangesCopy::summary(report, noon, "UTC"),
            "Nothing " + N + " records has changed since your good session yesterday.");
  report.changes = {change(RunChange::Kind::app, std::nullopt, "1", "2")};
  // The flag puts the trouble's sentence in front. With changes in the report, the heading ends in
  // a colon to lead into their list; the empty report above got a full sentence instead.
  EXPECT_EQ(RunChangesCopy::heading(report, noon, true, "UTC"),
            "It closed at start this time. Since your good session yesterday:");
  EXPECT_EQ(RunChangesCopy::summary(report, noon, "UTC"),
            "One thing changed since your good session yesterday.");
  report.changes.push_back(change(RunChange::Kind::power, "battery"));
  report.goodEnded = noon.adding(-3 * 86400);  // Friday
  // One change is spelled out as a word, two or more are given in figures. Three days back the day
  // goes by its weekday name, with "on" before it.
  EXPECT_EQ(RunChangesCopy::summary(report, noon, "UTC"),
            "2 things changed since your good session on Friday.");
  // Ten minutes before noon is still the same calendar day, hence "today".
  report.goodEnded = noon.adding(-600);
  EXPECT_EQ(RunChangesCopy::heading(report, noon, false, "UTC"), "Since your good session today:");
}

TEST(RunChangesCopyFixes, TitlesDoneTextsAndHelp) {
  const RunFix reset = RunFix::resetSetting(GameSettingKey::lowLatency);
  const RunFix engine = RunFix::usePreviousEngine();
  EXPECT_EQ(RunChangesCopy::fixTitle(reset), "Reset");
  EXPECT_EQ(RunChangesCopy::fixDone(reset), "Reset done");
  EXPECT_EQ(RunChangesCopy::fixHelp(reset),
            "Puts this setting back to its default, as it was in your good session.");
  EXPECT_EQ(RunChangesCopy::fixTitle(engine), "Use Previous Engine");
  // The text says "for all games" because this fix reaches beyond the game being viewed, unlike
  // the reset of a single setting.
  EXPECT_EQ(RunChangesCopy::fixDone(engine), "Previous engine on for all games");
  EXPECT_EQ(RunChangesCopy::showAll(6), "Show All 6");
  EXPECT_EQ(RunChangesCopy::seeAll(2), "See All 2 Changes…");
  EXPECT_EQ(RunChangesCopy::closeLabel(), "Close What changed since it last ran well");
  EXPECT_EQ(RunChangesCopy::nothingRecorded(),
            "Nothing " + N + " records has changed since then, so we don’t know what did.");
}

TEST(RunChangesCopyPick, FixableFirstInReportOrder) {
  using K = RunChange::Kind;
  const RunFix reset = RunFix::resetSetting(GameSettingKey::lowLatency);
  const RunChange macOS = change(K::macOS, std::nullopt, "1", "2");
  const RunChange store = change(K::store, "steam");
  const RunChange fixable = change(K::setting, "Low-latency mode", std::nullopt, "On", reset);
  // It has a fix but is already settled, so it must rank with the changes that have none.
  const RunChange settled = change(K::setting, "Game Mode", std::nullopt, "On",
                                   RunFix::resetSetting(GameSettingKey::gameMode), true);
  struct Case {
    const char* name;
    std::vector<RunChange> changes;
    int limit;
    std::vector<RunChange> picked;
  };
  // Changes with an open fix are chosen first, then the remaining places are filled from the
  // front, and the result is put back in report order. With a limit of 2, fixable takes one place
  // and macOS the other; store drops out, and macOS is listed first. A limit of zero or below
  // picks nothing, and one above the count returns everything.
  const Case cases[] = {
      {"third has the fix", {macOS, store, fixable}, 1, {fixable}},
      {"only fix settled", {macOS, settled, store}, 1, {macOS}},
      {"two keep order", {macOS, store, fixable}, 2, {macOS, fixable}},
      {"limit above count", {macOS, store}, 5, {macOS, store}},
      {"limit zero", {macOS, fixable}, 0, {}},
      {"limit negative", {macOS, fixable}, -1, {}},
      {"none", {}, 1, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(RunChangesCopy::pick(c.changes, c.limit), c.picked) << c.name;
  // Two changes that share an id come together.
  const RunChange again = change(K::store, "steam", "a", "b");
  // The different values before and after don't make the ids differ. Both changes are returned
  // though the limit is 1, so the result can be longer than the limit, and macOS between them is
  // skipped.
  EXPECT_EQ(RunChangesCopy::pick({store, macOS, again}, 1),
            (std::vector<RunChange>{store, again}));
}

}  // namespace
}  // namespace ombrel
