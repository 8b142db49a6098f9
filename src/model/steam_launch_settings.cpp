// Steam's launch options for a game: the check before it starts that they force no renderer
// it must not use, their repair to DirectX 11, and what the game settings sheet shows and
// changes of them.
#include <utility>

#include "base/log.h"
#include "bottles/bottle.h"
#include "graphics/program_tests.h"
#include "model/app_model.h"
#include "model/task_runner.h"

namespace ombrel {

namespace {

// None for a game without a launch method or with one other than Steam's, so the functions below
// also use it to tell whether a game is Steam's.
std::optional<std::int64_t> steamAppID(const Game& game) {
  if (!game.launch) return std::nullopt;
  const auto* steam = std::get_if<LaunchMethod::Steam>(&game.launch->value);
  if (!steam) return std::nullopt;
  return steam->appID;
}

std::optional<std::string> readOptions(const Game& game, std::int64_t appID) {
  return SteamLaunchOptions::read(appID, Bottle(game.bottle).prefix());
}

// A seam that is set replaces the real write and gets the same three values. What either throws
// passes through to the callers, which both catch it.
void writeOptions(const AppModel::StoreQueueSeams& seams, std::string_view options,
                  std::int64_t appID, const Game& game) {
  const std::filesystem::path prefix = Bottle(game.bottle).prefix();
  if (seams.writeLaunchOptions)
    seams.writeLaunchOptions(options, appID, prefix);
  else
    SteamLaunchOptions::write(options, appID, prefix);
}

// The words “a” and “b” give “a b”; an empty list gives an empty text.
std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

}  // namespace

// A setting that is off refuses. One the player stored as on allows without asking the engine;
// only one that is on by default depends on what the engine would do.
bool AppModel::steamDirectX12Allowed(const Game& game) const {
  if (!game.settings.tryDirectX12) return false;
  // The effective setting can't tell a choice from a default, so the file is asked whether a value
  // was stored at all.
  const bool stored = librarySources.file.settingsFor(game.id.rawValue).tryDirectX12.has_value();
  // On only by default: allowed where the engine in use would take the DirectX 12 path.
  if (!stored && game.defaultTryDirectX12()) {
    // Without an engine version there are no features to judge by, so the default stands.
    if (!engineVersion()) return true;
    const std::set<std::string> names = engineFeatures();
    return EngineSettingsCompiler::triesDirectX12(
        game, EngineFeatures(std::vector<std::string>(names.begin(), names.end())));
  }
  return true;
}

// True only when a card was posted by this call. The same game with the same options text gives
// false the second time, as do options that couldn't be read.
bool AppModel::checkSteamRenderer(const Game& game, const std::optional<std::string>& options) {
  if (!steamAppID(game) || !options) return false;
  const std::vector<std::string> offending =
      SteamLaunchOptions::graphics(*options, steamDirectX12Allowed(game));
  if (offending.empty()) return false;
  // The whole text is the key, so any change of the options in Steam warns again.
  const std::string key = game.id.rawValue + "\n" + *options;
  if (rendererWarned.contains(key)) return false;
  rendererWarned.insert(key);
  Log::info("model", "steam.renderer-option",
            {{"game", game.id.rawValue}, {"option", offending.front()}});
  IssueContext context;
  context.game = game.title;
  context.gameID = game.id.rawValue;
  context.store = Store::steam;
  // The card names the first offending option, even when there are several.
  context.detail = offending.front();
  const Issue issue = ports().issues->issue(IssueCode::steamRendererOption, std::nullopt, context);
  tasks.modify([&](TaskCenter& center) { center.post(issue); });
  // The retry keeps the id rather than the game and looks it up again, so it goes on with the
  // settings of that moment, or does nothing if the game has left the library.
  runner().retries[issue.id] = [weak = weak_from_this(), id = game.id] {
    auto model = weak.lock();
    if (!model) return;
    if (const Game* again = model->library->game(id)) model->advance(*again);
  };
  selectedID.set(game.id);
  return true;
}

void AppModel::useDirectX11(const std::string& gameID) { fixSteamRenderer(gameID); }

// With Steam neither running nor launching, the options are changed at once. Otherwise Steam is
// closed first and the change waits for that work to end, because a running Steam would write its
// own copy back. If Steam can't be restarted now, nothing changes.
void AppModel::fixSteamRenderer(const std::string& gameID) {
  if (isDemo) return;
  const Game* game = library->game(GameID{gameID});
  if (!game || !steamAppID(*game)) return;
  if (!running->clients.contains(Store::steam) && !launchWaiting(Store::steam)) {
    removeSteamRendererOption(gameID);
    return;
  }
  if (!canRestart(Store::steam)) return;
  const std::optional<std::string> key = closeStore(Store::steam, true, false);
  runner().afterWork(key, [weak = weak_from_this(), gameID] {
    if (auto model = weak.lock()) model->removeSteamRendererOption(gameID);
  });
}

// Can run long after the player's click, once Steam has closed, so the game and its app id are
// looked up afresh.
void AppModel::removeSteamRendererOption(const std::string& gameID) {
  const Game* found = library->game(GameID{gameID});
  if (!found) return;
  // A copy, so the game used at the end doesn't hang on a pointer into the library.
  const Game game = *found;
  const std::optional<std::int64_t> appID = steamAppID(game);
  if (!appID) return;
  const std::string options = readOptions(game, *appID).value_or("");
  const std::string fixed = SteamLaunchOptions::applying(steamDirectX12Allowed(game), options);
  try {
    writeOptions(storeQueueSeams, fixed, *appID, game);
  } catch (const std::exception& error) {
    Log::error("model", "steam.launch-options-failed", {{"game", gameID}, {"error", error}});
    IssueContext context;
    context.game = game.title;
    context.gameID = gameID;
    context.store = Store::steam;
    // After a failed write the player is told how to do it by hand. The early return then leaves
    // the warnings as they were and doesn't start the game.
    context.detail = "Ombrel couldn’t change the launch options. In Steam, right-click " +
                     game.title + " › Properties and remove " +
                     joined(SteamLaunchOptions::graphics(options, false)) + ".";
    const Issue issue =
        ports().issues->issue(IssueCode::unexpected, ActivityItem::Scope::game(gameID), context);
    tasks.modify([&](TaskCenter& center) { center.post(issue); });
    return;
  }
  const std::string prefix = gameID + "\n";
  // Forgets the game's warnings for every options text, so the same options set again later will
  // warn again. The line break ends the id: “steam:62” doesn't match a key of “steam:620”.
  std::erase_if(rendererWarned, [&](const std::string& key) { return key.starts_with(prefix); });
  notifyChanged();
  start(game);
}

// Unavailable covers an unknown game, one that isn't Steam's and options that can't be read. An
// empty text that was read is still a field.
SteamLaunchOptions::Field AppModel::steamLaunchOptionsField(const std::string& gameID) const {
  const SteamLaunchOptions::Field unavailable{SteamLaunchOptions::Field::Unavailable{}};
  const Game* game = library->game(GameID{gameID});
  if (!game) return unavailable;
  const std::optional<std::int64_t> appID = steamAppID(*game);
  if (!appID) return unavailable;
  std::optional<std::string> options = readOptions(*game, *appID);
  if (!options) return unavailable;
  // A Steam that is still launching counts as open, since it may read or write the options at any
  // moment.
  if (!running->clients.contains(Store::steam) && !launchWaiting(Store::steam))
    return {SteamLaunchOptions::Field::Editable{std::move(*options)}};
  return {SteamLaunchOptions::Field::SteamOpen{std::move(*options), canRestart(Store::steam)}};
}

void AppModel::setSteamLaunchOptions(const std::string& text, const std::string& gameID) {
  if (isDemo) return;
  const Game* game = library->game(GameID{gameID});
  if (!game) return;
  // Worked out again at the time of the change, so a Steam opened since the sheet was filled stops
  // the write.
  const SteamLaunchOptions::Field field = steamLaunchOptionsField(gameID);
  const auto* editable = std::get_if<SteamLaunchOptions::Field::Editable>(&field.value);
  // While Steam runs it keeps its own copy and would write it back over ours.
  if (!editable || editable->text == text) return;
  try {
    // An editable field is only given for a game with an app id, so the dereference holds.
    writeOptions(storeQueueSeams, text, *steamAppID(*game), *game);
  } catch (const std::exception& error) {
    Log::error("model", "steam.launch-options-failed", {{"game", gameID}, {"error", error}});
  }
  // Reached after a failed write as well.
  notifyChanged();
}

// Changes no options itself: once Steam has closed, the field turns from open to editable.
void AppModel::quitSteamForLaunchOptions() {
  if (isDemo) return;
  if (running->clients.contains(Store::steam) && canRestart(Store::steam))
    closeStore(Store::steam, true, false);
}

}  // namespace ombrel
