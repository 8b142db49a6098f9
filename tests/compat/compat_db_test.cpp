/*
 * Checks the compatibility database: reading it from JSON, finding an entry by app id or title,
 * and the numbers derived from its revision. Reading is strict about the frame, which must hold
 * one list named games, and lenient inside it, where a bad field or item is dropped and the rest
 * kept. Look-ups go by id first and then by a normalised title, so the tests for title keys and
 * for look-ups rest on the same folding rules. Safety entries come from a second, stricter reader
 * and can be missing while the games load.
 */
#include "compat/compat_db.h"

#include <gtest/gtest.h>

#include "compat/catalog_feed.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

using Verdict = CompatDB::Verdict;

// games is the list's own text; extra is put right after it and so has to start with a comma.
std::optional<CompatDB> parse(const std::string& games, const std::string& extra = "") {
  return CompatDB::fromData(R"({"revision":2026010500,"games":)" + games + extra + "}");
}

CompatDB::Entry only(const std::string& game) {
  std::optional<CompatDB> db = parse("[" + game + "]");
  EXPECT_TRUE(db);
  EXPECT_EQ(db->entries.size(), 1u) << game;
  return db && !db->entries.empty() ? db->entries.front() : CompatDB::Entry{};
}

// An empty list is enough, and the revision is then 0. Naming games twice is refused as well,
// rather than letting the first or last one win.
TEST(CompatDB, RefusesFilesWithoutAGameList) {
  for (const char* data : {"", "[]", "{}", R"({"games":{}})", R"({"games":"x"})", "{\"games\":[",
                           R"({"games":[],"games":[]})"}) {
    EXPECT_EQ(CompatDB::fromData(data), std::nullopt) << data;
  }
  std::optional<CompatDB> none = CompatDB::fromData(R"({"games":[]})");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->entries.empty());
  EXPECT_EQ(none->revision, 0);
}

TEST(CompatDB, ReadsEachFieldLeniently) {
  struct Case {
    const char* what;
    std::string game;
    CompatDB::Entry expected;
  };
  // A field of the wrong kind counts as absent and the entry stays: the id "620" as text gives
  // none, while 620.9 is cut to 620. An empty hold, an unknown verdict word and anti-cheats that
  // are no text are left out in the same way.
  const std::vector<Case> cases = {
      {"every field",
       R"({"steamAppID":620,"title":"Portal 2","antiCheats":["VAC"],"verdict":"onlineMayFail",)"
       R"("reason":"Online co-op may fail.","checked":"2026-01-02","hold":"online","x":1})",
       {620,
        "Portal 2",
        {AntiCheat::vac()},
        Verdict::onlineMayFail,
        "Online co-op may fail.",
        "2026-01-02",
        "online"}},
      {"an id written as text",
       R"({"steamAppID":"620","title":"T"})",
       {std::nullopt, "T", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"an id with a fraction",
       R"({"steamAppID":620.9})",
       {620, "", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"a title of another kind",
       R"({"steamAppID":1,"title":5})",
       {1, "", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"anti-cheats of mixed kinds",
       R"({"title":"T","antiCheats":["",7,"BattlEye",null]})",
       {std::nullopt,
        "T",
        {AntiCheat::battlEye()},
        std::nullopt,
        std::nullopt,
        std::nullopt,
        std::nullopt}},
      {"anti-cheats that are no list",
       R"({"title":"T","antiCheats":"BattlEye"})",
       {std::nullopt, "T", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"an unknown verdict",
       R"({"title":"T","verdict":"WontRun"})",
       {std::nullopt, "T", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"an empty hold",
       R"({"title":"T","hold":""})",
       {std::nullopt, "T", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"a reason of another kind",
       R"({"title":"T","reason":false,"checked":3})",
       {std::nullopt, "T", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(only(c.game), c.expected) << c.what;
}

TEST(CompatDB, SkipsWhatIsNoGame) {
  // Only the last item survives: an entry needs a title or a numeric id, and "5" as text is no id.
  std::optional<CompatDB> db = parse(
      R"([1,"x",null,{"title":""},{"title":"","steamAppID":"5"},{"title":"","steamAppID":7}])");
  ASSERT_TRUE(db);
  ASSERT_EQ(db->entries.size(), 1u);
  // An entry without a title is found by its id alone.
  EXPECT_TRUE(db->entry(7, std::nullopt));
  // An empty title finds nothing, although entry 7 has one.
  EXPECT_FALSE(db->entry(std::nullopt, ""));
}

TEST(CompatDB, EveryVerdictHasItsRawValue) {
  auto all = allCases<Verdict>();
  // In the order of the enum, since the loop pairs both lists by index; a new verdict needs its
  // word at the same place.
  const std::vector<std::string> names = {"notYet",        "wontRun",        "singlePlayerOnly",
                                          "onlineMayFail", "publisherBlock", "hasMacVersion"};
  ASSERT_EQ(all.size(), names.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(rawValue(all[i]), names[i]);
    EXPECT_EQ(only(R"({"title":"T","verdict":")" + names[i] + "\"}").verdict, all[i]);
  }
}

TEST(CompatDB, RevisionAndScannerVersion) {
  // The scanner version is 400000000 plus the revision without its leading 2000000000: 2026010500
  // leaves 26010500 and gives 426010500. The short and negative revisions here are added as they
  // are, so -5 gives 399999995.
  EXPECT_EQ(CompatDB::empty().scannerVersion(), 400000000);
  EXPECT_EQ(CompatDB::fromData(R"({"games":[]})")->scannerVersion(), 400000000);
  EXPECT_EQ(CompatDB::fromData(R"({"revision":"7","games":[]})")->revision, 0);
  EXPECT_EQ(CompatDB::fromData(R"({"revision":2026010500.7,"games":[]})")->revision, 2026010500);
  EXPECT_EQ(CompatDB::fromData(R"({"revision":2026010500,"games":[]})")->scannerVersion(),
            426010500);
  EXPECT_EQ(CompatDB(-5, {}).scannerVersion(), 399999995);
  EXPECT_EQ(CompatDB(123, {}).scannerVersion(), 400000123);
}

TEST(CompatDB, FirstEntryOfAnIdOrTitleWins) {
  // The last two titles both fold to helloworld, so the earlier one is found.
  std::optional<CompatDB> db = parse(R"([
    {"steamAppID":10,"title":"First","reason":"a"},
    {"steamAppID":10,"title":"Second","reason":"b"},
    {"title":"Héllo World™","reason":"c"},
    {"title":"hello, world","reason":"d"}])");
  ASSERT_TRUE(db);
  EXPECT_EQ(db->entry(10, std::nullopt)->reason, "a");
  EXPECT_EQ(db->entry(std::nullopt, "HELLO WORLD")->reason, "c");
  // The second entry is still found by its own title.
  EXPECT_EQ(db->entry(std::nullopt, "second")->reason, "b");
}

TEST(CompatDB, LooksUpByIdThenByTitle) {
  std::optional<CompatDB> db = parse(R"([
    {"steamAppID":10,"title":"Alpha"},
    {"title":"Beta"}])");
  ASSERT_TRUE(db);
  struct Case {
    std::optional<std::int64_t> id;
    std::optional<std::string> title;
    std::optional<std::string> found;
  };
  // An id that matches decides alone, whatever the title. A title match counts if its entry has no
  // id or no id was asked for; "™!?" folds to nothing and so matches nothing.
  const std::vector<Case> cases = {
      {10, std::nullopt, "Alpha"},
      {10, "Beta", "Alpha"},
      {99, "Beta", "Beta"},         // an entry without an id is found by title
      {99, "Alpha", std::nullopt},  // its title's entry belongs to another app
      {std::nullopt, "alpha", "Alpha"},
      {99, std::nullopt, std::nullopt},
      {std::nullopt, "™!?", std::nullopt},
      {std::nullopt, "Gamma", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<CompatDB::Entry> entry =
        db->entry(c.id, c.title ? std::optional<std::string_view>(*c.title) : std::nullopt);
    EXPECT_EQ(entry ? std::optional(entry->title) : std::nullopt, c.found)
        << (c.title ? *c.title : "-");
  }
}

TEST(CompatDB, NormalisedTitles) {
  struct Case {
    std::string title;
    std::string key;
  };
  // Letters lose case, accents and width, ß and ſ become ss and s, and whatever is not a Latin
  // letter or digit then goes. Different titles can share a key: "Final Fantasy Ⅻ" gives the same
  // one as "Final Fantasy" would. A title such as "魔法" has an empty key and can't be found by
  // title.
  const std::vector<Case> cases = {
      {"Half-Life 2", "halflife2"},
      {"HALF-LIFE® 2", "halflife2"},
      {"Pokémon™ Légendes", "pokemonlegendes"},
      {"ＦＩＮＡＬ　ＦＡＮＴＡＳＹ　７", "finalfantasy7"},
      {"Tom Clancy’s The Division©", "tomclancysthedivision"},
      {"Straße", "strasse"},
      {"!!! ... ™ ®", ""},
      {"", ""},
      {"魔法", ""},
      // Only case, accents and width fold: other compatibility forms are no letters.
      {"Half-Life²", "halflife"},
      {"ﬁnal", "nal"},
      {"Ⅻ", ""},
      {"Maſs", "mass"},
      {"Final Fantasy Ⅻ", "finalfantasy"},
      {"ＡＢＣ１２３", "abc123"},
      {"ｶﾀｶﾅ abc", "abc"},
      {"ÉCOLE Noël", "ecolenoel"},
      // Plain ASCII keeps its letters, lower-cased, and its digits, and nothing else.
      {" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
       "abcdefghijklmnopqrstuvwxyz{|}~\t\x01\x7f",
       "0123456789abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"},
  };
  for (const Case& c : cases) EXPECT_EQ(CompatDB::normalizedTitle(c.title), c.key) << c.title;
}

TEST(CompatDB, SafetyEntriesComeOnlyFromTheStrictReader) {
  std::optional<CompatDB> db =
      parse(R"([{"title":"T"}])", R"(,"safety":[{"id":"a","revision":1},3,"x",{"id":"b"}])");
  ASSERT_TRUE(db);
  ASSERT_EQ(db->safety.size(), 2u);
  EXPECT_EQ(*db->safety[1].member("id")->stringValue(), "b");

  // Nested past the strict reader's limit: the games load, the safety entries don't.
  std::string deep = std::string(12, '[') + std::string(12, ']');
  db = parse(R"([{"title":"T","deep":)" + deep + "}]", R"(,"safety":[{"id":"a"}])");
  ASSERT_TRUE(db);
  EXPECT_EQ(db->entries.size(), 1u);
  EXPECT_TRUE(db->safety.empty());

  // Far deeper input is damaged input.
  EXPECT_FALSE(parse("[" + std::string(300, '[') + std::string(300, ']') + "]"));
}

TEST(CompatDB, IndexesAreBuiltForMadeDatabases) {
  // The constructor fills both indexes. One entry has no id, so bySteamID holds one and byTitle
  // two; look-ups fold the title asked for as well.
  CompatDB db(3, {CompatDB::Entry{.steamAppID = 5, .title = "Five"},
                  CompatDB::Entry{.steamAppID = std::nullopt, .title = "Six"}});
  EXPECT_TRUE(db.safety.empty());
  EXPECT_EQ(db.bySteamID.size(), 1u);
  EXPECT_EQ(db.byTitle.size(), 2u);
  EXPECT_EQ(db.entry(std::nullopt, "SIX")->title, "Six");
}

TEST(CompatDB, LoadsTheAppsOwnCopy) {
  std::optional<CompatDB> db =
      CompatDB::load(testing::sourceDir() / "resources" / "compat-db.json");
  ASSERT_TRUE(db);
  EXPECT_FALSE(db->entries.empty());
  EXPECT_GT(db->revision, 0);
  EXPECT_EQ(CompatDB::load(testing::sourceDir() / "resources" / "missing.json"), std::nullopt);
  // The stand-in feed holds no copy of its own, so the app's is in force.
  EXPECT_EQ(*CompatDB::current(), CompatDB::bundled());
  // Every look-up shares the one value instead of copying the database.
  EXPECT_EQ(CompatDB::current().get(), CompatDB::current().get());
  // Same address, not just equal contents: with nothing in the feed, current() must hand out the
  // bundled object itself.
  EXPECT_EQ(CompatDB::current().get(), &CompatDB::bundled());
}

}  // namespace
}  // namespace ombrel
