/*
 * Covers the decision to quit a store's client after a game closes, from the facts that feed it to
 * the words the player reads. The decision turns a set of facts into either quitting or staying
 * with one reason. Two of those facts, downloads and other programs, are gathered by helpers that
 * read Steam's files and filter process names. The texts then give a note for some reasons and
 * stay silent for the rest.
 */
#include "model/store_quit_after_play.h"

#include <gtest/gtest.h>

#include "base/brand.h"
#include "formats/kv.h"
#include "stores/steam_manifest.h"
#include "support/string_table.h"
#include "support/test_support.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace StoreQuitAfterPlay;

// Walks through the reasons in the order the decision checks them. A new reason needs a step at
// its own place in the list, or the expected sequence breaks.
TEST(StoreQuitDecision, EachReasonHoldsOnlyOnceEveryEarlierOnePasses) {
  // Each step sets the one fact that lets the previous reason pass and leaves every later
  // reason's fact holding, so the earlier reason must always be the one given.
  Facts facts;
  // The facts set here are those that block quitting when present. The ones that block when
  // absent, such as enabled and clientRunning, keep their defaults, so at first all ten reasons
  // hold.
  facts.closedAtStart = true;
  facts.gamesRunning = {"steam:440"};
  facts.launching = true;
  facts.busy = true;
  facts.downloading = {"Dota 2"};
  facts.otherPrograms = {"notepad.exe"};
  struct Step {
    Reason expected;
    std::function<void(Facts&)> pass;
  };
  const std::vector<Step> steps{
      {Reason::off, [](Facts& f) { f.enabled = true; }},
      {Reason::openedByPlayer, [](Facts& f) { f.openedForPlay = true; }},
      {Reason::cantTellDownloads, [](Facts& f) { f.tellsDownloads = true; }},
      {Reason::notRunning, [](Facts& f) { f.clientRunning = true; }},
      {Reason::closedAtStart, [](Facts& f) { f.closedAtStart = false; }},
      {Reason::otherGame, [](Facts& f) { f.gamesRunning.clear(); }},
      {Reason::launching, [](Facts& f) { f.launching = false; }},
      {Reason::busy, [](Facts& f) { f.busy = false; }},
      {Reason::downloading, [](Facts& f) { f.downloading.clear(); }},
      {Reason::otherProgram, [](Facts& f) { f.otherPrograms.clear(); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(rawValue(step.expected)));
    // Checked before the step's fact is changed. The first round expects off while everything
    // blocks, and the second expects openedByPlayer because only enabled has been set.
    EXPECT_EQ(decide(facts), Decision{Keep{step.expected}});
    step.pass(facts);
  }
  // Ten steps later no reason is left, and quitting is the only outcome.
  EXPECT_EQ(decide(facts), Decision{Quit{}});
}

TEST(StoreQuitDecision, OnlySteamTellsItsDownloadsAndReasonsReadBackExactly) {
  // Goes over all the stores, so a newly added one is expected not to tell its downloads until
  // this line says otherwise.
  for (Store store : store::allCases())
    EXPECT_EQ(tellsDownloads(store), store == Store::steam) << rawValue(store);
  for (Reason reason : allCases<Reason>())
    EXPECT_EQ(enumFromRaw<Reason>(rawValue(reason)), reason);
  // Reading a reason is case-sensitive, and a word that names no reason gives nothing rather than
  // a default.
  EXPECT_EQ(enumFromRaw<Reason>("Off"), std::nullopt);
  EXPECT_EQ(enumFromRaw<Reason>("quit"), std::nullopt);
}

TEST(SteamDownloading, StateFlagsAndByteCountsDecide) {
  struct Case {
    std::int64_t flags;
    std::int64_t downloaded;
    std::int64_t toDownload;
    bool counts;
  };
  // The flags and the byte counts can each decide. 0x404 counts with no bytes at all, while the
  // further bit 0x200 in 0x604 turns that into a no. With plain 0x4 the bytes matter: 500 of 1000
  // counts, but 0 of 1000 does not, because nothing has been fetched yet.
  for (const Case& c : std::vector<Case>{
           {0x604, 0, 0, false},  // update started, paused, fully installed
           {0x404, 0, 0, true},
           {0x4, 500, 1000, true},
           {0x4, 0, 1000, false},
           {0x4 | 0x100000, 0, 0, true},  // downloading bit, no update started
           {0x4, 0, 0, false},
       }) {
    SCOPED_TRACE(c.flags);
    SteamDiscovery::Manifest manifest;
    manifest.appID = 10;
    manifest.stateFlags = c.flags;
    manifest.bytesDownloaded = c.downloaded;
    manifest.bytesToDownload = c.toDownload;
    EXPECT_EQ(isDownloading(manifest), c.counts);
  }
}

TEST(SteamDownloading, WorkshopNeedsWorkFromEitherCounter) {
  struct Case {
    const char* text;
    bool needs;
  };
  // Either counter above zero is enough, and key case doesn't matter. A missing counter or one
  // that isn't a number, like "yes", counts as no work, and so does a tree whose root is not
  // "AppWorkshop".
  for (const Case& c : std::vector<Case>{
           {R"("AppWorkshop" { "NeedsDownload" "0" "NeedsUpdate" "1" })", true},
           {R"("AppWorkshop" { "needsdownload" "2" })", true},
           {R"("AppWorkshop" { "appid" "99" })", false},
           {R"("AppWorkshop" { "NeedsDownload" "yes" })", false},
           {R"("Other" { "NeedsDownload" "1" })", false},
       }) {
    SCOPED_TRACE(c.text);
    const std::optional<KV> tree = KeyValues::parse(std::string_view(c.text));
    ASSERT_TRUE(tree);
    EXPECT_EQ(workshopNeedsWork(*tree), c.needs);
  }
}

TEST(SteamDownloading, NamesAppsThenWorkshopItemsFromTheFiles) {
  TempDir dir;
  const fs::path prefix = dir.path() / "steam";
  const fs::path steamapps = prefix / "drive_c/Program Files (x86)/Steam/steamapps";
  // 1028 is 0x404, the flags that count as downloading above. This manifest has no name, so the
  // app is listed by its id as "app 730".
  writeFile(steamapps / "appmanifest_730.acf",
            "\"AppState\"\n{\n\"appid\" \"730\"\n\"StateFlags\" \"1028\"\n}\n");
  writeFile(steamapps / "appmanifest_620.acf",
            "\"AppState\"\n{\n\"appid\" \"620\"\n\"name\" \"Portal 2\"\n\"StateFlags\" "
            "\"1028\"\n}\n");
  writeFile(steamapps / "appmanifest_440.acf",
            "\"AppState\"\n{\n\"appid\" \"440\"\n\"name\" \"Idle\"\n\"StateFlags\" \"4\"\n}\n");
  // A file that can't be parsed is skipped and doesn't stop the others from being read.
  writeFile(steamapps / "appmanifest_1.acf", "not key values {");
  // The contents would count as a download, so it is the file name that keeps this one out.
  writeFile(steamapps / "notes.txt", "\"AppState\" { \"appid\" \"5\" \"StateFlags\" \"1028\" }");
  // File names match in any case. The file holds no app id, so the 99 in "Workshop 99" comes from
  // its name.
  writeFile(steamapps / "workshop/AppWorkshop_99.ACF",
            "\"AppWorkshop\"\n{\n\"NeedsDownload\" \"0\"\n\"NeedsUpdate\" \"1\"\n}\n");
  writeFile(steamapps / "workshop/appworkshop_100.acf", "\"AppWorkshop\"\n{\n}\n");
  EXPECT_EQ(steamDownloads(prefix),
            (std::vector<std::string>{"Portal 2", "app 730", "Workshop 99"}));
  // A prefix that doesn't exist gives an empty list, not an error.
  EXPECT_TRUE(steamDownloads(dir.path() / "none").empty());
}

TEST(StoreQuitPrograms, ClientsAndHelpersKeepNoClientInUse) {
  const std::vector<std::string> steam = Processes::clientNames(Store::steam);
  ASSERT_FALSE(steam.empty());
  std::string upper = steam.front();
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  // Upper case shows that client names are compared without regard to case.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(otherPrograms({upper, "notepad.exe", "winedevice.exe"}, Store::steam),
            std::vector<std::string>{"notepad.exe"});

  std::string client = store::clientExeName(Store::epic);
  for (char& c : client) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Leaves one program to report. The client is dropped despite its upper case, "placed.exe"
  // because it already has a bottle, and "services.exe" as a helper. "Tool.exe" keeps its own
  // spelling in the result.
  const std::vector<Processes::Program> programs{
      {.pid = 10, .exe = client, .bottle = std::nullopt},
      {.pid = 11, .exe = "Tool.exe", .bottle = std::nullopt},
      {.pid = 12, .exe = "placed.exe", .bottle = BottleID(Store::steam)},
      {.pid = 13, .exe = "services.exe", .bottle = std::nullopt},
  };
  EXPECT_EQ(unplacedPrograms(programs), std::vector<std::string>{"Tool.exe"});
}

TEST(StoreQuitBookTexts, SayTheSecondsAndWhyTheClientStays) {
  EXPECT_EQ(StoreQuitBook::key(Store::steam), "store-quit:steam");
  EXPECT_TRUE(StoreQuitBook::isQuitKey("store-quit:battlenet-cn"));
  // A plain store key, such as the one a closing task starts with, must not be taken for a quit
  // countdown.
  EXPECT_FALSE(StoreQuitBook::isQuitKey("store:steam"));
  EXPECT_EQ(StoreQuitBook::secondsText(1), "1 second");
  EXPECT_EQ(StoreQuitBook::secondsText(30), "30 seconds");
  EXPECT_EQ(StoreQuitBook::countdownDetail(Store::steam, "Portal 2", 30),
            "Portal 2 closed. Steam quits in 30 seconds.");
  EXPECT_EQ(StoreQuitBook::settingTitle(), "Quit Steam when a game closes");
  EXPECT_EQ(StoreQuitBook::countdownTitle(Store::steam), "Quitting Steam");
  EXPECT_EQ(StoreQuitBook::settingNote(),
            "When Steam opened for a game, " + std::string(Brand::name) +
                " quits it 30 seconds after the game closes. It stays open while it downloads or "
                "another game runs, and when you opened it yourself. Other stores, like the Epic "
                "Games Store and Battle.net, always stay open, because " +
                std::string(Brand::name) + " can’t tell when they download or update.");
  struct Case {
    Reason reason;
    std::optional<std::string> note;
  };
  // Several reasons share a sentence: a launch reads like a running game, and another program
  // reads like a busy client. The last five give no note at all.
  for (const Case& c : std::vector<Case>{
           {Reason::otherGame, "Steam stays open while another game runs."},
           {Reason::launching, "Steam stays open while another game runs."},
           {Reason::downloading, "Steam stays open while it downloads."},
           {Reason::busy, "Steam stays open while it’s in use."},
           {Reason::otherProgram, "Steam stays open while it’s in use."},
           {Reason::off, std::nullopt},
           {Reason::openedByPlayer, std::nullopt},
           {Reason::cantTellDownloads, std::nullopt},
           {Reason::notRunning, std::nullopt},
           {Reason::closedAtStart, std::nullopt},
       })
    EXPECT_EQ(StoreQuitBook::keptNote(Store::steam, c.reason), c.note) << rawValue(c.reason);
}

// A translation puts the values in its own order, and the seconds follow the app's language.
TEST(StoreQuitBookTexts, FollowTheAppsLanguage) {
  // The numbers in the translation refer to the English order: 1 is the game, 2 the store and 3
  // the seconds. The German sentence can therefore start with the store and end with the game.
  const auto german =
      speak({"de"}, {{"%@ closed. %@ quits in %@.", "%2$@ wird in %3$@ beendet: %1$@ ist zu."},
                     {"%@ stays open while it downloads.", "%@ bleibt offen, solange es lädt."}});
  // The table above has no entry for seconds, so the unit and its singular come from the language
  // itself.
  EXPECT_EQ(StoreQuitBook::secondsText(1), "1 Sekunde");
  EXPECT_EQ(StoreQuitBook::countdownDetail(Store::steam, "Portal 2", 30),
            "Steam wird in 30 Sekunden beendet: Portal 2 ist zu.");
  EXPECT_EQ(StoreQuitBook::keptNote(Store::steam, Reason::downloading),
            "Steam bleibt offen, solange es lädt.");
}

}  // namespace
}  // namespace ombrel::testing
