/*
 * Runs the helper program that prepares a game's shaders, follows its log for progress and ends it
 * on cancel, skip or time limit. warmUp starts the process and polls it; each poll feeds new log
 * lines to WarmUpProgress, whose title and fraction go to the caller's progress callback.
 * Background runs are also registered with BackgroundWarmUps, through which they can be asked to
 * stop. Once the helper has ended, the request's clean-up gets the folder names noted before the
 * launch and a time window around the run.
 */
#include "stores/shader_warm_up.h"

#include <sys/resource.h>
#include <unicode/numberformatter.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/json_read.h"
#include "base/log.h"
#include "base/log_tail.h"
#include "base/own_folders.h"
#include "base/paths.h"
#include "base/shell.h"
#include "core/app_bundle.h"
#include "launch/launch_control.h"
#include "launch/timeline.h"
#include "platform/monotonic_clocks.h"
#include "stores/background_warm_ups.h"

namespace ombrel::StoreClient {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// An empty locale means ICU's default one. With English grouping 12345 becomes "12,345"; if ICU
// fails at formatting or at conversion, the plain digits are returned.
std::string grouped(std::int64_t number, const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
  auto formatted = icu::number::NumberFormatter::withLocale(where)
                       .grouping(UNUM_GROUPING_AUTO)
                       .formatInt(number, status);
  std::string text;
  if (U_SUCCESS(status)) formatted.toString(status).toUTF8String(text);
  return U_SUCCESS(status) ? text : std::to_string(number);
}

// An unset phase equals no string, so nothing is counted before the first phase line.
bool counting(const std::optional<std::string>& phase) {
  return phase == "warming" || phase == "preparing";
}

// The integer part of a JSON number; 0 for a negative one, for one beyond the 64-bit range and
// for anything that is no number.
std::int64_t targetCount(const json& value) {
  // The unsigned test has to come first: the JSON library also calls unsigned numbers integers,
  // and a value above INT64_MAX read as signed would turn negative.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    return number <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(number) : 0;
  }
  if (value.is_number_integer()) return std::max<std::int64_t>(value.get<std::int64_t>(), 0);
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // 2^63 is the first double past the range.
    return number > 0 && number < 9223372036854775808.0 ? static_cast<std::int64_t>(number) : 0;
  }
  return 0;
}

// The file type is checked as well because directories usually carry the execute permission too.
bool isExecutableFile(const fs::path& file) {
  std::error_code error;
  return fs::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
}

}  // namespace

// Lines other than JSON objects with a string under "graphics" are ignored. A "warming" line with
// target 200 followed by a "pipelines" line with 3 items gives 3 of 200. Pipelines are added only
// while warming or preparing, so those listed during verifying leave the count alone.
void WarmUpProgress::consume(std::string_view line) {
  if (!line.starts_with("{")) return;
  const std::optional<json> parsed = JSONRead::object(line);
  if (!parsed || parsed->empty()) return;
  const json& value = *parsed;
  auto graphics = value.find("graphics");
  if (graphics == value.end() || !graphics->is_string()) return;
  const std::string kind = graphics->get<std::string>();
  if (kind == "warming" || kind == "preparing" || kind == "verifying") {
    phase = kind;
    // A new phase starts its counts afresh. A target of 0 stands for an unknown total, which title
    // and fraction both leave out.
    target = 0;
    if (auto t = value.find("target"); t != value.end()) target = targetCount(*t);
    done = 0;
  } else if (kind == "pipelines" && counting(phase)) {
    auto items = value.find("items");
    if (items != value.end() && items->is_array()) done += static_cast<std::int64_t>(items->size());
  }
}

std::string WarmUpProgress::title(const std::string& locale) const {
  auto suffix = [&] {
    if (target < 1) return std::string();
    // The count is capped, so 210 done with a target of 200 reads "200 of 200".
    return ", " + grouped(std::min(done, target), locale) + " of " + grouped(target, locale);
  };
  if (phase == "warming") return "Preparing shaders after an update" + suffix();
  if (phase == "preparing") return std::string(firstWarmUpTitle) + suffix();
  if (phase == "verifying") return "Checking the prepared shaders";
  return std::string(firstWarmUpTitle);
}

// 50 done of 200 gives 0.25. No value means the share is unknown, either for want of a target or
// because the phase doesn't count.
std::optional<double> WarmUpProgress::fraction() const {
  if (target <= 0 || !counting(phase)) return std::nullopt;
  return std::min(1.0, static_cast<double>(done) / static_cast<double>(target));
}

Clock::Duration WarmUpRequest::continuousTime() {
  return ContinuousClock::now().time_since_epoch();
}

void WarmUpRequest::startArchiverCleanUp(const std::set<std::string>& before,
                                         MetalArchiverLeftovers::Window window) {
  // Where to look is taken now, so the clean-up acts on this run's places whatever changes
  // meanwhile.
  std::optional<fs::path> root = MetalArchiverLeftovers::archiverRoot();
  if (!root) return;
  fs::path record = MetalArchiverLeftovers::recordFile();
  try {
    // The thread is detached and can outlive both the request and the caller, so it owns copies of
    // everything it uses. Starting a thread can throw, hence the try around it.
    std::thread([before, window, root = std::move(root), record = std::move(record)] {
      ::setpriority(PRIO_PROCESS, 0, 10);  // this thread only, on Linux
      cleanUpArchiverFolders(before, window, root, record);
    }).detach();
  } catch (const std::exception&) {
    // No thread to be had: the next run's clean-up notes these folders too.
  }
}

void cleanUpArchiverFolders(const std::set<std::string>& before,
                            MetalArchiverLeftovers::Window window,
                            const std::optional<fs::path>& root, const fs::path& record,
                            Clock::Duration wait, std::stop_token stop, Clock& clock) {
  try {
    // Noted before the wait, so the record already exists if the app quits during it. The time
    // passed to removeStale is read after the wait.
    MetalArchiverLeftovers::remember(before, window, root, record);
    clock.sleep(wait, stop);
    MetalArchiverLeftovers::removeStale(root, record, MetalArchiverLeftovers::Clock::now());
  } catch (const std::exception&) {
    // Whatever is left stays noted for a later clean-up.
  }
}

// Outside an app bundle the path is empty; warmUp then finds no executable and reports
// nothingToDo.
fs::path pipelineHelper() {
  auto contents = AppBundle::contentsFolder();
  return contents ? *contents / "Helpers" / "zu2-vurazovo" : fs::path();
}

// Blocks until the helper has ended. The early returns before the launch leave the control's
// warming-up state untouched and don't call cleanUp.
WarmUpResult warmUp(const WarmUpRequest& request, std::stop_token stop, Clock& clock) {
  using Kind = WarmUpResult::Kind;
  if (!isExecutableFile(request.helper)) return WarmUpResult::of(Kind::nothingToDo);
  std::error_code error;
  // Tested before the home folder is made, so a root without cached pipelines stays as it was.
  if (!fs::exists(request.root / "cache/pipelines", error))
    return WarmUpResult::of(Kind::nothingToDo);
  if (request.control != nullptr && request.control->wasSkipped())
    return WarmUpResult::of(Kind::skipped);
  const fs::path home = request.root / "home";
  // Made as the app's own: a link in place of the game's folder is refused, nothing made there.
  (void)Paths::ownFolder(home, OwnFile::Create::yes, error);

  std::vector<std::string> arguments{request.root.string()};
  auto report = [&](const std::string& title, std::optional<double> fraction) {
    if (request.progress) request.progress(title, fraction);
  };
  report(std::string(firstWarmUpTitle), std::nullopt);

  const std::string rootName = request.root.filename().string();
  std::optional<LogTail> tail;
  // Without a log file the helper still runs, but no counts are read and only the first title is
  // reported.
  if (auto file = Shell::logFile(request.log)) tail.emplace(*file);
  // Has to be taken before the launch; afterwards the helper's own folders would pass for older
  // ones.
  const std::set<std::string> archiverBefore =
      MetalArchiverLeftovers::folderNames(MetalArchiverLeftovers::archiverRoot());
  const auto windowStart = MetalArchiverLeftovers::Clock::now() - archiverWindowMargin;
  std::optional<Process> helper;
  try {
    helper = Shell::launch(
        request.helper,
        {.arguments = arguments,
         .environment = EnvironmentMap{{"PATH", "/usr/bin:/bin"}, {"HOME", home.string()}}},
        request.log,
        {.label = "Preparing shaders",
         .append = true,
         .qos = request.background ? std::optional<QualityOfService>(QualityOfService::background)
                                   : Shell::noQualityOfService});
  } catch (const std::exception& failure) {
    Log::error("launch", "warmup.failed",
               {{"root", rootName}, {"error", std::string(failure.what())}});
    // Nothing has been registered or switched on yet, so there is nothing to undo here.
    return WarmUpResult::of(Kind::failed);
  }
  const UUID id = UUID::random();
  // From here on there is no return before the end, where finish and setWarmingUp(false) undo
  // these two steps. A new early return would leave the run registered and the control showing a
  // warm-up.
  if (request.background)
    BackgroundWarmUps::registerRun(id, helper->pid(), request.helper, archiverBefore);
  if (request.control != nullptr) request.control->setWarmingUp(true);

  const auto deadline = clock.now() + request.limit;
  const auto elapsed = request.elapsed ? request.elapsed : WarmUpRequest::continuousTime;
  const Clock::Duration started = elapsed();
  auto lastReport = started;
  WarmUpProgress progress;
  WarmUpProgress shown;
  std::optional<Kind> reason;
  auto readLines = [&] {
    if (!tail) return;
    for (const auto& line : tail->readNewLines()) progress.consume(line);
  };
  while (helper->isRunning()) {
    // The order sets which reason is reported when several hold at once: cancel before skip, skip
    // before the time limit.
    if (stop.stop_requested() || (request.background && BackgroundWarmUps::stopRequested(id))) {
      reason = Kind::cancelled;
    } else if (request.control != nullptr && request.control->wasSkipped()) {
      reason = Kind::skipped;
    } else if (clock.now() >= deadline) {
      reason = Kind::timedOut;
    }
    if (reason) {
      Shell::stop(*helper, warmUpStopGrace);
      break;
    }
    readLines();
    if (progress.title() != shown.title()) {
      const Clock::Duration now = elapsed();
      // Counts within one phase are spaced by the report interval, while a change of phase is
      // shown at once. Since shown moves on only with a report, a count held back now is still
      // seen as new at a later poll.
      const bool tooSoon = now - lastReport < warmUpReportInterval && progress.phase == shown.phase;
      if (!tooSoon) {
        lastReport = now;
        report(progress.title(), progress.fraction());
        shown = progress;
      }
    }
    clock.sleep(warmUpPoll, stop);
  }
  // Picks up lines written between the last poll and the helper's end, and reports the final state
  // without regard to the interval.
  readLines();
  if (progress.title() != shown.title()) report(progress.title(), progress.fraction());

  const auto duration =
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed() - started).count();
  WarmUpResult result;
  // A reason exists only if the loop stopped the helper. One that ended by itself counts as
  // finished, even if a stop was requested after the last check.
  if (reason) {
    result = WarmUpResult::of(*reason);
  } else {
    auto status = helper->exitStatus();
    result = WarmUpResult::finished(status ? status->rawValue() : 0);
  }
  switch (result.kind) {
    case Kind::finished:
      // A nonzero exit is still a finished run, recorded with its code. Skipped and timed-out runs
      // are recorded without one, and cancelled runs not at all.
      if (request.timeline != nullptr) request.timeline->recordWarmUp(duration, result.exit);
      if (result.exit != 0)
        Log::info("launch", "warmup.failed", {{"root", rootName}, {"exit", result.exit}});
      break;
    case Kind::skipped:
    case Kind::timedOut:
      if (request.timeline != nullptr) request.timeline->recordWarmUp(duration, std::nullopt);
      Log::info("launch", "warmup.stopped",
                {{"root", rootName}, {"why", result.kind == Kind::skipped ? "skip" : "limit"}});
      break;
    default:
      break;
  }
  if (request.control != nullptr) request.control->setWarmingUp(false);
  if (request.background) BackgroundWarmUps::finish(id);
  const auto windowEnd = MetalArchiverLeftovers::Clock::now() + archiverWindowMargin;
  // A wall clock set back during the run still gives a window that holds the run.
  if (request.cleanUp) {
    // Reached for cancelled, skipped and timed-out runs too, since a stopped helper can also have
    // left folders behind.
    request.cleanUp(archiverBefore,
                    {std::min(windowStart, windowEnd), std::max(windowStart, windowEnd)});
  }
  return result;
}

}  // namespace ombrel::StoreClient
