/*
 * Checks the readers that turn overlay log text into capture input, from single numbers and line
 * breaks up to whole folders. Payload and prefix parsing are tested alone first, then through the
 * readers of complete logs, which append batches and marks to an Input passed in by the caller and
 * count the lines they reject. Stamped client log text is also fed back into the frames log
 * reader, so the writing and reading formats must change together.
 */
#include "play/hud_lines.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace ombrel::PerformanceCapture {
namespace {

using testing::sourceDir;

std::filesystem::path fixtures() { return sourceDir() / "tests/fixtures/capture"; }

TEST(CaptureModel, PlainNumbersAndLines) {
  // Digits are needed on both sides of a decimal point, and a sign, an exponent or a leading space
  // disqualifies the text.
  for (const char* yes : {"12", "12.50", "0"}) EXPECT_TRUE(isPlainNumber(yes)) << yes;
  for (const char* no : {"", "1.", ".5", "-1", "1.2.3", "1e3", "+1", " 1"})
    EXPECT_FALSE(isPlainNumber(no)) << no;

  const std::vector<std::string_view> four{"a", "b", "c", "d"};
  // Empty pieces are dropped, so the blank line between b and c adds nothing, and U+2028 breaks a
  // line as a line feed does.
  EXPECT_EQ(lines("a\r\nb\n\nc\u2028d"), four);
  // The literals are cut in pieces because a hex escape swallows every hex digit after it: without
  // the cut, \x1c and the following b would be one escape. The bytes C2 85 are U+0085 in UTF-8.
  EXPECT_EQ(lines("a\x1c" "b\x0b" "c\xc2\x85" "d"), four);
  EXPECT_TRUE(lines("").empty());
  EXPECT_TRUE(lines("\n\n").empty());
  // A CR LF is one break, so it leaves no empty piece between its two bytes.
  EXPECT_EQ(split("a\r\nb", 10, false), (std::vector<std::string_view>{"a", "b"}));
  // The number limits the cuts, not the pieces: one cut leaves the rest whole, line feed included.
  EXPECT_EQ(split("a\nb\nc", 1, false), (std::vector<std::string_view>{"a", "b\nc"}));
}

TEST(HUDLines, Payloads) {
  struct Case {
    const char* text;
    std::optional<Payload> expected;
  };
  const std::vector<Frame> two{{16.6, 4.1}, {16.7, 4.0}};
  // The second number must be valid but isn't kept. Frames come in pairs, so a lone 16.6 rejects
  // the whole payload, while one trailing comma is tolerated. A redacted frame list gives an unset
  // list, which differs from the empty list of a payload that ends after three numbers. Only the
  // third number may be negative.
  const Case cases[] = {
      {" 120, 1.5, 800.25, 16.6, 4.1, 16.7, 4.0", Payload{120, 800.25, two}},
      {" 120, 1.5, 800.25, 16.6, 4.1, 16.7, 4.0, ", Payload{120, 800.25, two}},
      {" 120, 1.5, 800.25, 16.6", std::nullopt},
      {" 120, , 800.25", std::nullopt},
      {" 120, 1.5, 800.25", Payload{120, 800.25, std::vector<Frame>{}}},
      {" 120, 1.5, 800.25, <private>", Payload{120, 800.25, std::nullopt}},
      {" <private>, 1.5, 800.25, 16.6", std::nullopt},
      {" 120.0, 1.5, 800.25", std::nullopt},
      {" -120, 1.5, 800.25", std::nullopt},
      {" 120, 1.5, -800.25", Payload{120, -800.25, std::vector<Frame>{}}},
      {" 120, 1.5, 800.25, 16.6, -4.1", std::nullopt},
      {" 120, 1.5, 1e3", std::nullopt},
      {" 120, +1.5, 800", std::nullopt},
      {" 99999999999999999999, 1, 1", std::nullopt},
      {" 120, 1.5", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parsePayload(c.text), c.expected) << c.text;
}

TEST(HUDLines, Prefixes) {
  const auto read = [](std::string_view head) {
    return prefix(std::string(head) + "metal-HUD: 1, 1, 1");
  };
  // The last bracket pair holds the process id and the hex thread, so brackets within the name
  // stay part of it.
  const std::optional<Prefix> spaced = read("2024-03-01 12:34:56.500 My Game [beta][32:1a2Bx] ");
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced->process, "My Game [beta]");
  EXPECT_EQ(spaced->pid, 32);
  EXPECT_EQ(spaced->year, 2024);
  EXPECT_EQ(spaced->second, 56);
  EXPECT_DOUBLE_EQ(spaced->fraction, 0.5);

  const std::optional<Prefix> whole = read("2024-03-01 12:34:56 Game[7:0] ");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->fraction, 0);
  EXPECT_EQ(whole->process, "Game");

  // Of the rows without a note, one has an eleven-digit process id, more than 32 bits hold, and
  // the other a one-digit month.
  for (const char* bad : {
           "2024-03-01T12:34:56 Game[7:0] ",    // T between date and time
           "2024-03-01 12:34:56. Game[7:0] ",   // a point without digits
           "2024-03-01 12:34:56 Game[7:0]",     // no space before the marker
           "2024-03-01 12:34:56 Game[] ",       // empty brackets
           "2024-03-01 12:34:56 Game[7] ",      // no thread
           "2024-03-01 12:34:56 Game[7:g] ",    // a thread that is no hex
           "2024-03-01 12:34:56 Game[12345678901:1] ",
           "2024-03-01 12:34:56 Game 7:1] ",    // no opening bracket
           "2024-3-01 12:34:56 Game[7:1] ",
       })
    EXPECT_FALSE(read(bad)) << bad;
  EXPECT_FALSE(prefix("2024-03-01 12:34:56 Game[7:0] no marker"));
}

TEST(HUDLines, TimesOfLinesAndLogStamps) {
  const std::int64_t day = daysFromCivil(2024, 3, 1) * 86400;
  EXPECT_EQ(daysFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(daysFromCivil(1969, 12, 31), -1);
  // Thirty years of 365 days plus 7 leap days make 10957, and January and the leap February of
  // 2000 add 60.
  EXPECT_EQ(daysFromCivil(2000, 3, 1), 11017);

  const auto east = time("2024-03-01 12:00:00.250 Game[1:1] metal-HUD: 1, 1, 1", "GMT+02:00");
  ASSERT_TRUE(east);
  // GMT+02:00 means two hours ahead of UTC, so noon there is 10:00 UTC. The POSIX reading of the
  // sign would give 14:00.
  EXPECT_DOUBLE_EQ(*east, static_cast<double>(day + 10 * 3600) + 0.25);
  EXPECT_FALSE(time("no prefix metal-HUD: 1, 1, 1", "UTC"));

  const auto west = logTimestamp("2024-03-01 12:34:56.5-0700");
  const auto utc = logTimestamp("2024-03-01T19:34:56.5+00:00");
  ASSERT_TRUE(west);
  ASSERT_TRUE(utc);
  EXPECT_DOUBLE_EQ(*west, *utc);
  EXPECT_DOUBLE_EQ(*utc, static_cast<double>(day + 19 * 3600 + 34 * 60 + 56) + 0.5);
  // The offset is required and needs both hours and minutes, exactly two digits each.
  for (const char* bad : {"2024-03-01 12:34:56.500000", "2024-03-01 12:34:56+07", "2024-03-01 12:34:56+07:000",
                          "2024-03-01x12:34:56+0700", "2024-03-01 12:34:56.+0700"})
    EXPECT_FALSE(logTimestamp(bad)) << bad;
}

TEST(HUDLines, StampingAClientLog) {
  const Stamped stamped = stampLines(testing::readFile(fixtures() / "client.log"), "GMT+02:00");
  const std::int64_t tenUTC = daysFromCivil(2024, 3, 1) * 86400 + 10 * 3600;
  EXPECT_EQ(stamped.unstamped, 1);  // the line with a T in its date
  EXPECT_EQ(stamped.text,
            std::to_string(tenUTC) + ".250000 2024-03-01 12:00:00.250 Game.exe[32:1a2b] "
                "metal-HUD: 100, 1.0, 500.5, 16, 8\n" +
                std::to_string(tenUTC + 1) + ".250000 2024-03-01 12:00:01.250 Game.exe[32:1a2b] "
                "metal-HUD: 101, 1.0, 500.5, 16, 8\n");

  // What stamping writes reads back as batches of the game's error output.
  Input input;
  // The stamp leading each line becomes the batch's time, while process and pid come from the
  // prefix kept behind it.
  readFramesLog(stamped.text, input);
  ASSERT_EQ(input.batches.size(), 2u);
  EXPECT_EQ(input.batches[1], (Batch{static_cast<double>(tenUTC + 1) + 0.25, 32, "Game.exe", 101,
                                     500.5, std::vector<Frame>{{16, 8}}, Source::stderr}));
  EXPECT_EQ(stampLines("", "UTC").text, "");
}

TEST(HUDLines, FramesLogLines) {
  Input input;
  readFramesLog(" 1.0 x metal-HUD: 1, 1, 1\n"
                "1. x metal-HUD: 1, 1, 1\n"
                "     \n"
                "5 metal-HUD: 1, 1, 1, 2\n"
                "5 metal-HUD: 1, 1, 1\n",
                input);
  // Five lines give one batch and three rejects, so one line is passed over uncounted. The batch
  // shows that a stamp is enough without a prefix: pid stays 0 and the name empty.
  EXPECT_EQ(input.malformed, 3);
  ASSERT_EQ(input.batches.size(), 1u);
  EXPECT_EQ(input.batches[0].pid, 0);
  EXPECT_EQ(input.batches[0].process, "");
}

TEST(HUDLines, StreamAndMarkLines) {
  Input input;
  // An object that is neither mark nor overlay message is skipped uncounted, and so is a mark
  // whose time isn't a number.
  readHUDStream("[1]\n"
                "{\"subsystem\": \"x\"}\n"
                "{\"mark\": \"stop\", \"t\": 12.5}\n"
                "{\"mark\": \"start\", \"t\": true}\n"
                "{\"eventMessage\": \"metal-HUD: 1, 1, 1\", \"timestamp\": "
                "\"2024-03-01 12:00:00+0000\", \"processID\": 7.0}\n"
                "{\"eventMessage\": \"metal-HUD: 1, 1, 1\", \"timestamp\": "
                "\"2024-03-01 12:00:00+0000\", \"processID\": 7}\n",
                input);
  EXPECT_EQ(input.malformed, 2);  // the array and the process id with a fraction
  EXPECT_EQ(input.marks, (std::vector<Mark>{{12.5, false}}));
  ASSERT_EQ(input.batches.size(), 1u);
  EXPECT_EQ(input.batches[0].source, Source::log);
  EXPECT_EQ(input.batches[0].process, "");

  Input marks;
  // Here a bad mark does count: trailing words, a capital letter and a negative time are each
  // rejected, but the blank line isn't.
  readMarks("10 start\n\n12.5 stop\n13 stop now\n14 Start\n-1 start\n", marks);
  EXPECT_EQ(marks.marks, (std::vector<Mark>{{10, true}, {12.5, false}}));
  EXPECT_EQ(marks.malformed, 3);
}

TEST(HUDLines, FixtureFolders) {
  const Input frames = input(fixtures() / "per-frame");
  EXPECT_EQ(frames.batches.size(), 4u);
  EXPECT_EQ(frames.malformed, 1);
  EXPECT_TRUE(frames.marks.empty());

  const Input counter = input(fixtures() / "counter-only");
  ASSERT_EQ(counter.batches.size(), 5u);
  EXPECT_EQ(counter.malformed, 1);
  EXPECT_EQ(counter.marks.size(), 1u);
  EXPECT_EQ(counter.batches[0].process, "Game");
  EXPECT_EQ(counter.batches[0].pid, 77);
  // Unset rather than empty: these batches carry a counter but no frame times.
  EXPECT_FALSE(counter.batches[0].frames);

  testing::TempDir only;
  testing::writeFile(only.path() / "marks.log", "1 start\n2 stop\nnonsense\n");
  const Input marked = input(only.path());
  EXPECT_TRUE(marked.batches.empty());
  EXPECT_EQ(marked.marks.size(), 2u);
  EXPECT_EQ(marked.malformed, 1);
  // A missing folder reads as an empty input, with nothing counted as malformed.
  EXPECT_EQ(input(only.path() / "missing"), Input{});
}

}  // namespace
}  // namespace ombrel::PerformanceCapture
