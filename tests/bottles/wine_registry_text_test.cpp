/*
 * Checks how the text of Wine's registry files becomes a list of keys, from single lines up to
 * whole files. The parser gets the text and a list of parent paths and returns the direct children
 * of those parents, with string values in one map and dword and hex values kept as raw text beside
 * it. Tables of cases cover the two lower steps, reading one value line and resolving escapes, and
 * a further table covers the raw values. The last tests go through a folder and a file name
 * instead of a string, which adds the rules for links, absent files and invalid UTF-8. File text
 * in the literals is escaped twice, once for the registry format and once for C++.
 */
#include "bottles/wine_registry_text.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using WineRegistryText::Key;

// Parents are given unescaped: this is Software\Maker\Games, while the file text below writes each
// of those backslashes twice.
const std::vector<std::string> kGames = {"Software\\Maker\\Games"};

std::vector<std::string> paths(const std::vector<Key>& keys) {
  std::vector<std::string> out;
  for (const Key& key : keys) out.push_back(key.path);
  return out;
}

// Left out are the parent itself, the grandchild 1\Sub, the child with an empty name and the key
// of another parent. The match ignores case, yet the path keeps the file's spelling and order.
TEST(WineRegistryTextParse, OnlyDirectChildrenOfAParentAnyCase) {
  const auto keys = WineRegistryText::parse(
      "[Software\\\\Maker\\\\Games] 1\n"
      "[Software\\\\Maker\\\\Games\\\\1] 2\n"
      "[Software\\\\Maker\\\\Games\\\\1\\\\Sub] 3\n"
      "[SOFTWARE\\\\maker\\\\GAMES\\\\2] 4\n"
      "[Software\\\\Maker\\\\Games\\\\] 5\n"
      "[Software\\\\Other\\\\3]\n",
      kGames);
  EXPECT_EQ(paths(keys),
            (std::vector<std::string>{"Software\\Maker\\Games\\1", "SOFTWARE\\maker\\GAMES\\2"}));
  // A header followed at once by another header is still a key, only without values.
  EXPECT_TRUE(keys[0].values.empty());
}

// A bracket may be part of a key's name, so the first one can't end the header. The number after
// the last bracket is not part of the path.
TEST(WineRegistryTextParse, KeyLineIsReadToItsLastBracket) {
  const auto keys = WineRegistryText::parse(
      "[Software\\\\Maker\\\\Games\\\\a]b] 1477412318\n\"x\"=\"1\"\n", kGames);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].path, "Software\\Maker\\Games\\a]b");
  EXPECT_EQ(keys[0].name(), "a]b");
  EXPECT_EQ(keys[0].values.at("x"), "1");
}

// The broken header for 2 opens no key, but it must still end key 1; otherwise "b" would be stored
// under the wrong key.
TEST(WineRegistryTextParse, AKeyLineWithoutBracketClosesTheOpenKey) {
  const auto keys = WineRegistryText::parse(
      "[Software\\\\Maker\\\\Games\\\\1]\n\"a\"=\"1\"\n[Software\\\\Maker\\\\Games\\\\2\n"
      "\"b\"=\"2\"\n",
      kGames);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].values, (std::map<std::string, std::string>{{"a", "1"}}));
}

TEST(WineRegistryTextParse, ValuesAreStoredUnderLowerCasedNamesLaterWins) {
  // NAME replaces Name because both are stored as name. Size and Blob are no strings, Broken lacks
  // its closing quote, and the #time line is no value. Spaces around the Padded line are dropped,
  // but those inside its quotes belong to the value.
  const auto keys = WineRegistryText::parse(
      "[Software\\\\Maker\\\\Games\\\\1]\r\n"
      "#time=1d22edb718069bc\r\n"
      "\"Name\"=\"a\"\r\n"
      "\"NAME\"=\"b\"\r\n"
      "@=\"default\"\r\n"
      "\"Path\"=str(2):\"%ProgramFiles%\\\\X\"\r\n"
      "\"Size\"=dword:00000001\r\n"
      "\"Broken\"=\"no end\r\n"
      "\"Blob\"=hex:30,00,\\\r\n"
      "  00,80\r\n"
      "  \"Padded\"=\"  v  \"  \r\n",
      kGames);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(
      keys[0].values,
      (std::map<std::string, std::string>{
          {"name", "b"}, {"@", "default"}, {"path", "%ProgramFiles%\\X"}, {"padded", "  v  "}}));
  // value() lower-cases the name it is asked for and trims the result, while the map keeps the
  // text untrimmed.
  EXPECT_EQ(keys[0].value("PADDED"), "v");
  EXPECT_EQ(keys[0].value("missing"), std::nullopt);
}

TEST(WineRegistryTextParse, CarriageReturnLinesParseLikeLineFeedLines) {
  const std::string lf = "[Software\\\\Maker\\\\Games\\\\1]\n\"a\"=\"1\"\n\n\"b\"=\"2\"\n";
  std::string crlf;
  // Puts a carriage return before every line feed, so both texts differ in their line ends only,
  // the empty line included.
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(WineRegistryText::parse(lf, kGames), WineRegistryText::parse(crlf, kGames));
}

// Trimming comes before the test for emptiness, so three spaces count as no value at all, the same
// answer as for an absent name.
TEST(WineRegistryTextKey, BlankValueIsNone) {
  Key key{"Software\\Maker\\Games\\1234", {{"a", "   "}, {"b", "\t x \t"}}};
  EXPECT_EQ(key.value("a"), std::nullopt);
  EXPECT_EQ(key.value("B"), "x");
  EXPECT_EQ(key.name(), "1234");
  // A path of nothing but backslashes has no last part to return, so name() falls back to the
  // whole path.
  EXPECT_EQ((Key{"\\\\", {}}).name(), "\\\\");
}

struct ValueLineCase {
  std::string line;
  // Name and text after unescaping, or nullopt when the line holds no string value.
  std::optional<std::pair<std::string, std::string>> expected;
};

// GoogleTest finds this overload through the type's namespace and prints the line in failure
// messages instead of the object's bytes.
void PrintTo(const ValueLineCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.line);
}

class WineRegistryValueLine : public ::testing::TestWithParam<ValueLineCase> {};

TEST_P(WineRegistryValueLine, Reads) {
  EXPECT_EQ(WineRegistryText::valueLine(GetParam().line), GetParam().expected);
}

using Pair = std::pair<std::string, std::string>;
// Only a plain string and str(2) are read; str(7) is refused, and so is a space before the equals
// sign. In "a="b" the name ends at its second quote, so b stands where the equals sign must be.
// Text after the closing quote is ignored, and an escaped quote ends neither name nor value. The
// name's case is kept here; lower-casing happens later, in the parser.
INSTANTIATE_TEST_SUITE_P(
    Lines, WineRegistryValueLine,
    ::testing::Values(ValueLineCase{"\"a\"=\"b\"", Pair{"a", "b"}},
                      ValueLineCase{"@=\"d\"", Pair{"@", "d"}},
                      ValueLineCase{"\"a\"=str(2):\"%x%\"", Pair{"a", "%x%"}},
                      ValueLineCase{"\"a\"=str(7):\"x\"", std::nullopt},
                      ValueLineCase{"\"a\" = \"b\"", std::nullopt},
                      ValueLineCase{"\"a\"=dword:00000001", std::nullopt},
                      ValueLineCase{"\"a\"=\"unterminated", std::nullopt},
                      ValueLineCase{"\"a=\"b\"", std::nullopt},
                      ValueLineCase{"a=\"b\"", std::nullopt}, ValueLineCase{"", std::nullopt},
                      ValueLineCase{"\"q\\\"uote\"=\"say \\\"hi\\\"\" trailing",
                                    Pair{"q\"uote", "say \"hi\""}},
                      ValueLineCase{"\"é\"=\"ü\"", Pair{"é", "ü"}}));

struct UnescapeCase {
  std::string escaped;
  std::string expected;
};

void PrintTo(const UnescapeCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.escaped);
}

class WineRegistryUnescape : public ::testing::TestWithParam<UnescapeCase> {};

TEST_P(WineRegistryUnescape, Resolves) {
  EXPECT_EQ(WineRegistryText::unescape(GetParam().escaped), GetParam().expected);
}

// \x takes up to four hex digits: \x41BC is the one character U+41BC, whereas \x0041Z stops after
// four and leaves the Z. Two surrogates in a row join, D83D and DE00 giving U+1F600, and a lone
// one is dropped, as is the zero character from \0. An \x without digits vanishes, an unknown
// escape loses just its backslash, and a backslash at the very end stays.
INSTANTIATE_TEST_SUITE_P(
    Escapes, WineRegistryUnescape,
    ::testing::Values(UnescapeCase{"Software\\\\Maker", "Software\\Maker"},
                      UnescapeCase{"\\x41", "A"}, UnescapeCase{"\\x41BC", "\xE4\x86\xBC"},
                      UnescapeCase{"\\x0041Z", "AZ"},
                      UnescapeCase{"\\xD83D\\xDE00", "\xF0\x9F\x98\x80"},
                      UnescapeCase{"\\xd83d\\xde00!", "\xF0\x9F\x98\x80!"},
                      UnescapeCase{"\\xD83Dtext", "text"}, UnescapeCase{"\\xD83D\\x41", "A"},
                      UnescapeCase{"\\xDE00x", "x"}, UnescapeCase{"\\xg", "g"},
                      UnescapeCase{"a\\0b", "ab"}, UnescapeCase{"\\n\\r\\t", "\n\r\t"},
                      UnescapeCase{"\\a\\v\\5\\\"", "av5\""}, UnescapeCase{"end\\", "end\\"},
                      UnescapeCase{"plain", "plain"}));

// The raw values of one key of kGames whose lines follow its header.
struct RawCase {
  // Also becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits or underscores.
  std::string name;
  // Has to end with a line feed, because the next key's header is appended directly to it.
  std::string body;
  // In file order, with lower-cased names and repeats kept.
  std::vector<Key::Raw> expected;
};

void PrintTo(const RawCase& c, std::ostream* out) { *out << c.name; }

class WineRegistryRawValues : public ::testing::TestWithParam<RawCase> {};

TEST_P(WineRegistryRawValues, AreKeptAsTheirText) {
  // The second key follows the body so that a value left open meets a header, and so that raw
  // values leaking into the next key would show.
  const auto keys =
      WineRegistryText::parse("[Software\\\\Maker\\\\Games\\\\1] 1700000000\n" + GetParam().body +
                                  "[Software\\\\Maker\\\\Games\\\\2]\n",
                              kGames);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].raw, GetParam().expected);
  EXPECT_TRUE(keys[1].raw.empty());
}

using Raw = Key::Raw;
// The text after the type is not checked or converted, so dword:zz is kept. Continued hex lines
// are joined without the backslash and the indentation: "78,56," then "34,12," then "bc,9a" gives
// 78,56,34,12,bc,9a. A dword does not continue, so its backslash stays in the text and the next
// line is read as a value of its own. A hex value cut off by a header is dropped, but that header
// still opens its key. The type must be lower case, and a number in brackets after hex must be a
// valid one.
INSTANTIATE_TEST_SUITE_P(
    Lines, WineRegistryRawValues,
    ::testing::Values(
        RawCase{"Dword", "\"Size\"=dword:000000c0\n", {Raw{"size", "dword", "000000c0"}}},
        RawCase{"DefaultValue", "@=dword:00000001\n", {Raw{"@", "dword", "00000001"}}},
        RawCase{"HexOnOneLine", "\"Mask\"=hex:30,00,00,80\n", {Raw{"mask", "hex", "30,00,00,80"}}},
        RawCase{"HexOverThreeIndentedLines",
                "\"guid\"=hex:78,56,\\\n  34,12,\\\n\t bc,9a\n#time=1\n",
                {Raw{"guid", "hex", "78,56,34,12,bc,9a"}}},
        RawCase{"HexWithItsTypeNumber",
                "\"List\"=hex(7):61,00,\\\r\n  00,00\r\n",
                {Raw{"list", "hex(7)", "61,00,00,00"}}},
        RawCase{"EmptyHex", "\"Empty\"=hex:\n", {Raw{"empty", "hex", ""}}},
        RawCase{"NameEscapesAndCase", "\"Q\\\"X\"=dword:1\n", {Raw{"q\"x", "dword", "1"}}},
        RawCase{"RepeatsKeptInFileOrder",
                "\"A\"=dword:zz\n\"a\"=dword:00000002\n\"a\"=hex:01\n",
                {Raw{"a", "dword", "zz"}, Raw{"a", "dword", "00000002"}, Raw{"a", "hex", "01"}}},
        RawCase{"AKeyLineEndsAnUnfinishedValue", "\"Cut\"=hex:01,\\\n", {}},
        RawCase{"ADwordNeverContinues",
                "\"D\"=dword:1\\\n\"e\"=dword:2\n",
                {Raw{"d", "dword", "1\\"}, Raw{"e", "dword", "2"}}},
        RawCase{"NoRawValue",
                "\"s\"=\"text\"\n\"x\"=str(2):\"%a%\"\n\"m\"=str(7):\"x\"\n\"n\"=hex(zz):00\n"
                "\"o\"=hex():00\n\"p\"=dword\n\"q\" =dword:1\nr=dword:1\n\"t\"=DWORD:1\n",
                {}}),
    [](const ::testing::TestParamInfo<RawCase>& param) { return param.param.name; });

// The bytes read before the end are not handed out as a shorter value; the key itself remains.
TEST(WineRegistryTextParse, AnUnfinishedHexValueAtTheEndIsLeftOut) {
  const auto keys =
      WineRegistryText::parse("[Software\\\\Maker\\\\Games\\\\1]\n\"guid\"=hex:00,11,\\\n", kGames);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_TRUE(keys[0].raw.empty());
}

// The name a occurs as a string and as a dword. Both survive, since each kind is stored in its own
// place and the later line does not replace the earlier one.
TEST(WineRegistryTextParse, RawValuesLeaveTheStringValuesAlone) {
  const auto keys = WineRegistryText::parse(
      "[Software\\\\Maker\\\\Games\\\\1]\n\"a\"=str(2):\"%x%\"\n\"A\"=dword:00000001\n"
      "\"b\"=hex:01,\\\n  \"c\"=\"swallowed\"\n\"d\"=\"kept\"\n",
      kGames);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].values, (std::map<std::string, std::string>{{"a", "%x%"}, {"d", "kept"}}));
  // Holds a, which was written as str(2), but not d, a plain string.
  EXPECT_EQ(keys[0].typed, (std::set<std::string>{"a"}));
  EXPECT_EQ(keys[0].rawTexts("a", "dword"), (std::vector<std::string>{"00000001"}));
  // A hex value's next line, unless it is a key line, continues it, as Wine reads it.
  EXPECT_EQ(keys[0].rawTexts("B", "hex"), (std::vector<std::string>{"01,\"c\"=\"swallowed\""}));
}

TEST(WineRegistryTextKey, RawTextsOfANameAndType) {
  // The fields are path, string values, typed names and raw values, in that order. The raw names
  // are already lower case, as the parser would leave them.
  const Key key{"Software\\Maker\\Games\\1",
                {},
                {},
                {Raw{"logpixels", "dword", "zz"}, Raw{"other", "dword", "1"},
                 Raw{"logpixels", "hex", "01"}, Raw{"logpixels", "dword", "000000c0"}}};
  // The asked name is lower-cased, all matches come back in stored order, and text that is no
  // number is not filtered out.
  EXPECT_EQ(key.rawTexts("LogPixels", "dword"), (std::vector<std::string>{"zz", "000000c0"}));
  EXPECT_EQ(key.rawTexts("logpixels", "hex"), (std::vector<std::string>{"01"}));
  // The type must match exactly: hex(3) does not find an entry of type hex.
  EXPECT_TRUE(key.rawTexts("logpixels", "hex(3)").empty());
  EXPECT_TRUE(key.rawTexts("missing", "dword").empty());
}

// GoogleTest builds a new fixture for each test, so each one starts with its own temporary folder.
class WineRegistryFile : public ::testing::Test {
 protected:
  testing::TempDir dir_;
};

TEST_F(WineRegistryFile, ReadsTheBottlesFileAndNeverALink) {
  testing::writeFile(dir_ / "bottle/system.reg",
                     "WINE REGISTRY Version 2\n[Software\\\\Maker\\\\Games\\\\1]\n\"a\"=\"1\"\n");
  EXPECT_EQ(WineRegistryText::keys(kGames, dir_ / "bottle", WineRegistryText::systemFile).size(),
            1u);
  fs::create_directories(dir_ / "linked");
  // The link points to the file that just gave one key, so an empty result can only come from
  // refusing the link.
  fs::create_symlink(dir_ / "bottle/system.reg", dir_ / "linked/system.reg");
  EXPECT_TRUE(WineRegistryText::keys(kGames, dir_ / "linked", "system.reg").empty());
  // An absent folder gives an empty list and no exception.
  EXPECT_TRUE(WineRegistryText::keys(kGames, dir_ / "missing", "system.reg").empty());
}

TEST_F(WineRegistryFile, InvalidUTF8IsReplacedAndParsingGoesOn) {
  // The byte FF can't occur in UTF-8. It becomes U+FFFD, the bytes EF BF BD, and neither its own
  // value nor the line after it is lost.
  testing::writeFile(dir_ / "system.reg",
                     "[Software\\\\Maker\\\\Games\\\\1]\n\"a\"=\"x\xFFy\"\n\"b\"=\"2\"\n");
  const auto keys = WineRegistryText::keys(kGames, dir_.path(), "system.reg");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].values.at("a"), "x\xEF\xBF\xBDy");
  EXPECT_EQ(keys[0].values.at("b"), "2");
}

TEST(WineRegistryRealFiles, WinesOwnSystemAndUserFiles) {
  const auto fixtures = testing::sharedFixturesDir();
  if (!fixtures) GTEST_SKIP() << "shared sample files are absent";
  const fs::path folder = *fixtures / "registry";
  auto system = WineRegistryText::keys({"Software\\Microsoft\\Windows NT\\CurrentVersion",
                                        "System\\CurrentControlSet\\Control\\Nls"},
                                       folder, "lutris_wine_system.reg");
  // Must stop the test on a mismatch, since the lines below index both keys.
  ASSERT_EQ(paths(system), (std::vector<std::string>{
                               "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
                               "System\\CurrentControlSet\\Control\\Nls\\Codepage"}));
  EXPECT_EQ(system[0].value("profilesdirectory"), "C:\\users");
  EXPECT_EQ(system[1].values, (std::map<std::string, std::string>{
                                  {"acp", "1252"}, {"maccp", "10000"}, {"oemcp", "437"}}));
  EXPECT_EQ(system[1].name(), "Codepage");

  auto user = WineRegistryText::keys({"Control Panel"}, folder, "lutris_wine_user.reg");
  ASSERT_FALSE(user.empty());
  auto desktop = std::find_if(user.begin(), user.end(),
                              [](const Key& key) { return key.name() == "Desktop"; });
  // The iterator is dereferenced from here on, so a missing Desktop key has to end the test.
  ASSERT_NE(desktop, user.end());
  EXPECT_EQ(desktop->value("DragFullWindows"), "0");
  // Binary and number values are no text.
  EXPECT_FALSE(desktop->values.contains("userpreferencesmask"));
  EXPECT_FALSE(desktop->values.contains("caretwidth"));
  EXPECT_EQ(desktop->rawTexts("UserPreferencesMask", "hex"),
            (std::vector<std::string>{"30,00,00,80,10,00,00,00"}));
  EXPECT_EQ(desktop->rawTexts("CaretWidth", "dword"), (std::vector<std::string>{"00000001"}));
}

}  // namespace
}  // namespace ombrel
