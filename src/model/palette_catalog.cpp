// The palette's vocabulary: every row the catalogue offers, with its words and the rule that
// offers it.
#include <algorithm>

#include "base/brand.h"
#include "base/unicode.h"
#include "compat/game_page_facts.h"
#include "core/localizer.h"
#include "model/game_menu_rules.h"
#include "model/palette.h"
#include "model/palette_settings.h"
#include "model/view/view_state.h"

namespace ombrel::Palette {

namespace {

using K = PaletteAction::Kind;
using Words = std::vector<std::string>;

// Builds a row in one call so that each list below sets the same fields. listed is true for the
// rows actions() adds itself and for controller rows, and false for the general, game and setting
// rows.
PaletteItem row(PaletteAction action, std::string title, std::optional<std::string> detail,
                std::string symbol, Words keywords, bool listed) {
  PaletteItem item{std::move(action), std::move(title)};
  item.detail = std::move(detail);
  item.symbol = std::move(symbol);
  item.keywords = std::move(keywords);
  item.listed = listed;
  return item;
}

// Extra words for one pane, which actions() appends to the three that all panes share. The engine
// pane thus ends up with settings, preferences, options, wine and repair.
Words paneWords(SettingsPane pane) {
  switch (pane) {
    case SettingsPane::general:
      return {"menu bar", "notifications", "controllers", "shortcuts"};
    case SettingsPane::games:
      return {"stores", "steam", "battle.net", "storage", "proxy"};
    case SettingsPane::graphics:
      return {"graphics", "hud", "fullscreen", "defaults"};
    case SettingsPane::shaders:
      return {"shaders", "cache"};
    case SettingsPane::engine:
      return {"wine", "repair"};
    case SettingsPane::support:
      return {"logging", "support"};
    case SettingsPane::about:
      return {"about", "version", "licenses", "privacy"};
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new pane lacks a case.
  return {};
}

// Built once on first use and handed out by const reference. A caller that wants to add a word
// must copy the list first, as controllerItems() does.
const Words& controllerWords() {
  static const Words words{"controller",  "gamepad",   "joystick", "pad",  "buttons",
                           "rumble",      "vibration", "battery",  "test", "xbox",
                           "playstation", "dualsense", "8bitdo"};
  return words;
}

// Shared by the row for every game's saves and the row for one game, so both answer to the same
// words.
const Words& backUpWords() {
  static const Words words{"back up",    "backup",   "saves",   "save games",
                           "save files", "savegame", "progress"};
  return words;
}

// A game id a shortcut's link can carry: not empty, at most 256 bytes, no control characters.
bool validGameLinkID(const std::string& id) {
  // size() counts bytes, not letters: an id of 200 letters that take two bytes each is 400 bytes
  // long and is refused.
  return !id.empty() && id.size() <= 256 && !Unicode::hasControlCharacters(id);
}

// Waiting for its store, starting or playing.
bool isRunning(const GameItem& game) {
  // Wider than the test for the Stop row, which asks for Playing alone. A game that is still
  // starting counts as running here and so gets no performance summary.
  return game.state.is<GameState::WaitingForStore>() || game.state.is<GameState::Starting>() ||
         game.state.is<GameState::Playing>();
}

}  // namespace

// Returns a pointer into state.gamePages, not a copy, so it holds only while that entry stays
// unchanged. gameActions() uses it to offer the row and run() calls it again when the row is
// chosen, which keeps both to one rule.
const std::vector<GamePageScreenshot>* steamScreenshots(const ViewState& state,
                                                        const GameItem& game) {
  const auto facts = state.gamePages.find(game.id);
  // The entry must name this game itself besides being filed under its id; facts that belong to
  // another game are ignored.
  if (facts == state.gamePages.end() || facts->second.gameID != game.id) return nullptr;
  // A game without a store fails here too, since an empty optional is unequal to any store. While
  // the game is starting there are no screenshots to offer, even if the facts hold some.
  if (game.store != Store::steam || game.state.is<GameState::Starting>()) return nullptr;
  // An empty list becomes null, so a caller that gets a pointer has at least one screenshot.
  if (facts->second.screenshots.empty()) return nullptr;
  return &facts->second.screenshots;
}

// One row per connected controller, all with the same title and told apart by the detail. Two
// controllers give two rows; none gives a single row that says so, so the result is never empty.
std::vector<PaletteItem> controllerItems(const Context& context) {
  const std::string title = localized("Test a Controller…");
  std::vector<PaletteItem> rows;
  for (const Context::Controller& controller : context.controllers) {
    // A copy, because the controller's own title is added next and the shared list must not grow
    // with each call.
    Words words = controllerWords();
    words.push_back(controller.title);
    rows.push_back(row(PaletteAction::testController(controller.id), title, controller.title,
                       "gamecontroller.fill", std::move(words), true));
  }
  // The empty id in this row is what later sends the player to the General settings pane.
  if (rows.empty())
    rows.push_back(row(PaletteAction::testController(std::nullopt), title,
                       localized("No controller connected"), "gamecontroller.fill",
                       controllerWords(), true));
  return rows;
}

// Serves as the title of a pane's own row and as the detail of each setting row, so a setting
// shows where it lives in the same words.
std::string paneTitle(SettingsPane pane) {
  switch (pane) {
    case SettingsPane::general:
      return localized("Settings › General");
    case SettingsPane::games:
      return localized("Settings › Games");
    case SettingsPane::graphics:
      // The title follows the wording shown to the player, not the enumerator: the graphics pane
      // appears as Game Defaults.
      return localized("Settings › Game Defaults");
    case SettingsPane::shaders:
      return localized("Settings › Shaders");
    case SettingsPane::engine:
      return localized("Settings › Engine");
    case SettingsPane::support:
      return localized("Settings › Support");
    case SettingsPane::about:
      return localized("Settings › About");
  }
  return {};
}

// Rows that do not depend on the state or the context and are always returned. They are marked as
// not listed, and actions() appends them after its own rows.
std::vector<PaletteItem> generalActions() {
  // Suits only kinds that need no value, since of() leaves every optional empty.
  const auto general = [](K kind, std::string title, std::string symbol, Words words) {
    return row(PaletteAction::of(kind), std::move(title), std::nullopt, std::move(symbol),
               std::move(words), false);
  };
  // Copies the shared back-up words before adding one that fits only the row for all games.
  Words allSaves = backUpWords();
  allSaves.emplace_back("every game");
  return {
      general(K::home, localized("Home"), "house",
              {"home", "start", "library", "shelf", "your games"}),
      general(K::allGames, localized("All Games"), "square.grid.3x3",
              {"games", "all games", "grid", "catalog", "browse", "library", "every game"}),
      general(K::showLogs, localized("Show Logs"), "doc.text.magnifyingglass",
              {"logs", "log files", "console", "debug", "crash"}),
      general(K::whatsNew, localized("What’s New"), "sparkles",
              {"whats new", "changelog", "release notes", "changes", "version"}),
      general(K::reportGame, localized("Report How a Game Runs…"), "checklist",
              {"report", "broken game", "doesn't work", "bug", "feedback"}),
      general(K::contactSupport, localized("Contact Support…"), "envelope",
              {"support", "help", "email", "mail", "contact", "problem"}),
      general(K::supportWebsite, localized("Support Website"), "safari",
              {"support", "website", "faq", "online", "guide"}),
      general(K::whatRuns, localized("What Runs on %@", {}, {Brand::name}), "checkmark.circle",
              {"compatibility", "which games", "supported games", "games list", "does it work"}),
      row(PaletteAction::backUpSaves(std::nullopt), localized("Back Up Saves…"), std::nullopt,
          "externaldrive.badge.timemachine", std::move(allSaves), false),
  };
}

// Builds the app-wide rows in a fixed order, plus two for the selected game. Conditions are read
// from the state and context passed in, so the list is a snapshot, and run() checks again what may
// have changed by the time a row is chosen.
std::vector<PaletteItem> actions(const ViewState& state, const Context& context) {
  std::vector<PaletteItem> rows;
  // Marks every row it adds as listed. The controller and general rows are pushed directly because
  // they arrive complete, with their own flag.
  const auto add = [&](PaletteAction action, std::string title, std::optional<std::string> detail,
                       std::string symbol, Words words) {
    rows.push_back(row(std::move(action), std::move(title), std::move(detail), std::move(symbol),
                       std::move(words), true));
  };
  const auto plain = [](K kind) { return PaletteAction::of(kind); };

  // Offered when at least one game is playable. The game itself is picked only when the row runs,
  // so the row carries no id.
  if (std::any_of(state.games.begin(), state.games.end(), isPlayable))
    add(plain(K::surprise), localized("Surprise Me"), localized("A random game you have installed"),
        "shuffle", {"random", "any game"});
  // The two rows have separate conditions: a game whose primary action is not play can still have
  // settings, and a playable one outside the library gets only the play row.
  if (const GameItem* selected = state.selectedGame()) {
    if (selected->primary.kind == PrimaryAction::Kind::play)
      add(PaletteAction::forGame(K::play, selected->id),
          localized("Play %@", {}, {selected->title}), std::nullopt, "play.fill",
          {"start", "launch", "run"});
    if (selected->inLibrary)
      add(PaletteAction::forGame(K::gameSettings, selected->id), localized("Game Settings…"),
          selected->title, "slider.horizontal.3",
          {"options", "preferences", "launch options", "graphics"});
  }
  add(plain(K::addGame), localized("Add a Game…"), std::nullopt, "plus",
      {"new", "install", "installer", "folder", "exe"});
  add(plain(K::checkGame), localized("Check a Game…"),
      localized("Will it run? Ask before you buy or download."), "questionmark.diamond",
      {"will it run", "will it work", "does it run", "can i play", "compatible", "compatibility",
       "check", "before buying", "buy", "steam link", "app id"});
  add(plain(K::couchMode), localized("Enter Couch Mode"), std::nullopt, "gamecontroller",
      {"controller", "tv", "sofa", "full screen", "big picture"});
  add(plain(K::playOnTV), localized("Play on TV…"), localized("Over an HDMI cable"), "tv",
      {"tv", "television", "sofa", "hdmi", "airplay", "big screen", "mirror", "cast", "display"});
  add(plain(K::yourWeek), localized("Your Week in Games"),
      localized("Play time for the last 7 days"), "chart.bar.fill",
      {"play time", "playtime", "hours", "stats", "statistics", "week", "how long", "time played",
       "activity"});
  // The rows are moved out of the returned vector, which the loop keeps alive until it ends.
  for (PaletteItem& controller : controllerItems(context)) rows.push_back(std::move(controller));
  // A pane gets its row here as soon as allCases() returns it. It still needs a case in
  // paneTitle() and paneWords(), or the row would have an empty title and only the three shared
  // words.
  for (const SettingsPane pane : allCases<SettingsPane>()) {
    Words words{"settings", "preferences", "options"};
    for (std::string& word : paneWords(pane)) words.push_back(std::move(word));
    add(PaletteAction::settingsPane(pane), paneTitle(pane), std::nullopt, "gearshape",
        std::move(words));
  }
  if (context.canCheckForUpdates)
    add(plain(K::checkForUpdates), localized("Check for Updates…"), std::nullopt,
        "arrow.down.circle", {"update", "version", "new version"});
  add(plain(K::help), localized("%@ Help", {}, {Brand::name}), std::nullopt, "questionmark.circle",
      {"help", "support", "how", "faq"});
  add(plain(K::reportGames), localized("Report Your Games…"), std::nullopt, "checklist",
      {"report", "feedback", "how it runs"});
  if (context.votingOffered)
    add(plain(K::vote), localized("Vote for the Next Game…"), std::nullopt, "hand.raised",
        {"vote", "request", "next game", "wish"});
  if (context.communityChatOffered)
    add(plain(K::discord), localized("Join Our Discord"), std::nullopt,
        "bubble.left.and.bubble.right", {"discord", "community", "chat"});
  add(plain(K::exportDiagnostics), localized("Export Diagnostics…"), std::nullopt, "doc.zipper",
      {"send logs", "diagnostics", "support", "bug"});
  // Appended last and still marked as not listed, so the result mixes both sorts and a reader of
  // it has to look at the flag.
  for (PaletteItem& general : generalActions()) rows.push_back(std::move(general));
  return rows;
}

// Rows for the selected game alone, empty when nothing is selected. Each has the game's title as
// its detail and is marked as not listed; the conditions are independent unless joined by an else,
// so a game can collect many rows.
std::vector<PaletteItem> gameActions(const ViewState& state, const Context& context) {
  const GameItem* found = state.selectedGame();
  if (!found) return {};
  const GameItem& game = *found;
  std::vector<PaletteItem> rows;
  const auto add = [&](PaletteAction action, std::string title, std::string symbol, Words words) {
    // The list was taken by value, so adding the title leaves the shared back-up words untouched.
    words.push_back(game.title);
    rows.push_back(row(std::move(action), std::move(title), game.title, std::move(symbol),
                       std::move(words), false));
  };
  const auto forGame = [&](K kind) { return PaletteAction::forGame(kind, game.id); };
  const bool installed = game.state.isInstalled();

  // Only a game in the Playing state can be stopped from here; one that is starting or waiting for
  // its store gets no Stop row.
  if (game.state.is<GameState::Playing>())
    add(forGame(K::stop), localized("Stop %@…", {}, {game.title}), "stop.circle",
        {"stop", "quit", "close", "exit", "kill", "force quit", "end"});
  // get_if gives null when the support value is of another type, so the pointer is tested before
  // blocksPlay is read.
  if (const auto* compat = std::get_if<GameItem::Compat>(&game.support);
      compat && compat->blocksPlay)
    add(forGame(K::tryAnyway), localized("Try Anyway"), "play.circle",
        {"try", "start", "launch", "force", "anyway", "run"});
  if (game.inLibrary) {
    // Title and symbol follow the present state, but the action is the same either way: run()
    // toggles the favorite, so a row built before a change does the opposite of its title.
    const bool favourite = context.favorites.contains(game.id);
    add(forGame(K::favorite), favourite ? localized("Unfavorite") : localized("Favorite"),
        favourite ? "star.slash" : "star",
        {"favorite", "favorites", "star", "heart", "pin", "like"});
    add(forGame(K::addToCollection), localized("Add to Collection…"), "folder.badge.plus",
        {"collection", "collections", "folder", "group", "list", "category", "organize", "sort"});
  }
  // An existing shortcut is tested first and needs nothing else, so it can be removed even after
  // the game was uninstalled or left the library. Adding one asks for all four conditions, and the
  // else keeps both rows from appearing together.
  if (context.shortcuts.contains(game.id))
    add(forGame(K::removeFromApplications), localized("Remove from Applications"), "minus.app",
        {"applications", "shortcut", "spotlight", "launchpad", "dock", "remove shortcut"});
  else if (context.shortcutsAvailable && game.inLibrary && installed && validGameLinkID(game.id))
    add(forGame(K::addToApplications), localized("Add to Applications"), "plus.app",
        {"applications", "shortcut", "spotlight", "launchpad", "dock", "app icon", "alias",
         "desktop"});
  // Uses the gameSetting kind rather than one of its own, so choosing it opens the game's settings
  // with this key in focus.
  if (game.inLibrary && context.gameSettingKeys.contains(GameSettingKey::recordPerformance))
    add(PaletteAction::gameSetting(game.id, GameSettingKey::recordPerformance),
        localized("Record Performance Next Time…"), "record.circle",
        {"record", "benchmark", "frame times", "measure", "capture", "performance"});
  if (installed && !isRunning(game))
    add(forGame(K::performanceSummary), localized("Performance Summary…"), "chart.xyaxis.line",
        {"performance", "benchmark", "results", "frame times", "last session", "stats", "summary"});
  if (steamScreenshots(state, game))
    add(forGame(K::showScreenshots), localized("Show Screenshots"), "photo.on.rectangle",
        {"screenshots", "pictures", "photos", "images", "captures", "f12", "gallery"});
  if (installed)
    add(forGame(K::showInFinder), localized("Show in the file manager"), "folder",
        {"finder", "folder", "files", "install location", "reveal", "game folder", "where"});
  // The store is optional and must be tested before it is read; a game without one gets no row.
  if (game.store && GameMenu::canOpenStore(*game.store, state)) {
    const std::string storeTitle = store::title(*game.store);
    add(PaletteAction::openStore(*game.store), localized("Open %@", {}, {storeTitle}), "bag",
        {"store", "launcher", "client", "open store", storeTitle});
  }
  // The same kind as the general back-up row, but with an id, which limits it to this game and
  // gives it a different text.
  if (context.gamesWithSaves.contains(game.id))
    add(PaletteAction::backUpSaves(game.id), localized("Back Up Saves…"),
        "externaldrive.badge.timemachine", backUpWords());
  if (GameMenu::isReportable(game))
    add(forGame(K::reportHowItRuns), localized("Report How It Runs…"), "checklist",
        {"report", "feedback", "rate", "rating", "review", "how it runs", "works"});
  if (game.inLibrary) {
    for (const GameSettingKey key : PaletteGameSettings::keys()) {
      // The context decides which settings apply to this game. An advanced key must pass both this
      // test and the next, so turning on advanced settings never brings in a key the context
      // leaves out.
      if (!context.gameSettingKeys.contains(key)) continue;
      if (!context.showsAdvanced && PaletteGameSettings::advanced().contains(key)) continue;
      add(PaletteAction::gameSetting(game.id, key), PaletteGameSettings::title(key),
          "slider.horizontal.3", PaletteGameSettings::keywords(key));
    }
  }
  if (GameMenu::canRemove(game))
    add(forGame(K::remove), localized("Remove from Library…"), "trash",
        {"remove", "delete", "uninstall", "trash"});
  return rows;
}

// One row per setting that is offered at present, in the order of allCases(). The rows only lead
// to the setting in its pane; choosing one changes no value.
std::vector<PaletteItem> settingItems(const ViewState& state, const Context& context) {
  std::vector<PaletteItem> rows;
  for (const PaletteSetting setting : paletteSetting::allCases()) {
    if (!paletteSetting::isOffered(setting, state, context)) continue;
    rows.push_back(row(PaletteAction::settingRow(setting), paletteSetting::title(setting),
                       paneTitle(paletteSetting::pane(setting)), paletteSetting::symbol(setting),
                       paletteSetting::keywords(setting), false));
  }
  return rows;
}

}  // namespace ombrel::Palette
