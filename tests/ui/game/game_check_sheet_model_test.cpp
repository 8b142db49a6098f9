/*
 * Checks the model behind a sheet where a typed game name, app ID or store link is answered from a
 * local catalog and database, and on request from Steam. A lookup goes through fixed steps:
 * startLookup() sets a request and raises the attempt count, task() pairs the two, begin() marks
 * it running, runLookup() does the asking without touching the model, and finish() stores the
 * outcome if the task is still current. A fake store client stands in for the network, so outages,
 * stops and late answers can be produced at will.
 */
#include "ui/game/game_check_sheet_model.h"

#include <gtest/gtest.h>

#include <map>

#include "base/brand.h"
#include "base/error.h"

namespace ombrel {
namespace {

using Local = GameCheckSheetModel::Local;
using Request = GameCheckLookup::Request;
using LookupKind = GameCheckLookup::Kind;

TuningProfile profile(std::string id, std::string title, std::int64_t appID) {
  TuningProfile p;
  p.id = std::move(id);
  p.title = std::move(title);
  p.support = Support::tuned;
  p.match.steamAppIDs = {appID};
  return p;
}

// Without an ID the entry can be found by title alone, as with the twelve "Dark" games.
CompatDB::Entry listed(std::string title, std::optional<std::int64_t> id = std::nullopt) {
  CompatDB::Entry e;
  e.title = std::move(title);
  e.steamAppID = id;
  return e;
}

// Two catalog games and a database of twelve "Dark" games besides one known on Steam.
GameCheckSheetModel::Sources sources() {
  GameCheckSheetModel::Sources made;
  made.catalog = {profile("overwatch", "Overwatch", 2357570),
                  profile("elden-ring", "Elden Ring", 1245620)};
  std::vector<CompatDB::Entry> entries;
  // The padding to two digits gives titles whose alphabetical order is also their number order,
  // which the ranking test relies on when it expects 01, 02 and so on.
  for (int number = 1; number <= 12; ++number)
    entries.push_back(listed((number < 10 ? "Dark Game 0" : "Dark Game ") + std::to_string(number)));
  entries.push_back(listed("Portal 2", 620));
  made.db = std::make_shared<CompatDB>(1, entries);
  made.mac.chip = "Intel Core i7-1260P";
  made.mac.memoryGB = 32;
  made.mac.macOS = "Debian GNU/Linux 12 (bookworm)";
  made.engine.version = "ombrel-9.0";
  return made;
}

// Returns a model that already has its local data, so tests can ask for answers at once. The demo
// flag goes to both the model and the sources, since each acts on it separately.
GameCheckSheetModel built(std::optional<std::string> query = std::nullopt, bool demo = false,
                          GameCheckLookup lookup = {}) {
  GameCheckSheetModel model(std::move(query), std::move(lookup), demo);
  GameCheckSheetModel::Sources made = sources();
  made.demo = demo;
  model.setBuilt(GameCheckSheetModel::build(made));
  return model;
}

SteamStoreAPI::AppDetails record(std::int64_t appID, bool found, std::optional<std::string> name = {},
                                 bool mac = false, std::optional<std::int64_t> directX = {}) {
  SteamStoreAPI::AppDetails details;
  details.appID = appID;
  details.found = found;
  details.name = std::move(name);
  // The `mac` argument ends up in linuxVersion, the record's flag for a native version.
  details.linuxVersion = mac;
  details.directX = directX;
  return details;
}

// Has two ways to fail, matching the two calls: when away, details() returns nothing while
// search() throws. runLookup() has to turn both into the same unreachable outcome.
class FakeSteam final : public SteamStoreClient {
 public:
  std::map<std::int64_t, SteamStoreAPI::AppDetails> known;
  std::vector<SearchItem> items;
  bool away = false;
  std::vector<std::string> searched;
  std::vector<std::int64_t> asked;

  std::optional<SteamStoreAPI::AppDetails> details(std::int64_t appID, std::stop_token) override {
    // Logged before the away check, so an attempt counts as asked even when it fails.
    asked.push_back(appID);
    if (away) return std::nullopt;
    if (auto found = known.find(appID); found != known.end()) return found->second;
    // An ID that isn't known still gets a record, with found off. That is an answer from Steam,
    // unlike the empty optional, which means Steam couldn't be asked.
    return record(appID, false);
  }
  std::vector<SearchItem> search(const std::string& term, std::stop_token) override {
    searched.push_back(term);
    if (away) throw storeUnreachable();
    return items;
  }
};

TEST(GameCheckSheetModel, WhatTheAreaShowsForWhatIsTyped) {
  struct Case {
    const char* text;
    Local::Kind kind;
    const char* cardTitle;
    bool nearLine;
    bool offer;
    bool canLookUp;
  };
  using K = Local::Kind;
  // A match at the start of the title, such as "over", settles the question, while one inside it
  // ("watch") or a near miss also offers a lookup. One letter is too short but one digit is taken
  // as an app ID. Digits may be grouped with plain or narrow no-break spaces. Ten digits are read
  // as a title, so "1234567890" isn't shown as a Steam app.
  const std::vector<Case> cases{
      {"", K::explanation, "", false, false, false},
      {"a", K::tooShort, "", false, false, false},
      {"Overwatch", K::answer, "Overwatch", false, false, false},
      {"  over ", K::answer, "Overwatch", false, false, false},
      {"watch", K::answer, "Overwatch", false, true, true},
      {"Overwatcj", K::answer, "Overwatch", true, true, true},
      {"Zarnox Tactics", K::answer, "Zarnox Tactics", false, false, true},
      {"777777", K::answer, "Steam app 777777", false, false, true},
      {"7", K::answer, "Steam app 7", false, false, false},
      {"1 245 620", K::answer, "Elden Ring", false, false, false},
      {"1\u202F245\u202F620", K::answer, "Elden Ring", false, false, false},
      {"https://store.steampowered.com/app/2357570/Overwatch/", K::answer, "Overwatch", false,
       false, false},
      {"https://store.steampowered.com/about/", K::otherLink, "", false, false, false},
      {"1234567890", K::answer, "1234567890", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const GameCheckSheetModel model = built(c.text);
    const Local local = model.localAnswer();
    EXPECT_EQ(local.kind, c.kind);
    // A missing answer is compared as an empty title, so the cases without a card also prove that
    // none was made.
    EXPECT_EQ(local.answer ? local.answer->title : "", c.cardTitle);
    EXPECT_EQ(local.nearLine.has_value(), c.nearLine);
    EXPECT_EQ(local.offersLookUp, c.offer);
    EXPECT_EQ(model.canLookUp(), c.canLookUp);
  }
  EXPECT_EQ(built("Overwatcj").localAnswer().nearLine,
            "No game is called “Overwatcj”. The closest:");
}

TEST(GameCheckSheetModel, TwelveMatchesShowTheBestSevenOthersAndCountTheRestAndAPickMoves) {
  GameCheckSheetModel model = built("dark");
  Local local = model.localAnswer();
  ASSERT_TRUE(local.answer);
  EXPECT_EQ(local.answer->title, "Dark Game 01");
  ASSERT_EQ(local.others.size(), 7u);
  EXPECT_EQ(local.others.front().second.title, "Dark Game 02");
  // One on the card, seven listed and four counted make up the twelve.
  EXPECT_EQ(local.more, 4);
  EXPECT_FALSE(local.offersLookUp) << "the best match begins with the text";

  // The picked row takes the card; the former card game goes back to its ranked place.
  model.pick(local.others[2].first.entry.id);
  local = model.localAnswer();
  EXPECT_EQ(local.answer->title, "Dark Game 04");
  ASSERT_EQ(local.others.size(), 7u);
  EXPECT_EQ(local.others[0].second.title, "Dark Game 01");
  EXPECT_EQ(local.others[2].second.title, "Dark Game 03");
  EXPECT_EQ(local.others[3].second.title, "Dark Game 05");

  // Adding just a space matches the same games, yet it is an edit and so gives up the pick.
  model.edit("dark ");
  EXPECT_EQ(model.picked(), std::nullopt);
  EXPECT_EQ(model.localAnswer().answer->title, "Dark Game 01");
}

TEST(GameCheckSheetModel, ASearchKeepsWindowsGamesAndAChosenResultIsAnsweredLocallyOrFromSteam) {
  GameCheckSheetModel model = built("watch");
  EXPECT_EQ(model.footerText(), "Answers come from " + std::string(Brand::name) + "’s own list and catalog.");
  model.startLookup();
  EXPECT_EQ(model.request(), Request::search("watch"));
  EXPECT_EQ(model.attempt(), 1);
  const LookupTask task = model.task();
  // begin() reports whether the task was accepted; a false would mean that the model has moved on
  // or has nothing to ask.
  ASSERT_TRUE(model.begin(task));
  EXPECT_EQ(model.lookup().kind, LookupKind::searching);
  EXPECT_EQ(model.footerText(), "Only the name or app ID goes to Steam.");
  EXPECT_FALSE(model.canLookUp()) << "Return asks nothing while Steam is being asked";

  FakeSteam steam;
  // The last two fields say whether there is a Windows version and another native one. The third
  // item has no Windows version, so it is dropped before item types are asked for.
  steam.items = {{2357570, "Overwatch 2", true, false},
                 {111, "Watch Dogs Soundtrack", true, false},
                 {222, "Watch Mac Only", false, true},
                 {333, "Watchers", true, true}};
  std::vector<std::int64_t> typed;
  // Returns those of the given IDs that are games. Leaving out 111 is what removes the soundtrack
  // from the results, and `typed` records which IDs were passed in.
  const SteamGameIDs games = [&](const std::vector<std::int64_t>& ids, std::stop_token) {
    typed = ids;
    return std::optional(std::set<std::int64_t>{2357570, 333});
  };
  const LookupOutcome outcome = GameCheckSheetModel::runLookup(*task.request, steam, games, {});
  EXPECT_EQ(typed, (std::vector<std::int64_t>{2357570, 111, 333})) << "only Windows results are asked";
  model.finish(task, outcome);
  ASSERT_EQ(model.lookup().kind, LookupKind::results);
  ASSERT_EQ(model.lookup().results.size(), 2u);
  EXPECT_EQ(model.lookup().results[0].name, "Overwatch 2");
  EXPECT_EQ(model.lookup().results[1].name, "Watchers");

  // Known to the catalog: its own answer, nothing asked.
  GameCheckSheetModel chosen = model;
  chosen.choose(model.lookup().results[0]);
  EXPECT_EQ(chosen.lookup().kind, LookupKind::answer);
  EXPECT_EQ(chosen.lookup().answer->title, "Overwatch");
  // An unchanged task means there is no new work to start: the answer came from the local data.
  EXPECT_EQ(chosen.task(), model.task());

  // Unknown: its Steam page is read.
  model.choose(model.lookup().results[1]);
  // Choosing an unknown result replaces the search with a details request, which then goes through
  // the same begin, run and finish steps.
  EXPECT_EQ(model.request(), Request::details(333));
  const LookupTask details = model.task();
  ASSERT_TRUE(model.begin(details));
  steam.known[333] = record(333, true, "Watchers", true, 11);
  model.finish(details, GameCheckSheetModel::runLookup(*details.request, steam, games, {}));
  ASSERT_EQ(model.lookup().kind, LookupKind::answer);
  EXPECT_EQ(model.lookup().answer->source, GameCheck::Answer::Source::steam);
  EXPECT_EQ(model.lookup().answer->title, "Watchers");
  EXPECT_EQ(model.footerText(), "From the game’s Steam page. Only the name or app ID goes to Steam.");
  // The list holds just 333, which shows that choosing the catalog game didn't read its store
  // page.
  EXPECT_EQ(steam.asked, (std::vector<std::int64_t>{333}));
}

TEST(GameCheckSheetModel, AnEditDropsTheRunningLookupAndUnreachableAllowsAnotherTry) {
  GameCheckSheetModel model = built("Zarnox Tactics");
  model.startLookup();
  const LookupTask first = model.task();
  ASSERT_TRUE(model.begin(first));
  model.edit("Zarnox Tactic");
  EXPECT_EQ(model.lookup().kind, LookupKind::idle);
  EXPECT_EQ(model.request(), std::nullopt);
  // The old task's answer lands after the edit: nothing of it shows.
  LookupOutcome late;
  late.kind = LookupOutcome::Kind::results;
  late.results = {{1, "Zarnox Tactics", true, false}};
  model.finish(first, late);
  EXPECT_EQ(model.lookup().kind, LookupKind::idle);

  FakeSteam steam;
  steam.away = true;
  model.startLookup();
  const LookupTask second = model.task();
  // The count goes on after an edit instead of starting over, so a task from before the edit can't
  // equal a later one.
  EXPECT_EQ(second.attempt, 2);
  ASSERT_TRUE(model.begin(second));
  model.finish(second, GameCheckSheetModel::runLookup(*second.request, steam, {}, {}));
  EXPECT_EQ(model.lookup().kind, LookupKind::unreachable);
  EXPECT_TRUE(model.canLookUp()) << "after Steam was away, Return asks again";
  ASSERT_EQ(model.localAnswer().answer->title, "Zarnox Tactic") << "the local answer shows under it";
  model.startLookup();
  // The request is the same as in the failed try, so the raised attempt is what tells the two
  // tasks apart.
  EXPECT_EQ(model.task(), (LookupTask{Request::search("Zarnox Tactic"), 3}));
}

TEST(GameCheckSheetModel, ALookupThatIsStoppedOrFindsNothingSaysSo) {
  FakeSteam steam;
  std::stop_source stopped;
  stopped.request_stop();
  // The client does return a record here, but a stop that was already requested takes precedence
  // over whatever came back. The search below ends the same way.
  EXPECT_EQ(GameCheckSheetModel::runLookup(Request::details(620), steam, {}, stopped.get_token()).kind,
            LookupOutcome::Kind::cancelled)
      << "no record because of a stop is not Steam being away";
  EXPECT_EQ(GameCheckSheetModel::runLookup(Request::search("x"), steam, {}, stopped.get_token()).kind,
            LookupOutcome::Kind::cancelled);
  steam.away = true;
  EXPECT_EQ(GameCheckSheetModel::runLookup(Request::details(620), steam, {}, {}).kind,
            LookupOutcome::Kind::unreachable);
  steam.away = false;
  steam.items = {{1, "Mac Only", false, true}, {2, "Windows One", true, false}};
  // An empty optional means that the item types couldn't be learned, which is different from an
  // empty set. Filtering by it would drop everything, so the filter is skipped and just the
  // Windows check applies.
  const LookupOutcome noTypes = GameCheckSheetModel::runLookup(
      Request::search("x"), steam,
      [](const std::vector<std::int64_t>&, std::stop_token) { return std::nullopt; }, {});
  ASSERT_EQ(noTypes.results.size(), 1u) << "without item types every Windows result stays";
  EXPECT_EQ(noTypes.results[0].appID, 2);

  // A Steam record of no such app answers for the id.
  GameCheckSheetModel model = built("9999999");
  model.startLookup();
  ASSERT_TRUE(model.begin(model.task()));
  // task() and request() can be read again here because begin() leaves both as they were.
  model.finish(model.task(), GameCheckSheetModel::runLookup(*model.request(), steam, {}, {}));
  ASSERT_EQ(model.lookup().kind, LookupKind::answer);
  EXPECT_EQ(model.lookup().answer->title, "Steam app 9999999");
}

TEST(GameCheckSheetModel, ADemoModelAsksNothingAndKeepsTheGivenLookup) {
  GameCheck::Answer given;
  given.title = "Content Warning";
  given.source = GameCheck::Answer::Source::steam;
  GameCheckSheetModel model = built("content warning", true, GameCheckLookup::answered(given));
  EXPECT_FALSE(model.canLookUp());
  // In a demo this changes nothing: no request is set and the attempt count stays at 0, so the
  // task has nothing for begin() to accept. An edit, too, leaves the given answer in place.
  model.startLookup();
  EXPECT_EQ(model.request(), std::nullopt);
  EXPECT_EQ(model.attempt(), 0);
  model.edit("zarnox");
  EXPECT_EQ(model.lookup(), GameCheckLookup::answered(given));
  EXPECT_FALSE(model.begin(model.task()));
}

TEST(GameCheckSheetModel, TheSearchTermIsCutAtEightyCharactersNeverInsideOne) {
  EXPECT_EQ(GameCheckSheetModel::searchTerm("Portal"), "Portal");
  const std::string eighty(80, 'a');
  EXPECT_EQ(GameCheckSheetModel::searchTerm(eighty + "bc"), eighty);
  // "é" as e and a combining accent, and a flag: each one character.
  std::string accented;
  // 79 characters of two code points each. The flag, itself two code points, is the 80th and must
  // stay whole; the "x" is the 81st and is cut. Counting bytes or code points would cut much
  // earlier.
  for (int i = 0; i < 79; ++i) accented += "e\u0301";
  EXPECT_EQ(GameCheckSheetModel::searchTerm(accented + "\U0001F1EB\U0001F1F7" + "x"),
            accented + "\U0001F1EB\U0001F1F7");
  GameCheckSheetModel model = built(std::string(100, 'q'));
  model.startLookup();
  // The request carries the shortened term, so the limit applies to what is sent and not just to
  // the helper.
  EXPECT_EQ(model.request(), Request::search(std::string(80, 'q')));
}

TEST(GameCheckSheetModel, ThisComputersFactsComeFromTheViewStateOrAreReadAfresh) {
  GameCheckSheetModel::Sources made = sources();
  int reads = 0;
  // Counts its calls and hands back the engine version it was given, so the test can see both when
  // the machine is read and that the version from the sources gets through.
  made.currentMac = [&](std::optional<std::string> engine) {
    ++reads;
    return GameCheck::MacFacts{"Read Chip", 16, "Read System", std::move(engine)};
  };
  EXPECT_EQ(GameCheckSheetModel::macFacts(made).chip, "Intel Core i7-1260P");
  // With the facts emptied, each call reads the machine again and nothing is kept between calls.
  // That makes two reads: the full facts before and the demo after add none.
  made.mac = MacCheck{};
  EXPECT_EQ(GameCheckSheetModel::macFacts(made).chip, "Read Chip");
  EXPECT_EQ(GameCheckSheetModel::macFacts(made).engine, "ombrel-9.0");
  made.demo = true;
  EXPECT_EQ(GameCheckSheetModel::macFacts(made).chip, "") << "a demo never reads this machine";
  EXPECT_EQ(reads, 2);
}

}  // namespace
}  // namespace ombrel
