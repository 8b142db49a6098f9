// The fixtures every demo scene starts from: a fixed clock, the base view state, the games
// of the tuning catalogue with a few of them in play, a hundred generated games for crowded
// screens, the fact rows of a game page and a compatibility support value. Each is built
// anew on every call from fixed data and the catalogue, so a scene draws the same picture on
// every run. Plain C++: the builders need no interface.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "core/compat_report.h"
#include "core/game_item.h"
#include "core/tuning_profile.h"
#include "engine/engine_features.h"
#include "model/view/view_state.h"

namespace ombrel::DemoFixtures {

// 1,791,000,000 seconds after the Unix epoch: 3 October 2026, 04:00:00 UTC.
const Date& now();

// The empty state with the catalogue's games, "overwatch-2" selected, Battle.net ready and
// Steam open, two games in CrossOver, the engine "ombrel-20261007.4" and an AMD Ryzen 7 7840U
// with 32 GB on Debian 12.
ViewState baseState();
ViewState baseState(const std::vector<TuningProfile>& catalogue);

// The rows of the catalogue's games that are no variant, in catalogue order, with the games
// of the table in adjustCatalogGame() installed, playing, downloading or in CrossOver.
std::vector<GameItem> catalogGames();
std::vector<GameItem> catalogGames(const std::vector<TuningProfile>& catalogue);

// A catalogue game as nobody has it yet: not installed, never played, no fact rows.
GameItem gameItem(const TuningProfile& profile);

// The fixed changes of "overwatch-2", "cyberpunk-2077", "elden-ring", "hades", "lanternfall" and
// "diablo-iv"; other games come back unchanged.
GameItem adjustCatalogGame(GameItem item);

// The fact rows of a game page: Renderer, Mouse, Store, Status, then Played and Last played
// from a minute of play, and the shared Shaders of a Battle.net game that has been played.
std::vector<LabelRow> labelRows(const GameItem& game, bool rawMouse);

// A compatibility support value as the labels word a report with this verdict, graphics
// interfaces and DirectX-12-only flag; without features, those of the engine in use.
GameItem::Support compatLabel(CompatVerdict verdict, const std::set<GraphicsAPI>& apis,
                              bool dx12Only,
                              const std::optional<EngineFeatures>& features = std::nullopt);

// One more than the highest number of the catalogue, variants included; 1 for none.
std::int64_t nextGameNumber();
std::int64_t nextGameNumber(const std::vector<TuningProfile>& catalogue);

inline constexpr std::array<std::string_view, 10> titleFirstWords{
    "Ashen", "Copper",   "Distant",  "Hollow", "Iron",
    "Last",  "Midnight", "Northern", "Silent", "Velvet"};
inline constexpr std::array<std::string_view, 10> titleSecondWords{
    "Harbor",   "Orbit",  "Crown",   "Signal", "Garden",
    "Frontier", "Engine", "Archive", "Tide",   "Citadel"};

// "demo-001" to "demo-100", numbered on from the catalogue, of every origin, support level
// and state a crowded library shows.
std::vector<GameItem> manyGames();
std::vector<GameItem> manyGames(const std::vector<TuningProfile>& catalogue,
                                const EngineFeatures& features);

// The generated game at an index from 0 to 99.
GameItem manyGame(int index);
GameItem manyGame(int index, std::int64_t firstNumber, const EngineFeatures& features);

}  // namespace ombrel::DemoFixtures
