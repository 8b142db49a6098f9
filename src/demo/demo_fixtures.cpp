/*
 * Produces the game lists and the base view state that demo scenes start from, all dated against
 * one fixed clock. Catalogue games pass through three steps: gameItem() makes a plain, not
 * installed entry from a profile, adjustCatalogGame() gives a few known ids a livelier state, and
 * labelRows() then words the facts from the result. manyGames() instead derives a hundred invented
 * games from their index alone, using remainders to mix origins, support labels and states.
 * Overloads without a catalogue read Catalog::profiles(); the others let a caller pass its own.
 */
#include "demo/demo_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <type_traits>
#include <variant>

#include "compat/compat_db.h"
#include "compat/compat_labels.h"
#include "core/catalog.h"
#include "core/localizer.h"
#include "model/view/facts_rows.h"

namespace ombrel::DemoFixtures {

namespace {

constexpr double hour = 3600;
constexpr double day = 86400;
// One figure shared by the Battle.net games, not a size for each.
constexpr std::int64_t sharedShaderBytes = 642'000'000;

FactsRows::State factsState(const GameState& state) {
  using S = FactsRows::State;
  // Each alternative needs its own line. One that matched none would make the lambda return void
  // for it, which std::visit rejects, so a new game state stops the build until it is mapped here.
  return std::visit(
      [](const auto& value) {
        using Case = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Case, GameState::StoreNotSetUp>) return S::storeNotSetUp;
        if constexpr (std::is_same_v<Case, GameState::NotInstalled>) return S::notInstalled;
        if constexpr (std::is_same_v<Case, GameState::InCrossOver>) return S::inCrossOver;
        if constexpr (std::is_same_v<Case, GameState::Downloading>) return S::downloading;
        if constexpr (std::is_same_v<Case, GameState::Importing>) return S::importing;
        if constexpr (std::is_same_v<Case, GameState::Installed>) return S::installed;
        if constexpr (std::is_same_v<Case, GameState::WaitingForStore>) return S::waitingForStore;
        if constexpr (std::is_same_v<Case, GameState::Starting>) return S::starting;
        if constexpr (std::is_same_v<Case, GameState::Playing>) return S::playing;
        if constexpr (std::is_same_v<Case, GameState::NeedsAttention>) return S::needsAttention;
        if constexpr (std::is_same_v<Case, GameState::Missing>) return S::missing;
      },
      state.value);
}

// Only downloads and imports carry a fraction; other states give no value, which is different from
// zero progress.
std::optional<double> progress(const GameState& state) {
  if (const auto* downloading = state.as<GameState::Downloading>()) return downloading->fraction;
  if (const auto* importing = state.as<GameState::Importing>()) return importing->fraction;
  return std::nullopt;
}

FactsRows::Row factsRow(const GameItem& game) {
  FactsRows::Row row;
  row.store = game.store;
  row.origin = game.origin;
  row.state = factsState(game.state);
  row.fraction = progress(game.state);
  if (game.crossOver) row.crossOverApp = game.crossOver->app;
  row.driveNotConnected = game.driveNotConnected.has_value();
  row.playtime = game.playtime;
  row.lastPlayed = game.lastPlayed;
  return row;
}

// The CrossOver copies of two fixture games.
CrossOverInfo crossOverCopy(std::int64_t size, bool sameVolume) {
  return CrossOverInfo{.bottle = "Steam",
                       .size = size,
                       .sameVolume = sameVolume,
                       .app = "CrossOver",
                       .volume = std::nullopt};
}

// Pads with zeros, so 7 becomes 007 and ids up to 999 sort as text in number order. Larger numbers
// keep all their digits.
std::string threeDigits(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%03d", number);
  return text;
}

}  // namespace

const Date& now() {
  // A constant moment instead of the system time, so texts such as the last day played come out
  // the same on every run.
  static const Date clock = Date::fromUnixSeconds(1'791'000'000);
  return clock;
}

ViewState baseState() { return baseState(*Catalog::profiles()); }

ViewState baseState(const std::vector<TuningProfile>& catalogue) {
  ViewState state;
  state.games = catalogGames(catalogue);
  // The selected game is one adjustCatalogGame() marks as installed and played, so the selection
  // has facts to show.
  state.selectedID = "overwatch-2";
  state.stores = {StoreItem{.store = Store::battlenet,
                            .state = StoreItem::State::ready(),
                            .signInNote = std::nullopt,
                            .signInBlocked = false,
                            .setUpBlockedBy = std::nullopt},
                  StoreItem{.store = Store::steam,
                            .state = StoreItem::State::open(),
                            .signInNote = std::nullopt,
                            .signInBlocked = false,
                            .setUpBlockedBy = std::nullopt}};
  // Matches the two ids that get a CrossOver copy in adjustCatalogGame(), elden-ring and
  // lanternfall. It is not counted from the list, so keep them in step.
  state.crossOverCount = 2;
  state.engine = EngineInfo{.version = "ombrel-20261007.4",
                            .previousVersion = std::nullopt,
                            .usingPrevious = false,
                            .features = EngineFeatures::none(),
                            .labelFeatures = std::nullopt};
  state.mac.chip = "AMD Ryzen 7 7840U";
  state.mac.memoryGB = 32;
  state.mac.macOS = "Debian 12";
  state.mac.rosetta = true;
  return state;
}

std::vector<GameItem> catalogGames() { return catalogGames(*Catalog::profiles()); }

std::vector<GameItem> catalogGames(const std::vector<TuningProfile>& catalogue) {
  std::vector<GameItem> games;
  for (const TuningProfile& profile : catalogue) {
    // Variants of another profile get no entry of their own, though nextGameNumber() still counts
    // their numbers.
    if (profile.variantOf) continue;
    // The adjustment has to come first: both the first-session flag and the label rows read the
    // play time and last-played date it sets. For overwatch-2, 41 hours make firstSession false; a
    // game left untouched has no play and gets true.
    GameItem game = adjustCatalogGame(gameItem(profile));
    game.firstSession = !game.lastPlayed && game.playtime == 0;
    game.labelRows = labelRows(game, profile.defaults.rawMouse);
    games.push_back(std::move(game));
  }
  return games;
}

GameItem gameItem(const TuningProfile& profile) {
  GameItem game;
  game.id = profile.id;
  game.title = profile.title;
  game.searchTerms = profile.searchTerms;
  game.number = profile.number;
  game.origin = Origin::catalog;
  game.store = profile.home;
  game.support = profile.support;
  game.note = profile.note;
  // Only the first tip is used, and its id is built from the profile's, so it stays the same
  // between calls.
  if (!profile.tips.empty()) {
    const TuningProfile::Tip& tip = profile.tips.front();
    game.tip = GameTip{
        .id = profile.id + "-tip", .text = tip.text, .code = tip.code, .credit = tip.credit};
  }
  // The first Steam app id picks the artwork; a profile with none falls back to the drawn label.
  game.art = profile.match.steamAppIDs.empty()
                 ? GameItem::Art::label()
                 : GameItem::Art::steam(profile.match.steamAppIDs.front());
  game.state = GameState::notInstalled();
  game.primary = PrimaryAction::install();
  game.inLibrary = false;
  game.playtime = 0;
  game.caveat = profile.caveat;
  game.lastTested = profile.lastTested;
  return game;
}

// Works on its own copy and returns it; an id not named here comes back unchanged. State, primary
// action and inLibrary are set together in each branch, because nothing derives one from another.
GameItem adjustCatalogGame(GameItem item) {
  const Date& clock = now();
  if (item.id == "overwatch-2") {
    item.state = GameState::installed();
    item.primary = PrimaryAction::play();
    item.inLibrary = true;
    item.playtime = 41 * hour;
    item.lastPlayed = clock.adding(-20 * hour);
  } else if (item.id == "cyberpunk-2077") {
    item.state = GameState::downloading(0.34);
    // The percentage is written out, not computed from the 0.34 above, so both must be changed
    // together.
    item.primary = PrimaryAction::disabled("Downloading 34%");
    item.inLibrary = true;
  } else if (item.id == "elden-ring") {
    item.state = GameState::inCrossOver();
    item.primary = PrimaryAction::bringOver();
    item.inLibrary = true;
    item.crossOver = crossOverCopy(17'800'000'000, true);
  } else if (item.id == "hades") {
    // Started 1500 seconds, or 25 minutes, before the clock, the same amount playtimeFixture()
    // records for hades today.
    item.state = GameState::playing(clock.adding(-1500));
    item.primary = PrimaryAction::showGame();
    item.inLibrary = true;
    item.playtime = 12 * hour;
    item.lastPlayed = clock;
  } else if (item.id == "lanternfall") {
    item.state = GameState::importing(0.6);
    item.primary = PrimaryAction::disabled("Copying…");
    item.inLibrary = true;
    item.crossOver = crossOverCopy(25'100'000'000, false);
  } else if (item.id == "diablo-iv") {
    item.state = GameState::installed();
    item.primary = PrimaryAction::play();
    item.inLibrary = true;
    item.playtime = 7 * hour + 40 * 60;
    item.lastPlayed = clock.adding(-9 * day);
  }
  return item;
}

std::vector<LabelRow> labelRows(const GameItem& game, bool rawMouse) {
  const FactsRows::Row row = factsRow(game);
  std::vector<LabelRow> rows{
      {localized("Renderer"), localized("DirectX 11 → Wine’s OpenGL renderer"), std::nullopt},
      {localized("Mouse"), FactsRows::mouseLine(rawMouse), std::nullopt},
      {localized("Store"), FactsRows::sourceLine(row), std::nullopt},
      {localized("Status"), FactsRows::statusWord(row), std::nullopt},
  };
  // Less than a minute of play gets no row, and the last-played row is skipped with it, even when
  // a date is set.
  if (game.playtime >= 60) {
    rows.push_back(
        {localized("Played"), PlaytimeWords::localizedDurationText(game.playtime), std::nullopt});
    if (game.lastPlayed) {
      rows.push_back(
          {localized("Last played"), FactsRows::dayWord(*game.lastPlayed, now()), std::nullopt});
    }
  }
  const bool battlenet = game.store == Store::battlenet || game.store == Store::battlenetCN;
  // Any play above zero is enough here, unlike the one-minute limit above. The store is known to
  // hold a value at this point, since an empty one equals neither Battle.net edition.
  if (battlenet && game.playtime > 0) {
    rows.push_back({localized("Shaders"), FactsRows::savedText(sharedShaderBytes),
                    FactsRows::sharedShadersHelp(*game.store)});
  }
  return rows;
}

GameItem::Support compatLabel(CompatVerdict verdict, const std::set<GraphicsAPI>& apis,
                              bool dx12Only, const std::optional<EngineFeatures>& features) {
  CompatReport report;
  report.verdict = verdict;
  report.confidence = CompatConfidence::low;
  report.apis = apis;
  report.is32Bit = false;
  report.dx12Only = dx12Only;
  // The empty database entry leaves the label to the report and the engine's features alone.
  // Without given features, the current engine's are used, so the wording can then vary with the
  // engine.
  const CompatLabel label = CompatLabels::label(
      report, CompatDB::Entry{}, features ? *features : EngineFeatures::current(), false);
  return GameItem::Compat{.tag = label.tag, .line = label.line, .blocksPlay = label.blocksPlay};
}

std::int64_t nextGameNumber() { return nextGameNumber(*Catalog::profiles()); }

std::int64_t nextGameNumber(const std::vector<TuningProfile>& catalogue) {
  // Starting from zero means an empty catalogue yields 1.
  std::int64_t highest = 0;
  for (const TuningProfile& profile : catalogue) highest = std::max(highest, profile.number);
  return highest + 1;
}

std::vector<GameItem> manyGames() {
  return manyGames(*Catalog::profiles(), EngineFeatures::current());
}

std::vector<GameItem> manyGames(const std::vector<TuningProfile>& catalogue,
                                const EngineFeatures& features) {
  // Worked out once for the whole list, so the catalogue isn't scanned again for each game.
  const std::int64_t first = nextGameNumber(catalogue);
  std::vector<GameItem> games;
  games.reserve(100);
  for (int index = 0; index < 100; ++index) games.push_back(manyGame(index, first, features));
  return games;
}

GameItem manyGame(int index) {
  return manyGame(index, nextGameNumber(), EngineFeatures::current());
}

GameItem manyGame(int index, std::int64_t firstNumber, const EngineFeatures& features) {
  GameItem game;
  game.id = "demo-" + threeDigits(index + 1);
  // The tens digit picks the first word and the units digit the second: index 37 takes entries 3
  // and 7. Indexes 0 to 99 thus each use a different pair, and from 100 on the pairs repeat.
  game.title = std::string(titleFirstWords[static_cast<std::size_t>(index / 10) % 10]) + " " +
               std::string(titleSecondWords[static_cast<std::size_t>(index % 10)]);
  // Indexes 4, 13, 22 and so on get a long title, which shows how the views cope with one.
  if (index % 9 == 4) game.title += ": The Long Road Home";
  game.number = index + firstNumber;
  // Remainders 0 and 3 take the default, added by hand. Those and the imported games have no store
  // set.
  switch (index % 5) {
    case 1:
      game.origin = Origin::steam;
      game.store = Store::steam;
      break;
    case 2:
      game.origin = Origin::imported;
      break;
    case 4:
      game.origin = Origin::battlenet;
      game.store = Store::battlenet;
      break;
    default:
      game.origin = Origin::added;
      break;
  }
  // Support cycles by six while origin cycles by five, so the pairings repeat only after thirty
  // games. Remainders 4 and 5 take the preview default.
  switch (index % 6) {
    case 0:
      game.support = GameItem::Compat{
          .tag = "Kernel anti-cheat · won't run",
          .line =
              "Uses a kernel anti-cheat, which needs the Windows kernel. No Linux tool can "
              "run it.",
          .blocksPlay = true};
      break;
    case 1:
    case 2:
      game.support = compatLabel(CompatVerdict::shouldRun, {GraphicsAPI::d3d11}, false, features);
      break;
    case 3:
      game.support = compatLabel(CompatVerdict::unknown, {}, false, features);
      break;
    default:
      game.support = Support::preview;
      break;
  }
  game.art = GameItem::Art::label();
  // Every fourth game, from index 3, is not installed. The others are in the library, each last
  // played one day further back than its index: index 0 yesterday, index 98 ninety-nine days ago.
  if (index % 4 == 3) {
    game.state = GameState::notInstalled();
    game.primary = PrimaryAction::install();
    game.inLibrary = false;
  } else {
    game.state = GameState::installed();
    game.primary = PrimaryAction::play();
    game.inLibrary = true;
    game.lastPlayed = now().adding(-(index + 1) * day);
  }
  // Has to follow the branch above, which sets a primary action for every game. Index 6, for
  // example, is installed but ends with no action, in line with its label that blocks play.
  if (index % 6 == 0) game.primary = PrimaryAction::none();
  // Spreads play over 0 to 49 whole hours: index 1 gives 37, index 2 gives 24, and the values
  // repeat after fifty games. Games that aren't installed get hours too.
  game.playtime = static_cast<double>((index * 37) % 50) * hour;
  game.firstSession = false;
  return game;
}

}  // namespace ombrel::DemoFixtures
