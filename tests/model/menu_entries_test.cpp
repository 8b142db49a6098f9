/*
 * Checks how a view state becomes the entries of the menu bar menu and of the dock menu. Running
 * games, unfinished work, stores and recently played games each add their entries, and the
 * non-empty sections are joined with dividers; the menu bar also takes the current time, frame
 * summaries and clip entries from its caller. The tests compare the lists by key or by title, then
 * check the helpers behind them one by one: the playing and frame rate lines, the choice of recent
 * games, the joining and the numbering of repeated keys. Times are set relative to one fixed
 * moment, so no result depends on the clock.
 */
#include "model/menu_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "base/brand.h"
#include "core/app_language.h"
#include "model/view/view_state.h"

namespace ombrel {
namespace {

// Handed to the code under test as the current time, and the base of each play and closing date
// below.
const Date kNow = Date::fromUnixSeconds(1'800'000'000);

// Leaves lastPlayed unset, so a game made here counts as never played.
GameItem row(std::string id, std::string title, GameState state, bool inLibrary = true) {
  GameItem item;
  item.id = std::move(id);
  item.title = std::move(title);
  item.state = std::move(state);
  item.inLibrary = inLibrary;
  return item;
}

// The hours are turned into seconds before the fixed time: 2 gives a last play 7200 seconds
// earlier. Without hours the game has never been played.
GameItem installed(std::string id, std::string title, std::optional<double> playedHoursAgo = {}) {
  GameItem item = row(std::move(id), std::move(title), GameState::installed());
  if (playedHoursAgo) item.lastPlayed = kNow.adding(-*playedHoursAgo * 3600);
  return item;
}

// A negative value puts the start in the future, which the playing line has to cope with.
GameItem playing(std::string id, std::string title, double secondsAgo) {
  return row(std::move(id), std::move(title), GameState::playing(kNow.adding(-secondsAgo)));
}

// The title doubles as the id, so activities in one state need different titles. Without a
// fraction the progress is unknown.
ActivityItem activity(std::string title, ActivityItem::Scope scope,
                      std::optional<double> fraction = {}, bool finished = false) {
  ActivityItem item;
  item.id = title;
  item.scope = std::move(scope);
  item.title = title;
  item.fraction = fraction;
  item.finished = finished;
  return item;
}

// Frames and average are set separately, so a test can pair an average with no frames or the other
// way round.
FrameSummary summaryWith(std::int64_t frames, std::optional<double> average) {
  FrameSummary summary;
  summary.exe = "game.exe";
  summary.frames = frames;
  summary.averageFPS = average;
  return summary;
}

// Keys show the kind of an entry and its id but not its title, which suits tests about which
// entries appear and in what order.
std::vector<std::string> keys(const std::vector<MenuBarEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry.key());
  return out;
}

// Titles show the finished wording; a divider appears as an empty string.
std::vector<std::string> titles(const std::vector<MenuBarEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry.title());
  return out;
}

std::vector<std::string> ids(const std::vector<IdentifiedMenuBarEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry.id);
  return out;
}

const std::string kOpenApp = std::string("Open ") + Brand::name;
const std::string kQuitApp = std::string("Quit ") + Brand::name;

// Every case: its title and key.
TEST(MenuBarEntry, TitlesAndKeys) {
  struct Case {
    MenuBarEntry entry;
    std::string title;
    std::string key;
  };
  // The key uses a store's raw id and the title its display name: "battlenet-cn" against
  // "Battle.net (China)". Game ids may hold a colon themselves, as in "show:steam:620", so a key
  // can't be split at each colon.
  const Case cases[] = {
      {MenuBarEntry::status("Playing Portal"), "Playing Portal", "status"},
      {MenuBarEntry::show("steam:620", "Portal 2"), "Show Portal 2", "show:steam:620"},
      {MenuBarEntry::stop("steam:620", "Portal 2"), "Stop Portal 2\u2026", "stop:steam:620"},
      {MenuBarEntry::forceStop("g", "Rock & Roll"), "Force Stop Rock & Roll\u2026", "forceStop:g"},
      {MenuBarEntry::play("user:1", "Hades"), "Play Hades", "play:user:1"},
      {MenuBarEntry::saveClip(true), "Save Clip", "saveClip"},
      {MenuBarEntry::openStore(Store::battlenetCN), "Open Battle.net (China)",
       "openStore:battlenet-cn"},
      {MenuBarEntry::quitStore(Store::steam), "Quit Steam\u2026", "quitStore:steam"},
      {MenuBarEntry::addGame(), "Add a Game\u2026", "addGame"},
      {MenuBarEntry::openApp(), kOpenApp, "openApp"},
      {MenuBarEntry::settings(), "Settings\u2026", "settings"},
      {MenuBarEntry::quit(), kQuitApp, "quit"},
      {MenuBarEntry::divider(), "", "divider"},
  };
  // Each check reports the other half of the case, so a failure names the entry even when the
  // compared text is wrong.
  for (const Case& c : cases) {
    EXPECT_EQ(c.entry.title(), c.title) << c.key;
    EXPECT_EQ(c.entry.key(), c.key) << c.title;
  }
  // A title that looks like a placeholder goes in as it is.
  EXPECT_EQ(MenuBarEntry::show("g", "%@ Deluxe").title(), "Show %@ Deluxe");
}

TEST(MenuBarEntry, ComparesAndHashesByCaseAndPayload) {
  const std::hash<MenuBarEntry> hash;
  EXPECT_EQ(MenuBarEntry::show("a", "A"), MenuBarEntry::show("a", "A"));
  EXPECT_EQ(hash(MenuBarEntry::show("a", "A")), hash(MenuBarEntry::show("a", "A")));
  // These two share the key "show:a", so equality has to look at the title as well and can't be
  // replaced by comparing keys.
  EXPECT_NE(MenuBarEntry::show("a", "A"), MenuBarEntry::show("a", "B"));
  EXPECT_NE(MenuBarEntry::show("a", "A"), MenuBarEntry::stop("a", "A"));
  // Id and title are equal here, so only the kind of entry can make the hashes differ.
  EXPECT_NE(hash(MenuBarEntry::show("a", "A")), hash(MenuBarEntry::stop("a", "A")));
  EXPECT_NE(MenuBarEntry::saveClip(true), MenuBarEntry::saveClip(false));
  const std::unordered_set<MenuBarEntry> set{MenuBarEntry::quit(), MenuBarEntry::quit(),
                                             MenuBarEntry::openStore(Store::gog)};
  // Three entries go in, but the two quit entries are equal and count as one.
  EXPECT_EQ(set.size(), 2u);
}

TEST(MenuBarEntries, AnEmptyStateGivesOnlyTheAppsOwnEntries) {
  const ViewState state;
  // With no section in front of them the app's entries begin the menu without a divider. The dock
  // has only the entry for adding a game, even in an empty state.
  EXPECT_EQ(keys(MenuBarEntries::menuBar(state, kNow)),
            (std::vector<std::string>{"openApp", "settings", "quit"}));
  EXPECT_EQ(keys(MenuBarEntries::dock(state)), (std::vector<std::string>{"addGame"}));
  EXPECT_FALSE(isPlayingOrStarting(state));
  EXPECT_TRUE(ongoingWork(state).empty());
}

TEST(MenuBarEntries, APlayingGameWithFramesClipsAndGamesToPlay) {
  ViewState state;
  // The start lies 11100 seconds back, which gives "3 h 5 min". Hades was played two hours ago and
  // Celeste never, so Hades is offered first.
  state.games = {playing("p", "Portal 2", 3 * 3600 + 5 * 60), installed("a", "Hades", 2),
                 installed("b", "Celeste")};
  // Summaries are looked up by game id, and the average of 59.6 is shown as 60.
  const MenuBarEntries::Frames frames{{"p", summaryWith(4000, 59.6)}};
  const std::vector<MenuBarEntry> clips{MenuBarEntry::saveClip(true)};

  const auto entries = MenuBarEntries::menuBar(state, kNow, frames, clips);
  EXPECT_EQ(titles(entries), (std::vector<std::string>{
                                 "Playing Portal 2 for 3 h 5 min",
                                 "60 FPS on average so far",
                                 "Show Portal 2",
                                 "Stop Portal 2\u2026",
                                 "Save Clip",
                                 "",
                                 "Play Hades",
                                 "Play Celeste",
                                 "",
                                 kOpenApp,
                                 "Settings\u2026",
                                 kQuitApp,
                             }));
  // The playing line and the frame rate line are both status entries, so the second gets the id
  // "status#2"; the second divider is numbered in the same way.
  EXPECT_EQ(
      ids(MenuBarEntries::identified(entries)),
      (std::vector<std::string>{"status", "status#2", "show:p", "stop:p", "saveClip", "divider",
                                "play:a", "play:b", "divider#2", "openApp", "settings", "quit"}));

  // The dock gets the same game entries but neither status lines nor the clip entry, though the
  // game is playing.
  EXPECT_EQ(keys(MenuBarEntries::dock(state)),
            (std::vector<std::string>{"show:p", "stop:p", "divider", "play:a", "play:b", "divider",
                                      "addGame"}));
}

TEST(MenuBarEntries, AGameStillClosingOffersOnlyForceStop) {
  ViewState state;
  GameItem closing = playing("c", "Elden Ring", 600);
  // The state itself stays playing; the closing date alone turns the game into a closing one.
  closing.closingSince = kNow.adding(-12);
  state.games = {closing};
  const std::vector<MenuBarEntry> clips{MenuBarEntry::saveClip(true)};
  // This summary would give a frame rate line for a game that isn't closing, so its absence below
  // is due to the closing date.
  const MenuBarEntries::Frames frames{{"c", summaryWith(100, 30)}};

  EXPECT_EQ(titles(MenuBarEntries::menuBar(state, kNow, frames, clips)),
            (std::vector<std::string>{"Elden Ring is still closing", "Force Stop Elden Ring\u2026",
                                      "", kOpenApp, "Settings\u2026", kQuitApp}))
      << "no frame-rate line, no Show or Stop, and no clips for a game that is closing";
  EXPECT_EQ(keys(MenuBarEntries::dock(state)),
            (std::vector<std::string>{"forceStop:c", "divider", "addGame"}));

  // With another game on screen the clips come back, after the whole running pass.
  state.games.push_back(playing("d", "Doom", 30));
  // The clip entry comes once after the entries of both games, not after the game that allowed it.
  // The closing game keeps its single Force Stop entry.
  EXPECT_EQ(keys(MenuBarEntries::menuBar(state, kNow, {}, clips)),
            (std::vector<std::string>{"status", "forceStop:c", "status", "show:d", "stop:d",
                                      "saveClip", "divider", "openApp", "settings", "quit"}));
}

TEST(MenuBarEntries, StartingGamesAndUnfinishedWorkBecomeStatusLines) {
  ViewState state;
  state.games = {row("s", "Hades", GameState::starting({})), installed("i", "Celeste")};
  // Each activity stands for one rule: a known fraction adds a percentage, app work is left out,
  // an unknown fraction shows the title alone, finished work is dropped, and 0.456 is rounded to
  // 46%.
  state.activities = {
      activity("Setting up Steam", ActivityItem::Scope::store(Store::steam), 0.5),
      activity("Checking for updates", ActivityItem::Scope::app(), 0.2),
      activity("Installing the engine", ActivityItem::Scope::engine()),
      activity("Copying Doom", ActivityItem::Scope::game("d"), 1.0, true),
      activity("Preparing shaders", ActivityItem::Scope::game("s"), 0.456),
  };
  // A game that is only starting is enough for this, though it gets no Show or Stop entry.
  EXPECT_TRUE(isPlayingOrStarting(state));
  EXPECT_EQ(ongoingWork(state).size(), 3u) << "app work and finished work are left out";

  // A clip entry is passed in although no game is playing, so the menu itself has to drop it.
  const auto entries = MenuBarEntries::menuBar(state, kNow, {}, {MenuBarEntry::saveClip(true)});
  EXPECT_EQ(titles(entries), (std::vector<std::string>{
                                 "Starting Hades",
                                 "Setting up Steam, 50%",
                                 "Installing the engine",
                                 "Preparing shaders, 46%",
                                 "",
                                 "Play Celeste",
                                 "",
                                 kOpenApp,
                                 "Settings\u2026",
                                 kQuitApp,
                             }))
      << "no clips while nothing plays";
  // The starting game and the work add nothing to the dock; only the installed game is offered.
  EXPECT_EQ(keys(MenuBarEntries::dock(state)),
            (std::vector<std::string>{"play:i", "divider", "addGame"}));
}

TEST(MenuBarEntries, WorkPercentagesFollowTheAppsLanguage) {
  // Held in a local so that the German setting stays in place until the menu has been built.
  const auto german = AppLocalizations::sharedHolder().override(
      std::make_shared<const FixedAppLocalizations>(std::vector<std::string>{"de"}));
  ViewState state;
  state.activities = {activity("Setting up Steam", ActivityItem::Scope::store(Store::steam), 0.5)};
  // German puts a no-break space between number and percent sign. The activity's title came in as
  // finished text and stays as it was.
  EXPECT_EQ(MenuBarEntries::menuBar(state, kNow).front().title(), "Setting up Steam, 50\u00A0%");
}

TEST(MenuBarEntries, StoreEntriesFollowTheStoresState) {
  struct Case {
    StoreItem::State state;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {StoreItem::State::ready(), {"openStore:gog"}},
      {StoreItem::State::needsAttention("issue"), {"openStore:gog"}},
      {StoreItem::State::open(), {"openStore:gog", "quitStore:gog"}},
      {StoreItem::State::settingUp("setup:gog"), {}},
      {StoreItem::State::notSetUp(), {}},
  };
  for (const Case& c : cases) {
    ViewState state;
    state.stores = {StoreItem{.store = Store::gog, .state = c.state}};
    std::vector<std::string> expected = c.keys;
    // The divider belongs to the store section, so it is expected only where that section has
    // entries.
    if (!expected.empty()) expected.push_back("divider");
    expected.insert(expected.end(), {"openApp", "settings", "quit"});
    EXPECT_EQ(keys(MenuBarEntries::menuBar(state, kNow)), expected) << c.state.value.index();
    // The dock stays the same in each of these store states.
    EXPECT_EQ(keys(MenuBarEntries::dock(state)), (std::vector<std::string>{"addGame"}));
  }
}

TEST(MenuBarEntries, StoresKeepTheirOrder) {
  ViewState state;
  // The stores keep the order of the state, and the one that isn't set up leaves no gap: Steam's
  // two entries are followed directly by Battle.net's.
  state.stores = {StoreItem{.store = Store::steam, .state = StoreItem::State::open()},
                  StoreItem{.store = Store::epic, .state = StoreItem::State::notSetUp()},
                  StoreItem{.store = Store::battlenet, .state = StoreItem::State::ready()}};
  EXPECT_EQ(keys(MenuBarEntries::menuBar(state, kNow)),
            (std::vector<std::string>{"openStore:steam", "quitStore:steam", "openStore:battlenet",
                                      "divider", "openApp", "settings", "quit"}));
}

TEST(MenuBarEntries, PlayingLines) {
  struct Case {
    double secondsAgo;
    std::string expected;
  };
  // Time is cut down to whole minutes, never rounded up: 59.9 seconds show no duration and 119
  // seconds show 1 min. Zero minutes are left out, so 3600 seconds give "1 h", and the spare 30
  // seconds of the three-hour case are dropped.
  const Case cases[] = {
      {0, "Playing Doom"},
      {59, "Playing Doom"},
      {59.9, "Playing Doom"},
      {60, "Playing Doom for 1 min"},
      {119, "Playing Doom for 1 min"},
      {3599, "Playing Doom for 59 min"},
      {3600, "Playing Doom for 1 h"},
      {3 * 3600 + 5 * 60 + 30, "Playing Doom for 3 h 5 min"},
      // Seen starting a little in the future: it has only just begun.
      {-30, "Playing Doom"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MenuBarEntries::playingLine(playing("d", "Doom", c.secondsAgo), kNow), c.expected)
        << c.secondsAgo;
  }
  // A game that isn't playing gets its bare title, so the function can be called for any state
  // shown here.
  EXPECT_EQ(MenuBarEntries::playingLine(installed("d", "Doom"), kNow), "Doom");
  EXPECT_EQ(MenuBarEntries::playingLine(row("d", "Doom", GameState::starting({})), kNow), "Doom");
}

TEST(MenuBarEntries, FrameRateLines) {
  struct Case {
    std::optional<FrameSummary> summary;
    std::optional<std::string> expected;
  };
  // A line needs both frames and an average: an average of 60 over zero frames gives none. The
  // average is rounded to the nearest whole number, 59.4 to 59 and 59.5 to 60, and is capped at
  // 99999.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {summaryWith(0, 60), std::nullopt},
      {summaryWith(500, std::nullopt), std::nullopt},
      {summaryWith(500, 59.4), "59 FPS on average so far"},
      {summaryWith(500, 59.5), "60 FPS on average so far"},
      {summaryWith(1, 0.2), "0 FPS on average so far"},
      {summaryWith(500, 250'000), "99999 FPS on average so far"},
  };
  for (const Case& c : cases) {
    // A case without a summary is reported as -1, which no other case uses as its frame count.
    EXPECT_EQ(MenuBarEntries::frameRateLine(c.summary), c.expected)
        << (c.summary ? c.summary->frames : -1);
  }
}

TEST(MenuBarEntries, APlayingGameWithoutAFrameRateHasNoFrameLine) {
  ViewState state;
  state.games = {playing("p", "Portal", 10), playing("q", "Quake", 10)};
  // The game p has a summary without frames, q has no summary at all, and x belongs to no game in
  // the state. None of them may add a line.
  const MenuBarEntries::Frames frames{{"p", summaryWith(0, 60)}, {"x", summaryWith(10, 60)}};
  // One status entry per game means only the playing lines are there. The two games follow each
  // other without a divider, as they share a section.
  EXPECT_EQ(keys(MenuBarEntries::menuBar(state, kNow, frames)),
            (std::vector<std::string>{"status", "show:p", "stop:p", "status", "show:q", "stop:q",
                                      "divider", "openApp", "settings", "quit"}));
}

TEST(MenuBarEntries, RecentGamesAreTheFiveLastPlayedThenByTitle) {
  ViewState state;
  // Seven games, five of them played, so the played ones fill the list and both never-played games
  // fall out, whatever their titles.
  state.games = {
      installed("never-10", "Game 10"), installed("h5", "Five", 5),  installed("h1", "One", 1),
      installed("never-2", "game 2"),   installed("h3", "Three", 3), installed("h2", "Two", 2),
      installed("h9", "Nine", 9),
  };
  std::vector<std::string> picked;
  for (const auto& game : MenuBarEntries::recentGames(state)) picked.push_back(game.id);
  // The latest play comes first, from one hour ago to nine.
  EXPECT_EQ(picked, (std::vector<std::string>{"h1", "h2", "h3", "h5", "h9"}));

  // Only never-played games: by title, digits as numbers and letter case ignored.
  state.games = {installed("c", "Game 10"), installed("a", "game 2"), installed("b", "Alpha"),
                 installed("d", "Game 9")};
  // The loop appends, so the earlier picks have to go first.
  picked.clear();
  for (const auto& game : MenuBarEntries::recentGames(state)) picked.push_back(game.id);
  // Comparing bytes would give Alpha, Game 10, Game 9, game 2. With numbers compared by value and
  // case ignored, the games run 2, 9, 10 after Alpha.
  EXPECT_EQ(picked, (std::vector<std::string>{"b", "a", "d", "c"}));

  // Equal play dates go by title too; played games stand before never-played ones.
  state.games = {installed("z", "Zork", 1), installed("n", "Aardvark"), installed("y", "Abe", 1)};
  picked.clear();
  for (const auto& game : MenuBarEntries::recentGames(state)) picked.push_back(game.id);
  // Abe and Zork were both played an hour ago, so the title decides between them. Aardvark would
  // be first by title but was never played and comes last.
  EXPECT_EQ(picked, (std::vector<std::string>{"y", "z", "n"}));
}

TEST(MenuBarEntries, OnlyInstalledLibraryGamesAreOfferedForPlay) {
  ViewState state;
  // Each of the first five fails for its own reason; the fifth is installed and is left out only
  // because it isn't in the library.
  state.games = {
      playing("p", "Playing", 100),
      row("n", "Not installed", GameState::notInstalled()),
      row("w", "Waiting", GameState::waitingForStore(Store::steam)),
      row("m", "Missing", GameState::missing()),
      row("c", "Catalogue only", GameState::installed(), false),
      installed("i", "Installed"),
  };
  const auto games = MenuBarEntries::recentGames(state);
  // The size is asserted first because front() on an empty list is undefined.
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games.front().id, "i");
}

TEST(MenuBarEntries, JoiningDropsEmptySections) {
  const auto a = MenuBarEntry::status("a");
  const auto b = MenuBarEntry::status("b");
  const auto d = MenuBarEntry::divider();
  struct Case {
    std::vector<std::vector<MenuBarEntry>> sections;
    std::vector<MenuBarEntry> expected;
  };
  // A divider goes only between two sections that have entries, so none can lead, trail or stand
  // twice in a row: a, nothing, b becomes a, divider, b. Entries are not merged, so a section that
  // repeats a stays.
  const Case cases[] = {
      {{}, {}},
      {{{}, {}}, {}},
      {{{a}}, {a}},
      {{{}, {a}, {}}, {a}},
      {{{a}, {}, {b}}, {a, d, b}},
      {{{a, b}, {a}, {b}}, {a, b, d, a, d, b}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MenuBarEntries::joined(c.sections), c.expected) << c.sections.size();
  }
}

// Numbers are counted separately for each key. The first use keeps the bare key and later ones get
// #2, #3 and so on.
TEST(MenuBarEntries, IdentifiedNumbersRepeatedKeys) {
  const auto entries = std::vector<MenuBarEntry>{
      MenuBarEntry::status("x"),     MenuBarEntry::divider(),      MenuBarEntry::status("y"),
      MenuBarEntry::divider(),       MenuBarEntry::show("g", "G"), MenuBarEntry::divider(),
      MenuBarEntry::show("g", "G2"), MenuBarEntry::show("h", "H"),
  };
  const auto identified = MenuBarEntries::identified(entries);
  // The two entries for g have different titles but the same key, so the second becomes
  // "show:g#2". The entry for h is the first with its key and gets no number.
  EXPECT_EQ(ids(identified),
            (std::vector<std::string>{"status", "divider", "status#2", "divider#2", "show:g",
                                      "divider#3", "show:g#2", "show:h"}));
  ASSERT_EQ(identified.size(), entries.size());
  // Only an id is added; order and content of the entries stay as they were passed in.
  for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(identified[i].entry, entries[i]);

  const auto plain = std::vector<MenuBarEntry>{MenuBarEntry::openApp(), MenuBarEntry::settings(),
                                               MenuBarEntry::quit()};
  EXPECT_EQ(ids(MenuBarEntries::identified(plain)),
            (std::vector<std::string>{"openApp", "settings", "quit"}));
  EXPECT_TRUE(MenuBarEntries::identified({}).empty());
}

TEST(MenuBarEntries, TheDockListHoldsNoStatusClipStoreOrAppEntries) {
  ViewState state;
  GameItem closing = playing("c", "Closing", 100);
  // Closing since this very moment already counts, so the game gets Force Stop instead of Show and
  // Stop.
  closing.closingSince = kNow;
  state.games = {playing("p", "Portal", 100), closing, row("s", "Start", GameState::starting({})),
                 installed("i", "Installed", 1)};
  // The open store and the engine work would both add entries to the menu bar, which makes their
  // absence from the dock meaningful.
  state.stores = {StoreItem{.store = Store::steam, .state = StoreItem::State::open()}};
  state.activities = {activity("Work", ActivityItem::Scope::engine(), 0.3)};
  const auto dock = MenuBarEntries::dock(state);
  for (const auto& entry : dock) {
    EXPECT_FALSE(entry.is<MenuBarEntry::Status>() || entry.is<MenuBarEntry::SaveClip>() ||
                 entry.is<MenuBarEntry::OpenStore>() || entry.is<MenuBarEntry::QuitStore>() ||
                 entry.is<MenuBarEntry::OpenApp>() || entry.is<MenuBarEntry::Settings>() ||
                 entry.is<MenuBarEntry::Quit>())
        << entry.key();
  }
  // The exact list also shows that the starting game adds nothing and that the playing and the
  // closing game share one section.
  EXPECT_EQ(keys(dock), (std::vector<std::string>{"show:p", "stop:p", "forceStop:c", "divider",
                                                  "play:i", "divider", "addGame"}));
}

TEST(GameItemPredicates, PlayingAndStarting) {
  struct Case {
    GameState state;
    bool playing;
    bool starting;
  };
  // Playing and starting exclude each other. Waiting for a store and downloading count as neither,
  // although something is going on.
  const Case cases[] = {
      {GameState::playing(kNow), true, false},
      {GameState::starting({}), false, true},
      {GameState::installed(), false, false},
      {GameState::waitingForStore(Store::steam), false, false},
      {GameState::downloading(0.5), false, false},
  };
  for (const Case& c : cases) {
    const GameItem item = row("g", "G", c.state);
    EXPECT_EQ(isPlaying(item), c.playing) << c.state.value.index();
    EXPECT_EQ(isStarting(item), c.starting) << c.state.value.index();
    ViewState state;
    // An idle game stands first, so the check over the whole state has to look past it to find the
    // one that matters.
    state.games = {installed("other", "Other"), item};
    EXPECT_EQ(isPlayingOrStarting(state), c.playing || c.starting) << c.state.value.index();
  }
}

}  // namespace
}  // namespace ombrel
