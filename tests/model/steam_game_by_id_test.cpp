/*
 * Exercises adding a Steam game by its app ID and the store lookups behind it: how the ID and
 * number are chosen, what the library holds afterwards, and how store answers are filtered, cached
 * and parsed. AddSteamGameTest runs a live model against SteamStoreServer, a loopback server that
 * counts requests, so a test can prove that the store was or wasn't asked. SteamStoreCacheTest
 * drives the web client directly, with a temporary folder and a clock the test moves. The parsing
 * tests need neither server nor model. The model answers through callbacks, so its tests drain
 * until the callback has run before they check results.
 */
#include "model/steam_game_by_id.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>

#include "model/add_game_hooks.h"
#include "model/steam_store.h"
#include "model_fixture.h"
#include "support/adding_games.h"
#include "support/https_server.h"
#include "support/test_support.h"

namespace ombrel::testing {
namespace {

// The defaults give a Steam profile that lists no app, enough for the number cases; the ID cases
// pass the home store and the apps themselves.
TuningProfile profile(std::string id, std::int64_t number, std::optional<Store> home = Store::steam,
                      std::vector<std::int64_t> apps = {}) {
  TuningProfile made;
  made.id = std::move(id);
  made.number = number;
  made.home = home;
  made.match.steamAppIDs = std::move(apps);
  return made;
}

// The number may be nullopt, for an entry that was never given one. Such an entry must not disturb
// the choice of the next number.
LibraryEntry entryNumbered(std::string id, std::optional<std::int64_t> number) {
  return LibraryEntry{
      .id = GameID{std::move(id)}, .title = "Game", .bottle = BottleID::games(), .number = number};
}

struct NumberCase {
  std::string name;
  std::vector<std::int64_t> profileNumbers;
  std::vector<std::optional<std::int64_t>> entryNumbers;
  std::int64_t expected;
};

class SteamNumberTest : public ::testing::TestWithParam<NumberCase> {};

// The next number is one above the highest number held by any profile or entry, since both draw on
// the same sequence.
TEST_P(SteamNumberTest, NewEntryTakesTheNextNumber) {
  const NumberCase& c = GetParam();
  std::vector<TuningProfile> profiles;
  // The IDs are made from the numbers, so 12 and 40 become p12 and p40.
  for (std::int64_t n : c.profileNumbers) profiles.push_back(profile("p" + std::to_string(n), n));
  LibraryFile file;
  // The entries of a case share one ID, as the expected result depends on their numbers alone.
  for (const auto& n : c.entryNumbers) file.entries.push_back(entryNumbered("user:e", n));
  EXPECT_EQ(SteamGameByID::nextNumber(file, profiles), c.expected);
}

// With profiles at 12 and 40 and entries at 57, none and 3, the highest is 57 and the answer 58.
// With no number anywhere counting starts at 1. At the largest int64 value one more would
// overflow, which is undefined for signed integers, so the answer stays at that value and is then
// no longer unique.
INSTANTIATE_TEST_SUITE_P(
    Numbers, SteamNumberTest,
    ::testing::Values(
        NumberCase{"AboveProfilesAndEntries", {12, 40}, {57, std::nullopt, 3}, 58},
        NumberCase{"AboveProfilesOnly", {40}, {std::nullopt}, 41},
        NumberCase{"NoneAnywhere", {}, {std::nullopt}, 1},
        NumberCase{"TopOfTheRangeStays", {}, {std::numeric_limits<std::int64_t>::max()},
                   std::numeric_limits<std::int64_t>::max()}),
    [](const ::testing::TestParamInfo<NumberCase>& test) { return test.param.name; });

// Both profiles list app 620 and the Battle.net one comes first, so the answer portal-2 shows that
// a profile with another home is passed over. No profile lists app 70, so its ID is built from the
// number as steam:70.
TEST(SteamGameIDTest, ASteamHomeProfileListingTheAppGivesItsID) {
  const std::vector<TuningProfile> profiles{profile("elsewhere", 1, Store::battlenet, {620}),
                                            profile("portal-2", 2, Store::steam, {400, 620})};
  EXPECT_EQ(SteamGameByID::gameID(620, profiles), "portal-2");
  EXPECT_EQ(SteamGameByID::gameID(70, profiles), "steam:70");
}

// The store's two endpoints on the loopback address, counting what they are asked.
class SteamStoreServer {
 public:
  // Both handlers capture this, so they are tied to this very object. The atomic counters make the
  // class non-copyable, which keeps a copy from sharing handlers that write to the original.
  SteamStoreServer() {
    server_.server().Get("/api/appdetails", [this](const httplib::Request& request,
                                                   httplib::Response& response) {
      // Counted before the answer is built, so lookups that end in success false count as well.
      ++details;
      const std::string id = request.get_param_value("appids");
      if (id == "620") {
        response.set_content(
            R"({"620":{"success":true,"data":{"name":"Portal 2","platforms":{"windows":true,"linux":true},)"
            R"("pc_requirements":{"minimum":"<strong>DirectX:</strong> Version 9.0c"}}}})",
            "application/json");
      } else {
        // Any app other than 620 gets an answer under its own ID with success false, which the
        // client must tell apart from a reply it can't read.
        response.set_content("{\"" + id + "\":{\"success\":false}}", "application/json");
      }
    });
    // The reply is the same whatever the term, so a test checks the term through lastTerm and not
    // through the results.
    server_.server().Get("/api/storesearch/", [this](const httplib::Request& request,
                                                     httplib::Response& response) {
      ++searches;
      lastTerm = request.get_param_value("term");
      // The four items each test one rule: 10 is a Windows app, 11 runs on Mac alone, 12 is a sub
      // and not an app, and 13 has no type at all. A search should leave 10 and 13, in that order.
      response.set_content(
          R"({"total":3,"items":[)"
          R"({"type":"app","id":10,"name":"Windows One","platforms":{"windows":true,"mac":false}},)"
          R"({"type":"app","id":11,"name":"Mac Only","platforms":{"windows":false,"mac":true}},)"
          R"({"type":"sub","id":12,"name":"A Bundle","platforms":{"windows":true}},)"
          R"({"id":13,"name":"Windows Two","platforms":{"windows":true,"mac":true}}]})",
          "application/json");
    });
  }

  std::shared_ptr<SteamStoreClient> client() const {
    return std::make_shared<SteamStoreWebClient>(server_.client({"127.0.0.1"}), server_.url(""));
  }
  // Returns the concrete client, with the cache folder, offline state and clock set by the caller;
  // client() above leaves the options at their defaults.
  std::shared_ptr<SteamStoreWebClient> clientWith(SteamStoreWebClient::Options options) const {
    return std::make_shared<SteamStoreWebClient>(server_.client({"127.0.0.1"}), server_.url(""),
                                                 std::move(options));
  }

  // Atomic because httplib runs the handlers on its own threads while the test reads the counts on
  // another.
  std::atomic<int> details = 0;
  std::atomic<int> searches = 0;
  // A plain string without a lock: read it after the answer to the search has arrived, not while a
  // request may be running.
  std::string lastTerm;

 private:
  // Declared last so that it is destroyed first, while the counters and lastTerm that its handlers
  // write to still exist.
  LoopbackHttpsServer server_;
};

class AddSteamGameTest : public ModelTest {
 protected:
  void SetUp() override {
    // Put in place before makeLive builds the model. The lambda returns the fixture's list as it
    // is at the time of the call, so tests can fill profiles after SetUp.
    setup.profiles = [this] { return profiles; };
    model = makeLive();
    model->steamStore = store.client();
    model->libraryEditor = storeEditor();
  }

  // Turns the callback into a plain return value and expects success; a missing ID comes back as
  // an empty string. The callback writes to locals by reference, so the wait has to come before
  // the return.
  std::string add(std::int64_t appID) {
    std::optional<std::string> id;
    std::exception_ptr error;
    bool done = false;
    model->addSteamGame(appID, [&](std::optional<std::string> value, std::exception_ptr failed) {
      id = std::move(value);
      error = failed;
      done = true;
    });
    EXPECT_TRUE(drainUntil([&] { return done; }));
    EXPECT_FALSE(error);
    return id.value_or("");
  }

  // Loads the library from the shared store and not from the model, so it sees what was saved. It
  // returns all matches, which makes a duplicate show up as a size of 2.
  std::vector<LibraryEntry> entries(const std::string& id) const {
    std::vector<LibraryEntry> found;
    for (const LibraryEntry& entry : LibraryStore::shared()->load().entries)
      if (entry.id.rawValue == id) found.push_back(entry);
    return found;
  }

  std::vector<TuningProfile> profiles;
  SteamStoreServer store;
  // Declared after profiles and store, so this reference is released before the things the model
  // reads are destroyed.
  std::shared_ptr<AppModel> model;
};

TEST_F(AddSteamGameTest, ProfileListingTheAppIsBroughtBackWithoutAskingTheStore) {
  profiles = {profile("portal-2", 40, Store::steam, {620})};
  // The tombstone under the profile's ID has to be lifted by the add, or the game would stay
  // removed.
  LibraryStore::shared()->update([](LibraryFile& file) { file.tombstones.insert("portal-2"); });
  EXPECT_EQ(add(620), "portal-2");
  const LibraryFile file = LibraryStore::shared()->load();
  EXPECT_FALSE(file.tombstones.contains("portal-2"));
  // An assertion that ends the test, because at() on the next line throws when the record is
  // missing.
  ASSERT_TRUE(file.personal.contains("portal-2"));
  EXPECT_TRUE(file.personal.at("portal-2").inYourGames);
  // A game that a profile covers comes back through its personal record; an entry of its own would
  // list it twice.
  EXPECT_TRUE(file.entries.empty());
  EXPECT_EQ(store.details, 0);
}

// The profile lists app 1 and not 620, so the new game gets the ID steam:620. The highest number
// in use is the entry's 57, above the profile's 40, so it becomes number 58.
TEST_F(AddSteamGameTest, NewGameTakesTheStoresNameAndTheNextNumberAndAddingTwiceKeepsOne) {
  profiles = {profile("other", 40, Store::steam, {1})};
  LibraryStore::shared()->update(
      [](LibraryFile& file) { file.entries.push_back(entryNumbered("user:old", 57)); });
  EXPECT_EQ(add(620), "steam:620");
  auto added = entries("steam:620");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added.front().title, "Portal 2");
  EXPECT_EQ(added.front().number, 58);
  EXPECT_EQ(added.front().origin, Origin::steam);
  EXPECT_EQ(added.front().bottle, BottleID(Store::steam));
  EXPECT_EQ(added.front().launch, LaunchMethod::steam(620));
  EXPECT_EQ(added.front().steamAppID, 620);
  EXPECT_TRUE(added.front().inYourGames);
  EXPECT_TRUE(added.front().compat.has_value());

  // The second add finds the entry that is already there. The details count staying at 1 shows
  // that the check comes before the store is asked.
  EXPECT_EQ(add(620), "steam:620");
  EXPECT_EQ(entries("steam:620").size(), 1u);
  EXPECT_EQ(store.details, 1);
}

// A store answer of success false doesn't stop the add: the title is made from the app ID. The
// number is 1 because neither a profile nor an entry holds one here.
TEST_F(AddSteamGameTest, AppTheStoreDoesNotKnowGetsAPlainTitle) {
  EXPECT_EQ(add(99), "steam:99");
  const auto added = entries("steam:99");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added.front().title, "Steam game 99");
  EXPECT_EQ(added.front().number, 1);
}

TEST_F(AddSteamGameTest, HiddenEntryUnderAnOldIDIsShownAgainUnderItsCurrentID) {
  LibraryStore::shared()->update([](LibraryFile& file) {
    LibraryEntry entry = entryNumbered("user:current", 3);
    entry.hidden = true;
    file.entries.push_back(entry);
    // The alias leads from steam:70 to user:current. The add must follow it before it looks for an
    // entry, or app 70 would get a second entry beside the hidden one.
    file.aliases["steam:70"] = "user:current";
  });
  EXPECT_EQ(add(70), "user:current");
  const auto shown = entries("user:current");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(shown.front().hidden);
  EXPECT_TRUE(shown.front().inYourGames);
  EXPECT_EQ(store.details, 0);
}

// The term goes out without its outer spaces. Of the four items sent back, the Mac app and the sub
// are dropped, while item 13 is kept though it names no type.
TEST_F(AddSteamGameTest, SearchKeepsOnlyWindowsAppsInTheStoresOrder) {
  std::optional<std::vector<SteamGameResult>> results;
  model->steamGames("  portal ", [&](auto value, std::exception_ptr) { results = value; });
  // Ends the test when no answer comes, since the lines below dereference results.
  ASSERT_TRUE(drainUntil([&] { return results.has_value(); }));
  EXPECT_EQ(store.lastTerm, "portal");
  ASSERT_EQ(results->size(), 2u);
  EXPECT_EQ((*results)[0], (SteamGameResult{.appID = 10, .title = "Windows One", .support = {}}));
  EXPECT_EQ((*results)[1], (SteamGameResult{.appID = 13, .title = "Windows Two", .support = {}}));
}

// The add-game sheet's cover offer: the sheet asks with the title the player typed.
TEST_F(AddSteamGameTest, CoverMatchesPutTheStoresExactNameFirst) {
  // The title is sent just as typed, yet it counts as an exact match for Windows Two: case and the
  // trademark sign are set aside in the comparison. App 13 therefore moves ahead of app 10, which
  // the store lists first.
  const AddGameActions actions = model->addGameActions();
  ASSERT_TRUE(actions.coverMatches);
  std::optional<std::vector<TitleMatch>> matches;
  actions.coverMatches("WINDOWS two™", [&](auto value, std::exception_ptr error) {
    EXPECT_FALSE(error);
    matches = value;
  });
  ASSERT_TRUE(drainUntil([&] { return matches.has_value(); }));
  EXPECT_EQ(store.lastTerm, "WINDOWS two™");
  ASSERT_FALSE(matches->empty());
  EXPECT_EQ(matches->front(), (TitleMatch{.appID = 13, .name = "Windows Two", .exact = true}));
  EXPECT_LE(matches->size(), 5u);
  // Starts at the second match: the front one is the exact name, and no other may claim to be.
  for (std::size_t index = 1; index < matches->size(); ++index)
    EXPECT_FALSE((*matches)[index].exact) << (*matches)[index].name;
}

TEST_F(AddSteamGameTest, OfflineCoverMatchesAnswerNoneWithoutAnError) {
  // Set after SetUp has already built the client, so being offline has to be noticed when the
  // lookup is made. It holds until the end of the test.
  ScopedEnv offline{"OMBREL_OFFLINE", "1"};
  std::optional<std::vector<TitleMatch>> matches;
  // The actions object is a temporary and may be gone before the answer arrives, so the lookup
  // can't rely on it staying alive. Unlike a search, an offline cover lookup gives an empty list
  // and no error.
  model->addGameActions().coverMatches("Windows Two", [&](auto value, std::exception_ptr error) {
    EXPECT_FALSE(error);
    matches = value;
  });
  ASSERT_TRUE(drainUntil([&] { return matches.has_value(); }));
  EXPECT_TRUE(matches->empty());
}

TEST_F(AddSteamGameTest, OfflineASearchReachesNothingAndSaysSteamCantBeReached) {
  ScopedEnv offline{"OMBREL_OFFLINE", "1"};
  bool done = false;
  std::string message;
  model->steamGames("portal", [&](auto results, std::exception_ptr error) {
    done = true;
    EXPECT_FALSE(results.has_value());
    // An exception_ptr can be read only by throwing it again. With no error the message stays
    // empty and the comparison below fails.
    try {
      if (error) std::rethrow_exception(error);
    } catch (const OmbrelError& thrown) {
      message = thrown.message();
    }
  });
  ASSERT_TRUE(drainUntil([&] { return done; }));
  EXPECT_EQ(message, "Couldn’t reach Steam. Check your connection and try again.");
  EXPECT_EQ(store.searches, 0);
}

// Built on the plain model fixture, with no steamStore assigned by the test. The player gets the
// same text as when offline.
TEST_F(ModelTest, SearchWithoutTheStoreHandsOnItsError) {
  auto model = makeLive();
  bool done = false;
  std::string message;
  model->steamGames("portal", [&](auto, std::exception_ptr error) {
    done = true;
    try {
      if (error) std::rethrow_exception(error);
    } catch (const OmbrelError& thrown) {
      message = thrown.message();
    }
  });
  ASSERT_TRUE(drainUntil([&] { return done; }));
  EXPECT_EQ(message, "Couldn’t reach Steam. Check your connection and try again.");
}

// The store's answers kept in the metadata folder for 30 days: a second lookup asks nothing,
// and offline a fresh entry still answers.
class SteamStoreCacheTest : public ::testing::Test {
 protected:
  // The clock lambda reads the fixture's now on each call, so moving now ages the records for
  // clients that already exist. Online and offline clients share one folder, so one can answer
  // from what the other stored.
  std::shared_ptr<SteamStoreWebClient> client(bool offline = false) {
    return store.clientWith(
        {.cacheFolder = folder.path(), .offline = offline, .now = [this] { return now; }});
  }

  TempDir folder;
  // A set starting time makes fetchedAt and the age limit exact, whatever the real clock says.
  Date now = Date::fromUnixSeconds(1'800'000'000);
  SteamStoreServer store;
};

// The details count tells where each answer came from: app 620 makes it 1, app 5 makes it 2, the
// stale record 3 and the damaged file 4. Repeated lookups in between leave it unchanged.
TEST_F(SteamStoreCacheTest, DetailsAreKeptForThirtyDaysFoundOrNot) {
  auto online = client();
  const auto first = online->details(620);
  ASSERT_TRUE(first && first->found);
  EXPECT_EQ(first->fetchedAt, now);
  EXPECT_EQ(online->details(620), first);
  EXPECT_EQ(store.details, 1) << "the second lookup is the cache's";
  // A not-found answer is an answer, and kept too.
  const auto unknown = online->details(5);
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(unknown->found);
  EXPECT_EQ(online->details(5), unknown);
  EXPECT_EQ(store.details, 2);
  EXPECT_TRUE(std::filesystem::exists(folder / "steam-620.json"));

  // Offline, a fresh entry answers; exactly 30 days old is still fresh.
  auto offline = client(true);
  now = now.adding(SteamStoreWebClient::maxAge);
  EXPECT_EQ(offline->details(620), first);
  // One step past maxAge turns the record stale. Offline the client then answers nothing and
  // doesn't fall back on the old record.
  now = now.adding(1);
  EXPECT_EQ(offline->details(620), std::nullopt) << "stale, and nothing may be asked";
  const auto again = online->details(620);
  ASSERT_TRUE(again);
  // The new answer carries the moved clock's time, so its 30 days begin again.
  EXPECT_EQ(again->fetchedAt, now);
  EXPECT_EQ(store.details, 3);

  // A damaged file counts as absent and is asked again.
  std::ofstream(folder / "steam-5.json") << R"({"appID":5,"found":"no"})";
  EXPECT_TRUE(online->details(5));
  EXPECT_EQ(store.details, 4);
}

TEST_F(SteamStoreCacheTest, SearchesShareOneFileAcrossCaseAndSpacesAndSendTheTermAsTyped) {
  // Pins the key to the first 24 hex digits of the SHA-256 of abc. A different key would leave
  // files already in the cache folder unfound.
  EXPECT_EQ(SteamStoreWebClient::cacheKey("abc"), "ba7816bf8f01cfea414140de");
  auto online = client();
  // The store gets Portal, trimmed but with its capital, while the cache key is that of portal.
  // Later searches for portal and PORTAL therefore find the same file.
  const auto found = online->search("  Portal \n");
  EXPECT_EQ(store.searches, 1);
  EXPECT_EQ(store.lastTerm, "Portal");
  EXPECT_EQ(online->search("portal"), found);
  EXPECT_EQ(store.searches, 1);
  EXPECT_TRUE(std::filesystem::exists(folder / ("steam-search-" +
                                                SteamStoreWebClient::cacheKey("portal") + ".json")));
  EXPECT_TRUE(online->search(" \n ").empty());
  EXPECT_EQ(store.searches, 1) << "a blank term asks nothing";

  auto offline = client(true);
  EXPECT_EQ(offline->search("PORTAL"), found);
  // An offline search with nothing cached throws, where a details lookup returns nullopt. An empty
  // list would read as a search that found no games.
  EXPECT_THROW(offline->search("Half-Life"), OmbrelError);
}

// The minimum text names no DirectX version, so 11 is taken from the recommended one, past the
// nbsp entity. An empty drm_notice counts as no notice.
TEST(SteamStoreAnswersTest, DetailsReadTheirRecordOrNone) {
  const auto found = SteamStoreWebClient::parseDetails(
      R"({"5":{"success":true,"data":{"name":"Five","drm_notice":"",)"
      R"("pc_requirements":{"minimum":"none","recommended":"DirectX: &nbsp;Version 11"}}}})",
      5);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->found);
  EXPECT_EQ(found->name, "Five");
  EXPECT_EQ(found->directX, 11);
  EXPECT_EQ(found->drmNotice, std::nullopt);
  // Success false gives a record with found unset, which can be cached. A reply for another app,
  // or one that isn't JSON, gives no record at all.
  const auto missing = SteamStoreWebClient::parseDetails(R"({"5":{"success":false}})", 5);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->found);
  EXPECT_FALSE(SteamStoreWebClient::parseDetails(R"({"6":{"success":true}})", 5));
  EXPECT_FALSE(SteamStoreWebClient::parseDetails("not json", 5));
}

// A game's own version is one for this system: Steam's Linux flag, never its Mac flag.
TEST(SteamStoreAnswersTest, OnlyTheLinuxFlagCountsAsTheGamesOwnVersion) {
  const auto details = [](const char* platforms) {
    return SteamStoreWebClient::parseDetails(
        std::string(R"({"5":{"success":true,"data":{"name":"Five","platforms":)") + platforms +
            "}}}",
        5);
  };
  EXPECT_TRUE(details(R"({"windows":true,"linux":true})")->linuxVersion);
  EXPECT_FALSE(details(R"({"windows":true,"mac":true})")->linuxVersion);
  EXPECT_FALSE(details(R"({"windows":true})")->linuxVersion);

  const auto found = SteamStoreWebClient::parseSearch(
      R"({"items":[{"type":"app","id":1,"name":"A","platforms":{"windows":true,"mac":true}},)"
      R"({"type":"app","id":2,"name":"B","platforms":{"windows":true,"linux":true}}]})");
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 2u);
  EXPECT_FALSE((*found)[0].linuxVersion);
  EXPECT_TRUE((*found)[1].linuxVersion);

  // A record kept from before holds only the Mac flag: it is asked again, not believed.
  EXPECT_FALSE(SteamStoreWebClient::decodeDetails(
      R"({"appID":5,"found":true,"mac":true,"fetchedAt":"2026-01-01T00:00:00Z"})"));
  // The optional fields are left empty and linuxVersion is set, so the round trip would show an
  // empty field gaining a value or the flag getting lost.
  const SteamStoreAPI::AppDetails kept{.appID = 5,
                                       .found = true,
                                       .name = std::nullopt,
                                       .linuxVersion = true,
                                       .directX = std::nullopt,
                                       .drmNotice = std::nullopt,
                                       .fetchedAt = Date::fromUnixSeconds(1'800'000'000)};
  EXPECT_EQ(SteamStoreWebClient::decodeDetails(SteamStoreWebClient::encodeDetails(kept)), kept);
}

}  // namespace
}  // namespace ombrel::testing
