/*
 * Checks how a finished run becomes a shareable card without giving away who played it. Private
 * words are gathered from the host's names, then used to clean the title, the text lines and the
 * settings while the card is built from raw numbers. The finished card supplies its own id, spoken
 * text and file name, and a last step strips metadata chunks from the PNG bytes. Most tests share
 * one word list, so a change to its names affects several expectations.
 */
#include "ui/game/run_card_content.h"

#include <gtest/gtest.h>

#include "base/brand.h"

namespace ombrel {
namespace {

// The words of a player called Émilie Laurent on "Emilie's MacBook Pro".
const std::vector<std::string> kWords = [] {
  FakeHostNames names;
  names.user = "emilie";
  names.full = "Émilie Laurent";
  names.home = "/home/emilie";
  names.computer = "Emilie’s MacBook Pro";
  return RunCardContent::privateWords(names);
}();

TEST(RunCardContent, PrivateWordsComeFromTheNamesLongerThanTwoCharacters) {
  // The order is by bytes: capitals, then small letters, then É, whose UTF-8 bytes are higher.
  // MacBook and Pro are missing as single words because model words would match harmless text.
  EXPECT_EQ(kWords, (std::vector<std::string>{"Emilie’s", "Emilie’s MacBook Pro", "Laurent",
                                              "emilie", "Émilie", "Émilie Laurent"}));
  FakeHostNames models;
  models.user = "jo";
  models.computer = "Mac mini";
  EXPECT_EQ(RunCardContent::privateWords(models), std::vector<std::string>{"Mac mini"})
      << "a name of model words gives only itself; two letters are never a word";
}

TEST(RunCardContent, TitlesThatLookLikePathsOrNameThePlayerFallBack) {
  struct Case {
    std::string title;
    bool userGame;
    std::string shown;
  };
  // A slash inside a title is fine, but a leading slash, a tilde, an @ or a listed extension in
  // either case brings the fallback. Private words count only for the user's own games, ignore
  // case and must match whole words: EMILIE is caught, Emilies is not. At 61 characters the text
  // is cut to 59 plus the ellipsis, so the result is 60 characters long.
  const std::string fallback = "A Windows game";
  const std::vector<Case> cases{
      {"Lantern\nLane", false, "Lantern Lane"},
      {"C:\\Games\\hades.exe", false, fallback},
      {"/Users/emilie/game", false, fallback},
      {"/Volumes/Disk/game", false, fallback},
      {"~/Games/x", false, fallback},
      {"~game", false, fallback},
      {"setup.EXE", false, fallback},
      {"run.bat", false, fallback},
      {"a.cmd", false, fallback},
      {"Game.lnk", false, fallback},
      {"Install.Msi", false, fallback},
      {"mail me@host", false, fallback},
      {"/starts with slash", false, fallback},
      {"App.msix", false, "App.msix"},
      {"Half/Life", false, "Half/Life"},
      {"Emilie Quest", true, fallback},
      {"EMILIE Quest", true, fallback},
      {"Emilies Quest", true, "Emilies Quest"},
      {"Emilie Quest", false, "Emilie Quest"},
      {"  \n ", false, fallback},
      {std::string(60, 'a'), false, std::string(60, 'a')},
      {std::string(61, 'a'), false, std::string(59, 'a') + "…"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RunCardContent::cleanTitle(c.title, kWords, c.userGame), c.shown) << c.title;
}

TEST(RunCardContent, LinesWithPathCharactersOrPrivateWordsAreDropped) {
  struct Case {
    std::string line;
    std::optional<std::string> kept;
  };
  // Stricter than titles: a slash anywhere drops the line, and no flag is needed for private words
  // to count. An apostrophe ends a word, so Laurent’s still matches Laurent. The limit is 80
  // characters with the ellipsis included.
  const std::vector<Case> cases{
      {"ombrel-9.0", "ombrel-9.0"},
      {"build/9", std::nullopt},
      {"build~9", std::nullopt},
      {"a\\b", std::nullopt},
      {"x@y", std::nullopt},
      {"Laurent’s PC", std::nullopt},
      {"Emilie’s MacBook Pro 14", std::nullopt},
      {std::string(80, 'e'), std::string(80, 'e')},
      {std::string(81, 'e'), std::string(79, 'e') + "…"},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(RunCardContent::cleanLine(c.line, kWords), c.kept) << c.line;
}

TEST(RunCardContent, SettingsFoldTheirHiddenLinesIntoOneSummary) {
  using Lines = std::vector<std::string>;
  struct Case {
    Lines in;
    Lines out;
  };
  // Dropped lines are added to an existing "+N more" count, and the sum goes last: "+3 more" with
  // one dropped line gives "+4 more". A count of zero or a non-number is ordinary text and stays
  // in place. If every line is dropped, a general phrase replaces the count.
  const std::vector<Case> cases{
      {{}, {"Default settings"}},
      {{"Frame rate limit: 60", "+2 more"}, {"Frame rate limit: 60", "+2 more"}},
      {{"A", "C:\\x", "B"}, {"A", "B", "+1 more"}},
      {{"C:\\x", "a/b"}, {"Some settings changed"}},
      {{"A", "+0 more", "+x more"}, {"A", "+0 more", "+x more"}},
      {{"+3 more", "A", "b~"}, {"A", "+4 more"}},
  };
  for (const Case& c : cases) EXPECT_EQ(RunCardContent::cleanSettings(c.in, kWords), c.out);
}

RunCardContent::Numbers numbers(std::optional<double> average) {
  RunCardContent::Numbers made;
  made.game = "Hades";
  made.date = Date::fromUnixSeconds(1772841600);  // 2026-03-07 00:00 UTC
  made.average = average;
  made.low = 41.4;
  made.width = 2560;
  made.height = 1440;
  made.mac.chip = "AMD Ryzen 7";
  made.mac.memoryGB = 32;
  made.mac.macOS = "Debian 12";
  made.engine = "ombrel-9.0";
  made.timeZone = "UTC";
  return made;
}

TEST(RunCardContent, NumbersBecomeWholeAndTheBuilderRefusesNoAverage) {
  struct Case {
    std::optional<double> average;
    std::optional<std::int64_t> shown;
  };
  // An average must be finite and above zero. Halves round up, so 59.5 gives 60, and large values
  // stop at 99999.
  const std::vector<Case> cases{{std::nullopt, std::nullopt}, {0, std::nullopt},
                                {-3, std::nullopt},           {INFINITY, std::nullopt},
                                {NAN, std::nullopt},          {59.5, 60},
                                {58.49, 58},                  {250000, 99999}};
  for (const Case& c : cases) {
    const auto content = RunCardContent::make(numbers(c.average), kWords);
    EXPECT_EQ(content ? content->average : std::nullopt, c.shown);
  }
  // Unlike the average, these are optional: a zero low or width leaves out its own entry and the
  // card is still made. One bad side is enough to lose the resolution.
  auto made = numbers(60);
  made.low = 0;
  made.width = 0;
  const auto content = RunCardContent::make(made, kWords);
  ASSERT_TRUE(content);
  EXPECT_EQ(content->low, std::nullopt);
  EXPECT_EQ(content->resolution, std::nullopt);
}

// The system line keeps the name a player knows, from the real os-release PRETTY_NAMEs; a
// path is still left out.
TEST(RunCardContent, TheSystemLineKeepsTheDistributionsOwnName) {
  const std::pair<const char*, const char*> cases[] = {
      {"Debian GNU/Linux 12 (bookworm)", "Debian GNU/Linux 12 (bookworm)"},
      {"Ubuntu 24.04.1 LTS", "Linux Ubuntu 24.04.1 LTS"},
      {"Fedora Linux 40 (Workstation Edition)", "Fedora Linux 40 (Workstation Edition)"},
      {"Arch Linux", "Arch Linux"},
      {"", "Linux"},
      {"/home/player/os", "Linux"},
  };
  for (const auto& [pretty, shown] : cases) {
    auto made = numbers(60);
    made.mac.macOS = pretty;
    const auto content = RunCardContent::make(made, kWords);
    ASSERT_TRUE(content) << pretty;
    EXPECT_EQ(content->macOS, shown) << pretty;
  }
}

TEST(RunCardContent, AFullCardReadsAndIdentifiesItself) {
  auto made = numbers(62.4);
  made.settings = std::vector<std::string>{"Frame rate limit: 60"};
  const auto content = RunCardContent::make(made, kWords);
  ASSERT_TRUE(content);
  EXPECT_EQ(content->date, "7 Mar 2026");
  EXPECT_EQ(content->resolution, "2560 × 1440");
  EXPECT_EQ(content->chip, "AMD Ryzen 7, 32 GB");
  EXPECT_EQ(content->macOS, "Linux Debian 12");
  // The id uses the rounded numbers (62.4 gives 62, 41.4 gives 41) and leaves the settings out, so
  // two cards can share an id and still be unequal.
  EXPECT_EQ(content->id(), "Hades|7 Mar 2026|62|41");
  EXPECT_EQ(RunCardCopy::accessibilityText(*content),
            "Run card for Hades, 7 Mar 2026, 62 FPS on average, 1% low 41, drawn at 2560 × 1440, "
            "AMD Ryzen 7, 32 GB, Linux Debian 12, engine ombrel-9.0, Frame rate limit: 60");
  RunCardContent other = *content;
  other.settings = std::nullopt;
  EXPECT_EQ(other.id(), content->id());
  EXPECT_NE(other, *content);
  other.macModel = "ThinkPad X1";
  EXPECT_EQ(other.macText(), "ThinkPad X1, AMD Ryzen 7, 32 GB");
}

TEST(RunCardCopy, FileNamesReplaceUnsafeCharacters) {
  struct Case {
    std::string game, file;
  };
  const std::string suffix = std::string(" on ") + Brand::name + ".png";
  // Each unsafe character becomes a space, which is why "Hades: Act 2" has two in a row. Spaces at
  // the ends are then trimmed, and a name with nothing left becomes Run.
  const std::vector<Case> cases{
      {"Hades", "Hades" + suffix},
      {"Hades: Act 2", "Hades  Act 2" + suffix},
      {"Why?", "Why" + suffix},
      {"/:?*", "Run" + suffix},
      {"a/b\\c", "a b c" + suffix},
  };
  for (const Case& c : cases) {
    RunCardContent content;
    content.game = c.game;
    EXPECT_EQ(RunCardCopy::fileName(content), c.file) << c.game;
  }
}

// Lays out a PNG chunk: a four-byte big-endian length that counts only the data, the type, the
// data and four bytes where the checksum belongs. Those four are filler, so the stripping must
// work without verifying checksums.
std::string chunk(const std::string& type, const std::string& data) {
  std::string out;
  const auto length = std::uint32_t(data.size());
  for (int shift : {24, 16, 8, 0}) out += char((length >> shift) & 0xFF);
  out += type + data + "CRC!";
  return out;
}

TEST(RunCardImage, TextAndTimeChunksAreDroppedAndMalformedDataKept) {
  const std::string signature = "\x89PNG\r\n\x1a\n";
  const std::string header = chunk("IHDR", std::string(13, 'h'));
  const std::string data = chunk("IDAT", "pixels");
  const std::string end = chunk("IEND", "");
  std::string full = signature + header;
  for (const char* type : {"tEXt", "zTXt", "iTXt", "eXIf", "tIME"}) full += chunk(type, "private");
  full += data + end;
  EXPECT_EQ(RunCardImage::stripMetadata(full), signature + header + data + end);
  // Two bytes short, the last chunk no longer holds what its length promises. The input must come
  // back unchanged, not half stripped.
  const std::string truncated = signature + header + data.substr(0, data.size() - 2);
  EXPECT_EQ(RunCardImage::stripMetadata(truncated), truncated);
  const std::string trailing = signature + header + end + "xy";
  EXPECT_EQ(RunCardImage::stripMetadata(trailing), trailing);
  // The claimed length is close to the 32-bit limit. Adding the 8 signature bytes and 12 bytes of
  // chunk framing in 32 bits would wrap round to 4 and seem to fit.
  std::string huge = signature + "\xff\xff\xff\xf0" + "IDAT" + std::string(8, 'x');
  EXPECT_EQ(RunCardImage::stripMetadata(huge), huge);
  EXPECT_EQ(RunCardImage::stripMetadata("short"), "short");
}

}  // namespace
}  // namespace ombrel
