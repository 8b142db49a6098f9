/*
 * Pins down the words on a game's page: the store hint, the online and played lines, source and
 * status, durations, the summary, spoken announcements and the last tested line. Most tests are
 * tables that build a GameItem, change the few fields that matter and compare the text exactly. An
 * empty optional means that the page shows no such line, which is different from an empty string.
 * The functions take their data as arguments, apart from the date test, which also depends on
 * ICU's default locale and sets it through a guard object.
 */
#include "ui/game/game_page_copy.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "base/brand.h"

namespace ombrel {
namespace {

using namespace GamePageCopy;

// Expected sentences are built from the brand name, so renaming the product doesn't break them.
const std::string N = Brand::name;

// As the origin follows from whether a store is given, a game without one reads as added by the
// user. Support, note, rows and play time keep their defaults until a test sets them.
GameItem game(GameState state, std::optional<Store> store = std::nullopt) {
  GameItem item;
  item.id = "g";
  item.title = "Lantern Lane";
  item.state = std::move(state);
  item.store = store;
  item.origin = store ? Origin::steam : Origin::added;
  return item;
}

ActivityItem activity(ActivityItem::Scope scope, bool finished, std::string title = "Engine") {
  ActivityItem item;
  // The id is copied from the title before the title is moved from. Swapping these steps would
  // leave the id with a moved-from string.
  item.id = title;
  item.scope = std::move(scope);
  item.title = std::move(title);
  item.finished = finished;
  return item;
}

// A blocking verdict replaces the store's start hint with its own help text. While a game starts
// or plays there is no hint, and needsAttention keeps the installed one. For a game not yet
// installed, Steam can open on the game's page, while for Battle.net the hint has to name the game
// to look for.
TEST(GamePageCopyHint, ByStateAndStore) {
  GameItem verdict = game(GameState::installed(), Store::steam);
  verdict.support = GameItem::Compat{"Anti-cheat", "Its anti-cheat refuses Wine.", true};
  GameItem notes = game(GameState::notInstalled());
  struct Case {
    const char* name;
    GameItem game;
    std::optional<std::string> hint;
  };
  const Case cases[] = {
      {"store not set up", game(GameState::storeNotSetUp(Store::steam), Store::steam),
       N + " installs Steam in its own space first."},
      {"downloading without a store", game(GameState::downloading(0.5)),
       "Downloading in the store. You can close this window."},
      {"downloading", game(GameState::downloading(std::nullopt), Store::ea),
       "Downloading in " + store::title(Store::ea) + ". You can close this window."},
      {"importing without facts", game(GameState::importing(std::nullopt)),
       "Copying from CrossOver. Nothing in CrossOver changes."},
      {"starting", game(GameState::starting({}), Store::steam), std::nullopt},
      {"playing", game(GameState::playing({}), Store::steam), std::nullopt},
      {"verdict whatever the store", verdict, "Its anti-cheat refuses Wine."},
      {"installed Battle.net", game(GameState::installed(), Store::battlenetCN),
       "Battle.net opens and starts the game."},
      {"installed Steam", game(GameState::installed(), Store::steam), "Steam starts the game."},
      {"installed without a store", game(GameState::installed()), "Starts the game directly."},
      {"needs attention", game(GameState::needsAttention("i"), Store::steam),
       "Steam starts the game."},
      {"not installed without a store", notes, std::nullopt},
      {"not installed Steam", game(GameState::notInstalled(), Store::steam),
       "Steam opens on the game’s page. Install it there; " + N + " notices when it’s done."},
      {"not installed Battle.net", game(GameState::notInstalled(), Store::battlenet),
       "Battle.net opens. Install Lantern Lane there; " + N + " notices when it’s done."},
  };
  // The empty second argument means no running activities, which matters just for the waiting
  // state tested further down.
  for (const Case& c : cases) EXPECT_EQ(storeHint(c.game, {}), c.hint) << c.name;
}

// The expected sentence is chosen from the store's own descriptor, so changing playOpensStore for
// a store moves this test with it. The null check sends a store without a descriptor to the plain
// "starts the game." wording.
TEST(GamePageCopyHint, AStoreThatOnlyOpensGetsItsStartHint) {
  for (Store store : {Store::epic, Store::gog, Store::ea, Store::amazon}) {
    const StoreDescription* description = store::descriptor(store);
    const std::string expected =
        description && description->playOpensStore
            ? store::title(store) + " opens. Press Play there to start Lantern Lane."
            : store::title(store) + " starts the game.";
    EXPECT_EQ(storeHint(game(GameState::installed(), store), {}), expected) << store::title(store);
  }
}

// With no activities the hint falls back to the store's setup. In the list the first activity is
// finished and the second belongs to EA while the game waits for Steam, so both are passed over
// and the unfinished engine activity is named.
TEST(GamePageCopyHint, WaitingForTheStoreNamesTheFirstUnfinishedActivityOfItsScope) {
  const GameItem waiting = game(GameState::waitingForStore(Store::steam), Store::steam);
  EXPECT_EQ(storeHint(waiting, {}), "Waiting for Steam setup to finish.");
  const std::vector<ActivityItem> activities = {
      activity(ActivityItem::Scope::engine(), true, "done"),
      activity(ActivityItem::Scope::store(Store::ea), false, "other store"),
      activity(ActivityItem::Scope::engine(), false, "engine")};
  EXPECT_EQ(storeHint(waiting, activities), "Waiting for the engine to finish.");
}

// The first expected value is the online line and the second the played line. Help text on the
// Online row wins over its value, and a value without help is lower-cased into a sentence. A
// Played row is used as it stands, and without one the play time in seconds is used from 60 up, so
// 59 gives nothing. The last played day is added only behind a played line and only when asked
// for.
TEST(GamePageCopyFacts, OnlineAndPlayedLines) {
  struct Case {
    const char* name;
    std::vector<LabelRow> rows;
    double playtime;
    bool lastPlayed;
    FactLines expected;
  };
  const Case cases[] = {
      {"online help stands as it is", {{"Online", "Works", "Needs a store login"}}, 0, false,
       {"Needs a store login", std::nullopt}},
      {"online value lower-cased", {{"Online", "Usually Fails", std::nullopt}}, 0, false,
       {"Online: usually fails.", std::nullopt}},
      {"played row", {{"Played", "3 h", std::nullopt}}, 0, false, {std::nullopt, "Played 3 h."}},
      {"59 seconds: no played line, no last played",
       {{"Last played", "Today", std::nullopt}}, 59, true, {}},
      {"60 seconds", {{"Online", "x", "help"}}, 60, false, {"help", "Played 1 min."}},
      {"last played today", {{"Played", "2 h", std::nullopt}, {"Last played", "Today", {}}}, 0,
       true, {std::nullopt, "Played 2 h. Last played today."}},
      {"last played on a weekday", {{"Played", "2 h", std::nullopt}, {"Last played", "Monday", {}}},
       0, true, {std::nullopt, "Played 2 h. Last played on Monday."}},
      {"last played not asked", {{"Played", "2 h", std::nullopt}, {"Last played", "Monday", {}}},
       0, false, {std::nullopt, "Played 2 h."}},
      {"no rows: play time alone", {}, 7200, true, {std::nullopt, "Played 2 h."}},
  };
  for (const Case& c : cases) {
    GameItem item = game(GameState::installed());
    item.labelRows = c.rows;
    item.playtime = c.playtime;
    // The flag asks for the last played day. The 7200 second row expects "Played 2 h." here,
    // whereas duration in a later test expects "2 h 0 min", so the two wordings aren't
    // interchangeable.
    EXPECT_EQ(factLines(item, c.lastPlayed), c.expected) << c.name;
  }
}

// An imported game names the app it came from. While crossOver is unset the name falls back to
// CrossOver, and once an app is recorded both the source line and the status word use it.
TEST(GamePageCopyWords, SourceAndStatus) {
  GameItem imported = game(GameState::inCrossOver());
  imported.origin = Origin::imported;
  EXPECT_EQ(sourceLine(imported), "From CrossOver");
  EXPECT_EQ(statusWord(imported), "In CrossOver");
  imported.crossOver = CrossOverInfo{};
  imported.crossOver->app = "Quarlo";
  EXPECT_EQ(sourceLine(imported), "From Quarlo");
  EXPECT_EQ(statusWord(imported), "In Quarlo");
  EXPECT_EQ(sourceLine(game(GameState::installed(), Store::steam)), "Steam");
  EXPECT_EQ(sourceLine(game(GameState::installed())), "Added by you");

  struct Case {
    GameState state;
    std::string word;
  };
  // Progress is shown as a whole percentage, so 0.424 reads 42%, and unknown progress drops the
  // number instead of showing 0%. A game waiting for its store already counts as installed.
  const Case cases[] = {
      {GameState::storeNotSetUp(Store::steam), "Not installed"},
      {GameState::notInstalled(), "Not installed"},
      {GameState::downloading(std::nullopt), "Downloading"},
      {GameState::downloading(0.424), "Downloading 42%"},
      {GameState::importing(1.0), "Copying 100%"},
      {GameState::waitingForStore(Store::steam), "Installed"},
      {GameState::installed(), "Installed"},
      {GameState::starting({}), "Starting"},
      {GameState::playing({}), "Playing"},
      {GameState::needsAttention("x"), "Needs attention"},
      {GameState::missing(), "Folder missing"},
  };
  // The games here have no store, even in the states that carry one, which shows that the status
  // word depends on the state alone.
  for (const Case& c : cases) EXPECT_EQ(statusWord(game(c.state)), c.word) << c.word;
}

// Absent parts are left out of the list instead of becoming empty lines, so a game with no store
// and one remark gives a list of one. Steam's two sentences stay together as a single line.
TEST(GamePageCopyWords, PlayingLinesSkipWhatIsAbsent) {
  EXPECT_EQ(storeStaysOpen(game(GameState::playing({}))), std::nullopt);
  EXPECT_EQ(storeStaysOpen(game(GameState::playing({}), Store::battlenetCN)),
            "Battle.net stays open while you play.");
  EXPECT_EQ(storeStaysOpen(game(GameState::playing({}), Store::gog)),
            store::title(Store::gog) + " stays open while you play.");
  const GameItem steam = game(GameState::playing({}), Store::steam);
  EXPECT_EQ(playingLines(steam, std::nullopt, "Engine 9 this time."),
            (std::vector<std::string>{"Steam stays open while you play. Your game needs it.",
                                      "Engine 9 this time."}));
  EXPECT_EQ(playingLines(game(GameState::playing({})), "Debug logging is on.", std::nullopt),
            (std::vector<std::string>{"Debug logging is on."}));
}

// Durations are cut down to whole minutes and never rounded up: 3599 s is 59 min, and 3 h 5 min 59
// s stays 3 h 5 min. Negative and NaN input count as zero. playingFor drops the time below one
// minute, while playedFor still says 0 min, so a caller that wants no line for short play has to
// check that itself.
TEST(GamePageCopyDurations, MinutesAndHours) {
  struct Case {
    double seconds;
    std::string duration, playing, played;
  };
  const Case cases[] = {
      {-5, "0 min", "Playing", "Played 0 min"},
      {59, "0 min", "Playing", "Played 0 min"},
      {60, "1 min", "Playing for 1 min", "Played 1 min"},
      {3599, "59 min", "Playing for 59 min", "Played 59 min"},
      {3600, "1 h 0 min", "Playing for 1 h 0 min", "Played 1 h 0 min"},
      {7200, "2 h 0 min", "Playing for 2 h 0 min", "Played 2 h 0 min"},
      {3 * 3600 + 5 * 60 + 59, "3 h 5 min", "Playing for 3 h 5 min", "Played 3 h 5 min"},
      {std::nan(""), "0 min", "Playing", "Played 0 min"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(duration(c.seconds), c.duration) << c.seconds;
    EXPECT_EQ(playingFor(c.seconds), c.playing) << c.seconds;
    EXPECT_EQ(playedFor(c.seconds), c.played) << c.seconds;
  }
  // Today and yesterday are lower-cased to sit inside a sentence, and a date such as 12 Mar takes
  // "on" in front.
  EXPECT_EQ(dayPhrase("Today"), "today");
  EXPECT_EQ(dayPhrase("Yesterday"), "yesterday");
  EXPECT_EQ(dayPhrase("12 Mar"), "on 12 Mar");
}

// An empty note counts as no note. The sentence for added games then stands in, unless a blocking
// verdict is present, because promising that the game runs would contradict it. A real note wins
// even over the block, and a store game without a note gets no summary.
TEST(GamePageCopySummary, NoteOrTheAddedSentence) {
  const std::string added =
      "Added by you. " + N + " runs it with its standard settings; we haven’t tested it yet.";
  GameItem item = game(GameState::installed());
  item.note = "";
  EXPECT_EQ(summary(item), added);
  item.support = GameItem::Compat{"Runs", "Should run.", false};
  EXPECT_EQ(summary(item), added);
  item.support = GameItem::Compat{"Blocked", "Won't run.", true};
  EXPECT_EQ(summary(item), std::nullopt);
  item.note = "A note of its own.";
  EXPECT_EQ(summary(item), "A note of its own.");
  EXPECT_EQ(summary(game(GameState::installed(), Store::steam)), std::nullopt);
}

// States other than starting and playing, such as downloading, fall into the idle phase. Going
// from starting to idle is silent because the game never ran, so "closed" would be untrue. A phase
// that doesn't change isn't announced either.
TEST(GamePageCopyAnnouncement, ByPhaseChange) {
  EXPECT_EQ(phase(GameState::playing({})), Phase::playing);
  EXPECT_EQ(phase(GameState::starting({})), Phase::starting);
  EXPECT_EQ(phase(GameState::downloading(0.1)), Phase::idle);
  struct Case {
    Phase from, to;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {Phase::idle, Phase::starting, "T is starting."},
      {Phase::playing, Phase::starting, "T is starting."},
      {Phase::idle, Phase::playing, "T is running."},
      {Phase::starting, Phase::playing, "T is running."},
      {Phase::playing, Phase::idle, "T closed."},
      {Phase::starting, Phase::idle, std::nullopt},
      {Phase::playing, Phase::playing, std::nullopt},
      {Phase::idle, Phase::idle, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(announcement(c.from, c.to, "T"), c.text);
}

// Titles and names are put in as they are: nothing in them is read as a pattern or markup.
TEST(GamePageCopyTitles, ComeOutAsTheirOwnText) {
  // The loop variable is a std::string so that the expected sentences can be joined with +.
  // Battle.net is used because its hint contains the title, which Steam's doesn't.
  for (const std::string title : {"%1 %2", "{} {0}", "<b>Bold</b>", "%@ and %@"}) {
    GameItem item = game(GameState::notInstalled(), Store::battlenet);
    item.title = title;
    EXPECT_EQ(storeHint(item, {}),
              "Battle.net opens. Install " + title + " there; " + N + " notices when it’s done.");
    EXPECT_EQ(announcement(Phase::idle, Phase::playing, title), title + " is running.");
    // The same item is reused as an import, whose hint contains the app's name twice. Both places
    // must take the odd text unchanged.
    item.state = GameState::importing(std::nullopt);
    item.crossOver = CrossOverInfo{};
    item.crossOver->app = title;
    EXPECT_EQ(storeHint(item, {}), "Copying from " + title + ". Nothing in " + title + " changes.");
    item.note = title;
    EXPECT_EQ(summary(item), title);
  }
}

// Sets ICU's default locale for the length of a scope and puts the former one back at the end.
// That default is shared by the whole process, so without the restore the tests that run
// afterwards would format dates in the wrong language.
class DefaultLocale {
 public:
  // The former locale is saved in the initialiser list, before the body replaces it. Saving it
  // later would store the new locale.
  explicit DefaultLocale(const char* name) : saved_(icu::Locale::getDefault()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name), status);
  }
  ~DefaultLocale() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(saved_, status);
  }

 private:
  icu::Locale saved_;
};

// The date is stored as year-month-day and shown in the locale's long style. The third value,
// "engine 9", doesn't appear in the line.
TEST(GamePageCopyDates, LastTestedInTheLocalesLongStyle) {
  const TuningProfile::Tested tested{"2026-03-05", "1.2", "engine 9"};
  struct Case {
    const char* locale;
    std::string date;
  };
  const Case cases[] = {{"en_US", "March 5, 2026"}, {"de_DE", "5. März 2026"},
                        {"ja_JP", "2026年3月5日"}};
  for (const Case& c : cases) {
    // Declared inside the loop, so each row's locale is undone before the next one is set.
    DefaultLocale locale(c.locale);
    EXPECT_EQ(lastTestedLines(tested),
              std::vector<std::string>{"Last tested " + c.date + " with " + N + " 1.2"})
        << c.locale;
  }
  // A date that can't be read as year-month-day is shown as written, even under a German locale,
  // and an empty version drops the "with" part. Without a date there is no line at all, whether or
  // not a version is known.
  DefaultLocale locale("de_DE");
  EXPECT_EQ(lastTestedLines(TuningProfile::Tested{"spring 2026", "", ""}),
            std::vector<std::string>{"Last tested spring 2026"});
  EXPECT_TRUE(lastTestedLines(TuningProfile::Tested{"", "1.2", ""}).empty());
  EXPECT_TRUE(lastTestedLines(std::nullopt).empty());
}

}  // namespace
}  // namespace ombrel
