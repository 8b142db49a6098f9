/*
 * Checks the search that leads from typed text to games. The text is first parsed into a query:
 * empty, an app id, a name or a link that can't be used. An index built from the tuning catalog,
 * the compatibility list and the player's library then answers it, by id where there is one and
 * otherwise by normalized names, with a near search for misspellings. Entries are merged while the
 * index is built, so the order of the sources decides which one a game appears under. The tests go
 * from the text functions to the building of the index and then to ranking, limits and equality.
 */
#include "compat/game_check.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

using GameCheck::Entry;
using GameCheck::Index;
using GameCheck::Match;
using GameCheck::Query;
using Kind = GameCheck::Match::Kind;

// The order of the ids matters: the index uses the first as the entry's own id and the others only
// to recognize duplicates.
TuningProfile profile(std::string id, std::string title, std::vector<std::int64_t> ids = {},
                      std::vector<std::string> terms = {}) {
  TuningProfile p;
  p.id = std::move(id);
  p.title = std::move(title);
  p.match.steamAppIDs = std::move(ids);
  p.searchTerms = std::move(terms);
  return p;
}

CompatDB::Entry listed(std::string title, std::optional<std::int64_t> id = std::nullopt) {
  CompatDB::Entry e;
  e.title = std::move(title);
  e.steamAppID = id;
  return e;
}

GameItem libraryGame(std::string id, std::string title, GameItem::Support support,
                     std::optional<std::int64_t> steamID = std::nullopt, bool inLibrary = true) {
  GameItem g;
  g.id = std::move(id);
  g.title = std::move(title);
  g.support = std::move(support);
  g.steamAppID = steamID;
  g.inLibrary = inLibrary;
  return g;
}

// A label from a scan, as opposed to the tuned and supported states. The index copies only this
// form of support onto its entries.
const GameItem::Compat kScanned{"Likely to run · DirectX 11", "Its graphics are DirectX 11.",
                                false};

// Keeps the order of the matches, so comparing the result also checks the ranking.
std::vector<std::string> titles(const GameCheck::Found& found) {
  std::vector<std::string> out;
  for (const auto& m : found.matches) out.push_back(m.entry.title);
  return out;
}

TEST(GameCheckParse, TypedTexts) {
  struct Case {
    const char* text;
    Query expected;
  };
  const Case cases[] = {
      {"", Query::makeEmpty()},
      {"  \n\t ", Query::makeEmpty()},
      {"570", Query::makeAppID(570)},
      {" 570\n", Query::makeAppID(570)},
      {"0", Query::makeName("0")},
      {"000", Query::makeName("000")},
      {"007", Query::makeAppID(7)},
      {"123456789", Query::makeAppID(123456789)},
      {"1234567890", Query::makeName("1234567890")},
      {"1,091,500", Query::makeAppID(1091500)},
      {"1 091 500", Query::makeAppID(1091500)},
      {"1\u00A0091\u202F500", Query::makeAppID(1091500)},
      {"1\u2009091", Query::makeAppID(1091)},
      {"1,091,5000", Query::makeName("1,091,5000")},
      {"12-345", Query::makeName("12-345")},
      {"1,000,000,000", Query::makeName("1,000,000,000")},
      {"Portal 2", Query::makeName("Portal 2")},
      {"  Pokémon  ", Query::makeName("Pokémon")},
      {"https://store.steampowered.com/app/1091500/Cyberpunk_2077/", Query::makeAppID(1091500)},
      {"STORE.STEAMPOWERED.COM/APP/570", Query::makeAppID(570)},
      {"https://store.steampowered.com/agecheck/app/271590/", Query::makeAppID(271590)},
      {"https://steamcommunity.com/app/620/discussions/", Query::makeAppID(620)},
      {"https://steamdb.info/app/730/", Query::makeAppID(730)},
      {"https://s.team/a/570", Query::makeAppID(570)},
      {"s.team/a/570", Query::makeAppID(570)},
      {"steam://run/570", Query::makeAppID(570)},
      {"steam://rungameid/570", Query::makeAppID(570)},
      {"steam://nav/games/details/570", Query::makeAppID(570)},
      {"steam://open/570", Query::makeOtherLink()},
      {"https://store.steampowered.com/app/1234567890/", Query::makeOtherLink()},
      {"https://store.steampowered.com/app/0/", Query::makeOtherLink()},
      {"www.example.com/game", Query::makeOtherLink()},
      {"https://example.com/app/570", Query::makeOtherLink()},
      {"https://store.steampowered.com/", Query::makeOtherLink()},
  };
  for (const Case& c : cases) {
    // The quotes make blanks and line breaks around a failing text visible.
    EXPECT_EQ(GameCheck::parse(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(GameCheckParse, AppIDFromLinks) {
  struct Case {
    const char* link;
    std::optional<std::int64_t> expected;
  };
  // The id ends at the first character that isn't a digit, so "12345678x" gives 12345678. Web
  // links may stand inside other text, but the host must start at a boundary: "evil.s.team" passes
  // and "xs.team" doesn't. Unlike parse, this function doesn't trim its input.
  const Case cases[] = {
      {"https://store.steampowered.com/app/570", 570},
      {"see store.steampowered.com/app/12345678x", 12345678},
      {"https://store.steampowered.com/app/000", std::nullopt},
      {"https://evil.s.team/a/5", 5},
      {"xs.team/a/5", std::nullopt},
      {" steam://run/570", std::nullopt},  // the steam:// form must start the text
      {"steam://install/10", 10},
      {"steam://launch/10", 10},
      {"steam://store/10", 10},
      {"no link", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(GameCheck::appID(c.link), c.expected) << c.link;
}

TEST(GameCheckNormalize, Names) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"Tom Clancy’s Rainbow Six® Siege", "tom clancys rainbow six siege"},
      {"Final Fantasy VII", "final fantasy 7"},
      {"Half-Life 2: Episode Two", "half life 2 episode two"},
      {"Pokémon", "pokemon"},
      {"Ratchet & Clank", "ratchet and clank"},
      {"™", ""},
      {"™®©℠", ""},
      {"ﬁnal", "final"},
      {"Baldur's Gate 3", "baldurs gate 3"},
      {"Mr. `Driller`", "mr driller"},
      {"Grand Theft Auto V", "grand theft auto 5"},
      {"Civilization I and XI", "civilization i and xi"},
      {"ＦＵＬＬ ＷＩＤＴＨ", "full width"},
      {"ファイナルファンタジー", ""},
      {"  many   spaces  ", "many spaces"},
  };
  for (const Case& c : cases) EXPECT_EQ(GameCheck::normalize(c.name), c.expected) << c.name;
}

TEST(GameCheckEditDistance, CappedLevenshtein) {
  struct Case {
    const char* a;
    const char* b;
    std::int64_t limit;
    std::int64_t expected;
  };
  // A distance above the limit is reported as limit + 1: "kitten" and "sitting" are 3 apart, and
  // the empty text against "abc" gives 2 at limit 1. Lengths are counted in characters, not bytes,
  // since "é" to "e" costs 1. Swapping two neighbors costs 2 edits, as "ab" to "ba" shows.
  const Case cases[] = {
      {"kitten", "sitting", 5, 3}, {"kitten", "sitting", 2, 3},
      {"kitten", "sitting", 3, 3}, {"", "abc", 5, 3},
      {"", "abc", 1, 2},           {"abc", "", 0, 1},
      {"same", "same", 0, 0},      {"a", "abcd", 2, 3},
      {"holow", "hollow", 1, 1},   {"é", "e", 1, 1},
      {"ab", "ba", 2, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GameCheck::editDistance(c.a, c.b, c.limit), c.expected)
        << c.a << " / " << c.b << " limit " << c.limit;
  }
}

TEST(GameCheckEntry, KeysAreDistinctNonEmptyAndInOrder) {
  // The first two names both normalize to "dark souls 3" and share one key, and "™" leaves nothing
  // to keep. The lists keys, words and tight run in parallel: position 1 holds "ds3 remaster", its
  // two words and "ds3remaster".
  Entry e("catalog:x", "Dark Souls III", 374320,
          {"Dark Souls III", "dark souls 3", "™", "DS3 Remaster"}, Entry::Source::catalog("x"));
  EXPECT_EQ(e.keys, (std::vector<std::string>{"dark souls 3", "ds3 remaster"}));
  EXPECT_EQ(e.words,
            (std::vector<std::vector<std::string>>{{"dark", "souls", "3"}, {"ds3", "remaster"}}));
  EXPECT_EQ(e.tight, (std::vector<std::string>{"darksouls3", "ds3remaster"}));
  EXPECT_FALSE(e.gameID);
  EXPECT_FALSE(e.inLibrary);
  EXPECT_FALSE(e.scanned);
}

// The numbers double as the ranking, where a lower kind is a better match. Changing the order of
// the enumerators would therefore change both the raw values and the sorting of results.
TEST(GameCheckMatchKind, RawValues) {
  EXPECT_EQ(GameCheck::matchKind(0), Kind::appID);
  EXPECT_EQ(GameCheck::matchKind(5), Kind::near);
  EXPECT_EQ(GameCheck::matchKind(6), std::nullopt);
  EXPECT_EQ(GameCheck::matchKind(-1), std::nullopt);
  EXPECT_LT(Kind::same, Kind::startsWith);
}

TEST(GameCheckIndex, BuildsFromCatalogDatabaseAndLibrary) {
  TuningProfile variant = profile("elden-ring-gog", "Elden Ring (GOG)", {99});
  // A profile that names another as its variant gets no entry of its own.
  variant.variantOf = "elden-ring";
  const std::vector<TuningProfile> catalog{
      profile("elden-ring", "Elden Ring", {1245620, 1245621}, {"ER Nightreign"}), variant,
      profile("jp", "ファイナルファンタジー", {}, {"Final Fantasy"})};
  // A row is dropped when an earlier entry already covers its id or its normalized title. The
  // catalog's second id, 1245621, is enough for that, and the second Hollow Knight goes although
  // its id differs.
  const CompatDB db(
      1, {listed("Elden Ring Copy", 1245621),                           // covered id
          listed("ELDEN RING™"),                                        // covered title
          listed("Final Fantasy", std::nullopt),                        // covered search term
          listed("ファイナル"),                                         // empty key
          listed("Hollow Knight", 367520), listed("Hollow Knight", 1),  // covered by the one above
          listed("Some Indie")});
  // Of these games only "added:new" gets its own entry. The first three attach to entries that
  // exist already, "added:tuned" has no scan label, "added:out" isn't in the library and
  // "added:blank" has no key.
  const std::vector<GameItem> library{
      libraryGame("elden-ring", "Elden Ring", Support::tuned, std::nullopt, false),
      libraryGame("steam:367520", "Hollow Knight", kScanned, 367520),
      libraryGame("added:abc", "Some Indie", kScanned),
      libraryGame("added:new", "Brand New Game", kScanned),
      libraryGame("added:tuned", "Tuned Elsewhere", Support::supported),
      libraryGame("added:out", "Not In Library", kScanned, std::nullopt, false),
      libraryGame("added:blank", "™", kScanned)};
  const Index index(catalog, db, library);
  std::vector<std::string> ids;
  for (const auto& e : index.entries()) ids.push_back(e.id);
  // Catalog entries come first, then the list, then the library. A list entry is named by its app
  // id if it has one and by its normalized title otherwise, which is why "Some Indie" appears as
  // "list:some indie".
  EXPECT_EQ(ids, (std::vector<std::string>{"catalog:elden-ring", "catalog:jp", "steam:367520",
                                           "list:some indie", "library:added:new"}));

  const auto& elden = index.entries()[0];
  EXPECT_EQ(elden.steamAppID, 1245620);
  EXPECT_EQ(elden.gameID, "elden-ring");
  EXPECT_FALSE(elden.inLibrary) << "a game not in the library never sets it";
  EXPECT_FALSE(elden.scanned) << "catalog entries keep no label";

  // The Japanese title yields no key, so the search term alone makes this entry findable by name.
  const auto& jp = index.entries()[1];
  EXPECT_EQ(jp.keys, (std::vector<std::string>{"final fantasy"}));
  EXPECT_EQ(jp.steamAppID, std::nullopt);

  const auto& hollow = index.entries()[2];
  EXPECT_EQ(hollow.gameID, "steam:367520");
  EXPECT_TRUE(hollow.inLibrary);
  EXPECT_EQ(hollow.scanned, GameItem::Support(kScanned));

  // Neither the list row nor the library game has an app id here, so the equal titles connect
  // them.
  const auto& indie = index.entries()[3];
  EXPECT_EQ(indie.gameID, "added:abc");
  EXPECT_EQ(indie.scanned, GameItem::Support(kScanned));

  const auto& added = index.entries()[4];
  EXPECT_EQ(added.source, Entry::Source::library());
  EXPECT_EQ(added.gameID, "added:new");
  EXPECT_TRUE(added.inLibrary);
  EXPECT_EQ(added.scanned, GameItem::Support(kScanned));

  EXPECT_EQ(index.entry(367520)->id, "steam:367520");
  // Id 1245621 still kept its list row out above, yet it can't be used to look the entry up.
  EXPECT_EQ(index.entry(1245621), std::nullopt) << "only the first id is the entry's";
  EXPECT_EQ(index.entry(5), std::nullopt);
}

TEST(GameCheckIndex, LibraryGameMarksTheCatalogEntryWithItsFirstAppID) {
  // The renamed game has a title that fits no key, so only its id can connect it. The second game
  // fits too, but it neither replaces the game id nor adds an entry.
  const Index index(
      {profile("cp", "Cyberpunk 2077", {1091500})}, CompatDB(),
      {libraryGame("steam:1091500", "Cyberpunk 2077 (renamed)", Support::tuned, 1091500),
       libraryGame("steam:other", "Cyberpunk 2077", Support::tuned, 1091500)});
  ASSERT_EQ(index.entries().size(), 1u);
  EXPECT_EQ(index.entries()[0].gameID, "steam:1091500") << "the first game keeps its id";
  EXPECT_TRUE(index.entries()[0].inLibrary);
}

TEST(GameCheckIndex, AppIDsDecideWhenBothHaveOneTitlesOtherwise) {
  // Two different ids keep games apart even when their titles are equal, so g1 becomes a third
  // entry beside the listed Portal. Equal ids connect g3 in spite of its other title, and a
  // missing id on one side leaves the decision to the title.
  const Index index({}, CompatDB(1, {listed("Portal", 400), listed("Portal 2")}),
                    {libraryGame("g1", "Portal", kScanned, 401),    // other id: no match
                     libraryGame("g2", "Portal 2", kScanned, 620),  // entry has no id: title
                     libraryGame("g3", "Portal Renamed", kScanned, 400)});
  ASSERT_EQ(index.entries().size(), 3u);
  EXPECT_EQ(index.entries()[0].gameID, "g3");
  EXPECT_EQ(index.entries()[1].gameID, "g2");
  EXPECT_EQ(index.entries()[2].id, "library:g1");
}

// Two games fit one entry here. The game id stays with the first, but the scan label is
// overwritten by each later game that has one, so the order of the library matters.
TEST(GameCheckIndex, LaterScannedLabelReplacesEarlier) {
  const GameItem::Compat other{"May run", "Unsure.", false};
  const Index index(
      {}, CompatDB(1, {listed("Portal", 400)}),
      {libraryGame("g1", "Portal", kScanned, 400), libraryGame("g2", "Portal", other, 400)});
  ASSERT_EQ(index.entries().size(), 1u);
  EXPECT_EQ(index.entries()[0].gameID, "g1");
  EXPECT_EQ(index.entries()[0].scanned, GameItem::Support(other));
}

// The catalog titles share words and beginnings so that the kinds of match can be told apart. None
// of them has search terms, and the library is empty.
class GameCheckFind : public ::testing::Test {
 protected:
  Index index{
      {profile("rdr2", "Red Dead Redemption 2", {1174180}), profile("portal2", "Portal 2", {620}),
       profile("portal", "Portal", {400}), profile("ds3", "Dark Souls III", {374320}),
       profile("hk", "Hollow Knight", {367520}), profile("cp", "Cyberpunk 2077", {1091500}),
       profile("cs", "Counter-Strike 2", {730}), profile("bg3", "Baldur's Gate 3", {1086940})},
      CompatDB(1, {listed("Portal Stories: Mel", 317400)}),
      {}};
};

TEST_F(GameCheckFind, KindsAndRanking) {
  struct Case {
    const char* text;
    std::vector<std::string> titles;
    std::vector<Kind> kinds;
  };
  // The exact "portal" precedes the two titles that merely begin with it, and of those the shorter
  // key comes first. "csgo" shows a nickname at work: it stands for the beginning of "counter
  // strike 2". "darksouls" is found in the key without spaces. "holow" is compared with a single
  // word of the title, since the whole of "hollow knight" would be far more than one edit away.
  const Case cases[] = {
      {"rdr2", {"Red Dead Redemption 2"}, {Kind::same}},
      {"portal",
       {"Portal", "Portal 2", "Portal Stories: Mel"},
       {Kind::same, Kind::startsWith, Kind::startsWith}},
      {"dark souls", {"Dark Souls III"}, {Kind::startsWith}},
      {"souls dark", {"Dark Souls III"}, {Kind::words}},
      {"Dark Souls 3", {"Dark Souls III"}, {Kind::same}},
      {"ds3", {"Dark Souls III"}, {Kind::same}},
      {"csgo", {"Counter-Strike 2"}, {Kind::startsWith}},
      {"bg3", {"Baldur's Gate 3"}, {Kind::same}},
      {"punk", {"Cyberpunk 2077"}, {Kind::contains}},
      {"darksouls", {"Dark Souls III"}, {Kind::contains}},
      {"holow", {"Hollow Knight"}, {Kind::near}},
      {"cyberpnk", {"Cyberpunk 2077"}, {Kind::near}},
      {"holw", {}, {}},
      {"620", {"Portal 2"}, {Kind::appID}},
      {"https://store.steampowered.com/app/400", {"Portal"}, {Kind::appID}},
  };
  for (const Case& c : cases) {
    const auto found = index.find(c.text);
    EXPECT_EQ(titles(found), c.titles) << c.text;
    std::vector<Kind> kinds;
    for (const auto& m : found.matches) kinds.push_back(m.kind);
    EXPECT_EQ(kinds, c.kinds) << c.text;
    EXPECT_FALSE(found.tooShort) << c.text;
  }
}

TEST_F(GameCheckFind, NearMatchesCarryTheirDistance) {
  const auto holow = index.find("holow");
  EXPECT_TRUE(holow.near);
  // The assertion stops the test before it reads the first element of an empty list.
  ASSERT_EQ(holow.matches.size(), 1u);
  EXPECT_EQ(holow.matches[0].distance, 1);
  const auto cyber = index.find("cyberpnk");
  EXPECT_TRUE(cyber.near);
  ASSERT_EQ(cyber.matches.size(), 1u);
  EXPECT_EQ(cyber.matches[0].distance, 1);
  // Ordinary matches leave this flag off; it tells that the results are guesses at a misspelling.
  EXPECT_FALSE(index.find("portal").near);
}

// The allowed distance grows from 1 to 2 at a tight query of 8 characters, and queries of
// fewer than 5 find no near match at all.
TEST(GameCheckNear, AllowedDistanceByQueryLength) {
  // The titles are single words, so the distances can be counted by hand. They differ enough that
  // each query reaches one title at most: "abxdefg" is 1 away from "abcdefg" but 2 from
  // "abcdefgh", which is over the limit for seven characters.
  const Index index{{profile("five", "Klmno", {1}), profile("seven", "Abcdefg", {2}),
                     profile("eight", "Abcdefgh", {3})},
                    CompatDB(1, {}),
                    {}};
  struct Case {
    const char* text;
    std::vector<std::string> titles;
    std::vector<std::int64_t> distances;
  };
  const Case cases[] = {
      {"kmno", {}, {}},                      // 4 characters, 1 away: no near search
      {"klxno", {"Klmno"}, {1}},             // 5 characters, 1 away
      {"kxmxo", {}, {}},                     // 5 characters, 2 away
      {"abxdefg", {"Abcdefg"}, {1}},         // 7 characters, 1 away
      {"abxdexg", {}, {}},                   // 7 characters, 2 away: beyond 1
      {"abxdefxh", {"Abcdefgh"}, {2}},       // 8 characters, 2 away: within 2
      {"axxdefxh", {}, {}},                  // 8 characters, 3 away
  };
  for (const Case& c : cases) {
    const auto found = index.find(c.text);
    EXPECT_EQ(titles(found), c.titles) << c.text;
    std::vector<std::int64_t> distances;
    for (const auto& m : found.matches) distances.push_back(m.distance);
    EXPECT_EQ(distances, c.distances) << c.text;
    // The flag needs an actual near match; a near search that finds nothing leaves it off.
    EXPECT_EQ(found.near, !c.titles.empty()) << c.text;
  }
}

TEST_F(GameCheckFind, TooShortTexts) {
  // Length is measured after normalizing. An "e" with a combining accent is two code points but
  // one letter, and "!?" or "™™" leaves nothing at all.
  for (const char* text : {"a", "é", "e\u0301", "!?", "  x  ", "™™"}) {
    const auto found = index.find(text);
    EXPECT_TRUE(found.tooShort) << text;
    EXPECT_TRUE(found.matches.empty()) << text;
    EXPECT_EQ(found.more, 0) << text;
  }
  EXPECT_FALSE(index.find("er").tooShort) << "a nickname of two letters";
}

TEST_F(GameCheckFind, EmptyAndOtherLinksFindNothing) {
  const auto empty = index.find("  ");
  EXPECT_EQ(empty.query, Query::makeEmpty());
  EXPECT_TRUE(empty.matches.empty());
  // Blank input is kept apart from input that is too short, so the two can be answered
  // differently.
  EXPECT_FALSE(empty.tooShort);
  // The link contains the word "portal", yet it isn't searched as a name.
  const auto link = index.find("https://example.com/portal");
  EXPECT_EQ(link.query, Query::makeOtherLink());
  EXPECT_TRUE(link.matches.empty());
}

// An id that no entry has is searched again as a name, but the query still reports the app id.
// "2077" is read as an id, fits none, and then finds the number in the title Cyberpunk 2077.
TEST_F(GameCheckFind, UnknownAppIDFallsBackToTheNameSearch) {
  const auto found = index.find("99999");
  EXPECT_EQ(found.query, Query::makeAppID(99999));
  EXPECT_TRUE(found.matches.empty());
  EXPECT_EQ(index.find("2077").query, Query::makeAppID(2077));
  EXPECT_EQ(titles(index.find("2077")), (std::vector<std::string>{"Cyberpunk 2077"}));
}

TEST(GameCheckSearch, LimitAndMoreCounts) {
  std::vector<TuningProfile> catalog;
  for (int i = 1; i <= 9; ++i) {
    catalog.push_back(profile("g" + std::to_string(i), "Quest " + std::to_string(i)));
  }
  const Index index(catalog, CompatDB(), {});
  struct Case {
    std::int64_t limit;
    std::size_t matches;
    std::int64_t more;
  };
  // All nine titles match, so the matches returned and the count in more add up to 9. A negative
  // limit acts as 0 and must not push the count past 9, as 9 - (-3) = 12 would.
  for (const Case& c : {Case{8, 8, 1}, Case{0, 0, 9}, Case{20, 9, 0}, Case{-3, 0, 9}}) {
    const auto found = index.search("quest", c.limit);
    EXPECT_EQ(found.matches.size(), c.matches) << c.limit;
    EXPECT_EQ(found.more, c.more) << c.limit;
  }
  // With no limit given, find stops at 8 matches.
  EXPECT_EQ(index.find("quest").matches.size(), 8u);
  EXPECT_EQ(index.find("quest").more, 1);
}

TEST(GameCheckSearch, TiesGoToTheShorterFirstKeyThenIndexOrder) {
  // All three titles start with the query, so the kind can't separate them. The first keys have
  // 14, 9 and 9 characters: the long title goes last although it was added first, and the other
  // two keep the order of the index.
  const Index index(
      {profile("b", "Zeta Saga Long"), profile("a", "Zeta Saga"), profile("c", "Zeta Sagb")},
      CompatDB(), {});
  EXPECT_EQ(titles(index.find("zeta")),
            (std::vector<std::string>{"Zeta Saga", "Zeta Sagb", "Zeta Saga Long"}));
}

TEST(GameCheckSearch, EntriesWithoutKeysAreFoundOnlyByAppID) {
  const Index index({profile("jp", "ファイナルファンタジー", {555})}, CompatDB(), {});
  // Neither the title nor this query leaves any text after normalizing, so there is nothing to
  // compare.
  EXPECT_TRUE(index.find("ファイナル").matches.empty());
  EXPECT_EQ(index.find("555").matches.size(), 1u);
}

TEST(GameCheckValues, EqualValuesHashAlike) {
  const Index index({profile("p", "Portal 2", {620})}, CompatDB(),
                    {libraryGame("g", "Portal 2", kScanned, 620)});
  const auto a = index.find("portal");
  // The copied index is gone by the end of this line while its result is still used below. A
  // result must therefore hold its entries itself and not point into the index.
  const auto b = Index(index).find("portal");
  // Equal hashes are only required of equal values, so equality has to be settled first.
  ASSERT_EQ(a, b);
  EXPECT_EQ(std::hash<GameCheck::Found>{}(a), std::hash<GameCheck::Found>{}(b));
  EXPECT_NE(std::hash<GameCheck::Query>{}(Query::makeAppID(1)),
            std::hash<GameCheck::Query>{}(Query::makeAppID(2)));
}

}  // namespace
}  // namespace ombrel
