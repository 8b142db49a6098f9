/*
 * Checks the wording of a recorded performance capture: row values, notes under the chart, the
 * report text, session labels and titles, and the choice between a single and a compared chart.
 * numbers() builds the capture's figures, with the frame rates fixed and the rest chosen by each
 * test, and the free functions of PerformanceResult turn them into text. English sentences are
 * tested first; FollowsTheAppsLanguage then puts a German table in place and runs several of the
 * same functions again. Times are formatted in UTC, passed in by name, so results don't depend on
 * the machine's time zone.
 */
#include "ui/game/performance_result_text.h"

#include <gtest/gtest.h>

#include "base/brand.h"
#include "support/string_table.h"

namespace ombrel {
namespace {

using namespace PerformanceResult;

// The frame rates are fractions on purpose, to show rounding: 58.4 reads "58 fps" and 41.6 reads
// "42 fps". The last two arguments are easy to mix up: stutters a minute first, then seconds
// skipped at the start.
CaptureNumbers numbers(bool perFrame, std::int64_t frames, double seconds,
                       std::optional<double> stutters = std::nullopt, double skip = 0) {
  CaptureNumbers made;
  made.perFrame = perFrame;
  made.frames = frames;
  made.seconds = seconds;
  made.avgFPS = 58.4;
  made.low1PctFPS = 41.6;
  made.stuttersOver50msPerMin = stutters;
  made.skipSeconds = skip;
  made.minFPS1s = 33;
  return made;
}

// 2025-03-14 09:30 UTC.
const Date morning = Date::fromUnixSeconds(1741944600);

TEST(PerformanceResultText, RowValues) {
  struct Case {
    std::optional<double> rate;
    const char* row;
  };
  // Rates show one decimal. 0.04 would round to 0.0 and look like none, so it reads "Under 0.1";
  // 0.05 is the first to read 0.1. Zero and below are "None", which is not the same as a missing
  // rate.
  for (const Case& c : {Case{0, "None"}, Case{-1, "None"}, Case{0.04, "Under 0.1 a minute"},
                        Case{0.05, "0.1 a minute"}, Case{2.26, "2.3 a minute"},
                        Case{std::nullopt, "Not recorded"}})
    EXPECT_EQ(stutterRateText(numbers(true, 900, 60, c.rate)), c.row);
  // Without per-frame data the rate of 1.0 is ignored, and so is the 1% low below, although both
  // fields hold a number.
  EXPECT_EQ(stutterRateText(numbers(false, 900, 60, 1.0)), "Not recorded");
  EXPECT_EQ(lowText(numbers(true, 900, 60)), "42 fps");
  EXPECT_EQ(lowText(numbers(false, 900, 60)), "Not recorded");
  struct Measured {
    std::int64_t frames;
    double seconds;
    const char* text;
  };
  // Zero frames win over the duration, here 600 s. Otherwise minutes are rounded, with halves
  // going up: 29 s is under a minute, 30 s is 1 min, and 90 s, or 1.5 minutes, is 2 min.
  for (const Measured& m : {Measured{0, 600, "No frames"}, Measured{900, 29, "Under a minute"},
                            Measured{900, 30, "1 min"}, Measured{900, 90, "2 min"}})
    EXPECT_EQ(measuredText(numbers(true, m.frames, m.seconds)), m.text);
  EXPECT_EQ(fpsText(std::nullopt), "Not recorded");
  EXPECT_EQ(engineText(RecordedCapture{}), "Not recorded");
}

TEST(PerformanceResultText, NotesUnderTheChart) {
  EXPECT_EQ(leftOutNote(numbers(true, 0, 0)), "No frames were recorded.");
  // Two things decide the note: skipSeconds gives the first part, rounded (5.4 reads 5) and in the
  // singular for 1, and per-frame data adds the pauses. With neither there is no note at all.
  EXPECT_EQ(leftOutNote(numbers(true, 9, 9, 0, 1)),
            "The first second and pauses over a second are left out.");
  EXPECT_EQ(leftOutNote(numbers(false, 9, 9, 0, 1)), "The first second is left out.");
  EXPECT_EQ(leftOutNote(numbers(true, 9, 9, 0, 5.4)),
            "The first 5 seconds and pauses over a second are left out.");
  EXPECT_EQ(leftOutNote(numbers(false, 9, 9, 0, 5.4)), "The first 5 seconds are left out.");
  EXPECT_EQ(leftOutNote(numbers(true, 9, 9)), "Pauses over a second are left out.");
  EXPECT_EQ(leftOutNote(numbers(false, 9, 9)), std::nullopt);
  EXPECT_EQ(compareNote({}, "14 Mar"), std::nullopt);
  // The first argument lists the sessions without frames and the second is the current one. The
  // current one missing, the earlier one missing and both missing each have their own sentence.
  EXPECT_EQ(compareNote({"14 Mar"}, "14 Mar"),
            "No frames were recorded on 14 Mar, so there is nothing to compare.");
  EXPECT_EQ(compareNote({"9 Mar"}, "14 Mar"),
            "No frames were recorded on 9 Mar, so the chart shows 14 Mar only.");
  EXPECT_EQ(compareNote({"14 Mar", "9 Mar"}, "14 Mar"), "Neither session recorded frames to draw.");
}

TEST(PerformanceResultText, Report) {
  // 125 s is 2.08 minutes and reads "2 minutes", 0.42 stutters read "0.4", and the skip of 1 s
  // brings the left-out sentence to the end.
  RecordedCapture capture{morning, numbers(true, 7000, 125, 0.42, 1), std::nullopt, "10.2"};
  const std::string N = Brand::name;
  EXPECT_EQ(reportText(capture, "Lantern Lane", "Ryzen 7"),
            "Lantern Lane on " + N + ", engine 10.2, Ryzen 7\nAverage 58 fps, 1% low 42 fps, 0.4 "
            "stutters over 50 ms a minute.\nMeasured for 2 minutes with MangoHud. The first "
            "second and pauses over a second are left out.");
  capture.engine.reset();
  // Without per-frame data the slowest second, 33 fps, takes the place of the 1% low and the
  // stutters. Nothing is skipped either, so the report ends with the tool's name and no left-out
  // sentence.
  capture.summary = numbers(false, 7000, 30);
  EXPECT_EQ(reportText(capture, "G", "M"),
            "G on " + N + ", engine not recorded, M\nAverage 58 fps, slowest second 33 fps. Frame "
            "times weren’t recorded.\nMeasured for 1 minute with MangoHud.");
  // With no frames one sentence replaces both the averages and the measured time, though the other
  // figures are still filled in.
  capture.summary = numbers(true, 0, 30);
  EXPECT_EQ(reportText(capture, "G", "M"),
            "G on " + N + ", engine not recorded, M\nNo frames were recorded.");
  // A rate of exactly 0 drops "a minute" from the sentence, and a missing 1% low is spelled out in
  // its place instead of being left out.
  capture.summary = numbers(true, 10, 10, 0);
  capture.summary.low1PctFPS.reset();
  EXPECT_NE(reportText(capture, "G", "M").find("1% low Not recorded, 0 stutters over 50 ms."),
            std::string::npos);
}

TEST(PerformanceResultText, LabelsTitlesAndMacText) {
  RecordedCapture current{morning, {}, std::nullopt, std::nullopt};
  EXPECT_EQ(sessionLabels(current, std::nullopt, "UTC"), (std::pair<std::string, std::string>{"14 Mar", ""}));
  // Sessions five days apart are told apart by the day alone.
  EXPECT_EQ(sessionLabels(current, morning.adding(-5 * 86400), "UTC"),
            (std::pair<std::string, std::string>{"14 Mar", "9 Mar"}));
  // An hour earlier is the same day, so "14 Mar" twice would say nothing; both labels then gain
  // the time.
  EXPECT_EQ(sessionLabels(current, morning.adding(-3600), "UTC"),
            (std::pair<std::string, std::string>{"14 Mar, 09:30", "14 Mar, 08:30"}));
  EXPECT_EQ(headerTitle("Lantern Lane", morning, "UTC"), "Lantern Lane, 14 March");
  EXPECT_EQ(headerTitle(std::nullopt, std::nullopt, "UTC"), "Performance");
  // The model identifier is dropped when a chip name follows it. Its own comma, in "18,3", must
  // not be taken for the separator: alone, the identifier stays whole. A name of another form
  // keeps both parts.
  EXPECT_EQ(macDescription("MacBookPro18,3, Apple M1 Pro"), "Apple M1 Pro");
  EXPECT_EQ(macDescription("MacBookPro18,3"), "MacBookPro18,3");
  EXPECT_EQ(macDescription("ThinkPad X1, AMD Ryzen 7"), "ThinkPad X1, AMD Ryzen 7");
}

// Each sentence is one entry of the string table, its values placed where the translation puts
// them.
TEST(PerformanceResultText, FollowsTheAppsLanguage) {
  // Keys are the English sentences with %@ for each value. Numbered places such as %2$@ let a
  // translation reorder them: the title entry "%@, %@" puts the date before the game, and the
  // compare note names the shown session first.
  const auto german = testing::speak(
      {"de"},
      {{"%@ fps", "%@ BpS"},
       {"Not recorded", "Nicht erfasst"},
       {"%@ a minute", "%@ pro Minute"},
       {"The first %@ seconds are left out.", "Die ersten %@ Sekunden fehlen."},
       {"No frames were recorded on %@, so the chart shows %@ only.",
        "Das Diagramm zeigt nur %2$@: am %1$@ wurden keine Bilder erfasst."},
       {"%@ on %@, engine %@, %@", "%1$@ mit %2$@ (Engine %3$@) auf %4$@"},
       {"Average %@, slowest second %@. Frame times weren’t recorded.",
        "Schnitt %@, langsamste Sekunde %@."},
       {"%@ minutes", "%@ Minuten"},
       {"Measured for %@ with MangoHud.", "%@ lang mit MangoHud gemessen."},
       {"%@, %@", "%2$@ – %1$@"}});
  EXPECT_EQ(lowText(numbers(true, 900, 60)), "42 BpS");
  EXPECT_EQ(fpsText(std::nullopt), "Nicht erfasst");
  EXPECT_EQ(stutterRateText(numbers(true, 900, 60, 2.26)), "2.3 pro Minute");
  EXPECT_EQ(leftOutNote(numbers(false, 9, 9, 0, 5.4)), "Die ersten 5 Sekunden fehlen.");
  EXPECT_EQ(compareNote({"9. März"}, "14. März"),
            "Das Diagramm zeigt nur 14. März: am 9. März wurden keine Bilder erfasst.");
  RecordedCapture capture{morning, numbers(false, 7000, 125), std::nullopt, "10.2"};
  // Values are translated before they go into a sentence: "58 BpS" comes from the "%@ fps" entry
  // and "2 Minuten" from "%@ minutes", each then placed in a longer translated line.
  EXPECT_EQ(reportText(capture, "Lantern Lane", "Ryzen 7"),
            "Lantern Lane mit " + std::string(Brand::name) +
                " (Engine 10.2) auf Ryzen 7\nSchnitt 58 BpS, langsamste Sekunde 33 BpS.\n2 Minuten "
                "lang mit MangoHud gemessen.");
  EXPECT_EQ(headerTitle("Lantern Lane", morning, "UTC"), "14. März – Lantern Lane");
}

TEST(PerformanceResultPlots, CompareOnlyWhenBothSessionsHaveData) {
  const RecordedCapture current{morning, {}, std::nullopt, std::nullopt};
  const RecordedCapture before{morning.adding(-5 * 86400), {}, std::nullopt, std::nullopt};
  // Two frames are enough to count as data; a default CaptureTimeline, used below, counts as none.
  const CaptureTimeline frames{CaptureTimeline::Frames{{{0, 16}, {0.016, 17}}}};
  const auto alone = makePlots(current, frames, std::nullopt, "UTC");
  // With no earlier session asked for, nothing is reported as missing, so no compare note is due.
  ASSERT_TRUE(alone.single);
  EXPECT_FALSE(alone.compare);
  EXPECT_TRUE(alone.missing.empty());
  const auto both = makePlots(current, frames, std::pair{before, frames}, "UTC");
  ASSERT_TRUE(both.compare);
  EXPECT_EQ(both.compare->series.size(), 2u);
  // The current session comes first in the series and the earlier one second, labelled by its day.
  EXPECT_EQ(both.compare->series[1].name, "9 Mar");
  // An earlier session without frames gives no comparison; its label goes into missing, a list of
  // the kind compareNote takes as its first argument.
  const auto lacking = makePlots(current, frames, std::pair{before, CaptureTimeline{}}, "UTC");
  EXPECT_FALSE(lacking.compare);
  EXPECT_EQ(lacking.missing, std::vector<std::string>{"9 Mar"});
}

}  // namespace
}  // namespace ombrel
