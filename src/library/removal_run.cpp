#include "library/removal_run.h"

#include <set>

#include "base/data_folders.h"
#include "base/error.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/shell.h"
#include "base/trash_left_text.h"
#include "base/unicode.h"
#include "bottles/bottle_services.h"
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "core/paths.h"
#include "engine/engine_programs.h"
#include "graphics/game_environment.h"
#include "graphics/shader_cache.h"
#include "library/removal_guards.h"
#include "library/uninstaller_lookup.h"
#include "platform/trash.h"

namespace ombrel::Removal {

namespace {

std::filesystem::path trimmedPath(const std::filesystem::path& url) {
  auto path = url.lexically_normal();
  if (!path.has_filename()) path = path.parent_path();
  return path;
}

std::string nameOf(const std::filesystem::path& url) { return trimmedPath(url).filename().string(); }

// False when the backup failed and the removal goes on without it; throws when the failure
// stops a removal that changes files.
bool backUp(const RemovalPlan& plan, const std::function<void(const SaveTarget&)>& backUpWith) {
  if (!backUpWith) return true;
  try {
    backUpWith(*plan.saves);
    return true;
  } catch (const std::exception& error) {
    Log::error("removal", "saves.backup-failed",
               {{"game", plan.game.rawValue}, {"error", std::string(error.what())}});
    if (!plan.removesFiles()) return false;
    const auto* own = dynamic_cast<const OmbrelError*>(&error);
    throw OmbrelError(Phrase::joinSentences(
        {localized("Couldn’t back up %@’s saves, so it stays in your library. Check the backups "
                   "folder in Settings › Games, then try again.",
                   "A removal stopped by a failed save backup", {plan.title}),
         own ? own->what() : ""}));
  }
}

// The uninstaller's activity, and the step named when it takes too long.
std::string uninstallingTitle(const RemovalPlan& plan) {
  return localized("Uninstalling %@", "The activity of a game's uninstaller", {plan.title});
}

bool programLeft(const RemovalPlan& plan) {
  std::error_code error;
  return plan.program && std::filesystem::exists(*plan.program, error);
}

// The programs the uninstaller's run started: those in its bottle that did not run before
// it, whatever their names, since an uninstaller may hand its work to a copy of itself under
// any name and exit. A program placed in no bottle counts only when it looks like an
// uninstaller.
std::vector<Processes::Program> programsOfTheRun(const std::vector<Processes::Program>& programs,
                                                 const BottleID& bottle,
                                                 const std::set<pid_t>& before) {
  std::vector<Processes::Program> started;
  for (const auto& program : programs) {
    if (before.contains(program.pid)) continue;
    if (program.bottle ? *program.bottle == bottle : looksLikeUninstaller(program.exe))
      started.push_back(program);
  }
  return started;
}

// Waits until no program of the uninstaller's run has been seen for the quiet period. Once
// the game's program is gone, what still runs is waited for only up to the leftover limit;
// at the deadline, an uninstall that left the program took too long.
void waitForTheRun(const BottleID& bottle, const std::set<pid_t>& before, const RemovalPlan& plan,
                   const Context& context, Clock::Duration deadline, std::stop_token stop,
                   Clock& clock) {
  if (!context.programs) return;
  std::optional<Clock::Duration> quietSince;
  std::optional<Clock::Duration> programGoneSince;
  while (true) {
    if (stop.stop_requested()) throw CancellationError();
    const auto running = programsOfTheRun(context.programs(), bottle, before);
    const auto now = clock.now();
    if (!running.empty()) {
      quietSince.reset();
    } else if (!quietSince) {
      quietSince = now;
    } else if (now - *quietSince >= context.quietPeriod) {
      return;
    }
    // An uninstaller that is cancelled may put back what it had deleted.
    if (!plan.program || programLeft(plan)) {
      programGoneSince.reset();
    } else if (!programGoneSince) {
      programGoneSince = now;
    }
    if (now >= deadline || (programGoneSince && now - *programGoneSince >= context.leftoverLimit)) {
      if (!programGoneSince) throw OmbrelError::tookTooLong(uninstallingTitle(plan));
      // The game is gone; what its uninstaller left running stays the player's to close.
      std::set<std::string> names;
      for (const auto& program : running) names.insert(program.exe);
      std::string list;
      for (const auto& name : names) list += (list.empty() ? "" : ", ") + name;
      if (!list.empty()) {
        Log::info("removal", "uninstaller.programs-left",
                  {{"game", plan.game.rawValue}, {"programs", list}});
      }
      return;
    }
    clock.sleep(std::chrono::milliseconds(250), stop);
  }
}

// A bottle's folder goes to the Trash only while it is the app's own: no link at it or at the
// bottles folder above it, so what is trashed is the bottle and never what a link leads to.
bool isOwnWhereItLies(const std::filesystem::path& item) {
  const std::optional<DataFolders::Found> found = DataFolders::find(item);
  if (!found || found->row->folder != DataFolder::bottle || !found->below.empty()) return true;
  std::error_code error;
  return DataFolders::open(DataFolder::bottle, item.filename().string(), OwnFile::Create::no,
                           error)
      .has_value();
}

}  // namespace

std::string mountedInsideText(const TrashRefusal& refusal, const std::string& item,
                              const std::string& title) {
  constexpr std::string_view note = "A removal that left a folder with another mounted inside";
  const std::string point = refusal.mountPoint().string();
  const std::optional<std::filesystem::path>& mounted = refusal.mounted();
  if (refusal.where() == TrashRefusal::Where::onItem) {
    // On the item itself: at its own place, or at another place that reaches the same folder.
    if (refusal.mountPoint().lexically_normal() == refusal.path1().lexically_normal()) {
      if (mounted)
        return localized(
            "Your folder %@ is mounted at %@, so %@ stays in your library. Unmount "
            "it, then remove the game again.",
            note, {mounted->string(), point, title});
      return localized(
          "Something is mounted at %@, so %@ stays in your library. Unmount it, "
          "then remove the game again.",
          note, {point, title});
    }
    if (mounted)
      return localized(
          "Your folder %@ is mounted at %@, another way to reach %@, so %@ stays in "
          "your library. Unmount it, then remove the game again.",
          note, {mounted->string(), point, item, title});
    return localized(
        "Something is mounted at %@, another way to reach %@, so %@ stays in your "
        "library. Unmount it, then remove the game again.",
        note, {point, item, title});
  }
  if (mounted) {
    return localized(
        "Your folder %@ is mounted at %@, inside %@, so %@ stays in your library. "
        "Unmount it, then remove the game again.",
        note, {mounted->string(), point, item, title});
  }
  return localized("Something is mounted at %@, inside %@, so %@ stays in your library. Unmount "
                   "it, then remove the game again.",
                   note, {point, item, title});
}

std::optional<std::filesystem::path> moveToSharedTrash(const FileHandle& folder,
                                                       const std::string& name,
                                                       const EntryIdentity& checked,
                                                       const std::filesystem::path& shownAs) {
  return Trash::shared()->moveToTrash(folder, name, checked, shownAs);
}

void forget(LibraryFile& file, std::string_view id, bool tombstone) {
  if (tombstone) {
    file.removeGame(id);
    return;
  }
  const std::string current = file.canonicalID(id);
  std::erase_if(file.entries,
                [&](const LibraryEntry& entry) { return entry.id.rawValue == current; });
  file.settings.erase(current);
}

void runUninstaller(const std::string& key, const Bottle& bottle, const RemovalPlan& plan,
                    const Context& context, std::stop_token stop) {
  if (!context.engine) {
    throw OmbrelError(
        localized("%@’s uninstaller needs the engine. Set it up again in Settings, then try again.",
                  "A removal whose uninstaller has no engine to run in", {plan.title}));
  }
  Bottle::Environment environment =
      context.environment
          ? context.environment(bottle, *context.engine)
          : bottle.environment(*context.engine, context.settings, BottleServices::fromShared());
  auto& overrides = environment["WINEDLLOVERRIDES"];
  overrides = overrides.empty() ? "winemenubuilder.exe=d" : overrides + ";winemenubuilder.exe=d";
  const std::string title = uninstallingTitle(plan);
  Clock& clock = context.clock != nullptr ? *context.clock : Clock::system();
  std::set<pid_t> before;
  if (context.programs) {
    for (const auto& program : context.programs()) before.insert(program.pid);
  }
  const Clock::Duration deadline = clock.now() + context.uninstallerLimit;
  const std::int32_t status = Shell::run(
      EnginePrograms::wine(*context.engine),
      {.arguments = {"uninstaller", "--remove", key}, .environment = environment},
      bottle.id.rawValue() + "-uninstaller.log", context.uninstallerLimit, title, stop, clock);
  waitForTheRun(bottle.id, before, plan, context, deadline, stop, clock);
  if (programLeft(plan)) {
    Log::info("removal", "uninstaller.left-program",
              {{"game", plan.game.rawValue}, {"exit", static_cast<std::int64_t>(status)}});
    throw OmbrelError(plan.title + " is still installed. Its uninstaller may have been cancelled.");
  }
}

Outcome run(const RemovalPlan& plan, const Context& context, std::stop_token stop) {
  if (auto refusal = runningRefusal(plan, context.running)) throw *refusal;
  if (plan.saves && backUp(plan, context.backUpSaves) && plan.idleBottle) {
    backUp(plan, context.backUpEnvironment);
  }

  Outcome outcome;
  for (const auto& step : plan.steps) {
    if (const auto* item = std::get_if<RemovalPlan::TrashItem>(&step)) {
      std::error_code error;
      const std::string name = nameOf(item->url);
      if (!std::filesystem::exists(std::filesystem::symlink_status(item->url, error))) {
        outcome.missing.push_back(item->url);
        continue;
      }
      const auto refuse = [&] {
        Log::error("removal", "trash.refused", {{"game", plan.game.rawValue}, {"item", name}});
        return OmbrelError(localized("%@ changed since you confirmed, so %@ stays in your library.",
                                     "A removal that found an item changed since the question",
                                     {name, plan.title}));
      };
      // What the player confirmed was that nothing stood there: what came since stays.
      if (item->absentWhenAsked) {
        Log::error("removal", "trash.refused", {{"game", plan.game.rawValue}, {"item", name}});
        throw OmbrelError(
            localized("%@ wasn’t there when you confirmed, so %@ stays in your "
                      "library.",
                      "A removal that found a folder the question didn't", {name, plan.title}));
      }
      // The item's folder is held before the checks, and the Trash moves only the entry the
      // plan found there when the player confirmed it: a folder of the data root through its
      // table's row (no link and no mount on the way), one elsewhere as the player's. Whatever
      // was put at its name since, or in place of a folder above it, stays where it is.
      const std::filesystem::path url = trimmedPath(item->url);
      const std::optional<FileHandle> folder =
          Paths::heldFolder(url.parent_path(), OwnFile::Create::no, error);
      // A volume or a folder of the player's mounted at the item's own place is told as that.
      if (folder) {
        if (const std::optional<Trash::MountInside> bound = Trash::mountAtName(*folder, name)) {
          Log::error("removal", "trash.mount-inside",
                     {{"game", plan.game.rawValue}, {"item", name}, {"mount", url.string()}});
          throw OmbrelError(
              mountedInsideText(TrashRefusal(TrashRefusal::Reason::mountBelow, url, url,
                                             bound->mounted, TrashRefusal::Where::onItem),
                                name, plan.title));
        }
      }
      const std::optional<EntryIdentity> found =
          folder ? EntryIdentity::at(*folder, name) : std::nullopt;
      if (!item->identity || found != item->identity || !resolvesInPlace(item->url) ||
          isProtectedHostFolder(item->url) || !isOwnWhereItLies(item->url)) {
        throw refuse();
      }
      std::optional<std::filesystem::path> place;
      try {
        place = (context.trash ? context.trash : moveToSharedTrash)(*folder, name,
                                                                    *item->identity, url);
      } catch (const TrashRefusal& refusal) {
        // What was moved couldn't go back to its name: the player learns where it is.
        if (const std::optional<std::string> left = trashLeftText(refusal)) {
          Log::error("removal", "trash.left-elsewhere",
                     {{"game", plan.game.rawValue},
                      {"item", name},
                      {"in-trash", refusal.left() == TrashRefusal::Left::inTrash}});
          throw OmbrelError(
              *left + " " +
              localized("%@ stays in your library.", "A removal the Trash refused", {plan.title}));
        }
        if (refusal.reason() == TrashRefusal::Reason::changed) throw refuse();
        Log::error("removal", "trash.mount-inside",
                   {{"game", plan.game.rawValue}, {"item", name},
                    {"mount", refusal.mountPoint().string()}});
        throw OmbrelError(mountedInsideText(refusal, name, plan.title));
      } catch (const std::exception&) {
        throw OmbrelError(
            localized("Couldn’t move %@ to the Trash, so %@ stays in your library. "
                      "Move it yourself in the file manager, then remove the game "
                      "again.",
                      "A removal the Trash refused", {name, plan.title}));
      }
      outcome.trashed[item->url] = place.value_or(item->url);
      Log::info("removal", "trashed", {{"game", plan.game.rawValue}, {"item", name}});
    } else if (const auto* cache = std::get_if<RemovalPlan::DeleteCacheRoot>(&step)) {
      if (!isPerGameFolder(cache->url)) {
        Log::error("removal", "cache-root.refused", {{"game", plan.game.rawValue}});
        continue;
      }
      // Removed inside the games folder held as the app's own, never through a link to it.
      std::error_code error;
      const std::filesystem::path url = cache->url.lexically_normal();
      const std::filesystem::path folder = url.has_filename() ? url : url.parent_path();
      if (const auto games =
              DataFolders::openPath(folder.parent_path(), OwnFile::Create::no, error))
        OwnFile::removeAt(*games, folder.filename().string(), error);
      if (error && error != std::errc::no_such_file_or_directory) {
        Log::error("removal", "cache-root.failed",
                   {{"game", plan.game.rawValue}, {"error", error.message()}});
      }
    } else if (const auto* uninstall = std::get_if<RemovalPlan::RunUninstaller>(&step)) {
      runUninstaller(uninstall->key, Bottle(uninstall->bottle), plan, context, stop);
    } else if (const auto* environment = std::get_if<RemovalPlan::RemoveGameEnvironment>(&step)) {
      GameEnvironment::remove(environment->exe, environment->bottle);
    } else if (const auto* metal = std::get_if<RemovalPlan::ClearMetalCaches>(&step)) {
      ShaderCache::clearMetalCaches(metal->owners);
    } else if (const auto* forgetStep = std::get_if<RemovalPlan::Forget>(&step)) {
      context.store->update([&](LibraryFile& file) {
        forget(file, forgetStep->game.rawValue, forgetStep->tombstone);
      });
      Log::info("removal", "forgotten",
                {{"game", forgetStep->game.rawValue}, {"tombstone", forgetStep->tombstone}});
    } else if (const auto* leave = std::get_if<RemovalPlan::LeaveLibrary>(&step)) {
      context.store->update(
          [&](LibraryFile& file) { removeFromYourGames(file, leave->game.rawValue); });
      Log::info("removal", "left-library", {{"game", leave->game.rawValue}});
    }
  }
  return outcome;
}

}  // namespace ombrel::Removal
