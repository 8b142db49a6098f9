// Which engine each game's current session runs on, and the note that tells the player why a
// game runs on another engine than the one it asked for.
#include <algorithm>

#include "core/localizer.h"
#include "engine/engine_features.h"
#include "engine/engine_health.h"
#include "engine/engine_release.h"
#include "model/app_model.h"

namespace ombrel {

namespace {

// The folder's last component: its runtime version, whatever way the folder was reached.
std::string engineName(const std::filesystem::path& folder) {
  // Works on the text of the path and doesn't touch the disk, so links aren't resolved.
  // "engines/2.0/" still ends in a separator after normalising and has no filename; stepping to
  // its parent path gives "engines/2.0", and so "2.0".
  std::filesystem::path normal = folder.lexically_normal();
  if (!normal.has_filename() && normal.has_parent_path()) normal = normal.parent_path();
  return normal.filename().string();
}

}  // namespace

// Swaps in the non-breaking hyphen so that a version isn't split across two lines. The result is
// for display and no longer equals the version it came from, so look-ups such as engineTitle must
// come first.
std::string AppModel::engineLabel(const std::string& name) {
  std::string label;
  for (char c : name) {
    if (c == '-')
      label += "\u2011";
    else
      label += c;
  }
  return label;
}

// A given list is used even when it is empty; the known releases stand in only when no list is
// passed. A version found in neither case serves as its own title.
std::string AppModel::engineTitle(const std::string& version,
                                  const std::optional<std::vector<EngineRelease>>& releases) {
  const std::vector<EngineRelease> known = releases ? *releases : EngineRelease::known();
  for (const EngineRelease& release : known)
    if (release.runtimeVersion == version) return release.title;
  return version;
}

// Picks the text by what the player has to close: some program when the game has no store, the
// store's client when it is open, or else another program from that store. The arguments fill the
// %@ marks in order, which is why the second text passes the store twice.
std::string AppModel::sharedEngineNotice(const EngineNotice& notice) {
  if (!notice.store)
    return localized(
        "%@ runs on %@ this time, because another program in its Windows environment was "
        "already running on that engine. To use %@, close that program, then press Play.",
        "engine note", {notice.title, notice.used, notice.requested});
  const std::string store = store::title(*notice.store);
  if (notice.clientOpen)
    return localized(
        "%@ runs on %@ this time, because %@ was already running on that engine. To use %@, "
        "quit %@ and any other game in it, then press Play.",
        "engine note", {notice.title, notice.used, store, notice.requested, store});
  return localized(
      "%@ runs on %@ this time, because a game or another program from %@ was already running "
      "on that engine. To use %@, close it, then press Play.",
      "engine note", {notice.title, notice.used, store, notice.requested});
}

// The health tracker is told even in a demo. The engine in use is recorded also when it is the
// requested one, because runContext reads it; the steps after the comparison are for a session
// that landed on another engine.
void AppModel::noteSessionEngine(const std::string& gameID, const SessionPlan::Look& look) {
  EngineHealthTracker::remember(gameID, look.engine.used);
  if (isDemo) return;
  const std::string used = engineName(look.engine.used);
  const std::string requested = engineName(look.engine.requested);
  sessionEngines[gameID] = used;
  if (used == requested) return;
  // The capture and the tuning session may have begun with the requested engine, so their records
  // are corrected to the one really in use.
  if (auto capture = captures.find(gameID); capture != captures.end() && capture->second)
    capture->second->engine = used;
  if (auto tuning = tuningSessions.find(gameID); tuning != tuningSessions.end()) {
    tuning->second.machine.engine = used;
    // Kept whole: names() refers into it, and a temporary's set would be gone by the next line.
    const EngineFeatures features = EngineFeatures::read(look.engine.used);
    tuning->second.machine.features.assign(features.names().begin(), features.names().end());
    // Sorted so that the same features give the same list, whatever order names() yields.
    std::sort(tuning->second.machine.features.begin(), tuning->second.machine.features.end());
  }
  postEngineNote(gameID, used, requested, look.clientOpen);
}

void AppModel::postEngineNote(const std::string& gameID, const std::string& used,
                              const std::string& requested, bool clientOpen) {
  if (isDemo) return;
  const Game* game = library->game(GameID{gameID});
  if (!game) return;
  const std::string text =
      sharedEngineNotice(EngineNotice{.title = game->title,
                                      .store = game->store,
                                      .used = engineLabel(engineTitle(used)),
                                      .requested = engineLabel(engineTitle(requested)),
                                      .clientOpen = clientOpen});
  // One note per game: a newer one replaces the text already there.
  sessionEngineNotes.modify([&](auto& notes) { notes[gameID] = text; });
}

void AppModel::forgetSessionEngine(const std::string& gameID) {
  sessionEngines.erase(gameID);
  // The check avoids modifying the notes when there is nothing to remove.
  if (sessionEngineNotes->contains(gameID))
    sessionEngineNotes.modify([&](auto& notes) { notes.erase(gameID); });
}

void AppModel::forgetBottleSessionEngines(const BottleID& bottle) {
  // A game still being played keeps its entry and note; endRunSession forgets them when it ends.
  for (const Game& game : library->games(bottle))
    if (!playingSince->contains(game.id.rawValue)) forgetSessionEngine(game.id.rawValue);
}

void AppModel::forgetSessionEngines(Store store) { forgetBottleSessionEngines(BottleID(store)); }

}  // namespace ombrel
