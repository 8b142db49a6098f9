/*
 * Checks the rows of facts shown for a game: their order, their wording, and when a row is left
 * out. The helpers at the top build small inputs (profiles, reports, disk usage entries), which
 * the tests pass with a Game and a Row to factsRows or to one of the functions behind a single
 * row. The clock is pinned to kNow and the time zone to UTC, so day words don't depend on the
 * machine. Most tests loop over a table of cases, from ordinary values to boundaries and odd
 * input. The expected texts are English except in the test that swaps in French.
 */
#include "model/view/facts_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "base/brand.h"
#include "core/app_language.h"
#include "support/game_builder.h"

namespace ombrel {
namespace {

using FactsRows::Row;
using FactsRows::State;
using testing::GameOptions;
using testing::gameWith;

// 2025-03-12 (a Wednesday) 12:00 UTC.
const Date kNow = Date::fromUnixSeconds(1741780800);
// A day of Unix time has 86,400 seconds, and UTC has no clock changes, so a whole number of these
// lands on the same hour of another date.
constexpr double kDay = 86'400;

// A negative count gives a moment after kNow. As kNow is noon, whole counts stay at noon, well
// away from midnight: daysBefore(1) is 11 March 12:00.
Date daysBefore(double days) { return Date::fromUnixSeconds(kNow.unixSeconds() - days * kDay); }

// Drops the values and help texts, for tests that are about which rows appear and in what order.
std::vector<std::string> labels(const std::vector<LabelRow>& rows) {
  std::vector<std::string> out;
  for (const LabelRow& row : rows) out.push_back(row.label);
  return out;
}

// Null means there is no such row. The pointer leads into the caller's vector, so it must not be
// used after that vector is gone; with a temporary it is good for a comparison within the same
// statement.
const LabelRow* rowNamed(const std::vector<LabelRow>& rows, std::string_view label) {
  for (const LabelRow& row : rows) {
    if (row.label == label) return &row;
  }
  return nullptr;
}

CompatReport directX11Report() {
  CompatReport report;
  report.apis = {GraphicsAPI::d3d11};
  return report;
}

// The note shows up in supportNote, not among the rows. The anti-cheat's name ends up in the
// Online row's help, where an empty one selects a generic wording.
TuningProfile profileWith(OnlinePlay online, std::optional<std::string> antiCheat = std::nullopt) {
  TuningProfile profile;
  profile.note = "Tuned by us.";
  profile.online = online;
  profile.antiCheat = std::move(antiCheat);
  return profile;
}

// The id serves twice, as the key the game is found by and as the item's text. Empty bytes stand
// for a size that isn't known, which differs from zero.
DiskUsage::Item gameItem(const std::string& id, std::optional<std::int64_t> bytes) {
  return {DiskUsage::Item::GameFolder{GameID{id}}, id, bytes, false};
}

DiskUsage::Item ownShaders(const std::string& id, std::optional<std::int64_t> bytes) {
  return {DiskUsage::Item::GameShaders{GameID{id}}, id, bytes, false};
}

// Keyed by bottle instead of by game, which is how a cache shared by a store's games is told from
// the one ownShaders makes.
DiskUsage::Item storeShaders(const BottleID& bottle, std::optional<std::int64_t> bytes) {
  return {DiskUsage::Item::StoreShaders{bottle}, bottle.rawValue(), bytes, false};
}

// Without arguments there is no disk usage report and no engine feature, so the Size, Shaders and
// Mouse rows stay away.
FactsRows::Context context(const DiskUsage::Report* usage = nullptr,
                           EngineFeatures features = {}) {
  return {.now = kNow, .features = std::move(features), .diskUsage = usage, .timeZone = "UTC"};
}

const EngineFeatures rawMouseEngine(std::vector<std::string>{std::string(EngineFeature::rawMouse)});

TEST(FactsRows, AFullTableKeepsItsOrderAndOnlyOnlineAndShadersCarryHelp) {
  GameOptions options{.id = GameID{"tuned"}, .store = Store::steam};
  options.profile = profileWith(OnlinePlay::singlePlayerOnly, "BattlEye");
  options.compat = directX11Report();
  options.settings.rawMouse = true;
  const Game game = gameWith(options);
  // The playtime is 3 × 3600 + 5 × 60 = 11,100 seconds, shown below as "3 h 5 min".
  const Row row{.store = Store::steam,
                .origin = Origin::steam,
                .state = State::installed,
                .playtime = 3 * 3600 + 5 * 60,
                .lastPlayed = daysBefore(1)};
  // Sizes are shown in decimal units: 12,300,000 bytes read as "12.3 MB" and 300,000,000 as "300
  // MB".
  DiskUsage::Report usage;
  usage.games = {gameItem("tuned", 12'300'000)};
  usage.shaderCaches = {ownShaders("tuned", 300'000'000)};

  const std::vector<LabelRow> rows = FactsRows::factsRows(game, row, context(&usage, rawMouseEngine));

  EXPECT_EQ(labels(rows),
            (std::vector<std::string>{"Renderer", "Mouse", "Store", "Online", "Status", "Played",
                                      "Last played", "Size", "Shaders"}));
  const std::vector<LabelRow> expected = {
      {"Renderer", "DirectX 11 → Wine’s OpenGL renderer", std::nullopt},
      {"Mouse", "Raw input, full rate", std::nullopt},
      {"Store", "Steam", std::nullopt},
      {"Online", "Single-player only",
       "Online uses BattlEye, which doesn’t work under Wine here. Single-player works."},
      {"Status", "Installed", std::nullopt},
      {"Played", "3 h 5 min", std::nullopt},
      {"Last played", "Yesterday", std::nullopt},
      {"Size", "12.3 MB", std::nullopt},
      {"Shaders", "300 MB saved", "This game’s own. They load instead of compiling mid-match."},
  };
  // Compares whole rows, so a help text appearing on one of the rows that expect none fails here
  // too.
  EXPECT_EQ(rows, expected);
}

TEST(FactsRows, AGameWithNothingKnownShowsOnlyTheRowsThatAlwaysShow) {
  const Game game = gameWith({.id = GameID{"plain"}});
  const Row row{.origin = Origin::added, .state = State::notInstalled};
  // An empty report rather than a null one: the rows must also stay away when there is a report
  // but it has no entry for this game.
  const DiskUsage::Report empty;
  const std::vector<LabelRow> rows = FactsRows::factsRows(game, row, context(&empty));
  EXPECT_EQ(rows, (std::vector<LabelRow>{{"Store", "Added by you", std::nullopt},
                                         {"Status", "Not installed", std::nullopt}}));
}

// The mouse row tells how an engine that reads raw input reads the mouse; an engine that
// can't (Debian's Wine) has nothing to tell, whatever the game's setting says.
TEST(FactsRows, TheMouseRowOnlyWhereTheEngineReadsRawInput) {
  struct Case {
    const char* name;
    bool rawMouse;
    EngineFeatures features;
    std::optional<LabelRow> mouse;
  };
  const Case cases[] = {
      {"raw input on", true, rawMouseEngine, LabelRow{"Mouse", "Raw input, full rate", std::nullopt}},
      {"raw input off", false, rawMouseEngine, LabelRow{"Mouse", "Desktop pointer", std::nullopt}},
      {"an engine without raw input, the setting on", true, {}, std::nullopt},
      {"an engine without raw input, the setting off", false, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    GameOptions options{.id = GameID{"plain"}};
    options.settings.rawMouse = c.rawMouse;
    const Row row{.origin = Origin::added, .state = State::notInstalled};
    const std::vector<LabelRow> rows =
        FactsRows::factsRows(gameWith(options), row, context(nullptr, c.features));
    const auto mouse = std::find_if(rows.begin(), rows.end(),
                                    [](const LabelRow& shown) { return shown.label == "Mouse"; });
    // Turning a missing row into nullopt lets one comparison check both that the row is absent and
    // what it says when present.
    EXPECT_EQ(mouse == rows.end() ? std::nullopt : std::optional(*mouse), c.mouse) << c.name;
  }
}

// The limit is 60 seconds of playtime, and it governs both rows: at 59 seconds "Last played" goes
// as well, although its date is known. At 60 seconds without a date, "Played" stands alone.
TEST(FactsRows, PlayedRowsNeedAFullMinute) {
  struct Case {
    double playtime;
    std::optional<Date> lastPlayed;
    std::vector<std::string> expected;
  };
  // Comparisons with NaN are false, so a check written as "less than 60 leaves the rows out" would
  // let it through; the last case guards against that.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {60, daysBefore(0), {"Store", "Status", "Played", "Last played"}},
      {60, std::nullopt, {"Store", "Status", "Played"}},
      {59, daysBefore(0), {"Store", "Status"}},
      {nan, daysBefore(0), {"Store", "Status"}},
  };
  const Game game = gameWith({});
  for (const Case& c : cases) {
    const Row row{.state = State::installed, .playtime = c.playtime, .lastPlayed = c.lastPlayed};
    EXPECT_EQ(labels(FactsRows::factsRows(game, row, context())), c.expected) << c.playtime;
  }
}

TEST(FactsRows, RendererLine) {
  struct Case {
    const char* name;
    bool profile;
    std::optional<CompatReport> report;
    std::optional<std::string> expected;
  };
  // A report that is present but lists no graphics interface. It must count as no answer, so the
  // profile still gets its say.
  CompatReport noAPI;
  const Case cases[] = {
      {"neither", false, std::nullopt, std::nullopt},
      {"profile only", true, std::nullopt, "DirectX 11 → Wine’s OpenGL renderer"},
      {"report", false, directX11Report(), "DirectX 11 → Wine’s OpenGL renderer"},
      {"report without an interface falls back to the profile", true, noAPI,
       "DirectX 11 → Wine’s OpenGL renderer"},
      {"report without an interface, no profile", false, noAPI, std::nullopt},
  };
  for (const Case& c : cases) {
    GameOptions options;
    // A default profile is enough: its mere presence gives the DirectX 11 line, with no field
    // filled in.
    if (c.profile) options.profile = TuningProfile{};
    options.compat = c.report;
    EXPECT_EQ(FactsRows::rendererLine(gameWith(options), EngineFeatures{}), c.expected) << c.name;
  }
}

// Works and unknown give no row, even when the profile has a line of its own. For the other two
// values that line wins over the built-in help, also when an anti-cheat is named; without it the
// help is built around the name, or around a generic phrase if there is none.
TEST(FactsRows, OnlineFactByProfile) {
  struct Case {
    OnlinePlay online;
    std::optional<std::string> line;
    std::optional<std::string> antiCheat;
    std::optional<std::pair<std::string, std::string>> expected;
  };
  const Case cases[] = {
      {OnlinePlay::works, std::nullopt, std::nullopt, std::nullopt},
      {OnlinePlay::unknown, "ignored", std::nullopt, std::nullopt},
      {OnlinePlay::singlePlayerOnly, "Own line.", std::nullopt,
       std::pair{"Single-player only", "Own line."}},
      {OnlinePlay::singlePlayerOnly, std::nullopt, std::nullopt,
       std::pair{"Single-player only",
                 "Online uses an anti-cheat, which doesn’t work under Wine here. Single-player works."}},
      {OnlinePlay::mayBreak, "Own line.", "XIGNCODE3",
       std::pair{"May break after a patch", "Own line."}},
      // The help names the profile's anti-cheat, not one anti-cheat for every game.
      {OnlinePlay::mayBreak, std::nullopt, "XIGNCODE3",
       std::pair{
           "May break after a patch",
           "XIGNCODE3 runs on Linux today, but a game patch can stop it until the next one."}},
      {OnlinePlay::mayBreak, std::nullopt, std::nullopt,
       std::pair{"May break after a patch",
                 "Its anti-cheat runs on Linux today, but a game patch can stop it until the next "
                 "one."}},
  };
  for (const Case& c : cases) {
    TuningProfile profile = profileWith(c.online, c.antiCheat);
    profile.onlineLine = c.line;
    EXPECT_EQ(FactsRows::onlineFact(profile), c.expected) << rawValue(c.online);
  }
  // Without a profile there is never an Online row, whatever else is known.
  EXPECT_EQ(rowNamed(FactsRows::factsRows(gameWith({}), Row{}, context()), "Online"), nullptr);
}

// A store names the source, otherwise the origin does; a row that sets neither reads "Added by
// you". Imported games name the app they came from, with CrossOver as the fallback. Progress is
// held between 0 and 1 before it is shown, so 1.7 gives 100% and -1 gives 0%, while a download
// without a fraction shows the bare word.
TEST(FactsRows, SourceAndStatusWords) {
  struct Case {
    Row row;
    std::string source;
    std::string status;
  };
  const Case cases[] = {
      {{.store = Store::battlenet, .state = State::storeNotSetUp}, "Battle.net", "Not installed"},
      {{.origin = Origin::imported, .state = State::inCrossOver, .crossOverApp = "Whisky"},
       "From Whisky",
       "In Whisky"},
      {{.origin = Origin::imported, .state = State::inCrossOver}, "From CrossOver", "In CrossOver"},
      {{.origin = Origin::added, .state = State::downloading}, "Added by you", "Downloading"},
      {{.state = State::downloading, .fraction = 0.42}, "Added by you", "Downloading 42%"},
      {{.state = State::importing, .fraction = 1.7}, "Added by you", "Copying 100%"},
      {{.state = State::importing, .fraction = -1}, "Added by you", "Copying 0%"},
      {{.state = State::waitingForStore}, "Added by you", "Installed"},
      {{.state = State::starting}, "Added by you", "Starting"},
      {{.state = State::playing}, "Added by you", "Playing"},
      {{.state = State::needsAttention}, "Added by you", "Needs attention"},
      {{.state = State::missing, .driveNotConnected = true}, "Added by you", "Drive not connected"},
      {{.state = State::missing}, "Added by you", "Folder missing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FactsRows::sourceLine(c.row), c.source) << c.status;
    EXPECT_EQ(FactsRows::statusWord(c.row), c.status) << c.status;
  }
}

TEST(FactsRows, SupportNote) {
  // The first note has no title and must be passed over although it comes first. Of the two titled
  // "Has a Mac version", the earlier one is taken.
  CompatLabel mac{.tag = "Likely to run",
                  .line = "",
                  .notes = {{std::nullopt, "A note."},
                            {"Has a Mac version", "It has a Mac version."},
                            {"Has a Mac version", "A second one."}}};
  GameOptions tuned;
  tuned.profile = profileWith(OnlinePlay::works);
  // The profile's note beats the label, which would otherwise supply the Mac note checked next.
  EXPECT_EQ(FactsRows::supportNote(gameWith(tuned), mac), "Tuned by us.");
  EXPECT_EQ(FactsRows::supportNote(gameWith({.origin = Origin::steam}), mac),
            "It has a Mac version.");
  // With neither profile nor label, the origin decides: an added game gets the standard-settings
  // sentence, a Steam one gets nothing.
  EXPECT_EQ(FactsRows::supportNote(gameWith({.origin = Origin::added}), std::nullopt),
            std::string("Added by you. ") + Brand::name +
                " runs it with its standard settings; we haven’t tested it yet.");
  EXPECT_EQ(FactsRows::supportNote(gameWith({.origin = Origin::steam}), std::nullopt),
            std::nullopt);
}

TEST(FactsRows, SizeRowTakesOnlyTheGamesFirstEntry) {
  const Game game = gameWith({.id = GameID{"g"}});
  DiskUsage::Report usage;
  // Another game's entry is skipped, then the first match decides: 2,000,000 bytes give "2 MB".
  // Adding the two entries of "g" would give 11 MB.
  usage.games = {gameItem("other", 5'000'000), gameItem("g", 2'000'000), gameItem("g", 9'000'000)};
  EXPECT_EQ(FactsRows::sizeRow(game, &usage), (LabelRow{"Size", "2 MB", std::nullopt}));
  // The first match has an unknown size, and that ends the search; the 9,000,000 bytes behind it
  // must not be shown in its stead.
  usage.games = {gameItem("g", std::nullopt), gameItem("g", 9'000'000)};
  EXPECT_EQ(FactsRows::sizeRow(game, &usage), std::nullopt);
  usage.games = {gameItem("g", 0)};
  EXPECT_EQ(FactsRows::sizeRow(game, &usage), std::nullopt);
  EXPECT_EQ(FactsRows::sizeRow(game, nullptr), std::nullopt);
}

TEST(FactsRows, ShadersRowFallsBackToTheStoreBottlesSharedCache) {
  const BottleID steamBottle = BottleID::steam();
  DiskUsage::Report usage;
  // The game's own cache is there but holds 0 bytes, which counts as having none, so the store's
  // 300,000,000 bytes are shown and the help says they are shared.
  usage.shaderCaches = {ownShaders("g", 0), storeShaders(steamBottle, 300'000'000)};

  const Game storeGame =
      gameWith({.id = GameID{"g"}, .bottle = steamBottle, .store = Store::steam});
  EXPECT_EQ(FactsRows::shadersRow(storeGame, &usage),
            (LabelRow{"Shaders", "300 MB saved",
                      "Shared by your Steam games. They load instead of compiling mid-match."}));

  // An added game in the same bottle has no store, so the shared cache is not its own.
  const Game added = gameWith({.id = GameID{"g"}, .bottle = steamBottle});
  EXPECT_EQ(FactsRows::shadersRow(added, &usage), std::nullopt);

  usage.shaderCaches = {storeShaders(steamBottle, std::nullopt)};
  EXPECT_EQ(FactsRows::shadersRow(storeGame, &usage), std::nullopt);
  EXPECT_EQ(FactsRows::shadersRow(storeGame, nullptr), std::nullopt);
}

// Moments after now count as today. Weekday names reach back six days, to Thursday 6 March; seven
// days back is a Wednesday like today, so its name would be ambiguous and the date takes over.
// Dates carry no year: 400 days back is 6 February 2024, shown as "6 Feb".
TEST(FactsRows, DayWordsCountCalendarDays) {
  struct Case {
    Date date;
    std::string expected;
  };
  // 2025-03-12 00:10 UTC: ten minutes after midnight.
  const Date justAfterMidnight = Date::fromUnixSeconds(1741738200);
  const Case cases[] = {
      {daysBefore(-2), "Today"},   {daysBefore(0), "Today"}, {daysBefore(1), "Yesterday"},
      {daysBefore(6), "Thursday"}, {daysBefore(7), "5 Mar"}, {daysBefore(400), "6 Feb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FactsRows::dayWord(c.date, kNow, "UTC"), c.expected) << c.expected;
  }
  // Played at 23:50, looked at ten minutes after midnight.
  EXPECT_EQ(FactsRows::dayWord(Date::fromUnixSeconds(1741738200 - 1200), justAfterMidnight, "UTC"),
            "Yesterday");
  // The same moments in Tokyo (UTC+9) fall on one day.
  EXPECT_EQ(
      FactsRows::dayWord(Date::fromUnixSeconds(1741738200 - 1200), justAfterMidnight, "Asia/Tokyo"),
      "Today");
}

TEST(FactsRows, DayWordsFollowTheAppsLocale) {
  // dayWord and percentText take no locale; they read the shared localizations replaced here. The
  // override is a named local so that it lasts for all three checks.
  Shared<const AppLocalizations>::Override french(
      AppLocalizations::sharedHolder(),
      std::make_shared<const FixedAppLocalizations>(std::vector<std::string>{"fr"}));
  EXPECT_EQ(FactsRows::dayWord(daysBefore(7), kNow, "UTC"), "5 mars");
  EXPECT_EQ(FactsRows::dayWord(daysBefore(6), kNow, "UTC"), "jeudi");
  EXPECT_EQ(FactsRows::percentText(0.42), "42\u00A0%") << "with a no-break space";
}

// Times are rounded down to whole minutes: 3,599 seconds are "59 min", not "1 h". Leftover minutes
// are dropped when zero, so 7,259 seconds read "2 h". Negative and infinite times get the shortest
// wording; infinity has no integer value, so it must be caught before any conversion to whole
// minutes.
TEST(FactsRows, PlayTimeTexts) {
  struct Case {
    double seconds;
    std::string expected;
  };
  const Case cases[] = {
      {0, "Under a minute"},
      {59.9, "Under a minute"},
      {-300, "Under a minute"},
      {std::numeric_limits<double>::infinity(), "Under a minute"},
      {60, "1 min"},
      {59 * 60 + 59, "59 min"},
      {3600, "1 h"},
      {7200 + 59, "2 h"},
      {3 * 3600 + 5 * 60, "3 h 5 min"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlaytimeWords::localizedDurationText(c.seconds), c.expected) << c.seconds;
  }
}

}  // namespace
}  // namespace ombrel
