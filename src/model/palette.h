// The command palette's model: its rows and sections, the facts that decide what it offers,
// and the ranking that turns typed text into sections of games, actions and settings. Pure
// functions of the view state, rebuilt at every keystroke; the surprise pick draws from a
// random source it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "compat/game_setting_key.h"
#include "core/game_item.h"
#include "model/palette_action.h"
#include "model/ports/settings_router.h"

namespace ombrel {

struct GamePageScreenshot;
struct SearchQuery;
struct ViewState;

struct PaletteItem {
  // A game's row, or a command.
  using Kind = std::variant<GameItem, PaletteAction>;

  Kind kind{};
  std::string title{};
  std::optional<std::string> detail{};
  std::optional<std::string> symbol{};
  // Matched against the query; not shown.
  std::vector<std::string> keywords{};
  // Offered with an empty query.
  bool listed = true;
  // A key equivalent shown at the row's end.
  std::optional<std::string> shortcut{};

  // The row of a game: its all-games caption as the second line.
  static PaletteItem game(const GameItem& game);
  // The row that shows every match in the All Games grid.
  static PaletteItem showAllMatches(std::int64_t count);

  const GameItem* gameItem() const { return std::get_if<GameItem>(&kind); }
  const PaletteAction* action() const { return std::get_if<PaletteAction>(&kind); }

  // "game:" and the game's id, or "action:" and the action's text form; the selection key.
  std::string id() const;

  bool operator==(const PaletteItem&) const = default;
};

struct PaletteSection {
  enum class Kind { recent, games, game, actions, settings, allMatches };

  Kind kind = Kind::actions;
  // Best first; never empty in a built list.
  std::vector<PaletteItem> items{};
  // Replaces the kind's title; only the selected game's section has one.
  std::optional<std::string> name{};

  // The kind's heading in the app's language.
  static std::string title(Kind kind);
  // Every kind but the closing All Games row.
  static bool isRanked(Kind kind) { return kind != Kind::allMatches; }
  std::string heading() const { return name ? *name : title(kind); }

  bool operator==(const PaletteSection&) const = default;
};

namespace Palette {

// The facts the palette view gathers each time it builds the sections.
struct Context {
  struct Controller {
    std::int64_t id = 0;
    // The controller's label with its player number.
    std::string title{};
    bool operator==(const Controller&) const = default;
  };

  bool canCheckForUpdates = false;
  bool updaterRuns = false;
  std::set<std::string> favorites;
  bool shortcutsAvailable = false;
  // Games that have a shortcut.
  std::set<std::string> shortcuts;
  // In the controller monitor's order.
  std::vector<Controller> controllers;
  // What the selected game's settings offer; empty without a selected library game.
  std::set<GameSettingKey> gameSettingKeys;
  bool showsAdvanced = false;
  bool discordOffered = false;
  // This copy can vote; it has a community chat to send the player to.
  bool votingOffered = false;
  bool communityChatOffered = false;
  bool chinaShown = false;
  // Games whose save folders were found.
  std::set<std::string> gamesWithSaves;
  bool previousEngineShown = false;
  bool engineSourcesShown = false;

  bool operator==(const Context&) const = default;
};

// At most this many rows in each ranked section; the recent list keeps 5 games.
inline constexpr std::size_t sectionLimit = 6;
inline constexpr std::size_t recentLimit = 5;

// The sections to show for the typed text, in order.
std::vector<PaletteSection> sections(const std::string& query, const ViewState& state,
                                     const Context& context);
// 0 (no match) to 4 (the title itself).
int score(const PaletteItem& item, const std::string& query);

struct Ranked {
  PaletteSection section;
  // The first row's score; 0 without rows.
  int best = 0;
};
// The best matching items, at most six, best first and in list order among equals.
Ranked rank(const std::vector<PaletteItem>& items, const std::string& query,
            PaletteSection::Kind kind, const std::optional<std::string>& name);
// 3 when the query's folded text is the folded title of the game's store, else 0.
int storeScore(const GameItem& game, const SearchQuery& query);

// All rows, section after section: the keyboard moves through this list.
std::vector<PaletteItem> flatItems(const std::vector<PaletteSection>& sections);
// A library game whose main action is play.
bool isPlayable(const GameItem& game);
// Draws from 0 up to and excluding the bound.
using RandomSource = std::function<std::size_t(std::size_t bound)>;
// A playable game other than the selected one where there is one; none without playable games.
std::optional<std::string> surpriseGameID(const ViewState& state, const RandomSource& random);
// Draws with a generator seeded once per process.
RandomSource systemRandom();

// The catalogue. The app-wide rows: the listed ones, then the general rows.
std::vector<PaletteItem> actions(const ViewState& state, const Context& context);
// One "Test a Controller…" row per connected controller, or one saying none is connected.
std::vector<PaletteItem> controllerItems(const Context& context);
// "Settings › General" and the like.
std::string paneTitle(SettingsPane pane);
// The unlisted app-wide rows, found only by typing.
std::vector<PaletteItem> generalActions();
// The selected game's rows; none without a selection.
std::vector<PaletteItem> gameActions(const ViewState& state, const Context& context);
// The game's Steam screenshots from its page facts, unless it is starting; none without any.
const std::vector<GamePageScreenshot>* steamScreenshots(const ViewState& state,
                                                        const GameItem& game);
// One row per settings-window row the palette offers now.
std::vector<PaletteItem> settingItems(const ViewState& state, const Context& context);

}  // namespace Palette

}  // namespace ombrel
