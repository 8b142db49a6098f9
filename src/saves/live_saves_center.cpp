#include "saves/live_saves_center.h"

#include <algorithm>

#include "base/brand.h"
#include "base/error.h"
#include "base/log.h"
#include "core/localizer.h"
#include "core/paths.h"
#include "platform/continuous_clock.h"
#include "saves/save_archive.h"
#include "saves/save_discovery.h"

namespace ombrel {

namespace {

constexpr auto playWaitForBackup = std::chrono::seconds(10);
constexpr auto playPoll = std::chrono::milliseconds(200);

std::string firstFailure(const SaveBackupOutcome& outcome) {
  // Keyed by game id; the texts in ascending order, as the removal guards show them.
  std::vector<std::string> texts;
  for (const auto& [game, text] : outcome.failed) texts.push_back(text);
  std::sort(texts.begin(), texts.end());
  return texts.empty() ? std::string() : texts.front();
}

std::optional<std::string> leftOutText(const SaveBackupOutcome& outcome) {
  if (outcome.leftOut.empty()) return std::nullopt;
  std::vector<std::string> titles;
  for (const auto& [game, locations] : outcome.leftOut) {
    const auto title = outcome.titles.find(game);
    titles.push_back(title != outcome.titles.end() ? title->second : game);
  }
  std::sort(titles.begin(), titles.end());
  return localized("Some of %@’s save folders are too big or hold too many files for a backup, "
                   "so they were left out.",
                   {}, {titles.front()});
}

}  // namespace

std::shared_ptr<LiveSavesCenter> LiveSavesCenter::make(Inputs inputs) {
  if (inputs.settingsFile.empty()) inputs.settingsFile = Paths::savesFile();
  if (inputs.dataRoot.empty()) inputs.dataRoot = Paths::dataRoot();
  return std::shared_ptr<LiveSavesCenter>(new LiveSavesCenter(std::move(inputs)));
}

LiveSavesCenter::LiveSavesCenter(Inputs inputs) : inputs_(std::move(inputs)) {}

LiveSavesCenter::~LiveSavesCenter() { finishWork(); }

void LiveSavesCenter::finishWork() {
  std::vector<std::jthread> workers;
  {
    std::scoped_lock held(lock_);
    workers.swap(workers_);
  }
  for (auto& worker : workers) {
    // A worker that holds the last reference ends the centre on its own thread.
    if (worker.get_id() == std::this_thread::get_id()) {
      worker.detach();
    } else if (worker.joinable()) {
      worker.join();
    }
  }
}

SaveBackupSettings LiveSavesCenter::settings() const {
  return SaveBackupSettings::load(inputs_.settingsFile);
}

void LiveSavesCenter::spawn(std::function<void()> work) {
  std::scoped_lock held(lock_);
  // Ended workers are joined as new ones start, so the list stays short.
  std::erase_if(workers_, [](std::jthread& worker) { return !worker.joinable(); });
  workers_.emplace_back([work = std::move(work)] { work(); });
}

void LiveSavesCenter::begin(const std::vector<SaveTarget>& targets) {
  std::scoped_lock held(lock_);
  for (const auto& target : targets) ++backingUp_[target.bottle.rawValue()];
  changed_.notify_all();
}

void LiveSavesCenter::end(const std::vector<SaveTarget>& targets) {
  std::scoped_lock held(lock_);
  for (const auto& target : targets) {
    const auto found = backingUp_.find(target.bottle.rawValue());
    if (found != backingUp_.end() && --found->second <= 0) backingUp_.erase(found);
  }
  changed_.notify_all();
}

void LiveSavesCenter::setNote(std::optional<std::string> note) {
  std::scoped_lock held(lock_);
  note_ = std::move(note);
}

std::optional<std::string> LiveSavesCenter::note() const {
  std::scoped_lock held(lock_);
  return note_;
}

std::optional<std::string> LiveSavesCenter::setBackupsFolder(const std::filesystem::path& folder) {
  if (auto problem = SaveBackupSettings::folderProblem(folder, inputs_.dataRoot,
                                                       SaveBackupSettings::homeFolder())) {
    return problem;
  }
  SaveBackupSettings changed = settings();
  changed.folder = folder.lexically_normal().string();
  try {
    changed.save(inputs_.settingsFile);
  } catch (const std::exception&) {
    return localized("Couldn’t save the backup settings. Check that you can write to %@’s own "
                     "folder, then try again.",
                     {}, {Brand::name});
  }
  return std::nullopt;
}

std::optional<std::string> LiveSavesCenter::setAutomaticBackups(bool on) {
  SaveBackupSettings changed = settings();
  changed.automatic = on;
  try {
    changed.save(inputs_.settingsFile);
  } catch (const std::exception&) {
    return localized("Couldn’t save the backup settings. Check that you can write to %@’s own "
                     "folder, then try again.",
                     {}, {Brand::name});
  }
  return std::nullopt;
}

void LiveSavesCenter::backUpAutomatically(SaveBackupReason reason) {
  // The targets come from the library on the main thread; the backup runs on a worker that
  // nothing waits for.
  std::weak_ptr<LiveSavesCenter> weak = weak_from_this();
  inputs_.main->post([weak, reason] {
    const auto self = weak.lock();
    if (!self || !self->inputs_.targets) return;
    std::vector<SaveTarget> targets = self->inputs_.targets();
    self->begin(targets);
    self->spawn([self, reason, targets] {
      const SaveBackupSettings settings = self->settings();
      SaveBackupOutcome outcome;
      try {
        outcome = SaveBackup::backUpAll(targets, reason, settings, self->inputs_.context(settings));
      } catch (const std::exception& error) {
        outcome.failed["*"] = error.what();
      }
      self->end(targets);
      Log::info("saves", "backup.automatic",
                {{"reason", rawValue(reason)},
                 {"written", static_cast<std::int64_t>(outcome.written.size())},
                 {"unchanged", static_cast<std::int64_t>(outcome.unchanged.size())},
                 {"failed", static_cast<std::int64_t>(outcome.failed.size())},
                 {"pruned", static_cast<std::int64_t>(outcome.pruned.size())}});
      if (!outcome.failed.empty()) {
        Log::error("saves", "backup.automatic.late-or-failed",
                   {{"reason", rawValue(reason)},
                    {"failed", static_cast<std::int64_t>(outcome.failed.size())}});
        self->setNote(firstFailure(outcome));
      } else if (auto text = leftOutText(outcome)) {
        self->setNote(std::move(text));
      }
    });
  });
}

void LiveSavesCenter::waitBeforePlay(const BottleID& bottle, const ProgressCallback& report,
                                     std::stop_token stop) {
  Clock& clock = inputs_.clock != nullptr ? *inputs_.clock : ContinuousTimerClock::live();
  const auto started = clock.now();
  bool told = false;
  while (!stop.stop_requested()) {
    bool restoring = false, backingUp = false;
    {
      std::scoped_lock held(lock_);
      restoring = restoring_.contains(bottle.rawValue());
      backingUp = backingUp_.contains(bottle.rawValue());
    }
    // A restore is waited for to its end; a backup for at most ten seconds.
    if (!restoring && (!backingUp || clock.now() - started >= playWaitForBackup)) {
      if (told) Log::info("saves", "play.waits", {{"bottle", bottle.rawValue()}});
      return;
    }
    if (report && !told) {
      report(localized(restoring ? "Restoring saves" : "Backing up saves"), std::nullopt);
    }
    told = true;
    clock.sleep(playPoll, stop);
  }
}

void LiveSavesCenter::backUpBeforeRemovingGame(const Removal::SaveTarget& target) {
  const SaveBackupSettings current = settings();
  if (!current.automatic) return;
  begin({target});
  SaveBackupOutcome outcome;
  try {
    outcome = SaveBackup::backUpAll({target}, SaveBackupReason::removingGame, current,
                                    inputs_.context(current));
  } catch (...) {
    end({target});
    throw;
  }
  end({target});
  if (!outcome.failed.empty()) throw OmbrelError(firstFailure(outcome));
  if (auto text = leftOutText(outcome)) setNote(std::move(text));
}

void LiveSavesCenter::backUpNow(std::optional<GameID> game, std::function<void(Finished)> done) {
  std::weak_ptr<LiveSavesCenter> weak = weak_from_this();
  inputs_.main->post([weak, game, done] {
    const auto self = weak.lock();
    if (!self) return;
    std::vector<SaveTarget> targets = self->inputs_.targets ? self->inputs_.targets()
                                                            : std::vector<SaveTarget>{};
    if (game) {
      std::erase_if(targets, [&](const SaveTarget& target) { return target.game != *game; });
    }
    self->begin(targets);
    self->spawn([self, targets, done] {
      const SaveBackupSettings settings = self->settings();
      SaveBackupOutcome outcome;
      try {
        outcome = SaveBackup::backUpAll(targets, SaveBackupReason::manual, settings,
                                        self->inputs_.context(settings));
      } catch (const std::exception& error) {
        outcome.failed["*"] = error.what();
      }
      self->end(targets);
      Log::info("saves", "backup.manual",
                {{"written", static_cast<std::int64_t>(outcome.written.size())},
                 {"failed", static_cast<std::int64_t>(outcome.failed.size())}});
      Finished finished;
      if (!outcome.failed.empty()) {
        finished = {firstFailure(outcome), true};
      } else if (outcome.written.empty()) {
        finished = {localized("No saves were found to back up.")};
      } else if (outcome.written.size() == 1) {
        finished = {localized("%@’s saves are backed up.", {}, {outcome.written[0].manifest.title})};
      } else {
        finished = {localized("The saves of %@ games are backed up.", {},
                              {std::to_string(outcome.written.size())})};
      }
      self->inputs_.main->post([done, finished] {
        if (done) done(finished);
      });
    });
  });
}

std::vector<SavesCenter::Backup> LiveSavesCenter::backups() {
  const SaveBackupSettings current = settings();
  std::vector<Backup> rows;
  for (const auto& archive : SaveBackup::archives(inputs_.context(current).folder)) {
    rows.push_back(Backup{.archive = archive.url,
                          .game = archive.manifest.game,
                          .title = archive.manifest.title,
                          .created = archive.manifest.created,
                          .reason = label(archive.manifest.reason),
                          .bytes = archive.bytes,
                          .wholeEnvironment = archive.manifest.wholeEnvironment.value_or(false)});
  }
  return rows;
}

void LiveSavesCenter::restore(const std::filesystem::path& archivePath,
                              std::function<void(Finished)> done) {
  std::weak_ptr<LiveSavesCenter> weak = weak_from_this();
  spawn([weak, archivePath, done] {
    const auto self = weak.lock();
    if (!self) return;
    const SaveBackupSettings current = self->settings();
    const SaveBackupContext context = self->inputs_.context(current);
    Finished finished;
    std::optional<std::string> bottle;
    try {
      const auto listed = SaveBackup::archives(context.folder);
      const auto archive = std::find_if(listed.begin(), listed.end(), [&](const SaveArchive& each) {
        return each.url == archivePath;
      });
      if (archive == listed.end()) {
        throw OmbrelError(localized("This backup isn’t in the backups folder anymore."));
      }
      bottle = archive->manifest.bottle.rawValue();
      {
        std::scoped_lock held(self->lock_);
        if (self->restoring_.contains(*bottle)) {
          throw OmbrelError(localized("Wait for the restore to finish, then try again."));
        }
        self->restoring_.insert(*bottle);
        self->changed_.notify_all();
      }
      const auto plan = SaveBackup::restorePlan(*archive, context, {});
      const auto outcome = SaveBackup::restore(plan, context);
      Log::info("saves", "restored",
                {{"folders", static_cast<std::int64_t>(outcome.restored)},
                 {"safety", outcome.safety.has_value()}});
      finished = {localized("%@’s saves are back as they were in this backup.", {},
                            {archive->manifest.title})};
    } catch (const std::exception& error) {
      const auto* own = dynamic_cast<const OmbrelError*>(&error);
      // Only our own sentences reach the log: a file-system error names the player's paths.
      Log::error("saves", "restore.failed",
                 {{"error", own != nullptr ? std::string(own->what()) : std::string("other")}});
      finished = {own != nullptr ? std::string(own->what())
                                 : localized("Couldn’t restore this backup."),
                  true};
    }
    if (bottle) {
      std::scoped_lock held(self->lock_);
      self->restoring_.erase(*bottle);
      self->changed_.notify_all();
    }
    self->inputs_.main->post([done, finished] {
      if (done) done(finished);
    });
  });
}

}  // namespace ombrel
