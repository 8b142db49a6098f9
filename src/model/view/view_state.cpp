/*
 * Assembles the snapshot the interface renders and answers small lookups on the finished result. A
 * build makes one context, asks the model's row cache for a row per library game, puts the rows in
 * list order, and only then works out what depends on the finished list, such as the selection and
 * the players' settings. Row pointers taken from the cache are used only between its begin and end
 * calls. The remaining fields are read from the model one by one, so a build has to run while the
 * model stands still.
 */
#include "model/view/view_state.h"

#include <algorithm>

#include "core/localizer.h"
#include "model/app_model.h"
#include "model/view/build_context.h"
#include "model/view/game_row_cache.h"
#include "model/view/store_rows.h"

namespace ombrel {

namespace {

// Lower ranks stand first. An installed game that is not running gets 2 and so stands before one
// in CrossOver, which gets 3, however recently the latter was played.
int rank(const GameState& state) {
  if (state.is<GameState::Playing>()) return 0;
  if (state.is<GameState::Starting>() || state.is<GameState::Downloading>() ||
      state.is<GameState::Importing>())
    return 1;
  if (state.is<GameState::InCrossOver>()) return 3;
  return 2;
}

// The id settles equal numbers, so two different games never compare as equal and their order does
// not change from build to build.
bool byNumberThenID(const GameItem& a, const GameItem& b) {
  if (a.number != b.number) return a.number < b.number;
  return a.id < b.id;
}

// A CrossOver candidate counts while the library has no game under its id, or has one that is not
// installed. Once that game is installed the candidate drops out of the count.
bool countsAsCrossOver(const ImportCandidate& candidate, const GameLibrary& library) {
  if (!std::holds_alternative<ImportCandidate::Source::CrossOver>(candidate.source.value))
    return false;
  const Game* game = library.game(candidate.gameID);
  return !game || !game->isInstalled();
}

// The kind decides the detail text. The last branch takes every kind not tested before it, so a
// new kind needs its own test above or it will be labelled as a game's shaders.
StorageItem storageRow(const DiskUsage::Item& item) {
  StorageItem row;
  row.id = item.id();
  row.title = item.title;
  row.bytes = item.bytes;
  if (std::holds_alternative<DiskUsage::Item::Environment>(item.kind))
    row.detail = localized("Windows environment");
  else if (std::holds_alternative<DiskUsage::Item::GameFolder>(item.kind))
    row.detail =
        item.mayShareSpace ? std::optional(localized("May share space with copies")) : std::nullopt;
  else if (std::holds_alternative<DiskUsage::Item::StoreShaders>(item.kind))
    row.detail = localized("Shaders its games share");
  else
    row.detail = localized("This game’s shaders");
  return row;
}

}  // namespace

// The pointer leads into this snapshot's own list and holds only as long as that list lives
// unchanged.
const GameItem* ViewState::game(const std::string& id) const {
  for (const GameItem& row : games)
    if (row.id == id) return &row;
  return nullptr;
}

const GameItem* ViewState::selectedGame() const { return selectedID ? game(*selectedID) : nullptr; }

std::optional<std::string> ViewState::selectedPlayedGameID() const {
  const GameItem* row = selectedGame();
  if (!row || !row->inLibrary || !(row->playtime > 0)) return std::nullopt;
  return row->id;
}

// Each issue is tested once against all the conditions together, so one that fits in several ways
// is still listed once, and the order of the issues is kept. A store issue reaches a row only when
// the row names a store too.
std::vector<Issue> ViewState::issuesFor(const GameItem& item) const {
  std::vector<Issue> found;
  for (const Issue& issue : issues) {
    const ActivityItem::Scope& scope = issue.scope;
    const std::string* gameID = scope.gameID();
    const Store* store = scope.storeValue();
    if (scope.isEngine() || scope.isApp() || (gameID && *gameID == item.id) ||
        (store && item.store && *store == *item.store))
      found.push_back(issue);
  }
  return found;
}

bool ViewState::libraryOrder(const GameItem& a, const GameItem& b) {
  const int rankA = rank(a.state);
  const int rankB = rank(b.state);
  if (rankA != rankB) return rankA < rankB;
  // When just one of the two was ever played, it goes first. Past this line either both have a
  // last play or neither has, so testing one of them is enough before reading both.
  if (a.lastPlayed.has_value() != b.lastPlayed.has_value()) return a.lastPlayed.has_value();
  if (a.lastPlayed && *a.lastPlayed != *b.lastPlayed) return *a.lastPlayed > *b.lastPlayed;
  return byNumberThenID(a, b);
}

namespace {

// The list's order: the library's games first, those most in play first, then the others by
// number.
bool listBefore(const GameItem& a, const GameItem& b) {
  // This must give the same order as putInListOrder, because a build uses one or the other
  // depending on what the row cache can offer.
  if (a.inLibrary != b.inLibrary) return a.inLibrary;
  return a.inLibrary ? ViewState::libraryOrder(a, b) : byNumberThenID(a, b);
}

// Rows are large, so the order is worked out on pointers and each row moves once.
template <class Row>
void putInListOrder(std::vector<Row*>& rows) {
  // The partition point splits the pointers into library rows and the rest, and each part is then
  // sorted by its own rule. For example, two library rows and three others give ranges of two and
  // three that never mix.
  auto outside =
      std::stable_partition(rows.begin(), rows.end(), [](Row* row) { return row->inLibrary; });
  std::stable_sort(rows.begin(), outside,
                   [](Row* a, Row* b) { return ViewState::libraryOrder(*a, *b); });
  std::stable_sort(outside, rows.end(), [](Row* a, Row* b) { return byNumberThenID(*a, *b); });
}

}  // namespace

std::vector<GameItem> ViewState::sortGames(std::vector<GameItem> rows) {
  std::vector<GameItem*> order;
  order.reserve(rows.size());
  // The pointers lead into rows, which must not grow or shrink until the last one has been moved
  // out.
  for (GameItem& row : rows) order.push_back(&row);
  putInListOrder(order);
  std::vector<GameItem> sorted;
  sorted.reserve(rows.size());
  // Moving starts only after sorting is over, since the comparisons read the rows' fields.
  for (GameItem* row : order) sorted.push_back(std::move(*row));
  return sorted;
}

std::optional<std::string> ViewState::defaultSelection(const AppModel& model,
                                                       const std::vector<GameItem>& games) {
  if (!model.selectedID->rawValue.empty()) {
    // The id returned is the one the found game carries. A selection the library no longer knows
    // falls through to the choices below.
    if (const Game* game = model.library->game(model.selectedID.get())) return game->id.rawValue;
  }
  const GameItem* latest = nullptr;
  // Rows outside the library take part here as well. The comparison is strict, so of two rows with
  // the same last play the earlier in the list wins.
  for (const GameItem& row : games)
    if (row.lastPlayed && (!latest || *row.lastPlayed > *latest->lastPlayed)) latest = &row;
  if (latest) return latest->id;
  for (const GameItem& row : games)
    if (row.inLibrary && row.state.isInstalled()) return row.id;
  if (!games.empty()) return games.front().id;
  return std::nullopt;
}

std::vector<StorageItem> ViewState::storageItems(const DiskUsage::Report& report) {
  std::vector<StorageItem> rows;
  rows.reserve(report.environments.size() + report.games.size() + report.shaderCaches.size());
  // Walking pointers to the three lists keeps them from being copied, and their order here is the
  // order of the rows.
  for (const auto* items : {&report.environments, &report.games, &report.shaderCaches})
    for (const DiskUsage::Item& item : *items) rows.push_back(storageRow(item));
  return rows;
}

ViewState ViewState::build(AppModel& model) { return build(model, model.setup().now()); }

ViewState ViewState::build(AppModel& model, const Date& now) {
  const Context context = Context::make(model, now);
  ViewState state;

  // The rows live in the model's row cache until the build ends.
  std::vector<const GameItem*> rows;
  rows.reserve(model.library->games().size());
  std::optional<GameRowCache::Removal> removal;
  // A recorded removal helps only if it led to the present generation. One that went from 7 to 8
  // is ignored when the library is already at 9. The ids are passed by pointer and stay owned by
  // the model.
  if (const auto& removed = model.lastLibraryRemoval;
      removed && removed->to == model.libraryGeneration())
    removal = GameRowCache::Removal{.from = removed->from, .ids = &removed->ids};
  model.viewRows.begin(context, model.library.get(), model.libraryGeneration(),
                       model.noticeCount(), removal);
  model.viewRows.reserve(rows.capacity());
  for (const Game& game : model.library->games())
    rows.push_back(&model.viewRows.row(game, context));
  // The cheapest way to an order comes first: the cache's last order as it is, then that of a
  // cache that can rearrange with listBefore, and a full sort only when neither is available.
  if (const std::vector<const GameItem*>* order = model.viewRows.lastOrder())
    rows = *order;
  else if (std::optional<std::vector<const GameItem*>> moved = model.viewRows.reordered(listBefore))
    rows = std::move(*moved);
  else
    putInListOrder(rows);
  // The list has to be made before the cache's end call, because rows still points at what the
  // cache holds.
  state.games = model.viewRows.list(rows);
  model.viewRows.end();
  state.selectedID = defaultSelection(model, state.games);

  const std::vector<Store> shown = model.viewStores();
  for (Store store : shown) state.stores.push_back(StoreRows::item(store, context));

  // The task center's activities come first, followed by shader preparation, the feed and the
  // stores being quit.
  state.activities = model.tasks->activities;
  if (const std::optional<ActivityItem> shaders = model.shaderPrepActivity())
    state.activities.push_back(*shaders);
  if (model.feedActivity.get()) state.activities.push_back(*model.feedActivity.get());
  for (ActivityItem& quit : model.storeQuitActivities())
    state.activities.push_back(std::move(quit));
  state.issues = model.tasks->issues;

  state.mac = model.mac->value_or(emptyMacCheck());
  state.onboarding = model.onboarding.get();
  state.update = model.updateBadge.get();
  state.whatsNew = WhatsNew::current();
  state.crossOverCount =
      std::count_if(model.importCandidates->begin(), model.importCandidates->end(),
                    [&](const ImportCandidate& candidate) {
                      return countsAsCrossOver(candidate, model.library.get());
                    });
  state.engine = model.engineInfo.get();
  if (model.diskUsage.get()) state.storage = storageItems(*model.diskUsage.get());
  if (const std::optional<std::string>& result = model.performanceResult.get()) {
    // The result is given under the id of the library's game, so it can be matched with a row.
    // When no game is found the stored id is kept as it is.
    const Game* game = model.library->game(GameID{*result});
    state.performanceResult = game ? game->id.rawValue : *result;
  }
  state.tuningSaved = model.tuningSaved.get();
  state.runQuestion = model.runQuestion.get();
  if (model.reportList) state.runThanks = model.reportList->thanks();
  state.readyCheck = model.readyCheck.get();
  state.gamePages = model.gamePages.get();
  state.debugLogging = model.debugPlan.get();
  // Only the stores shown get an entry, so a reader of the map must expect others to be absent.
  for (Store store : shown) state.proxyAutoDetect[store] = model.proxyAutoDetect(store);
  state.macFindsProxy = model.macFindsProxy.get();
  state.gameModeFound = model.gameModeFound.get();
  state.gameModeStanding = model.gameModeStanding.get();
  state.navigation = model.navigation.get();
  state.storeChoice = model.storeChoiceState();
  state.installNotice = model.installNotice.get();
  state.sessionEnd = model.sessionEnd.get();
  state.batteryTip = model.batteryTip.get();
  state.sessionEngineNotes = model.sessionEngineNotes.get();

  // Both calls take the finished list, so they have to follow the point where it is set.
  state.playerSettings = model.playerSettingsOffers(state.games);
  state.playerFrameRates = model.playerFrameRateLines(state.games);
  return state;
}

}  // namespace ombrel
