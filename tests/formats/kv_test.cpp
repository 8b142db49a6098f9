#include "formats/kv.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace ombrel {
namespace {

KV str(std::string text) { return KV::string(std::move(text)); }
KV obj(KV::Entries entries) { return KV::object(std::move(entries)); }

struct ParseCase {
  const char* name;
  std::string input;
  std::optional<KV> expected;  // nullopt: unreadable
};

std::ostream& operator<<(std::ostream& out, const ParseCase& c) { return out << c.name; }

class KVParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(KVParse, ReadsOrRefuses) {
  const ParseCase& c = GetParam();
  const auto tree = KeyValues::parse(std::string_view(c.input));
  ASSERT_EQ(tree.has_value(), c.expected.has_value());
  if (tree) {
    EXPECT_EQ(*tree, *c.expected);
  }
}

// A tree that views the bytes it was read from reads exactly as one that copies them.
TEST_P(KVParse, ReadsTheSameFromHeldBytes) {
  const ParseCase& c = GetParam();
  const auto tree = KeyValues::parse(SharedBytes::copy(std::string_view(c.input)));
  ASSERT_EQ(tree.has_value(), c.expected.has_value());
  if (tree) {
    EXPECT_EQ(*tree, *c.expected);
  }
}

const std::string deep255 = [] {
  std::string text;
  for (int i = 0; i < 255; ++i) text += "k{";
  return text + std::string(255, '}');
}();
const std::string deep256 = "k{" + deep255 + "}";

KV nested255() {
  KV tree = obj({});
  for (int i = 0; i < 255; ++i) tree = obj({{"k", tree}});
  return tree;
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, KVParse,
    ::testing::Values(
        ParseCase{"Empty", "", obj({})},
        ParseCase{"OnlyWhitespaceAndComments", " \t\r\n\v\f// nothing\n// more", obj({})},
        ParseCase{"QuotedAndBareAlike", "\"a\" \"1\"\nb 2\n\"c\" 3 d \"4\"",
                  obj({{"a", str("1")}, {"b", str("2")}, {"c", str("3")}, {"d", str("4")}})},
        ParseCase{"ByteOrderMark", "\xEF\xBB\xBF\"a\" \"1\"", obj({{"a", str("1")}})},
        ParseCase{
            "NestedAndRepeated", "root { a 1 A 2 sub { x y } }",
            obj({{"root",
                  obj({{"a", str("1")}, {"A", str("2")}, {"sub", obj({{"x", str("y")}})}})}})},
        ParseCase{"Escapes", R"("k" "q\"b\\n\nt\tr\r")", obj({{"k", str("q\"b\\n\nt\tr\\r")}})},
        ParseCase{"QuotedSpansLines", "\"k\" \"one\ntwo\"", obj({{"k", str("one\ntwo")}})},
        ParseCase{"BareStopsAtQuoteAndBraces", "a\"b\"c{d e}",
                  obj({{"a", str("b")}, {"c", obj({{"d", str("e")}})}})},
        ParseCase{"BareKeepsSlashesAndBrackets", "path C:/x//y[1]#z",
                  obj({{"path", str("C:/x//y[1]#z")}})},
        ParseCase{"SingleSlashStartsBare", "/a /b", obj({{"/a", str("/b")}})},
        ParseCase{"ConditionAfterValue", "a 1 [$WIN32]\nb 2",
                  obj({{"a", str("1")}, {"b", str("2")}})},
        ParseCase{"ConditionBetweenKeyAndValue", "a [$OSX] 1", obj({{"a", str("1")}})},
        ParseCase{"ConditionWithoutClose", "a 1 [$WIN32", std::nullopt},
        ParseCase{"DirectiveQuotedArgument", "#include \"other.vdf\"\na 1", obj({{"a", str("1")}})},
        ParseCase{"DirectiveBareArgumentNextLine", "#base\nother.vdf\na 1", obj({{"a", str("1")}})},
        ParseCase{"DirectiveLast", "a 1\n#include", std::nullopt},
        ParseCase{"DirectiveBeforeBrace", "#include {", std::nullopt},
        ParseCase{"QuotedHashIsKey", "\"#include\" x", obj({{"#include", str("x")}})},
        ParseCase{"HashValueIsValue", "a #b", obj({{"a", str("#b")}})},
        ParseCase{"CommentAtEndWithoutLineBreak", "a 1 // end", obj({{"a", str("1")}})},
        ParseCase{"CommentRightAfterKey", "a // no value", std::nullopt},
        ParseCase{"KeyAtEnd", "a 1 b", std::nullopt},
        ParseCase{"KeyBeforeClose", "o { a }", std::nullopt},
        ParseCase{"BraceBeforeKey", "{ a 1 }", std::nullopt},
        ParseCase{"CloseTooMany", "a { } }", std::nullopt},
        ParseCase{"OpenAtEnd", "a { b 1", std::nullopt},
        ParseCase{"Unterminated", "a \"b", std::nullopt},
        ParseCase{"BackslashLast", "a \"b\\", std::nullopt},
        ParseCase{"MalformedUTF8Replaced", "a \"x\xFFy\xE2\x82\"",
                  obj({{"a", str("x\xEF\xBF\xBDy\xEF\xBF\xBD")}})},
        // Texts past eight bytes, with the quote, an escape or a stray byte in any place.
        ParseCase{"LongQuoted", "\"key\" \"abcdefghijklmnopqrstuvwxyz\"",
                  obj({{"key", str("abcdefghijklmnopqrstuvwxyz")}})},
        ParseCase{"LongQuotedEndsOnAWord", "\"k\" \"abcdefgh\"", obj({{"k", str("abcdefgh")}})},
        ParseCase{"LongEscapeAfterAWord", "\"k\" \"abcdefghijklmnop\\\"qr\"",
                  obj({{"k", str("abcdefghijklmnop\"qr")}})},
        ParseCase{"LongEscapedBackslashBeforeQuote", "\"k\" \"abcdefghij\\\\\" b c",
                  obj({{"k", str("abcdefghij\\")}, {"b", str("c")}})},
        ParseCase{"LongMalformedUTF8Replaced", "\"k\" \"abcdefg\xFFhijklmnopq\"",
                  obj({{"k", str("abcdefg\xEF\xBF\xBDhijklmnopq")}})},
        ParseCase{"LongUTF8Kept", "\"k\" \"Spieler \xC3\xBC und mehr Text\"",
                  obj({{"k", str("Spieler \xC3\xBC und mehr Text")}})},
        ParseCase{"LongBareMalformedUTF8Replaced", "k abcdefghij\xFFklm",
                  obj({{"k", str("abcdefghij\xEF\xBF\xBDklm")}})},
        ParseCase{"LongUnterminated", "\"k\" \"abcdefghijklmnopqrstuvwxyz", std::nullopt},
        ParseCase{"Nesting255", deep255, nested255()},
        ParseCase{"Nesting256", deep256, std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(KV, LookupIgnoresCaseAndTakesFirst) {
  const auto tree = KeyValues::parse(std::string_view("Common { Name first name second }"));
  ASSERT_TRUE(tree);
  const KV* name = tree->lookup({"COMMON", "NAME"});
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->stringValue(), "first");
  const auto both = tree->lookup({"common"})->values("NAME");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[1]->stringValue(), "second");

  EXPECT_EQ(tree->lookup(std::initializer_list<std::string_view>{}), &*tree);
  EXPECT_EQ(tree->lookup({"common", "name", "deeper"}), nullptr);
  EXPECT_EQ(tree->lookup({"missing"}), nullptr);
  EXPECT_FALSE(tree->lookup({"common"})->stringValue());
  EXPECT_TRUE(name->entries().empty());
  EXPECT_TRUE(name->values("x").empty());
}

TEST(KV, LookupFoldsBeyondASCII) {
  const auto tree = KeyValues::parse(std::string_view("\"ÉTÉ\" 1 \"Straße\" 2"));
  ASSERT_TRUE(tree);
  EXPECT_NE(tree->lookup({"été"}), nullptr);
  EXPECT_NE(tree->lookup({"e\xCC\x81t\xC3\xA9"}), nullptr);  // decomposed é
  EXPECT_NE(tree->lookup({"STRASSE"}), nullptr);
}

TEST(KV, EqualityIsCanonicalAndCaseSensitiveOnKeys) {
  EXPECT_EQ(obj({{"k", str("\xC3\xA9")}}), obj({{"k", str("e\xCC\x81")}}));
  EXPECT_NE(obj({{"k", str("1")}}), obj({{"K", str("1")}}));
  EXPECT_NE(obj({{"k", str("1")}}), str("1"));
  EXPECT_NE(obj({{"a", str("1")}, {"b", str("2")}}), obj({{"b", str("2")}, {"a", str("1")}}));
}

// Trees share their bytes between copies; each copy, and each subtree copied out, keeps them
// alive after the tree it came from and the text it was read from are gone.
TEST(KV, CopiesOutliveTheirTreeAndInput) {
  KV sub;
  KV moved;
  std::optional<KV> built;
  {
    std::string text = "root { name \"x\xFFy\" sub { a 1 } empty { } }";
    auto tree = KeyValues::parse(std::string_view(text));
    ASSERT_TRUE(tree);
    sub = *tree->lookup({"root", "sub"});
    built = KV::object({{"k", *tree->lookup({"root"})}, {"s", KV::string(std::string(40, 'z'))}});
    KV whole = *tree;
    moved = std::move(whole);
    EXPECT_EQ(whole, obj({}));  // a moved-from tree is left an empty object
    text.assign(text.size(), '#');
  }
  EXPECT_EQ(sub, obj({{"a", str("1")}}));
  EXPECT_EQ(built->lookup({"k", "name"})->stringValue(), "x\uFFFDy");
  EXPECT_EQ(built->lookup({"s"})->text(), std::string(40, 'z'));
  EXPECT_EQ(built->lookup({"k", "empty"})->entries().size(), 0u);
  EXPECT_EQ(moved.lookup({"root", "sub", "a"})->intValue(), 1);
  KV& alias = moved;
  moved = alias;
  EXPECT_EQ(moved.entries().size(), 1u);
  EXPECT_EQ(std::string(moved.entries()[0].key), "root");
  // A tree given one of its own subtrees keeps that subtree's bytes.
  moved = *moved.lookup({"root"});
  moved = *moved.lookup({"sub"});
  EXPECT_EQ(moved, obj({{"a", str("1")}}));
}

// Texts that need no unescaping view the held bytes, which the tree keeps alive.
TEST(KV, TreesOfHeldBytesViewThemAndKeepThem) {
  std::optional<KV> tree;
  const std::uint8_t* first = nullptr;
  const std::uint8_t* last = nullptr;
  {
    SharedBytes bytes = SharedBytes::copy(std::string_view(
        "root { plain \"value\" escaped \"a\\\"b\" bad \"x\xFFy\" utf \"\xC3\xBC\" }"));
    first = bytes.begin();
    last = bytes.end();
    tree = KeyValues::parse(std::move(bytes));
  }
  ASSERT_TRUE(tree);
  const auto inside = [&](std::string_view text) {
    const auto* at = reinterpret_cast<const std::uint8_t*>(text.data());
    return at >= first && at + text.size() <= last;
  };
  const KV& root = *tree->lookup({"root"});
  EXPECT_TRUE(inside(root.entries()[0].key));
  EXPECT_TRUE(inside(*root.lookup({"plain"})->text()));
  EXPECT_TRUE(inside(*root.lookup({"utf"})->text()));
  EXPECT_FALSE(inside(*root.lookup({"escaped"})->text()));
  EXPECT_FALSE(inside(*root.lookup({"bad"})->text()));
  EXPECT_EQ(root.lookup({"plain"})->text(), "value");
  EXPECT_EQ(root.lookup({"escaped"})->text(), "a\"b");
  EXPECT_EQ(root.lookup({"bad"})->text(), "x\uFFFDy");
  // A value copied out of the tree keeps the bytes after the tree is gone.
  KV plain = *root.lookup({"plain"});
  tree.reset();
  EXPECT_EQ(plain.text(), "value");
}

// Big files: a tree far larger than its text (tiny pairs) grows past its first room, and
// texts of every size read back whole, in both forms, with a value kept past the tree.
TEST(KV, BigTreesReadWholeAndGrowPastTheirFirstRoom) {
  struct Case {
    const char* name;
    int pairs;
    std::string value;  // as written in the file
    std::string text;   // as read
  };
  const Case cases[] = {
      {"many tiny pairs", 600000, "1", "1"},
      {"long escaped texts", 3000, std::string(1000, 'v') + "\\\"q", std::string(1000, 'v') + "\"q"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "root {\n";
    for (int i = 0; i < c.pairs; ++i) text += "k" + std::to_string(i) + " \"" + c.value + "\"\n";
    text += "last { x y }\n}\n";
    for (const bool held : {false, true}) {
      SCOPED_TRACE(held ? "held bytes" : "plain string");
      std::optional<KV> tree = held ? KeyValues::parse(SharedBytes::copy(std::string_view(text)))
                                    : KeyValues::parse(std::string_view(text));
      ASSERT_TRUE(tree);
      const KV& root = *tree->lookup({"root"});
      ASSERT_EQ(root.entries().size(), static_cast<std::size_t>(c.pairs) + 1);
      for (const int i : {0, c.pairs / 2, c.pairs - 1}) {
        const std::string key = "k" + std::to_string(i);
        EXPECT_EQ(std::string(root.entries()[static_cast<std::size_t>(i)].key), key);
        EXPECT_EQ(root.entries()[static_cast<std::size_t>(i)].value.text(), c.text);
      }
      KV kept = *root.lookup({"last"});
      tree.reset();
      EXPECT_EQ(kept, obj({{"x", str("y")}}));
    }
  }
}

// Runs of every whitespace byte of every length split tokens; the bytes beside the range and
// non-ASCII bytes whose low bits look like whitespace stay inside a bare token.
TEST(KV, WhitespaceRunsOfEveryLengthSplitTokens) {
  for (const char space : {' ', '\t', '\n', '\v', '\f', '\r'}) {
    for (std::size_t length = 1; length <= 20; ++length) {
      const std::string run(length, space);
      const std::string text = run + "key" + run + "\"v\"" + run + "sub" + run + "{" + run +
                               "a" + run + "b" + run + "}" + run;
      SCOPED_TRACE(::testing::Message() << int(space) << " x" << length);
      EXPECT_EQ(KeyValues::parse(std::string_view(text)),
                obj({{"key", str("v")}, {"sub", obj({{"a", str("b")}})}}));
    }
  }
  for (const char inside : {'\x08', '\x0E', '\x1F', '\x21'}) {
    const std::string word = std::string("ab") + inside + "cdefghij";
    EXPECT_EQ(KeyValues::parse(std::string_view("k\t\t" + word + "\n")), obj({{"k", str(word)}}));
  }
  // 0x89 and 0xA0 are not whitespace (and not UTF-8 alone: each reads as a replacement).
  EXPECT_EQ(KeyValues::parse(std::string_view("k\t\tab\x89\xA0" "cdefghij\n")),
            obj({{"k", str("ab\uFFFD\uFFFDcdefghij")}}));
}

// A chain of trees each built around the previous one frees without deep recursion.
TEST(KV, LongChainOfBuiltTreesFrees) {
  KV tree = obj({});
  for (int i = 0; i < 100000; ++i) tree = obj({{"k", std::move(tree)}});
  EXPECT_TRUE(tree.lookup({"k", "k", "k"}));
}

TEST(KV, IntValue) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {"42", 42},
      {" 42", 42},
      {"42\t", 42},
      {"+42", 42},
      {"-42", -42},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"4 2", std::nullopt},
      {"0x2A", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"+-4", std::nullopt},
      {"42\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(str(c.text).intValue(), c.expected) << c.text;
  EXPECT_FALSE(obj({}).intValue());
}

TEST(KeyValues, QuotedReadsBack) {
  const std::string texts[] = {
      "plain", "line\nand\ttab", "C:\\Games\\x.exe", "say \"hi\"", "-novid \"+exec autoexec.cfg\"",
      "",      "end\\"};
  for (const std::string& text : texts) {
    const std::string written = "k " + KeyValues::quoted(text);
    const auto tree = KeyValues::parse(std::string_view(written));
    ASSERT_TRUE(tree) << written;
    EXPECT_EQ(tree->lookup({"k"})->stringValue(), text) << written;
  }
  EXPECT_EQ(KeyValues::quoted("a\r\nb\rc"), "\"a\\nb\\nc\"");
}

// A localconfig-style file: the writer replaces a game's launch options in place.
const std::string localconfig =
    "\xEF\xBB\xBF\"UserLocalConfigStore\"\n{\n"
    "\t\"Software\"\n\t{\n\t\t\"Valve\"\n\t\t{\n\t\t\t\"Steam\"\n\t\t\t{\n"
    "\t\t\t\t\"apps\"\n\t\t\t\t{\n"
    "\t\t\t\t\t\"10\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"LastPlayed\"\t\t\"1700000000\"\n\t\t\t\t\t}\n"
    "\t\t\t\t\t\"570\"\n\t\t\t\t\t{\n"
    "\t\t\t\t\t\t\"LaunchOptions\"\t\t\"-novid\"\n"
    "\t\t\t\t\t\t\"LaunchOptions\"\t\t\"second\"\n"
    "\t\t\t\t\t}\n"
    "\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n";

std::string replaced(const std::string& text, KeyValues::Range range, const std::string& with) {
  return text.substr(0, range.start) + with + text.substr(range.end);
}

TEST(KeyValues, PlaceRewritesLaunchOptionsInPlace) {
  const std::vector<std::string> path = {
      "UserLocalConfigStore", "software", "valve", "steam", "apps", "570", "launchoptions"};
  const auto place = KeyValues::place(path, localconfig);
  ASSERT_TRUE(place);
  const auto* value = std::get_if<KeyValues::Place::String>(&place->where);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(localconfig.substr(value->range.start, value->range.end - value->range.start),
            "\"-novid\"");

  const std::string edited =
      replaced(localconfig, value->range, KeyValues::quoted("PROTON_LOG=1 %command% \"x\""));
  const auto tree = KeyValues::parse(std::string_view(edited));
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->lookup(std::span<const std::string>(path))->stringValue(),
            "PROTON_LOG=1 %command% \"x\"");
  // Everything outside the value is untouched, the second spelling included.
  const auto before = KeyValues::parse(std::string_view(localconfig));
  ASSERT_TRUE(before);
  EXPECT_EQ(*tree->lookup({"UserLocalConfigStore", "Software", "Valve", "Steam", "apps", "10"}),
            *before->lookup({"UserLocalConfigStore", "Software", "Valve", "Steam", "apps", "10"}));
  EXPECT_EQ(tree->lookup({"UserLocalConfigStore", "Software", "Valve", "Steam", "apps", "570"})
                ->values("LaunchOptions")[1]
                ->stringValue(),
            "second");
}

TEST(KeyValues, PlaceOfObjectAddsALine) {
  const std::vector<std::string> path = {
      "UserLocalConfigStore", "Software", "Valve", "Steam", "apps", "10"};
  const auto place = KeyValues::place(path, localconfig);
  ASSERT_TRUE(place);
  const auto* inside = std::get_if<KeyValues::Place::Object>(&place->where);
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(inside->depth, 5);
  EXPECT_EQ(localconfig[inside->inside.start - 1], '{');
  EXPECT_EQ(localconfig[inside->inside.end], '}');

  const std::string line = "\t\"LaunchOptions\"\t\t" + KeyValues::quoted("-windowed") + "\n";
  const std::string edited = replaced(localconfig, {inside->inside.end, inside->inside.end}, line);
  const auto tree = KeyValues::parse(std::string_view(edited));
  ASSERT_TRUE(tree);
  const KV* app = tree->lookup(std::span<const std::string>(path));
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->lookup({"LastPlayed"})->stringValue(), "1700000000");
  EXPECT_EQ(app->lookup({"launchoptions"})->stringValue(), "-windowed");
}

TEST(KeyValues, PlaceCases) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> path;
    std::optional<KeyValues::Place> expected;
  };
  using P = KeyValues::Place;
  const Case cases[] = {
      {"BareValue", "a 1 b 22", {"B"}, P{P::String{{6, 8}}}},
      {"QuotedValue", "\"a\" \"x y\"", {"a"}, P{P::String{{4, 9}}}},
      {"OffsetsCountMark",
       "\xEF\xBB\xBF"
       "a 1",
       {"a"},
       P{P::String{{5, 6}}}},
      {"FirstOfRepeatedObjectOnly", "o { x 1 } o { y 2 }", {"o", "y"}, std::nullopt},
      {"FirstOfRepeatedValue", "a 1 a 2", {"a"}, P{P::String{{2, 3}}}},
      {"StringCannotBeEntered", "a 1 b { c 2 }", {"a", "c"}, std::nullopt},
      {"TopLevelObject", "o { x 1 }", {"o"}, P{P::Object{{3, 8}, 0}}},
      {"SameNameOffPath", "p { q 1 } o { q 2 }", {"o", "q"}, P{P::String{{16, 17}}}},
      {"EmptyPath", "a 1", {}, std::nullopt},
      {"Missing", "a 1", {"b"}, std::nullopt},
      {"DirectiveSkipped", "#include \"x\" a 1", {"a"}, P{P::String{{15, 16}}}},
      {"ConditionSkipped", "a [$X] 1", {"a"}, P{P::String{{7, 8}}}},
      {"StrayClose", "} a 1", {"a"}, std::nullopt},
      {"BraceAtKey", "{ a 1 }", {"a"}, std::nullopt},
      {"KeyWithoutValue", "b", {"a"}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyValues::place(c.path, c.input), c.expected) << c.name;
  }
}

TEST(KeyValues, ReadFile) {
  testing::TempDir dir;
  testing::writeFile(dir / "a.acf", "\"AppState\" { \"appid\" \"8930\" }");
  const auto tree = KeyValues::read(dir / "a.acf");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->lookup({"appstate", "APPID"})->intValue(), 8930);
  EXPECT_FALSE(KeyValues::read(dir / "missing.acf"));
  EXPECT_FALSE(KeyValues::read(dir.path()));
}

// Every text file of the folder reads; the binary ones (zero bytes inside) are skipped.
TEST(KeyValues, EverySampleTextFileReads) {
  const auto fixtures = testing::sharedFixturesDir();
  if (!fixtures) GTEST_SKIP() << "shared sample files are absent";
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(*fixtures / "steam")) {
    const std::string bytes = testing::readFile(entry.path());
    if (bytes.find('\0') != std::string::npos) continue;
    const auto tree = KeyValues::parse(std::string_view(bytes));
    ASSERT_TRUE(tree) << entry.path();
    EXPECT_EQ(tree->entries().size(), 1u) << entry.path();
    ++read;
  }
  EXPECT_GE(read, 10);
}

TEST(KeyValues, SampleFiles) {
  const auto fixtures = testing::sharedFixturesDir();
  if (!fixtures) GTEST_SKIP() << "shared sample files are absent";
  const auto steam = *fixtures / "steam";
  struct Expect {
    const char* file;
    std::vector<std::string> path;
    const char* value;
  };
  const Expect expectations[] = {
      {"gamefinder_appmanifest_8930.acf", {"AppState", "appid"}, "8930"},
      {"steamlocate_appmanifest_230410.acf", {"appstate", "installdir"}, "Warframe"},
      {"steamlocate_appmanifest_599140.acf", {"AppState", "StateFlags"}, "6"},
      {"gamefinder_libraryfolders-old.vdf", {"LibraryFolders", "1"}, nullptr},
      {"gamefinder_libraryfolders-new.vdf", {"libraryfolders", "2", "path"}, "E:\\SteamLibrary"},
      {"vdfrs_libraryfolders.vdf", {"libraryfolders", "0", "path"}, nullptr},
      {"vdfrs_app_manifest.vdf", {"AppState", "appid"}, "896660"},
      {"vdfrs_app_info.vdf", {"896660", "common", "name"}, nullptr},
      {"steamlocate_libraryfolder.vdf", {"libraryfolder", "contentid"}, nullptr},
      {"mexus_localconfig.vdf", {"UserLocalConfigStore"}, nullptr},
  };
  for (const Expect& e : expectations) {
    SCOPED_TRACE(e.file);
    const auto tree = KeyValues::read(steam / e.file);
    ASSERT_TRUE(tree);
    const KV* found = tree->lookup(std::span<const std::string>(e.path));
    ASSERT_NE(found, nullptr);
    if (e.value) {
      EXPECT_EQ(found->stringValue(), e.value);
    }
    // Locating the first value of the file finds the token the tree holds.
    const std::string bytes = testing::readFile(steam / e.file);
    const auto place = KeyValues::place(e.path, bytes);
    ASSERT_TRUE(place);
    if (const auto* value = std::get_if<KeyValues::Place::String>(&place->where)) {
      const std::string token =
          bytes.substr(value->range.start, value->range.end - value->range.start);
      const auto reread = KeyValues::parse(std::string_view("k " + token));
      ASSERT_TRUE(reread);
      EXPECT_EQ(*reread->lookup({"k"}), *found);
    }
  }
}

}  // namespace
}  // namespace ombrel
