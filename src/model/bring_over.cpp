// Bringing games over from other Wine applications, and showing a game's files.
#include <algorithm>
#include <memory>

#include "base/error.h"
#include "core/catalog.h"
#include "core/localizer.h"
#include "core/paths.h"
#include "library/adding/import_bring_over.h"
#include "library/adding/import_destinations.h"
#include "library/library_merge.h"
#include "library/library_store.h"
#include "model/app_model.h"
#include "model/task_runner.h"
#include "platform/disk_space.h"
#include "platform/file_manager.h"

namespace ombrel {

namespace {

// The nearest folder of the path that exists, so a destination not made yet still names
// its volume.
std::filesystem::path existingAncestor(std::filesystem::path path) {
  std::error_code error;
  // With only /home/a in place, /home/a/bottles/game climbs two steps and gives /home/a. A
  // relative path with no existing part ends as an empty path.
  while (!path.empty() && !std::filesystem::exists(path, error)) {
    // The root is its own parent, so without this check a root that can't be examined would loop
    // forever.
    if (path == path.parent_path()) break;
    path = path.parent_path();
  }
  return path;
}

void recordBroughtOver(LibraryFile& file, const DiscoveredGame& game,
                       const std::vector<TuningProfile>& profiles, const Date& now,
                       const GameID& gameID) {
  // The merge comes first because the entry may end up under another id than the one brought over.
  // The loop therefore looks for the id the merged file gives, and only that entry is marked as
  // imported.
  file = LibraryMerge::merge(file, {game}, profiles, now);
  const std::string id = file.canonicalID(gameID.rawValue);
  for (LibraryEntry& entry : file.entries) {
    if (entry.id.rawValue == id) {
      entry.origin = Origin::imported;
      break;
    }
  }
}

}  // namespace

std::string AppModel::bringingOverTitle(const std::string& title) {
  return localized("Bringing over %@", "An activity's title", {title});
}

AppModel::TaskEnd AppModel::broughtOverEnd(const std::string& title, const GameID& gameID,
                                           Store store) {
  // A Battle.net game without a catalog profile ends with a request to locate it, and its action
  // opens the store instead of starting the game.
  if (store::isBattlenet(store) && !Catalog::profile(gameID.rawValue)) {
    return TaskEnd{.title = localized("Locate %@ in %@", "A finished bring-over's title",
                                      {title, store::title(store)}),
                   .action = ActivityAction::showStore(store)};
  }
  return TaskEnd{.title = localized("%@ is ready", "A finished bring-over's title", {title}),
                 .action = ActivityAction::play(gameID.rawValue)};
}

void AppModel::bringOver(const ImportCandidate& candidate) {
  if (isDemo) return;
  // Engine facts, the readiness check and the profiles are read here, before the task is handed
  // over. The work captures copies of them and never the model, so it doesn't depend on the model
  // still being there.
  const Readiness::Engine engine =
      runner().engineFacts ? runner().engineFacts() : Readiness::Engine{};
  const std::shared_ptr<Readiness> check =
      runner().readiness ? runner().readiness : Readiness::shared();
  const std::vector<TuningProfile> inForce = profiles();
  const std::string title = bringingOverTitle(candidate.title);
  TaskRunner::Options options;
  options.kind = ActivityItem::Kind::bringingOver;
  options.cancellable = true;
  options.context.game = candidate.title;
  options.context.gameID = candidate.gameID.rawValue;
  options.context.store = candidate.store();
  options.context.fromApp = candidate.source.appName();
  // The retry holds the model weakly, so a finished activity doesn't keep it alive. Once the model
  // is gone, a retry does nothing.
  options.retry = [weak = weak_from_this(), candidate] {
    if (auto model = weak.lock()) model->bringOver(candidate);
  };
  // The copy and clone functions may be empty; the work then falls back on ImportSources and
  // DiskSpace.
  auto copy = bringOverCopy;
  auto clones = canCloneImport;
  auto now = setup_.now;
  runner().runTask(
      title, ActivityItem::Scope::game(candidate.gameID.rawValue),
      [candidate, engine, check, inForce, copy, clones,
       now](TaskRunner::Context& context) -> std::optional<TaskEnd> {
        // Measuring comes first because the destination, the space check and the copy all work
        // from the measured candidate.
        const ImportCandidate measured = ImportSources::measured(candidate);
        const std::filesystem::path bottles = ImportSources::defaultBottles();
        const std::filesystem::path destination = ImportSources::destination(measured, bottles);
        // The destination may not exist yet, so whether files can be cloned is asked about its
        // nearest existing folder.
        const std::filesystem::path target = existingAncestor(destination);
        const bool clone = clones ? clones(measured.folder(), target)
                                  : DiskSpace().canClone(measured.folder(), target);
        // This stands before the copy so that a failed requirement ends the task with nothing
        // written. An unknown size counts as 0 bytes.
        check->require(
            Readiness::ImportGame{.bytes = measured.sizeBytes.value_or(0), .clone = clone},
            engine, context.stop);
        const ProgressCallback progress = [&context](const std::string& message,
                                                     std::optional<double> fraction) {
          // An empty message is passed on as no message, while the fraction goes through
          // unchanged.
          context.progress(message.empty() ? std::nullopt : std::optional(message), fraction);
        };
        GameID gameID = copy ? copy(measured, progress, context.stop)
                             : ImportSources::bringOver(measured, bottles, DiskSpace(),
                                                        ImportSources::storeBottleIsReady,
                                                        progress, context.stop);
        const DiscoveredGame game = ImportSources::discoveredGame(measured, bottles);
        const Date at = now();
        // The library is written only after the copy has returned, so a copy that throws, or is
        // stopped by throwing, leaves no entry behind.
        LibraryStore::shared()->update([&](LibraryFile& file) {
          recordBroughtOver(file, game, inForce, at, measured.gameID);
        });
        return broughtOverEnd(measured.title, measured.gameID, measured.store());
      },
      options);
}

void AppModel::bringOver(const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    // Read afresh for each id: bringing one over may change the list.
    const std::vector<ImportCandidate> candidates = *importCandidates;
    // An id may be a candidate's own or its game's, and the first match in list order wins. An id
    // that matches nothing is skipped, and the rest still run.
    auto found = std::find_if(candidates.begin(), candidates.end(), [&](const ImportCandidate& c) {
      return c.id == id || c.gameID.rawValue == id;
    });
    if (found != candidates.end()) bringOver(*found);
  }
}

void AppModel::revealInFinder(const Game& game) {
  if (isDemo) return;
  if (const std::optional<std::filesystem::path> program = game.programURL())
    revealInFinder(*program);
}

}  // namespace ombrel
