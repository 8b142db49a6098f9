/*
 * Pins how a library entry and the values inside it are read from JSON and written back. Reading
 * is strict about the object, its id and its launch, and throws DecodingError for those, while any
 * other field that cannot be read falls back to a default, to absence or to a value worked out
 * from the launch. The later tests take the nested types one by one: host paths, which may not
 * climb out of their bottle, launch methods with the store they belong to, and origins. Exact JSON
 * texts are compared in several places, so renaming a key or changing a default breaks them.
 */
#include "core/library_entry.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/decoding_error.h"
#include "core/paths.h"
#include "support/data_root.h"

namespace ombrel {
namespace {

using nlohmann::json;
using namespace std::string_literals;

// Malformed text already fails in parse with the JSON library's own exception, so the tests that
// expect DecodingError pass well-formed JSON and let get do the refusing.
LibraryEntry readEntry(const std::string& text) { return json::parse(text).get<LibraryEntry>(); }

// An entry with every field set, optional ones included.
LibraryEntry fullEntry() {
  // Designated initializers must follow the order in which the struct declares its fields. A new
  // field belongs here too, with a value other than its default, or the round trip below would not
  // notice that it is not written. The fractions .25 and .5 are exact in binary, so dates can be
  // compared for equality.
  return LibraryEntry{
      .id = GameID{"elden-ring"},
      .title = "Elden “Ring”",
      .origin = Origin::catalog,
      .bottle = BottleID::steam(),
      .launch = LaunchMethod::direct(DirectLaunch{
          HostPath::inBottle("drive_c/Games/Elden Ring/eldenring.exe"),
          {"-windowed", "--lang=en"},
          HostPath::external("/mnt/games/Elden Ring", std::vector<std::uint8_t>{0, 1, 0xfe})}),
      .processNames = {"eldenring.exe", "start_protected_game.exe"},
      .installDir = HostPath::inBottle("drive_c/Games/Elden Ring"),
      .steamAppID = 1245620,
      .profileID = "elden-ring",
      .compat = CompatReport{.verdict = CompatVerdict::likely, .scannedAt = Date{7.5e8}},
      .sizeBytes = 49'000'000'000,
      .sizeCheckedAt = Date{789'000'000.25},
      .addedAt = Date{788'000'000.5},
      .lastPlayedAt = Date{790'000'000},
      .hidden = true,
      .number = 7,
      .artwork = ArtChoice::file(HostPath::external("/home/player/Pictures/ring.png")),
      .inYourGames = true,
  };
}

TEST(LibraryEntryTest, EveryFieldSurvivesARoundTrip) {
  LibraryEntry entry = fullEntry();
  json written = entry;
  EXPECT_EQ(written.get<LibraryEntry>(), entry);
  // The line before converts the JSON value in memory. This one goes through text as well, which
  // also tests number formatting and the curly quotes in the title.
  EXPECT_EQ(json::parse(written.dump()).get<LibraryEntry>(), entry);
  EXPECT_EQ(std::hash<LibraryEntry>{}(written.get<LibraryEntry>()),
            std::hash<LibraryEntry>{}(entry));

  // Pins the stored shape, since a round trip alone would still pass if a key were renamed in both
  // reading and writing. Bytes are written as base64: 0, 1 and 0xFE become AAH+. A path without a
  // bookmark has no bookmark key at all. Key order does not matter when JSON values are compared.
  EXPECT_EQ(
      written.at("launch"),
      json::parse(R"({"kind":"direct","arguments":["-windowed","--lang=en"],)"
                  R"("exe":{"inBottle":"drive_c/Games/Elden Ring/eldenring.exe"},)"
                  R"("workingDirectory":{"path":"/mnt/games/Elden Ring","bookmark":"AAH+"}})"));
  EXPECT_EQ(written.at("artwork"),
            json::parse(R"({"kind":"file","file":{"path":"/home/player/Pictures/ring.png"}})"));
  // A date is written as a plain number, the same seconds that Date holds, with the fraction kept.
  EXPECT_EQ(written.at("sizeCheckedAt"), 789'000'000.25);
}

TEST(LibraryEntryTest, MinimalSteamEntryFillsTheDefaults) {
  LibraryEntry entry = readEntry(R"({"id":"steam:620","launch":{"kind":"steam","appID":620}})");
  // Only the id and the launch are given. The title falls back to the text of the id, origin and
  // bottle follow from the steam launch, and a missing addedAt becomes the start of 1970, not the
  // time of reading.
  EXPECT_EQ(entry.title, "steam:620");
  EXPECT_EQ(entry.origin, Origin::steam);
  EXPECT_EQ(entry.bottle, BottleID::steam());
  EXPECT_EQ(entry.launch, LaunchMethod::steam(620));
  EXPECT_TRUE(entry.processNames.empty());
  EXPECT_EQ(entry.addedAt.unixSeconds(), 0);
  EXPECT_FALSE(entry.hidden);
  EXPECT_FALSE(entry.inYourGames);

  // Written back, the defaults are spelled out; 1970-01-01 as seconds since 2001-01-01.
  json written = entry;
  EXPECT_EQ(written.at("addedAt"), -978307200);
  EXPECT_EQ(written.at("processNames"), json::array());
  EXPECT_EQ(written.at("hidden"), false);
  EXPECT_EQ(written.at("inYourGames"), false);
}

// One entry as JSON text, with the origin and the raw bottle id that must come out of reading it.
// The name also becomes part of the test's name.
struct InferenceCase {
  const char* name;
  const char* json;
  Origin origin;
  const char* bottle;
};

void PrintTo(const InferenceCase& c, std::ostream* out) { *out << c.name; }

class LibraryEntryInferenceTest : public ::testing::TestWithParam<InferenceCase> {};

TEST_P(LibraryEntryInferenceTest, OriginAndBottleComeFromTheLaunchWhenUnreadable) {
  LibraryEntry entry = readEntry(GetParam().json);
  EXPECT_EQ(entry.origin, GetParam().origin);
  EXPECT_EQ(entry.bottle.rawValue(), GetParam().bottle);
}

// Each field is worked out by itself when it is missing or unreadable: a direct launch gives added
// and games, a store launch gives that store for both. Readable values win even when the launch
// points elsewhere, as with import-old-game on a steam launch. The id is not consulted, so
// bnet-cn:wow without a bottle still lands in battlenet.
INSTANTIATE_TEST_SUITE_P(
    Entries, LibraryEntryInferenceTest,
    ::testing::Values(
        InferenceCase{"UnknownOriginDirect",
                      R"({"id":"user:1","origin":"sideloaded",)"
                      R"("launch":{"kind":"direct","exe":{"path":"/opt/a.exe"}}})",
                      Origin::added, "games"},
        InferenceCase{"EpicStoreApp",
                      R"({"id":"epic:fn","launch":{"kind":"store","store":"epic","id":"Fn"}})",
                      Origin::epic, "epic"},
        InferenceCase{"BattlenetChinaWithoutBottle",
                      R"({"id":"bnet-cn:wow","launch":{"kind":"battlenet","code":"WoW"}})",
                      Origin::battlenet, "battlenet"},
        InferenceCase{"GivenOriginAndBottleWin",
                      R"({"id":"x","origin":"imported","bottle":"import-old-game",)"
                      R"("launch":{"kind":"steam","appID":1}})",
                      Origin::imported, "import-old-game"},
        InferenceCase{"OriginOfWrongType",
                      R"({"id":"x","origin":3,"launch":{"kind":"store","store":"gog","id":"1"}})",
                      Origin::gog, "gog"},
        // A bottle id that would lead outside the bottles folder is refused like any other
        // unreadable bottle.
        InferenceCase{"BottleLeavingTheBottlesFolder",
                      R"({"id":"x","bottle":"../../.ssh","launch":{"kind":"steam","appID":1}})",
                      Origin::steam, "steam"},
        InferenceCase{"BottleInOtherCase",
                      R"({"id":"x","bottle":"Steam","launch":{"kind":"battlenet","code":"Pro"}})",
                      Origin::battlenet, "battlenet"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(LibraryEntryTest, OnlyTheObjectItsIdAndItsLaunchCanFailTheEntry) {
  // The second text is the exact message, or empty where only the exception type matters. Numbers
  // are not converted: "620" as text and 6.5 both fail as an appID. A direct launch fails with its
  // exe, so a path that leaves the bottle makes the whole entry unreadable.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"([])", ""},
      {R"({"launch":{"kind":"steam","appID":1}})", ""},
      {R"({"id":null,"launch":{"kind":"steam","appID":1}})", ""},
      {R"({"id":5,"launch":{"kind":"steam","appID":1}})", ""},
      {R"({"id":"x"})", ""},
      {R"({"id":"x","launch":null})", ""},
      {R"({"id":"x","launch":{"kind":"storeApp","store":"epic","id":"a"}})",
       "Unknown launch method storeApp"},
      {R"({"id":"x","launch":{"kind":"cloud"}})", "Unknown launch method cloud"},
      {R"({"id":"x","launch":{"kind":"steam"}})", ""},
      {R"({"id":"x","launch":{"kind":"steam","appID":"620"}})", ""},
      {R"({"id":"x","launch":{"kind":"steam","appID":6.5}})", ""},
      {R"({"id":"x","launch":{"kind":"battlenet","code":7}})", ""},
      {R"({"id":"x","launch":{"appID":1}})", ""},
      {R"({"id":"x","launch":{"kind":"store","store":"itch","id":"a"}})", ""},
      {R"({"id":"x","launch":{"kind":"direct"}})", ""},
      {R"({"id":"x","launch":{"kind":"direct","exe":{"inBottle":"../../x.exe"}}})", ""},
  };
  for (const auto& [text, message] : cases) {
    try {
      readEntry(text);
      // Reached only if reading did not throw. ADD_FAILURE records the failure without leaving the
      // test, so the remaining cases still run.
      ADD_FAILURE() << "read: " << text;
    } catch (const DecodingError& error) {
      if (!message.empty()) {
        EXPECT_EQ(error.what(), message) << text;
      }
    }
  }
}

TEST(LibraryEntryTest, OptionalFieldsThatCannotBeReadAreAbsent) {
  // Most values here have the wrong type or form. A list with one bad element is dropped whole, so
  // portal2.exe is lost along with the 4. The sizeBytes of 1.5 is not rounded, "yes" and 1 do not
  // count as true, and steamAppID stays absent even though the launch holds 620. The number -2 is
  // kept, because it is a readable integer and no range is checked.
  LibraryEntry entry = readEntry(R"({
    "id": "steam:620", "title": 3, "launch": {"kind": "steam", "appID": 620},
    "processNames": ["portal2.exe", 4], "installDir": {"inBottle": "/etc"},
    "steamAppID": "620", "profileID": false, "compat": [], "sizeBytes": 1.5,
    "sizeCheckedAt": "today", "addedAt": "2024", "lastPlayedAt": {}, "hidden": "yes",
    "number": -2, "artwork": {"kind": "poster"}, "inYourGames": 1
  })");
  // Fields not named here keep the defaults of the struct, so the comparison also proves that
  // every unreadable optional field came out as if it had not been given.
  LibraryEntry expected{
      .id = GameID{"steam:620"},
      .title = "steam:620",
      .origin = Origin::steam,
      .bottle = BottleID::steam(),
      .launch = LaunchMethod::steam(620),
      .addedAt = Date::fromUnixSeconds(0),
      .number = -2,
  };
  EXPECT_EQ(entry, expected);
}

TEST(LibraryEntryTest, ArtworkKinds) {
  auto artwork = [](const std::string& art) {
    // Puts the artwork text into an otherwise minimal entry, so each check below goes through the
    // tolerant reading of a whole entry.
    return readEntry(R"({"id":"x","launch":{"kind":"steam","appID":1},"artwork":)" + art + "}")
        .artwork;
  };
  // The appID is ignored for a label, while the steam kind without one makes the artwork absent.
  // The kind is matched with its case, so Label is unknown.
  EXPECT_EQ(artwork(R"({"kind":"label","appID":5})"), ArtChoice::label());
  EXPECT_EQ(artwork(R"({"kind":"steam","appID":5})"), ArtChoice::steam(5));
  EXPECT_EQ(artwork(R"({"kind":"file","file":{"inBottle":"art/cover.png"}})"),
            ArtChoice::file(HostPath::inBottle("art/cover.png")));
  EXPECT_EQ(artwork(R"({"kind":"steam"})"), std::nullopt);
  EXPECT_EQ(artwork(R"({"kind":"file","file":{"inBottle":"../cover.png"}})"), std::nullopt);
  EXPECT_EQ(artwork(R"({"kind":"Label"})"), std::nullopt);

  // Read by itself, an unknown kind throws with a message. Inside an entry the same failure only
  // leaves the artwork absent.
  try {
    json::parse(R"({"kind":"poster"})").get<ArtChoice>();
    ADD_FAILURE();
  } catch (const DecodingError& error) {
    EXPECT_STREQ(error.what(), "Unknown artwork poster");
  }
  // The JSON library sorts object keys, which is why appID comes before kind in the text.
  EXPECT_EQ(json(ArtChoice::label()).dump(), R"({"kind":"label"})");
  EXPECT_EQ(json(ArtChoice::steam(9)).dump(), R"({"appID":9,"kind":"steam"})");
}

TEST(LibraryEntryTest, DirectLaunchDegradesItsOptionalParts) {
  // Only exe is required in a direct launch. A string in place of the argument list gives an empty
  // list and is not split or wrapped, and an unreadable working directory becomes absent. The
  // escaped slashes in the input are ordinary JSON for a plain slash, so they do not appear when
  // the launch is written.
  LibraryEntry entry =
      readEntry(R"({"id":"user:1","launch":{"kind":"direct","exe":{"path":"\/opt\/game.exe"},)"
                R"("arguments":"-fullscreen","workingDirectory":{"inBottle":7}}})");
  EXPECT_EQ(entry.launch,
            LaunchMethod::direct(DirectLaunch{HostPath::external("/opt/game.exe"), {}, {}}));
  EXPECT_EQ(json(entry.launch).dump(),
            R"({"arguments":[],"exe":{"path":"/opt/game.exe"},"kind":"direct"})");
}

TEST(LibraryEntryTest, UnknownKeysAreNotWrittenBack) {
  // One unknown key stands in the entry and one inside the launch, and both are gone after
  // writing. Reading and writing an entry therefore loses fields this code does not know. Absent
  // optional fields leave no key and are not written as null.
  LibraryEntry entry = readEntry(R"({"id":"steam:1","launch":{"kind":"steam","appID":1,"x":2},)"
                                 R"("favourite":true,"title":"A"})");
  json written = entry;
  EXPECT_EQ(written.dump(),
            R"({"addedAt":-978307200.0,"bottle":"steam","hidden":false,"id":"steam:1",)"
            R"("inYourGames":false,"launch":{"appID":1,"kind":"steam"},"origin":"steam",)"
            R"("processNames":[],"title":"A"})");
}

TEST(LibraryEntryTest, StoreAppLaunchIsWrittenWithTheKindStore) {
  // The third value is written as namespace, and the fourth, being absent, leaves no key.
  StoreApp app{Store::epic, "Fortnite", "fn", std::nullopt};
  json written = LaunchMethod::storeApp(app);
  EXPECT_EQ(written.dump(), R"({"id":"Fortnite","kind":"store","namespace":"fn","store":"epic"})");
  EXPECT_EQ(written.get<LaunchMethod>(), LaunchMethod::storeApp(app));
}

struct HostPathCase {
  const char* json;
  std::optional<HostPath> expected;  // nullopt: reading fails
};

TEST(HostPathTest, Reading) {
  // When both keys are present, inBottle wins. Null counts as missing and lets path take over, but
  // a value of the wrong type fails the read even though path is usable. A bookmark that is not
  // base64 is dropped and the path kept. Dots matter only as a whole component, so ..hidden is
  // accepted while .. is refused, also when a NUL follows it.
  const std::vector<HostPathCase> cases = {
      {R"({"inBottle":"drive_c/Games/a.exe","path":"/opt/a.exe"})",
       HostPath::inBottle("drive_c/Games/a.exe")},
      {R"({"inBottle":null,"path":"/opt/a.exe"})", HostPath::external("/opt/a.exe")},
      {R"({"inBottle":7,"path":"/opt/a.exe"})", std::nullopt},
      {R"({"path":"/opt/a.exe","bookmark":"not base64!"})", HostPath::external("/opt/a.exe")},
      {R"({"path":"/opt/a.exe","bookmark":"AAH+"})",
       HostPath::external("/opt/a.exe", std::vector<std::uint8_t>{0, 1, 0xfe})},
      {R"({"path":3})", std::nullopt},
      {R"({"bookmark":"AAH+"})", std::nullopt},
      {R"("drive_c/a.exe")", std::nullopt},
      {R"({"inBottle":"/etc/passwd"})", std::nullopt},
      {R"({"inBottle":"../steam/drive_c"})", std::nullopt},
      {R"({"inBottle":"drive_c/../../games"})", std::nullopt},
      {R"({"inBottle":"drive_c/.."})", std::nullopt},
      {R"({"inBottle":".."})", std::nullopt},
      {R"({"inBottle":"..\u0000/x"})", std::nullopt},
      {R"({"inBottle":"drive_c/..hidden/x"})", HostPath::inBottle("drive_c/..hidden/x")},
      {R"({"inBottle":"./drive_c"})", HostPath::inBottle("./drive_c")},
  };
  for (const HostPathCase& c : cases) {
    json value = json::parse(c.json);
    if (c.expected) {
      EXPECT_EQ(value.get<HostPath>(), *c.expected) << c.json;
    } else {
      EXPECT_THROW(value.get<HostPath>(), DecodingError) << c.json;
    }
  }
}

TEST(HostPathTest, PathsLeavingTheBottleCannotBeMade) {
  // The s suffix keeps the NUL inside the last string; as a plain literal it would end after the
  // two dots and repeat an earlier case. The path a/.. is refused although it only leads back to
  // the bottle folder, because the check goes by components and does not resolve the path.
  for (const std::string& path :
       std::vector<std::string>{"/etc", "..", "../x", "a/../../x", "a/..", "..\0/x"s}) {
    EXPECT_FALSE(HostPath::isValidInBottlePath(path)) << path;
    EXPECT_THROW(HostPath::inBottle(path), std::invalid_argument) << path;
  }
  // The empty path is allowed and stands for the bottle folder itself. A single dot and three dots
  // are ordinary components here.
  for (const char* path :
       {"", "drive_c", "drive_c/Program Files (x86)/a.exe", "a/.../b", "a/./b"}) {
    EXPECT_TRUE(HostPath::isValidInBottlePath(path)) << path;
  }
}

TEST(HostPathTest, BookmarksCountInEquality) {
  EXPECT_NE(HostPath::external("/a", std::vector<std::uint8_t>{1}), HostPath::external("/a"));
  // The text is the same, so only the kind of path sets these two apart. The hash check below
  // relies on the same difference.
  EXPECT_NE(HostPath::external("a"), HostPath::inBottle("a"));
  EXPECT_NE(std::hash<HostPath>{}(HostPath::external("a")),
            std::hash<HostPath>{}(HostPath::inBottle("a")));
}

TEST(HostPathTest, URL) {
  // Made before any path is built and kept to the end, because url() without a folder argument
  // starts from Paths::bottles().
  testing::TempDataRoot root;
  const BottleID bottle = *BottleID::game("half-life-2");
  EXPECT_EQ(HostPath::inBottle("drive_c/Games/hl2.exe").url(bottle, "/srv/bottles"),
            "/srv/bottles/game-half-life-2/drive_c/Games/hl2.exe");
  EXPECT_EQ(HostPath::inBottle("drive_c/Games/hl2.exe").url(bottle),
            Paths::bottles() / "game-half-life-2/drive_c/Games/hl2.exe");
  // An empty path must give the bottle folder without a trailing separator, which joining an empty
  // std::filesystem path would add and which would make the comparison fail.
  EXPECT_EQ(HostPath::inBottle("").url(bottle, "/srv/bottles"), "/srv/bottles/game-half-life-2");
  // An external path is returned as it is: neither the bottle nor the bottles folder has any
  // effect on it.
  EXPECT_EQ(HostPath::external("/mnt/usb/Game/hl2.exe").url(bottle, "/srv/bottles"),
            "/mnt/usb/Game/hl2.exe");
  EXPECT_EQ(HostPath::external("/mnt/usb/Game").url(bottle), "/mnt/usb/Game");
}

TEST(LaunchMethodTest, StoreAndPayloads) {
  const BottleID cn = *BottleID::fromRaw("battlenet-cn");
  // A Battle.net launch holds only a game code, so the bottle has to say which of the two stores
  // is meant. Only battlenet-cn changes the answer; no bottle, games and even steam give the plain
  // battlenet store.
  const LaunchMethod battlenet = LaunchMethod::battlenet("Pro");
  EXPECT_EQ(battlenet.store(), Store::battlenet);
  EXPECT_EQ(battlenet.store(cn), Store::battlenetCN);
  EXPECT_EQ(battlenet.store(BottleID::battlenet()), Store::battlenet);
  EXPECT_EQ(battlenet.store(BottleID::games()), Store::battlenet);
  EXPECT_EQ(battlenet.store(BottleID::steam()), Store::battlenet);
  EXPECT_EQ(battlenet.battlenetCode(), "Pro");
  EXPECT_EQ(battlenet.storeAppValue(), std::nullopt);

  const LaunchMethod steam = LaunchMethod::steam(620);
  // Other launches keep their answer whatever the bottle: a steam launch stays with Steam even in
  // the battlenet-cn bottle.
  EXPECT_EQ(steam.store(cn), Store::steam);
  EXPECT_EQ(steam.battlenetCode(), std::nullopt);

  const LaunchMethod direct = LaunchMethod::direct({HostPath::inBottle("a.exe"), {}, {}});
  // A direct launch has no store, and running it in the steam bottle does not give it one.
  EXPECT_EQ(direct.store(), std::nullopt);
  EXPECT_EQ(direct.store(BottleID::steam()), std::nullopt);

  const StoreApp app{Store::amazon, "amzn1", std::nullopt, std::nullopt};
  EXPECT_EQ(LaunchMethod::storeApp(app).store(cn), Store::amazon);
  EXPECT_EQ(LaunchMethod::storeApp(app).storeAppValue(), app);
}

TEST(OriginTest, RawValuesAndStores) {
  std::vector<std::string> raw;
  // Collecting the names in the order of allCases() pins that order along with the spelling, so
  // adding or moving an origin means changing the list below.
  for (Origin o : origin::allCases()) {
    raw.emplace_back(rawValue(o));
    EXPECT_EQ(origin::fromRaw(rawValue(o)), o);
  }
  EXPECT_EQ(raw, (std::vector<std::string>{"catalog", "steam", "battlenet", "added", "imported",
                                           "epic", "gog", "ea", "amazon"}));
  // There is no separate origin for battlenet-cn. The table below shows fromStore folding both
  // Battle.net stores into one, so the origin alone cannot give the store back.
  EXPECT_EQ(origin::fromRaw("battlenet-cn"), std::nullopt);
  EXPECT_EQ(origin::fromRaw("Steam"), std::nullopt);

  const std::vector<std::pair<Store, Origin>> stores = {{Store::battlenet, Origin::battlenet},
                                                        {Store::battlenetCN, Origin::battlenet},
                                                        {Store::steam, Origin::steam},
                                                        {Store::epic, Origin::epic},
                                                        {Store::gog, Origin::gog},
                                                        {Store::ea, Origin::ea},
                                                        {Store::amazon, Origin::amazon}};
  for (const auto& [store, expected] : stores) EXPECT_EQ(origin::fromStore(store), expected);
  // Strict when read alone; a library entry catches the same unknown text and works out the origin
  // from its launch.
  EXPECT_THROW(json("sideloaded").get<Origin>(), DecodingError);
}

}  // namespace
}  // namespace ombrel
