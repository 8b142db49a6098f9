// Clearing the shader caches of a store's bottle and its games.
#include "model/shader_clearing.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "base/data_folders.h"
#include "base/error.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/uuid.h"
#include "core/localizer.h"
#include "core/paths.h"
#include "graphics/gpu_archiver_leftovers.h"
#include "graphics/shader_cache.h"
#include "model/app_model.h"
#include "model/task_runner.h"
#include "platform/own_folder.h"

namespace ombrel {

namespace {

namespace fs = std::filesystem;

std::system_error systemError(int code, const char* what) {
  return std::system_error(code, std::generic_category(), what);
}

// Doesn't follow a link, so a link counts as present even when its target is gone. A failed
// look-up of whatever kind reads as absent.
bool present(const FileHandle& folder, const std::string& name) {
  struct stat info {};
  return ::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Removes set-aside folders that an earlier clearing left behind. Failures are ignored, since the
// next clearing sweeps again.
void sweep(const FileHandle& folder) {
  for (const OwnFile::FolderEntry& entry : OwnFile::entries(folder)) {
    std::error_code ignored;
    if (entry.name.starts_with(ShaderCache::trashPrefix))
      OwnFile::removeAt(folder, entry.name, ignored);
  }
}

// The entries move into a ".clearing-<UUID>" folder of the same held folder, which is then
// removed; a move that fails puts back what moved; a full disk clears in place instead.
void clearHeld(const FileHandle& folder, const std::string& label) {
  sweep(folder);
  // Listing just the entries that exist keeps a missing one from failing the moves below.
  std::vector<std::string> names;
  for (std::string_view name : ShaderCache::clearedEntries)
    if (present(folder, std::string(name))) names.emplace_back(name);
  // Nothing can be put back on this path: if the third of three removals fails, the first two are
  // already gone.
  auto inPlace = [&] {
    Log::info("shaders", "clear.in-place", {{"cache", label}});
    for (const std::string& name : names) {
      std::error_code error;
      if (!OwnFile::removeAt(folder, name, error)) throw std::system_error(error, "remove");
    }
    sweep(folder);
  };
  if (!names.empty()) {
    // The random name keeps this folder apart from a leftover the sweep couldn't remove.
    const std::string trash =
        std::string(ShaderCache::trashPrefix) + UUID::random().lowercasedText();
    if (::mkdirat(folder.fd(), trash.c_str(), 0700) != 0) {
      // errno is copied at once, before another call can change it. With a full disk or a used-up
      // quota there is no room for even a new folder, while removing entries needs none; other
      // errors end the clearing with nothing moved.
      const int code = errno;
      if (code != ENOSPC && code != EDQUOT) throw systemError(code, "mkdir");
      inPlace();
    } else {
      std::error_code trashOpened;
      const std::optional<FileHandle> aside =
          OwnFile::openFolderWithin(folder, trash, OwnFile::Create::no, trashOpened);
      if (!aside) throw std::system_error(trashOpened, "open");
      std::vector<std::string> moved;
      for (const std::string& name : names) {
        // Both sides are named relative to held folders, so the paths leading to them aren't
        // looked up again between moves.
        if (::renameat(folder.fd(), name.c_str(), aside->fd(), name.c_str()) == 0) {
          moved.push_back(name);
          continue;
        }
        const int code = errno;
        // If the third of three moves fails, the second goes back first and then the first. The
        // set-aside folder is removed only when they all returned; otherwise it still holds
        // entries and stays until a later sweep. The error thrown is that of the failed move, not
        // of the way back.
        bool allBack = true;
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
          if (::renameat(aside->fd(), it->c_str(), folder.fd(), it->c_str()) != 0) allBack = false;
        std::error_code ignored;
        if (allBack) OwnFile::removeAt(folder, trash, ignored);
        throw systemError(code, "rename");
      }
      // The entries have already left their places, so the cache counts as cleared; a folder that
      // can't be removed is logged and left to the next sweep.
      std::error_code error;
      if (!OwnFile::removeAt(folder, trash, error))
        Log::error("shaders", "clear.leftover", {{"cache", label}, {"error", error.message()}});
    }
  }
  // Runs even when there was nothing to clear, so a successful clearing ends with both folders in
  // place.
  for (const char* made : {"shaders", "pipelines"}) {
    std::error_code error;
    if (!OwnFile::openFolderWithin(folder, made, OwnFile::Create::yes, error))
      throw std::system_error(error, "mkdir");
  }
}

// Gives a folder that couldn't be opened and a clearing that failed the same kind of error. The
// code in opened is read only when there is no folder.
void clearHeldOrThrow(const std::optional<FileHandle>& folder, const std::error_code& opened,
                      const std::string& label) {
  try {
    if (!folder) throw std::system_error(opened, "open");
    clearHeld(*folder, label);
  } catch (const std::exception& error) {
    throw ShaderCache::clearError(error);
  }
}

}  // namespace

// Goes through the games' own caches, then the store's, then the Metal caches. The first failure
// of a held cache throws and ends the run, and caches emptied before it stay empty.
void clearShaderCaches(const BottleID& bottle, const std::vector<Game>& games) {
  // Every cache is opened as the app's own (no link at it or at any folder above it below the
  // data root) and emptied through the held folder: a link planted at stores, at the store's
  // folder or at its cache is refused, never followed into the player's files.
  for (const Game& game : games) {
    const fs::path own = Paths::game(game.id.rawValue) / "cache";
    std::error_code error;
    std::optional<FileHandle> folder = DataFolders::openPath(own, OwnFile::Create::no, error);
    // A game without a cache folder has nothing to clear. Other failures, such as a refused link,
    // go on to clearHeldOrThrow and are thrown there.
    if (!folder && error == std::errc::no_such_file_or_directory) continue;
    clearHeldOrThrow(folder, error, own.filename().string());
  }
  std::error_code error;
  // Unlike a game's cache, the store's is created when missing, so its absence isn't an error.
  const std::optional<FileHandle> cache =
      DataFolders::open(DataFolder::storeCache, bottle.rawValue(), OwnFile::Create::yes, error);
  clearHeldOrThrow(cache, error, "cache");
  // The Metal caches are found through the games' process names, which is why the names are
  // gathered from the whole list first.
  std::vector<std::string> programs;
  for (const Game& game : games)
    programs.insert(programs.end(), game.processNames.begin(), game.processNames.end());
  ShaderCache::clearMetalCaches(ShaderCache::metalCacheOwners(programs));
  MetalArchiverLeftovers::removeStale(MetalArchiverLeftovers::archiverRoot(),
                                      MetalArchiverLeftovers::recordFile(),
                                      MetalArchiverLeftovers::Clock::now());
}

ShaderClearingServices ShaderClearingServices::live() {
  ShaderClearingServices services;
  services.clear = [](const BottleID& bottle, const std::vector<Game>& games) {
    clearShaderCaches(bottle, games);
  };
  return services;
}

namespace {

bool storeBusy(const Processes::Snapshot& snapshot, Store store, const BottleID& bottle) {
  return snapshot.clients.contains(store) || snapshot.busyBottles.contains(bottle);
}

}  // namespace

// Asks on the main thread whether the work is still listed and sleeps between the questions. It
// blocks the thread it is called on, so it belongs inside a task's work, as in clearShaders.
void waitUntilWorkEnds(const std::weak_ptr<AppModel>& model, std::stop_token stop,
                       const std::string& key) {
  while (onMain(model, stop, [key](AppModel& self) { return self.works.contains(key); })) {
    // Nothing notifies this condition and its predicate stays false, so the wait is a pause of
    // pollEvery that a stop request can cut short. The lock is local and guards no data.
    std::mutex lock;
    std::condition_variable_any woken;
    std::unique_lock guard(lock);
    woken.wait_for(guard, stop, TaskRunner::pollEvery, [] { return false; });
    if (stop.stop_requested()) throw CancellationError();
  }
}

// Checks twice that the store is idle: here, for a quick answer without starting a task, and again
// in the task just before clearing. When it returns early, done isn't called.
void AppModel::clearShaders(Store store, std::function<void()> done) {
  assertMain();
  if (isDemo) return;
  const BottleID bottle(store);
  IssueContext context;
  context.store = store;
  if (storeBusy(*running, store, bottle)) {
    const Issue issue =
        setup_.ports.issues->issue(IssueCode::quitBeforeShaders, std::nullopt, context);
    tasks.modify([&](TaskCenter& center) { center.post(issue); });
    return;
  }
  const std::vector<Game> games = library->games(bottle);
  std::optional<std::string> stoppedPrep;
  // Waiting shader jobs for the bottle are dropped first, then the running one is cancelled if its
  // root is among those returned. Its key is copied before the cancel, so it doesn't depend on
  // what cancelling does to shaderPrep, and is kept only if the cancel took effect.
  const std::set<std::filesystem::path> roots = dropShaderJobs(bottle);
  if (shaderPrep.get() && roots.contains(shaderPrep.get()->job.root)) {
    const std::string key = shaderPrep.get()->job.key();
    if (cancelShaderPrep(false)) stoppedPrep = key;
  }

  TaskRunner::Options options;
  options.context = context;
  // The work runs later, so it takes copies of the services, library and snapshot function instead
  // of reaching into the model.
  const ShaderClearingServices services = shaderClearing;
  const GameLibrary captured = *library;
  const auto snapshot = setup_.snapshot;
  auto work = [=](TaskRunner::Context& task) -> std::optional<TaskEnd> {
    // A cancelled preparation may still be winding down; clearing waits for its work to end so
    // that the two don't use the caches at once.
    if (stoppedPrep) waitUntilWorkEnds(task.model, task.stop, *stoppedPrep);
    const auto again = [&] { return snapshot(captured); };
    const Processes::Snapshot settled =
        Processes::settledSnapshot(again(), bottle, services.settleWait, again, task.stop);
    // The store or a game may have started since the first check, so the answer is taken from a
    // settled snapshot. Throwing here leaves the caches untouched.
    if (storeBusy(settled, store, bottle))
      throw OmbrelError(
          localized("Quit %@ and its games first.",
                    "Shaders that can't be cleared while the store runs", {store::title(store)}),
          IssueCode::quitBeforeShaders);
    services.clear(bottle, games);
    return TaskEnd{
        .title = localized("%@ shaders cleared", "An activity's end", {store::title(store)}),
        .action = std::nullopt};
  };
  const std::optional<std::string> key = runner().runTask(
      localized("Clearing %@ shaders", "An activity's title", {store::title(store)}),
      ActivityItem::Scope::store(store), work, options);
  // Without a key no work was started, so there is no end to wait for.
  if (!key) return;
  std::weak_ptr<AppModel> weak = weak_from_this();
  // The model is held weakly here and locked again after done, because done may let go of its last
  // owner.
  runner().afterWork(key, [weak, done = std::move(done)] {
    if (weak.expired()) return;
    if (done) done();
    // The game pages kept open show the cache sizes that are gone now.
    if (auto model = weak.lock()) model->reloadGamePages();
  });
}

}  // namespace ombrel
