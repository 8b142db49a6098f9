#include "bottles/wine_registry_text.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using WineRegistryText::Key;

const std::vector<std::string> kGames = {"Software\\Maker\\Games"};

std::vector<std::string> paths(const std::vector<Key>& keys) {
  std::vector<std::string> out;
  for (const Key& key : keys) out.push_back(key.path);
  return out;
}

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
  EXPECT_TRUE(keys[0].values.empty());
}

TEST(WineRegistryTextParse, KeyLineIsReadToItsLastBracket) {
  const auto keys = WineRegistryText::parse(
      "[Software\\\\Maker\\\\Games\\\\a]b] 1477412318\n\"x\"=\"1\"\n", kGames);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].path, "Software\\Maker\\Games\\a]b");
  EXPECT_EQ(keys[0].name(), "a]b");
  EXPECT_EQ(keys[0].values.at("x"), "1");
}

TEST(WineRegistryTextParse, AKeyLineWithoutBracketClosesTheOpenKey) {
  const auto keys = WineRegistryText::parse(
      "[Software\\\\Maker\\\\Games\\\\1]\n\"a\"=\"1\"\n[Software\\\\Maker\\\\Games\\\\2\n"
      "\"b\"=\"2\"\n",
      kGames);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].values, (std::map<std::string, std::string>{{"a", "1"}}));
}

TEST(WineRegistryTextParse, ValuesAreStoredUnderLowerCasedNamesLaterWins) {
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
  EXPECT_EQ(keys[0].value("PADDED"), "v");
  EXPECT_EQ(keys[0].value("missing"), std::nullopt);
}

TEST(WineRegistryTextParse, CarriageReturnLinesParseLikeLineFeedLines) {
  const std::string lf = "[Software\\\\Maker\\\\Games\\\\1]\n\"a\"=\"1\"\n\n\"b\"=\"2\"\n";
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(WineRegistryText::parse(lf, kGames), WineRegistryText::parse(crlf, kGames));
}

TEST(WineRegistryTextKey, BlankValueIsNone) {
  Key key{"Software\\Maker\\Games\\1234", {{"a", "   "}, {"b", "\t x \t"}}};
  EXPECT_EQ(key.value("a"), std::nullopt);
  EXPECT_EQ(key.value("B"), "x");
  EXPECT_EQ(key.name(), "1234");
  EXPECT_EQ((Key{"\\\\", {}}).name(), "\\\\");
}

struct ValueLineCase {
  std::string line;
  std::optional<std::pair<std::string, std::string>> expected;
};

void PrintTo(const ValueLineCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.line);
}

class WineRegistryValueLine : public ::testing::TestWithParam<ValueLineCase> {};

TEST_P(WineRegistryValueLine, Reads) {
  EXPECT_EQ(WineRegistryText::valueLine(GetParam().line), GetParam().expected);
}

using Pair = std::pair<std::string, std::string>;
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
  fs::create_symlink(dir_ / "bottle/system.reg", dir_ / "linked/system.reg");
  EXPECT_TRUE(WineRegistryText::keys(kGames, dir_ / "linked", "system.reg").empty());
  EXPECT_TRUE(WineRegistryText::keys(kGames, dir_ / "missing", "system.reg").empty());
}

TEST_F(WineRegistryFile, InvalidUTF8IsReplacedAndParsingGoesOn) {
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
  ASSERT_NE(desktop, user.end());
  EXPECT_EQ(desktop->value("DragFullWindows"), "0");
  // Binary and number values are no text.
  EXPECT_FALSE(desktop->values.contains("userpreferencesmask"));
  EXPECT_FALSE(desktop->values.contains("caretwidth"));
}

}  // namespace
}  // namespace ombrel
