/*
 * Checks the in-memory form of a .reg file: which entries it takes, how it writes them as text,
 * bytes and JSON, and how two files are merged, compared or turned into deletions. Entries come in
 * through set, merge or JSON, and those that break the rules for keys, names or values are left
 * out. Identity ignores case and decides what gets replaced, grouped or deleted, while plain
 * equality minds spelling and order. Golden files pin the exact bytes, and small tables pin the
 * helpers for quoting, hex and lengths.
 */
#include "bottles/registry_file.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <numeric>
#include <unordered_set>

#include "formats/text_decoding.h"
#include "registry_samples.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using json = nlohmann::json;
using Value = RegistryFile::Value;

// The bytes come back undecoded, byte-order mark included, so that they can be compared directly
// with fileData.
std::vector<std::uint8_t> goldenBytes(std::string_view name) {
  std::string bytes =
      testing::readFile(testing::sourceDir() / "tests/fixtures/registry" / std::string(name));
  return {bytes.begin(), bytes.end()};
}

// Gives 0, 1, 2 and so on, so that a byte lost or moved by the line cutting shows in the expected
// text.
std::vector<std::uint8_t> counting(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

// Even with no entries the file has its header line, ended by CR LF, so isEmpty speaks of the
// entries and not of the text.
TEST(RegistryFile, EmptyFileIsTheHeaderAlone) {
  RegistryFile file;
  EXPECT_TRUE(file.isEmpty());
  EXPECT_EQ(file.text(), "Windows Registry Editor Version 5.00\r\n");
  std::vector<std::uint8_t> golden = goldenBytes("empty.reg");
  // Stops an empty fixture from being taken for the expected content.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(file.fileData(), golden);
}

TEST(RegistryFile, EveryKindOfValueMatchesTheGoldenFile) {
  RegistryFile file = testing::sampleRegistryFile();
  std::vector<std::uint8_t> golden = goldenBytes("values.reg");
  // The size has to be checked first, because the two bytes are read by index and subspan(2) needs
  // at least two.
  ASSERT_GE(golden.size(), 2u);
  EXPECT_EQ(golden[0], 0xFF);
  EXPECT_EQ(golden[1], 0xFE);
  // Comparing the decoded text before the bytes gives a readable difference when a value is
  // written wrongly.
  EXPECT_EQ(file.text(), TextDecoding::utf16LE(std::span(golden).subspan(2)));
  EXPECT_EQ(file.fileData(), golden);
}

// Each case starts from a file with one good entry and expects it unchanged, so bad input is
// neither stored nor allowed to disturb what is there. Roots must be spelled out in capitals,
// control characters are refused in keys, names and texts, and a list may be neither empty nor
// hold an empty item.
TEST(RegistryFile, SetIgnoresInputThatBreaksARule) {
  const std::string good = "HKEY_CURRENT_USER\\Software\\A";
  const struct {
    std::string key;
    std::string name;
    Value value;
  } cases[] = {
      {good + "\\", "v", Value::string("x")},
      {"HKEY_CURRENT_USER\\\\Software", "v", Value::string("x")},
      {"HKCU\\Software\\A", "v", Value::string("x")},
      {"hkey_current_user\\Software", "v", Value::string("x")},
      {good + "\\B[1]", "v", Value::string("x")},
      {good + "\\B]", "v", Value::string("x")},
      {good + "\\Line\nBreak", "v", Value::string("x")},
      {good, "tab\there", Value::dword(1)},
      {good, "line\nfeed", Value::deletion()},
      {good, "del\x7f", Value::deletion()},
      {good, "c1\u0085", Value::deletion()},
      {good, "v", Value::string("two\r\nlines")},
      {good, "v", Value::string(std::string("nul\0x", 5))},
      {good, "v", Value::multiString({})},
      {good, "v", Value::multiString({"a", ""})},
      {good, "v", Value::multiString({"a", "b\tc"})},
      // Longer than the registry holds: reg.exe would drop it without a word.
      {good, std::string(RegistryFile::maxNameLength + 1, 'n'), Value::dword(1)},
      {good, std::string(20'000, 'n'), Value::deletion()},
  };
  for (const auto& c : cases) {
    RegistryFile file;
    file.set(good, "keep", Value::dword(7));
    RegistryFile before = file;
    file.set(c.key, c.name, c.value);
    EXPECT_EQ(file, before) << c.key << " / " << c.name;
  }
}

// These lie just inside the rules: an empty name, an empty text and empty binary data are all
// allowed, although an empty list is not. Letters beyond ASCII and the no-break space U+00A0 pass
// as well.
TEST(RegistryFile, ValidValuesOfEveryKindAreKept) {
  RegistryFile file;
  const std::string key = "HKEY_LOCAL_MACHINE\\System\\Ünïcode key";
  file.set(key, "", Value::string(""));
  file.set(key, "b", Value::binary({}));
  file.set(key, "m", Value::multiString({"x"}));
  file.set(key, "s", Value::string("tabs are\u00a0fine only as NBSP"));
  file.set(key, "d", Value::deletion());
  EXPECT_EQ(file.entries().size(), 5u);
}

// The third call matches the first entry apart from case. It takes over that position with its own
// spelling, kind and value, so the order stays and the count remains two.
TEST(RegistryFile, SameIdentityReplacesInPlaceWithTheNewSpelling) {
  RegistryFile file;
  file.set("HKEY_CURRENT_USER\\Software\\A", "Value", Value::string("first"));
  file.set("HKEY_CURRENT_USER\\Software\\B", "Other", Value::dword(2));
  file.set("HKEY_CURRENT_USER\\SOFTWARE\\a", "VALUE", Value::dword(9));
  ASSERT_EQ(file.entries().size(), 2u);
  EXPECT_EQ(file.entries()[0],
            (RegistryFile::Entry{"HKEY_CURRENT_USER\\SOFTWARE\\a", "VALUE", Value::dword(9)}));
  EXPECT_EQ(file.entries()[1].name, "Other");
}

// Wide letters and umlauts have to be folded too. With ASCII folding alone the two spellings would
// be separate values, and setting one would not replace the other.
TEST(RegistryFile, IdentityLowerCasesBeyondASCII) {
  RegistryFile::Entry upper{"HKEY_CURRENT_USER\\Software\\ÄÖ", "ＭＳ ゴシック", Value::dword(1)};
  RegistryFile::Entry lower{"HKEY_CURRENT_USER\\software\\äö", "ｍｓ ゴシック", Value::dword(1)};
  EXPECT_EQ(upper.identity(), lower.identity());
  EXPECT_EQ(upper.identity(),
            std::string("hkey_current_user\\software\\äö") + '\0' + "ｍｓ ゴシック");
  // The NUL keeps key and name apart: "a\b" + "c" is not "a" + "b\c".
  RegistryFile::Entry left{"HKEY_X\\a\\b", "c", Value::dword(1)};
  RegistryFile::Entry right{"HKEY_X\\a", "b\\c", Value::dword(1)};
  EXPECT_NE(left.identity(), right.identity());
}

// Merging acts as if each entry of the other file were set in turn. "X" takes the place and the
// spelling of "x", "y" stays, and the deletion is carried along as an entry of its own at the end.
TEST(RegistryFile, MergeLetsTheOtherFileWinAndDropsItsRejectedEntries) {
  RegistryFile base;
  base.set("HKEY_CURRENT_USER\\A", "x", Value::string("base"));
  base.set("HKEY_CURRENT_USER\\A", "y", Value::dword(1));
  RegistryFile other;
  other.set("HKEY_CURRENT_USER\\a", "X", Value::string("other"));
  other.set("HKEY_CURRENT_USER\\B", "z", Value::deletion());
  base.merge(other);
  ASSERT_EQ(base.entries().size(), 3u);
  EXPECT_EQ(base.entries()[0].value, Value::string("other"));
  EXPECT_EQ(base.entries()[0].key, "HKEY_CURRENT_USER\\a");
  EXPECT_EQ(base.entries()[2].key, "HKEY_CURRENT_USER\\B");
}

// The third entry was set after key B but is written in the block of A, because blocks follow the
// first appearance of a key whatever its case. Only the text is grouped; the entries keep their
// order.
TEST(RegistryFile, KeysInAnotherCaseShareOneBlockHeadedByTheFirstSpelling) {
  RegistryFile file;
  file.set("HKEY_CURRENT_USER\\Software\\A", "one", Value::dword(1));
  file.set("HKEY_CURRENT_USER\\Software\\B", "two", Value::dword(2));
  file.set("HKEY_CURRENT_USER\\SOFTWARE\\A", "three", Value::dword(3));
  EXPECT_EQ(file.text(),
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\A]\r\n"
            "\"one\"=dword:00000001\r\n"
            "\"three\"=dword:00000003\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\B]\r\n"
            "\"two\"=dword:00000002\r\n");
}

// The order matters for input that holds both characters. A backslash and a quote become three
// backslashes and a quote. Escaping the quote first would double its new backslash as well and
// leave the quote bare, which ends the string early.
TEST(RegistryFile, QuotingDoublesBackslashesBeforeEscapingQuotes) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},   {"C:\\x", "C:\\\\x"}, {"say \"hi\"", "say \\\"hi\\\""},
      {"\\\"", "\\\\\\\""}, {"ünï", "ünï"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(RegistryFile::escaped(in), out) << in;
}

// A line is continued only when more bytes follow: 24 bytes fit on one line, while 25 put a comma
// and a backslash after the 24th and the last byte on a line indented by two blanks. The type is
// written in lower-case hex between brackets, and without one the brackets are left out.
TEST(RegistryFile, HexLinesAreCutIntoRunsOfTwentyFourBytes) {
  const struct {
    std::size_t count;
    std::optional<std::uint32_t> type;
    std::vector<std::string> expected;
  } cases[] = {
      {0, std::nullopt, {"@=hex:"}},
      {0, 7, {"@=hex(7):"}},
      {1, 0x1a, {"@=hex(1a):00"}},
      {24,
       std::nullopt,
       {"@=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17"}},
      {25,
       std::nullopt,
       {"@=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,\\",
        "  18"}},
      {48,
       std::nullopt,
       {"@=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,\\",
        "  18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,2f"}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes = counting(c.count);
    EXPECT_EQ(RegistryFile::hexLines("@", bytes, c.type, 24), c.expected) << c.count;
  }
  // The last argument is the run length, so 3 bytes in runs of 2 give a line of two and a line of
  // one.
  EXPECT_EQ(RegistryFile::hexLines("\"v\"", counting(3), std::nullopt, 2),
            (std::vector<std::string>{"\"v\"=hex:00,01,\\", "  02"}));
}

// Each item ends with a zero unit and the list with one more. "a" thus takes 2 bytes for the
// letter, 2 for its end and 2 for the end of the list.
TEST(RegistryFile, MultiStringBytesAreUTF16WithTerminators) {
  EXPECT_EQ(RegistryFile::multiStringData({"a"}), (std::vector<std::uint8_t>{0x61, 0, 0, 0, 0, 0}));
  // A character beyond the basic plane takes a surrogate pair.
  EXPECT_EQ(RegistryFile::multiStringData({"é", "😀"}),
            (std::vector<std::uint8_t>{0xE9, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0, 0, 0}));
}

// Both cases of letters are read. An odd count, a letter past f or a blank fails the whole text,
// while an empty text is a success with no bytes, which is how empty binary data can be read back.
TEST(RegistryFile, HexDigitsToBytes) {
  const std::pair<std::string, std::optional<std::vector<std::uint8_t>>> cases[] = {
      {"", std::vector<std::uint8_t>{}},
      {"00ff", std::vector<std::uint8_t>{0x00, 0xFF}},
      {"AbCd", std::vector<std::uint8_t>{0xAB, 0xCD}},
      {"abc", std::nullopt},
      {"zz", std::nullopt},
      {"0g", std::nullopt},
      {"0 ", std::nullopt},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(RegistryFile::data(text), bytes) << text;
}

// A component may not hold a backslash, a bracket or a line break, since those would change the
// key line. Names are written in quotes, so there backslashes and brackets are allowed.
TEST(RegistryFile, KeyRulesAndKeyComponents) {
  EXPECT_TRUE(RegistryFile::isValidKey("HKEY_CURRENT_USER"));
  EXPECT_TRUE(RegistryFile::isValidKey(RegistryFile::appDefaultsKey));
  EXPECT_FALSE(RegistryFile::isValidKey(""));
  EXPECT_FALSE(RegistryFile::isValidKey("\\HKEY_CURRENT_USER"));
  EXPECT_TRUE(RegistryFile::isKeyComponent("Game.exe"));
  EXPECT_FALSE(RegistryFile::isKeyComponent(""));
  EXPECT_FALSE(RegistryFile::isKeyComponent("a\\b"));
  EXPECT_FALSE(RegistryFile::isKeyComponent("[a"));
  EXPECT_FALSE(RegistryFile::isKeyComponent("a\rb"));
  EXPECT_TRUE(RegistryFile::isValidName(""));
  EXPECT_TRUE(RegistryFile::isValidName("a\\b[c]"));
  // The limit counts UTF-16 code units: a character beyond U+FFFF takes two.
  EXPECT_TRUE(RegistryFile::isValidName(std::string(RegistryFile::maxNameLength, 'n')));
  std::string emoji;
  // Each of these characters takes two units, so with an odd limit the loop builds a name one unit
  // too long.
  for (std::size_t i = 0; i < (RegistryFile::maxNameLength + 1) / 2; ++i) emoji += "\U0001F600";
  EXPECT_FALSE(RegistryFile::isValidName(emoji));
  // Cutting 4 bytes removes exactly one character in UTF-8, which brings the name two units down
  // and under the limit again.
  EXPECT_TRUE(RegistryFile::isValidName(emoji.substr(4)));
}

// Importable is stricter than valid. The root must be one of the known ones, matched whole and in
// capitals, so HKEY_CURRENT_USER_X fails although it begins like a real root. The length limit
// holds for each component and not only for the last.
TEST(RegistryFile, ImportableKeysHaveARealRootAndComponentsTheRegistryHolds) {
  std::string emoji;
  // Taking one character off these 128 leaves 127, or 254 units, which is within the limit of 255.
  for (int i = 0; i < 128; ++i) emoji += "\U0001F600";
  const std::vector<std::pair<std::string, bool>> cases = {
      {"HKEY_CURRENT_USER", true},
      {"HKEY_LOCAL_MACHINE\\Software\\Wine", true},
      {"HKEY_CLASSES_ROOT\\.exe", true},
      {"HKEY_USERS\\.Default", true},
      {"HKEY_CURRENT_CONFIG\\Software", true},
      {"HKEY_", false},
      {"HKEY_BOGUS\\x", false},
      {"HKEY_DYN_DATA\\x", false},
      {"HKEY_CURRENT_USER_X\\x", false},
      {"HKEY_Current_User\\x", false},
      {"HKEY_CURRENT_USER\\", false},
      {"HKEY_CURRENT_USER\\" + std::string(255, 'K'), true},
      {"HKEY_CURRENT_USER\\" + std::string(256, 'K') + "\\x", false},
      // 128 characters beyond U+FFFF take 256 UTF-16 units.
      {"HKEY_CURRENT_USER\\" + emoji, false},
      {"HKEY_CURRENT_USER\\" + emoji.substr(4), true},
  };
  for (const auto& [key, importable] : cases) {
    EXPECT_EQ(RegistryFile::isImportableKey(key), importable) << key.substr(0, 40);
  }
}

// The first entry is also compared with fixed JSON. A round trip alone would still pass if writing
// and reading changed together, and records already on disk would then no longer be read.
TEST(RegistryFile, JSONRoundTripKeepsEveryEntryAndItsOrder) {
  RegistryFile file = testing::sampleRegistryFile();
  json written = file;
  EXPECT_EQ(written.at("entries").size(), file.entries().size());
  EXPECT_EQ(
      written.at("entries").at(0),
      json::parse(R"({"key":"HKEY_CURRENT_USER\\Software\\Ombrel Test",)"
                  R"("name":"Quote\"And\\Slash","kind":"string","text":"C:\\Games\\\"x\""})"));
  EXPECT_EQ(json(RegistryFile()), json::parse(R"({"entries":[]})"));
  EXPECT_EQ(written.get<RegistryFile>(), file);
}

// Each kind uses its own field: number, text as hex, items, or nothing more than the kind for a
// deletion. The number is the largest 32-bit value, which must be written unsigned and not as -1.
TEST(RegistryFile, JSONFormOfEachKind) {
  RegistryFile file;
  file.set("HKEY_X\\K", "d", Value::dword(4294967295u));
  file.set("HKEY_X\\K", "b", Value::binary({0x0A, 0xFF}));
  file.set("HKEY_X\\K", "m", Value::multiString({"a", "b"}));
  file.set("HKEY_X\\K", "", Value::deletion());
  EXPECT_EQ(json(file), json::parse(R"({"entries":[
      {"key":"HKEY_X\\K","name":"d","kind":"dword","number":4294967295},
      {"key":"HKEY_X\\K","name":"b","kind":"binary","text":"0aff"},
      {"key":"HKEY_X\\K","name":"m","kind":"multi","items":["a","b"]},
      {"key":"HKEY_X\\K","name":"","kind":"delete"}]})"));
}

// One bad entry must not cost the others. Fractions, negative numbers and 4294967296, one more
// than 32 bits hold, are refused rather than cut to size, and the kind must match in case.
TEST(RegistryFile, JSONReadingLeavesOutEntriesThatFailAndKeepsTheRest) {
  json document = json::parse(R"({"entries":[
      {"key":"HKEY_X\\A","name":"first","kind":"dword","number":1},
      {"key":"HKEY_X\\A","name":"q","kind":"qword","number":1},
      {"key":"HKEY_X\\A","kind":"string","text":"no name"},
      {"key":"HKEY_X\\A","name":7,"kind":"string","text":"name of another type"},
      {"key":"HKEY_X\\A","name":"odd","kind":"binary","text":"abc"},
      {"key":"HKEY_X\\A","name":"nothex","kind":"binary","text":"zz"},
      {"key":"HKEY_X\\A","name":"neg","kind":"dword","number":-1},
      {"key":"HKEY_X\\A","name":"big","kind":"dword","number":4294967296},
      {"key":"HKEY_X\\A","name":"frac","kind":"dword","number":1.5},
      {"key":"HKEY_X\\A","name":"m0","kind":"multi","items":[]},
      {"key":"HKEY_X\\A","name":"m1","kind":"multi","items":["a",""]},
      {"key":"HKEY_X\\A","name":"m2","kind":"multi","items":["a",3]},
      {"key":"HKEY_X\\A","name":"nokind"},
      {"name":"nokey","kind":"delete"},
      {"key":"HKEY_X\\A","name":"case","kind":"String","text":"x"},
      "not an object",
      {"key":"HKEY_X\\A","name":"last","kind":"delete"}]})");
  RegistryFile file = document.get<RegistryFile>();
  std::vector<std::string> names;
  for (const auto& entry : file.entries()) names.push_back(entry.name);
  // The two empty names are the entries whose name is absent or a number; both read as "" and are
  // kept. They share an identity, so reading JSON does not replace repeated entries the way set
  // does.
  EXPECT_EQ(names, (std::vector<std::string>{"first", "", "", "last"}));

  for (const char* text :
       {R"({})", R"({"entries":{}})", R"([])", R"("x")", R"({"entries":null})"}) {
    // A document of the wrong shape reads as an empty file and does not throw.
    EXPECT_TRUE(json::parse(text).get<RegistryFile>().isEmpty()) << text;
  }
}

// Reading a single entry throws, and reading a whole file turns that into leaving the entry out.
// These texts have no name, yet the error concerns the value, because a missing name is accepted.
TEST(RegistryFile, JSONEntryErrorsSayWhatFailed) {
  auto message = [](const char* text) {
    try {
      json::parse(text).get<RegistryFile::Entry>();
    } catch (const std::exception& error) {
      return std::string(error.what());
    }
    // Reached only when nothing was thrown; the empty text then fails the comparison with the
    // expected message.
    return std::string();
  };
  EXPECT_EQ(message(R"({"key":"HKEY_X","kind":"binary","text":"zz"})"), "Not hex");
  EXPECT_EQ(message(R"({"key":"HKEY_X","kind":"multi","items":[]})"), "Empty list or item");
  EXPECT_EQ(message(R"({"key":"HKEY_X","kind":"qword"})"), "Unknown registry value qword");
}

// A damaged or edited record must not smuggle registry lines of its own into the .reg text
// that the engine imports.
TEST(RegistryFile, JSONEntriesThatBreakTheRulesNeverReachRegText) {
  // The escapes become real line breaks and quotes once parsed. The rules that set applies must
  // therefore hold for JSON as well, in keys, names, texts and list items.
  json document = json::parse(R"({"entries":[
      {"key":"HKEY_X\\Good","name":"kept","kind":"dword","number":1},
      {"key":"HKEY_X\\A]\r\n[HKEY_LOCAL_MACHINE\\Injected","name":"v","kind":"delete"},
      {"key":"HKEY_X\\A","name":"v\"=-\r\n\"Injected","kind":"delete"},
      {"key":"HKEY_X\\A","name":"v","kind":"string","text":"x\"\r\n\"Injected\"=\"1"},
      {"key":"HKEY_X\\A","name":"m","kind":"multi","items":["ok","bad\n"]},
      {"key":"HKCU\\Short","name":"v","kind":"delete"},
      {"key":"HKEY_X\\Trailing\\","name":"v","kind":"delete"}]})");
  RegistryFile file = document.get<RegistryFile>();
  ASSERT_EQ(file.entries().size(), 1u);
  EXPECT_EQ(file.entries()[0].name, "kept");
  // Adding no deletions also takes the file through the step an application uses before it writes
  // the text.
  EXPECT_EQ(file.addingDeletions({}).text().find("Injected"), std::string::npos);

  RegistryFile current;
  current.set("HKEY_X\\Good", "kept", Value::dword(2));
  RegistryFile withDeletions = current.addingDeletions(file.entries());
  // The only entry read is one the current file sets itself, so no deletion is added and the count
  // stays at one.
  EXPECT_EQ(withDeletions.entries().size(), 1u);
}

// Of seven earlier entries only two lead to deletions. "KEPT" is still set under another spelling,
// "alreadyDeleted" was a deletion already, and the last three could never have been imported.
TEST(RegistryFile, DeletionsTakeOutOnlyEarlierValuesNoLongerSet) {
  RegistryFile current;
  current.set("HKEY_X\\A", "kept", Value::string("new"));
  const std::vector<RegistryFile::Entry> earlier = {
      {"HKEY_x\\a", "KEPT", Value::string("old")},
      {"HKEY_X\\A", "gone", Value::dword(1)},
      {"HKEY_X\\A", "alreadyDeleted", Value::deletion()},
      {"HKEY_X\\B", "", Value::binary({1})},
      // Never applicable, so never deleted.
      {"HKEY_X\\Bad]", "v", Value::dword(1)},
      {"HKEY_X\\A", "bad\nname", Value::dword(1)},
      {"HKEY_X\\A", std::string(20'000, 'n'), Value::dword(1)},
  };
  RegistryFile result = current.addingDeletions(earlier);
  ASSERT_EQ(result.entries().size(), 3u);
  // Current entries come first and unchanged, and the deletions follow in the order of the earlier
  // list.
  EXPECT_EQ(result.entries()[0], current.entries()[0]);
  EXPECT_EQ(result.entries()[1], (RegistryFile::Entry{"HKEY_X\\A", "gone", Value::deletion()}));
  EXPECT_EQ(result.entries()[2], (RegistryFile::Entry{"HKEY_X\\B", "", Value::deletion()}));
  // The result is a new file; the one it was made from stays as it was and can be recorded without
  // the deletions.
  EXPECT_EQ(current.entries().size(), 1u);
}

// This looser comparison is the one to use for whether two files mean the same. Operator == also
// minds spelling and order, so a and b differ there.
TEST(RegistryFile, SameValuesIgnoreOrderAndCaseOfKeysButNotOfTexts) {
  RegistryFile a;
  a.set("HKEY_X\\A", "one", Value::string("Text"));
  a.set("HKEY_X\\B", "two", Value::dword(2));
  RegistryFile b;
  b.set("HKEY_X\\b", "TWO", Value::dword(2));
  b.set("HKEY_X\\a", "One", Value::string("Text"));
  EXPECT_TRUE(a.hasSameValues(b));
  EXPECT_NE(a, b);

  RegistryFile c;
  c.set("HKEY_X\\A", "one", Value::string("text"));
  c.set("HKEY_X\\B", "two", Value::dword(2));
  EXPECT_FALSE(a.hasSameValues(c));

  // A deletion counts as a value too, so a file that has one more of them is not the same.
  RegistryFile d = a;
  d.set("HKEY_X\\C", "three", Value::deletion());
  EXPECT_FALSE(a.hasSameValues(d));
  EXPECT_TRUE(RegistryFile().hasSameValues(RegistryFile()));
}

// JSON can hold the same identity twice, which set would not allow. The list keeps both entries,
// but the map has one, and the later wins as it would if both were set in turn.
TEST(RegistryFile, ValueMapKeepsTheLaterOfRepeatedIdentities) {
  json document = json::parse(R"({"entries":[
      {"key":"HKEY_X\\A","name":"v","kind":"dword","number":1},
      {"key":"HKEY_X\\a","name":"V","kind":"dword","number":2}]})");
  RegistryFile file = document.get<RegistryFile>();
  ASSERT_EQ(file.entries().size(), 2u);
  auto map = file.valueMap();
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map.begin()->second, Value::dword(2));
}

// Hash and equality work on the exact spelling and the kind of value, not on identity. The exact
// repeat is dropped, while the key in another case and the list holding "1" stay, which makes
// three.
TEST(RegistryFile, EntriesHashOnWhatTheyCompare) {
  std::unordered_set<RegistryFile::Entry> set;
  set.insert({"HKEY_X\\A", "v", Value::string("1")});
  set.insert({"HKEY_X\\A", "v", Value::string("1")});
  set.insert({"HKEY_X\\a", "v", Value::string("1")});
  set.insert({"HKEY_X\\A", "v", Value::multiString({"1"})});
  EXPECT_EQ(set.size(), 3u);
}

}  // namespace
}  // namespace ombrel
