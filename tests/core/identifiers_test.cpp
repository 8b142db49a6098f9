/*
 * Pins the text forms of game ids and bottle ids, and the slugs that go into bottle ids. A game id
 * wraps whatever text it is given, and its factories only add a prefix and lower-case the rest,
 * while a bottle id must have one of a fixed set of forms because it names a folder. That rule
 * holds for raw text, for the prefixed factories and for JSON, so the tests feed bad input to each
 * of them. The slug tests tie in by putting game- before each result and asking the bottle check
 * to accept it.
 */
#include "core/identifiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_set>

#include "base/decoding_error.h"

namespace ombrel {
namespace {

TEST(GameID, FormsAreMadeAsTheStoresNameThem) {
  // Bytes with hex letters show that the text form is lower case: 0x3F comes out as 3f. The
  // hyphens fall after bytes 4, 6, 8 and 10.
  const UUID uuid{{0x3F, 0x2A, 0x9B, 0x10, 0xC4, 0xD1, 0x4E, 0x7A, 0x8B, 0x01, 0xAB, 0xCD, 0xEF,
                   0x00, 0x12, 0x34}};
  // The store matters to a Battle.net id only in telling battlenetCN from the others tried here:
  // steam and epic give the same bnet prefix as no store at all. Steam numbers are signed 64-bit
  // and have no range check, so -5 and INT64_MAX pass through. Lower-casing goes beyond ASCII, as
  // ÉTÉ turning into été shows.
  const std::pair<GameID, std::string_view> cases[] = {
      {GameID::steam(1446780), "steam:1446780"},
      {GameID::steam(0), "steam:0"},
      {GameID::steam(-5), "steam:-5"},
      {GameID::steam(INT64_MAX), "steam:9223372036854775807"},
      {GameID::battlenet("Pro", Store::battlenet), "bnet:pro"},
      {GameID::battlenet("Pro", Store::battlenetCN), "bnet-cn:pro"},
      {GameID::battlenet("Pro", Store::steam), "bnet:pro"},
      {GameID::battlenet("Pro", Store::epic), "bnet:pro"},
      {GameID::battlenet("WoW"), "bnet:wow"},
      // Only lower-cased: nothing trimmed or replaced.
      {GameID::battlenet(" O W "), "bnet: o w "},
      {GameID::store(Store::epic, "LanternCoast"), "epic:lanterncoast"},
      {GameID::store(Store::gog, "1207658924"), "gog:1207658924"},
      {GameID::store(Store::amazon, "amzn1.adg.product.ABC"), "amazon:amzn1.adg.product.abc"},
      {GameID::store(Store::ea, "ÉTÉ"), "ea:été"},
      {GameID::user(uuid), "user:3f2a9b10-c4d1-4e7a-8b01-abcdef001234"},
  };
  for (const auto& [id, text] : cases) EXPECT_EQ(id.rawValue, text);
}

TEST(GameID, FreshUserIdsAreLowerCaseVersion4UUIDs) {
  std::unordered_set<GameID> seen;
  for (int i = 0; i < 50; ++i) {
    GameID id = GameID::user(UUID::random());
    // Five characters for the user: prefix and 36 for the UUID. This is an ASSERT because the code
    // below indexes up to 19 past the prefix, which a shorter text might not have.
    ASSERT_EQ(id.rawValue.size(), 5u + 36u) << id.rawValue;
    std::string uuid = id.rawValue.substr(5);
    EXPECT_EQ(uuid[8], '-');
    EXPECT_EQ(uuid[13], '-');
    // The text is grouped 8-4-4-4-12. Index 14 opens the third group and holds the version digit.
    // Index 19 opens the fourth, whose top two bits are 10, so only 8, 9, a or b can stand there.
    EXPECT_EQ(uuid[14], '4') << uuid;
    EXPECT_NE(std::string_view("89ab").find(uuid[19]), std::string_view::npos) << uuid;
    EXPECT_EQ(uuid.find_first_not_of("0123456789abcdef-"), std::string::npos) << uuid;
    // The insert reports false for an id that is already in the set, so a repeat among the 50
    // fails here.
    EXPECT_TRUE(seen.insert(id).second);
  }
}

TEST(GameID, ComparedAndOrderedByText) {
  // Ordering goes by character codes, not by number or alphabet: Z comes before the lower-case
  // letters, and steam:100 comes before steam:20 because 1 is less than 2 at the first digit that
  // differs.
  std::vector<GameID> ids = {GameID{"steam:20"}, GameID{"bnet:pro"}, GameID{"steam:100"},
                             GameID{"Zeta"}, GameID{"user:a"}};
  std::sort(ids.begin(), ids.end());
  std::vector<std::string> texts;
  for (const GameID& id : ids) texts.push_back(id.rawValue);
  EXPECT_EQ(texts,
            (std::vector<std::string>{"Zeta", "bnet:pro", "steam:100", "steam:20", "user:a"}));
  EXPECT_EQ(GameID::steam(7), GameID{"steam:7"});
  EXPECT_NE(GameID{"steam:7"}, GameID{"Steam:7"});
}

TEST(GameID, JSONIsAnyText) {
  // Reading checks no form: the empty string and ../../etc come back unchanged, so holding a
  // GameID does not mean that its text starts with a store prefix.
  for (std::string_view text : {"user:northern-citadel", "", "../../etc", "任意"}) {
    nlohmann::json json = GameID{std::string(text)};
    EXPECT_EQ(json, text);
    EXPECT_EQ(json.get<GameID>().rawValue, text);
  }
  // A number is not turned into text and null does not become an empty id; both throw, as do an
  // object and a boolean.
  for (const nlohmann::json& bad : {nlohmann::json(5), nlohmann::json(nullptr),
                                    nlohmann::json::object(), nlohmann::json(true)}) {
    EXPECT_THROW(bad.get<GameID>(), DecodingError) << bad.dump();
  }
}

TEST(BottleID, FormsAreMade) {
  // The prefixed factories return an optional that is empty when the slug is refused, so the table
  // may dereference only those it expects to succeed. An empty launcher slug is accepted and
  // leaves launcher- with nothing after the hyphen.
  const std::pair<BottleID, std::string_view> cases[] = {
      {BottleID(Store::battlenet), "battlenet"},
      {BottleID(Store::steam), "steam"},
      {BottleID(Store::battlenetCN), "battlenet-cn"},
      {BottleID(Store::epic), "epic"},
      {BottleID(Store::gog), "gog"},
      {BottleID(Store::ea), "ea"},
      {BottleID(Store::amazon), "amazon"},
      {BottleID::battlenet(), "battlenet"},
      {BottleID::steam(), "steam"},
      {BottleID::battlenetCN(), "battlenet-cn"},
      {BottleID::games(), "games"},
      {*BottleID::import("crossover-steam"), "import-crossover-steam"},
      {*BottleID::launcher("rockstar"), "launcher-rockstar"},
      {*BottleID::launcher(""), "launcher-"},
      {*BottleID::game("half-life-2"), "game-half-life-2"},
      {*BottleID::game("2"), "game-2"},
  };
  for (const auto& [id, text] : cases) {
    EXPECT_EQ(id.rawValue(), text);
    // Text made by a factory must read back into an equal id, or an id stored as text could not be
    // found again.
    EXPECT_EQ(BottleID::fromRaw(text), id) << text;
  }
  // Compares addresses, not values: battlenetCN() returns a reference to one object instead of
  // building a new id at each call.
  EXPECT_EQ(&BottleID::battlenetCN(), &BottleID::battlenetCN());
}

TEST(BottleID, StoreOfABottle) {
  for (Store s : store::allCases()) EXPECT_EQ(BottleID(s).store(), s);
  EXPECT_EQ(BottleID::fromRaw("battlenet-cn")->store(), Store::battlenetCN);
  EXPECT_EQ(BottleID::games().store(), std::nullopt);
  EXPECT_EQ(BottleID::launcher("")->store(), std::nullopt);
  // A store's name behind a prefix does not make the store's bottle: launcher-steam belongs to no
  // store, because the whole text has to match.
  EXPECT_EQ(BottleID::launcher("steam")->store(), std::nullopt);
  EXPECT_EQ(BottleID::game("epic")->store(), std::nullopt);
  EXPECT_EQ(BottleID::import("gog")->store(), std::nullopt);
}

// Every one of these would name a folder outside the bottles folder, or one no bottle
// form makes.
TEST(BottleID, RefusesTextsThatAreNoBottleId) {
  // The entry with the NUL is given its length of 8, since a view built from the literal alone
  // would stop at the NUL and leave game-a, which has a valid form. Matching is exact, so other
  // case, outer spaces or an underscore for the hyphen are refused, and so is a prefix word
  // without its hyphen.
  const std::vector<std::string_view> texts = {"",
                                               ".",
                                               "..",
                                               "../steam",
                                               "steam/..",
                                               "/etc",
                                               "game-../x",
                                               "game-..",
                                               "game-.",
                                               "import-a/b",
                                               "launcher-a\\b",
                                               "Steam",
                                               "STEAM",
                                               "Games",
                                               "game",
                                               "import",
                                               "launcher",
                                               "steam ",
                                               " steam",
                                               "game-Half",
                                               "game-half life",
                                               "game-é",
                                               "user:x",
                                               "game-a\nb",
                                               "games/x",
                                               std::string_view("game-a\0b", 8),
                                               "battlenet_cn",
                                               "bottles",
                                               "~"};
  for (std::string_view text : texts) {
    EXPECT_FALSE(BottleID::isValid(text)) << text;
    EXPECT_EQ(BottleID::fromRaw(text), std::nullopt) << text;
  }
}

TEST(BottleID, PrefixedFormsRefuseNonSlugs) {
  // The factories refuse a bad slug and do not repair it: Half is not lower-cased and the space in
  // "a b" does not become a hyphen. Turning a free title into a usable slug is the work of
  // Slug::make.
  const std::vector<std::string_view> slugs = {
      "..", "../x", "a/b", "Half", "a b", "é", ".", "a\\b", std::string_view("a\0b", 3)};
  for (std::string_view slug : slugs) {
    EXPECT_EQ(BottleID::import(slug), std::nullopt) << slug;
    EXPECT_EQ(BottleID::launcher(slug), std::nullopt) << slug;
    EXPECT_EQ(BottleID::game(slug), std::nullopt) << slug;
  }
}

TEST(BottleID, JSONReadsOnlyValidIds) {
  nlohmann::json json = *BottleID::game("doom");
  EXPECT_EQ(json, "game-doom");
  EXPECT_EQ(json.get<BottleID>(), BottleID::game("doom"));
  EXPECT_EQ(nlohmann::json("battlenet-cn").get<BottleID>(), BottleID::battlenetCN());
  for (const nlohmann::json& bad :
       {nlohmann::json(".."), nlohmann::json("../../Library"), nlohmann::json("Steam"),
        nlohmann::json(3), nlohmann::json(nullptr), nlohmann::json::array()}) {
    EXPECT_THROW(bad.get<BottleID>(), DecodingError) << bad.dump();
  }
}

TEST(BottleID, HashesByText) {
  // The first two ids carry the same text, so the second finds the first already there and the set
  // ends up with two members, not three.
  std::unordered_set<BottleID> set = {BottleID::steam(), BottleID(Store::steam), BottleID::games()};
  EXPECT_EQ(set.size(), 2u);
}

struct SlugCase {
  std::string name;
  std::set<std::string> taken;
  std::string expected;
};

// GoogleTest finds this function through the namespace of SlugCase, so it has to stay beside the
// type. It makes a failing case show its title.
void PrintTo(const SlugCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.name); }

class SlugTest : public ::testing::TestWithParam<SlugCase> {};

TEST_P(SlugTest, Makes) {
  const SlugCase& c = GetParam();
  std::string slug = Slug::make(c.name, c.taken);
  EXPECT_EQ(slug, c.expected);
  // The limit counts bytes and includes any counter at the end.
  EXPECT_LE(slug.size(), 40u);
  EXPECT_FALSE(c.taken.contains(slug));
  // Every slug makes a bottle id.
  EXPECT_TRUE(BottleID::isValid("game-" + slug)) << slug;
}

// This is 26 capitals and 24 small letters, ten over the limit. kFirst40 is its lower-cased start:
// the alphabet and 14 more letters, up to n.
const std::string k50Letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx";
const std::string kFirst40 = "abcdefghijklmnopqrstuvwxyzabcdefghijklmn";

// The expected values follow from these rules: letters are brought to lower-case ASCII, a run of
// other characters becomes one hyphen, outer hyphens go, the slug is held to 40 characters, and
// nothing left gives game. If the slug is taken, counters from 2 upwards are tried, and the slug
// is cut so that both fit: 38 letters and -2. With 37 letters and -bc, a cut to 38 ends in a
// hyphen, which is dropped, so that result has 39 characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlugTest,
    ::testing::Values(
        SlugCase{"Half-Life 2", {}, "half-life-2"}, SlugCase{"DOOM", {}, "doom"},
        SlugCase{"  - -  ", {}, "game"}, SlugCase{"", {}, "game"}, SlugCase{"!!!", {}, "game"},
        SlugCase{"DOOM", {"doom"}, "doom-2"}, SlugCase{"DOOM", {"doom", "doom-2"}, "doom-3"},
        SlugCase{"", {"game"}, "game-2"},
        SlugCase{"Doom",
                 {"doom", "doom-2", "doom-3", "doom-4", "doom-5", "doom-6", "doom-7", "doom-8",
                  "doom-9"},
                 "doom-10"},
        // Only an exact match counts as taken.
        SlugCase{"DOOM", {"DOOM", "doom-2"}, "doom"},
        SlugCase{"Pokémon: Ünïcödé Édition", {}, "pokemon-unicode-edition"},
        SlugCase{"Ωμέγα", {}, "omega"}, SlugCase{"Straße", {}, "strasse"},
        SlugCase{"Æon Flux", {}, "aeon-flux"},
        SlugCase{"Tom Clancy’s Rainbow Six® Siege", {}, "tom-clancy-s-rainbow-six-r-siege"},
        SlugCase{"--Leading and trailing--", {}, "leading-and-trailing"},
        SlugCase{"a  --  b", {}, "a-b"}, SlugCase{"../../etc/passwd", {}, "etc-passwd"},
        SlugCase{"C:\\Games\\Foo.exe", {}, "c-games-foo-exe"}, SlugCase{k50Letters, {}, kFirst40},
        SlugCase{k50Letters, {kFirst40}, kFirst40.substr(0, 38) + "-2"},
        // The 40th character is a separator: it is cut off and the slug has 39 characters.
        SlugCase{std::string(39, 'a') + " tail", {}, std::string(39, 'a')},
        // A candidate cut before a hyphen loses that hyphen before the suffix.
        SlugCase{std::string(37, 'a') + " bc",
                 {std::string(37, 'a') + "-bc"},
                 std::string(37, 'a') + "-2"},
        // A longer counter leaves less of the slug.
        SlugCase{std::string(38, 'a') + " b",
                 [] {
                   // The first choice is taken, and the loop takes each one-digit counter, so 10
                   // is the first free one. Its suffix has three characters and leaves 37 for the
                   // slug, where -2 to -9 left 38.
                   std::set<std::string> taken = {std::string(38, 'a') + "-b"};
                   for (int i = 2; i <= 9; ++i) {
                     taken.insert(std::string(38, 'a') + "-" + std::to_string(i));
                   }
                   return taken;
                 }(),
                 std::string(37, 'a') + "-10"}));

TEST(Slug, TransliteratesOtherScripts) {
  // The exact spelling is left open. The checks ask only that some letters or digits come out, not
  // the game fallback, and that no other characters remain.
  std::string slug = Slug::make("ファイナルファンタジー");
  EXPECT_FALSE(slug.empty());
  EXPECT_NE(slug, "game");
  EXPECT_EQ(slug.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos)
      << slug;
  // The soft sign between д and м yields no letter, so it ends up as a hyphen inside the word.
  EXPECT_EQ(Slug::make("Ведьмак 3"), "ved-mak-3");
}

}  // namespace
}  // namespace ombrel
