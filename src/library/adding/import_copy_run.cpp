/*
 * Runs one blocking copy and, beside it, a thread that turns shrinking free space into progress
 * reports. copyRun() ties both to one stop source, so the caller's stop or a listener that throws
 * ends the copier, and the copier's end stops the reports. copyChild() picks the copier and runs
 * it on the calling thread. The progress thread works on references to locals of copyRun(), which
 * is why it is joined before copyRun() returns or throws.
 */
#include "library/adding/import_copy_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "base/error.h"
#include "base/shell.h"
#include "platform/monotonic_clocks.h"

namespace ombrel::ImportSources {

namespace {

// The interval on the clock that keeps counting while the machine sleeps, so a machine that
// wakes up gets its next estimate at once.
void continuousPause(std::stop_token stop) {
  const auto deadline = ContinuousClock::now() + progressInterval;
  std::mutex lock;
  std::condition_variable_any wake;
  std::unique_lock held(lock);
  while (!stop.stop_requested()) {
    const auto left = deadline - ContinuousClock::now();
    if (left <= ContinuousClock::duration::zero()) return;
    // The predicate never holds, so this returns on a stop or when the wait's own clock has run
    // out; the loop then measures again on ContinuousClock.
    wake.wait_for(held, stop, left, [] { return false; });
  }
}

}  // namespace

bool estimatesProgress(const CopyRun& run) {
  return run.reporter && !run.clone && run.size && *run.size > 0 && run.freeBefore;
}

double progressFraction(std::int64_t freeBefore, std::int64_t freeNow, std::int64_t size) {
  if (size <= 0) return 0;
  // In doubles: a free-space figure that jumps a long way can't overflow the difference.
  const double copied = static_cast<double>(freeBefore) - static_cast<double>(freeNow);
  // With 1,000 bytes free before and a size of 800, 400 free now gives 600 / 800 = 0.75; 1,200
  // free now gives -0.25, raised to 0.
  return std::clamp(copied / static_cast<double>(size), 0.0, progressCap);
}

// Reads size and freeBefore and calls the reporter unchecked, so it may run only when
// estimatesProgress() holds.
void progressChild(const CopyRun& run, std::stop_token stop, const CopyRunSeams& seams) {
  while (!stop.stop_requested()) {
    if (seams.pause) {
      seams.pause(stop);
    } else {
      continuousPause(stop);
    }
    if (stop.stop_requested()) return;
    // Without a reading, freeBefore stands in and this round reports 0.
    const std::int64_t freeNow = run.disk.available(run.parent).value_or(*run.freeBefore);
    run.reporter(run.copyText, progressFraction(*run.freeBefore, freeNow, *run.size));
  }
}

std::int32_t folderCopyChild(const CopyRun& run, std::stop_token stop, const CopyRunSeams& seams) {
  FolderCopy::Stop stopSwitch;
  std::int32_t status = 0;
  {
    // Its destructor waits for a callback still running on another thread, so the switch is
    // settled before it is read below.
    std::stop_callback cancel(stop, [&stopSwitch] { stopSwitch.stop(); });
    status = FolderCopy::copy(run.source, run.staging, stopSwitch, seams.beforeEntry);
  }
  if (stopSwitch.isStopped() || stop.stop_requested()) throw CancellationError();
  return status;
}

std::int32_t openedFolderCopyChild(const CopyRun& run, std::stop_token stop,
                                   const CopyRunSeams& seams) {
  FolderCopy::Stop stopSwitch;
  std::atomic<bool> timedOut = false;
  std::int32_t status = 0;
  {
    std::stop_callback cancel(stop, [&stopSwitch] { stopSwitch.stop(); });
    Clock& clock = seams.clock != nullptr ? *seams.clock : Clock::system();
    const auto limit =
        std::chrono::duration_cast<Clock::Duration>(run.clone ? cloneLimit : copyLimit);
    std::jthread watch([&](std::stop_token done) {
      clock.sleep(limit, done);
      if (done.stop_requested()) return;
      timedOut = true;
      stopSwitch.stop();
    });
    status = seams.openedCopier
                 ? seams.openedCopier(run.sourceFolder, run.staging, stopSwitch, seams.beforeEntry)
                 : FolderCopy::copyOpenFolder(run.sourceFolder, run.staging, stopSwitch,
                                              seams.beforeEntry);
    // Wakes the watch, or its join at the end of this block would last until the limit.
    watch.request_stop();
  }
  // A stop and the time limit both trip stopSwitch, so the cause is sorted out by order: the
  // caller's stop wins, then timedOut, and the switch itself comes last.
  if (stop.stop_requested()) throw CancellationError();
  if (timedOut) throw OmbrelError::tookTooLong(run.copyText);
  if (stopSwitch.isStopped()) throw CancellationError();
  return status;
}

std::int32_t copyChild(const CopyRun& run, std::stop_token stop, const CopyRunSeams& seams) {
  if (run.sourceFolder >= 0) return openedFolderCopyChild(run, stop, seams);
  if (run.chosenFolder) return folderCopyChild(run, stop, seams);
  Shell::Options options;
  options.arguments = run.arguments;
  // Stopped, it ends with everything it started before the staging folder goes.
  options.lifetime = ChildLifetime::endsWithApp;
  const auto limit =
      std::chrono::duration_cast<std::chrono::milliseconds>(run.clone ? cloneLimit : copyLimit);
  return Shell::run(seams.program, options, run.logName, limit, run.copyText, stop,
                    seams.clock != nullptr ? *seams.clock : Clock::system());
}

std::int32_t copyRun(const CopyRun& run, std::stop_token stop, const CopyRunSeams& seams) {
  std::stop_source group;
  std::stop_callback cancel(stop, [&group] { group.request_stop(); });

  // Written on the progress thread and read only after finish() has joined it, so it needs no
  // lock.
  std::exception_ptr progressError;
  std::jthread progress;
  if (estimatesProgress(run)) {
    progress = std::jthread([&run, &seams, &group, &progressError] {
      try {
        progressChild(run, group.get_token(), seams);
      } catch (...) {
        // A failing listener ends the whole run, the copier included.
        progressError = std::current_exception();
        group.request_stop();
      }
    });
  }
  // The stop must come before the join, since progressChild() loops until it sees one.
  const auto finish = [&] {
    group.request_stop();
    if (progress.joinable()) progress.join();
  };

  std::int32_t status = 0;
  try {
    status = copyChild(run, group.get_token(), seams);
  } catch (...) {
    finish();
    // The listener's error stopped the copier, so it replaces the resulting cancellation, unless
    // the caller asked to stop as well.
    if (progressError && !stop.stop_requested()) std::rethrow_exception(progressError);
    throw;
  }
  finish();
  // The copier may finish before it notices the stop; the listener's error still fails the run,
  // whatever the status.
  if (progressError) std::rethrow_exception(progressError);
  return status;
}

}  // namespace ombrel::ImportSources
