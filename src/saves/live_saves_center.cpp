/*
 * Backs up, restores and lists game saves for the rest of the app, and guards removals until the
 * saves are covered. Public calls gather their targets on the main thread, do the disk work on a
 * worker thread and post the result back to the main thread; the guards before a removal run on
 * the caller's thread instead. The maps and sets under lock_ tell the threads what is going on: a
 * game start waits for the bottle's backup or restore, and a backup by hand and a restore keep out
 * of each other's way. removalSaves has to run before the app is removed with its games, because
 * the list of games it stores is the one the removal backs up.
 */
#include "saves/live_saves_center.h"

#include <algorithm>
#include <set>

#include "base/brand.h"
#include "base/byte_count.h"
#include "base/error.h"
#include "base/log.h"
#include "bottles/bottle.h"
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "core/paths.h"
#include "platform/continuous_clock.h"
#include "saves/save_archive.h"
#include "saves/save_copy.h"
#include "saves/save_discovery.h"
#include "saves/save_environments.h"
#include "saves/saves_overview.h"

namespace ombrel {

namespace {

// The limit holds for backups alone. With a poll each 200 ms, a backup that takes 3 seconds delays
// the game by about 15 polls, and one that takes a minute delays it by about 50 before the game
// goes ahead.
constexpr auto playWaitForBackup = std::chrono::seconds(10);
constexpr auto playPoll = std::chrono::milliseconds(200);
// The key of a manual backup of every installed game.
constexpr std::string_view allGames = "all";

// Failures are shown one at a time, so one has to be picked in a stable way. With the texts "B
// failed" and "A failed" the result is "A failed", whichever game ids they belong to; without
// failures it is empty.
std::string firstFailure(const SaveBackupOutcome& outcome) {
  // Keyed by game id; the texts in ascending order, as the removal guards show them.
  std::vector<std::string> texts;
  for (const auto& [game, text] : outcome.failed) texts.push_back(text);
  std::sort(texts.begin(), texts.end());
  return texts.empty() ? std::string() : texts.front();
}

// What isn't covered: each folder a backup can't take whole, then the room it lacks.
std::vector<std::string> gapLines(const SaveEnvironments::Plan& plan) {
  std::vector<std::string> lines = plan.uncovered;
  // The sentence names the free room, so it is added only when that amount is known.
  if (!plan.fits() && plan.free) lines.push_back(SaveCopy::noRoom(plan.needed(), *plan.free));
  return lines;
}

// Stops a removal while saves aren't covered, unless the player accepted exactly these gaps
// in the removal sheet.
std::optional<std::string> gapGuard(const SaveEnvironments::Plan& plan,
                                    const std::optional<SavesCenter::RemovalSaves>& accepted) {
  // Without gaps the accepted list doesn't matter and the removal goes on.
  if (!plan.needsAttention()) return std::nullopt;
  if (!accepted) {
    std::vector<std::string> lines = gapLines(plan);
    lines.push_back(localized("Nothing was removed. To remove anyway, turn on %@.", {},
                              {SaveCopy::removeWithoutBackup()}));
    return Phrase::joinSentences(lines);
  }
  // Only gaps the player hasn't seen count. If A was accepted and the plan now has A and B, the
  // removal stops and names B; if A and B were accepted and only A is left, it goes on. Texts are
  // compared whole, so a folder whose sentence has changed counts as new.
  std::vector<std::string> added;
  for (const auto& text : plan.uncovered) {
    if (std::find(accepted->uncovered.begin(), accepted->uncovered.end(), text) ==
        accepted->uncovered.end())
      added.push_back(text);
  }
  // A lack of room is new only if the accepted list still fitted. Its amounts may differ from
  // those shown before without stopping the removal again.
  if (!plan.fits() && accepted->fits && plan.free)
    added.push_back(SaveCopy::noRoom(plan.needed(), *plan.free));
  if (added.empty()) return std::nullopt;
  std::vector<std::string> lines{
      localized("Your saves changed since the list was shown, so nothing was removed.")};
  lines.insert(lines.end(), added.begin(), added.end());
  lines.push_back(localized("Look at the list again before you remove."));
  return Phrase::joinSentences(lines);
}

// A failure stops the removal unless the game's whole environment was archived, or the
// player accepted a backup without room.
std::optional<std::string> failureGuard(const SaveBackupOutcome& outcome,
                                        const SaveEnvironments::Plan& plan) {
  // When the plan doesn't fit, failures are let through here. That is why gapGuard has to run
  // before this, as it is the one that asks the player about missing room.
  if (outcome.failed.empty() || !plan.fits()) return std::nullopt;
  // Bottles with an archive of the whole environment in this run. If game g in bottle b fails but
  // b was archived whole, g's failure is passed over, since its saves are in that archive.
  std::set<std::string> covered;
  for (const auto& archive : outcome.written) {
    if (archive.manifest.wholeEnvironment.value_or(false))
      covered.insert(archive.manifest.bottle.rawValue());
  }
  for (const auto& [key, text] : outcome.failed) {
    // The failure's key is looked up in outcome.bottles to find its environment. A key with no
    // bottle there can't be shown to be covered, so it stops the removal; callers must fill the
    // map first, or a covered game would stop it too.
    const auto bottle = outcome.bottles.find(key);
    const bool counts = SaveTargets::isEverything(key) || bottle == outcome.bottles.end() ||
                        !covered.contains(bottle->second.rawValue());
    if (!counts) continue;
    // The map is ordered by key, so this is the first in ascending text order.
    return Phrase::joinSentences(
        {localized("Couldn’t back up every game’s saves, so nothing was removed."), text,
         localized("Check the backups folder in Settings › Games, then try again.")});
  }
  return std::nullopt;
}

// Builds what the removal sheet shows. The uncovered texts and the fits flag go along because
// gapGuard later compares them with a new plan, so they must be kept as they are when the player
// accepts.
SavesCenter::RemovalSaves removalSavesOf(const SaveEnvironments::Plan& plan,
                                         const std::filesystem::path& folder, bool keepingGames) {
  SavesCenter::RemovalSaves saves{
      .gaps = gapLines(plan), .uncovered = plan.uncovered, .fits = plan.fits()};
  // Keeping the games with no save folder in the app's own folder: nothing to say.
  if (keepingGames && plan.scans.empty()) return saves;
  const std::string place = SaveCopy::place(folder, SaveBackupSettings::homeFolder());
  const std::string size = SaveCopy::size(plan.bytes());
  if (keepingGames) {
    saves.lines.push_back(SaveCopy::insideAppFolder(place, size));
    return saves;
  }
  saves.lines.push_back(SaveCopy::beforeAppRemoval(place, size));
  if (plan.isBig()) saves.lines.push_back(SaveCopy::bigBackup());
  saves.lines.push_back(SaveCopy::ownFolderNote());
  return saves;
}

}  // namespace

LiveSavesCenter::Finished LiveSavesCenter::summary(const SaveBackupOutcome& outcome,
                                                   const std::optional<std::string>& title) {
  // The order of the checks decides what the player reads: a failure hides the counts, and folders
  // left out come before plain success. The second field is true for both, and is left at its
  // default for the plain results below.
  if (!outcome.failed.empty()) return {firstFailure(outcome), true};
  const std::size_t written = outcome.written.size();
  if (auto leftOut = leftOutText(outcome)) {
    std::vector<std::string> sentences;
    // With nothing written there is no count sentence, only the one about the folders left out.
    // With three written, the text starts with "3 games’ saves are backed up." and the left-out
    // sentences follow.
    if (written == 1) {
      sentences.push_back(localized("1 game’s saves are backed up."));
    } else if (written > 1) {
      sentences.push_back(
          localized("%@ games’ saves are backed up.", {}, {std::to_string(written)}));
    }
    sentences.push_back(std::move(*leftOut));
    return {Phrase::joinSentences(sentences), true};
  }
  // The title is used for one archive or none. For more than one the count says it, even if a
  // title was given.
  if (written == 1) {
    return {title ? localized("%@’s saves are backed up.", {}, {*title})
                  : localized("1 game’s saves are backed up.")};
  }
  if (written > 1)
    return {localized("%@ games’ saves are backed up.", {}, {std::to_string(written)})};
  return {title ? localized("No saves found for %@.", {}, {*title})
                : localized("No saves found to back up.")};
}

// Gives one sentence for each game with folders left out, or nullopt if there are none, which
// callers use as the test for having something to tell.
std::optional<std::string> LiveSavesCenter::leftOutText(const SaveBackupOutcome& outcome) {
  if (outcome.leftOut.empty()) return std::nullopt;
  std::vector<std::string> sentences;
  // The map is keyed by game id, so the games come in ascending text order.
  for (const auto& [game, locations] : outcome.leftOut) {
    std::optional<std::string> title;
    // The title is looked for in three places: the game's archive from this run, then the titles
    // the outcome carries, and last the bare game id. A game whose folders were all left out may
    // have no archive, so the first place isn't enough.
    for (const auto& archive : outcome.written) {
      if (archive.manifest.game.rawValue == game) {
        title = archive.manifest.title;
        break;
      }
    }
    if (!title) {
      const auto named = outcome.titles.find(game);
      title = named != outcome.titles.end() ? named->second : game;
    }
    sentences.push_back(SaveCopy::leftOut(*title, locations));
  }
  return Phrase::joinSentences(sentences);
}

std::shared_ptr<LiveSavesCenter> LiveSavesCenter::make(Inputs inputs) {
  // Paths that the caller leaves empty get the app's own locations; a caller that sets them keeps
  // its own.
  if (inputs.settingsFile.empty()) inputs.settingsFile = Paths::savesFile();
  if (inputs.dataRoot.empty()) inputs.dataRoot = Paths::dataRoot();
  if (inputs.bottles.empty()) inputs.bottles = Paths::bottles();
  if (inputs.engineHome.empty()) inputs.engineHome = Paths::home();
  // The centre must be owned by a shared_ptr from the start. Its methods use weak_from_this and
  // shared_from_this, and without an owner the posted work would find an empty pointer and do
  // nothing. The first worker is started here for the same reason, not in the constructor.
  std::shared_ptr<LiveSavesCenter> made(new LiveSavesCenter(std::move(inputs)));
  // Restores killed half-way are finished or undone before anything reads the saves again.
  std::weak_ptr<LiveSavesCenter> weak = made;
  made->spawn([weak] {
    const auto self = weak.lock();
    if (!self) return;
    SaveBackup::recoverAllRestores(self->inputs_.bottles, self->inputs_.context(self->settings()));
  });
  return made;
}

LiveSavesCenter::LiveSavesCenter(Inputs inputs) : inputs_(std::move(inputs)) {}

LiveSavesCenter::~LiveSavesCenter() { finishWork(); }

// Waits for the workers, so none of them is left using the members once the destructor goes on. A
// join can take as long as the backup or restore that the worker is in.
void LiveSavesCenter::finishWork() {
  std::vector<std::jthread> workers;
  {
    // The list is taken out under the lock and joined without it. Workers take lock_ themselves to
    // clear their marks, so joining while holding it would block both sides for good.
    std::scoped_lock held(lock_);
    workers.swap(workers_);
  }
  for (auto& worker : workers) {
    // A worker that holds the last reference ends the centre on its own thread.
    if (worker.get_id() == std::this_thread::get_id()) {
      // A thread can't join itself, and leaving the jthread joinable would make its destructor try
      // just that.
      worker.detach();
    } else if (worker.joinable()) {
      worker.join();
    }
  }
}

// Read from the file at each call and not cached, so a changed setting counts from the next call
// on. Work that needs one consistent view loads the settings once and passes them along.
SaveBackupSettings LiveSavesCenter::settings() const {
  return SaveBackupSettings::load(inputs_.settingsFile);
}

void LiveSavesCenter::spawn(std::function<void()> work) {
  std::scoped_lock held(lock_);
  // Ended workers are joined as new ones start, so the list stays short.
  std::erase_if(workers_, [](std::jthread& worker) { return !worker.joinable(); });
  workers_.emplace_back([work = std::move(work)] { work(); });
}

// Counts targets per bottle, so overlapping backups of one bottle don't clear each other's mark.
// Two targets in bottle b raise its count to 2. Call it before the worker starts, or a game
// started in between wouldn't wait.
void LiveSavesCenter::begin(const std::vector<SaveTarget>& targets) {
  std::scoped_lock held(lock_);
  for (const auto& target : targets) ++backingUp_[target.bottle.rawValue()];
  changed_.notify_all();
}

// The counterpart of begin, and it must get targets with the same bottles, or a count stays up and
// games in that bottle wait out the limit at each start.
void LiveSavesCenter::end(const std::vector<SaveTarget>& targets) {
  std::scoped_lock held(lock_);
  for (const auto& target : targets) {
    const auto found = backingUp_.find(target.bottle.rawValue());
    // An entry is erased at zero because waitBeforePlay only asks whether the bottle is in the
    // map, not how high its count is.
    if (found != backingUp_.end() && --found->second <= 0) backingUp_.erase(found);
  }
  changed_.notify_all();
}

void LiveSavesCenter::setNote(std::optional<Finished> note) {
  std::scoped_lock held(lock_);
  note_ = std::move(note);
}

// Counts marks per key; stopping a key that isn't there does nothing. Backups by hand and restores
// share these keys, which are a game id or "all".
void LiveSavesCenter::markWorking(const std::string& key, bool running) {
  std::scoped_lock held(lock_);
  if (running) {
    ++working_[key];
  } else if (const auto found = working_.find(key);
             found != working_.end() && --found->second <= 0) {
    working_.erase(found);
  }
}

// Returns a copy made under the lock, as workers can replace the note at any time. The latest note
// wins; there is no queue.
std::optional<SavesCenter::Finished> LiveSavesCenter::note() const {
  std::scoped_lock held(lock_);
  return note_;
}

// Returns the text to show, or nullopt once the setting is saved. The folder is checked before
// anything is written, so a refused folder leaves the settings file as it was.
std::optional<std::string> LiveSavesCenter::setBackupsFolder(const std::filesystem::path& folder) {
  if (auto problem = SaveBackupSettings::folderProblem(folder, inputs_.dataRoot,
                                                       SaveBackupSettings::homeFolder())) {
    return problem;
  }
  // Starts from the settings on disk, so that saving the folder keeps the other fields.
  SaveBackupSettings changed = settings();
  changed.folder = folder.lexically_normal().string();
  try {
    changed.save(inputs_.settingsFile);
  } catch (const std::exception&) {
    return localized("Couldn’t save this setting. Try again.");
  }
  return std::nullopt;
}

std::optional<std::string> LiveSavesCenter::setAutomaticBackups(bool on) {
  SaveBackupSettings changed = settings();
  changed.automatic = on;
  try {
    changed.save(inputs_.settingsFile);
  } catch (const std::exception&) {
    return localized("Couldn’t save this setting. Try again.");
  }
  return std::nullopt;
}

// The shared part of the automatic backups that run on a worker. The caller must have called begin
// for these targets, as this calls end.
SaveBackupOutcome LiveSavesCenter::runAutomatic(SaveBackupReason reason,
                                                const SaveBackupSettings& settings,
                                                const std::vector<SaveTarget>& targets) {
  SaveBackupOutcome outcome;
  try {
    outcome = SaveBackup::backUpAll(targets, reason, settings, inputs_.context(settings));
  } catch (const std::exception& error) {
    // An exception becomes a failure under the key "*", which isn't tied to one game. So the code
    // goes on to end(targets), the bottles are released, and callers need to check only
    // outcome.failed.
    outcome.failed["*"] = error.what();
  }
  end(targets);
  Log::info("saves", "backup.automatic",
            {{"reason", rawValue(reason)},
             {"written", static_cast<std::int64_t>(outcome.written.size())},
             {"unchanged", static_cast<std::int64_t>(outcome.unchanged.size())},
             {"failed", static_cast<std::int64_t>(outcome.failed.size())},
             {"pruned", static_cast<std::int64_t>(outcome.pruned.size())}});
  return outcome;
}

void LiveSavesCenter::backUpAutomatically(SaveBackupReason reason) {
  // The targets come from the library on the main thread; the backup runs on a worker that
  // nothing waits for.
  std::weak_ptr<LiveSavesCenter> weak = weak_from_this();
  inputs_.main->post([weak, reason] {
    const auto self = weak.lock();
    if (!self || !self->inputs_.targets) return;
    std::vector<SaveTargets::Unread> unread = self->inputs_.targets();
    // Marked while still on the main thread, before the worker exists. Reading the targets further
    // is left to the worker, so the main thread isn't held up by it.
    self->begin(SaveTargets::unread(unread));
    self->spawn([self, reason, unread] {
      const SaveBackupOutcome outcome =
          self->runAutomatic(reason, self->settings(), SaveTargets::read(unread));
      if (!outcome.failed.empty()) {
        Log::error("saves", "backup.automatic.late-or-failed",
                   {{"reason", rawValue(reason)},
                    {"failed", static_cast<std::int64_t>(outcome.failed.size())}});
        // With no caller waiting, the note is the one way the player hears of it. A failure takes
        // precedence over folders left out, and a run without either leaves the earlier note in
        // place.
        self->setNote(Finished{SaveCopy::backupFailed(reason), true});
      } else if (auto text = leftOutText(outcome)) {
        self->setNote(Finished{std::move(*text), true});
      }
    });
  });
}

// Must be called on the main thread, as it asks the library for its targets directly. An empty set
// of games means every game. True means that done will be posted to the main thread when the
// backup ends; false means that nothing was started and done won't be called, so the caller has to
// go on by itself.
bool LiveSavesCenter::backUpBeforeChange(SaveBackupReason reason, const std::set<GameID>& games,
                                         std::function<void(AutomaticEnd)> done) {
  const SaveBackupSettings settings = this->settings();
  if (!settings.automatic || !inputs_.targets) return false;
  std::vector<SaveTargets::Unread> unread = inputs_.targets();
  if (!games.empty()) {
    std::erase_if(
        unread, [&](const SaveTargets::Unread& each) { return !games.contains(each.target.game); });
  }
  // The bottles are marked before this returns, so a game started right after the call already
  // sees the backup. If the filter leaves no targets, the worker still runs and done is still
  // called, with an empty outcome.
  begin(SaveTargets::unread(unread));
  // The worker holds the centre, which lives for the app: a backup nobody waits for any more
  // still ends, counts down and logs.
  spawn([self = shared_from_this(), reason, settings, unread, done = std::move(done)] {
    const SaveBackupOutcome outcome =
        self->runAutomatic(reason, settings, SaveTargets::read(unread));
    AutomaticEnd ended{.failed = !outcome.failed.empty(), .leftOut = leftOutText(outcome)};
    if (done) self->inputs_.main->post([done, ended] { done(ended); });
  });
  return true;
}

// For a caller of backUpBeforeChange that went on without a good backup. The log tells the two
// cases apart with "done": "no" while the backup is still running, "yes" once it has ended and
// failed.
void LiveSavesCenter::showChangeNote(SaveBackupReason reason, ChangeNote note) {
  Log::info(
      "saves", "backup.automatic.late-or-failed",
      {{"reason", rawValue(reason)}, {"done", note == ChangeNote::stillBackingUp ? "no" : "yes"}});
  setNote(Finished{note == ChangeNote::stillBackingUp ? SaveCopy::stillBackingUp(reason)
                                                      : SaveCopy::backupFailed(reason),
                   true});
}

// Blocks the thread that starts the game until the bottle's saves are free. A stop request ends
// the wait at once and skips the recovery below, as the game isn't going to start.
void LiveSavesCenter::waitBeforePlay(const BottleID& bottle, const ProgressCallback& report,
                                     std::stop_token stop) {
  Clock& clock = inputs_.clock != nullptr ? *inputs_.clock : ContinuousTimerClock::live();
  const auto started = clock.now();
  bool told = false;
  while (!stop.stop_requested()) {
    bool restoring = false, backingUp = false;
    {
      // The lock is held just to read the two marks and never during the sleep, because the worker
      // being waited for needs it to clear them.
      std::scoped_lock held(lock_);
      restoring = restoring_.contains(bottle.rawValue());
      backingUp = backingUp_.contains(bottle.rawValue());
    }
    // A restore is waited for to its end; a backup for at most ten seconds.
    if (!restoring && (!backingUp || clock.now() - started >= playWaitForBackup)) {
      // A restore of this bottle killed half-way is finished or undone before the game
      // reads its saves.
      const SaveBackupContext context = inputs_.context(settings());
      if (SaveBackup::hasStagedRestores(context.prefix(bottle))) {
        SaveBackup::recoverRestores(context.prefix(bottle), context);
      }
      return;
    }
    if (!told) {
      // Told once, with the state at the first poll. If a restore follows a backup during the
      // wait, the text shown stays the first one.
      Log::info("saves", "play.waits", {{"bottle", bottle.rawValue()}, {"restoring", restoring}});
      if (report)
        report(localized(restoring ? "Restoring saves" : "Backing up saves"), std::nullopt);
    }
    told = true;
    clock.sleep(playPoll, stop);
  }
}

// Runs on the thread of the removal and finishes before it returns. Returns true only if an
// archive was written; false covers both automatic backups being off and nothing new to write. A
// failed backup throws, so the caller doesn't go on to remove the game as if its saves were kept.
bool LiveSavesCenter::backUpBeforeRemovingGame(const Removal::SaveTarget& removed) {
  const SaveBackupSettings current = settings();
  if (!current.automatic) return false;
  // The removal's worker: the program's names are read here, before it goes.
  SaveTarget target = removed;
  if (target.program) SaveTargets::readProgramNames(target, *target.program);
  begin({target});
  SaveBackupOutcome outcome;
  try {
    outcome = SaveBackup::backUpAll({target}, SaveBackupReason::removingGame, current,
                                    inputs_.context(current));
  } catch (...) {
    // The mark has to go on this path too, or later starts in this bottle would wait for a backup
    // that has ended.
    end({target});
    throw;
  }
  end({target});
  if (!outcome.failed.empty()) throw OmbrelError(firstFailure(outcome));
  const bool written = !outcome.written.empty();
  // Folders left out don't stop the removal, they only leave a note, and that note takes the place
  // of the one about success.
  if (auto text = leftOutText(outcome))
    setNote(Finished{std::move(*text), true});
  else if (written)
    setNote(Finished{SaveCopy::backedUpBeforeRemoval(target.title), false});
  return written;
}

// One run per key at a time: a second request joins the first and gets the same result. Each done
// is called on the main thread, at once if a restore is in the way and otherwise when the run has
// ended.
void LiveSavesCenter::backUpNow(std::optional<GameID> game, std::function<void(Finished)> done) {
  std::weak_ptr<LiveSavesCenter> weak = weak_from_this();
  inputs_.main->post([weak, game, done] {
    const auto self = weak.lock();
    if (!self) return;
    const std::string key = game ? game->rawValue : std::string(allGames);
    // Marked on the main thread, where a restore checks it, before the worker starts.
    switch (self->startByHand(key, done)) {
      case ByHand::joined:
        return;
      case ByHand::restoring:
        if (done) done(Finished{localized("Wait for the restore to finish, then back up."), true});
        return;
      case ByHand::started:
        break;
    }
    std::vector<SaveTargets::Unread> unread =
        self->inputs_.targets ? self->inputs_.targets() : std::vector<SaveTargets::Unread>{};
    if (game) {
      std::erase_if(unread,
                    [&](const SaveTargets::Unread& each) { return each.target.game != *game; });
    }
    // Counted per bottle in addition to the key: the key keeps restores and further requests
    // apart, while this count makes games wait.
    self->begin(SaveTargets::unread(unread));
    self->spawn([self, unread, key, done] {
      const std::vector<SaveTarget> targets = SaveTargets::read(unread);
      const SaveBackupSettings settings = self->settings();
      SaveBackupOutcome outcome;
      try {
        outcome = SaveBackup::backUpAll(targets, SaveBackupReason::manual, settings,
                                        self->inputs_.context(settings));
      } catch (const std::exception& error) {
        outcome.failed["*"] = error.what();
      }
      self->end(targets);
      // The key is released before the results are posted, so a done that asks for another backup
      // starts a new run instead of joining one that is over.
      std::vector<std::function<void(Finished)>> told = self->endByHand(key);
      Log::info("saves", "backup.manual",
                {{"written", static_cast<std::int64_t>(outcome.written.size())},
                 {"failed", static_cast<std::int64_t>(outcome.failed.size())}});
      // Named only when the run covered exactly one game, asked for or the only one installed.
      const Finished finished = summary(
          outcome, targets.size() == 1 ? std::optional(targets.front().title) : std::nullopt);
      self->setNote(finished);
      // The request that started the run is told first, then those that joined, in the order they
      // came.
      told.insert(told.begin(), done);
      self->inputs_.main->post([told, finished] {
        for (const auto& each : told) {
          if (each) each(finished);
        }
      });
    });
  });
}

// Checks and marks under one lock, so two requests can't both start. A backup of game g joins a
// running one of g or of every game; a backup of every game joins only another of every game,
// since one of g alone wouldn't cover the rest.
LiveSavesCenter::ByHand LiveSavesCenter::startByHand(const std::string& key,
                                                     std::function<void(Finished)> done) {
  std::scoped_lock held(lock_);
  // The same backup, or one of every game, already covers these saves: its end is told.
  for (const std::string& running : {key, std::string(allGames)}) {
    if (const auto found = joined_.find(running); found != joined_.end()) {
      found->second.push_back(std::move(done));
      return ByHand::joined;
    }
  }
  // Otherwise only a restore of the game holds its key.
  if (working_.contains(key)) return ByHand::restoring;
  ++working_[key];
  // The entry, even with an empty list, is what tells a backup from a restore: a restore marks
  // working_ but never joined_.
  joined_[key];
  return ByHand::started;
}

// Takes the waiting callbacks and removes the entry under the same lock that startByHand uses. A
// request therefore either gets in before and is told, or comes after and starts its own run; none
// is lost in between.
std::vector<std::function<void(SavesCenter::Finished)>> LiveSavesCenter::endByHand(
    const std::string& key) {
  std::scoped_lock held(lock_);
  std::vector<std::function<void(Finished)>> told;
  if (const auto found = joined_.find(key); found != joined_.end()) {
    told = std::move(found->second);
    joined_.erase(found);
  }
  if (const auto found = working_.find(key); found != working_.end() && --found->second <= 0)
    working_.erase(found);
  return told;
}

// Reads the backups folder on the calling thread, unlike lookForSaves, and so takes as long as the
// disk does.
std::vector<SavesCenter::Backup> LiveSavesCenter::backups() {
  const SaveBackupSettings current = settings();
  const SaveBackupContext context = inputs_.context(current);
  std::vector<Backup> rows;
  for (const auto& archive : SaveBackup::archives(context.folder))
    rows.push_back(SavesOverview::backup(archive, context.now(), inputs_.timeZone));
  return rows;
}

// Main thread for the targets, worker for the scan, main thread again for done. Without a source
// of targets the scan covers no games, but the archives in the folder still appear in the
// overview.
void LiveSavesCenter::lookForSaves(std::function<void(Overview)> done) {
  std::weak_ptr<LiveSavesCenter> weak = weak_from_this();
  inputs_.main->post([weak, done] {
    const auto self = weak.lock();
    if (!self) return;
    std::vector<SaveTargets::Unread> unread =
        self->inputs_.targets ? self->inputs_.targets() : std::vector<SaveTargets::Unread>{};
    self->spawn([self, unread, done] {
      const SaveBackupSettings current = self->settings();
      const SaveBackupContext context = self->inputs_.context(current);
      const std::vector<SaveScan> scans =
          SaveDiscovery::scan(SaveTargets::read(unread), context.dataRoot);
      Overview overview = SavesOverview::make(scans, SaveBackup::archives(context.folder), current,
                                              context.now(), self->inputs_.timeZone);
      overview.folder = context.folder;
      overview.place = SaveCopy::place(context.folder, SaveBackupSettings::homeFolder());
      self->inputs_.main->post([done, overview = std::move(overview)] {
        if (done) done(overview);
      });
    });
  });
}

// Archives the game's whole environment before it goes. Returning normally means that the backup
// succeeded or that automatic backups are off; any problem throws.
void LiveSavesCenter::backUpEnvironmentBeforeRemovingGame(const Removal::SaveTarget& target) {
  const SaveBackupSettings current = settings();
  if (!current.automatic) return;
  const SaveBackupContext context = inputs_.context(current);
  if (auto problem = SaveBackupSettings::folderProblem(context.folder, inputs_.dataRoot,
                                                       SaveBackupSettings::homeFolder())) {
    throw OmbrelError(*problem);
  }
  const SaveEnvironments::Plan plan = SaveEnvironments::plan({.bottles = inputs_.bottles,
                                                              .dataRoot = inputs_.dataRoot,
                                                              .folder = context.folder,
                                                              .only = target.bottle});
  // There is no accepted list here, unlike when the app is removed: one uncovered folder or too
  // little room is enough to refuse. The checks come before begin, so a refusal leaves no mark
  // behind.
  if (!plan.uncovered.empty() || !plan.fits()) {
    throw OmbrelError(Phrase::joinSentences(gapLines(plan)));
  }
  begin({target});
  const SaveBackupOutcome outcome =
      SaveEnvironments::backUp(plan, context, SaveBackupReason::removingGame, target.title);
  end({target});
  if (!outcome.failed.empty()) throw OmbrelError(firstFailure(outcome));
}

// Works out what a removal would take with it. removalSaves uses it for the sheet and the backup
// uses it again just before the removal, and comparing those two plans is how gapGuard notices
// changes.
LiveSavesCenter::RemovalPlan LiveSavesCenter::removalPlan(bool keepingGames,
                                                          const SaveBackupContext& context) const {
  SaveEnvironments::PlanInputs planned{
      .bottles = inputs_.bottles, .dataRoot = inputs_.dataRoot, .folder = context.folder};
  RemovalPlan made;
  if (keepingGames) {
    // Only the saves that really lie in the engine's home folder go with the app.
    planned.within = inputs_.engineHome;
  } else {
    std::vector<SaveTargets::Unread> unread;
    {
      // Copied under the lock, then scanned without it, as scanning reads the disk. The list is
      // the one removalSaves stored; if that hasn't run, there are no single games here and the
      // plan rests on the environments alone.
      std::scoped_lock held(lock_);
      unread = lastTargets_;
    }
    // Only games whose environment is still there.
    std::erase_if(unread, [](const SaveTargets::Unread& each) {
      std::error_code error;
      return !std::filesystem::is_directory(each.target.prefix, error);
    });
    made.games = SaveDiscovery::scan(SaveTargets::read(unread), context.dataRoot);
    // Adds up the games' own archives, which need room beside the archives of whole environments.
    // The sum stops at the largest value instead of wrapping round to a small one that would seem
    // to fit.
    for (const auto& scan : made.games) {
      for (const auto& location : scan.locations)
        planned.gameBytes = ByteCount::saturatingAdd(planned.gameBytes, location.bytes);
    }
  }
  made.plan = SaveEnvironments::plan(planned);
  return made;
}

// Prepares the removal sheet. The result given to done is what should come back as accepted in
// backUpBeforeRemovingAppAccepting.
void LiveSavesCenter::removalSaves(bool keepingGames, std::function<void(RemovalSaves)> done) {
  std::weak_ptr<LiveSavesCenter> weak = weak_from_this();
  inputs_.main->post([weak, keepingGames, done] {
    const auto self = weak.lock();
    if (!self) return;
    if (self->inputs_.targets) {
      // Stored because the backup before the removal doesn't ask the library again. The library is
      // asked before the lock is taken, so no other thread waits for it.
      std::vector<SaveTargets::Unread> targets = self->inputs_.targets();
      std::scoped_lock held(self->lock_);
      self->lastTargets_ = std::move(targets);
    }
    self->spawn([self, keepingGames, done] {
      const SaveBackupContext context = self->inputs_.context(self->settings());
      const RemovalPlan planned = self->removalPlan(keepingGames, context);
      RemovalSaves saves = removalSavesOf(planned.plan, context.folder, keepingGames);
      self->inputs_.main->post([done, saves = std::move(saves)] {
        if (done) done(saves);
      });
    });
  });
}

// With nothing accepted, any gap stops the removal.
std::optional<std::string> LiveSavesCenter::backUpBeforeRemovingApp(bool keepingGames) {
  return backUpBeforeRemovingAppAccepting(keepingGames, std::nullopt);
}

// Returns the text that stops the removal, or nullopt if it may go on. The automatic setting isn't
// checked: this backup is made even when automatic ones are off. The folder and the gaps are
// checked before the first archive is written, so a refusal at that stage leaves the backups
// folder as it was.
std::optional<std::string> LiveSavesCenter::backUpBeforeRemovingAppAccepting(
    bool keepingGames, const std::optional<RemovalSaves>& accepted) {
  const SaveBackupSettings current = settings();
  const SaveBackupContext context = inputs_.context(current);
  const auto folderProblem = [&] {
    return SaveBackupSettings::folderProblem(context.folder, inputs_.dataRoot,
                                             SaveBackupSettings::homeFolder());
  };
  if (keepingGames) {
    const SaveEnvironments::Plan plan = removalPlan(true, context).plan;
    // Comes before the folder check, so a backups folder with a problem doesn't hold up a removal
    // that has no saves to lose.
    if (plan.scans.empty() && !plan.needsAttention()) return std::nullopt;
    if (auto problem = folderProblem()) return problem;
    if (auto refused = gapGuard(plan, accepted)) return refused;
    const SaveBackupOutcome outcome =
        SaveEnvironments::backUp(plan, context, SaveBackupReason::removingOmbrel);
    Log::info("saves", "backup.before-keep-games",
              {{"written", static_cast<std::int64_t>(outcome.written.size())},
               {"failed", static_cast<std::int64_t>(outcome.failed.size())}});
    // Failures don't stop the removal if the plan didn't fit, the same rule as in failureGuard.
    // There is no check for covered games here, as this branch makes no archives of single games.
    if (outcome.failed.empty() || !plan.fits()) return std::nullopt;
    return Phrase::joinSentences(
        {localized("Couldn’t back up the saves in %@’s own folder, so nothing was removed.", {},
                   {std::string(Brand::name)}),
         firstFailure(outcome)});
  }
  if (auto problem = folderProblem()) return problem;
  const RemovalPlan planned = removalPlan(false, context);
  const SaveEnvironments::Plan& plan = planned.plan;
  if (auto refused = gapGuard(plan, accepted)) return refused;

  // Each game's saves in archives of its own, then, per environment, the saves no game
  // covers, then every environment whole.
  std::vector<SaveTarget> targets;
  // Paths already dealt with, per bottle. If two games in bottle b have p1 and p2, the scan for
  // other saves in b leaves out both. Folders that were left out are listed too, or they would
  // turn up again as saves that belong to no game.
  std::map<std::string, std::vector<std::string>> coveredPaths;
  std::map<std::string, BottleID> environments;
  for (const auto& scan : planned.games) {
    targets.push_back(scan.target);
    environments.emplace(scan.target.bottle.rawValue(), scan.target.bottle);
    auto& paths = coveredPaths[scan.target.bottle.rawValue()];
    for (const auto& location : scan.locations) paths.push_back(location.relativePath);
    for (const auto& location : scan.leftOut) paths.push_back(location.relativePath);
  }
  std::vector<SaveScan> others;
  // Goes over bottles, not games, so two games that share one give a single scan of the rest.
  // Empty scans are dropped and get no archive.
  for (const auto& [raw, bottle] : environments) {
    SaveScan other = SaveDiscovery::environmentScan(
        context.prefix(bottle), bottle, SaveCopy::otherSaves(Bottle(bottle).displayName()),
        coveredPaths[raw], context.dataRoot);
    if (!other.isEmpty()) others.push_back(std::move(other));
  }
  // A changed copy for this run; it isn't saved, so the player's own setting stays as it is.
  SaveBackupSettings always = current;
  always.automatic = true;
  SaveBackupOutcome outcome = SaveBackup::backUpAll(targets, SaveBackupReason::removingOmbrel,
                                                    always, context, others, false);
  // failureGuard needs the bottle of each key, for the games and for the scans of other saves.
  // Without these entries a failed game would stop the removal even though its environment was
  // archived whole.
  for (const auto& scan : planned.games)
    outcome.bottles.insert_or_assign(scan.target.game.rawValue, scan.target.bottle);
  for (const auto& scan : others) {
    if (SaveTargets::isEnvironment(scan.target))
      outcome.bottles.insert_or_assign(scan.target.game.rawValue, scan.target.bottle);
  }
  const SaveBackupOutcome whole =
      SaveEnvironments::backUp(plan, context, SaveBackupReason::removingOmbrel);
  // Both runs are merged before they are judged, because an archive from the second can make up
  // for a failure in the first. If both failed under one key, the later text is kept.
  outcome.written.insert(outcome.written.end(), whole.written.begin(), whole.written.end());
  for (const auto& [key, text] : whole.failed) outcome.failed[key] = text;
  Log::info("saves", "backup.before-remove-ombrel",
            {{"written", static_cast<std::int64_t>(outcome.written.size())},
             {"failed", static_cast<std::int64_t>(outcome.failed.size())},
             {"gaps", plan.needsAttention()}});
  return failureGuard(outcome, plan);
}

// Returns the text that refuses a restore, or nullopt if nothing runs in the bottle. Files
// replaced under a running program could be overwritten by it or read half-way, so the whole
// bottle counts and not just the game. If g1 is to be restored while g2 in the same bottle is
// launching, it is refused, and the text names the title passed in.
std::optional<std::string> SaveRestore::blocker(const Processes::Snapshot& running,
                                                const GameLibrary& library,
                                                const std::set<std::string>& launching,
                                                const BottleID& bottle, const std::string& title) {
  const auto quit = [&] {
    return localized("Quit %@ and anything else in its Windows environment first.", {}, {title});
  };
  if (running.busyBottles.contains(bottle)) return quit();
  for (const auto& program : running.programs) {
    if (program.bottle == bottle) return quit();
  }
  for (const auto& game : library.games()) {
    if (game.bottle != bottle) continue;
    // A game that is still launching may not be among the running ones yet, so both sets are
    // asked.
    if (running.games.contains(game.id.rawValue) || launching.contains(game.id.rawValue)) {
      return quit();
    }
  }
  // A store's client can run in the bottle with no game open, so it is checked by itself.
  if (const auto store = bottle.store(); store && running.clients.contains(*store)) return quit();
  return std::nullopt;
}

// Finds the archive by its path in a fresh listing of the backups folder. A path from an old list
// gives nullopt once the archive is gone or the folder setting points elsewhere.
std::optional<SaveArchive> LiveSavesCenter::listed(const std::filesystem::path& archive) const {
  const SaveBackupContext context = inputs_.context(settings());
  for (auto& each : SaveBackup::archives(context.folder)) {
    if (each.url == archive) return each;
  }
  return std::nullopt;
}

// Only reads: it marks nothing and doesn't check what runs, so restoreSome makes its own checks
// later. A backup that is gone or can't be planned is told through problem, and done gets a
// preview either way.
void LiveSavesCenter::restorePreview(const std::filesystem::path& archivePath,
                                     std::function<void(RestorePreview)> done) {
  std::weak_ptr<LiveSavesCenter> weak = weak_from_this();
  inputs_.main->post([weak, archivePath, done] {
    const auto self = weak.lock();
    if (!self) return;
    // The other games' folders tell which folders they share with this game.
    std::vector<SaveTargets::Unread> unread =
        self->inputs_.targets ? self->inputs_.targets() : std::vector<SaveTargets::Unread>{};
    self->spawn([self, unread, archivePath, done] {
      RestorePreview preview{.archive = archivePath};
      if (const auto archive = self->listed(archivePath)) {
        const SaveBackupContext context = self->inputs_.context(self->settings());
        const auto plan = SaveBackup::restorePlan(
            *archive, context, SaveDiscovery::scan(SaveTargets::read(unread), context.dataRoot));
        preview.problem = plan.problem;
        for (const auto& item : plan.items) {
          // The key is the folder's relative path. restoreFolders gets these keys back, and
          // restoreChecked compares them with the same field, so they must be passed on unchanged.
          RestoreFolder folder{
              .key = item.location.relativePath,
              .place = label(item.location),
              .fromBackup = SaveCopy::files(item.location.files, item.location.bytes),
              .sharedWith = item.sharedWith,
              .include = item.include};
          // Left unset if there is nothing at that place now.
          if (item.current) folder.now = SaveCopy::size(item.current->bytes);
          preview.folders.push_back(std::move(folder));
        }
      } else {
        preview.problem = localized("This backup isn’t in the backups folder anymore.");
      }
      self->inputs_.main->post([done, preview = std::move(preview)] {
        if (done) done(preview);
      });
    });
  });
}

void LiveSavesCenter::restore(const std::filesystem::path& archivePath,
                              std::function<void(Finished)> done) {
  // With no keys, the plan's own choice of folders is used, which isn't the same as an empty set.
  restoreSome(archivePath, std::nullopt, std::move(done));
}

void LiveSavesCenter::restoreFolders(const std::filesystem::path& archivePath,
                                     const std::set<std::string>& keys,
                                     std::function<void(Finished)> done) {
  restoreSome(archivePath, keys, std::move(done));
}

// Three steps: find the archive on a worker, check and mark on the main thread, restore on another
// worker. Refusals at any step reach done on the main thread, with the flag set to true.
void LiveSavesCenter::restoreSome(const std::filesystem::path& archivePath,
                                  const std::optional<std::set<std::string>>& keys,
                                  std::function<void(Finished)> done) {
  // The backup is found off the main thread, then what runs is checked on it, where the
  // process snapshot lives, and only then does the restore start.
  std::weak_ptr<LiveSavesCenter> weak = weak_from_this();
  spawn([weak, archivePath, keys, done] {
    const auto self = weak.lock();
    if (!self) return;
    const std::optional<SaveArchive> archive = self->listed(archivePath);
    if (!archive) {
      const Finished gone{localized("This backup isn’t in the backups folder anymore."), true};
      self->inputs_.main->post([done, gone] {
        if (done) done(gone);
      });
      return;
    }
    self->inputs_.main->post([weak, found = *archive, keys, done] {
      const auto held = weak.lock();
      if (!held) return;
      if (held->inputs_.restoreBlocker) {
        // Asked before anything is marked, so a refusal here has nothing to undo.
        if (auto text = held->inputs_.restoreBlocker(found.manifest.bottle, found.manifest.title)) {
          Log::info("saves", "restore.blocked", {{"bottle", found.manifest.bottle.rawValue()}});
          if (done) done(Finished{std::move(*text), true});
          return;
        }
      }
      // Refused rather than queued behind a backup by hand of the game or of every game, or
      // another restore of the bottle; marked at once, so a game of the bottle that starts
      // from here on waits for it.
      bool busy = false;
      {
        // The check and the marks share one lock, so a backup by hand can't start between them.
        // For game g in bottle b, it is refused if g or "all" is in working_ or b is in
        // restoring_; otherwise g and b are marked, and startByHand then answers "restoring" for
        // g.
        std::scoped_lock marking(held->lock_);
        const std::string& game = found.manifest.game.rawValue;
        busy = held->working_.contains(game) || held->working_.contains(std::string(allGames)) ||
               held->restoring_.contains(found.manifest.bottle.rawValue());
        if (!busy) {
          ++held->working_[game];
          held->restoring_.insert(found.manifest.bottle.rawValue());
          held->changed_.notify_all();
        }
      }
      if (busy) {
        if (done) done(Finished{localized("Wait for the backup to finish, then restore."), true});
        return;
      }
      held->restoreChecked(found, keys, done);
    });
  });
}

// Expects restoreSome to have marked the game and the bottle, and takes both marks away at the
// end. Calling it without them would skip the checks and leave games free to start during the
// restore.
void LiveSavesCenter::restoreChecked(const SaveArchive& found,
                                     const std::optional<std::set<std::string>>& keys,
                                     std::function<void(Finished)> done) {
  std::weak_ptr<LiveSavesCenter> weak = weak_from_this();
  spawn([weak, found, keys, done] {
    const auto self = weak.lock();
    if (!self) return;
    const SaveBackupSettings current = self->settings();
    const SaveBackupContext context = self->inputs_.context(current);
    const SaveArchive* archive = &found;
    Finished finished;
    const std::optional<std::string> bottle = archive->manifest.bottle.rawValue();
    try {
      // The plan is made afresh rather than taken from the preview, as the folders may have
      // changed while the player was choosing.
      auto plan = SaveBackup::restorePlan(*archive, context, {});
      if (keys) {
        // The player's choice replaces the plan's own for every item. Keys that match no folder
        // have no effect, and an empty set turns every item off.
        for (auto& item : plan.items) item.include = keys->contains(item.location.relativePath);
      }
      const auto outcome = SaveBackup::restore(plan, context);
      Log::info("saves", "restored",
                {{"folders", static_cast<std::int64_t>(outcome.restored)},
                 {"safety", outcome.safety.has_value()},
                 {"kept", outcome.keptAt.has_value()}});
      finished = {localized(
          "%@’s saves are back as they were %@.", {},
          {archive->manifest.title, SaveCopy::dayText(archive->manifest.created, context.now(),
                                                      false, self->inputs_.timeZone)})};
      // The success text was set above and is replaced if nothing was put back, since the restore
      // can end without an exception and still have restored no folder.
      if (outcome.restored == 0) {
        finished = {localized("None of the folders you chose are in this backup, so none of "
                              "%@’s saves were put back.",
                              {}, {archive->manifest.title}),
                    true};
      } else if (outcome.keptAt) {
        // The old saves are still on disk, hidden beside the folder: the player must know.
        std::vector<std::string> sentences{
            finished.text,
            SaveCopy::trashRefused(*outcome.keptAt, SaveBackupSettings::homeFolder())};
        sentences.insert(sentences.end(), outcome.trashTold.begin(), outcome.trashTold.end());
        finished = {Phrase::joinSentences(sentences), true};
      }
    } catch (const std::exception& error) {
      const auto* own = dynamic_cast<const OmbrelError*>(&error);
      // Only our own sentences reach the log: a file-system error names the player's paths.
      Log::error("saves", "restore.failed",
                 {{"error", own != nullptr ? std::string(own->what()) : std::string("other")}});
      finished = {
          own != nullptr ? std::string(own->what()) : localized("Couldn’t restore this backup."),
          true};
    }
    // Reached after success and after a caught error alike, since the catch above turns the error
    // into a result. If the mark stayed, a game in this bottle would wait without limit.
    if (bottle) {
      std::scoped_lock held(self->lock_);
      self->restoring_.erase(*bottle);
      self->changed_.notify_all();
    }
    self->markWorking(archive->manifest.game.rawValue, false);
    // Posted after both marks are gone, so a done that starts another restore or a backup isn't
    // refused because of this one.
    self->inputs_.main->post([done, finished] {
      if (done) done(finished);
    });
  });
}

}  // namespace ombrel
