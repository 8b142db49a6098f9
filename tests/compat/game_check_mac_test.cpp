/*
 * Checks how facts about a computer, and the answers players gave about a game, become the short
 * texts that are shown. Chip, memory and system come either from a check record or from system
 * files under a chosen root, and the family name drawn from the chip text is what players' answers
 * are grouped by. The text functions leave out what isn't known, and several return nullopt when a
 * whole line has nothing to say. Most cases build their values by hand, so no test reads the real
 * machine.
 */
#include "compat/game_check_mac.h"

#include <gtest/gtest.h>

#include "core/app_language.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using GameCheck::MacFacts;
using Board = PlayerReportBoard;

// The summary joins chip, memory and system with commas, in that order, and skips blank parts and
// memory of zero or less: "Intel" with -3 GB gives just "Intel". The fallback sentence appears
// when no part is left.
TEST(GameCheckMacFacts, SummaryTexts) {
  struct Case {
    MacFacts facts;
    std::string summary;
  };
  const Case cases[] = {
      {{"", 0, "", std::nullopt}, "Couldn’t read this computer’s details."},
      {{"  \t", 0, " ", std::nullopt}, "Couldn’t read this computer’s details."},
      {{"", 16, "", std::nullopt}, "16 GB memory"},
      {{"Apple M1", 8, "macOS 26.5", std::nullopt}, "Apple M1, 8 GB memory, macOS 26.5"},
      {{" AMD Ryzen 7 ", 32, " Debian GNU/Linux 12 (bookworm) ", std::nullopt},
       "AMD Ryzen 7, 32 GB memory, Debian GNU/Linux 12 (bookworm)"},
      {{"Intel", -3, "", std::nullopt}, "Intel"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.facts.summary(), c.summary) << c.summary;
}

TEST(GameCheckMacFacts, SystemAndChipTextsAreTrimmedOfBlanksOnly) {
  // Trimming takes off spaces and tabs but no line breaks, so the chip loses its leading space and
  // keeps its final newline.
  MacFacts facts{" Apple M2\n", 0, "  macOS 26.5 ", std::nullopt};
  EXPECT_EQ(facts.chipText(), "Apple M2\n");
  EXPECT_EQ(facts.macOSText(), "macOS 26.5");
  facts.macOS = "Debian GNU/Linux 12 (bookworm)";
  EXPECT_EQ(facts.macOSText(), "Debian GNU/Linux 12 (bookworm)") << "no macOS prefix";
  // A text of blanks only becomes nullopt, not an empty string, so callers can tell that the
  // system is unknown.
  facts.macOS = "\t";
  EXPECT_EQ(facts.macOSText(), std::nullopt);
}

TEST(GameCheckMacFacts, EngineText) {
  EXPECT_EQ((MacFacts{"", 0, "", std::nullopt}).engineText(), "No engine installed yet");
  EXPECT_EQ((MacFacts{"", 0, "", ""}).engineText(), "No engine installed yet");
  EXPECT_EQ((MacFacts{"", 0, "", "wine-20250115.3"}).engineText(), "wine-20250115.3");
}

TEST(GameCheckMacFacts, FromTheInterfacesMacCheck) {
  MacCheck check;
  check.chip = "Apple M2 Pro";
  check.memoryGB = 16;
  check.macOS = "macOS 26.5";
  // The engine isn't part of the check record; it comes in as the second argument.
  EXPECT_EQ(MacFacts::fromCheck(check, "e"), (MacFacts{"Apple M2 Pro", 16, "macOS 26.5", "e"}));
}

TEST(GameCheckMacFacts, LiveFactsFromAFixtureRoot) {
  testing::TempDir root;
  testing::writeFile(root / "proc/cpuinfo",
                     "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD Ryzen 9 "
                     "7950X 16-Core Processor\n\nprocessor\t: 1\nmodel name\t: AMD Ryzen 9 "
                     "7950X 16-Core Processor\n");
  // 13002360 kB divided by 1048576 is about 12.4, so 12 GB is expected. Counting in units of 1000
  // would give 13.
  testing::writeFile(root / "proc/meminfo",
                     "MemTotal:       13002360 kB\nMemFree:         1000 kB\n");
  testing::writeFile(root / "etc/os-release",
                     "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
  // The root passed to the probe makes it read the fixture's files instead of the machine's own.
  // Both processors name the same model, which is reported once, and the system text comes from
  // PRETTY_NAME without its quotes.
  const MacFacts facts = MacFacts::current(MacFacts::Probe::live(root.path()), "engine-1");
  EXPECT_EQ(facts, (MacFacts{"AMD Ryzen 9 7950X 16-Core Processor", 12,
                             "Debian GNU/Linux 12 (bookworm)", "engine-1"}));
  EXPECT_EQ(PlayerReportRules::chipFamily(facts.chip), "Ryzen 9");
}

// Files that don't exist leave the defaults in place instead of raising an error.
TEST(GameCheckMacFacts, MissingSystemFilesGiveNothingKnown) {
  testing::TempDir root;
  const MacFacts facts = MacFacts::current(MacFacts::Probe::live(root.path()), std::nullopt);
  EXPECT_EQ(facts, MacFacts{});
  EXPECT_EQ(facts.summary(), "Couldn’t read this computer’s details.");
}

// The result is in bytes, so 8388608 kB times 1024 gives 8589934592. The MemTotal line need not
// come first or end in a newline. An unreadable value gives 0, which the summary treats as unknown
// memory.
TEST(GameCheckMacFacts, MemTotalReading) {
  EXPECT_EQ(GameCheck::memoryBytes("MemTotal: 8388608 kB\n"), 8589934592u);
  EXPECT_EQ(GameCheck::memoryBytes("MemFree: 1 kB\nMemTotal:\t2 kB"), 2048u);
  EXPECT_EQ(GameCheck::memoryBytes("MemTotal: lots\n"), 0u);
  EXPECT_EQ(GameCheck::memoryBytes(""), 0u);
  // About 1e20 doesn't fit in 64 bits; the answer must be 0 and not a wrapped number.
  EXPECT_EQ(GameCheck::memoryBytes("MemTotal: 99999999999999999999 kB"), 0u);
}

TEST(PlayerReportRules, ChipFamilies) {
  struct Case {
    const char* chip;
    const char* family;
  };
  // Names are matched by whole words and with their case: "M4 Proxy" is a plain M4, M10 isn't an
  // M1, and only the first suffix counts in "M1 Pro Max". For Intel the (R) and (TM) marks are
  // passed over and the model after the hyphen is cut, so "i5-8250U" gives "Core i5". A series
  // that isn't known, such as i10 or Ryzen 8, falls to "Other".
  const Case cases[] = {
      {"Apple M1", "M1"},
      {"Apple M2 Pro", "M2 Pro"},
      {"Apple M3 Max", "M3 Max"},
      {"Apple M2 Ultra", "M2 Ultra"},
      {"Apple M4 Proxy", "M4"},
      {"Apple M10", "Other"},
      {"Apple M0", "Other"},
      {"Apple M1 Pro Max", "M1 Pro"},
      {"apple m1", "Other"},
      // This platform's processors, by the series of their brand.
      {"Intel Core i7", "Core i7"},
      {"Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz", "Core i5"},
      {"Intel(R) Core(TM) Ultra 7 155H", "Core Ultra 7"},
      {"Intel(R) Core(TM) 5 120U", "Core 5"},
      {"Intel(R) Core(TM) i9-13900K", "Core i9"},
      {"Intel(R) Core(TM) i10-1000", "Other"},
      {"AMD Ryzen 7 7840U w/ Radeon 780M Graphics", "Ryzen 7"},
      {"AMD Ryzen 5 PRO 4650U", "Ryzen 5"},
      {"AMD Ryzen Threadripper 3970X 32-Core Processor", "Ryzen Threadripper"},
      {"AMD Ryzen 8 1000", "Other"},
      {"Intel(R) Xeon(R) CPU E5-2680 v4", "Other"},
      {"ARMv8 Processor rev 1 (v8l)", "Other"},
      {"", "Other"},
  };
  for (const Case& c : cases) EXPECT_EQ(PlayerReportRules::chipFamily(c.chip), c.family) << c.chip;
}

// The date comes last here so that most tests can omit it, but Board::Game takes it before the
// chips.
Board::Game boardGame(std::int64_t great, std::int64_t playable, std::int64_t problems,
                      std::vector<Board::Chip> chips = {}, double last = 0) {
  return Board::Game{great, playable, problems, last, std::move(chips)};
}

TEST(GameCheckPlayers, CountsLine) {
  EXPECT_EQ(GameCheck::playersLine(boardGame(3, 1, 0)), "Great 3, Playable 1, Had problems 0.");
  // Only the game's own totals count: four answers listed under a chip don't bring the line back
  // when the totals are zero.
  EXPECT_EQ(GameCheck::playersLine(boardGame(0, 0, 0, {{"M1", 4, 0, 0}})), std::nullopt);
}

// Totals add all three verdicts: M2 Pro has 1+1+1 = 3, M1 and M3 tie at 2 and come out in name
// order, and M4 with 0 is left out.
TEST(GameCheckPlayers, MacsLineSortsByTotalThenName) {
  const auto game =
      boardGame(7, 0, 0, {{"M1", 2, 0, 0}, {"M3", 1, 1, 0}, {"M2 Pro", 1, 1, 1}, {"M4", 0, 0, 0}});
  EXPECT_EQ(GameCheck::playersMacsLine(game), "Their computers: M2 Pro (3), M1 (2), M3 (2).");
  EXPECT_EQ(GameCheck::playersMacsLine(boardGame(1, 0, 0, {{"M4", 0, 0, 0}})), std::nullopt);
}

TEST(GameCheckPlayers, LikeThisMacLine) {
  const auto game = boardGame(3, 0, 1, {{"M2 Pro", 2, 0, 1}, {"M1", 0, 0, 0}});
  EXPECT_EQ(GameCheck::playersLikeThisMacLine(game, "M2 Pro"),
            "On computers with an M2 Pro: Great 2, Playable 0, Had problems 1.");
  // Neither "Other" nor M3 has a row in this game, while M1 has one without answers; all three
  // give no line.
  EXPECT_EQ(GameCheck::playersLikeThisMacLine(game, "Other"), std::nullopt);
  EXPECT_EQ(GameCheck::playersLikeThisMacLine(game, "M3"), std::nullopt);
  EXPECT_EQ(GameCheck::playersLikeThisMacLine(game, "M1"), std::nullopt) << "no answers";
}

TEST(GameCheckPlayers, NoteWithAndWithoutTheLatestDay) {
  EXPECT_EQ(GameCheck::playersNote(boardGame(1, 0, 0), "en_US"),
            "Their answers, not our measurements.");
  // 1740960000 is midnight UTC on March 3, 2025, and the added hour stays within that day. A time
  // of 0 or of half a second, as below, counts as no date.
  EXPECT_EQ(GameCheck::playersNote(boardGame(1, 0, 0, {}, 1740960000 + 3600), "en_US"),
            "Latest report March 3, 2025. Their answers, not our measurements.");
  EXPECT_EQ(GameCheck::playersNote(boardGame(1, 0, 0, {}, 0.5), "en_US"),
            "Their answers, not our measurements.");
  // The override is held in a local so that it lasts through the check below. With Japanese as the
  // app's language the two sentences are joined without a space, while the date still follows the
  // locale argument.
  Shared<const AppLocalizations>::Override japanese(
      AppLocalizations::sharedHolder(),
      std::make_shared<const FixedAppLocalizations>(std::vector<std::string>{"ja"}));
  EXPECT_EQ(GameCheck::playersNote(boardGame(1, 0, 0, {}, 1740960000), "en_US"),
            "Latest report March 3, 2025.Their answers, not our measurements.");
}

TEST(GameCheckDayTexts, EnglishFrenchAndImpossibleDays) {
  // This is the last second of March 3 in UTC. Local time east of UTC would already say March 4.
  const Date march3 = Date::fromUnixSeconds(1740960000 + 86399);
  EXPECT_EQ(GameCheck::dayText(march3, "en_US"), "March 3, 2025");
  EXPECT_EQ(GameCheck::dayText(march3, "fr"), "3 mars 2025");
  EXPECT_EQ(GameCheck::checkedDayText("2025-03-03", "en_US"), "March 3, 2025");
  EXPECT_EQ(GameCheck::checkedDayText("2025-03-03", "fr_FR"), "3 mars 2025");
  // A day that doesn't exist, or text that isn't a date, is passed through unchanged.
  EXPECT_EQ(GameCheck::checkedDayText("2025-13-40", "en_US"), "2025-13-40");
  EXPECT_EQ(GameCheck::checkedDayText("soon", "fr"), "soon");
}

TEST(RunVerdicts, Titles) {
  EXPECT_EQ(RunVerdicts::title(RunVerdict::great), "Great");
  EXPECT_EQ(RunVerdicts::title(RunVerdict::playable), "Playable");
  EXPECT_EQ(RunVerdicts::title(RunVerdict::problems), "Had problems");
}

TEST(PlayerReportBoard, StandInKnowsNoGame) {
  // An assertion, because the next line dereferences the pointer.
  ASSERT_TRUE(PlayerReportBoard::shared());
  EXPECT_EQ(PlayerReportBoard::shared()->game(570), std::nullopt);
}

}  // namespace
}  // namespace ombrel
