/*
 * Gathers timelines, frame summaries, program stamps and cache counts into one GamePageFacts.
 * GamePageReader::read drives the work: it first settles whether the program changed, because the
 * shader status depends on that, then collects runs and screenshots and hands everything to make.
 * RunHistory::runs walks the timelines from the newest back, takes each run's span from playSpan
 * and pairs it with a frame summary. The stamps store is the one thing written, and only when the
 * input asks for it.
 */
#include "compat/game_page_facts.h"

#include <algorithm>

#include "compat/program_stamps.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {

// Searches in stored order, so the first of two phases with the same name counts.
std::optional<std::int64_t> firstPhase(const Timeline::Record& record, std::string_view name) {
  for (const auto& phase : record.phases) {
    if (phase.name == name) return phase.t;
  }
  return std::nullopt;
}

// Phase times count milliseconds from the record's start: 90,500 is 90.5 seconds after it.
Date at(const Timeline::Record& record, std::int64_t milliseconds) {
  return record.started.adding(static_cast<double>(milliseconds) / 1000.0);
}

// The newest timeline files, oldest first.
std::vector<fs::path> timelineFiles(const fs::path& folder) {
  std::vector<fs::path> files = Timeline::files(folder);
  // Sizes are unsigned, so the comparison guards the subtraction from wrapping. With 60 files the
  // first 10 are dropped; with 50 or fewer, none.
  const std::size_t skip =
      files.size() > RunHistory::timelineLimit ? files.size() - RunHistory::timelineLimit : 0;
  files.erase(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(skip));
  return files;
}

}  // namespace

std::vector<std::string> GamePageInput::exesOf(const Game& game) {
  std::vector<std::string> exes = game.processNames;
  // The comparison is exact, so a main program differing only in case is added too;
  // FrameSummary::match later folds such pairs into one name.
  if (game.mainExe && std::find(exes.begin(), exes.end(), *game.mainExe) == exes.end()) {
    exes.push_back(*game.mainExe);
  }
  return exes;
}

ShaderStatus ShaderStatus::from(const std::optional<OwnPipelineCache::Summary>& summary,
                                bool programChanged) {
  if (!summary) return nothingSaved();
  // With nothing learned there is no target to measure against, so any ready pipelines count as
  // fully ready. With neither, the status stays nothingSaved even for a changed program.
  if (summary->learned < 1) {
    if (summary->ready < 1) return nothingSaved();
    return programChanged ? updated() : ready(summary->ready);
  }
  if (programChanged) return updated();
  // Ready may exceed learned, hence the >=. Past this line at least one is left: 10 learned and 7
  // ready gives 3.
  if (summary->ready >= summary->learned) return ready(summary->ready);
  return gettingReady(summary->learned - summary->ready);
}

double LastRun::duration() const { return std::max(0.0, ended.secondsSince(started)); }

GamePageFacts GamePageFacts::make(std::string gameID, std::optional<ShaderStatus> shaders,
                                  std::optional<LastRun> lastRun,
                                  std::optional<std::vector<LastRun>> history,
                                  std::vector<GamePageScreenshot> screenshots,
                                  std::optional<std::int64_t> screenshotCount) {
  GamePageFacts facts;
  facts.gameID = std::move(gameID);
  facts.shaders = shaders;
  facts.lastRun = lastRun;
  // Only an absent history falls back to the last run; one that was given but is empty stays
  // empty.
  facts.history = history ? std::move(*history)
                          : (lastRun ? std::vector<LastRun>{*lastRun} : std::vector<LastRun>());
  // Counted before the move below empties the vector. 60 shown with a total of 0 gives 60; with a
  // total of 200, 200.
  const auto shown = static_cast<std::int64_t>(screenshots.size());
  facts.screenshotCount = std::max(screenshotCount.value_or(shown), shown);
  facts.screenshots = std::move(screenshots);
  return facts;
}

namespace RunHistory {

std::optional<std::pair<Date, Date>> playSpan(const Timeline::Record& record,
                                              std::optional<Date> lastSeen) {
  using Outcome = Timeline::Outcome;
  // Launches with these first four outcomes have no span, even if a process phase was recorded.
  switch (record.result) {
    case Outcome::closedAtStart:
    case Outcome::didntStart:
    case Outcome::failed:
    case Outcome::cancelled:
      return std::nullopt;
    case Outcome::open:
    case Outcome::played:
    case Outcome::stopped:
      break;
  }
  const auto process = firstPhase(record, Timeline::phaseName(Timeline::Step::gameProcess));
  if (!process) return std::nullopt;
  const Date start = at(record, *process);
  Date end;
  // A recorded exit wins over the last sighting. Without one, a sighting 5 hours after the start
  // ends the run there, while one 7 hours after it gives no span.
  if (const auto exited = firstPhase(record, Timeline::phaseName(Timeline::Step::gameExited))) {
    end = at(record, *exited);
  } else if (lastSeen && *lastSeen > start && lastSeen->secondsSince(start) <= openRunLimit) {
    end = *lastSeen;
  } else {
    return std::nullopt;
  }
  // Drops an exit at or before the process start, so a returned span is longer than zero.
  if (!(end > start)) return std::nullopt;
  return std::pair{start, end};
}

std::vector<LastRun> runs(std::string_view gameID, const std::vector<std::string>& exes,
                          std::optional<Date> lastSeen, const fs::path& timelines,
                          const fs::path& frames, std::int64_t limit,
                          const FrameSummaries& summaries) {
  std::vector<LastRun> result;
  if (limit < 1) return result;
  const auto files = timelineFiles(timelines);
  std::optional<Date> newestUnfinished;
  std::optional<std::vector<FrameSummary>> loaded;

  // Newest first, so the result has that order and the limit keeps the latest runs.
  for (auto file = files.rbegin(); file != files.rend(); ++file) {
    const auto record = Timeline::read(*file);
    if (!record || record->game != gameID) continue;
    // The last sighting can close a run only until the first one is accepted. Older records
    // without an exit then get no end and are passed over.
    const auto span = playSpan(*record, result.empty() ? lastSeen : std::nullopt);
    if (!span) {
      // Launches without a span matter only while no run is accepted: their exit, or else their
      // process start, still shows that the timelines cover that time.
      if (!result.empty()) continue;
      auto phase = firstPhase(*record, Timeline::phaseName(Timeline::Step::gameExited));
      if (!phase) phase = firstPhase(*record, Timeline::phaseName(Timeline::Step::gameProcess));
      if (phase) {
        const Date time = at(*record, *phase);
        newestUnfinished = newestUnfinished ? std::max(*newestUnfinished, time) : time;
      }
      continue;
    }
    if (result.empty()) {
      const Date newestEnd =
          newestUnfinished ? std::max(span->second, *newestUnfinished) : span->second;
      // If the newest recorded time is 12:00, a sighting at 12:05 is accepted, but one at 12:20
      // returns no runs at all, so an older run isn't presented as the last.
      if (lastSeen && lastSeen->secondsSince(newestEnd) > unrecordedPlay) return {};
    }
    // Read once, and only after a run is accepted, so a game without runs costs no summary reads.
    if (!loaded) loaded = summaries.recent(frames, summaryLimit);
    std::vector<FrameSummary> remaining;
    for (const auto& summary : *loaded) {
      // The slack can make the windows of neighbouring runs overlap, so a summary already given to
      // a newer run is kept from older ones.
      const bool attached = std::any_of(result.begin(), result.end(), [&](const LastRun& run) {
        return run.frames && *run.frames == summary;
      });
      if (!attached) remaining.push_back(summary);
    }
    // The window opens at the launch's start, not at the process phase that starts the span.
    const auto picked =
        FrameSummary::match(remaining, exes, record->started, span->second, summarySlack);
    // The record's engine is used only when engineUsed is absent; an empty name becomes none.
    const std::string engine = record->engineUsed ? *record->engineUsed : record->engine;
    result.push_back(LastRun{span->first, span->second, picked,
                             engine.empty() ? std::nullopt : std::optional<std::string>(engine)});
    if (static_cast<std::int64_t>(result.size()) >= limit) break;
  }
  return result;
}

std::optional<LastRun> lastRun(std::string_view gameID, const std::vector<std::string>& exes,
                               std::optional<Date> lastSeen, const fs::path& timelines,
                               const fs::path& frames, const FrameSummaries& summaries) {
  auto found = runs(gameID, exes, lastSeen, timelines, frames, 1, summaries);
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::optional<std::vector<std::optional<double>>> frameRates(const std::vector<LastRun>& runs) {
  std::vector<std::optional<double>> rates;
  std::size_t measured = 0;
  // Runs come newest first, so walking back puts the oldest first. Unmeasured runs keep their
  // place as none.
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    if (run->frames && run->frames->hasFrameRate()) {
      rates.push_back(run->frames->averageFPS);
      ++measured;
    } else {
      rates.push_back(std::nullopt);
    }
  }
  if (measured < 3) return std::nullopt;
  return rates;
}

bool hasHistory(const std::vector<LastRun>& runs) { return runs.size() >= 2; }

}  // namespace RunHistory

namespace GamePageReader {

GamePageFacts read(const GamePageInput& input, const fs::path& timelines, const fs::path& frames,
                   const JSONStore& stamps, const Sources& sources) {
  bool programChanged = false;
  if (input.program) {
    if (input.recordProgram) {
      if (const auto stamp = ProgramStamps::stamp(*input.program)) {
        // The lock is held only while remembering and is released before the comparison below.
        std::scoped_lock held(ProgramStamps::lock());
        ProgramStamps::remember(*stamp, input.gameID, stamps);
      }
    }
    programChanged = ProgramStamps::changed(input.gameID, *input.program, stamps);
  }

  std::optional<ShaderStatus> shaders;
  // Without a cache folder the status stays absent, which is distinct from nothingSaved.
  if (input.cacheRoot) {
    shaders = ShaderStatus::from(OwnPipelineCache::summary(*input.cacheRoot / "pipelines"),
                                 programChanged);
  }

  auto history = RunHistory::runs(input.gameID, input.exes, input.lastSeen, timelines, frames,
                                  historyLimit, sources.frames);
  std::optional<LastRun> last;
  if (!history.empty()) last = history.front();

  std::vector<GamePageScreenshot> shots;
  std::int64_t total = 0;
  if (input.screenshots) {
    auto listing = sources.screenshots.list(*input.screenshots, screenshotLimit);
    shots = std::move(listing.shots);
    total = listing.total;
  }
  return GamePageFacts::make(input.gameID, shaders, last, std::move(history), std::move(shots),
                             total);
}

bool ownsCache(const fs::path& cache, const Game& game, const std::vector<Game>& library,
               const std::function<bool(std::string_view)>& hasPlayed) {
  if (ShaderCache::differsFromBottleCache(cache, game)) return true;
  for (const auto& other : library) {
    // Passes over the game itself and games of other bottles, which don't share this folder.
    if (other.id == game.id || !(other.bottle == game.bottle)) continue;
    // Without a callback no other game counts as played, so the shared folder is taken as the
    // game's own.
    if (hasPlayed && hasPlayed(other.id.rawValue)) return false;
  }
  return true;
}

}  // namespace GamePageReader

}  // namespace ombrel
