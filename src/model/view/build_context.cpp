/*
 * Collects what a view-state build needs from the model in one pass. Candidates and issues are
 * turned into maps by game id, so a row can look up its own entry directly. The task centre's
 * active list is read first because it decides which folder-scan games count as candidates. The
 * result partly points into the model, so it is meant for one build and not for keeping.
 */
#include "model/view/build_context.h"

#include "model/app_model.h"

namespace ombrel {

namespace {

// When the library finds a game for the candidate, that game's own id is the key, so candidates
// that resolve to the same game share one entry.
std::string keyOf(const ImportCandidate& candidate, const GameLibrary& library) {
  if (const Game* game = library.game(candidate.gameID)) return game->id.rawValue;
  return candidate.gameID.rawValue;
}

}  // namespace

std::map<std::string, ImportCandidate> ViewState::Context::candidatesOf(
    const std::vector<ImportCandidate>& imports, const std::vector<ImportCandidate>& folderGames,
    const std::vector<ActivityItem>& activities, const GameLibrary& library) {
  std::map<std::string, ImportCandidate> byGame;
  for (const ImportCandidate& candidate : imports) {
    // The first candidate stays unless it is on another volume and this one is not; a second
    // same-volume copy changes nothing.
    auto [at, inserted] = byGame.try_emplace(keyOf(candidate, library), candidate);
    // A copy on the same volume clones instead of copying, so it wins.
    if (!inserted && !at->second.sameVolume && candidate.sameVolume) at->second = candidate;
  }
  for (const ImportCandidate& candidate : folderGames) {
    const bool bringing = std::any_of(activities.begin(), activities.end(), [&](const auto& item) {
      const std::string* scoped = item.scope.gameID();
      // The task is matched on the candidate's own id, before the library resolves it.
      return item.kind == ActivityItem::Kind::bringingOver && scoped &&
             *scoped == candidate.gameID.rawValue;
    });
    // An entry from the import list is kept.
    if (bringing) byGame.try_emplace(keyOf(candidate, library), candidate);
  }
  return byGame;
}

std::map<std::string, Issue> ViewState::Context::firstIssues(const std::vector<Issue>& issues) {
  std::map<std::string, Issue> byGame;
  for (const Issue& issue : issues)
    if (const std::string* id = issue.scope.gameID()) byGame.try_emplace(*id, issue);
  return byGame;
}

ViewState::Context ViewState::Context::make(AppModel& model, const Date& now) {
  Context context;
  context.model = &model;
  context.now = now;
  // The library outlives the build, so the lookup needs no copy of it.
  context.storeOf = [&library = model.library.get()](const std::string& gameID) {
    const Game* game = library.game(GameID{gameID});
    return game ? game->store : std::nullopt;
  };
  context.active = model.tasks->active();
  const std::vector<ActivityItem>& active = context.active;
  std::vector<ImportCandidate> folderGames;
  if (!model.isDemo) {
    if (const AddGameServiceLive* service = model.madeAddGameService())
      folderGames = service->folderGames();
  }
  context.candidates =
      candidatesOf(model.importCandidates.get(), folderGames, active, model.library.get());
  context.gameIssues = firstIssues(model.tasks->issues);
  context.features = model.engineInfo->displayedFeatures();
  context.facts.now = now;
  context.facts.features = context.features;
  // Borrowed, not copied: the pointer is good only while the model keeps this report.
  context.facts.diskUsage = model.diskUsage->has_value() ? &**model.diskUsage : nullptr;
  context.steamArtwork = model.settings().showSteamArtwork;
  context.storesScanned = model.discovery.scanned;
  context.compatDB = CompatDB::current();
  return context;
}

}  // namespace ombrel
